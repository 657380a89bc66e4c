/*
 * Checks that sound definitions written as text survive the trip into a binary block and back out
 * through the reader. BuildSample turns a description into bytes plus a map from names to ids;
 * Attach then validates those bytes, and the accessors read records straight out of them, so the
 * block has to outlive the reader. An id is the byte offset of its record, which lets the damage
 * tests patch a chosen field in place. Further tests cover the text parser's error messages, the
 * JSON dump, the list of user-adjustable groups and the registration of a music controller with
 * its host.
 */
#include "engine/audio/soundengine/ZSoundDefinitions.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/soundengine/IAudioUserOptions.h"
#include "engine/audio/soundengine/ZAudioControllerRecords.h"
#include "engine/audio/soundengine/ZMusicControllerBase.h"
#include "tests/support/VqSoundDefinitionSample.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"

namespace vq {
namespace {

// A failed build is recorded as a test failure, but the block is returned all the same, so a later
// ids.at on a missing name throws instead of yielding a wrong id. The word "sample" is the source
// name that the parser puts before the line number in its messages.
tool::SoundDefinitionBlock BuildSample(const std::string& text = test::SoundDefinitionSample()) {
  tool::SoundDefinitionBlock block;
  std::string error;
  EXPECT_TRUE(tool::BuildSoundDefinitions(text, "sample", block, error)) << error;
  return block;
}

// Expected ids come from the builder's name map and expected values from the sample text, so the
// builder and the reader are checked against each other field by field.
TEST(ZSoundDefinitionsTest, BuiltBlockLoadsEveryRecordAsDescribed) {
  tool::SoundDefinitionBlock b = BuildSample();
  ZSoundDefinitions d;
  std::string error;
  ASSERT_TRUE(d.Attach(b.bytes.data(), std::uint32_t(b.bytes.size()), error)) << error;
  auto id = [&](const char* name) { return b.ids.at(name); };
  // Each pair is a kind number and how many records of it the sample holds. Kinds 0 and 5 have
  // none and must count as 0 rather than fail.
  const std::pair<std::uint32_t, std::uint32_t> counts[] = {{1, 4}, {2, 3}, {3, 1}, {4, 3}, {18, 2}, {19, 2}, {23, 4}, {0, 0}, {5, 0}};
  for (auto [kind, count] : counts) EXPECT_EQ(d.GetRecordCount(kind), count) << "kind " << kind;
  EXPECT_STREQ(d.GetStreamFileName(), "level.str");
  EXPECT_EQ(d.GetDefaultGroup(), id("Sfx"));

  const std::uint8_t* tick = d.GetSoundRecord(id("Tick"));
  ASSERT_NE(tick, nullptr);
  EXPECT_STREQ(d.GetName(LoadLE32(tick + snd::kName)), "Tick");
  EXPECT_EQ(LoadLE32(tick + snd::kSoundSample), id("TickSample"));
  EXPECT_FLOAT_EQ(LoadLEFloat(tick + snd::kSoundDistance), 2.5f);
  // The loader returns an unsigned value, so the cast brings the sign back: -120 is stored as
  // 0xFF88, which would otherwise read as 65416.
  EXPECT_EQ(std::int16_t(LoadLE16(tick + snd::kSoundPitch)), -120);
  EXPECT_EQ(tick[snd::kSoundVolume], 90);
  EXPECT_EQ(tick[snd::kSoundCategory], 10);
  // Its controllers resolve as records of any kind, never as definitions.
  ASSERT_EQ(LoadLE16(tick + snd::kControllerCount), 2);
  // The sound holds the offset of a table of 4-byte controller ids, so the second controller's id
  // sits at table + 4. The count is asserted first because both entries are read without a further
  // check.
  const std::uint8_t* table = d.GetBlockPointer(LoadLE32(tick + snd::kControllerTable));
  ASSERT_NE(table, nullptr);
  const std::uint8_t* fade = d.GetRecordAnyKind(LoadLE32(table));
  const std::uint8_t* pick = d.GetRecordAnyKind(LoadLE32(table + 4));
  ASSERT_TRUE(fade && pick);
  EXPECT_EQ(LoadLE32(fade), 5u);
  EXPECT_FLOAT_EQ(LoadLEFloat(fade + 4), 1.5f);
  EXPECT_FLOAT_EQ(LoadLEFloat(fade + 8), 0.25f);
  EXPECT_EQ(LoadLE32(pick), 18u);
  EXPECT_EQ(LoadLE32(pick + 4), id("Ui"));  // a group's field holds the group's id
  // The same id that GetRecordAnyKind resolved above is refused here, which keeps controllers from
  // being played as sounds.
  EXPECT_EQ(d.GetSoundRecord(id("Fade")), nullptr);
  const std::uint8_t* pan = d.GetRecordAnyKind(id("Pan"));
  ASSERT_NE(pan, nullptr);
  EXPECT_FLOAT_EQ(LoadLEFloat(pan + 4), -3.0f);  // the type's fields are floats, whole or not
  EXPECT_FLOAT_EQ(LoadLEFloat(pan + 8), 0.0f);

  const std::uint8_t* amb = d.GetSoundRecord(id("Amb"));
  EXPECT_EQ(amb[snd::kSoundFlags] & 1, 1);
  EXPECT_EQ(amb[snd::kSoundVolume], 120);  // stored as written; playing clamps it
  EXPECT_EQ(LoadLE16(amb + snd::kSoundCopied), 7);
  const std::uint8_t* coned = d.GetSoundRecord(id("Coned"));
  EXPECT_EQ(LoadLE16(coned + snd::kSoundInnerCone), 45);
  EXPECT_EQ(LoadLE16(coned + snd::kSoundOuterCone), 120);
  // A signed byte again: -12 is stored as 244, and comparing without the cast would fail.
  EXPECT_EQ(std::int8_t(coned[snd::kSoundOuterVolume]), -12);
  EXPECT_EQ(coned[snd::kSoundNearField], 3);
  const std::uint8_t* again = d.GetSoundRecord(id("Again"));
  EXPECT_EQ(again[snd::kSoundRepeat], 4);
  EXPECT_EQ(std::int8_t(again[snd::kSoundVolume]), -5);

  // Samples: lengths, the wave word's flag and the streamed flag.
  EXPECT_FLOAT_EQ(d.GetSoundLength(id("Tick")), 0.5f);
  // The length can be asked for by a sample's own id as well as by the id of a sound that plays
  // it. A list such as Steps plays no sample of its own and gives 0.
  EXPECT_FLOAT_EQ(d.GetSoundLength(id("AmbSample")), 12.25f);
  EXPECT_FLOAT_EQ(d.GetSoundLength(id("Steps")), 0.0f);
  EXPECT_TRUE(d.GetSampleFlag(id("Amb")));
  EXPECT_FALSE(d.GetSampleFlag(id("Tick")));
  // GetSampleRecord takes a record pointer, not an id, and follows the sound to its sample. For a
  // list it returns null, as the last check of this group shows, so a caller has to test the
  // result unless it knows the record's kind.
  EXPECT_EQ(LoadLE32(d.GetSampleRecord(amb) + snd::kSampleWave), 105u);
  EXPECT_EQ(d.GetSampleRecord(amb)[snd::kSampleFlags] & 1, 1);
  EXPECT_EQ(d.GetSampleRecord(d.GetSoundRecord(id("Steps"))), nullptr);

  // Lists: play mode, count, capacity and variations in order.
  struct ListCase {
    const char* name;
    // Capacity is the room reserved for variations and may exceed the number in use: Steps holds 3
    // in a space for 5, while Shuffle and NoRepeat are full.
    std::uint32_t mode, capacity;
    std::vector<const char*> variations;
  } lists[] = {{"Steps", 0, 5, {"Tick", "Coned", "Again"}},
               {"Shuffle", 1, 2, {"Tick", "Amb"}},
               {"NoRepeat", 2, 4, {"Tick", "Coned", "Again", "Amb"}}};
  for (const ListCase& c : lists) {
    const std::uint8_t* list = d.GetSoundRecord(id(c.name));
    ASSERT_NE(list, nullptr) << c.name;
    EXPECT_EQ(LoadLE32(list + snd::kListPlayMode), c.mode) << c.name;
    EXPECT_EQ(LoadLE16(list + snd::kListVariations + snd::kArrayCapacity), c.capacity) << c.name;
    // This has to stop the test on a mismatch, because the loop below indexes the storage by the
    // expected number of variations and could otherwise read unrelated bytes.
    ASSERT_EQ(LoadLE16(list + snd::kListVariations + snd::kArrayCount), c.variations.size()) << c.name;
    // An array field starts with the offset of its storage, with count and capacity beside it. The
    // storage is a run of 4-byte ids, so the third variation of Steps, Again, is read at storage +
    // 8.
    const std::uint8_t* storage = d.GetBlockPointer(LoadLE32(list + snd::kListVariations));
    for (std::size_t i = 0; i < c.variations.size(); ++i)
      EXPECT_EQ(LoadLE32(storage + 4 * i), id(c.variations[i])) << c.name << " " << i;
  }

  const std::uint8_t* talk = d.GetSoundRecord(id("Talk"));
  EXPECT_EQ(talk[snd::kSequenceVolume], 80);
  EXPECT_EQ(talk[snd::kSequenceRepeat], 2);
  ASSERT_EQ(LoadLE16(talk + snd::kSequenceCount), 3);
  const std::uint8_t* seg = d.GetBlockPointer(LoadLE32(talk + snd::kSequenceSegments));
  // Each segment is three 4-byte words, 12 bytes in all, the first being its type. The second word
  // of the second segment is therefore at 12 + 4 = 16 and holds 250. The third word is a sound id
  // for types 2 and 4 here, but a plain variation number, 17, for type 3.
  const std::uint32_t segments[3][3] = {{2, 0, id("Tick")}, {3, 250, 17}, {4, 900, id("Again")}};
  for (int i = 0; i < 3; ++i)
    for (int f = 0; f < 3; ++f) EXPECT_EQ(LoadLE32(seg + 12 * i + 4 * f), segments[i][f]) << i << "," << f;

  // Groups: the tree, names, user and limiting bytes.
  const std::uint8_t* master = d.GetSoundRecord(id("Master"));
  const std::uint8_t* sfx = d.GetSoundRecord(id("Sfx"));
  // Parent 0 marks the top of the group tree. The links run upwards from Ui to Sfx to Master, and
  // the sub-group array checked further down holds the same tree from the parent's side.
  EXPECT_EQ(LoadLE32(master + snd::kGroupParent), 0u);
  EXPECT_EQ(LoadLE32(sfx + snd::kGroupParent), id("Master"));
  EXPECT_EQ(LoadLE32(d.GetSoundRecord(id("Ui")) + snd::kGroupParent), id("Sfx"));
  EXPECT_STREQ(d.GetName(LoadLE32(sfx + snd::kGroupName)), "Sfx");
  EXPECT_FLOAT_EQ(LoadLEFloat(sfx + snd::kGroupVolume), 0.5f);
  EXPECT_EQ(LoadLE16(sfx + snd::kGroupMaxMembers), 2);
  EXPECT_EQ(sfx[snd::kGroupLimiting], 1);
  EXPECT_EQ(sfx[snd::kGroupFadeOnSteal], 1);
  EXPECT_EQ(sfx[snd::kGroupStealStyle], 1);
  EXPECT_EQ(master[snd::kGroupUserOption], 0);
  ASSERT_EQ(LoadLE16(master + snd::kGroupSubGroups + snd::kArrayCount), 2);
  const std::uint8_t* subs = d.GetBlockPointer(LoadLE32(master + snd::kGroupSubGroups));
  EXPECT_EQ(LoadLE32(subs), id("Sfx"));
  EXPECT_EQ(LoadLE32(subs + 4), id("Music"));
  EXPECT_EQ(LoadLE16(d.GetSoundRecord(id("Ui")) + snd::kGroupMembers + snd::kArrayCapacity), 4);
}

// A damaged sample length (negative, not a number, endless) reads as none, so a sound that
// plays it takes the engine's shortest time.
TEST(ZSoundDefinitionsTest, DamagedSampleLengthsReadAsNone) {
  // One block is patched again and again. Every row overwrites the same four bytes, so no damage
  // carries over from one row to the next.
  tool::SoundDefinitionBlock b = BuildSample();
  std::string error;
  std::size_t at = 0;
  {
    ZSoundDefinitions d;
    ASSERT_TRUE(d.Attach(b.bytes.data(), std::uint32_t(b.bytes.size()), error)) << error;
    // Subtracting the start of the block turns the record pointer into an offset, which works
    // because the reader points into the caller's bytes instead of a copy. The offset stays valid
    // after this reader has gone out of scope.
    at = std::size_t(d.GetSampleRecord(d.GetSoundRecord(b.ids.at("AmbSample"))) - b.bytes.data());
  }
  // The rows are raw float bits, since a text description is no way to write these values. The
  // last row is the sample's original length: 0x41440000 is 8 * 1.53125 = 12.25. It proves that
  // the patch lands on the length field and that the zeros above come from the values.
  const std::pair<std::uint32_t, float> cases[] = {
      {0xC1440000u, 0.0f},  // -12.25
      {0x7FC00000u, 0.0f},  // not a number
      {0x7F800000u, 0.0f},  // endless
      {0x41440000u, 12.25f},
  };
  for (auto [bits, expected] : cases) {
    StoreLE32(b.bytes.data() + at + snd::kSampleLength, bits);
    ZSoundDefinitions d;
    // Attach still has to succeed: a bad length does not make the block invalid, it is only read
    // as 0 when someone asks for it.
    ASSERT_TRUE(d.Attach(b.bytes.data(), std::uint32_t(b.bytes.size()), error)) << error;
    EXPECT_EQ(d.GetSoundLength(b.ids.at("AmbSample")), expected) << std::hex << bits;
  }
}

// The lookup takes two material ids in either order and gives the id of the sound mapped to the
// pair, or 0 when there is none.
TEST(ZSoundDefinitionsTest, MappedSoundIsSymmetricAndZeroWithoutMatrix) {
  tool::SoundDefinitionBlock b = BuildSample();
  ZSoundDefinitions d;
  std::string error;
  ASSERT_TRUE(d.Attach(b.bytes.data(), std::uint32_t(b.bytes.size()), error)) << error;
  auto id = [&](const char* name) { return b.ids.at(name); };
  const char* materials[] = {"Wood", "Metal", "Glass", "Stone"};
  // Runs over all 16 ordered pairs, so a lookup that mixes up row and column shows for any pair
  // whose mapping exists.
  for (const char* a : materials)
    for (const char* m : materials) EXPECT_EQ(d.GetMappedSound(id(a), id(m)), d.GetMappedSound(id(m), id(a)));
  EXPECT_EQ(d.GetMappedSound(id("Wood"), id("Wood")), id("Tick"));
  EXPECT_EQ(d.GetMappedSound(id("Metal"), id("Wood")), id("Coned"));
  EXPECT_EQ(d.GetMappedSound(id("Glass"), id("Metal")), id("Again"));
  EXPECT_EQ(d.GetMappedSound(id("Stone"), id("Stone")), id("Amb"));
  // Both are valid materials, but their matrix entry is empty, and that gives the same 0 as an id
  // that is no material.
  EXPECT_EQ(d.GetMappedSound(id("Glass"), id("Stone")), 0u);
  EXPECT_EQ(d.GetMappedSound(id("Wood"), id("Tick")), 0u);  // not a material sound
  EXPECT_EQ(d.GetMappedSound(id("Wood"), 0), 0u);

  std::string text = test::SoundDefinitionSample();
  // Cuts everything from the first map statement up to the first group statement, which leaves the
  // materials in place but no matrix. This relies on the sample keeping its map lines together
  // directly before "group Master".
  text.erase(text.find("map Wood Wood"), text.find("group Master") - text.find("map Wood Wood"));
  tool::SoundDefinitionBlock noMatrix = BuildSample(text);
  ASSERT_TRUE(d.Attach(noMatrix.bytes.data(), std::uint32_t(noMatrix.bytes.size()), error)) << error;
  // The ids are taken from the new block, not from b: they are offsets, and a block built from
  // shorter text may place its records elsewhere. Attaching again has also replaced the block that
  // d reads.
  EXPECT_EQ(d.GetMappedSound(noMatrix.ids.at("Wood"), noMatrix.ids.at("Wood")), 0u);
}

TEST(ZSoundDefinitionsTest, AccessorsRefuseWhatIsNotARecord) {
  tool::SoundDefinitionBlock b = BuildSample();
  ZSoundDefinitions d;
  // An unattached reader answers null or 0 instead of touching memory, so callers may query it
  // before any level is loaded.
  EXPECT_EQ(d.GetSoundRecord(b.ids.at("Tick")), nullptr);  // nothing loaded
  EXPECT_EQ(d.GetRecordCount(1), 0u);
  EXPECT_EQ(d.GetBlockPointer(4), nullptr);
  std::string error;
  ASSERT_TRUE(d.Attach(b.bytes.data(), std::uint32_t(b.bytes.size()), error)) << error;
  const std::uint32_t size = std::uint32_t(b.bytes.size());
  // Covers the null id, the end of the block and beyond, the largest 32-bit value, an offset
  // inside a real record, and a small offset at which no record starts. Lying within the block is
  // not enough for an id to be accepted.
  const std::uint32_t refused[] = {0, size, size + 1, 0xFFFFFFFFu, b.ids.at("Tick") + 4, 2};
  for (std::uint32_t id : refused) {
    EXPECT_EQ(d.GetSoundRecord(id), nullptr) << id;
    EXPECT_EQ(d.GetRecordAnyKind(id), nullptr) << id;
  }
  // The bound is inclusive: the position just past the last byte is a valid pointer to form,
  // though nothing may be read there, and one byte further is refused.
  EXPECT_EQ(d.GetBlockPointer(size), b.bytes.data() + size);
  EXPECT_EQ(d.GetBlockPointer(size + 1), nullptr);
  // Kind 1 has four records with indexes 0 to 3, so 4 is the first one out of range.
  EXPECT_EQ(d.GetRecordByIndex(1, 4), nullptr);
  EXPECT_EQ(d.GetRecordByIndex(5, 0), nullptr);
  EXPECT_EQ(d.GetRecordByIndex(1, 0), d.GetSoundRecord(b.ids.at("Tick")));
  EXPECT_EQ(d.GetRecordCount(25), 0u);

  // A controller record whose type number is 33 or more is no record of any kind.
  std::string text = test::SoundDefinitionSample();
  tool::SoundDefinitionBlock big = BuildSample(text);
  // The id serves as a byte offset, and the first word of a controller record is its type, here
  // changed from 18 to 40. Attach accepts the block regardless; it is the accessor that turns the
  // record down, while the untouched Fade still resolves.
  StoreLE32(&big.bytes[big.ids.at("Pick")], 40);
  ASSERT_TRUE(d.Attach(big.bytes.data(), std::uint32_t(big.bytes.size()), error)) << error;
  EXPECT_EQ(d.GetRecordAnyKind(big.ids.at("Pick")), nullptr);
  EXPECT_NE(d.GetRecordAnyKind(big.ids.at("Fade")), nullptr);
}

TEST(ZSoundDefinitionsTest, DamagedBlocksAreRefusedWithAMessage) {
  const tool::SoundDefinitionBlock b = BuildSample();
  auto id = [&](const char* name) { return b.ids.at(name); };
  // The block's first word is the offset of the header. As the cases use it, the header holds the
  // matrix offset at 0, the stream file name at 4, the default group at 8, the record counts from
  // 12 and the table offsets from 112. Since 12 + 4 * 25 = 112, there is room for kinds 0 to 24,
  // and kind 25 is the first without a count.
  const std::uint32_t header = LoadLE32(b.bytes.data());
  using Bytes = std::vector<std::uint8_t>;
  auto put = [](Bytes& v, std::uint32_t at, std::uint32_t value) { StoreLE32(&v[at], value); };
  // Counts are 16 bits wide with other data next to them, so a 32-bit store would damage a second
  // field and could trigger a different message than the one expected.
  auto put16 = [](Bytes& v, std::uint32_t at, std::uint32_t value) { StoreLE16(&v[at], std::uint16_t(value)); };
  // Each case breaks one rule of the format. The count 0x40000001 times 4 wraps to 4 in 32 bits,
  // so a size check done in 32-bit arithmetic would let it through. In the parent cycle, Master is
  // put under Ui, whose chain Ui, Sfx, Master then never reaches a top. The segment count 0xFFFF
  // would need 65535 * 12 = 786420 bytes.
  struct Case {
    const char* what;
    // Gets a private copy of the block and may make it longer. Offsets from the intact block stay
    // right after that, because new bytes are only appended at the end.
    std::function<void(Bytes&)> damage;
    // A part of the expected error, enough to tell that the intended check refused the block and
    // not an earlier one.
    const char* message;
  } cases[] = {
      {"truncated", [](Bytes& v) { v.resize(v.size() / 2); }, "past the block"},
      {"header beyond", [&](Bytes& v) { put(v, 0, std::uint32_t(v.size()) - 8); }, "header"},
      {"table past the end", [&](Bytes& v) { put(v, header + 112 + 4, std::uint32_t(v.size()) - 8); }, "table of kind 1"},
      {"count too large", [&](Bytes& v) { put(v, header + 12 + 4 * 23, 0x40000001u); }, "table of kind 23"},
      {"record past the end", [&](Bytes& v) { put(v, LoadLE32(&v[header + 112 + 4]), std::uint32_t(v.size()) - 10); }, "runs past"},
      {"wrong kind", [&](Bytes& v) { put(v, id("Tick"), 2); }, "listed as kind 1"},
      {"listed twice", [&](Bytes& v) { const std::uint32_t t = LoadLE32(&v[header + 112 + 4]); put(v, t + 4, LoadLE32(&v[t])); put(v, id("Coned"), 1); }, "twice"},
      {"list count above capacity", [&](Bytes& v) { put16(v, id("Steps") + 24, 6); }, "above its capacity"},
      {"group count above capacity", [&](Bytes& v) { put16(v, id("Master") + 20 + 4, 3); }, "above its capacity"},
      {"list storage past the end", [&](Bytes& v) { put(v, id("Steps") + 20, std::uint32_t(v.size()) - 8); }, "storage"},
      {"variation not a record", [&](Bytes& v) { put(v, LoadLE32(&v[id("Steps") + 20]), id("Tick") + 2); }, "not a definition"},
      {"parent cycle", [&](Bytes& v) { put(v, id("Master") + 64, id("Ui")); }, "cycle"},
      {"self parent", [&](Bytes& v) { put(v, id("Music") + 64, id("Music")); }, "cycle"},
      {"parent not a group", [&](Bytes& v) { put(v, id("Ui") + 64, id("Tick")); }, "not a group"},
      {"sub-group not a group", [&](Bytes& v) { put(v, LoadLE32(&v[id("Master") + 20]), id("Amb")); }, "not a group"},
      {"over-long name",
       [&](Bytes& v) { const std::uint32_t at = std::uint32_t(v.size()); v.insert(v.end(), 300, 'x'); v.push_back(0); put(v, id("Tick") + 8, at); },
       "longer than 255"},
      {"unterminated name", [&](Bytes& v) { v.insert(v.end(), 8, 'y'); put(v, id("Sfx") + 60, std::uint32_t(v.size()) - 8); }, "runs past the end"},
      {"name beyond", [&](Bytes& v) { put(v, id("Amb") + 8, std::uint32_t(v.size())); }, "beyond"},
      {"stream name unterminated", [&](Bytes& v) { v.insert(v.end(), 4, 'z'); put(v, header + 4, std::uint32_t(v.size()) - 4); }, "stream file"},
      {"sample not a sample", [&](Bytes& v) { put(v, id("Tick") + 20, id("Amb")); }, "not a sample"},
      {"material index 0", [&](Bytes& v) { put(v, id("Glass") + 20, 0); }, "index 0"},
      {"material index above n", [&](Bytes& v) { put(v, id("Wood") + 20, 5); }, "index 5"},
      {"matrix past the end", [&](Bytes& v) { put(v, header, std::uint32_t(v.size()) - 16); }, "matrix"},
      {"matrix entry not a sound", [&](Bytes& v) { put(v, LoadLE32(&v[header]), 3); }, "matrix entry"},
      {"segments past the end", [&](Bytes& v) { put16(v, id("Talk") + 24, 0xFFFF); }, "segments"},
      {"segment type", [&](Bytes& v) { put(v, LoadLE32(&v[id("Talk") + 20]) + 12, 7); }, "type 7"},
      {"segment sound", [&](Bytes& v) { put(v, LoadLE32(&v[id("Talk") + 20]) + 8, 0x7FFFFFF0u); }, "not a definition"},
      {"controller table past the end", [&](Bytes& v) { put16(v, id("Tick") + 12, 0xFFFF); }, "controller table"},
      {"controller record past the end", [&](Bytes& v) { put(v, LoadLE32(&v[id("Again") + 16]), std::uint32_t(v.size()) - 2); }, "controller 0"},
      // A type-5 record needs 20 bytes; one in the last 8 of the block is cut short.
      {"controller shorter than its type",
       [&](Bytes& v) { v.insert(v.end(), 8, 0); put(v, std::uint32_t(v.size()) - 8, 5); put(v, LoadLE32(&v[id("Again") + 16]), std::uint32_t(v.size()) - 8); },
       "(type 5, dynamicpitch) runs past the block: it holds 20 bytes"},
      {"default group not a group", [&](Bytes& v) { put(v, header + 8, id("Tick")); }, "default group"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps the damage of one from hiding the next.
    Bytes v = b.bytes;
    c.damage(v);
    ZSoundDefinitions d;
    std::string error;
    EXPECT_FALSE(d.Attach(v.data(), std::uint32_t(v.size()), error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    // A refused block leaves the reader empty: it reports nothing loaded, and even a record that
    // was intact cannot be reached.
    EXPECT_FALSE(d.IsLoaded()) << c.what;
    EXPECT_EQ(d.GetSoundRecord(id("Tick")), nullptr) << c.what;
  }
}

TEST(ZSoundDefinitionsTest, DescriptionErrorsNameTheLine) {
  // Each text has one mistake, and messages start with the source name and line, such as
  // "sample:2" for the second line. The two groups that name each other fail as a cycle and not as
  // an undefined name, so a statement may refer to one that comes later.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"sound A\nbogus B\n", "sample:2: unknown statement 'bogus'"},
      {"sound A sample Nope\n", "sample:1: sample 'Nope' is not defined"},
      {"sample S\nsound A sample A\n", "wrong kind"},
      {"group A parent B\ngroup B parent A\n", "cycle"},
      {"sound A\nsound A\n", "named twice"},
      {"list L shuffle variations A\n", "play mode"},
      {"segment 2 0 A\n", "follows its sequence"},
      {"sequence Q\nsegment 5 0 A\n", "from 1 to 4"},
      {"controller C 33\n", "from 1 to 32"},
      {"controller C 20\n", "type 20 names no controller"},
      {"controller C 2 0.5 1\n", "(delay) takes at most 1 values: delay"},
      {"controller C 15 1 2 256\n", "from 0 to 255"},
      {"controller C 18 Nope\n", "controller group 'Nope' is not defined"},
      {"sound S\ncontroller C 18 S\n", "controller group 'S' is of the wrong kind"},
      {"material M C\n", "A or B"},
      {"default-group Nope\n", "default group 'Nope'"},
      {"sound A volume 200\n", "-128 to 127"},
  };
  for (const auto& c : cases) {
    tool::SoundDefinitionBlock block;
    std::string error;
    EXPECT_FALSE(tool::BuildSoundDefinitions(c.text, "sample", block, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
  }
  // An over-long name is refused before it reaches the block.
  tool::SoundDefinitionBlock block;
  std::string error;
  // 256 characters is one more than the longest name allowed, the same limit that Attach puts on
  // names in a block.
  EXPECT_FALSE(tool::BuildSoundDefinitions("sound " + std::string(256, 'n') + "\n", "sample", block, error));
  EXPECT_NE(error.find("longer than 255"), std::string::npos) << error;
}

TEST(ZSoundDefinitionsTest, DumpPrintsTheRecordsAndRefusesDamage) {
  tool::SoundDefinitionBlock b = BuildSample();
  std::string json, error;
  ASSERT_TRUE(tool::DumpSoundDefinitions(b.bytes, json, error)) << error;
  for (const char* part : {"\"streamFile\": \"level.str\"", "\"name\": \"Steps\"", "\"mode\": \"norepeat\"",
                           "\"groupName\": \"Sfx\"", "\"type\": 18", "\"variation\": 17", "\"loop\": true"})
    EXPECT_NE(json.find(part), std::string::npos) << part;
  std::vector<std::uint8_t> bad = b.bytes;
  // The same parent cycle as in the damage cases: the dump refuses such a block too, instead of
  // printing it.
  StoreLE32(&bad[b.ids.at("Master") + 64], b.ids.at("Ui"));
  EXPECT_FALSE(tool::DumpSoundDefinitions(bad, json, error));
  EXPECT_NE(error.find("cycle"), std::string::npos) << error;
}

// Every controller type is written from a description field by field and printed by name.
TEST(ZSoundDefinitionsTest, EveryControllerTypeIsWrittenAndPrintedByItsFields) {
  // The controllers are collected in their own string and put in front of this text when building,
  // so the sound can list all their names at its end while they refer to a group defined after
  // them.
  std::string text = "group G\nsound S controllers";
  std::string controllers;
  std::vector<std::string> expected;
  for (std::int32_t type = 1; type <= 32; ++type) {
    const ZAudioControllerLayout* layout = FindAudioControllerLayout(type);
    // Not every number from 1 to 32 is in use; type 20, for one, has no layout and is skipped.
    if (!layout) continue;
    const std::string name = "C" + std::to_string(type);
    controllers += "controller " + name + " " + std::to_string(type);
    expected.push_back("\"type\": " + std::to_string(type) + ", \"controller\": \"" + layout->name + "\"");
    for (int f = 0; f < layout->fieldCount; ++f) {
      const ZAudioControllerFieldLayout& field = layout->fields[f];
      // Type plus field index gives neighbouring fields different values, so two swapped fields
      // show up. Floats get a fraction and signed integers a minus sign, to catch a field written
      // or printed in the wrong format: field 5 of type 19 becomes 24.5 if it is a float.
      std::string value = std::to_string(type + f);
      if (field.format == EAudioControllerField::kF32) value += ".5";
      if (field.format == EAudioControllerField::kI32) value = "-" + value;
      controllers += " " + (field.format == EAudioControllerField::kId ? std::string("G") : value);
      // Id fields are left out because they print as the group's id, which is only known once the
      // block has been built; they are checked after the loop.
      if (field.format != EAudioControllerField::kId) expected.push_back("\"" + std::string(field.name) + "\": " + value);
    }
    controllers += "\n";
    text += " " + name;
  }
  tool::SoundDefinitionBlock b;
  std::string json, error;
  ASSERT_TRUE(tool::BuildSoundDefinitions(controllers + text + "\n", "all", b, error)) << error;
  ASSERT_TRUE(tool::DumpSoundDefinitions(b.bytes, json, error)) << error;
  for (const std::string& part : expected) EXPECT_NE(json.find(part), std::string::npos) << part;
  // The group fields of types 18 and 19 hold the group's id.
  const std::string group = "\"group\": " + std::to_string(b.ids.at("G"));
  // Different first and last positions mean that the text occurs at least twice, as it has to with
  // two types that refer to the group.
  EXPECT_NE(json.find(group), json.rfind(group)) << group;
  // The engine reads the records where the dump found them.
  const std::uint8_t* modifier = &b.bytes[b.ids.at("C19")];
  // Reads the block at fixed offsets, independently of the layout table used above. The sixth
  // field has index 5, hence 19 + 5 plus the half, and lies after the type word and five 4-byte
  // fields: 4 + 5 * 4 = 24.
  EXPECT_FLOAT_EQ(LoadLEFloat(modifier + 24), 24.5f);  // fadeOut, the sixth field
  EXPECT_EQ(modifier[33], 27);                           // modifyPitch, the ninth
  const std::uint8_t* loop = &b.bytes[b.ids.at("C27")];
  EXPECT_EQ(LoadLE16(loop + 16), 31);  // chance
}

TEST(IAudioUserOptionsTest, ListsTheUserAdjustableGroups) {
  tool::SoundDefinitionBlock b = BuildSample();
  ZSoundDefinitions d;
  std::string error;
  ASSERT_TRUE(d.Attach(b.bytes.data(), std::uint32_t(b.bytes.size()), error)) << error;
  IAudioUserOptions options(&d);
  // Of the sample's groups only Sfx and Music are listed; Master has a user option of 0 and is
  // left out. An index past the end gives null, and a null definitions pointer gives an empty
  // list.
  ASSERT_EQ(options.Count(), 2);
  EXPECT_EQ(d.IdOf(options.Group(0)), b.ids.at("Sfx"));
  EXPECT_EQ(d.IdOf(options.Group(1)), b.ids.at("Music"));
  EXPECT_EQ(options.Group(2), nullptr);
  EXPECT_STREQ(options.Text(), "");
  IAudioUserOptions none(nullptr);
  EXPECT_EQ(none.Count(), 0);
}

// Stands in for the engine and merely keeps the pointer it was last given. It owns nothing, so the
// controller has to take itself off before it is destroyed.
class Host final : public IMusicControllerHost {
 public:
  void SetMusicController(ZMusicControllerBase* controller) override { m_controller = controller; }
  ZMusicControllerBase* GetMusicController() const override { return m_controller; }
  ZMusicControllerBase* m_controller = nullptr;
};

class Music final : public ZMusicControllerBase {
 public:
  using ZMusicControllerBase::ZMusicControllerBase;
  // Folds both arguments into one number: entering location 4 is kept as 4, leaving it as -4.
  void SetLocationMusic(std::int32_t location, bool entering) override { last = entering ? location : -location; }
  std::int32_t last = 0;
};

TEST(ZMusicControllerBaseTest, RegistersWithTheEngineWhileItLives) {
  Host host;
  {
    Music music(&host);
    EXPECT_EQ(host.GetMusicController(), &music);
    host.GetMusicController()->SetLocationMusic(4, true);
    EXPECT_EQ(music.last, 4);
    {
      // A second controller replaces the first while both are alive. When it goes, the host is
      // left with none: the older one is not put back, although it still exists.
      ZMusicControllerBase newer(&host);
      EXPECT_EQ(host.GetMusicController(), &newer);
      newer.SetLocationMusic(1, false);  // the base does nothing
    }
    EXPECT_EQ(host.GetMusicController(), nullptr);
  }
  EXPECT_EQ(host.GetMusicController(), nullptr);
  // With no host, construction and destruction both have to do without registering.
  ZMusicControllerBase without(nullptr);
}

}  // namespace
}  // namespace vq
