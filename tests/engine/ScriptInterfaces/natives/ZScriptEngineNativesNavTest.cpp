#include <gtest/gtest.h>

#include <cmath>

#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/navigation/ZPathFinderAccess.h"

namespace vq {
namespace {

using namespace scriptnatives;

// Areas where |x| <= 10; every walk longer than `wall` is blocked there. The last walk asked
// for is kept.
class WalledNavigation : public ZPathService {
 public:
  float wall = 1e30f;
  bool haveAreas = true;
  ZVec3 walkStart{}, walkDirection{};
  float walkLength = -1.0f;

  bool Locate(const ZVec3& position, PF4::ZLocation& out) override { return LocateNearest(position, out); }
  bool LocateNearest(const ZVec3& position, PF4::ZLocation& out) override {
    if (!haveAreas) return false;
    out.node[0] = 0;
    out.valid = 1;
    out.point = position;
    return true;
  }
  bool SnapLocation(const PF4::ZLocation& in, PF4::ZLocation& out, int) override {
    out = in;
    return in.HasNode();
  }
  bool IsOnMesh(const ZVec3& position) override { return haveAreas && std::fabs(position.x) <= 10.0f; }
  float TestWalk(const PF4::ZLocation& start, const ZVec3& direction, float length, PF4::ZLocation*,
                 bool& blocked) override {
    walkStart = start.point;
    walkDirection = direction;
    walkLength = length;
    blocked = length > wall;
    return blocked ? wall : length;
  }
};

void ExpectNavVec(const ZVec3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-4f);
  EXPECT_NEAR(v.y, y, 1e-4f);
  EXPECT_NEAR(v.z, z, 1e-4f);
}

class ZScriptEngineNativesNavTest : public ::testing::Test {
 protected:
  ZScriptEngineNativesNavTest() { access.Install(); }
  WalledNavigation service;
  ZPathFinderAccess access{&service};
};

TEST_F(ZScriptEngineNativesNavTest, PointsOnTheCircleStopShortOfWhatBlocksThem) {
  constexpr float kPi = 3.14159265f;
  const struct {
    const char* what;
    float wall;
    std::int32_t count, index;
    float angle;       // of the point from the centre
    float distance;    // from the centre
  } cases[] = {
      {"index 0 lies on +x", 1e30f, 4, 0, 0.0f, 5.0f},
      // (2π / 4 + π) × 1: three quarters of a turn.
      {"index 1 of 4", 1e30f, 4, 1, 1.5f * kPi, 5.0f},
      // Odd counts keep the formula: (2π / 3 + π) × 2.
      {"index 2 of 3", 1e30f, 3, 2, (2.0f * kPi / 3.0f + kPi) * 2.0f, 5.0f},
      {"blocked at 2 of 5", 2.0f, 4, 0, 0.0f, 1.8f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    service.wall = c.wall;
    ZVec3 out{9, 9, 9};
    NavPointOnCircle(&out, 1, 2, 3, 5.0f, c.count, c.index);
    ExpectNavVec(out, 1 + c.distance * std::cos(c.angle), 2, 3 + c.distance * std::sin(c.angle));
    EXPECT_EQ(service.walkLength, 5.0f) << "the walk is tried over the radius";
    ExpectNavVec(service.walkStart, 1, 2, 3);
  }
}

TEST_F(ZScriptEngineNativesNavTest, NoCountNoServiceAndNoAreasLeaveTheCircleAlone) {
  // A count of 0 or less has no angle: the centre, and no walk tried.
  for (const std::int32_t count : {0, -3}) {
    ZVec3 out{9, 9, 9};
    service.walkLength = -1.0f;
    NavPointOnCircle(&out, 1, 2, 3, 5.0f, count, 2);
    ExpectNavVec(out, 1, 2, 3);
    EXPECT_EQ(service.walkLength, -1.0f);
  }
  // Nothing to walk on: the point on the circle as it is.
  service.wall = 1.0f;
  service.haveAreas = false;
  ZVec3 out{};
  NavPointOnCircle(&out, 1, 2, 3, 5.0f, 4, 0);
  ExpectNavVec(out, 6, 2, 3);
  EXPECT_FALSE(NavIsOnMesh(0, 0, 0));
  EXPECT_FALSE(NavIsBlocked(0, 0, 0, 50, 0, 0));
  access.Uninstall();
  service.haveAreas = true;
  NavPointOnCircle(&out, 1, 2, 3, 5.0f, 4, 0);
  ExpectNavVec(out, 6, 2, 3);
  EXPECT_FALSE(NavIsOnMesh2(0, 0, 0));
}

TEST_F(ZScriptEngineNativesNavTest, MeshAndBlockedWalks) {
  EXPECT_TRUE(NavIsOnMesh(10, 0, 0));
  EXPECT_FALSE(NavIsOnMesh(10.5f, 0, 0));
  EXPECT_TRUE(NavIsOnMesh2(-3, 0, 0));
  service.wall = 4.0f;
  EXPECT_TRUE(NavIsBlocked(0, 7, 0, 3, 0, 4));  // 5 long, horizontally
  ExpectNavVec(service.walkDirection, 0.6f, 0, 0.8f);
  EXPECT_FALSE(NavIsBlocked(0, 0, 0, 0, 9, 3));
  EXPECT_FALSE(NavIsBlocked(1, 0, 1, 1, 5, 1)) << "straight up is no walk";
  // Without a system interface the random angle is 0.
  ZVec3 out{};
  service.wall = 1e30f;
  NavRandomPointOnCircle(&out, 1, 2, 3, 2.0f);
  ExpectNavVec(out, 3, 2, 3);
}

}  // namespace
}  // namespace vq
