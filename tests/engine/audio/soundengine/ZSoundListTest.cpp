/*
 * Checks how a sound list picks its next variation and how the handle arrays inside a record are
 * read and changed. The lists are compiled from generated text into a byte block. Choosing writes
 * its state back into that block, both the used mask and a changed play mode, so each pick depends
 * on the ones before it and the tests read the raw record to see it. The array tests edit the same
 * records directly, at first within their capacity and then with damaged headers.
 */
#include "engine/audio/soundengine/ZSoundList.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/soundengine/ZSoundDefinitions.h"
#include "tests/support/VqScopedRandom.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"

namespace vq {
namespace {

// Lists of 1, 3 and 40 variations and an array with spare capacity.
std::string Description() {
  std::string text = "sample S length 1\n";
  for (int i = 0; i < 40; ++i) text += "sound V" + std::to_string(i) + " sample S\n";
  text += "list One norepeat variations V0\n";
  text += "list Three norepeat variations V0 V1 V2\n";
  text += "list Ordered sequential variations V0 V1 V2\n";
  text += "list Shuffled random variations V0 V1 V2 V3\n";
  // Two variations in room for four, so exactly two more can be appended.
  text += "list Roomy sequential capacity 4 variations V0 V1\n";
  text += "list Forty norepeat variations";
  for (int i = 0; i < 40; ++i) text += " V" + std::to_string(i);
  return text + "\n";
}

class ZSoundListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(tool::BuildSoundDefinitions(Description(), "lists", m_Built, error)) << error;
    m_Block = ZSoundBlockView(m_Built.bytes.data(), std::uint32_t(m_Built.bytes.size()));
  }
  std::uint8_t* Record(const char* name) { return m_Block.At(m_Built.ids.at(name), 4); }
  std::uint32_t Id(const std::string& name) { return m_Built.ids.at(name); }
  // Read from the record each time, because ChooseIndex may replace a mode that does not suit the
  // list.
  std::uint32_t Mode(const char* list) { return LoadLE32(Record(list) + snd::kListPlayMode); }

  tool::SoundDefinitionBlock m_Built;
  ZSoundBlockView m_Block;
};

TEST_F(ZSoundListTest, NoRepeatPlaysEveryVariationBeforeRepeatingAndNeverTheSameTwiceInARow) {
  // Random values across the range, the ends included (1.0 must not pick past the last).
  const float randoms[] = {0.0f, 1.0f, 0.5f, 0.99f, 0.01f, 0.7f, 1.0f, 0.0f, 0.33f, 0.66f, 0.2f, 0.9f};
  std::vector<int> picks;
  const std::uint8_t* state = Record("Three") + snd::kListChoice;
  for (int round = 0; round < 4; ++round) {
    for (float r : randoms) {
      picks.push_back(ZSoundList::ChooseIndex(m_Block, Record("Three"), r));
      EXPECT_NE(LoadLE32(state), 0b111u) << "the used mask filled at pick " << picks.size();
    }
  }
  EXPECT_EQ(std::set<int>(picks.begin(), picks.begin() + 3), (std::set<int>{0, 1, 2}));
  // A cycle ends when one variation is left: the mask starts again with that one marked, so
  // the next pick is always another.
  for (std::size_t i = 1; i < picks.size(); ++i) EXPECT_NE(picks[i], picks[i - 1]) << "pick " << i;
  std::vector<int> counts(3, 0);
  for (int p : picks) ++counts[p];
  // After the first three picks each cycle has two, always leaving out the one played last. A
  // variation is therefore never missing from two cycles in a row: of the 48 picks it gets at
  // least 1 from the first three and 11 from the 22 full cycles.
  for (int c : counts) EXPECT_GE(c, 12);
  EXPECT_EQ(Mode("Three"), ZSoundList::kModeNoRepeat);
}

TEST_F(ZSoundListTest, NoRepeatFallsBackWhenItCannotTrackItsVariations) {
  // Forty variations do not fit a 32-bit used mask, so the list turns random: 0.99 × 40 = 39.6
  // picks 39. A single variation would always repeat, so that list turns sequential.
  EXPECT_EQ(ZSoundList::ChooseIndex(m_Block, Record("Forty"), 0.99f), 39);
  EXPECT_EQ(Mode("Forty"), ZSoundList::kModeRandom);
  EXPECT_EQ(ZSoundList::ChooseIndex(m_Block, Record("One"), 0.5f), 0);
  EXPECT_EQ(Mode("One"), ZSoundList::kModeSequential);
}

TEST_F(ZSoundListTest, SequentialWrapsAndRandomScalesTheDraw) {
  std::vector<int> ordered;
  // The draw stays at 0.9 throughout, which shows that sequential play pays no attention to it.
  for (int i = 0; i < 7; ++i) ordered.push_back(ZSoundList::ChooseIndex(m_Block, Record("Ordered"), 0.9f));
  EXPECT_EQ(ordered, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));

  // The index is the whole part of r × 4: 0.24 gives 0.96 and picks 0, 0.74 gives 2.96 and picks
  // 2. A draw of 1.0 would give 4 and is held to 3.
  struct Case {
    float r;
    int index;
  } cases[] = {{0.0f, 0}, {0.24f, 0}, {0.25f, 1}, {0.74f, 2}, {0.99f, 3}, {1.0f, 3}};
  for (const Case& c : cases) EXPECT_EQ(ZSoundList::ChooseIndex(m_Block, Record("Shuffled"), c.r), c.index) << c.r;
}

TEST_F(ZSoundListTest, ChooseVariationAnswersTheVariationsIdAndNothingForAnEmptyOrForeignRecord) {
  test::ScopedFixedRandom random;
  EXPECT_EQ(ZSoundList::ChooseVariation(m_Block, Record("Ordered")), Id("V0"));
  EXPECT_EQ(ZSoundList::ChooseVariation(m_Block, Record("Ordered")), Id("V1"));
  // Only the count is cleared and the storage stays, so an empty list must be told by its count:
  // -1 as an index, 0 as an id.
  StoreLE16(Record("Ordered") + snd::kListVariations + snd::kArrayCount, 0);
  EXPECT_EQ(ZSoundList::ChooseIndex(m_Block, Record("Ordered"), 0.5f), -1);
  EXPECT_EQ(ZSoundList::ChooseVariation(m_Block, Record("Ordered")), 0u);
  std::uint8_t outside[64] = {};
  EXPECT_EQ(ZSoundList::ChooseIndex(m_Block, outside, 0.5f), -1);
}

TEST_F(ZSoundListTest, HandleArrayAppendsToCapacityAndRemovesInOrder) {
  ZSoundHandleArray a(m_Block, Record("Roomy"), snd::kListVariations);
  ASSERT_NE(a.GetStorage(), nullptr);
  EXPECT_EQ(a.GetCapacity(), 4);
  // The array never grows: V0, V1, 7 and 8 fill it, and the next Append fails without changing the
  // count.
  EXPECT_TRUE(a.Append(7));
  EXPECT_TRUE(a.Append(8));
  EXPECT_FALSE(a.Append(9));  // full
  EXPECT_EQ(a.GetCount(), 4);
  // Removing a member that is not the last keeps the order of the others.
  EXPECT_TRUE(a.Remove(Id("V1")));
  EXPECT_FALSE(a.Remove(Id("V1")));
  EXPECT_EQ(a.GetCount(), 3);
  const std::uint32_t expected[] = {Id("V0"), 7, 8};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.Get(i), expected[i]) << i;
  EXPECT_EQ(a.Get(3), 0u);
  EXPECT_EQ(a.Get(256), Id("V0"));  // the index is taken modulo 256
  const std::uint32_t beyond = std::uint32_t(m_Built.bytes.size()) + 100;
  // Replace takes an id without checking that it lies in the block; only resolving it gives null.
  EXPECT_TRUE(a.Replace(7, beyond));
  EXPECT_FALSE(a.Replace(7, 71));
  EXPECT_TRUE(a.Contains(beyond));
  EXPECT_FALSE(a.Contains(7));
  EXPECT_EQ(a.GetResolved(0), Record("V0"));
  EXPECT_EQ(a.GetResolved(1), nullptr);  // lies beyond the block
  // The record's bytes hold the change.
  EXPECT_EQ(LoadLE16(Record("Roomy") + snd::kListVariations + snd::kArrayCount), 3);
}

TEST_F(ZSoundListTest, DamagedHandleArraysReadEmptyAndTakeNothing) {
  std::uint8_t* list = Record("Roomy");
  // In the second case four ids need 16 bytes where 8 are left. The single counted one would fit,
  // so the whole capacity has to lie inside the block.
  struct Case {
    const char* what;
    std::uint16_t count, capacity;
    std::uint32_t storage;
  } cases[] = {
      {"count above capacity", 5, 4, LoadLE32(list + snd::kListVariations)},
      {"storage past the end", 1, 4, std::uint32_t(m_Built.bytes.size()) - 8},
      {"storage at 0", 1, 4, 0},
  };
  for (const Case& c : cases) {
    // All three fields are written every round, so no damage carries over from the case before.
    StoreLE32(list + snd::kListVariations, c.storage);
    StoreLE16(list + snd::kListVariations + snd::kArrayCount, c.count);
    StoreLE16(list + snd::kListVariations + snd::kArrayCapacity, c.capacity);
    ZSoundHandleArray a(m_Block, list, snd::kListVariations);
    EXPECT_EQ(a.GetStorage(), nullptr) << c.what;
    EXPECT_EQ(a.GetCount(), 0) << c.what;
    EXPECT_EQ(a.Get(0), 0u) << c.what;
    EXPECT_FALSE(a.Append(1)) << c.what;
    EXPECT_FALSE(a.Remove(Id("V0"))) << c.what;
    EXPECT_EQ(ZSoundList::ChooseIndex(m_Block, list, 0.5f), -1) << c.what;
  }
}

}  // namespace
}  // namespace vq
