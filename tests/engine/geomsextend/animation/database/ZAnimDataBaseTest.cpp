/*
 * Builds small animation resources in memory, loads them into the animation database and checks
 * what its look-ups answer and which files it refuses. The database reads the loaded bytes in
 * place, so the byte vector must outlive the look-ups. The static header functions and the name
 * table work on the current database, the one constructed last, so a test loads its database
 * before using them. Later tests patch single values of a good resource, found through a map of
 * its areas, and expect a refusal with a fixed message; the last one encodes streams whose tracks
 * may not fit their slots.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/geomsextend/animation/database/ZAnimChunkTree.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimNameTable.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "engine/geomsextend/animation/database/ZAnimSetTable.h"
#include "tests/engine/geomsextend/animation/AnimTestResources.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::SmallAnimDescription;
using test::WriteAnim;
using Desc = ZAnimResourceDesc;

TEST(ZAnimDataBase, EmptyBlockHasNoHeaders) {
  std::vector<std::uint32_t> block(ZAnimDataBase::kHeadWords, 0);
  ZAnimDataBase db;
  std::string error;
  ASSERT_TRUE(
      db.Load(reinterpret_cast<const std::uint8_t*>(block.data()), block.size() * 4, nullptr, 0, &error))
      << error;
  EXPECT_EQ(ZAnimDataBase::Current(), &db);
  EXPECT_EQ(db.GetHeaders(), nullptr);
  EXPECT_EQ(Animation::GetHeaderIndex(nullptr), -1);
  EXPECT_EQ(Animation::GetHeader(-1), nullptr);
  EXPECT_EQ(Animation::GetHeaderById(0), nullptr);
  // Ids are the header index plus one, which leaves 0 free to mean no header; for indices, -1
  // plays that part.
  EXPECT_EQ(Animation::GetHeaderId(nullptr), 0);
  EXPECT_FALSE(db.HasEvents());
  EXPECT_EQ(db.FindEvent(0, 7, nullptr), -1);
}

TEST(ZAnimDataBase, CurrentPointerFollowsTheLastConstructedAndClearsOnDestruction) {
  auto first = std::make_unique<ZAnimDataBase>();
  EXPECT_EQ(ZAnimDataBase::Current(), first.get());
  {
    ZAnimDataBase second;
    EXPECT_EQ(ZAnimDataBase::Current(), &second);
  }
  // Destroying the current database clears the pointer. It does not fall back to first, although
  // first is still alive.
  EXPECT_EQ(ZAnimDataBase::Current(), nullptr);
  first.reset();
  EXPECT_EQ(ZAnimDataBase::Current(), nullptr);
}

TEST(ZAnimDataBase, HeadersNamesAndIdsAnswerInPlace) {
  const std::vector<std::uint8_t> bytes = WriteAnim(SmallAnimDescription());
  ZAnimDataBase db;
  std::string error;
  ASSERT_TRUE(db.LoadResource(bytes.data(), bytes.size(), &error)) << error;
  ASSERT_EQ(db.GetHeaderCount(), 5);
  const Animation::Header* walk = Animation::GetHeader(0);
  // In place: the header lies inside the loaded buffer.
  EXPECT_GE(reinterpret_cast<const std::uint8_t*>(walk), bytes.data());
  EXPECT_LT(reinterpret_cast<const std::uint8_t*>(walk), bytes.data() + bytes.size());
  EXPECT_EQ(walk->m_nFrames, 16);
  EXPECT_EQ(walk->m_nSourceRate, 30);
  EXPECT_EQ(walk->m_Flags, Animation::kFlagAim | Animation::kFlagRawKeys);
  EXPECT_EQ(walk->m_Flags2, Animation::kFlag2UpperBody);
  EXPECT_EQ(walk->m_fBlendIn, 4.5f);
  EXPECT_EQ(walk->m_vRootDisplacement[2], -2.5f);
  EXPECT_EQ(walk->m_NameSlot, 0u);  // the file's slot is left as read

  const char* names[] = {"Walk", "Idle", "walk", "Aim", "Pose"};
  for (int i = 0; i < 5; ++i) {
    const Animation::Header* h = Animation::GetHeader(i);
    EXPECT_EQ(Animation::GetHeaderIndex(h), i);
    EXPECT_EQ(Animation::GetHeaderId(h), i + 1);
    EXPECT_EQ(Animation::GetHeaderById(i + 1), h);
    EXPECT_STREQ(db.GetHeaderName(h), names[i]);
  }
  EXPECT_EQ(db.GetHeadWord(6), 5u);
  EXPECT_EQ(db.GetHeadWord(7), 3u);

  test::ScopedAssertThrow asserts;
  EXPECT_THROW(Animation::GetHeader(5), test::AssertionFailure);
  // -1 is accepted as no header, as the empty database shows, so -2 is the nearest negative index
  // that asserts, just as 5 is the nearest one past the five headers.
  EXPECT_THROW(Animation::GetHeader(-2), test::AssertionFailure);
  Animation::Header outside{};
  EXPECT_THROW(Animation::GetHeaderIndex(&outside), test::AssertionFailure);
}

TEST(ZAnimDataBase, EventLookUps) {
  const std::vector<std::uint8_t> bytes = WriteAnim(SmallAnimDescription());
  ZAnimDataBase db;
  std::string error;
  ASSERT_TRUE(db.LoadResource(bytes.data(), bytes.size(), &error)) << error;
  const int walk = Animation::GetHeader(0)->m_EventOffset;
  EXPECT_EQ(db.GetEventCount(walk), 5);
  EXPECT_EQ(db.GetEvents(walk)[1].m_nValue, 0);
  EXPECT_EQ(db.GetEvents(walk)[3].m_nValue, 3);

  // The iterator yields every frame of a key in table order, then -1.
  int it = 0;
  std::vector<int> frames;
  // FindEvent takes its start index from the iterator and leaves there where the next call goes
  // on, so repeated calls give 4, 9 and 13. When nothing more is found it returns -1, and by then
  // the iterator is -1 too.
  for (int f; (f = db.FindEvent(walk, 7, &it)) != -1;) frames.push_back(f);
  EXPECT_EQ(frames, (std::vector<int>{4, 9, 13}));
  EXPECT_EQ(it, -1);
  // -1 as an unsigned start index is past every entry.
  EXPECT_EQ(db.FindEvent(walk, 7, &it), -1);
  EXPECT_EQ(it, -1);
  EXPECT_EQ(db.FindEvent(walk, 7, nullptr), 4);
  EXPECT_EQ(db.FindEvent(walk, 99, nullptr), -1);

  struct {
    const char* name;
    int frame;
  } named[] = {{"Foot_L", 5}, {"Foot_R", 12}, {"foot_l", -1}, {"Foot", -1}};
  // The whole name must match, case included: foot_l differs only in case and Foot is only a
  // prefix, and both give -1.
  for (const auto& c : named) EXPECT_EQ(db.FindNamedEvent(walk, c.name), c.frame) << c.name;
  EXPECT_STREQ(db.GetEventName(&db.GetEvents(walk)[1]), "Foot_L");
  EXPECT_EQ(db.GetEventName(&db.GetEvents(walk)[0]), nullptr);
  EXPECT_EQ(db.FindNamedEvent(Animation::GetHeader(1)->m_EventOffset, "Foot_L"), 2);
  // No table at all.
  EXPECT_EQ(Animation::GetHeader(2)->m_EventOffset, -1);
  EXPECT_EQ(db.GetEventCount(-1), 0);
  EXPECT_EQ(db.FindNamedEvent(-1, "Foot_L"), -1);
}

TEST(ZAnimDataBase, NameTableIsCaseSensitiveFacialListIsNot) {
  const std::vector<std::uint8_t> bytes = WriteAnim(SmallAnimDescription());
  ZAnimNameTable table;
  short id = 99;
  EXPECT_FALSE(table.Locate());  // no database
  EXPECT_FALSE(table.Find(&id, "Walk"));
  ZAnimDataBase db;
  std::string error;
  ASSERT_TRUE(db.LoadResource(bytes.data(), bytes.size(), &error)) << error;
  ASSERT_TRUE(table.Locate());
  // Run has the id -2, so a negative id is a valid answer and only the return value tells whether
  // the name was found.
  struct {
    const char* name;
    bool found;
    short id;
  } cases[] = {{"Walk", true, 3},   {"walk", true, 7},  {"Idle", true, 1}, {"Run", true, -2},
               {"IDLE", false, 99}, {"Wal", false, 99}, {"", false, 99},   {"Walks", false, 99}};
  for (const auto& c : cases) {
    // Set back to 99 before each look-up, a value none of the entries holds, so that a failed Find
    // can be seen to leave id untouched.
    id = 99;
    EXPECT_EQ(table.Find(&id, c.name), c.found) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
  }
  // Byte order: upper case sorts before lower case.
  EXPECT_STREQ(table.GetName(0), "Idle");
  // In byte order the entries are Idle, Run, Walk, walk, so the lower-case name comes last at
  // index 3, and index 4 is the first one past the end.
  EXPECT_STREQ(table.GetName(3), "walk");
  EXPECT_TRUE(table.GetId(3, &id));
  EXPECT_EQ(id, 7);
  EXPECT_FALSE(table.GetId(4, &id));
  EXPECT_FALSE(table.GetId(-1, &id));

  // FindFacialName gives the position in the list JawOpen, BrowUp, Blink and ignores case, but it
  // still wants the whole name, so Jaw is not found.
  EXPECT_EQ(db.FindFacialName("blink"), 2);
  EXPECT_EQ(db.FindFacialName("JAWOPEN"), 0);
  EXPECT_EQ(db.FindFacialName("Jaw"), ZAnimDataBase::kFacialNotFound);
  EXPECT_EQ(ZPackedNameList().FindIndex("Blink", -5), -5);

  // A resource without the table: Locate finds nothing and leaves the table unbound.
  Desc bare = SmallAnimDescription();
  bare.nameTable.clear();
  const std::vector<std::uint8_t> bareBytes = WriteAnim(bare);
  ZAnimDataBase other;
  // other is constructed after db and is therefore the current database that the new table
  // searches, although db, which has a name table, is still alive.
  ASSERT_TRUE(other.LoadResource(bareBytes.data(), bareBytes.size(), &error)) << error;
  ZAnimNameTable unbound;
  EXPECT_FALSE(unbound.Locate());
  EXPECT_FALSE(unbound.IsBound());
}

TEST(ZAnimDataBase, AnimationSetEntries) {
  const std::vector<std::uint8_t> bytes = WriteAnim(SmallAnimDescription());
  Animation::ChunkView set;
  std::string error;
  ASSERT_TRUE(Animation::FindRootChild(bytes.data(), bytes.size(), 6, &set, &error)) << error;
  ASSERT_NE(set.chunk, nullptr);
  ASSERT_STREQ(reinterpret_cast<const char*>(set.data), "Sets\\Guard");
  // The name is 10 characters long, 11 bytes with its NUL, and is padded to 12 so that the words
  // after it stay 4-byte aligned.
  const std::uint8_t* base = set.data + 12;  // the name and its padding
  // Two variant lists (3 entries of 8 bytes) after their count, then the slot table.
  const auto* table = reinterpret_cast<const std::int32_t*>(base + 4 + 3 * 8);
  ZAnimSetTable sets(base, table);
  void* entry = nullptr;
  short index = 1;
  ASSERT_TRUE(sets.GetEntry(&entry, &index));
  EXPECT_EQ(LoadLE32(static_cast<std::uint8_t*>(entry)), 0x8u);
  EXPECT_EQ(LoadLE32(static_cast<std::uint8_t*>(entry) + 12), 1u);
  // Slots 1 and 3 are filled in this set. Slot 2 lies between them without an entry, and 0, 4 and
  // -1 must be refused as well.
  for (short bad : {short(0), short(2), short(4), short(-1)})
    EXPECT_FALSE(sets.GetEntry(&entry, &bad)) << bad;
  index = 3;
  EXPECT_TRUE(sets.GetEntry(&entry, &index));
  EXPECT_FALSE(ZAnimSetTable(nullptr, table).GetEntry(&entry, &index));
  EXPECT_FALSE(ZAnimSetTable(base, nullptr).GetEntry(&entry, &index));
}

// Raw keys count only their list; the root bone only the root track, also with a channel
// track; a channel track every bone below the root; else the bone-track stream's ids.
TEST(ZAnimDataBase, HasBoneTrack) {
  ZAnimResourceDesc desc = SmallAnimDescription();
  // Appended as animation 5: a copy of animation 3 without its root stream, so that the two differ
  // only in what drives the root bone, 56.
  ZAnimResourceDesc::Animation channelOnly = desc.animations[3];
  channelOnly.name = "ChannelOnly";
  channelOnly.rootStream.clear();
  desc.animations.push_back(channelOnly);
  const std::vector<std::uint8_t> bytes = WriteAnim(desc);
  ZAnimDataBase db;
  std::string error;
  ASSERT_TRUE(db.LoadResource(bytes.data(), bytes.size(), &error)) << error;
  // Animation 3 drives bone 56, the root, through its root track and bones such as 0 and 55
  // through its channel track. Animation 5 has lost the root track, so 56 drops out while 0 and 55
  // stay. In animation 4 only the listed ids count, which is why 57 is driven there although it is
  // not in animation 3.
  struct {
    int animation;
    std::vector<int> driven, notDriven;
  } cases[] = {
      {0, {3, 56}, {0, 4, 55, 57}},    // raw keys
      {1, {}, {0, 3, 55, 56, 60}},     // nothing
      {3, {0, 10, 55, 56}, {57, 60}},  // channel and root tracks
      {5, {0, 55}, {56, 57}},          // channel track without a root track
      {4, {3, 57}, {0, 4, 56, 58}},    // bone-track stream ids 3 and 57
  };
  for (const auto& c : cases) {
    const Animation::Header* h = db.GetHeader(c.animation);
    for (int bone : c.driven) EXPECT_TRUE(h->HasBoneTrack(&db, bone)) << c.animation << " bone " << bone;
    for (int bone : c.notDriven) EXPECT_FALSE(h->HasBoneTrack(&db, bone)) << c.animation << " bone " << bone;
  }
}

// A root whose head has bit 30 set keeps its data at the word-2 offset and skips word 4 + 1
// further words before its first child.
TEST(ZAnimDataBase, ExtendedRootHeadIsWalked) {
  std::vector<std::uint8_t> bytes = WriteAnim(SmallAnimDescription());
  const std::uint32_t sizeWord = LoadLE32(bytes.data() + 4);
  ASSERT_TRUE(sizeWord & 0x80000000u);
  ASSERT_FALSE(sizeWord & 0x40000000u);
  // Word 4 holds 2, so word 4 itself and two more words are skipped: 3 words, or 12 bytes, between
  // the 16-byte head and what follows it.
  const std::uint32_t extra = 3 * 4;  // word 4 = 2, then two skipped words
  std::vector<std::uint8_t> extended(bytes.begin(), bytes.begin() + 16);
  extended.resize(16 + extra, 0xEE);
  StoreLE32(extended.data() + 16, 2);
  extended.insert(extended.end(), bytes.begin() + 16, bytes.end());
  // The size in the low bits grows by the 12 inserted bytes, and the data offset in word 2 moves
  // with them. Without both, the root would end too early and its data would be looked for in the
  // wrong place.
  StoreLE32(extended.data() + 4, (sizeWord + extra) | 0x40000000u);
  StoreLE32(extended.data() + 8, LoadLE32(bytes.data() + 8) + extra);

  ZAnimDataBase db;
  std::string error;
  ASSERT_TRUE(db.LoadResource(extended.data(), extended.size(), &error)) << error;
  EXPECT_EQ(db.GetHeaderCount(), 5);
  EXPECT_EQ(db.FindNamedEvent(db.GetHeader(0)->m_EventOffset, "Foot_R"), 12);
  ZAnimNameTable table;
  short id = 0;
  ASSERT_TRUE(table.Locate());
  EXPECT_TRUE(table.Find(&id, "walk"));
}

// Without the tag-8 and tag-9 chunks the database runs without events.
TEST(ZAnimDataBase, ResourceWithoutEventChunksHasNoEvents) {
  Desc d = SmallAnimDescription();
  d.withEventChunks = false;
  for (auto& a : d.animations) a.events.clear();
  const std::vector<std::uint8_t> bytes = WriteAnim(d);
  ZAnimDataBase db;
  std::string error;
  ASSERT_TRUE(db.LoadResource(bytes.data(), bytes.size(), &error)) << error;
  EXPECT_FALSE(db.HasEvents());
  EXPECT_EQ(db.FindEvent(db.GetHeader(0)->m_EventOffset, 7, nullptr), -1);
  EXPECT_EQ(db.FindNamedEvent(db.GetHeader(0)->m_EventOffset, "Foot_L"), -1);
}

// ---- damaged resources: each check refuses the file with its message ----

struct Layout {
  std::size_t block = 0;   // the database block in the buffer
  std::size_t keys = 0;    // key data
  std::size_t names = 0;   // name area
  std::size_t facial = 0;  // facial list
  std::size_t events = 0, eventsSize = 0;
  std::size_t eventNames = 0, eventNamesSize = 0;
  std::size_t table = 0;
  // The block opens with a head of 52 bytes, or 13 words, followed by the animation headers of 64
  // bytes each, so Header(2) is at block + 180.
  std::size_t Header(int i) const { return block + 52 + 64 * std::size_t(i); }
};

// Finds the areas that the damage functions patch. Head word 0 is the number of headers, words 1
// and 2 are the sizes of the areas between headers and names, and word 3 is the size of the name
// area, so each start is an earlier start plus sizes. The results of FindRootChild are not checked
// here, so the bytes must be a good resource.
Layout Locate(const std::vector<std::uint8_t>& b) {
  Layout l;
  std::string error;
  Animation::ChunkView c;
  Animation::FindRootChild(b.data(), b.size(), 4, &c, &error);
  l.block = std::size_t(c.data - b.data());
  const std::uint32_t n = LoadLE32(c.data);
  l.keys = l.block + 52 + 64 * n;
  l.names = l.keys + LoadLE32(c.data + 4) + LoadLE32(c.data + 8);
  l.facial = l.names + LoadLE32(c.data + 12);
  Animation::FindRootChild(b.data(), b.size(), 8, &c, &error);
  l.events = std::size_t(c.data - b.data());
  l.eventsSize = c.dataSize;
  Animation::FindRootChild(b.data(), b.size(), 9, &c, &error);
  l.eventNames = std::size_t(c.data - b.data());
  l.eventNamesSize = c.dataSize;
  Animation::FindRootChild(b.data(), b.size(), 7, &c, &error);
  l.table = std::size_t(c.data - b.data());
  return l;
}

TEST(ZAnimDataBase, DamagedResourcesAreRefused) {
  using Bytes = std::vector<std::uint8_t>;
  auto put = [](Bytes& b, std::size_t at, std::uint32_t v) { StoreLE32(b.data() + at, v); };
  struct Case {
    const char* what;
    std::function<void(Bytes&, const Layout&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"root larger than the file", [&](Bytes& b, const Layout&) { put(b, 4, 0x80000000u | 0x10000u); },
       "does not fit"},
      {"child larger than the root", [&](Bytes& b, const Layout& l) { put(b, l.block - 4, 0x100000u); },
       "does not fit"},
      {"data offset past the chunk", [&](Bytes& b, const Layout&) { put(b, 8, 0x3fffffffu); }, "data offset"},
      {"negative animation count", [&](Bytes& b, const Layout& l) { put(b, l.block, 0xffffffffu); },
       "negative"},
      {"key data past the block", [&](Bytes& b, const Layout& l) { put(b, l.block + 4, 0x10000000u); },
       "areas take"},
      {"facial list past the block", [&](Bytes& b, const Layout& l) { put(b, l.block + 16, 0x1000u); },
       "areas take"},
      {"last name without its NUL",
       [&](Bytes& b, const Layout& l) {
         // One byte passes from the name area to the facial list after it, so the sum of the areas
         // stays the same and the size check still passes; the last name, though, has lost its
         // NUL.
         put(b, l.block + 12, LoadLE32(b.data() + l.block + 12) - 1);
         put(b, l.block + 16, LoadLE32(b.data() + l.block + 16) + 1);
       },
       "name of animation 4 runs past"},
      {"facial list without its NUL",
       [&](Bytes& b, const Layout& l) { b[l.facial + std::strlen("JawOpen.BrowUp.Blink")] = 'x'; }, "facial"},
      {"no frames", [&](Bytes& b, const Layout& l) { StoreLE16(b.data() + l.Header(1) + 4, 0); }, "0 frames"},
      {"negative blend-in", [&](Bytes& b, const Layout& l) { put(b, l.Header(2) + 36, 0xbf800000u); },
       "animation 2 has a blend-in of -1"},
      {"blend-in not a number", [&](Bytes& b, const Layout& l) { put(b, l.Header(0) + 36, 0x7fc00000u); },
       "blend-in"},
      {"bone list outside the key data",
       [&](Bytes& b, const Layout& l) { put(b, l.Header(0) + 16, 0x7ffffff0u); }, "bone list offset"},
      {"bone list too long",
       [&](Bytes& b, const Layout& l) { put(b, l.keys + LoadLE32(b.data() + l.Header(0) + 16), 1000); },
       "bone list of 1000"},
      {"raw keys with a channel track",
       [&](Bytes& b, const Layout& l) {
         put(b, l.Header(0) + 8, Animation::kFlagRawKeys | Animation::kFlagChannelTrack);
       },
       "raw keys go with neither"},
      {"raw keys outside the key data",
       [&](Bytes& b, const Layout& l) { put(b, l.Header(0) + 20, std::uint32_t(l.names - l.keys - 8)); },
       "raw keys"},
      {"root track outside the key data",
       [&](Bytes& b, const Layout& l) { put(b, l.Header(1) + 24, 0x100000u); }, "root track offset"},
      {"channel track at a negative offset",
       [&](Bytes& b, const Layout& l) {
         put(b, l.Header(1) + 8, Animation::kFlagChannelTrack);
         put(b, l.Header(1) + 16, 0xfffffff0u);
       },
       "channel track offset"},
      {"channel stream's block table past the key data",
       [&](Bytes& b, const Layout& l) {
         const std::size_t stream = l.keys + LoadLE32(b.data() + l.Header(3) + 16);
         // The stream opens with a count byte and 3 bytes per track, padded to an even length: 1
         // track gives 1 + 3 = 4 bytes, 2 tracks give 7, padded to 8. The 16-bit words follow
         // there, and the second of them, G, is made too large.
         const std::size_t words = 1 + 3 * b[stream] + ((1 + 3 * b[stream]) & 1);
         StoreLE16(b.data() + stream + words + 2, 0x7fff);  // G
       },
       "channel track: track stream"},
      {"facial stream with no tracks' head cut",
       [&](Bytes& b, const Layout& l) { put(b, l.Header(3) + 32, std::uint32_t(l.names - l.keys - 2)); },
       "facial track: track stream"},
      {"bone stream with descending ids",
       [&](Bytes& b, const Layout& l) {
         // The first id stands right after the count byte. The stream holds the ids 3 and 57, so a
         // first id of 100 puts them in descending order.
         StoreLE16(b.data() + l.keys + LoadLE32(b.data() + l.Header(4) + 20) + 1, 100);
       },
       "bone track: track stream: ids not ascending"},
      {"root stream's block table entry past its data",
       [&](Bytes& b, const Layout& l) {
         // One track: count, id, type, then the three words from byte 4 and the global part.
         const std::size_t stream = l.keys + LoadLE32(b.data() + l.Header(3) + 24);
         // The three words take bytes 4 to 9, and the second of them, at byte 6, counts the global
         // part in 16-bit units, so the block table starts at byte 10 plus twice that value.
         const std::size_t table = stream + 10 + 2 * LoadLE16(b.data() + stream + 6);
         StoreLE16(b.data() + table + 2, 0x7fff);
       },
       "root track: track stream"},
      {"event table outside the event area",
       [&](Bytes& b, const Layout& l) { put(b, l.Header(1) + 28, std::uint32_t(l.eventsSize)); },
       "event table offset"},
      {"event table misaligned", [&](Bytes& b, const Layout& l) { put(b, l.Header(1) + 28, 2); },
       "event table offset"},
      {"events past the event area", [&](Bytes& b, const Layout& l) { put(b, l.events, 100); },
       "events run past"},
      {"event name offset outside",
       [&](Bytes& b, const Layout& l) { put(b, l.events + 16 + 16 + 12, std::uint32_t(l.eventNamesSize)); },
       "name offset"},
      {"event name without its NUL",
       [&](Bytes& b, const Layout& l) {
         // The first 7 bytes are kept, which is room for Foot_L and its NUL. The rest is filled up
         // to the end of the area, so a name starting there finds no end inside it.
         std::memset(b.data() + l.eventNames + 7, 'x', l.eventNamesSize - 7);
       },
       "name runs past the event-name area"},
      {"name table count too large", [&](Bytes& b, const Layout& l) { put(b, l.table, 1000); },
       "entries run past"},
      {"name table offset outside", [&](Bytes& b, const Layout& l) { put(b, l.table + 4, 0x1000); },
       "lies outside the table"},
      {"name table out of order",
       [&](Bytes& b, const Layout& l) {
         // The entries are 8 bytes each from byte 4 on. Exchanging the name offsets of the first
         // two puts Run before Idle; both offsets still point at real names, so it is the order
         // check that has to object.
         const std::uint32_t first = LoadLE32(b.data() + l.table + 4);
         put(b, l.table + 4, LoadLE32(b.data() + l.table + 12));
         put(b, l.table + 12, first);
       },
       "not sorted"},
  };
  const Bytes good = WriteAnim(SmallAnimDescription());
  // Measured once on the undamaged bytes and used for each copy, since the damage functions
  // overwrite bytes in place and never insert or remove any.
  const Layout layout = Locate(good);
  for (const Case& c : cases) {
    Bytes bytes = good;
    c.damage(bytes, layout);
    ZAnimDataBase db;
    std::string error;
    EXPECT_FALSE(db.LoadResource(bytes.data(), bytes.size(), &error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(db.GetHeaderCount(), 0) << c.what;
    EXPECT_EQ(db.GetResource(), nullptr) << c.what;
  }

  // A block at an odd address and one shorter than its head.
  Bytes copy(good.begin() + layout.block, good.end());
  // The extra byte in front puts the block at an odd address, since the vector's own storage
  // starts at an aligned one.
  copy.insert(copy.begin(), 0);
  ZAnimDataBase db;
  std::string error;
  EXPECT_FALSE(db.Load(copy.data() + 1, copy.size() - 1, nullptr, 0, &error));
  EXPECT_NE(error.find("aligned"), std::string::npos) << error;
  EXPECT_FALSE(db.Load(good.data() + layout.block, 48, nullptr, 0, &error));
  EXPECT_NE(error.find("shorter than its head"), std::string::npos) << error;
}

// A sampler writes a rotation track's 4 floats (12 with positions) at its id's slot, a
// scalar's one: the channel pose has 4 floats for ids 0-9 and one for ids 10-73, a facial
// weight one float. A kind that does not fit is refused before anything samples it.
TEST(ZAnimDataBase, TrackKindsMustFitTheSlotsOfTheirIds) {
  using test::EncodeAnimStream;
  struct Case {
    const char* what;
    std::vector<std::array<int, 3>> channel, facial;  // {id, kind, bits}
    const char* message;  // nullptr = loads
  };
  // Kinds 0 to 2 stand for a single value here, 3 for a rotation, and 4 and 8 for tracks with
  // positions. A rotation at id 72 would write four floats where the pose has only two left, those
  // of ids 72 and 73. Ids from 74 on, and facial ids from 128 on, have no slot and are let through
  // because nothing samples them.
  const Case cases[] = {
      {"every channel slot of its kind", {{0, 3, 10}, {9, 3, 8}, {10, 0, 7}, {72, 1, 6}, {73, 2, 9}}, {{127, 1, 6}},
       nullptr},
      {"ids past the tables are never sampled", {{5, 3, 8}, {74, 4, 6}, {300, 3, 6}}, {{128, 8, 5}}, nullptr},
      {"positions at the last channel", {{73, 4, 6}}, {}, "track 73 is of kind 4"},
      {"a rotation at a channel", {{1, 3, 8}, {72, 3, 8}}, {}, "track 72 is of kind 3"},
      {"positions at a rotation", {{9, 8, 6}}, {}, "track 9 is of kind 8"},
      {"a single value at a rotation", {{0, 1, 6}}, {}, "track 0 is of kind 1"},
      {"a rotation at a facial weight", {{0, 3, 8}}, {{2, 1, 6}, {127, 3, 8}}, "facial track: track 127 is of kind 3"},
  };
  for (const Case& c : cases) {
    Desc d;
    Desc::Animation a;
    a.name = "Kinds";
    a.frames = 12;
    a.bodyGroupMask = 0x1ff;
    a.channelStream = EncodeAnimStream(c.channel, a.frames);
    if (!c.facial.empty()) a.facialStream = EncodeAnimStream(c.facial, a.frames, 5);
    a.boneStream = EncodeAnimStream({{0, 8, 6}, {255, 3, 8}}, a.frames, 6);  // a bone record takes any kind
    d.animations.push_back(a);
    const std::vector<std::uint8_t> bytes = WriteAnim(d);
    ZAnimDataBase db;
    std::string error;
    const bool loaded = db.LoadResource(bytes.data(), bytes.size(), &error);
    if (!c.message) {
      EXPECT_TRUE(loaded) << c.what << ": " << error;
      continue;
    }
    EXPECT_FALSE(loaded) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
}  // namespace vq
