/*
 * Checks ZMotionBlur's table of trail slots and the sample fractions it hands out. Slots are found
 * by geom reference and key, and their age is counted in frames, so the tests move time by writing
 * the timer's frame count. AddTrailSample uses the same slots to remember the last position
 * between calls.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/geomsbase/kinds/ZMotionBlur.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

class ZMotionBlurTest : public test::SceneTest {
 protected:
  ZMotionBlurTest() {
    blur = static_cast<ZMotionBlur*>(MakeGeomOf(geomclass::ZMotionBlur.classConstant, "blur"));
    SetFrame(10);
  }
  void SetFrame(std::int32_t frame) { sys.Timer().m_lFrameCount = frame; }
  ZSysInterface sys{nullptr};
  ZMotionBlur* blur;
};

TEST_F(ZMotionBlurTest, InitExcludesItsRecord) {
  blur->OnInitStage0();
  EXPECT_NE(blur->GetBaseGeom()->GetFlags() & kGeomExcluded, 0u);
}

TEST_F(ZMotionBlurTest, SlotsAreKeptPerGeomAndKeyAndFreedAfter256Frames) {
  ZMotionBlurSlot* a = blur->FindSlot(5, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->m_bNew);
  // Cleared by hand so that m_bNew being true later can only mean a newly assigned slot.
  a->m_bNew = false;
  ZMotionBlurSlot* b = blur->FindSlot(5, 2);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  SetFrame(10 + 256);
  EXPECT_EQ(blur->FindSlot(5, 2), b);  // 256 frames: still kept, and stamped again
  EXPECT_EQ(blur->GetUsedSlots(), 2);
  // Slot (5, 1) was last touched at frame 10 and is now 257 frames old, while (5, 2) was stamped
  // again at 266. Only the first is freed, and the new pair brings the count back to 2.
  SetFrame(10 + 257);
  ZMotionBlurSlot* c = blur->FindSlot(6, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(blur->GetUsedSlots(), 2) << "the slot of (5, 1) untouched for 257 frames is free";
  ZMotionBlurSlot* again = blur->FindSlot(5, 1);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->m_bNew);
  EXPECT_EQ(blur->GetUsedSlots(), 3);
}

TEST_F(ZMotionBlurTest, AtMostSixteenSlotsAreInUse) {
  for (int i = 0; i < ZMotionBlur::kSlots; ++i) ASSERT_NE(blur->FindSlot(ZGEOMREF(100 + i), 0), nullptr) << i;
  EXPECT_EQ(blur->FindSlot(999, 0), nullptr);
  EXPECT_NE(blur->FindSlot(105, 0), nullptr) << "a pair in use is still found";
  SetFrame(10 + 300);
  EXPECT_NE(blur->FindSlot(999, 0), nullptr) << "stale slots make room";
  EXPECT_EQ(blur->GetUsedSlots(), 1);
}

TEST_F(ZMotionBlurTest, SamplesStepOneFractionPerFourUnitsMoved) {
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  float f[ZMotionBlur::kMaxInterpolation];
  EXPECT_EQ(blur->AddTrailSample(nullptr, identity, ZVec3{0, 0, 0}, f), 0);
  EXPECT_EQ(blur->GetUsedSlots(), 0) << "no gate, no slot";
  const int gate = 1;
  EXPECT_EQ(blur->AddTrailSample(&gate, identity, ZVec3{0, 0, 0}, f), 0)
      << "the first sample only starts the trail";
  // The step count is the distance over 4, rounded down, plus 1: 10 units give 2 + 1 = 3, and no
  // movement gives 1. Fractions fall from 1 in steps of 1 / 3.
  ASSERT_EQ(blur->AddTrailSample(&gate, identity, ZVec3{10, 0, 0}, f), 3);
  EXPECT_FLOAT_EQ(f[0], 1.0f);
  EXPECT_FLOAT_EQ(f[1], 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(f[2], 1.0f / 3.0f);
  EXPECT_EQ(blur->AddTrailSample(&gate, identity, ZVec3{10, 0, 0}, f), 1);
  // 100 units make 25 + 1 = 26 steps, but only 16 are returned. The spacing stays 1 / 26, so the
  // trail is cut short, not stretched.
  ASSERT_EQ(blur->AddTrailSample(&gate, identity, ZVec3{10, 100, 0}, f), 16);
  EXPECT_NEAR(f[15], 1.0f - 15.0f / 26.0f, 1e-5f);
  EXPECT_EQ(blur->m_pSlotTable[0]->m_vLastPosition.y, 100.0f);
}

}  // namespace
}  // namespace vq
