/*
 * Checks how ZActionEvaluator keeps objects sorted into distance bands and picks the band whose
 * turn it is to be re-sorted. A new object enters the last band and from there moves one band at a
 * time. A move may change the object's index, so the caller goes on with the index that the move
 * returns. The random test keeps its own map from handle to band and compares the whole evaluator
 * with it after each move or removal.
 */
#include "engine/eventsbase/actions/ZActionEvaluator.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace vq {
namespace {

TEST(ZActionEvaluatorTest, BandsCoverTheDistanceRangesInDoublingSteps) {
  const struct {
    float distance;
    int band;
  } cases[] = {{0.0f, 0},     {499.0f, 0},    {500.0f, 1},   {600.0f, 1},    {999.9f, 1},
               {1000.0f, 2},  {2000.0f, 3},   {4000.0f, 4},  {8000.0f, 5},   {16000.0f, 6},
               {31999.0f, 6}, {32000.0f, 7},  {1e30f, 7}};
  for (const auto& c : cases) {
    EXPECT_EQ(ZActionEvaluator::BandForDistance(c.distance), c.band) << c.distance;
    // A lower limit belongs to its band and an upper limit to the next one: 499 is in band 0 and
    // 500 in band 1, hence LE here and LT below.
    EXPECT_LE(ZActionEvaluator::BandLower(c.band), c.distance) << c.distance;
    EXPECT_LT(c.distance, ZActionEvaluator::BandUpper(c.band)) << c.distance;
  }
  // Each rate is 1 / (500 * 2^band + 1): 1/501 for band 0, 1/1001 for band 1. The open last band
  // goes on doubling and gets 1/64001.
  const float rates[] = {0.001996008f,  0.000999001f,   0.00049975014f,  0.00024993753f,
                         0.00012498438f, 0.000062496096f, 0.000031249023f, 0.000015624755f};
  for (int band = 0; band < ZActionEvaluator::kBands; ++band)
    EXPECT_FLOAT_EQ(ZActionEvaluator::BandRate(band), rates[band]) << band;
}

// Random adds, removals and moves against a model of which band each object is in: every
// object stays where the model has it, whatever the others do.
TEST(ZActionEvaluatorTest, MovesAndRemovalsKeepEveryOtherObjectInItsBand) {
  std::mt19937 random(7);
  ZActionEvaluator evaluator;
  std::map<ZEVENTREF, int> model;
  ZEVENTREF next = 1;
  for (int step = 0; step < 20000; ++step) {
    const int op = int(random() % 4);
    // With nothing held the step has to be an add, since the modulo below would divide by zero.
    if (op == 0 || evaluator.Count() == 0) {
      ASSERT_EQ(evaluator.Add(next), ZActionEvaluator::AddResult::kAdded);
      model[next++] = ZActionEvaluator::kBands - 1;
      continue;
    }
    const int index = int(random() % std::uint32_t(evaluator.Count()));
    const ZEVENTREF ref = evaluator.At(index);
    if (op == 1) {
      evaluator.RemoveAt(index);
      model.erase(ref);
    } else if (op == 2) {
      const int moved = evaluator.MoveNearer(index);
      ASSERT_EQ(evaluator.At(moved), ref);
      // Moving nearer from band 0 leaves the object there, as moving farther does in the last
      // band.
      model[ref] = std::max(0, model[ref] - 1);
    } else {
      const int moved = evaluator.MoveFarther(index);
      ASSERT_EQ(evaluator.At(moved), ref);
      model[ref] = std::min(ZActionEvaluator::kBands - 1, model[ref] + 1);
    }
    ASSERT_EQ(evaluator.Count(), int(model.size()));
    for (int i = 0; i < evaluator.Count(); ++i) ASSERT_EQ(evaluator.BandOf(i), model[evaluator.At(i)]) << step;
  }
  EXPECT_EQ(evaluator.BandEnd(ZActionEvaluator::kBands - 1), evaluator.Count());
}

TEST(ZActionEvaluatorTest, AddsEachObjectOnceAndNoMoreThanItsLimit) {
  ZActionEvaluator evaluator;
  for (ZEVENTREF ref = 1; ref <= ZActionEvaluator::kMaxObjects; ++ref)
    ASSERT_EQ(evaluator.Add(ref), ZActionEvaluator::AddResult::kAdded);
  // Object 5 is reported as present even though the evaluator is full, so a duplicate is told
  // apart from an object over the limit.
  EXPECT_EQ(evaluator.Add(5), ZActionEvaluator::AddResult::kPresent);
  EXPECT_EQ(evaluator.Add(ZActionEvaluator::kMaxObjects + 1), ZActionEvaluator::AddResult::kFull);
  EXPECT_EQ(evaluator.Count(), ZActionEvaluator::kMaxObjects);
  EXPECT_EQ(evaluator.BandSize(ZActionEvaluator::kBands - 1), ZActionEvaluator::kMaxObjects);
}

// The most due band is re-sorted: all start due (1.0) and the nearest goes first; afterwards
// each band comes round about twice as often as the next, the last band taking the frames
// left over (as many as band 6).
TEST(ZActionEvaluatorTest, TheInnerBandsAreResortedMostOften) {
  ZActionEvaluator evaluator;
  for (int band = 0; band < ZActionEvaluator::kBands; ++band) EXPECT_EQ(evaluator.TakeBandToResort(), band);
  int chosen[ZActionEvaluator::kBands] = {};
  for (int frame = 0; frame < 200000; ++frame) ++chosen[evaluator.TakeBandToResort()];
  // The shares halve from 1/2 for band 0 down to 1/128 for band 6, and band 7 gets the remaining
  // 1/128: about 1562 of the 200000 frames for each of those two.
  for (int band = 1; band < ZActionEvaluator::kBands - 1; ++band)
    EXPECT_NEAR(double(chosen[band - 1]) / chosen[band], 2.0, 0.01) << band;
  EXPECT_NEAR(double(chosen[6]) / chosen[7], 1.0, 0.01);
}

}  // namespace
}  // namespace vq
