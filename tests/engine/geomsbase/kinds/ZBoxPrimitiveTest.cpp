/*
 * Checks the box geom and the door marker that shares its shape: bounds, sphere containment,
 * overlap with a turned box, clamping and random points. Box() hangs a box under the root, places
 * it and sets its half size, which also refreshes the bounds. ClampToBox takes a point in the
 * box's own space but answers in world space, and RandomPoint answers in world space too, so these
 * tests convert with the geom's transform before comparing. Expected values come from short sums
 * or from OrientedBoxesOverlap.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "engine/geomsbase/kinds/ZBoxPrimitive.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/math/ZGeomQuery.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

class ZBoxPrimitiveTest : public test::SceneTest {
 protected:
  ZBoxPrimitiveTest() { root = MakeRoot(); }
  // A box under the root at `position`, turned a quarter about y.
  ZBoxPrimitive* Box(const ZVec3& position, const ZVec3& half, bool turned = false) {
    auto* box = static_cast<ZBoxPrimitive*>(MakeGeomOf(geomclass::ZBoxPrimitive.classConstant, "box"));
    // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and this
    // helper returns a pointer.
    EXPECT_TRUE(root->AddChild(box->GetBaseGeom(), 0));
    if (turned) {
      ZMat3 m;
      ZMat3::SetAxisAngle(m, kHalfPi, ZVec3{0, 1, 0});
      box->SetMatrixAndPosition(m, position);
    } else {
      box->SetPosition(position);
    }
    box->SetHalfSize(half);
    return box;
  }
  ZGROUP* root;
};

TEST_F(ZBoxPrimitiveTest, ConstructionPostLoadBoundsAndCopy) {
  auto* fresh = static_cast<ZBoxPrimitive*>(MakeGeomOf(geomclass::ZBoxPrimitive.classConstant, "fresh"));
  EXPECT_EQ(fresh->GetHalfSize().x, 10.0f);
  EXPECT_TRUE(fresh->PostLoad(nullptr));
  EXPECT_EQ(fresh->m_GeomControl & 1, 1);

  ZBoxPrimitive* box = Box(ZVec3{1, 2, 3}, ZVec3{3, 4, 12});
  const ZBaseGeom* r = box->GetBaseGeom();
  EXPECT_FLOAT_EQ(r->GetSize().z, 12.0f);
  // The length is sqrt(9 + 16 + 144) = 13, and the radius keeps one unit on top.
  EXPECT_FLOAT_EQ(r->GetRadius(), 14.0f);  // |(3, 4, 12)| + 1
  MakeEvent(box, "carried", 0);
  ZBoxPrimitive* copy = Box(ZVec3{0, 0, 0}, ZVec3{1, 1, 1});
  // The copy starts at half size 1, so the values below can only come from the source; the radius
  // follows as well as the size.
  copy->CopyFrom(box);
  EXPECT_TRUE(copy->HasEvents());
  EXPECT_EQ(copy->GetHalfSize().y, 4.0f);
  EXPECT_FLOAT_EQ(copy->GetBaseGeom()->GetRadius(), 14.0f);
  EXPECT_EQ(copy->m_GeomControl & 1, 1);
}

// Despite the name the answer is true only when the whole sphere lies inside: on each axis
// |centre| + radius must not exceed the half size, and touching counts. (8, 3, 0) with radius 2
// reaches exactly 10, 5 and 2 and passes; x = 8.5 reaches 10.5 and fails.
TEST_F(ZBoxPrimitiveTest, SphereMustFitInsideTheBox) {
  ZBoxPrimitive* box = Box(ZVec3{0, 0, 0}, ZVec3{10, 5, 2});
  const struct {
    ZVec3 c;
    float r;
    bool inside;
  } cases[] = {
      {{0, 0, 0}, 0.0f, true}, {{0, 0, 0}, 2.0f, true},     {{0, 0, 0}, 2.01f, false},
      {{8, 3, 0}, 2.0f, true}, {{-8, -3, 0}, 2.0f, true},   {{8.5f, 0, 0}, 2.0f, false},
      {{0, 0, 2}, 0.0f, true}, {{0, 0, 2.1f}, 0.0f, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(box->IntersectsSphere(c.c, c.r), c.inside) << c.c.x << "," << c.c.y << " r " << c.r;
}

TEST_F(ZBoxPrimitiveTest, BoxQueryIsTheOrientedBoxOverlap) {
  ZBoxPrimitive* box = Box(ZVec3{0, 0, 0}, ZVec3{10, 5, 2});
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-20.0f, 20.0f), s(0.5f, 6.0f), a(0.0f, 6.28f);
  int overlaps = 0;
  for (int i = 0; i < 300; ++i) {
    ZMat3 m;
    ZVec3 axis{d(rng), d(rng), d(rng)};
    ZVec3::Normalize(axis);
    ZMat3::SetAxisAngle(m, a(rng), axis);
    const ZVec3 c{d(rng), d(rng), d(rng)}, h{s(rng), s(rng), s(rng)};
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    // The box sits unturned at the origin, so the identity frame and its half size describe it
    // exactly.
    const bool expected = OrientedBoxesOverlap(identity, ZVec3{0, 0, 0}, ZVec3{10, 5, 2}, m, c, h);
    EXPECT_EQ(box->PrimQuery3(m, c, h), expected);
    overlaps += expected;
  }
  // Guards the comparison: if nearly all the random boxes missed, a query that always answered
  // false would pass unnoticed.
  EXPECT_GT(overlaps, 20);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  // The near face is at 11 - 1.5 = 9.5, inside the box's 10; in the next check it is at 10.5,
  // outside.
  EXPECT_TRUE(box->PrimQuery3(identity, ZVec3{11, 0, 0}, ZVec3{1.5f, 1, 1}));
  EXPECT_FALSE(box->PrimQuery3(identity, ZVec3{12, 0, 0}, ZVec3{1.5f, 1, 1}));
}

// Each axis is limited to the half size less the margin, and the normal sums the clamped sides and
// is brought to unit length. With margin 1, (-20, -9, 0) stops at (-9, -4, 0) with both normal
// parts -k. A point within the limits comes back unmoved with a zero normal, and the answer is
// still true.
TEST_F(ZBoxPrimitiveTest, ClampToBoxKeepsInsidePointsAndReportsClampedSides) {
  ZBoxPrimitive* box = Box(ZVec3{100, 0, 0}, ZVec3{10, 5, 2}, true);
  const float k = 1.0f / std::sqrt(2.0f);
  const struct {
    ZVec3 local;
    float margin;
    ZVec3 clamped, normal;
  } cases[] = {
      {{1, 2, 0.5f}, 0.0f, {1, 2, 0.5f}, {0, 0, 0}}, {{20, 0, 0}, 0.0f, {10, 0, 0}, {1, 0, 0}},
      {{20, 0, 0}, 1.0f, {9, 0, 0}, {1, 0, 0}},      {{-20, -9, 0}, 1.0f, {-9, -4, 0}, {-k, -k, 0}},
      {{0, 4.5f, 0}, 1.0f, {0, 4, 0}, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    ZVec3 point, normal;
    ASSERT_TRUE(box->ClampToBox(c.local, c.margin, point, normal));
    // The cases are written in box space; the point takes the box's position along, the normal
    // only its turn.
    ZVec3 expectedPoint = c.clamped, expectedNormal = c.normal;
    box->GetBaseGeom()->LocalToWorldPoint(expectedPoint);
    box->GetBaseGeom()->LocalToWorldDirection(expectedNormal);
    EXPECT_NEAR(point.x, expectedPoint.x, 1e-4f);
    EXPECT_NEAR(point.y, expectedPoint.y, 1e-4f);
    EXPECT_NEAR(point.z, expectedPoint.z, 1e-4f);
    EXPECT_NEAR(normal.x, expectedNormal.x, 1e-5f);
    EXPECT_NEAR(normal.y, expectedNormal.y, 1e-5f);
    EXPECT_NEAR(normal.z, expectedNormal.z, 1e-5f);
  }
  // The quarter turn about y takes local x onto world -z.
  ZVec3 point, normal;
  box->ClampToBox(ZVec3{20, 0, 0}, 0.0f, point, normal);
  // The clamped 10 units run along world z, so x stays at the box's own 100.
  EXPECT_NEAR(point.x, 100.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(point.z), 10.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(normal.z), 1.0f, 1e-5f);
}

TEST_F(ZBoxPrimitiveTest, RandomPointsFallInsideTheBoxInWorldSpace) {
  ZSysInterface sys(nullptr);
  sys.SetRandomSeed(99, __FILE__, __LINE__);
  ZBoxPrimitive* box = Box(ZVec3{50, 10, -5}, ZVec3{10, 5, 2}, true);
  // Started the wrong way round, so that the first point replaces both.
  ZVec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (int i = 0; i < 2000; ++i) {
    ZVec3 p;
    box->RandomPoint(p);
    ZVec3 local = p;
    // The box is turned and moved, so the limits can be tested only after going back to its own
    // space.
    box->GetBaseGeom()->WorldToLocalPoint(local);
    ASSERT_LE(std::fabs(local.x), 10.0f + 1e-3f);
    ASSERT_LE(std::fabs(local.y), 5.0f + 1e-3f);
    ASSERT_LE(std::fabs(local.z), 2.0f + 1e-3f);
    ZVec3::Min(lo, local);
    ZVec3::Max(hi, local);
  }
  // The points must also reach close to both ends, or a generator stuck near the centre would
  // pass.
  EXPECT_LT(lo.x, -9.0f);
  EXPECT_GT(hi.x, 9.0f);
  EXPECT_LT(lo.z, -1.8f);
  EXPECT_GT(hi.z, 1.8f);
  // The draws go to z, then y, then x.
  sys.SetRandomSeed(5, __FILE__, __LINE__);
  // Seeding alike replays the same draws, so this is the value RandomPoint uses first. A draw of
  // 0.75 would put z at (1.5 - 1) x 2 = 1.
  const float rz = sys.RandomUnit(__FILE__, __LINE__);
  sys.SetRandomSeed(5, __FILE__, __LINE__);
  ZVec3 p;
  box->RandomPoint(p);
  box->GetBaseGeom()->WorldToLocalPoint(p);
  EXPECT_NEAR(p.z, (2.0f * rz - 1.0f) * 2.0f, 1e-4f);
}

TEST_F(ZBoxPrimitiveTest, TheDoorMarkerIsTheSameBox) {
  auto* door =
      static_cast<ZPathfinderDoorMarker*>(MakeGeomOf(geomclass::ZPathfinderDoorMarker.classConstant, "door"));
  door->m_vHalfSize = ZVec3{2, 3, 4};
  // The half size is written directly, so the bounds have to be refreshed by hand.
  door->UpdateBounds();
  EXPECT_FLOAT_EQ(door->GetBaseGeom()->GetRadius(), ZVec3::Length(ZVec3{2, 3, 4}) + 1.0f);
  // 1 + 1 just reaches the half size of 2; 1.5 + 1 passes it.
  EXPECT_TRUE(door->IntersectsSphere(ZVec3{1, 0, 0}, 1.0f));
  EXPECT_FALSE(door->IntersectsSphere(ZVec3{1.5f, 0, 0}, 1.0f));
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  EXPECT_TRUE(door->PrimQuery3(identity, ZVec3{2.5f, 0, 0}, ZVec3{1, 1, 1}));
  EXPECT_FALSE(door->PrimQuery3(identity, ZVec3{3.5f, 0, 0}, ZVec3{1, 1, 1}));
  EXPECT_TRUE(door->PostLoad(nullptr));
  EXPECT_EQ(door->m_GeomControl & 1, 1);
  auto* other = static_cast<ZPathfinderDoorMarker*>(
      MakeGeomOf(geomclass::ZPathfinderDoorMarker.classConstant, "other"));
  other->CopyBoxFrom(door);
  EXPECT_EQ(other->m_vHalfSize.z, 4.0f);
  EXPECT_EQ(other->m_GeomControl & 1, 1);
  // The marker shares the box's behaviour but not its kind, so code that looks for boxes by kind
  // does not find doors.
  EXPECT_FALSE(door->IsKindOf<ZBoxPrimitive>());
}

}  // namespace
}  // namespace vq
