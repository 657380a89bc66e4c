/*
 * Builds the standard skeleton, checks its bones, tree and facial data, and then tests the two
 * byte forms a skeleton is stored in: one block with a head and nine sections, and seven separate
 * arrays. Most tests start from MakeStandardSkeleton, change either the skeleton before writing or
 * the bytes after it, and read the result back. Intact data must come back unchanged, which is
 * checked by writing it again and comparing bytes. Damaged data must be refused with an error that
 * names the broken rule, and the output must be left empty. The offsets used here restate the
 * storage layout by hand, so a change of layout has to be made here as well.
 */
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"

namespace vq {
namespace {

// The order is that of the section entries in the block's head, because SectionOffset uses the
// value as an index.
enum Section { kDefs, kRest, kPose, kChannels, kParents, kOrient, kConstraints, kFacial, kRemap };

// The head is three 32-bit words (mark, block size, bone count), then 8 bytes per section: its
// offset from the block's start and its size. For kPose, section 2, the offset is read at 12 + 8 *
// 2 = 28.
std::uint32_t SectionOffset(const std::vector<std::uint8_t>& block, int section) {
  return LoadLE32(block.data() + 12 + 8 * section);
}

// Goes through an integer and memcpy, so the result depends neither on the alignment of `p` nor on
// the byte order of the machine.
float FloatAt(const std::uint8_t* p) {
  const std::uint32_t bits = LoadLE32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

TEST(ZStandardSkeleton, BonesChannelsAndTree) {
  const ZSkeletonPrim s = MakeStandardSkeleton();
  ASSERT_EQ(s.BoneCount(), kStandardSkeletonBones);
  // Every standard id the controller uses is mapped, to a bone whose definition names it.
  std::set<int> bones;
  for (int id = 0; id < ZSkeletonPrim::kStandardIds; ++id) {
    const int bone = s.ChannelBone(id);
    // Id 57 is the one standard id without a bone; -1 marks it here and in boneRemap.
    if (id == 57) {
      EXPECT_EQ(bone, -1);
      continue;
    }
    // Fatal on failure, because the next line uses the bone as an index.
    ASSERT_GE(bone, 0) << "standard id " << id;
    EXPECT_EQ(s.definitions[std::size_t(bone)].channel, id);
    // A failed insert means two ids share a bone. Together with the line above, this proves that
    // the table and the definitions agree in both directions.
    EXPECT_TRUE(bones.insert(bone).second) << "bone " << bone << " mapped twice";
  }
  EXPECT_EQ(s.ChannelBone(56), 0);  // the root-motion bone is the object's own bone
  // Parents form a tree rooted at bone 0 and come before their children.
  EXPECT_EQ(s.parents[0], 255);
  // The root has no parent in either form, but the marks differ: the parent table holds bytes and
  // uses 255, the definition holds a signed number and uses -1. The loop below therefore starts at
  // bone 1, where both hold the same value.
  EXPECT_EQ(s.definitions[0].parent, -1);
  for (int i = 1; i < s.BoneCount(); ++i) {
    EXPECT_LT(s.parents[std::size_t(i)], i);
    EXPECT_EQ(s.parents[std::size_t(i)], s.definitions[std::size_t(i)].parent);
  }
  // The limbs hang where pose solving expects them: thigh -> shin -> foot, clavicle -> hand.
  for (int first : {6, 10}) {
    // Followed by standard id, not by bone index: 6 to 7 to 8 for one leg and 10 to 11 to 12 for
    // the other.
    EXPECT_EQ(s.parents[std::size_t(s.ChannelBone(first + 1))], s.ChannelBone(first));
    EXPECT_EQ(s.parents[std::size_t(s.ChannelBone(first + 2))], s.ChannelBone(first + 1));
  }
  // Each arm is a chain of four ids, 14 to 17 and 20 to 23, with no other bone in between.
  for (int first : {14, 20})
    for (int k = 1; k < 4; ++k)
      EXPECT_EQ(s.parents[std::size_t(s.ChannelBone(first + k))], s.ChannelBone(first + k - 1));
  // The facial set carries the eight eye-aim channels, and a constraint record is present.
  ASSERT_TRUE(s.hasFacialSet);
  EXPECT_EQ(s.facial.channels.size(), std::size_t(kStandardFacialChannels));
  EXPECT_STREQ(kStandardFacialChannelNames[0], "E_AimL_Left");
  EXPECT_STREQ(kStandardFacialChannelNames[7], "E_AimR_Up");
  EXPECT_FALSE(s.constraints.empty());
  // A full character: more than 70 bones (what look-at and lean ask for), the bones past the
  // standard ones being of the face or gear; every facial offset moves a face bone, and the
  // remap takes each facial name index to its channel.
  EXPECT_GT(s.BoneCount(), 70);
  // A channel of 255 says that the bone has no standard id, so these bones are not reached through
  // ChannelBone.
  for (int b = 60; b < s.BoneCount(); ++b) EXPECT_EQ(s.definitions[std::size_t(b)].channel, 255) << b;
  for (std::size_t c = 0; c < s.facial.channels.size(); ++c) {
    EXPECT_FALSE(s.facial.channels[c].empty()) << kStandardFacialChannelNames[c];
    for (const ZFacialBoneOffset& o : s.facial.channels[c]) {
      ASSERT_GE(o.bone, 0);
      ASSERT_LT(o.bone, s.BoneCount());
      // rfind with position 0 can match only at the start of the name, which makes this a prefix
      // test.
      EXPECT_EQ(std::string(s.definitions[std::size_t(o.bone)].name).rfind("xtra_", 0), 0u)
          << kStandardFacialChannelNames[c] << " moves " << s.definitions[std::size_t(o.bone)].name;
    }
  }
  ASSERT_EQ(s.facial.remap.size(), std::size_t(kStandardFacialChannels));
  for (int i = 0; i < kStandardFacialChannels; ++i) EXPECT_EQ(s.facial.remap[std::size_t(i)], i);
  // Bone tracks keyed by standard id land on their bone's record.
  EXPECT_EQ(s.boneRemap[5], std::int16_t(12 * s.ChannelBone(5)));
  // Entries count floats, not bones. A bone record is 12 floats, so bone 6 would have the entry
  // 72, and an id without a bone keeps -1.
  EXPECT_EQ(s.boneRemap[57], -1);
}

TEST(ZSkeletonPrim, WriteThenReadKeepsEveryField) {
  const ZSkeletonPrim s = MakeStandardSkeleton();
  const std::vector<std::uint8_t> block = WriteSkeletonBlock(s);
  ZSkeletonPrim back;
  std::string error;
  ASSERT_TRUE(ReadSkeletonBlock(block.data(), block.size(), back, error)) << error;
  // Compares all written bytes at once. A field that writer and reader both left out would still
  // pass, so the lines below look at values in the skeleton itself.
  EXPECT_EQ(WriteSkeletonBlock(back), block);
  ASSERT_EQ(back.BoneCount(), s.BoneCount());
  EXPECT_STREQ(back.definitions[6].name, "Head");
  EXPECT_EQ(back.channelTable, s.channelTable);
  EXPECT_EQ(back.constraints.size(), s.constraints.size());
  EXPECT_EQ(back.facial.channels[9].size(), 2u);
}

// The sections sit where the head says, each field at its place in the record.
TEST(ZSkeletonPrim, FieldLayout) {
  // The values set here differ from one another, so a field stored one place off shows up as a
  // wrong number. Using record 3 instead of record 0 also checks the record sizes.
  ZSkeletonPrim s = MakeStandardSkeleton();
  s.definitions[3].boxSize = {1.5f, 2.5f, 3.5f};
  s.defaultPose[3].position = {7.0f, 8.0f, 9.0f};
  s.orientations[3].row1 = {0.25f, 0.5f, 0.75f};
  ZBoneConstraint& c = s.constraints[0];
  // With two sources the second slot of each source array is in use, which shows the distance
  // between the slots.
  c.sourceCount = 2;
  c.sources[1] = 4;
  c.weights[1] = 0.5f;
  c.offsets[1] = {1.0f, 2.0f, 3.0f};
  c.aimOffset = {4.0f, 5.0f, 6.0f};
  const std::vector<std::uint8_t> b = WriteSkeletonBlock(s);
  // Stored low byte first, the word reads 53 4B 45 4C, the letters "SKEL".
  EXPECT_EQ(LoadLE32(b.data()), 0x4C454B53u);
  EXPECT_EQ(LoadLE32(b.data() + 4), b.size());
  EXPECT_EQ(LoadLE32(b.data() + 8), std::uint32_t(kStandardSkeletonBones));
  // A definition is 64 bytes: the parent at 12, the box size at 16, so its y at 20, the name in
  // the 34 bytes from 28, then the standard id at 62 and the hit zone at 63.
  const std::uint8_t* def = b.data() + SectionOffset(b, kDefs) + 64 * 3;
  EXPECT_EQ(LoadLE32(def + 12), 2u);  // parent
  EXPECT_EQ(FloatAt(def + 20), 2.5f);
  EXPECT_STREQ(reinterpret_cast<const char*>(def + 28), "Spine2");
  EXPECT_EQ(def[62], 2);  // standard id of the second spine bone
  EXPECT_EQ(def[63], 1);  // hit zone: torso
  // A pose record is 28 bytes, four rotation floats and then the position at 16, so y lies at 20.
  EXPECT_EQ(FloatAt(b.data() + SectionOffset(b, kPose) + 28 * 3 + 20), 8.0f);
  // An orientation is three rows of 12 bytes. Row 1 starts at 12 and its second value is at 16.
  EXPECT_EQ(FloatAt(b.data() + SectionOffset(b, kOrient) + 36 * 3 + 16), 0.5f);
  EXPECT_EQ(b[SectionOffset(b, kParents) + 3], 2);
  // The list starts with its record count, and the records of 60 bytes follow directly.
  const std::uint8_t* list = b.data() + SectionOffset(b, kConstraints);
  EXPECT_EQ(LoadLE32(list), 2u);
  const std::uint8_t* rec = list + 4;
  // Within a record come the type at 0, the size at 1, the source count at 4, the source bones
  // from 12, the weights from 16, two offsets of 12 bytes from 24 and the aim offset at 48. The
  // second offset therefore starts at 24 + 12 = 36, and the aim offset's y is at 52.
  EXPECT_EQ(rec[0], 0);
  EXPECT_EQ(rec[1], 60);
  EXPECT_EQ(rec[4], 2);
  EXPECT_EQ(rec[13], 4);
  EXPECT_EQ(FloatAt(rec + 20), 0.5f);
  EXPECT_EQ(FloatAt(rec + 36), 1.0f);
  EXPECT_EQ(FloatAt(rec + 52), 5.0f);
  const std::uint8_t* remap = b.data() + SectionOffset(b, kRemap);
  // Id 56 belongs to bone 0, and 12 * 0 = 0. Zero is thus a valid entry and not a mark for a
  // missing bone.
  EXPECT_EQ(std::int16_t(LoadLE16(remap + 2 * 56)), 0);
}

// A model's bone record holds the same skeleton as seven arrays: they read back into every
// field, and arrays that break the rules (array C's sized parts above all) are refused whole.
TEST(ZSkeletonPrim, BoneRecordArraysHoldTheSkeleton) {
  const ZSkeletonPrim standard = MakeStandardSkeleton();
  const auto good = WriteSkeletonArrays(standard);
  const std::uint32_t bones = std::uint32_t(standard.BoneCount());
  using Arrays = std::array<std::vector<std::uint8_t>, kSkeletonArrays>;
  // An emptied array is passed as a default view, so that the reader sees it as absent.
  auto read = [](const Arrays& arrays, std::uint32_t count, ZSkeletonPrim& out, std::string& error) {
    ZSkeletonArray views[kSkeletonArrays];
    for (int i = 0; i < kSkeletonArrays; ++i)
      if (!arrays[std::size_t(i)].empty()) views[i] = {arrays[std::size_t(i)].data(), std::uint32_t(arrays[std::size_t(i)].size())};
    return ReadSkeletonArrays(count, views, out, error);
  };
  ZSkeletonPrim back;
  std::string error;
  ASSERT_TRUE(read(good, bones, back, error)) << error;
  // The block form serves as the comparison, since its bytes cover the skeleton's sections in one
  // go.
  EXPECT_EQ(WriteSkeletonBlock(back), WriteSkeletonBlock(standard));
  EXPECT_EQ(back.DefaultRecords() != nullptr, true);

  // The message is only a part of the error text, enough to show which check refused the data.
  // Lowering the count by one leaves the arrays one record too long, so sizes must match exactly
  // and not merely suffice. Array C's first size word is set to the size of the whole array, which
  // cannot fit once the word itself has taken 4 bytes.
  struct Case {
    const char* what;
    std::function<void(Arrays&, std::uint32_t&)> mutate;
    const char* message;
  } cases[] = {
      {"no bones", [](Arrays&, std::uint32_t& n) { n = 0; }, "has 0 bones"},
      {"more bones than a skeleton has", [](Arrays&, std::uint32_t& n) { n = 257; }, "has 257 bones"},
      {"a count the arrays do not hold", [](Arrays&, std::uint32_t& n) { n -= 1; }, "bone definitions holds"},
      {"no definitions", [](Arrays& a, std::uint32_t&) { a[0].clear(); }, "bone definitions holds 0 bytes"},
      {"array C cut inside a part size", [](Arrays& a, std::uint32_t&) { a[6].resize(2); }, "ends inside its part sizes"},
      {"array C part past its end",
       [](Arrays& a, std::uint32_t&) { StoreLE32(a[6].data(), std::uint32_t(a[6].size())); }, "runs past the array"},
      {"a damaged constraint list",
       [](Arrays& a, std::uint32_t&) { StoreLE32(a[6].data() + 4, 1000); }, "constraint list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Arrays arrays = good;
    std::uint32_t count = bones;
    c.mutate(arrays, count);
    ZSkeletonPrim out;
    // Leftover bones are put in beforehand, so the count of 0 below proves that a failed read
    // clears its output.
    out.definitions.resize(3);
    EXPECT_FALSE(read(arrays, count, out, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(out.BoneCount(), 0);
  }
}

TEST(ZSkeletonPrim, DamagedBlocksAreRefused) {
  const std::vector<std::uint8_t> good = WriteSkeletonBlock(MakeStandardSkeleton());
  using Mutate = std::function<void(std::vector<std::uint8_t>&)>;
  // Gives a function that finds a byte of a section in the block it is handed. The explicit
  // reference return type matters: the cases assign through it or take its address to write a
  // whole word, and a returned copy would leave the block unchanged.
  auto at = [](int section, std::uint32_t offset) {
    return [=](std::vector<std::uint8_t>& b) -> std::uint8_t& { return b[SectionOffset(b, section) + offset]; };
  };
  // The counterpart of FloatAt, storing the bits low byte first as the block holds them.
  auto putFloat = [](std::uint8_t* p, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    StoreLE32(p, bits);
  };
  const std::uint32_t rec = 4;  // first constraint record in its list
  struct Case {
    const char* what;
    Mutate mutate;
    // Held as a string and not a pointer, because some messages are put together from the bone or
    // channel count.
    std::string message;
  };
  constexpr int kPast = kStandardSkeletonBones;  // the first bone index past the skeleton
  const std::string past = std::to_string(kPast);
  // The first facial channel's first bone index: after the two counts, the remap (padded to 4
  // bytes), the channel's offset count and the offset's first 28 bytes.
  constexpr std::uint32_t kFirstFacialBone = 8 + (2 * kStandardFacialChannels + 3) / 4 * 4 + 4 + 28;
  // Several values sit right at a limit. 257 is one past the 256 bones allowed, and 1.0001e6 is
  // just over the position bound of 1e6. Filling 34 bytes from offset 28 leaves the name field no
  // room for its end. A remap entry of 13 is no multiple of 12, while 12 * kPast is one but points
  // behind the last record. The bone-5 rotation gets a fourth component of 0.5 and then has length
  // 0.5.
  const Case cases[] = {
      {"magic", [](auto& b) { b[0] = 'X'; }, "no SKEL mark"},
      {"block size past the data", [](auto& b) { StoreLE32(b.data() + 4, std::uint32_t(b.size() + 1)); },
       "claims"},
      {"no bones", [](auto& b) { StoreLE32(b.data() + 8, 0); }, "0 bones"},
      {"too many bones", [](auto& b) { StoreLE32(b.data() + 8, 257); }, "257 bones"},
      {"section outside", [](auto& b) { StoreLE32(b.data() + 12 + 8 * kRest, std::uint32_t(b.size() - 8)); },
       "rest transforms at"},
      {"definitions short", [](auto& b) { StoreLE32(b.data() + 16, 64 * kPast - 4); },
       "bone definitions holds"},
      {"name without end", [&](auto& b) { std::memset(&at(kDefs, 64 * 5 + 28)(b), 'a', 34); },
       "bone 5 has no name end"},
      {"parent after child", [&](auto& b) { at(kDefs, 64 * 5 + 12)(b) = 9; }, "bone 5 names parent 9"},
      {"root with parent", [&](auto& b) { StoreLE32(&at(kDefs, 12)(b), 0); }, "bone 0 names parent 0"},
      {"channel byte", [&](auto& b) { at(kDefs, 64 * 5 + 62)(b) = 60; }, "bone 5 has channel 60"},
      {"hit zone", [&](auto& b) { at(kDefs, 64 * 5 + 63)(b) = 10; }, "bone 5 has hit zone 10"},
      {"channel table", [&](auto& b) { at(kChannels, 3)(b) = kPast; }, "maps a standard id to bone " + past},
      {"parent table", [&](auto& b) { at(kParents, 5)(b) = 1; }, "gives bone 5 parent 1"},
      {"non-finite rest", [&](auto& b) { putFloat(&at(kRest, 48 * 2 + 40)(b), std::nanf("")); },
       "rest transforms holds a value that is not finite"},
      {"huge default position", [&](auto& b) { putFloat(&at(kPose, 28 * 3 + 20)(b), -4.3e31f); },
       "default pose holds a value that is not finite or lies beyond"},
      {"position just past the bound", [&](auto& b) { putFloat(&at(kRest, 48 * 4 + 36)(b), 1.0001e6f); },
       "rest transforms holds a value"},
      {"huge box size", [&](auto& b) { putFloat(&at(kDefs, 64 * 2 + 16)(b), 3e9f); },
       "bone definitions holds a value"},
      {"huge constraint offset", [&](auto& b) { putFloat(&at(kConstraints, rec + 24)(b), -2e7f); },
       "holds a value"},
      {"non-unit default rotation", [&](auto& b) { putFloat(&at(kPose, 28 * 5 + 12)(b), 0.5f); },
       "default pose gives bone 5 a rotation of length 0.5"},
      {"zero default rotation", [&](auto& b) { std::memset(&at(kPose, 28 * 5)(b), 0, 16); },
       "gives bone 5 a rotation of length 0"},
      {"constraint type", [&](auto& b) { at(kConstraints, rec)(b) = 1; }, "record 0 has type 1"},
      {"constraint size", [&](auto& b) { at(kConstraints, rec + 1)(b) = 59; }, "record 0 has size 59"},
      {"no sources", [&](auto& b) { at(kConstraints, rec + 4)(b) = 0; }, "has 0 sources"},
      {"three sources", [&](auto& b) { at(kConstraints, rec + 4)(b) = 3; }, "has 3 sources"},
      {"same rows", [&](auto& b) { at(kConstraints, rec + 6)(b) = 0; }, "row selectors 0, 0"},
      {"odd row", [&](auto& b) { at(kConstraints, rec + 5)(b) = 2; }, "row selectors 2, 6"},
      {"constrained bone", [&](auto& b) { at(kConstraints, rec + 2)(b) = kPast; }, "bone past the skeleton"},
      {"source bone", [&](auto& b) { at(kConstraints, rec + 12)(b) = 200; }, "bone past the skeleton"},
      {"zero weight", [&](auto& b) { putFloat(&at(kConstraints, rec + 16)(b), 0.0f); },
       "no positive source weight"},
      {"constraint count", [&](auto& b) { StoreLE32(&at(kConstraints, 0)(b), 3); }, "count 3 does not fit"},
      {"facial remap", [&](auto& b) { StoreLE16(&at(kFacial, 8)(b), kStandardFacialChannels); },
       "remap entry " + std::to_string(kStandardFacialChannels) + " names no channel"},
      {"facial count", [&](auto& b) { StoreLE32(&at(kFacial, 0)(b), 257); }, "too large"},
      {"facial bone", [&](auto& b) { StoreLE32(&at(kFacial, kFirstFacialBone)(b), 0xFFFFFFFFu); },
       "names bone -1"},
      {"bone remap", [&](auto& b) { StoreLE16(&at(kRemap, 4)(b), 13); }, "entry 13 is no bone record"},
      {"bone remap past bones", [&](auto& b) { StoreLE16(&at(kRemap, 4)(b), 12 * kPast); },
       "entry " + std::to_string(12 * kPast)},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy, so exactly one rule is broken at a time.
    std::vector<std::uint8_t> b = good;
    c.mutate(b);
    ZSkeletonPrim out;
    out.definitions.resize(3);
    std::string error;
    EXPECT_FALSE(ReadSkeletonBlock(b.data(), b.size(), out, error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(out.BoneCount(), 0) << c.what;
  }
  // Every cut of the block is refused, not read past.
  for (std::size_t n = 0; n < good.size(); n += 7) {
    // Steps of 7 keep the loop short yet cut at every position within a 4-byte word: 0, 7, 14 and
    // 21 leave remainders 0, 3, 2 and 1. The run starts with no data at all, and cuts below 12 + 8
    // * 9 = 84 bytes fall inside the head.
    ZSkeletonPrim out;
    std::string error;
    EXPECT_FALSE(ReadSkeletonBlock(good.data(), n, out, error)) << n;
  }
}

// Every bone as far out as a skeleton may hold still loads, and the default pose composed down
// the longest chain of the standard skeleton stays finite.
TEST(ZSkeletonPrim, PositionsAtTheBoundLoadAndComposeFinitely) {
  ZSkeletonPrim far = MakeStandardSkeleton();
  // The root keeps its place. The other bones get components of exactly 1e6 in size with changing
  // signs, so the bound itself must be accepted.
  for (std::size_t i = 1; i < far.defaultPose.size(); ++i) {
    const float v = i % 2 ? 1e6f : -1e6f;
    far.defaultPose[i].position = ZVec3{v, -v, v};
    far.restTransforms[i].pos = ZVec3{-v, v, v};
  }
  const std::vector<std::uint8_t> block = WriteSkeletonBlock(far);
  ZSkeletonPrim back;
  std::string error;
  ASSERT_TRUE(ReadSkeletonBlock(block.data(), block.size(), back, error)) << error;
  std::vector<float> records(std::size_t(back.BoneCount()) * 12, 0.0f);
  // A link adds at most 1e6 * sqrt(3), about 1.73e6, to the distance from the root. Even 256 links
  // in a row would stay near 4.4e8, far inside the range of a float.
  ZBones::ComposeDefaultPose(back, records.data());
  for (std::size_t i = 0; i < records.size(); ++i) ASSERT_TRUE(std::isfinite(records[i])) << i;
}

TEST(ZSkeletonPrim, OptionalSectionsMayBeAbsent) {
  ZSkeletonPrim s = MakeStandardSkeleton();
  s.constraints.clear();
  s.hasFacialSet = false;
  // Cleared along with the flag, so that the skeleton does not carry facial data it says it lacks.
  s.facial = ZFacialSet();
  s.boneRemap.clear();
  const std::vector<std::uint8_t> b = WriteSkeletonBlock(s);
  ZSkeletonPrim back;
  std::string error;
  // Leaving these sections out is no error, unlike missing bone definitions, and each one reads
  // back as empty.
  ASSERT_TRUE(ReadSkeletonBlock(b.data(), b.size(), back, error)) << error;
  EXPECT_TRUE(back.constraints.empty());
  EXPECT_FALSE(back.hasFacialSet);
  EXPECT_TRUE(back.boneRemap.empty());
}

}  // namespace
}  // namespace vq
