#include "velmor3/characters/zvelmor3movement/ZWQ3TimedSpeechList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace vq {
namespace {

// The sounds of the lines a list gives out as the phase grows through `phases`, each phase
// asked until it yields nothing more.
std::vector<std::int32_t> SpokenThrough(ZWQ3TimedSpeechList& list, const std::vector<float>& phases) {
  std::vector<std::int32_t> sounds;
  ZWQ3TimedSpeech line;
  for (float phase : phases)
    while (list.TakeReached(phase, line)) sounds.push_back(line.sound);
  return sounds;
}

TEST(TimedSpeechListTest, LinesComeOutWhenTheirPhaseIsReachedSmallestFirst) {
  ZWQ3TimedSpeechList list;
  ASSERT_TRUE(list.Add(0.5f, 50, 1, 7));
  ASSERT_TRUE(list.Add(0.2f, 20, 2, 8));
  ASSERT_TRUE(list.Add(0.8f, 80, 3, 9));
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.Get(0).phase, 0.8f);  // kept largest first
  EXPECT_EQ(list.Get(1).phase, 0.5f);
  EXPECT_EQ(list.Get(2).phase, 0.2f);

  ZWQ3TimedSpeech line;
  EXPECT_FALSE(list.TakeReached(0.19f, line));  // nothing due yet
  ASSERT_TRUE(list.TakeReached(0.2f, line));    // due exactly at its phase
  EXPECT_EQ(line.sound, 20);
  EXPECT_EQ(line.variant, 2);
  EXPECT_EQ(line.speaker, 8u);
  EXPECT_FALSE(list.TakeReached(0.2f, line));   // said once only
  ASSERT_TRUE(list.TakeReached(0.6f, line));
  EXPECT_EQ(line.sound, 50);
  EXPECT_FALSE(list.TakeReached(0.6f, line));   // the 0.8 line is not due
  ASSERT_TRUE(list.TakeReached(1.0f, line));
  EXPECT_EQ(line.sound, 80);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_FALSE(list.TakeReached(1.0f, line));

  // A phase that jumps past several lines gives all of them, in phase order.
  ZWQ3TimedSpeechList jumped;
  for (float phase : {0.3f, 0.1f, 0.9f, 0.4f}) ASSERT_TRUE(jumped.Add(phase, std::int32_t(phase * 10.0f + 0.5f), 0, 0));
  EXPECT_EQ(SpokenThrough(jumped, {0.45f, 1.0f}), (std::vector<std::int32_t>{1, 3, 4, 9}));
}

TEST(TimedSpeechListTest, AFullListTakesNoMoreAndLinesOfOnePhaseKeepTheirOrder) {
  ZWQ3TimedSpeechList list;
  const float kPhases[] = {0.4f, 0.4f, 0.1f, 0.4f, 0.7f};
  for (int i = 0; i < ZWQ3TimedSpeechList::kCapacity; ++i) ASSERT_TRUE(list.Add(kPhases[i], i, 0, 0)) << i;
  EXPECT_FALSE(list.Add(0.0f, 99, 0, 0));  // full: the earliest line is refused all the same
  EXPECT_EQ(list.GetCount(), ZWQ3TimedSpeechList::kCapacity);
  // Equal phases come out first added, first said; the refused line never comes.
  EXPECT_EQ(SpokenThrough(list, {0.5f, 1.0f}), (std::vector<std::int32_t>{2, 0, 1, 3, 4}));

  // Taking lines out makes room again; a phase that is no number is refused.
  EXPECT_TRUE(list.Add(0.3f, 5, 0, 0));
  EXPECT_FALSE(list.Add(std::numeric_limits<float>::quiet_NaN(), 6, 0, 0));
  EXPECT_EQ(list.GetCount(), 1);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
}

}  // namespace
}  // namespace vq
