#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/shared/vehicles/boats/ZBoat.h"
#include "engine/shared/vehicles/pathfollow/PathFinderIF.h"
#include "tests/engine/shared/vehicles/VehicleTestScene.h"

namespace vq::test {
namespace {

// A river: along +x, a bend, then along +z.
const std::vector<ZVec3> kRiver = {{0, 0, 0},      {1000, 0, 0},    {2000, 0, 0},
                                   {2600, 0, 600}, {2600, 0, 1600}, {2600, 0, 2600}};

class BoatTest : public VehicleTest {
 protected:
  ZBoat* MakeBoat(ZGEOMREF path = 0, std::uint32_t prim = 0) {
    return static_cast<ZBoat*>(MakeVehicle(ZBoat::kClassConstant, kRiver[0], ZVec3{1, 0, 0}, path, prim));
  }
};

// All along its river the boat stands on the path point and faces the path's direction there.
TEST_F(BoatTest, FacesItsSplinesTangentAllAlong) {
  ZBoat* boat = MakeBoat(Ref(MakeSpline(kRiver)));
  ASSERT_NE(boat, nullptr);
  PathMover& mover = boat->GetPathMover();
  mover.SetDefaults(600.0f, 250.0f, 250.0f, 600.0f);
  mover.StartPath(kRiver.back(), true);
  int frames = 0;
  bool turned = false;
  while (mover.m_eMoveState != PathMover::kIdle && frames++ < 3000) {
    Frame(boat, 17);
    const PathFinderIF& follower = *boat->GetPathFinder();
    ZMat3 r;
    ZVec3 p;
    boat->GetVehicleWorldTransform(r, p);
    ASSERT_NEAR(p.x, follower.m_vPos.x, 1e-2f) << frames;
    ASSERT_NEAR(p.z, follower.m_vPos.z, 1e-2f) << frames;
    ZVec3 tangent = follower.m_vDir;
    ZVec3::Normalize(tangent);
    ASSERT_NEAR(ZVec3::Dot(r.row0, tangent), 1.0f, 1e-4f) << frames;
    turned = turned || (r.row0.x > 0.3f && r.row0.z > 0.3f);
  }
  EXPECT_TRUE(turned);
  EXPECT_EQ(mover.m_eMoveState, PathMover::kIdle);
}

// Seats by exact name: the car skeleton has the front left and back right ones; a skeleton
// without seat bones gives six zeros.
TEST_F(BoatTest, SeatTableHasSixEntries) {
  struct Case {
    std::uint32_t prim;
    std::int16_t seats[6];
  } cases[] = {{0, {6, 0, 0, 0, 0, 7}}, {1, {0, 0, 0, 0, 0, 0}}};
  for (const Case& c : cases) {
    ZBoat* boat = MakeBoat(0, c.prim == 0 ? carPrim : skeletonPrim);
    ASSERT_NE(boat, nullptr);
    ASSERT_EQ(boat->GetSeatCount(), 6);
    const std::int16_t* seats = boat->GetSeatTable();
    ASSERT_NE(seats, nullptr);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(seats[i], c.seats[i]) << c.prim << " " << i;
  }
}

// At the end of each pose the boat's clock is accounted in steps of 0.005 s; a long frame jumps
// to the present. The turn rate follows the heading.
TEST_F(BoatTest, LateUpdateAccountsTimeAndTurnRate) {
  ZBoat* boat = MakeBoat();
  ASSERT_NE(boat, nullptr);
  ZBoatMoveModel& m = boat->GetModel();
  const float start = m.m_fPreUpdateTime;
  Advance(13);
  boat->SetFrameSeconds(13.0f / 1024.0f);
  m.m_vHorDir = ZVec3{0.0f, 0.0f, 1.0f};  // a quarter turn left of +x since the last pose
  m.m_vOldHorDir = ZVec3{1.0f, 0.0f, 0.0f};
  boat->AfterModelPose();
  EXPECT_FLOAT_EQ(m.m_fPreUpdateTime, start + 0.01f);
  EXPECT_NEAR(m.m_fTurnAngle, -1.5707963f, 1e-5f);  // (old x new).y < 0
  EXPECT_NEAR(m.m_fTurnAngleSpd, -1.5707963f / (13.0f / 1024.0f), 1e-2f);
  Advance(205);
  boat->AfterModelPose();
  EXPECT_FLOAT_EQ(m.m_fPreUpdateTime, float(scene->now) / 1024.0f);
  // No time passed: nothing is accounted.
  boat->SetFrameSeconds(0.0f);
  m.m_fTurnAngle = 7.0f;
  boat->AfterModelPose();
  EXPECT_EQ(m.m_fTurnAngle, 7.0f);
}

TEST_F(BoatTest, SavesTheModelsFlagAlone) {
  ZBoat* a = MakeBoat(Ref(MakeSpline(kRiver)));
  ASSERT_NE(a, nullptr);
  a->GetPathMover().StartPath(kRiver.back(), true);
  for (int i = 0; i < 10; ++i) Frame(a, 17);
  const std::vector<std::uint8_t> bytes = Save(a);
  ZBoat* b = MakeBoat(a->GetPathGeomRef());
  ASSERT_NE(b, nullptr);
  ASSERT_FALSE(b->GetModel().m_bMoveWithPath);
  ASSERT_TRUE(Load(b, bytes));
  EXPECT_TRUE(b->GetModel().m_bMoveWithPath);
  // The boat goes on from the saved place on its river.
  Frame(b, 17);
  ZMat3 r;
  ZVec3 pa, pb;
  a->GetVehicleWorldTransform(r, pa);
  b->GetVehicleWorldTransform(r, pb);
  EXPECT_GT(pb.x, pa.x);
  EXPECT_NEAR(pb.z, pa.z, 1.0f);
}

}  // namespace
}  // namespace vq::test
