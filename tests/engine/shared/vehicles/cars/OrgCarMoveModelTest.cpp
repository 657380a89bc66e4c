#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/shared/vehicles/cars/OrgCarMoveModel.h"
#include "engine/shared/vehicles/cars/ZCar.h"
#include "tests/engine/shared/vehicles/VehicleTestScene.h"

namespace vq::test {
namespace {

constexpr float kQuarterTurn = 1.5707963f;

bool Finite(const ZMat3& m) {
  return ZVec3::IsFinite(m.row0) && ZVec3::IsFinite(m.row1) && ZVec3::IsFinite(m.row2);
}

// A car at the origin facing +z, driven by a hand mover; drawn, so it gets full updates.
class CarModelTest : public VehicleTest {
 protected:
  TestCar* Drive(const ZVec3& at = {0.0f, 0.0f, 0.0f}, std::uint32_t prim = 0) {
    TestCar* car = MakeCar(at, ZVec3{0.0f, 0.0f, 1.0f}, prim);
    EXPECT_NE(car, nullptr);
    if (!car) return nullptr;
    hand = std::make_unique<HandMover>(car);
    hand->position = car->GetModel().m_vPos;
    hand->position.z += float(car->GetModel().m_iFrontWheelDistance);
    car->UseMover(hand.get());
    car->SetMoveWithPath(true);
    SetDrawn(car, true);
    return car;
  }
  // Moves the path point by `step` and runs a frame of `ticks`.
  void Move(TestCar* car, const ZVec3& step, std::int32_t ticks = 16) {
    ZVec3::AddTo(hand->position, step);
    Frame(car, ticks);
  }
  // The car's pose hooks on its default pose; the records they leave.
  std::vector<float> Pose(TestCar* car) {
    std::vector<float> records = car->GetSkeleton()->defaultRecords;
    car->TakeModelPose(records.data(), car->GetSkeleton()->BoneCount());
    return records;
  }
  std::unique_ptr<HandMover> hand;
};

// Placed, the front axle stands on the given point; the wheels stand on the ground and the bodies
// hang below their rest length; the car's origin is at the bodies' mean height.
TEST_F(CarModelTest, PlacedOnItsFrontAxleWithTheDampersOnTheGround) {
  TestCar* car = Drive(ZVec3{100.0f, 0.0f, 50.0f});
  ASSERT_NE(car, nullptr);
  OrgCarMoveModel& m = car->GetModel();
  EXPECT_EQ(m.m_iFrontWheelDistance, 120);
  EXPECT_EQ(m.m_iRearWheelDistance, 130);
  EXPECT_FLOAT_EQ(m.m_fLeftRightWheelDistX, 160.0f);
  EXPECT_FLOAT_EQ(m.m_fFrontBackWheelDistZ, 250.0f);
  EXPECT_NEAR(m.m_vPos.x, 100.0f, 1e-3f);
  EXPECT_NEAR(m.m_vPos.z, 50.0f - 120.0f, 1e-3f);
  ASSERT_EQ(m.m_Dampers.size(), 4u);
  const float xs[] = {80.0f, -80.0f, -80.0f, 80.0f}, zs[] = {120.0f, 120.0f, -130.0f, -130.0f};
  for (int k = 0; k < 4; ++k) {
    const CDamper& d = m.m_Dampers[std::size_t(k)];
    EXPECT_NEAR(d.m_vPos.x, 100.0f + xs[k], 1e-3f) << k;
    EXPECT_NEAR(d.m_vPos.z, 50.0f - 120.0f + zs[k], 1e-3f) << k;
    EXPECT_EQ(d.GetWheelHeight(), 0.0f) << k;
    EXPECT_LE(d.GetBodyHeight() - d.GetWheelHeight(), d.m_Spring.m_fRestLen) << k;
  }
  for (int i = 0; i < 20; ++i) Move(car, ZVec3{0.0f, 0.0f, 0.0f});
  for (const CDamper& d : m.m_Dampers)
    EXPECT_LT(d.GetBodyHeight() - d.GetWheelHeight(), d.m_Spring.m_fRestLen);
  EXPECT_FLOAT_EQ(m.m_vPos.y, 0.25f * (m.m_Dampers[0].GetBodyHeight() + m.m_Dampers[1].GetBodyHeight() +
                                       m.m_Dampers[2].GetBodyHeight() + m.m_Dampers[3].GetBodyHeight()));
}

// The suspension steps at 0.005 s: 13 ticks (12.7 ms) run 2 steps and carry the rest over; a
// 0.2 s frame runs 10 and drops the rest.
TEST_F(CarModelTest, FixedStepCarriesTheRestAndDropsTimeBeyondTenSteps) {
  TestCar* car = Drive();
  ASSERT_NE(car, nullptr);
  OrgCarMoveModel& m = car->GetModel();
  const float start = m.m_fPreUpdateTime;
  EXPECT_FLOAT_EQ(start, float(scene->now) / 1024.0f);
  Move(car, ZVec3{0.0f, 0.0f, 1.0f}, 13);
  EXPECT_FLOAT_EQ(m.m_fPreUpdateTime, start + 0.01f);
  Move(car, ZVec3{0.0f, 0.0f, 1.0f}, 205);
  EXPECT_FLOAT_EQ(m.m_fPreUpdateTime, float(scene->now) / 1024.0f);
}

// The springs step at their own fixed step whatever the frame rate: a car kicked and driven at 60
// frames a second is, a sixth of a second on while its wheels still fall, where one driven the
// same way at 30 is.
TEST_F(CarModelTest, TheSuspensionIsTheSameAtAnyFrameRate) {
  TestCar* fast = Drive(ZVec3{0.0f, 0.0f, 0.0f});
  ASSERT_NE(fast, nullptr);
  std::unique_ptr<HandMover> fastHand = std::move(hand);
  TestCar* slow = Drive(ZVec3{1000.0f, 0.0f, 0.0f});
  ASSERT_NE(slow, nullptr);
  fast->GetModel().Kick(3.0f, fast->GetModel().m_Dampers[0].m_vPos);
  slow->GetModel().Kick(3.0f, slow->GetModel().m_Dampers[0].m_vPos);
  for (int i = 0; i < 10; ++i) {
    Advance(17);
    fastHand->position.z += 10.0f;
    fast->OnFrameUpdate();
    if (i % 2 == 1) {
      hand->position.z += 20.0f;
      slow->SetFrameSeconds(34.0f / 1024.0f);
      slow->GetModel().Update();
    }
  }
  const OrgCarMoveModel &a = fast->GetModel(), &b = slow->GetModel();
  EXPECT_NEAR(a.m_fPreUpdateTime, b.m_fPreUpdateTime, 1e-4f);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(a.m_Dampers[std::size_t(k)].GetBodyHeight(), b.m_Dampers[std::size_t(k)].GetBodyHeight(),
                1e-3f)
        << k;
    EXPECT_NEAR(a.m_Dampers[std::size_t(k)].GetWheelHeight(), b.m_Dampers[std::size_t(k)].GetWheelHeight(),
                1e-3f)
        << k;
  }
  EXPECT_NEAR(a.m_vPos.z - 0.0f, b.m_vPos.z, 1e-3f);
}

// The heading runs from the rear axle to the new front axle point: driving round a corner the
// car turns gradually, its origin between the axles.
TEST_F(CarModelTest, TheRearAxleTrailsTheFrontAxle) {
  TestCar* car = Drive();
  ASSERT_NE(car, nullptr);
  OrgCarMoveModel& m = car->GetModel();
  Move(car, ZVec3{0.0f, 0.0f, 20.0f});
  EXPECT_NEAR(m.m_vHorDir.z, 1.0f, 1e-5f);
  Move(car, ZVec3{50.0f, 0.0f, 0.0f});  // the front axle steps sideways
  const float expected =
      std::atan2(hand->position.z - m.m_vRearAxelPos.z, hand->position.x - m.m_vRearAxelPos.x);
  EXPECT_NEAR(m.m_fAngle, expected, 1e-5f);
  EXPECT_GT(m.m_vHorDir.x, 0.1f);
  EXPECT_LT(m.m_vHorDir.x, 0.5f);  // far less than the front axle's own sideways step
  EXPECT_NEAR(m.m_vPos.x + m.m_vFrontAxelDistance.x, hand->position.x, 1e-3f);
  EXPECT_GT(m.m_fTurnAngle, 0.0f);  // +z towards +x: (old x new).y > 0
  EXPECT_NEAR(m.m_fTurnAngleSpd, m.m_fTurnAngle / (16.0f / 1024.0f), 1e-3f);
  ZMat3 r;
  ZVec3 p;
  car->GetVehicleWorldTransform(r, p);
  EXPECT_NEAR(r.row0.x, m.m_vHorDir.x, 1e-3f);
  // Standing on the rear axle there is no heading to take: the car keeps its own.
  const ZVec3 heading = m.m_vHorDir;
  hand->position = m.m_vRearAxelPos;
  ZVec3::AddScaled(hand->position, m.m_vPos, m.m_vHorDir, -float(m.m_iRearWheelDistance));
  Frame(car, 16);
  EXPECT_EQ(m.m_vHorDir.x, heading.x);
  EXPECT_EQ(m.m_vHorDir.z, heading.z);
}

// Right wheels on a kerb: the right side stands higher and the car rolls right side up, by
// atan(height / track).
TEST_F(CarModelTest, AKerbUnderTheRightWheelsRollsTheCar) {
  world.AddBox(ZVec3{40.0f, -10.0f, -1000.0f}, ZVec3{200.0f, 10.0f, 1000.0f});
  TestCar* car = Drive();
  ASSERT_NE(car, nullptr);
  OrgCarMoveModel& m = car->GetModel();
  EXPECT_NEAR(m.m_fRollAngle[0], std::atan(10.0f / 160.0f), 1e-5f);
  EXPECT_NEAR(m.m_fTiltAngle[0], 0.0f, 1e-6f);
  ZMat3 r;
  ZVec3 p;
  car->GetVehicleWorldTransform(r, p);
  EXPECT_NEAR(r.row2.y, std::sin(std::atan(10.0f / 160.0f)), 1e-4f);  // right side up
  // Driving on, the kerb ends under the front wheels first: the nose drops. (A wheel dropping
  // off lands its body on the stop, which throws it up a little first.)
  world.solids.back().max.z = 50.0f;
  for (int i = 0; i < 10; ++i) Move(car, ZVec3{0.0f, 0.0f, 10.0f});
  for (int i = 0; i < 60; ++i) Move(car, ZVec3{0.0f, 0.0f, 0.0f});  // the springs settle
  EXPECT_NEAR(m.m_fTiltAngle[0], std::atan(10.0f / 250.0f), 1e-3f);
  EXPECT_GT(m.m_fTiltAngle[0], 0.0f);
  EXPECT_TRUE(Finite(m.m_mMat));
}

// Target angles from the four body heights: the larger difference across the car and along it,
// over the track and the wheelbase, at most 45 degrees; the current angles follow at 60 deg/s.
TEST_F(CarModelTest, TiltAndRollTargetsFromTheBodyHeights) {
  TestCar* car = Drive();
  ASSERT_NE(car, nullptr);
  OrgCarMoveModel& m = car->GetModel();
  m.m_fLeftRightWheelDistX = 1.6f;
  m.m_fFrontBackWheelDistZ = 2.5f;
  struct Case {
    float fr, fl, bl, br, roll, tilt;
  } cases[] = {
      {0.0f, 0.5f, 0.0f, 0.0f, std::atan(-0.5f / 1.6f), std::atan(-0.5f / 2.5f)},  // left front higher
      {0.0f, 5.0f, 0.0f, 0.0f, -0.78539816f, -0.78539816f},                        // steeper: clamped
      {0.0f, 0.0f, 0.2f, 1.0f, std::atan(0.8f / 1.6f), std::atan(1.0f / 2.5f)},    // the back counts
      {0.0f, 0.0f, 9.0f, 9.0f, 0.0f, 0.78539816f},
  };
  car->SetFrameSeconds(10.0f);  // the current angles reach their targets at once
  for (const Case& c : cases) {
    const float heights[] = {c.fr, c.fl, c.bl, c.br};
    for (int k = 0; k < 4; ++k) m.m_Dampers[std::size_t(k)].m_Body.m_fPos = heights[k];
    m.UpdateTiltAndRoll();
    EXPECT_NEAR(m.m_fRollAngle[1], c.roll, 1e-5f) << c.fl;
    EXPECT_NEAR(m.m_fTiltAngle[1], c.tilt, 1e-5f) << c.fl;
    EXPECT_EQ(m.m_fRollAngle[0], m.m_fRollAngle[1]);
  }
  car->SetFrameSeconds(0.1f);
  for (int k = 0; k < 4; ++k) m.m_Dampers[std::size_t(k)].m_Body.m_fPos = 0.0f;
  const float before = m.m_fTiltAngle[0];
  m.UpdateTiltAndRoll();
  EXPECT_NEAR(before - m.m_fTiltAngle[0], 0.1f * 1.0471976f, 1e-5f);
}

// Weight moves to the front when braking and to the back when speeding up, by |a| / 400 up to
// 20 gravities, and to the outer side in a turn, up to 3.
TEST_F(CarModelTest, LoadFactorsShiftWeight) {
  TestCar* car = Drive();
  ASSERT_NE(car, nullptr);
  OrgCarMoveModel& m = car->GetModel();
  struct Case {
    float speed, acceleration, turn, front[2], back[2];  // front right, front left; back left, back right
  } cases[] = {
      {100.0f, -800.0f, 0.0f, {3.0f, 3.0f}, {1.0f, 1.0f}},
      {100.0f, -1e5f, 0.0f, {21.0f, 21.0f}, {1.0f, 1.0f}},
      {100.0f, 800.0f, 0.0f, {1.0f, 1.0f}, {3.0f, 3.0f}},
      {0.0f, -800.0f, 0.0f, {1.0f, 1.0f}, {1.0f, 1.0f}},       // standing: no transfer
      {100.0f, 0.0f, 1.0471976f, {1.0f, 2.0f}, {2.0f, 1.0f}},  // turning left: the left side loaded
      {100.0f, 0.0f, -10.0f, {4.0f, 1.0f}, {1.0f, 4.0f}},
  };
  for (const Case& c : cases) {
    hand->speed = c.speed;
    hand->acceleration = c.acceleration;
    m.m_fTurnAngleSpd = c.turn;
    m.UpdateLoadFactors();
    EXPECT_FLOAT_EQ(m.m_Dampers[0].m_fLoadFactor, c.front[0]) << c.acceleration << " " << c.turn;
    EXPECT_FLOAT_EQ(m.m_Dampers[1].m_fLoadFactor, c.front[1]) << c.acceleration << " " << c.turn;
    EXPECT_FLOAT_EQ(m.m_Dampers[2].m_fLoadFactor, c.back[0]) << c.acceleration << " " << c.turn;
    EXPECT_FLOAT_EQ(m.m_Dampers[3].m_fLoadFactor, c.back[1]) << c.acceleration << " " << c.turn;
  }
}

// Wheels spin by distance over radius, forwards and backwards; the front wheels steer towards
// the way they move, and reversing straight back keeps them straight.
TEST_F(CarModelTest, WheelsSpinAndSteer) {
  TestCar* car = Drive();
  ASSERT_NE(car, nullptr);
  OrgCarMoveModel& m = car->GetModel();
  for (int i = 0; i < 3; ++i) {
    Move(car, ZVec3{0.0f, 0.0f, 30.0f});
    Pose(car);
  }
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(m.m_fWheelRotAngle[k], 3.0f, 0.01f) << k;  // 90 over radius 30 (and the settling)
  EXPECT_FALSE(m.m_bReversing);
  EXPECT_NEAR(m.m_fSteerAngle, 0.0f, 1e-6f);
  // The spun wheel's bone is turned about its x axis; the body's bone is not.
  const std::vector<float> records = Pose(car);
  const int wheel = m.m_Dampers[0].m_iBoneWheelID;
  const std::vector<float>& rest = car->GetSkeleton()->defaultRecords;
  EXPECT_NE(records[std::size_t(12 * wheel + 4)], rest[std::size_t(12 * wheel + 4)]);
  const int body = car->GetBoneTable().bones[ZCarBoneTable::kBody];
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(records[std::size_t(12 * body + i)], rest[std::size_t(12 * body + i)]);

  for (int i = 0; i < 6; ++i) {
    Move(car, ZVec3{0.0f, 0.0f, -15.0f});
    Pose(car);
  }
  EXPECT_TRUE(m.m_bReversing);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(m.m_fWheelRotAngle[k], 0.0f, 0.01f) << k;
  EXPECT_LT(std::fabs(m.m_fSteerAngle), 0.05f);

  // Forwards round a bend to the right (+x): the front wheels turn that way, 0.02 a wheel an
  // update, never beyond 60 degrees.
  float previous = m.m_fSteerAngle;
  for (int i = 0; i < 8; ++i) {
    Move(car, ZVec3{25.0f, 0.0f, 25.0f});
    Pose(car);
    EXPECT_LE(std::fabs(m.m_fSteerAngle - previous), 0.04f + 1e-6f);
    previous = m.m_fSteerAngle;
  }
  EXPECT_NE(m.m_fSteerAngle, 0.0f);
  EXPECT_LE(std::fabs(m.m_fSteerAngle), 1.0471976f);
}

// Heading and movement either side of the half turn (-x): the wanted steering angle is the small
// difference, not a full lock the other way.
TEST_F(CarModelTest, SteeringAcrossTheHalfTurnTakesTheShortWay) {
  TestCar* car = Drive();
  ASSERT_NE(car, nullptr);
  OrgCarMoveModel& m = car->GetModel();
  m.m_fAngle = -3.14159265f + 0.005f;  // heading just below -x
  m.m_bReversing = false;
  m.m_fSteerAngle = 0.0f;
  for (int k = 0; k < 4; ++k) {
    m.m_vOldWheelPos[k] = m.WheelWorldPosition(k);
    ZVec3::SubFrom(m.m_vOldWheelPos[k], ZVec3{-10.0f, 0.0f, 0.05f});  // moving along -x, slightly +z
  }
  m.UpdateAnimation(nullptr, 0);
  EXPECT_NEAR(m.m_fSteerAngle, 0.01f, 1e-3f);  // -2 pi + 0.01 taken as 0.01
}

// A car without wheel bones has no track and no wheelbase: it neither tilts nor rolls (the
// angles would divide by zero) and its wheels of no radius do not spin; it still drives.
TEST_F(CarModelTest, ACarWithoutWheelBonesStaysFinite) {
  TestCar* car = Drive(ZVec3{0.0f, 0.0f, 0.0f}, bareCarPrim);
  ASSERT_NE(car, nullptr);
  OrgCarMoveModel& m = car->GetModel();
  EXPECT_FALSE(m.CanLean());
  for (int i = 0; i < 5; ++i) {
    Move(car, ZVec3{10.0f, 0.0f, 20.0f});
    Pose(car);
  }
  EXPECT_TRUE(Finite(m.m_mMat));
  EXPECT_TRUE(ZVec3::IsFinite(m.m_vPos));
  EXPECT_EQ(m.m_fRollAngle[0], 0.0f);
  EXPECT_EQ(m.m_fTiltAngle[0], 0.0f);
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(m.m_fWheelRotAngle[k]));
  EXPECT_NEAR(m.m_vPos.x, hand->position.x, 1e-3f);  // no axle distances: the origin is on the path
  m.Kick(1.0f, m.m_Dampers[0].m_vPos);               // at no distance from a wheel
  for (const CDamper& d : m.m_Dampers) EXPECT_TRUE(std::isfinite(d.GetBodyHeight()));
}

// Hidden cars get the reduced update: no ground probes, no springs, the body put back on the
// path.
TEST_F(CarModelTest, AHiddenCarSkipsTheProbesAndTheSprings) {
  TestCar* car = Drive();
  ASSERT_NE(car, nullptr);
  OrgCarMoveModel& m = car->GetModel();
  SetDrawn(car, false);
  const float steppedTo = m.m_fPreUpdateTime;
  Move(car, ZVec3{0.0f, 0.0f, 40.0f}, 64);
  EXPECT_EQ(m.m_fPreUpdateTime, steppedTo);
  EXPECT_NEAR(m.m_vPos.z + m.m_vFrontAxelDistance.z, hand->position.z, 1e-3f);
  SetDrawn(car, true);
  const int probes = world.lineTests;
  Move(car, ZVec3{0.0f, 0.0f, 40.0f}, 64);
  EXPECT_EQ(world.lineTests - probes, 4);  // one a wheel
  EXPECT_GT(m.m_fPreUpdateTime, steppedTo);
}

TEST_F(CarModelTest, KickPushesTheNearWheelsMost) {
  TestCar* car = Drive();
  ASSERT_NE(car, nullptr);
  OrgCarMoveModel& m = car->GetModel();
  std::vector<float> before;
  for (const CDamper& d : m.m_Dampers) before.push_back(d.m_Wheel.m_fPos);
  const ZVec3 point = m.m_Dampers[0].m_vPos;  // at the front right wheel
  m.Kick(1.0f, point);
  EXPECT_FLOAT_EQ(m.m_Dampers[0].m_Wheel.m_fPos - before[0], 10.0f);
  const float far = ZVec3::Distance(point, m.m_Dampers[2].m_vPos);  // the back left, over 100 away
  EXPECT_FLOAT_EQ(m.m_Dampers[2].m_Wheel.m_fPos - before[2], 10.0f * 100.0f / far);
}

}  // namespace
}  // namespace vq::test
