#include "engine/drawing/visibility/ZViewPlanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vq {
namespace {

ZVisibleItem Box(ZVec3 centre, ZVec3 half, float radius, float yawDegrees = 0.0f) {
  ZVisibleItem item{};
  ZMat3::SetIdentity(item.m_mRotation);
  if (yawDegrees != 0.0f) ZMat3::SetAxisAngle(item.m_mRotation, yawDegrees * 0.017453292f, ZVec3{0.0f, 1.0f, 0.0f});
  item.m_vCenter = centre;
  item.m_vHalf = half;
  item.m_fRadius = radius;
  return item;
}

// One clip plane, x <= 0 inside, packed with three empty lanes.
struct OnePlane {
  ZPlaneSet4 sets[1];
  OnePlane() {
    const ZPlane plane{{1.0f, 0.0f, 0.0f}, 0.0f};
    EXPECT_EQ(PackPlaneSets(sets, &plane, 1), 1);
  }
};

TEST(ZViewPlanesTest, ItemsAgainstAClipPlaneByHand) {
  OnePlane p;
  const struct {
    const char* what;
    ZVisibleItem item{};
    bool visible;
  } cases[] = {
      {"inside", Box({-5, 0, 0}, {1, 1, 1}, 1.8f), true},
      {"sphere and box touching the plane", Box({1, 0, 0}, {1, 1, 1}, 1.0f), true},
      {"sphere just beyond the plane", Box({1.01f, 0, 0}, {1, 1, 1}, 1.0f), false},
      // Sphere reaches 1.42 > 1.2, but the turned box reaches cos45 + 0.1 sin45 = 0.778 only.
      {"sphere across, box turned 45 degrees short of it", Box({1.2f, 0, 0}, {1, 1, 0.1f}, 1.42f, 45.0f), false},
      // The same box unturned reaches 1.0 past its centre at 0.9.
      {"unturned box across the plane", Box({0.9f, 0, 0}, {1, 1, 0.1f}, 1.42f), true},
      {"box turned 90 degrees: its z extent faces the plane", Box({0.5f, 0, 0}, {1, 1, 0.1f}, 1.42f, 90.0f), false},
  };
  for (const auto& c : cases) EXPECT_EQ(TestItemVisible(c.item, p.sets, 1, nullptr, 0), c.visible) << c.what;
}

TEST(ZViewPlanesTest, EmptyLanesNeverRejectAndPackingPadsWithZeros) {
  ZPlane planes[5];
  for (int i = 0; i < 5; ++i) planes[i] = ZPlane{{0.0f, 1.0f, 0.0f}, -100.0f};  // y > 100 outside
  ZPlaneSet4 sets[2];
  ASSERT_EQ(PackPlaneSets(sets, planes, 5), 2);
  for (int lane = 1; lane < 4; ++lane) {
    EXPECT_EQ(sets[1].y[lane], 0.0f);
    EXPECT_EQ(sets[1].d[lane], 0.0f);
  }
  EXPECT_TRUE(TestItemVisible(Box({0, 50, 0}, {1, 1, 1}, 1.8f), sets, 2, nullptr, 0));
  EXPECT_FALSE(TestItemVisible(Box({0, 150, 0}, {1, 1, 1}, 1.8f), sets, 2, nullptr, 0));
}

TEST(ZViewPlanesTest, OneFrustumSetMustAcceptAnItemThatPassesTheClipPlanes) {
  OnePlane p;
  // Two frustums from an eye at the origin: one round +z (|x| <= z/10), one round -z.
  const ZVec3 ahead[4] = {{-1, -1, 10}, {-1, 1, 10}, {1, 1, 10}, {1, -1, 10}};
  const ZVec3 behind[4] = {{1, -1, -10}, {1, 1, -10}, {-1, 1, -10}, {-1, -1, -10}};
  ZPortalFrustum f[2];
  MakePortalFrustum(ahead, f[0]);
  MakePortalFrustum(behind, f[1]);
  ZPlaneSet4 frustums[2];
  const ZVec3 eye{0.0f, 0.0f, 0.0f};
  PackFrustumSet(frustums[0], f[0], eye);
  PackFrustumSet(frustums[1], f[1], eye);
  EXPECT_TRUE(TestItemVisible(Box({-0.5f, 0, 20}, {0.2f, 0.2f, 0.2f}, 0.35f), p.sets, 1, frustums, 2));
  EXPECT_TRUE(TestItemVisible(Box({-0.5f, 0, -20}, {0.2f, 0.2f, 0.2f}, 0.35f), p.sets, 1, frustums, 2));
  EXPECT_FALSE(TestItemVisible(Box({-10, 0, 20}, {0.2f, 0.2f, 0.2f}, 0.35f), p.sets, 1, frustums, 2))
      << "outside both frustums";
  EXPECT_FALSE(TestItemVisible(Box({5, 0, 20}, {0.2f, 0.2f, 0.2f}, 0.35f), p.sets, 1, frustums, 2))
      << "outside the clip plane";
}

TEST(ZViewPlanesTest, PortalFacingAndClipPlanes) {
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  const ZVec3 zero{0.0f, 0.0f, 0.0f};
  const ZVec3 facing[4] = {{-1, -1, 10}, {-1, 1, 10}, {1, 1, 10}, {1, -1, 10}};
  const ZVec3 away[4] = {facing[3], facing[2], facing[1], facing[0]};
  const ZPlane far{{0.0f, 0.0f, 1.0f}, -10.0f};   // z > 10 outside: corners exactly on it
  const ZPlane far2{{0.0f, 0.0f, 1.0f}, -10.5f};  // z > 10.5 outside
  const ZPlane right{{1.0f, 0.0f, 0.0f}, 0.5f};   // x > -0.5 outside: two corners inside
  ZVec3 c[4];
  EXPECT_TRUE(PortalVisible(identity, zero, facing, zero, nullptr, 0, c));
  EXPECT_EQ(c[2].z, 10.0f);
  EXPECT_FALSE(PortalVisible(identity, zero, away, zero, nullptr, 0, c)) << "seen from behind";
  EXPECT_FALSE(PortalVisible(identity, zero, facing, ZVec3{0, 0, 10}, nullptr, 0, c)) << "edge-on";
  EXPECT_FALSE(PortalVisible(identity, zero, facing, zero, &far, 1, c)) << "corners on a clip plane";
  EXPECT_TRUE(PortalVisible(identity, zero, facing, zero, &far2, 1, c));
  EXPECT_TRUE(PortalVisible(identity, zero, facing, zero, &right, 1, c));
  // The room's transform places the corners: moved 20 along z the portal is still ahead.
  EXPECT_TRUE(PortalVisible(identity, ZVec3{0, 0, 20}, facing, zero, nullptr, 0, c));
  EXPECT_EQ(c[0].z, 30.0f);
  // Turned half round about y it faces away from an eye at the origin.
  ZMat3 turned;
  ZMat3::SetAxisAngle(turned, 3.14159265f, ZVec3{0, 1, 0});
  EXPECT_FALSE(PortalVisible(turned, ZVec3{0, 0, 20}, facing, zero, nullptr, 0, c));
}

TEST(ZViewPlanesTest, NarrowingAFrustumByAPortal) {
  const ZVec3 first[4] = {{-1, -1, 10}, {-1, 1, 10}, {1, 1, 10}, {1, -1, 10}};
  ZPortalFrustum f;
  MakePortalFrustum(first, f);
  // Outward normals: left, top, right, bottom.
  EXPECT_LT(f.normals[0].x, 0.0f);
  EXPECT_GT(f.normals[1].y, 0.0f);
  EXPECT_GT(f.normals[2].x, 0.0f);
  EXPECT_LT(f.normals[3].y, 0.0f);

  // x from 0 to 4 at z = 20: its right edge (x/z = 0.2) lies outside the right plane (0.1),
  // so the narrowed frustum keeps that plane; its other edges are its own.
  const ZVec3 second[4] = {{0, -1, 20}, {0, 1, 20}, {4, 1, 20}, {4, -1, 20}};
  ZPortalFrustum g;
  ASSERT_TRUE(ClipPortalFrustum(f, second, g));
  EXPECT_EQ(g.normals[2].x, f.normals[2].x);
  EXPECT_EQ(g.normals[2].z, f.normals[2].z);
  EXPECT_FLOAT_EQ(g.normals[0].x, -1.0f) << "the plane x = 0 through the eye";
  EXPECT_NEAR(g.normals[1].y, 20.0f / std::sqrt(401.0f), 1e-6f);

  // Wholly right of the frustum: not seen through it.
  const ZVec3 aside[4] = {{3, -1, 20}, {3, 1, 20}, {4, 1, 20}, {4, -1, 20}};
  EXPECT_FALSE(ClipPortalFrustum(f, aside, g));
  // A portal larger than the frustum on every side keeps all four of its planes.
  const ZVec3 wide[4] = {{-9, -9, 20}, {-9, 9, 20}, {9, 9, 20}, {9, -9, 20}};
  ASSERT_TRUE(ClipPortalFrustum(f, wide, g));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g.normals[i].x, f.normals[i].x) << i;
    EXPECT_EQ(g.normals[i].y, f.normals[i].y) << i;
  }
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// Culling an array gives, in order, exactly the items TestItemVisible accepts, whatever the
// number of plane sets (one and two sets take a path of their own), with or without a
// frustum, and stops with `full` when the output is too small.
TEST(ZViewPlanesTest, CullingAnArrayKeepsExactlyTheVisibleItemsInOrder) {
  std::uint32_t seed = 4711;
  auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(seed >> 8) / 16777216.0f;
  };
  std::vector<ZVisibleItem> items;
  for (int i = 0; i < 3000; ++i) {
    const ZVec3 half{next(0.5f, 8), next(0.5f, 8), next(0.5f, 8)};
    items.push_back(Box({next(-200, 200), next(-20, 20), next(-200, 200)}, half, ZVec3::Length(half),
                        next(0, 360)));
  }
  const float c = std::cos(0.6f), s = std::sin(0.6f);
  const ZPlane planes[9] = {{{0, 0, -1}, 5},  {{0, 0, 1}, -150}, {{-c, 0, -s}, 0}, {{c, 0, -s}, 0},
                            {{0, c, -s}, 0},  {{0, -c, -s}, 0},  {{1, 0, 0}, -60}, {{0, 1, 0}, -10},
                            {{-1, 0, 0}, -90}};
  ZPortalFrustum frustum;
  const ZVec3 corners[4] = {{-30, 10, 40}, {30, 10, 40}, {30, -10, 40}, {-30, -10, 40}};
  MakePortalFrustum(corners, frustum);
  ZPlaneSet4 frustumSet[1];
  PackFrustumSet(frustumSet[0], frustum, ZVec3{0, 0, 0});
  for (int planeCount : {3, 6, 9}) {
    for (int frustums : {0, 1}) {
      ZPlaneSet4 sets[3];
      const int setCount = PackPlaneSets(sets, planes, planeCount);
      std::vector<const ZVisibleItem*> expected;
      for (const ZVisibleItem& item : items)
        if (TestItemVisible(item, sets, setCount, frustumSet, frustums)) expected.push_back(&item);
      ASSERT_GT(expected.size(), 10u) << planeCount;
      ASSERT_LT(expected.size(), items.size() / 2) << planeCount;
      std::vector<const ZVisibleItem*> out(items.size());
      bool full = false;
      const int n = CullItems(items.data(), int(items.size()), sets, setCount, frustumSet, frustums, out.data(),
                              int(out.size()), full);
      out.resize(std::size_t(n));
      EXPECT_EQ(out, expected) << planeCount << " planes, " << frustums << " frustums";
      EXPECT_FALSE(full);
      std::vector<const ZVisibleItem*> small(5);
      EXPECT_EQ(CullItems(items.data(), int(items.size()), sets, setCount, frustumSet, frustums, small.data(), 5, full),
                5);
      EXPECT_TRUE(full);
      EXPECT_EQ(small[4], expected[4]);
    }
  }
}

}  // namespace
}  // namespace vq
