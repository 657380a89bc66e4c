// Plane masks, frustum volumes, box clipping and the warped shadow fit.
#include "engine/drawing/lighting/ZShadowProjection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/drawing/lighting/ZLightRecord.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

ZMat4 Perspective(float fovY, float aspect, float n, float f) {
  ZMat4 m = {};
  const float c = 1.0f / std::tan(fovY * 0.5f);
  m.m[0] = c / aspect;
  m.m[5] = c;
  m.m[10] = f / (f - n);
  m.m[11] = -n * f / (f - n);
  m.m[14] = 1.0f;
  return m;
}

ZMat4 Ortho(float w, float h, float n, float f) {
  ZMat4 m = {};
  m.m[0] = 2.0f / w;
  m.m[5] = 2.0f / h;
  m.m[10] = 1.0f / (f - n);
  m.m[11] = -n / (f - n);
  m.m[15] = 1.0f;
  return m;
}

// World to view for an eye at `pos` looking along `dir`.
ZMat4 LookAlong(ZVec3 pos, ZVec3 dir) {
  ZMatPos t;
  ZMat3::SetFromDirection(t.rot, &dir, nullptr);
  t.pos = pos;
  ZMat4 toWorld, view;
  ZMat4::FromMatPos(toWorld, t);
  ZMat4::Inverse(view, toWorld);
  return view;
}

ZVec4 Apply(const ZMat4& m, const ZVec3& p) {
  ZVec4 out;
  ZMat4::TransformVec4(out, m, ZVec4{p.x, p.y, p.z, 1.0f});
  return out;
}

bool InsideClip(const ZMat4& viewProjection, const ZVec3& p) {
  const ZVec4 c = Apply(viewProjection, p);
  return c.w > 0 && std::fabs(c.x) <= c.w && std::fabs(c.y) <= c.w && c.z >= 0 && c.z <= c.w;
}

const ZVec3 kUnitBox[8] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};

TEST(ZShadowProjectionTest, PlaneSideMaskCountsOnlyPointsInFront) {
  const ZPlane planes[3] = {{{1, 0, 0}, -1}, {{0, 1, 0}, 0}, {{0, 0, -1}, 2}};
  EXPECT_EQ(PlaneSideMask(planes, ZVec3{2, 1, 0}, 3), 0b111u);
  EXPECT_EQ(PlaneSideMask(planes, ZVec3{1, 0, 3}, 3), 0u);  // on two planes, behind the third
  EXPECT_EQ(PlaneSideMask(planes, ZVec3{2, 1, 0}, 2), 0b11u);
}

// The unit box against plane sets: the points kept are the corners inside and the crossings
// of the cut faces; nothing for a box outside one plane; no point twice within 0.1.
TEST(ZShadowProjectionTest, ClipBoxToPlanes) {
  struct Case {
    const char* what;
    std::vector<ZPlane> planes;
    std::vector<ZVec3> existing;
    std::vector<ZVec3> expected;  // in any order, after the existing points
  } cases[] = {
      {"no planes: the corners", {}, {}, std::vector<ZVec3>(kUnitBox, kUnitBox + 8)},
      {"wholly inside", {{{1, 0, 0}, -5}}, {}, std::vector<ZVec3>(kUnitBox, kUnitBox + 8)},
      {"wholly outside one plane", {{{0, 1, 0}, 0.5f}, {{1, 0, 0}, -0.5f}}, {{7, 7, 7}}, {}},
      {"cut at x = 0.5",
       {{{1, 0, 0}, -0.5f}},
       {},
       {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {0.5f, 0, 0}, {0.5f, 1, 0}, {0.5f, 0, 1}, {0.5f, 1, 1}}},
      {"cut at x = 0.5, a listed point near a corner",
       {{{1, 0, 0}, -0.5f}},
       {{0.05f, 0, 0}},
       {{0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {0.5f, 0, 0}, {0.5f, 1, 0}, {0.5f, 0, 1}, {0.5f, 1, 1}}},
      {"corner cut off by a diagonal plane",
       {{{1, 1, 1}, -2.5f}},
       {},
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1},
        {1, 1, 0.5f}, {1, 0.5f, 1}, {0.5f, 1, 1}}},
  };
  for (const Case& c : cases) {
    ZVec3 list[kShadowMaxPoints];
    int n = 0;
    for (const ZVec3& p : c.existing) list[n++] = p;
    const int got = ClipBoxToPlanes(list, kUnitBox, c.planes.data(), int(c.planes.size()), n);
    ASSERT_EQ(got - n, int(c.expected.size())) << c.what;
    for (const ZVec3& e : c.expected) {
      bool found = false;
      for (int i = n; i < got; ++i)
        found |= std::fabs(list[i].x - e.x) < 1e-5f && std::fabs(list[i].y - e.y) < 1e-5f && std::fabs(list[i].z - e.z) < 1e-5f;
      EXPECT_TRUE(found) << c.what << ": (" << e.x << ", " << e.y << ", " << e.z << ") missing";
    }
    if (!c.existing.empty()) {
      EXPECT_EQ(list[0].x, c.existing[0].x) << c.what;
    }
  }
}

// A mask holds every plane a caller may pass: a plane after the sixteenth still cuts.
TEST(ZShadowProjectionTest, ClipBoxToPlanesUsesEveryPlaneUpToThirtyTwo) {
  std::vector<ZPlane> planes(20, ZPlane{{-1, 0, 0}, -5});  // far away, never cut
  planes[18] = ZPlane{{1, 0, 0}, -0.5f};
  ZVec3 list[kShadowMaxPoints];
  const int n = ClipBoxToPlanes(list, kUnitBox, planes.data(), int(planes.size()), 0);
  ASSERT_EQ(n, 8);
  for (int i = 0; i < n; ++i) EXPECT_LE(list[i].x, 0.5f + 1e-6f);
  planes[19] = ZPlane{{1, 0, 0}, 2};  // the box lies wholly in front of this one
  EXPECT_EQ(ClipBoxToPlanes(list, kUnitBox, planes.data(), int(planes.size()), 0), 0);

  test::ScopedAssertThrow asserts;
  std::vector<ZPlane> tooMany(kShadowMaxPlanes + 1, ZPlane{{-1, 0, 0}, -5});
  EXPECT_THROW(ClipBoxToPlanes(list, kUnitBox, tooMany.data(), int(tooMany.size()), 0), test::AssertionFailure);
}

TEST(ZShadowProjectionTest, FrustumVolumeCornersLieOnItsPlanes) {
  const ZVec3 eye{1, 2, 3}, dir{0.3f, -0.2f, 1};
  const ZMat4 projection = Perspective(1.0f, 1.5f, 0.5f, 20.0f), view = LookAlong(eye, dir);
  ZMat4 toWorld;
  ZMat4::Inverse(toWorld, view);
  ZPlane planes[6];
  ZVec3 corners[8];
  BuildFrustumVolume(planes, projection, view, toWorld, corners);
  ZVec3 forward = dir;
  ZVec3::Normalize(forward);
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 6; ++k)
      EXPECT_LE(ZVec3::Dot(planes[k].normal, corners[i]) + planes[k].d, 1e-3f) << "corner " << i << " plane " << k;
    ZVec3 d;
    ZVec3::Sub(d, corners[i], eye);
    EXPECT_NEAR(ZVec3::Dot(d, forward), (i & 4) ? 20.0f : 0.5f, 1e-3f) << "corner " << i;
  }
  // Corner 1 is right of corner 0, corner 2 above it.
  ZMat3 frame;
  ZMat3::SetFromDirection(frame, &dir, nullptr);
  EXPECT_GT(ZVec3::Dot(corners[1], frame.row2), ZVec3::Dot(corners[0], frame.row2));
  EXPECT_GT(ZVec3::Dot(corners[2], frame.row1), ZVec3::Dot(corners[0], frame.row1));
  ZVec3 middle, behind;
  ZVec3::AddScaled(middle, eye, forward, 5.0f);
  ZVec3::AddScaled(behind, eye, forward, -1.0f);
  EXPECT_EQ(PlaneSideMask(planes, middle, 6), 0u);
  EXPECT_EQ(PlaneSideMask(planes, behind, 6) & 1u, 1u);  // in front of the near plane
}

struct FitScene {
  ZShadowFitInput in;
  const char* what;
};

std::vector<FitScene> FitScenes() {
  std::vector<FitScene> scenes;
  ZShadowFitInput base;
  base.nearDistance = 0.5f;
  base.farDistance = 30.0f;
  base.cameraProjection = Perspective(1.2f, 4.0f / 3.0f, 0.1f, 1000.0f);
  base.cameraView = LookAlong({0, 2, -10}, {0.2f, -0.1f, 1});
  base.sceneMin = {-20, -1, -20};
  base.sceneMax = {20, 10, 25};
  ZShadowFitInput spot = base;
  spot.lightType = kLightSpot;
  spot.lightView = LookAlong({3, 15, 5}, {-0.1f, -1, 0.2f});
  spot.lightProjection = Perspective(1.4f, 1.0f, 1.0f, 40.0f);
  scenes.push_back({spot, "spot from above"});
  ZShadowFitInput sun = base;
  sun.lightType = kLightDirectional;
  sun.lightView = LookAlong({0, 30, 0}, {0.5f, -1, 0.3f});
  sun.lightProjection = Ortho(80, 80, 0, 100);
  scenes.push_back({sun, "directional at an angle"});
  ZShadowFitInput along = sun;
  along.lightType = kLightHemisphere;
  along.lightView = LookAlong({0, 2, -40}, {0.2f, -0.1f, 1});  // shines along the view
  scenes.push_back({along, "light along the view"});
  ZShadowFitInput projector = spot;
  projector.lightType = kLightRectProjector;
  projector.cameraView = LookAlong({5, 1, 0}, {-1, 0, 0.2f});
  scenes.push_back({projector, "projector, camera looking across"});
  return scenes;
}

// Every point the camera sees in range, inside the scene bounds and the light's volume maps
// inside the shadow map and its depth range, and the fit is tight: the body's extreme points
// reach the map's edges and both ends of the depth range.
TEST(ZShadowProjectionTest, FitCoversTheBodyTightly) {
  for (const FitScene& s : FitScenes()) {
    ZShadowFit fit;
    FitShadowProjection(fit, s.in);
    ASSERT_GT(fit.bodyPoints, 3) << s.what;
    ZMat4 cameraProjection = s.in.cameraProjection;
    const float range = s.in.farDistance - s.in.nearDistance;
    cameraProjection.m[10] = s.in.farDistance / range;
    cameraProjection.m[11] = -s.in.farDistance * s.in.nearDistance / range;
    ZMat4 camera, light, toWorld;
    ZMat4::Mul(camera, cameraProjection, s.in.cameraView);
    ZMat4::Mul(light, s.in.lightProjection, s.in.lightView);
    ZMat4::Inverse(toWorld, camera);
    std::uint32_t seed = 99;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / 16777216.0f;
    };
    int inside = 0;
    for (int i = 0; i < 20000; ++i) {
      ZVec4 clip{next() * 2 - 1, next() * 2 - 1, next(), 1};
      ZVec4 world;
      ZMat4::TransformVec4(world, toWorld, clip);
      const ZVec3 p{world.x / world.w, world.y / world.w, world.z / world.w};
      if (!InsideClip(light, p) || p.x < s.in.sceneMin.x || p.y < s.in.sceneMin.y || p.z < s.in.sceneMin.z ||
          p.x > s.in.sceneMax.x || p.y > s.in.sceneMax.y || p.z > s.in.sceneMax.z)
        continue;
      ++inside;
      const ZVec4 m = Apply(fit.matrix, p);
      ASSERT_GT(m.w, 0.0f) << s.what;
      const float v[3] = {m.x / m.w, m.y / m.w, m.z / m.w * fit.depthScale + fit.depthBias};
      EXPECT_GE(v[0], -1.001f) << s.what;
      EXPECT_LE(v[0], 1.001f) << s.what;
      EXPECT_GE(v[1], -1.001f) << s.what;
      EXPECT_LE(v[1], 1.001f) << s.what;
      EXPECT_GE(v[2], -0.001f) << s.what;
      EXPECT_LE(v[2], 1.001f) << s.what;
    }
    ASSERT_GT(inside, 500) << s.what;
    // The body's own vertices (the three volumes clipped by each other) reach every edge.
    ZPlane planes[3][6];
    ZVec3 corners[3][8];
    ZMat4 cameraToWorld, lightToWorld;
    ZMat4::Inverse(cameraToWorld, s.in.cameraView);
    ZMat4::Inverse(lightToWorld, s.in.lightView);
    BuildFrustumVolume(planes[0], cameraProjection, s.in.cameraView, cameraToWorld, corners[0]);
    BuildFrustumVolume(planes[1], s.in.lightProjection, s.in.lightView, lightToWorld, corners[1]);
    BuildBoxVolume(s.in.sceneMin, s.in.sceneMax, planes[2], corners[2]);
    ZVec3 body[kShadowMaxPoints];
    const int n = IntersectVolumes(body, planes, corners);
    ASSERT_EQ(n, fit.bodyPoints) << s.what;
    float blo[3] = {1e9f, 1e9f, 1e9f}, bhi[3] = {-1e9f, -1e9f, -1e9f};
    for (int i = 0; i < n; ++i) {
      const ZVec4 m = Apply(fit.matrix, body[i]);
      const float v[3] = {m.x / m.w, m.y / m.w, m.z / m.w * fit.depthScale + fit.depthBias};
      for (int k = 0; k < 3; ++k) blo[k] = std::min(blo[k], v[k]), bhi[k] = std::max(bhi[k], v[k]);
    }
    EXPECT_NEAR(blo[0], -1.0f, 1e-3f) << s.what;
    EXPECT_NEAR(bhi[0], 1.0f, 1e-3f) << s.what;
    EXPECT_NEAR(blo[1], -1.0f, 1e-3f) << s.what;
    EXPECT_NEAR(bhi[1], 1.0f, 1e-3f) << s.what;
    EXPECT_NEAR(blo[2], 0.0f, 1e-3f) << s.what;
    EXPECT_NEAR(bhi[2], 1.0f, 1e-3f) << s.what;
  }
}

// The warp gives what is near the camera more of the map than what is far: two equal
// segments across the view, one near and one far, map to lengths in that order.
TEST(ZShadowProjectionTest, WarpEnlargesWhatIsNearTheCamera) {
  const FitScene s = FitScenes()[0];
  ZShadowFit fit;
  FitShadowProjection(fit, s.in);
  ZMat4 toWorld;
  ZMat4::Inverse(toWorld, s.in.cameraView);
  auto mapped = [&](float depth) {
    ZVec4 a, b;
    ZMat4::TransformVec4(a, toWorld, ZVec4{-0.5f, -1.0f, depth, 1});
    ZMat4::TransformVec4(b, toWorld, ZVec4{0.5f, -1.0f, depth, 1});
    const ZVec4 ma = Apply(fit.matrix, {a.x, a.y, a.z}), mb = Apply(fit.matrix, {b.x, b.y, b.z});
    return std::hypot(ma.x / ma.w - mb.x / mb.w, ma.y / ma.w - mb.y / mb.w);
  };
  EXPECT_GT(mapped(3.0f), mapped(15.0f) * 1.2f);
}

// A caster and what lies behind it on the same ray of the light share a place in the map, so
// that the map's depth there tells whether the point behind is in the caster's shadow: rays
// leave the position of a spot light or projector and run along a directional light.
TEST(ZShadowProjectionTest, PointsOnOneRayOfTheLightShareTheirPlaceInTheMap) {
  for (const FitScene& s : FitScenes()) {
    ZShadowFit fit;
    FitShadowProjection(fit, s.in);
    ASSERT_GT(fit.bodyPoints, 3) << s.what;
    ZMat4 lightToWorld;
    ZMat4::Inverse(lightToWorld, s.in.lightView);
    const ZVec3 source{lightToWorld.m[3], lightToWorld.m[7], lightToWorld.m[11]};
    ZVec3 along{lightToWorld.m[2], lightToWorld.m[6], lightToWorld.m[10]};
    ZVec3::Normalize(along);
    const bool fromPoint = s.in.lightType == kLightSpot || s.in.lightType == kLightRectProjector;
    for (const ZVec3& p : {ZVec3{0, 0, 0}, ZVec3{4, 1, 6}, ZVec3{-3, 2, 10}, ZVec3{2, 0.5f, 3}}) {
      ZVec3 ray = along;
      if (fromPoint) {
        ZVec3::Sub(ray, p, source);
        ZVec3::Normalize(ray);
      }
      ZVec3 behind;
      ZVec3::AddScaled(behind, p, ray, 6.0f);
      const ZVec4 a = Apply(fit.matrix, p), b = Apply(fit.matrix, behind);
      ASSERT_GT(a.w, 0.0f) << s.what;
      ASSERT_GT(b.w, 0.0f) << s.what;
      EXPECT_NEAR(a.x / a.w, b.x / b.w, 1e-3f) << s.what << " at " << p.x << "," << p.y << "," << p.z;
      EXPECT_NEAR(a.y / a.w, b.y / b.w, 1e-3f) << s.what << " at " << p.x << "," << p.y << "," << p.z;
      EXPECT_LT(a.z / a.w, b.z / b.w) << s.what << ": nearer the light, nearer in the map";
    }
  }
}

TEST(ZShadowProjectionTest, PointLightsAndEmptyBodiesKeepTheLightMatrix) {
  ZShadowFitInput in = FitScenes()[0].in;
  ZShadowFitInput point = in;
  point.lightType = kLightPoint;
  ZShadowFitInput away = in;
  away.lightView = LookAlong({500, 15, 5}, {0, -1, 0});  // lights nothing the camera sees
  for (const ZShadowFitInput& c : {point, away}) {
    ZMat4 expected;
    ZMat4::Mul(expected, c.lightProjection, c.lightView);
    ZShadowFit fit;
    FitShadowProjection(fit, c);
    EXPECT_EQ(fit.bodyPoints, 0);
    EXPECT_EQ(fit.depthScale, 1.0f);
    EXPECT_EQ(fit.depthBias, 0.0f);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(fit.matrix.m[i], expected.m[i]);
  }
}

}  // namespace
}  // namespace vq
