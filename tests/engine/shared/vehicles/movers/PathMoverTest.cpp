// Path movers driving a test vehicle on a generated navigation mesh: speed control, braking
// before the destination and the one arrival message, driving through, halts and resumes,
// slowing for a bend, the obstacles walkers read, the engine sounds through the headless sound
// engine, and saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/splines/ZSHAPE.h"
#include "engine/navigation/ZPathFinderAccess.h"
#include "engine/navigation/pf4/ZData.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/shared/vehicles/movers/PathMover.h"
#include "engine/shared/vehicles/movers/ZMoverOwner.h"
#include "engine/shared/vehicles/pathfollow/SplinePathFinder.h"
#include "engine/shared/vehicles/pathfollow/StraitLinePathFinder.h"
#include "engine/zstdlib/math/ZSplineKnot.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "tests/engine/geomsbase/RenderSeamFake.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/shared/vehicles/VehicleTestSupport.h"
#include "tests/support/VqNavGrid.h"
#include "tests/support/VqSoundEngineRig.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using vehicletest::ExpectNear;

// One step at 60 frames a second. At the top speed of 1200 a frame covers 20 units, which is where
// the one-frame tolerances in these tests come from.
constexpr float kFrame = 1.0f / 60.0f;

// The vehicle a mover drives: the geom, the move model's flag and the engine sound list
// (variation v plays sounds[v]).
class TestVehicle final : public ZMoverOwner {
 public:
  explicit TestVehicle(ZGEOM* geom) : m_pGeom(geom) {}
  ZGEOM* GetMoverGeom() override { return m_pGeom; }
  void SetMoveWithPath(bool on) override { moveWithPath = on; }
  // Variations outside 0 to 3 answer 0. The list also starts out as zeros, so a test that skips
  // UseEngineSounds drives with sound id 0 for every variation.
  std::int32_t GetEngineSound(std::int32_t variation) const override {
    return variation >= 0 && variation < 4 ? sounds[variation] : 0;
  }
  // Holds the last value the mover passed to SetMoveWithPath, so a test can see that setting off
  // switched it on.
  bool moveWithPath = false;
  std::int32_t sounds[4] = {0, 0, 0, 0};

 private:
  ZGEOM* m_pGeom;
};

// Three long straights joined by a wide bend: along z from 100 to 3100, a quarter turn of
// radius about 900 into +x, then 3000 on along x.
const std::vector<ZSplineKnot> kBendRoad = {
    {{1000, 0, 100}, {1000, 0, 1100}, {1000, 0, 2100}},
    {{1000, 0, 3100}, {1000, 0, 3600}, {1400, 0, 4000}},
    {{1900, 0, 4000}, {2900, 0, 4000}, {3900, 0, 4000}},
    {{4900, 0, 4000}, {0, 0, 0}, {0, 0, 0}},
};

// The vehicle's engine sounds by variation: the turn, the loop, the stop and the start.
const char* const kEngineSounds = R"(
sample Run wave 64 length 0.5
sound Turn sample Run distance 100 category 0
sound Loop sample Run distance 100 category 0 loop
sound Stop sample Run distance 100 category 0
sound Start sample Run distance 100 category 0
)";

// Builds a scene with one car and an installed path finder. Movers and followers are locals of
// each test body, so they are gone before TearDown uninstalls the access and before the members
// below are destroyed.
class PathMoverTest : public test::SceneTest {
 protected:
  PathMoverTest()
      : grid(12, 12, 500.0f),
        finder(PF4RunTime::ZData::Create(grid.Payload(), "vehicle test")),
        access(nullptr, finder.get()) {}

  // The access goes in before anything else so that movers made later find the navigation data.
  // The event log is static and shared between tests, hence the clear.
  void SetUp() override {
    access.Install();
    root = MakeRoot();
    car = MakeChild("car", root);
    // These are half extents: the obstacle test gets a body outline of 206 from the 200 given
    // here, which is 1.03 times the half length.
    car->GetBaseGeom()->SetSize(ZVec3{100, 80, 200});
    event = MakeEvent(car, "car", 2);
    test::RecordingEvent::log.clear();
    vehicle = std::make_unique<TestVehicle>(car);
  }
  void TearDown() override { access.Uninstall(); }

  // A mover with the script defaults of factor 1 on `follower`, standing at `start`.
  std::unique_ptr<PathMover> Mover(PathFinderIF& follower, const ZVec3& start) {
    // The mover gets a bare pointer to the follower, so a test declares the follower before the
    // mover and it outlives it.
    auto mover = std::make_unique<PathMover>(vehicle.get());
    mover->SetPathFinder(&follower);
    // In order: top speed, turn speed, acceleration, deceleration. From rest the top speed takes
    // 1200 / 500 = 2.4 s, or 144 frames, and 1200^2 / 500 / 2 = 1440 units of road.
    mover->SetDefaults(1200.0f, 500.0f, 500.0f, 1200.0f);
    // The car has to stand at the start before InitObstacles, because the body box is put where
    // the car stands and not where the path point is.
    Place(start);
    mover->SetStartPosition(start);
    mover->InitObstacles();
    return mover;
  }
  // The vehicle's engine sounds become the rig's, heard from a camera at the origin.
  void UseEngineSounds(test::SoundEngineRig& sound) {
    // The order of the names is the variation number the mover asks by: 0 turn, 1 loop, 2 stop, 3
    // start.
    const char* const names[] = {"Turn", "Loop", "Stop", "Start"};
    for (int v = 0; v < 4; ++v) vehicle->sounds[v] = sound.SoundId(names[v]);
    ZGEOM* camera = MakeGeomOf(geomclass::ZCAMERA.classConstant, "Camera");
    root->AddChild(camera->GetBaseGeom(), 0);
    sound.Listen(camera);
  }
  // The move model's part: the car stands where the mover's path point is, facing its way.
  void Place(const ZVec3& position, const ZVec3* direction = nullptr) {
    ZMat3 rotation;
    ZMat3::SetFromDirection(rotation, direction, nullptr);
    car->SetMatrixAndPosition(rotation, position);
  }
  // Steps the mover first and moves the car afterwards, as in the game. Whatever the step reads
  // from the car's transform is therefore one frame old, up to 20 units behind the path point.
  void Frame(PathMover& mover) {
    mover.Step(kFrame);
    // Both are read before the car moves, so position and direction belong to the same step.
    const ZVec3 position = mover.GetPathPosition(), direction = mover.GetPathDirection();
    Place(position, &direction);
  }
  ZSHAPE* Road() {
    // The shape reaches its knots through primitive number 7, so they are stored under that number
    // before the shape is pointed at it and loaded.
    render.prims.splines[7] = kBendRoad;
    auto* shape = static_cast<ZSHAPE*>(MakeGeomOf(geomclass::ZSHAPE.classConstant, "road"));
    shape->GetBaseGeom()->SetRenderPrim(7);
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void.
    EXPECT_TRUE(shape->PostLoad(nullptr));
    return shape;
  }
  int PathFinishedCount() { return vehicletest::PathFinishedCount(messages); }
  // The obstacles a walker standing at the point finds there, by mask.
  std::set<std::int32_t> MasksAt(const ZVec3& point) { return vehicletest::ObstacleMasksAt(*finder, point); }

  vehicletest::VehicleMessages messages;
  test::FakeRenderModule render;
  // The declaration order of these three matters: the finder is created from the grid's payload
  // and the access takes the finder's pointer. Members are initialised in this order, whatever the
  // constructor's list says, and destroyed in reverse.
  VqNavGrid grid;
  std::unique_ptr<PF4RunTime::ZData> finder;
  ZPathFinderAccess access;
  ZGROUP* root = nullptr;
  test::TestGeom* car = nullptr;
  test::RecordingEvent* event = nullptr;
  std::unique_ptr<TestVehicle> vehicle;
};

const ZVec3 kStart{1000, 0, 100};
// The route is 5000 long. Speeding up takes 1440 of it and braking 600, which leaves about 2960 at
// the top speed.
const ZVec3 kEnd{1000, 0, 5100};

TEST_F(PathMoverTest, DrivesAtTopSpeedBrakesAt600AndStopsWithinFifteenReportingOnce) {
  StraitLinePathFinder line;
  auto mover = Mover(line, kStart);
  // The second argument asks for a stop at the destination; with false the mover drives through it
  // at speed.
  mover->StartPath(kEnd, true);
  EXPECT_TRUE(vehicle->moveWithPath);
  EXPECT_EQ(mover->m_eMoveState, PathMover::kDriving);
  EXPECT_FALSE(mover->m_bReachedDest);

  // The -1 fails the lower bound below if the mover never brakes, so a missed braking phase can't
  // pass as an early one.
  float topSpeed = 0.0f, brakingFrom = -1.0f;
  // The drive takes about 6 s, some 350 frames. The cap of 2000 ends the loop for a mover that
  // never arrives, and the idle check after it then fails.
  int frames = 0;
  while (mover->m_eMoveState != PathMover::kIdle && frames++ < 2000) {
    // The state from before the step is needed to catch the one frame in which driving turns into
    // braking; the distance read then is the one at that change.
    const std::int32_t before = mover->m_eMoveState;
    Frame(*mover);
    topSpeed = std::max(topSpeed, mover->GetSpeed());
    if (before == PathMover::kDriving && mover->m_eMoveState == PathMover::kBraking)
      brakingFrom = mover->m_fDistToDest;
  }
  // The exact comparison holds because the speed is capped at its target; adding 500 / 60 each
  // frame in floats need not land on 1200.
  EXPECT_EQ(topSpeed, 1200.0f) << "accelerates to the top speed and no further";
  // 1200^2 / 1200 / 2: braking starts at the first frame within 600.
  EXPECT_LE(brakingFrom, 600.0f);
  // A frame covers 20 units at this speed, so the first frame within 600 has to lie between 580
  // and 600.
  EXPECT_GT(brakingFrom, 600.0f - 1200.0f * kFrame);
  EXPECT_EQ(mover->m_eMoveState, PathMover::kIdle);
  EXPECT_TRUE(mover->m_bReachedDest);
  EXPECT_EQ(mover->GetSpeed(), 0.0f);
  EXPECT_EQ(mover->GetAcceleration(), 0.0f);
  EXPECT_LE(ZVec3::Distance(mover->GetPathPosition(), kEnd), PathMover::kArrivedDistance);
  EXPECT_EQ(PathFinishedCount(), 1);

  const ZVec3 stopped = mover->GetPathPosition();
  // Two more seconds at the destination: neither a second message nor any creeping is allowed.
  for (int i = 0; i < 120; ++i) Frame(*mover);
  EXPECT_EQ(PathFinishedCount(), 1) << "reported once";
  ExpectNear(mover->GetPathPosition(), stopped);
}

TEST_F(PathMoverTest, DrivingThroughKeepsFullSpeedAndReportsOnceWithinFifteen) {
  StraitLinePathFinder line;
  auto mover = Mover(line, kStart);
  mover->StartPath(kEnd, false);
  // The huge value marks that the top speed has not been reached yet, so the slow frames of
  // setting off are not counted.
  float slowest = 1e9f;
  int frames = 0;
  while (mover->m_eMoveState != PathMover::kIdle && frames++ < 2000) {
    Frame(*mover);
    // The second half of the condition keeps the tracking on once it has begun. Without it a frame
    // below 1200 would be skipped, and that is the very frame this test looks for.
    if (mover->GetSpeed() >= 1200.0f || slowest < 1e9f) slowest = std::min(slowest, mover->GetSpeed());
  }
  EXPECT_EQ(slowest, 1200.0f) << "never brakes once at speed";
  // Arriving makes the mover idle but leaves its speed alone when it was told to drive through.
  EXPECT_EQ(mover->GetSpeed(), 1200.0f);
  EXPECT_TRUE(mover->m_bReachedDest);
  EXPECT_LE(mover->m_fDistToDest, PathMover::kArrivedDistance);
  EXPECT_EQ(PathFinishedCount(), 1);
  // The mover still has its speed here, so this shows that the message does not depend on standing
  // still.
  for (int i = 0; i < 30; ++i) Frame(*mover);
  EXPECT_EQ(PathFinishedCount(), 1);
}

TEST_F(PathMoverTest, AHaltStopsWithinItsDistanceKeepsTheStrongerBrakingAndResumes) {
  scene->now = 5120;  // 5 s of game time
  StraitLinePathFinder line;
  auto mover = Mover(line, kStart);
  mover->StartPath(kEnd, true);
  // The top speed is reached after 144 frames, so 150 leave a small margin while the destination
  // is still about 3400 away, well outside the braking distance.
  for (int i = 0; i < 150; ++i) Frame(*mover);
  // An ASSERT, since the braking figures below are all worked out from exactly 1200.
  ASSERT_EQ(mover->GetSpeed(), 1200.0f);

  const float haltedAt = mover->GetPathPosition().z;
  mover->TempStop(300.0f);
  EXPECT_TRUE(mover->m_bTempStop);
  EXPECT_FLOAT_EQ(mover->m_fTempStopStartTime, 5.0f);
  EXPECT_FLOAT_EQ(mover->GetAcceleration(), -2400.0f);  // 1200^2 / 300 / 2
  // One second later on the clock (1024 ticks to the second) but with no frame stepped, so the
  // speed is still 1200. A halt within 1000 would need only 1200^2 / 1000 / 2 = 720.
  scene->now = 6144;
  mover->TempStop(1000.0f);
  EXPECT_FLOAT_EQ(mover->GetAcceleration(), -2400.0f) << "a gentler halt keeps the stronger braking";
  EXPECT_FLOAT_EQ(mover->m_fTempStopStartTime, 5.0f) << "the halt started with the first call";

  // At 2400 the car stands after half a second, 30 frames; the remaining 170 show that it does not
  // set off again.
  for (int i = 0; i < 200; ++i) Frame(*mover);
  EXPECT_EQ(mover->GetSpeed(), 0.0f);
  const float travelled = mover->GetPathPosition().z - haltedAt;
  // Braking in whole frames can miss the asked distance by one frame's travel, 20 units either
  // way, which gives 280 to 320.
  EXPECT_LE(travelled, 300.0f + 1200.0f * kFrame);
  EXPECT_GE(travelled, 280.0f);
  // A halt is not an arrival, so nothing is reported until the resumed drive reaches the
  // destination.
  EXPECT_EQ(PathFinishedCount(), 0);

  mover->Resume();
  EXPECT_FALSE(mover->m_bTempStop);
  int frames = 0;
  while (mover->m_eMoveState != PathMover::kIdle && frames++ < 2000) Frame(*mover);
  EXPECT_LE(ZVec3::Distance(mover->GetPathPosition(), kEnd), PathMover::kArrivedDistance);
  EXPECT_EQ(PathFinishedCount(), 1);
}

// A vehicle halted while braking for its destination stopped short of it and set off again
// by itself the next frame.
TEST_F(PathMoverTest, AVehicleHaltedWhileBrakingStaysHalted) {
  StraitLinePathFinder line;
  auto mover = Mover(line, kStart);
  mover->StartPath(kEnd, true);
  int frames = 0;
  while (mover->m_eMoveState != PathMover::kBraking && frames++ < 2000) Frame(*mover);
  ASSERT_EQ(mover->m_eMoveState, PathMover::kBraking);
  // The usual speed^2 / distance / 2 has no value for a distance of 0, so this also covers the
  // division.
  mover->TempStop(0.0f);
  Frame(*mover);
  EXPECT_EQ(mover->GetSpeed(), 0.0f) << "a halt within 0 stops at the next step";
  const ZVec3 stopped = mover->GetPathPosition();
  // Two seconds are enough to tell: a mover that forgot the halt would be moving visibly by then.
  for (int i = 0; i < 120; ++i) Frame(*mover);
  EXPECT_EQ(mover->GetSpeed(), 0.0f);
  EXPECT_TRUE(mover->m_bTempStop);
  ExpectNear(mover->GetPathPosition(), stopped);
  // The car stands short of its destination, so the arrival message must still be outstanding.
  EXPECT_EQ(PathFinishedCount(), 0);
}

TEST_F(PathMoverTest, SlowsToTheTurnSpeedForABendAndSpeedsUpAfterIt) {
  // Declared before the mover, so the mover can still release its sound instances when it is
  // destroyed.
  test::SoundEngineRig sound(kEngineSounds);
  UseEngineSounds(sound);
  ZSHAPE* shape = Road();
  SplinePathFinder road;
  road.SetShape(shape);
  auto mover = Mover(road, kStart);
  mover->StartPath(ZVec3{4900, 0, 4000}, true);

  // Collects each turn state seen after a frame. The five values expected below mean that no phase
  // of the turn was skipped.
  std::set<std::int32_t> states;
  float slowestInTurn = 1e9f, fastestAfter = 0.0f;
  bool turnSound = false;
  int frames = 0;
  while (mover->m_eMoveState != PathMover::kIdle && frames++ < 3000) {
    Frame(*mover);
    states.insert(mover->m_eTurnState);
    if (mover->m_eTurnState == PathMover::kInTurn) {
      slowestInTurn = std::min(slowestInTurn, mover->GetSpeed());
      // Needs an instance id and a live instance behind it in the same frame; an id alone could
      // belong to a sound that is gone.
      turnSound = turnSound || (mover->GetTurnInstance() && sound.Instance(mover->GetTurnInstance()));
    }
    // The bend ends at x = 1900. Getting from 500 back to 1200 takes (1200^2 - 500^2) / 500 / 2 =
    // 1190 units, so cruising is reached near 3100, before braking begins at about 4300.
    if (states.count(PathMover::kLeaving) && mover->GetPathPosition().x > 2500.0f)
      fastestAfter = std::max(fastestAfter, mover->GetSpeed());
  }
  EXPECT_EQ(states, (std::set<std::int32_t>{0, 1, 2, 3, 4}));
  EXPECT_LE(slowestInTurn, 500.0f + 1e-3f) << "at the turn speed in the bend";
  EXPECT_TRUE(turnSound);
  ASSERT_NE(mover->GetTurnInstance(), 0u);
  // This test never runs the rig's own frames, so the turn sound does not play out and its
  // instance can still be looked up after the drive.
  EXPECT_EQ(sound.Instance(mover->GetTurnInstance())->m_uRequestedSound, sound.Id("Turn"));
  EXPECT_EQ(fastestAfter, 1200.0f) << "back to cruising after the bend";
  EXPECT_LE(ZVec3::Distance(mover->GetPathPosition(), ZVec3{4900, 0, 4000}), PathMover::kArrivedDistance);
  EXPECT_EQ(PathFinishedCount(), 1);
}

// A vehicle halted in a bend rolled out of it and, leaving the turn, took up its cruising
// speed again while still halted.
TEST_F(PathMoverTest, AVehicleHaltedInABendStaysHaltedWhenItLeavesTheBend) {
  SplinePathFinder road;
  road.SetShape(Road());
  auto mover = Mover(road, kStart);
  mover->StartPath(ZVec3{4900, 0, 4000}, true);
  int frames = 0;
  while (mover->m_eTurnState != PathMover::kInTurn && frames++ < 3000) Frame(*mover);
  // Without this check a mover that never entered the turn would run out the frame cap and the
  // halt would be tested on a straight.
  ASSERT_EQ(mover->m_eTurnState, PathMover::kInTurn);
  mover->TempStop(2500.0f);  // rolls on out of the bend
  // At the turn speed of 500 a halt within 2500 brakes with 500^2 / 2500 / 2 = 50 and takes 10 s,
  // 600 frames. The bend is only about 1400 long, so the car leaves it while still rolling.
  for (int i = 0; i < 900; ++i) Frame(*mover);
  EXPECT_FALSE(road.IsInTurn());
  EXPECT_EQ(mover->GetSpeed(), 0.0f);
  EXPECT_TRUE(mover->m_bTempStop);
  mover->Resume();
  frames = 0;
  while (mover->m_eMoveState != PathMover::kIdle && frames++ < 3000) Frame(*mover);
  EXPECT_EQ(PathFinishedCount(), 1);
}

TEST_F(PathMoverTest, ObstaclesFollowTheVehicleAndGoWithIt) {
  StraitLinePathFinder line;
  auto mover = Mover(line, kStart);
  // The two are the body box (mask 1) and the warning box (mask 2).
  ASSERT_EQ(mover->GetObstacleCount(), 2);
  // The car's half width and half length times 1.5, from 100 and 200; the height of 80 is kept.
  ExpectNear(mover->m_vWarningBoxSize, ZVec3{150, 80, 300});
  EXPECT_FLOAT_EQ(mover->GetBodyBox().outline[0].x, 206.0f) << "1.03 x the half length";
  EXPECT_FLOAT_EQ(mover->GetBodyBox().outline[0].y, 103.0f);
  // At rest: the body box only, where the car stands.
  EXPECT_TRUE(mover->GetBodyBox().IsRegistered());
  EXPECT_FALSE(mover->GetWarningBox().IsRegistered());
  EXPECT_EQ(MasksAt(kStart), (std::set<std::int32_t>{1}));
  // This is where the warning box would stand if it were registered; at rest there is nothing.
  EXPECT_EQ(MasksAt(ZVec3{1000, 0, 100 + 450}), (std::set<std::int32_t>{}));

  mover->StartPath(kEnd, true);
  // After 1.5 s the car does about 750, which is enough for the warning box to be out.
  for (int i = 0; i < 90; ++i) Frame(*mover);
  ASSERT_GT(mover->GetSpeed(), 0.0f);
  // The boxes follow the car's transform, which the move model sets after the mover's step:
  // once more with the car where the path point is.
  mover->UpdateObstacles();
  const ZVec3 at = mover->GetPathPosition();
  EXPECT_TRUE(mover->GetWarningBox().IsRegistered());
  ExpectNear(mover->GetBodyBox().location.m_vPos, at, 0.5f);
  // The warning box stands 1.5 x its half length ahead on the path.
  ZVec3 ahead = at;
  ahead.z += 450.0f;
  ExpectNear(mover->GetWarningBox().location.m_vPos, ahead, 0.5f);
  // The warning box reaches from 150 to 750 ahead of the car, so the car's own middle lies outside
  // it, and the body box ends at 206, short of the warning box's middle.
  EXPECT_EQ(MasksAt(at), (std::set<std::int32_t>{1}));
  EXPECT_EQ(MasksAt(ahead), (std::set<std::int32_t>{2}));
  ZVec3 behind = at;
  behind.z -= 400.0f;
  EXPECT_EQ(MasksAt(behind), (std::set<std::int32_t>{}));

  car->GetBaseGeom()->Disable();
  // The step is what notices the disabled geom and takes both boxes out; enabling it again
  // likewise needs a step.
  Frame(*mover);
  EXPECT_FALSE(finder->HasObstacles()) << "a disabled vehicle is no obstacle";
  car->GetBaseGeom()->Enable();
  Frame(*mover);
  // The body box is placed from the car's transform of the frame before, but that lag is below 20
  // units and the box reaches 206 each way, so the path point is still inside.
  EXPECT_EQ(MasksAt(mover->GetPathPosition()), (std::set<std::int32_t>{1}));

  mover.reset();
  EXPECT_FALSE(finder->HasObstacles()) << "the mover takes its boxes with it";
}

TEST_F(PathMoverTest, EngineSoundsStartLoopAndStopThroughTheSoundEngine) {
  test::SoundEngineRig sound(kEngineSounds);
  UseEngineSounds(sound);
  StraitLinePathFinder line;
  auto mover = Mover(line, kStart);
  mover->StartPath(kEnd, true);
  Frame(*mover);
  // Setting off from rest: the start sound once at the car, then the loop fading in over 0.2 s.
  ASSERT_EQ(sound.CountOf("Start"), 1);
  // The start sound and the loop, and nothing else.
  EXPECT_EQ(sound.engine.GetSources().size(), 2u);
  ASSERT_TRUE(mover->IsEngineLoopPlaying());
  const std::uint32_t loop = mover->GetLoopInstance();
  // This pointer is good only while the instance lives. It is read up to the fade-out below; after
  // the rig has run that out, only the id may be used.
  const ZSoundInstance* looping = sound.Instance(loop);
  ASSERT_NE(looping, nullptr);
  EXPECT_EQ(looping->m_uRequestedSound, sound.Id("Loop"));
  EXPECT_EQ(looping->m_Target, Ref(car));
  EXPECT_TRUE(looping->m_uFlags & ZSoundInstance::kFadingUp);
  EXPECT_FLOAT_EQ(looping->m_fFadeTarget, 1.0f);
  // The rate is per second: a full fade in 0.2 s is 5.
  EXPECT_FLOAT_EQ(looping->m_fFadeRate, 1.0f / 0.2f);
  // The engine hands a sound to playback only when the rig runs a frame, so LastPlay has something
  // to return only after this.
  sound.Frame();
  ASSERT_NE(sound.LastPlay(loop), nullptr);
  ZVec3 at;
  car->GetWorldPosition(at);
  EXPECT_FLOAT_EQ(sound.LastPlay(loop)->Position().z, at.z) << "heard at the car";

  // Braking for the destination fades the loop out over 0.3 s and plays the stop sound.
  int frames = 0;
  while (mover->m_eMoveState != PathMover::kBraking && frames++ < 2000) Frame(*mover);
  // The rig was not run during the drive, so the faded loop still exists here and its flags can be
  // read.
  EXPECT_FALSE(mover->IsEngineLoopPlaying());
  EXPECT_TRUE(looping->m_uFlags & ZSoundInstance::kFadingDown);
  EXPECT_EQ(sound.CountOf("Stop"), 1);
  // Just past the fade of 0.3 s, while the 0.5 s stop sound has not ended yet.
  sound.Run(0.35f);
  EXPECT_EQ(sound.CountOf("Loop"), 0) << "faded out";

  // A resume plays the loop afresh; the one before goes.
  mover->Resume();
  EXPECT_TRUE(mover->IsEngineLoopPlaying());
  // Compared by id: a resume takes a new instance and does not turn the fading one back up.
  EXPECT_NE(mover->GetLoopInstance(), loop);
  EXPECT_EQ(sound.Instance(loop), nullptr);
  ASSERT_NE(sound.Instance(mover->GetLoopInstance()), nullptr);
  sound.Run(1.0f);  // the start and stop sounds end on their own
  // Every sample lasts 0.5 s, so after a full second only the looping sound can be left.
  EXPECT_EQ(sound.CountInstances(), 1);
  mover.reset();
  EXPECT_EQ(sound.CountInstances(), 0) << "the mover's instances go with it";
}

TEST_F(PathMoverTest, SavesRoundTripAndTheLoadedMoverDrivesOnAlike) {
  StraitLinePathFinder line, lineBack;
  auto mover = Mover(line, kStart);
  mover->StartPath(kEnd, true);
  for (int i = 0; i < 100; ++i) Frame(*mover);
  // Saved in the middle of a halt: about 833 / s after 100 frames, braking at 833^2 / 800 / 2 =
  // 434, so speed, acceleration and the halt flag all hold values a new mover does not have.
  mover->TempStop(800.0f);
  for (int i = 0; i < 5; ++i) Frame(*mover);
  const auto bytes = vehicletest::Write([&](ISerializerStream& s) { EXPECT_TRUE(mover->Serialize(s)); });

  PathMover back(vehicle.get());
  // The mover's save includes its follower's, so a follower of the same kind has to be in place
  // before the load.
  back.SetPathFinder(&lineBack);
  ASSERT_TRUE(vehicletest::Read(bytes, [&](ISerializerStream& s) { return back.Serialize(s); }));
  vehicletest::ExpectSameBase(line, lineBack);
  // Only the first element names std::pair; the braced ones after it take their type from it. The
  // comparison is exact, as a save must not round.
  for (auto [a, b] : {std::pair{mover->m_fSpd, back.m_fSpd},
                      {mover->m_fAcc, back.m_fAcc},
                      {mover->m_fTargetSpd, back.m_fTargetSpd},
                      {mover->m_fDistToDest, back.m_fDistToDest},
                      {mover->m_fTempStopStartTime, back.m_fTempStopStartTime},
                      {mover->m_fDefaultSpd, back.m_fDefaultSpd},
                      {mover->m_fDefaultTurnSpd, back.m_fDefaultTurnSpd},
                      {mover->m_fDefaultAcc, back.m_fDefaultAcc},
                      {mover->m_fDefaultDecc, back.m_fDefaultDecc}})
    EXPECT_EQ(a, b);
  EXPECT_EQ(back.m_eMoveState, mover->m_eMoveState);
  EXPECT_EQ(back.m_eTurnState, mover->m_eTurnState);
  EXPECT_EQ(back.m_bTempStop, true);
  EXPECT_EQ(back.m_bStopAtDest, true);
  EXPECT_EQ(back.m_bReachedDest, false);
  EXPECT_TRUE(ZVec3::Equals(back.m_vWarningBoxSize, mover->m_vWarningBoxSize));

  // Stepped directly and not through Frame, because both movers share one vehicle and would each
  // move it. The halt needs nearly 2 s in all, so after this second both are still rolling and the
  // speeds compared are not just 0.
  for (int i = 0; i < 60; ++i) {
    mover->Step(kFrame);
    back.Step(kFrame);
  }
  EXPECT_EQ(back.GetSpeed(), mover->GetSpeed());
  ExpectNear(back.GetPathPosition(), mover->GetPathPosition(), 0.0f);
}

TEST_F(PathMoverTest, AMoverSaveThatDoesNotFitFailsItsLoad) {
  StraitLinePathFinder line;
  auto mover = Mover(line, kStart);
  mover->StartPath(kEnd, true);
  const auto good = vehicletest::Write([&](ISerializerStream& s) { mover->Serialize(s); });

  // A follower of another kind, or none.
  ZSHAPE* shape = Road();
  SplinePathFinder road;
  road.SetShape(shape);
  PathMover other(vehicle.get());
  other.SetPathFinder(&road);
  PathMover bare(vehicle.get());
  // Both targets are in their initial state, so any saved value that slipped in would show.
  for (PathMover* target : {&other, &bare}) {
    // A fresh capture for each target, so the second can't pass on the first one's message.
    test::ScopedLogCapture log;
    EXPECT_FALSE(vehicletest::Read(good, [&](ISerializerStream& s) { return target->Serialize(s); }));
    EXPECT_TRUE(log.Contains("does not load"));
    EXPECT_EQ(target->m_eMoveState, PathMover::kIdle) << "the mover keeps its state";
    // 100 is the speed of a mover whose defaults were never set; the save holds 1200.
    EXPECT_EQ(target->m_fDefaultSpd, 100.0f);
  }

  // A move state no mover has.
  const auto bad = vehicletest::Write([&](ISerializerStream& s) {
    // The follower's part comes first, as in a real save, and is valid; the mover's fields follow
    // under their keys.
    line.Serialize(s);
    float f = 0.0f;
    bool b = false;
    std::int32_t moveState = 7, turnState = 0;
    for (const char* name : {"m_fSpd", "m_fAcc", "m_fTargetSpd", "m_fDistToDest"})
      SerializeKeyedFloat(s, name, f);
    SerializeKeyedBool(s, "m_bReachedDest", b);
    SerializeKeyedInt(s, "m_eMoveState", moveState);
    SerializeKeyedInt(s, "m_eTurnState", turnState);
    SerializeKeyedBool(s, "m_bStopAtDest", b);
    SerializeKeyedBool(s, "m_bTempStop", b);
    for (const char* name :
         {"m_fTempStopStartTime", "m_fDefaultSpd", "m_fDefaultTurnSpd", "m_fDefaultAcc", "m_fDefaultDecc"})
      SerializeKeyedFloat(s, name, f);
    ZVec3 box{1, 1, 1};
    SerializeKeyedFloats(s, "m_vWarningBoxSize", &box.x, 3);
  });
  // A follower of the right kind, so that the kind is not what makes this load fail.
  StraitLinePathFinder fresh;
  PathMover target(vehicle.get());
  target.SetPathFinder(&fresh);
  test::ScopedLogCapture log;
  EXPECT_FALSE(vehicletest::Read(bad, [&](ISerializerStream& s) { return target.Serialize(s); }));
  EXPECT_TRUE(log.Contains("path mover does not load"));
  EXPECT_EQ(target.m_eMoveState, PathMover::kIdle);
}

// Zero rates and lengths never turn into a NaN speed; a mover without a follower (a vehicle
// whose path object was never chosen) answers neutrally instead of following a null pointer.
TEST_F(PathMoverTest, ZeroRatesAndAMissingFollowerAreHarmless) {
  StraitLinePathFinder line;
  auto mover = Mover(line, kStart);
  mover->SetDefaults(1200.0f, 500.0f, 0.0f, 0.0f);
  mover->SetSpeedFactor(1.0f, 1.0f);
  EXPECT_EQ(mover->GetAcceleration(), 0.0f);
  // Speed 0 and distance 0 would make the braking formula 0 / 0.
  mover->TempStop(0.0f);  // at rest: nothing to brake
  EXPECT_EQ(mover->GetAcceleration(), 0.0f);
  // Set by hand, since with an acceleration of 0 the car would never get moving. At 600 the 5000
  // units take about 500 frames.
  mover->m_fSpd = 600.0f;
  mover->StartPath(kEnd, true);
  int frames = 0;
  while (mover->m_eMoveState != PathMover::kIdle && frames++ < 2000) {
    Frame(*mover);
    // Checked every frame, so the test stops at the first bad speed and not after running out the
    // frame cap.
    ASSERT_TRUE(std::isfinite(mover->GetSpeed()));
  }
  EXPECT_EQ(mover->m_eMoveState, PathMover::kIdle) << "no deceleration: no braking, driven to the end";
  EXPECT_EQ(PathFinishedCount(), 1);

  // No follower is set and none of these calls is checked by itself: getting through them is the
  // test. The car passed as path object is no path either.
  PathMover bare(vehicle.get());
  bare.InitObstacles();
  bare.StartPath(kEnd, true);
  bare.Step(kFrame);
  bare.TempStop(100.0f);
  bare.Resume();
  bare.Step(kFrame);
  bare.SetStartPosition(kStart);
  bare.SetPathObject(car);
  // The neutral answers are the origin and a forward direction factor.
  ExpectNear(bare.GetPathPosition(), ZVec3{0, 0, 0});
  EXPECT_EQ(bare.GetDirectionFactor(), 1.0f);
}

}  // namespace
}  // namespace vq
