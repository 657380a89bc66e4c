// The water manager: ripples start, age, die and are replaced by the last one; patches are
// registered up to the capacity, found by point (far edges included) and gather the ripples
// whose squares overlap them, eight at most.
#include "engine/drawing/water/ZWaterManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vq {
namespace {

TEST(WaterManager, RipplesStartAgeAndDieReplacedByTheLast) {
  ZWaterManager water;
  water.StartRipple(1.0f, 2.0f, 3.0f, 7, true);
  water.StartRipple(10.0f, 0.0f, 0.0f, 0, false);
  ASSERT_EQ(water.GetRippleCount(), 2);
  const ZWaterRipple& strong = water.GetRipple(0);
  EXPECT_FLOAT_EQ(strong.amplitude, 8.0f);
  EXPECT_FLOAT_EQ(strong.radius, 100.0f);
  EXPECT_FLOAT_EQ(strong.waveNumber, 6.2831855f / 110.0f);
  EXPECT_EQ(strong.user, 7u);
  EXPECT_FLOAT_EQ(water.GetRipple(1).amplitude, 6.0f);

  water.Update(0.25f);
  EXPECT_FLOAT_EQ(strong.amplitude, 7.9f);
  EXPECT_FLOAT_EQ(strong.radius, 105.0f);
  EXPECT_FLOAT_EQ(strong.falloff, 1.0f / 105.0f);
  EXPECT_FLOAT_EQ(strong.phase, 0.25f * -1.0f * 6.2831855f);

  // A third, strong, ripple; the weak one in slot 1 dies first and the third takes its place.
  water.StartRipple(20.0f, 0.0f, 0.0f, 0, true);
  int updates = 0;
  while (water.GetRippleCount() == 3 && updates < 100) water.Update(0.0f), ++updates;
  ASSERT_EQ(water.GetRippleCount(), 2);
  EXPECT_NEAR(updates, 59, 1) << "6.0 less 0.1 an update is no longer above 0 after about 60 updates";
  EXPECT_FLOAT_EQ(water.GetRipple(0).x, 1.0f);
  EXPECT_FLOAT_EQ(water.GetRipple(1).x, 20.0f) << "the last ripple moved into the dead one's slot";
  // The moved ripple was aged in the same update: it started one update after the first strong
  // one, so it is 0.1 above it.
  EXPECT_NEAR(water.GetRipple(1).amplitude - water.GetRipple(0).amplitude, 0.1f, 1e-4f);

  // Eight live at most; a ninth is dropped.
  for (int i = 0; i < 10; ++i) water.StartRipple(float(i), 0, 0, 0, true);
  EXPECT_EQ(water.GetRippleCount(), 8);
}

TEST(WaterManager, PatchesRegisterFindAndGatherOverlappingRipples) {
  ZWaterManager small(2);
  int a, b, c;
  ZWaterPatch* pa = small.RegisterPatch(&a);
  ZWaterPatch* pb = small.RegisterPatch(&b);
  ASSERT_NE(pa, nullptr);
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(small.RegisterPatch(&c), nullptr) << "every record in use";
  small.UnregisterPatch(&c);  // holds none: nothing happens
  EXPECT_EQ(small.GetPatchCount(), 2u);
  small.UnregisterPatch(&a);
  EXPECT_EQ(small.GetPatchCount(), 1u);
  EXPECT_EQ(small.GetPatch(0), pb) << "the last record in use takes the freed place";
  ZWaterPatch* again = small.RegisterPatch(&c);
  EXPECT_EQ(again, pa);
  EXPECT_EQ(again->owner, &c);
  EXPECT_EQ(ZWaterManager(1000).GetCapacity(), 256u);

  ZWaterManager water;
  ZWaterPatch& p = *water.RegisterPatch(&a);
  p.columns = 4, p.rows = 2, p.cellX = 50.0f, p.cellZ = 25.0f;
  p.originX = 100.0f, p.originZ = -50.0f;  // x 100..300, z -50..0
  struct Case {
    float x, z;
    bool inside;
  } cases[] = {{100.0f, -50.0f, true}, {300.0f, 0.0f, true}, {300.01f, 0.0f, false}, {200.0f, 0.01f, false},
               {99.9f, -25.0f, false}};
  for (const Case& k : cases) EXPECT_EQ(water.FindPatchAt(k.x, k.z) == &p, k.inside) << k.x << ", " << k.z;

  // The patch gathers the ripples whose squares reach it, in ripple order: one whose square
  // (x 395..605 once grown) stops short is left out, one that just reaches the far edge is in.
  water.StartRipple(500.0f, 0.0f, 0.0f, 0, true);
  water.StartRipple(404.0f, 0.0f, 0.0f, 0, true);  // square x 299..509
  for (int i = 0; i < 6; ++i) water.StartRipple(150.0f + float(i), 0.0f, -20.0f, 0, true);
  water.Update(0.0f);
  ASSERT_EQ(p.rippleCount, 7u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(p.ripples[i], &water.GetRipple(i + 1));
}

// A character wading through a patch (surface at height 2) starts a ripple at its first step
// in the water and then each time it has moved more than 10 units on x or z; on the bank, or
// with its feet above the surface, it starts none. The manager is the scene's water surfaces
// while it exists.
TEST(WaterManager, WadingCharactersRippleThePatchEveryTenUnits) {
  DestroyWaterManager();  // a fresh one, whatever other tests left
  ZWaterManager& water = CreateWaterManager();
  EXPECT_EQ(GetWaterSurfaces(), &water);
  int owner;
  ZWaterPatch& p = *water.RegisterPatch(&owner);
  p.columns = p.rows = 10, p.cellX = p.cellZ = 10.0f;
  p.originY = 2.0f;
  ZWaterWake wake;
  struct Step {
    float x, y, z;
    bool ripples;
  } walk[] = {{-5, 0, 50, false},  {0, 0, 50, true},  {6, 0, 50, false}, {10, 0, 50, false},
              {10.5f, 0, 50, true}, {12, 0, 61, true}, {30, 3, 61, false}, {30, 0, 61, true}};
  for (const Step& s : walk) {
    SCOPED_TRACE(std::to_string(s.x) + ", " + std::to_string(s.y) + ", " + std::to_string(s.z));
    const int before = water.GetRippleCount();
    EXPECT_EQ(WadeThroughWater(water, ZVec3{s.x, s.y, s.z}, false, wake), s.ripples);
    EXPECT_EQ(water.GetRippleCount(), before + (s.ripples ? 1 : 0));
  }
  EXPECT_FLOAT_EQ(water.GetRipple(0).amplitude, 6.0f) << "a walker's ripples are weak";
  water.UnregisterPatch(&owner);
  DestroyWaterManager();
  EXPECT_EQ(GetWaterSurfaces(), nullptr);
}

}  // namespace
}  // namespace vq
