// The walking state: the direction and speed record the input picks, the animation shown, the
// transitions, walking into walls and under low ceilings, and saved games.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/boids/ZBoid.h"
#include "engine/boids/ZBoidList.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/serializerlib/ZSaveGameFlags.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "tests/support/VqScopedGameData.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/zvelmor3movement/PrimaryMoveTestScene.h"

namespace vq::test {
namespace {

using PM = ZWQ3MovementPrimaryMove;

ZVec3 Ahead(ZVelmor3* player) {
  ZMat3 rotation;
  ZVec3 position;
  player->GetViewTransform(rotation, position);
  return ZVec3{-rotation.row0.x, 0.0f, -rotation.row0.z};
}

ZVec3 Position(ZVelmor3* player) {
  ZMat3 rotation;
  ZVec3 position;
  player->GetViewTransform(rotation, position);
  return position;
}

float Flat(const ZVec3& a, const ZVec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

TEST(PrimaryMoveDirectionTest, FlagsPickTheDirection) {
  const struct {
    std::uint32_t flags;
    bool firstPerson;
    PM::Direction expected;
  } kCases[] = {
      {0, false, PM::kIdle},
      {0, true, PM::kIdle},
      {0x1, false, PM::kForward},
      {0x1 | 0x4, false, PM::kBackward},
      {0x8, false, PM::kLeft},
      {0x10, false, PM::kRight},
      {0x1 | 0x8, false, PM::kForwardLeft},
      {0x1 | 0x10, false, PM::kForwardRight},
      {0x1 | 0x4 | 0x8, false, PM::kBackwardLeft},
      {0x1 | 0x4 | 0x10, false, PM::kBackwardRight},
      {0x20, false, PM::kTurnLeft},
      {0x40, false, PM::kTurnRight},
      {0x20, true, PM::kForward},
      {0x20 | 0x8, false, PM::kLeft},
      {0x1 | 0x20, false, PM::kForward},
      {0x1 | 0x10000000, false, PM::kStairsUp},
      {0x1 | 0x20000000 | 0x8, false, PM::kStairsDown},
      {0x10000000, false, PM::kIdle},  // on stairs without moving
      {0x400, false, PM::kIdle},       // sneaking still
  };
  for (const auto& c : kCases)
    EXPECT_EQ(PM::DirectionOf(c.flags, c.firstPerson), c.expected) << std::hex << c.flags << " " << c.firstPerson;
}

// The stance picks the record group, the direction the record; the step runs from entry 0's
// speed at magnitude 0 to entry 1's at 1 (snapped on stairs), and the animation shown is
// entry 1 when sneaking or running.
TEST_F(PrimaryMoveTest, SpeedRecordsSetTheStepAndTheShownEntry) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  PM* walking = Walking(player);
  ASSERT_NE(walking, nullptr);
  const struct {
    std::uint32_t flags;
    std::int32_t stance;
    float magnitude;
    const char* entry0;
    const char* entry1;
    float share;  // of the way from entry 0's speed to entry 1's
    const char* shown;
  } kCases[] = {
      {0x1, 0, 0.0f, "/Movement/Walk/Forward", "/Movement/Run/Forward", 0.0f, "/Movement/Walk/Forward"},
      {0x1, 0, 1.0f, "/Movement/Walk/Forward", "/Movement/Run/Forward", 1.0f, "/Movement/Run/Forward"},
      {0x1, 0, 0.25f, "/Movement/Walk/Forward", "/Movement/Run/Forward", 0.25f, "/Movement/Walk/Forward"},
      {0x1 | 0x4, 0, 0.0f, "/Movement/Walk/Backwards", "/Movement/Run/Backwards", 0.0f, "/Movement/Walk/Backwards"},
      {0x8, 0, 0.0f, "/Movement/Walk/Left", "/Movement/Run/Left", 0.0f, "/Movement/Walk/Left"},
      {0x1 | 0x10, 0, 1.0f, "/Movement/Walk/ForwardRight", "/Movement/Run/Forward45Right", 1.0f,
       "/Movement/Run/Forward45Right"},
      {0x1 | 0x4 | 0x8, 0, 0.0f, "/Movement/Walk/BackwardsLeft", "/Movement/Run/Backward45Left", 0.0f,
       "/Movement/Walk/BackwardsLeft"},
      {0x1, 0x800, 0.0f, "/Crouch/Forward", "/Sneak/Forward", 0.0f, "/Crouch/Forward"},
      {0x1 | 0x400, 0x800, 0.0f, "/Crouch/Forward", "/Sneak/Forward", 0.0f, "/Sneak/Forward"},
      {0x1 | 0x10, 0x20, 0.5f, "/Crouch/Forward45Right", "/Sneak/Forward45Right", 0.5f, "/Sneak/Forward45Right"},
      {0x1 | 0x800, 0, 1.0f, "/Drag/Forward", "/Drag/Forward", 0.0f, "/Drag/Forward"},
      {0x1 | 0x4 | 0x10 | 0x800, 0x800, 0.0f, "/Drag/Backward45Right", "/Drag/Backward45Right", 0.0f,
       "/Drag/Backward45Right"},
  };
  for (const auto& c : kCases) {
    player->m_nStanceFlags = c.stance;
    SetInput(player, c.flags, Ahead(player), c.magnitude);
    // A drag begins with its start, which plays to its end (25 frames) first.
    const int frames = (c.flags & 0x800) ? 40 : 2;
    for (int i = 0; i < frames; ++i) Frame(player);
    ASSERT_NE(walking->GetSpeedRecord(), nullptr);
    ZMat3 rotation;
    ZVec3 position, step, turn;
    player->GetViewTransform(rotation, position);
    walking->GetMovementInput(rotation, position, step, turn);
    const float expected = SpeedOf(c.entry0) + (SpeedOf(c.entry1) - SpeedOf(c.entry0)) * c.share;
    EXPECT_NEAR(ZVec3::Length(step), expected, 1e-4f) << c.entry0 << " " << c.magnitude;
    EXPECT_EQ(Shown(player), c.shown) << std::hex << c.flags << " " << c.stance;
  }

  // Setting off with a body after standing starts with the drag start, which plays once; the
  // drag's own animation follows. Stopping ends the start at once.
  player->m_nStanceFlags = 0;
  for (int i = 0; i < 2; ++i) {
    SetInput(player, 0x800, ZVec3{0.0f, 0.0f, 0.0f}, 0.0f);
    for (int f = 0; f < 10; ++f) Frame(player);
    SetInput(player, 0x1 | 0x800, Ahead(player), 0.0f);
    Frame(player);
    EXPECT_EQ(walking->GetTransition(), PM::kDragStart);
    EXPECT_EQ(Shown(player), "/Drag/DragStartForward");
  }
  for (int f = 0; f < 40; ++f) Frame(player);
  EXPECT_EQ(walking->GetTransition(), PM::kTransitionNone);
  EXPECT_EQ(Shown(player), "/Drag/Forward");
  SetInput(player, 0x800, ZVec3{0.0f, 0.0f, 0.0f}, 0.0f);
  for (int f = 0; f < 2; ++f) Frame(player);
  SetInput(player, 0x1 | 0x800, Ahead(player), 0.0f);
  Frame(player);
  EXPECT_EQ(walking->GetTransition(), PM::kTransitionNone);  // a short halt: no new start
  SetInput(player, 0x1 | 0x800, Ahead(player), 0.0f);
  Frame(player);
  SetInput(player, 0x800, ZVec3{0.0f, 0.0f, 0.0f}, 0.0f);
  for (int f = 0; f < 10; ++f) Frame(player);
  SetInput(player, 0x1 | 0x800, Ahead(player), 0.0f);
  Frame(player);
  ASSERT_EQ(walking->GetTransition(), PM::kDragStart);
  SetInput(player, 0x800, ZVec3{0.0f, 0.0f, 0.0f}, 0.0f);
  Frame(player);
  EXPECT_EQ(walking->GetTransition(), PM::kTransitionNone);

  // On stairs the magnitude snaps: a walk up to 0.8, a run above it, never a blend.
  const struct {
    std::uint32_t stairs;
    float magnitude;
    const char* entry;
  } kStairs[] = {
      {0x10000000, 0.7f, "/Movement/Walk/Stairs_Up"},
      {0x10000000, 0.9f, "/Movement/Run/Stairs_Up"},
      {0x20000000, 0.5f, "/Movement/Walk/Stairs_Down"},
      {0x20000000, 0.85f, "/Movement/Run/Stairs_Down"},
  };
  player->m_nStanceFlags = 0;
  for (const auto& c : kStairs) {
    SetInput(player, 0x1 | c.stairs, Ahead(player), c.magnitude);
    ZMat3 rotation;
    ZVec3 position, step, turn;
    player->GetViewTransform(rotation, position);
    walking->GetMovementInput(rotation, position, step, turn);
    EXPECT_NEAR(ZVec3::Length(step), SpeedOf(c.entry), 1e-4f) << c.entry;
  }
}

// Standing, walking, running and standing again: the player moves at each entry's pace and
// shows the entry, then the idle pose.
TEST_F(PrimaryMoveTest, StandWalkRunStand) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  PM* walking = Walking(player);
  const ZVec3 ahead = Ahead(player);
  Frame(player);
  EXPECT_EQ(player->GetMovementModeId(), 3);
  EXPECT_EQ(Shown(player), "/Movement/Ambient/Do_Nothing");

  const struct {
    std::uint32_t flags;
    float magnitude;
    const char* shown;
    float speed;  // units a tick
  } kSteps[] = {
      {0x1, 0.0f, "/Movement/Walk/Forward", SpeedOf("/Movement/Walk/Forward")},
      {0x1, 1.0f, "/Movement/Run/Forward", SpeedOf("/Movement/Run/Forward")},
      {0, 0.0f, "/Movement/Ambient/Do_Nothing", 0.0f},
  };
  for (const auto& s : kSteps) {
    SetInput(player, s.flags, ahead, s.magnitude);
    Frame(player);
    const ZVec3 before = Position(player);
    float phase = walking->GetPhase();
    for (int i = 0; i < 10; ++i) {
      Frame(player);
      if (s.flags) {
        EXPECT_NE(walking->GetPhase(), phase) << s.shown;  // the cycle runs with the distance
        phase = walking->GetPhase();
      }
    }
    EXPECT_NEAR(Flat(Position(player), before), s.speed * 2.0f * 10.0f, 0.05f) << s.shown;
    EXPECT_EQ(Shown(player), s.shown);
    EXPECT_EQ(walking->GetTransition(), PM::kTransitionNone);
  }
}

// Crouching from standing still plays the crouching transition, which carries the player
// until its end and then shows the crouched pose; crouching while walking plays none; standing
// up plays its own.
TEST_F(PrimaryMoveTest, CrouchAndStandUpPlayTheirTransitionsOnlyFromStandingStill) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  PM* walking = Walking(player);
  Frame(player);
  player->m_nStanceFlags = 0x800;
  Frame(player);
  EXPECT_EQ(walking->GetTransition(), PM::kCrouching);
  EXPECT_EQ(Shown(player), "/Transitions/Crouch_to_stand");
  for (int i = 0; i < 40 && walking->GetTransition() != PM::kTransitionNone; ++i) Frame(player);
  EXPECT_EQ(walking->GetTransition(), PM::kTransitionNone);
  Frame(player);
  EXPECT_EQ(Shown(player), "/Crouch/Ambient");
  EXPECT_EQ(walking->GetSizeClass(), PM::kSizeCrouched);
  EXPECT_EQ(player->GetCollisionHalfSize().y, 60.0f);

  player->m_nStanceFlags = 0;
  Frame(player);
  EXPECT_EQ(walking->GetTransition(), PM::kStandingUp);
  EXPECT_EQ(Shown(player), "/Transitions/Stand_To_Crouch");
  // Movement input ends it at once.
  SetInput(player, 0x1, Ahead(player), 0.0f);
  Frame(player);
  EXPECT_EQ(walking->GetTransition(), PM::kTransitionNone);
  EXPECT_EQ(Shown(player), "/Movement/Walk/Forward");

  // Crouching while walking: no transition.
  player->m_nStanceFlags = 0x800;
  Frame(player);
  EXPECT_EQ(walking->GetTransition(), PM::kTransitionNone);
  EXPECT_EQ(Shown(player), "/Crouch/Forward");
}

// A run stops with its animation only after more than a second of running, and when the
// player ran along his facing the frame before.
TEST_F(PrimaryMoveTest, RunStopNeedsASecondOfRunning) {
  for (const float seconds : {0.5f, 1.5f}) {
    ZVelmor3* player = MakePlayer(ZVec3{seconds * 1000.0f, 0.0f, 0.0f});
    ASSERT_NE(player, nullptr);
    PM* walking = Walking(player);
    SetInput(player, 0x100, ZVec3{0.0f, 0.0f, 0.0f}, 0.0f);
    Frame(player);
    SetInput(player, 0x1, Ahead(player), 1.0f);
    for (float t = 0.0f; t < seconds; t += 1.0f / 30.0f) Frame(player);
    SetInput(player, 0x80, ZVec3{0.0f, 0.0f, 0.0f}, 1.0f);
    Frame(player);
    const bool stops = seconds > 1.0f;
    EXPECT_EQ(walking->GetTransition(), stops ? PM::kStoppingRun : PM::kTransitionNone) << seconds;
    EXPECT_EQ(Shown(player), stops ? "/Movement/Run/Stop" : "/Movement/Ambient/Do_Nothing") << seconds;
    if (stops) { EXPECT_EQ(player->GetMovementSpeedPrc(), 0.0f); }
  }
}

// Walking into a wall: the player stays where he was and shows the idle pose.
TEST_F(PrimaryMoveTest, WalkingIntoAWallStopsAndShowsTheIdlePose) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  PM* walking = Walking(player);
  const ZVec3 ahead = Ahead(player);
  // A wall 45 units ahead of the player's box.
  AddWall(ZVec3{ahead.x * 120.0f, 100.0f, ahead.z * 120.0f},
          ZVec3{std::fabs(ahead.z) * 200.0f + 25.0f, 100.0f, std::fabs(ahead.x) * 200.0f + 25.0f});
  SetInput(player, 0x1, ahead, 1.0f);
  for (int i = 0; i < 60; ++i) Frame(player);
  const ZVec3 stopped = Position(player);
  Frame(player);
  EXPECT_TRUE(walking->IsBlocked());
  EXPECT_LT(Flat(Position(player), stopped), 1e-3f);
  EXPECT_EQ(Shown(player), "/Movement/Ambient/Do_Nothing");
  // Into the wall at a slant: what the wall would let him slide is less than a fifth of the
  // step, and he stays where he stood.
  const float slant = 0.15f;
  const ZVec3 across{-ahead.z, 0.0f, ahead.x};
  const ZVec3 slanted{ahead.x + across.x * slant, 0.0f, ahead.z + across.z * slant};
  SetInput(player, 0x1, slanted, 1.0f);
  for (int i = 0; i < 5; ++i) Frame(player);
  EXPECT_TRUE(walking->IsBlocked());
  EXPECT_LT(Flat(Position(player), stopped), 1e-3f);

  // Turning away, he walks on.
  SetInput(player, 0x1 | 0x4, ZVec3{-ahead.x, 0.0f, -ahead.z}, 0.0f);
  Frame(player);
  Frame(player);
  EXPECT_FALSE(walking->IsBlocked());
  EXPECT_EQ(Shown(player), "/Movement/Walk/Backwards");
}

// Crouching under a low ceiling sets the forced crouch; releasing crouch there keeps the
// player crouched and plays no standing-up transition.
TEST_F(PrimaryMoveTest, ALowCeilingKeepsThePlayerCrouched) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  PM* walking = Walking(player);
  Frame(player);
  player->m_nStanceFlags = 0x800;
  for (int i = 0; i < 5; ++i) Frame(player);
  ASSERT_EQ(walking->GetSizeClass(), PM::kSizeCrouched);
  // A ceiling comes down to 150 above the floor: the crouched box fits, the standing one not.
  AddWall(ZVec3{0.0f, 175.0f, 0.0f}, ZVec3{300.0f, 25.0f, 300.0f});
  player->m_nStanceFlags = 0;
  for (int i = 0; i < 5; ++i) Frame(player);
  EXPECT_EQ(walking->GetSizeClass(), PM::kSizeCrouched);
  EXPECT_EQ(player->GetCollisionHalfSize().y, 60.0f);
  EXPECT_NE(walking->GetTransition(), PM::kStandingUp);

  // A player standing when a ceiling comes down to 150 crouches under it: the forced crouch
  // bits hold him down once crouch is released, and he does not stand up.
  ZVelmor3* other = MakePlayer(ZVec3{1000.0f, 0.0f, 0.0f});
  ASSERT_NE(other, nullptr);
  PM* otherWalking = Walking(other);
  Frame(other);
  AddWall(ZVec3{1000.0f, 175.0f, 0.0f}, ZVec3{300.0f, 25.0f, 300.0f});
  other->m_nStanceFlags = 0x800;
  for (int i = 0; i < 40; ++i) Frame(other);
  EXPECT_EQ(otherWalking->GetSizeClass(), PM::kSizeCrouched);
  EXPECT_TRUE(otherWalking->DoesNotFit());
  EXPECT_EQ(other->m_nStanceFlags & 0x80020, 0x80020);
  other->m_nStanceFlags &= ~0x800;
  Frame(other);
  EXPECT_EQ(otherWalking->GetTransition(), PM::kTransitionNone);
  EXPECT_EQ(otherWalking->GetSizeClass(), PM::kSizeCrouched);
  EXPECT_EQ(Shown(other), "/Crouch/Ambient");
}

// A game saved mid-stride loads and goes on as the saved one did: the same positions and
// animation phases frame after frame.
TEST_F(PrimaryMoveTest, AGameSavedMidStrideGoesOnIdentically) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  const ZVec3 ahead = Ahead(player);
  // Running through a turn, so that the head look is under way too.
  player->m_fBodyTurnRate = 45.0f;
  SetInput(player, 0x1 | 0x8 | 0x20, ZVec3{ahead.x, 0.0f, ahead.z}, 0.6f);
  for (int i = 0; i < 7; ++i) Frame(player);
  ZMat3 rotation;
  ZVec3 position;
  hero->m_pBaseGeom->GetWorldTransform(rotation, position);
  const EngineTicks savedAt = scene->now;
  const ZVec3 lastPosition = player->m_vLastPosition;
  ASSERT_GT(player->m_fSpeed, 0.0f);
  const std::vector<std::uint8_t> bytes = SaveOf(*player, 1, kSaveGamePlayerSpeed);

  struct Sample {
    ZVec3 position;
    float phase;
    std::string shown;
    float headLook;
  };
  const auto run = [&](std::vector<Sample>& out) {
    for (int i = 0; i < 20; ++i) {
      Frame(player, i % 3 ? 1.0f / 30.0f : 1.0f / 25.0f);
      out.push_back({Position(player), player->GetMovementPhase(), Shown(player), Walking(player)->GetHeadLookTurn()});
    }
  };
  std::vector<Sample> first, second;
  run(first);

  // Back where it was saved: the clock, the place and the engine player's last position (not
  // the walking state's), his speed that of a player just made; then the save, which brings
  // the speed the first frame's head look and crowd push go by.
  player->SetStateFlags(0);
  player->SetMovementSpeedPrc(0.0f);
  for (int i = 0; i < 3; ++i) Frame(player);
  scene->now = savedAt;
  player->m_LastFrameTicks = savedAt;
  player->m_vLastPosition = lastPosition;
  player->m_fSpeed = 0.0f;
  hero->m_pBaseGeom->SetWorldTransform(rotation, position);
  ASSERT_TRUE(LoadInto(*player, bytes));
  SetInput(player, 0x1 | 0x8 | 0x20, ZVec3{ahead.x, 0.0f, ahead.z}, 0.6f);
  run(second);
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].position.x, second[i].position.x) << i;
    EXPECT_EQ(first[i].position.z, second[i].position.z) << i;
    EXPECT_EQ(first[i].phase, second[i].phase) << i;
    EXPECT_EQ(first[i].shown, second[i].shown) << i;
    EXPECT_EQ(first[i].headLook, second[i].headLook) << i;
  }
  EXPECT_NE(first.front().headLook, 0.0f) << "saved while the head looks into the turn";
  EXPECT_EQ(first.back().shown, "/Movement/Run/Forward45Left");
}

// Boids ahead of the step slow it by their nearness (to no less than 0.4 of it); boids behind,
// and those of the kinds left out of pushing, do not.
TEST_F(PrimaryMoveTest, BoidsAheadSlowTheStep) {
  ScopedGameData gameData;
  gameData.data.SetBoidManager(std::make_unique<ZBoidList>());
  ZBoidList& boids = *ZBoidList::Scene();
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  const ZVec3 ahead = Ahead(player);
  const float perFrame = SpeedOf("/Movement/Walk/Forward") * 2.0f;  // at 30 frames a second
  const struct {
    float along;  // ahead of the player (negative: behind)
    std::int32_t kind;
    float share;  // of the step made
  } kCases[] = {
      {1000.0f, ZBoid::kSteering, 1.0f},  // out of reach
      {30.0f, ZBoid::kSteering, 0.6f},
      {40.0f, ZBoid::kIdle, 0.8f},
      {10.0f, ZBoid::kSteering, 0.4f},   // nearer than 20: held at 0.4
      {30.0f, ZBoid::kNotPushed, 1.0f},  // kinds 2, 5 and 6 are left out
      {30.0f, ZBoid::kInactive, 1.0f},
      {30.0f, ZBoid::kNoClamp, 1.0f},
      {-30.0f, ZBoid::kSteering, 1.0f},  // behind
  };
  SetInput(player, 0x1, ahead, 0.0f);
  for (int i = 0; i < 3; ++i) Frame(player);
  std::int32_t id = 100;
  for (const auto& c : kCases) {
    const ZVec3 at = Position(player);
    ZBoid boid(id++, at.x + ahead.x * c.along, 0.0f, at.z + ahead.z * c.along);
    boid.m_eState = c.kind;
    boids.Append(&boid);
    Frame(player);
    boids.Remove(&boid);
    // The frame's clock step is whole ticks of 1/1024 s.
    EXPECT_NEAR(Flat(Position(player), at) / perFrame, c.share, 5e-3f) << c.along << " " << c.kind;
  }
}

// The look record of the player's animation controller: yaw, pitch, share, weight, mode.
struct Look {
  float yaw, pitch, share, weight;
  std::uint32_t mode;
};
Look LookOf(ZVelmor3* player) {
  const float* r = player->GetController()->m_Records[ZLnkAnimController::kLookAtRecord];
  Look look{r[0], r[1], r[2], r[ZLnkAnimController::kLookAtWeight], 0};
  std::memcpy(&look.mode, &r[ZLnkAnimController::kLookAtFlags], sizeof look.mode);
  return look;
}

// Running through a turn the body leans into it and the head turns toward where the run bends:
// the turn value follows the lean target (speed x 0.002 x turn) by at most 0.8 a second and
// never past it. Walking, crouched, aiming, dragging or in first person, nothing turns the
// head; once the turn ends the look holds for four seconds and then lets go.
TEST_F(PrimaryMoveTest, ARunningTurnLeansAndTurnsTheHead) {
  const struct {
    const char* what;
    std::uint32_t flags;
    std::int32_t stance;
    float magnitude;
    bool aim;
    bool firstPerson;
    bool looks;
  } kCases[] = {
      {"running, turning left", 0x1 | 0x20, 0, 1.0f, false, false, true},
      {"running, turning right", 0x1 | 0x40, 0, 1.0f, false, false, true},
      {"walking", 0x1 | 0x20, 0, 0.0f, false, false, false},
      {"running straight", 0x1, 0, 1.0f, false, false, false},
      {"crouched", 0x1 | 0x20, PM::kStanceCrouched, 1.0f, false, false, false},
      {"dragging", 0x1 | 0x20 | 0x800, 0, 1.0f, false, false, false},
      {"aiming", 0x1 | 0x20, 0, 1.0f, true, false, false},
      {"first person", 0x1 | 0x20, 0, 1.0f, false, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ZVelmor3* player = MakePlayer();
    ASSERT_NE(player, nullptr);
    if (c.firstPerson) PutInFirstPerson(player);
    ASSERT_FALSE(HasFatalFailure());
    if (c.aim) {
      const ZVec3 target{0.0f, 100.0f, -500.0f};
      player->StartAimAtPoint(&target, 0.1f, nullptr);
    }
    ZWQ3MovementPrimaryMove* walking = Walking(player);
    player->m_fBodyTurnRate = 45.0f;  // degrees a tick: the turn value takes frames to follow
    float previous = 0.0f;
    for (int i = 0; i < 30; ++i) {
      SetInput(player, c.flags, Ahead(player), c.magnitude);
      player->m_nStanceFlags = c.stance;
      Frame(player);
      const float value = walking->GetHeadLookTurn();
      const float target = player->GetSpeed() * 0.002f * 45.0f * 3.14159265f / 180.0f;
      EXPECT_LE(std::fabs(value - previous), 0.8f / 30.0f + 1e-5f) << i;
      EXPECT_LE(std::fabs(value), target + 1e-5f) << i;
      previous = value;
    }
    const Look look = LookOf(player);
    if (!c.looks) {
      EXPECT_EQ(walking->GetHeadLookTurn(), 0.0f);
      EXPECT_EQ(look.weight, 0.0f);
      player->m_pCamera = nullptr;
      continue;
    }
    const float sign = (c.flags & 0x20) ? -1.0f : 1.0f;
    EXPECT_GT(walking->GetHeadLookTurn() * sign, 0.01f);
    EXPECT_EQ(look.mode, 130u);
    EXPECT_FLOAT_EQ(look.share, 0.7f);
    EXPECT_FLOAT_EQ(look.weight, 1.0f);
    // The look target lies on the side the run bends to: left of a left turn, where the
    // angle from straight ahead is positive.
    EXPECT_LT(look.yaw * sign, 0.0f) << "the head turns the way the run bends";
    EXPECT_LT(std::fabs(look.yaw), 0.5f);
    const float* lean = player->GetController()->m_fLean;
    EXPECT_GT(std::hypot(lean[0], lean[1]), 0.0f);

    // The turn ends: the value returns to 0, the look holds four seconds, then lets go.
    for (int i = 0; i < 30 * 3; ++i) {
      SetInput(player, 0x1, Ahead(player), 1.0f);
      Frame(player);
    }
    EXPECT_EQ(walking->GetHeadLookTurn(), 0.0f);
    EXPECT_FLOAT_EQ(LookOf(player).weight, 1.0f) << "held";
    for (int i = 0; i < 30 * 2; ++i) {
      SetInput(player, 0x1, Ahead(player), 1.0f);
      Frame(player);
    }
    EXPECT_EQ(LookOf(player).weight, 0.0f) << "let go";
  }
}

// Standing with a weapon raised shows the shoot pose from its first frame; it stays for 204
// ticks after the aim ends, then the idle pose returns. No pose without a weapon, in the scope
// view, crouched or in first person.
TEST_F(PrimaryMoveTest, TheShootPoseShowsWhileAimingAndAMomentAfter) {
  const struct {
    const char* what;
    bool weapon, scope, firstPerson;
    std::int32_t stance;
    const char* shown;
  } kCases[] = {
      {"aiming a weapon", true, false, false, 0, "/Weapon/ShootPoseGun"},
      {"aiming empty-handed", false, false, false, 0, "/Movement/Ambient/Do_Nothing"},
      {"in the scope view", true, true, false, 0, "/Movement/Ambient/Do_Nothing"},
      {"crouched", true, false, false, PM::kStanceCrouched, "/Crouch/Ambient"},
      {"in first person", true, false, true, 0, "/Movement/Ambient/Do_Nothing"},
  };
  int made = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ZVelmor3* player = MakePlayer();
    ASSERT_NE(player, nullptr);
    if (c.firstPerson) PutInFirstPerson(player);
    ASSERT_FALSE(HasFatalFailure());
    if (c.weapon) {
      const std::string name = "Gun" + std::to_string(made++);
      ZItemWeapon* gun = MakeWeapon(name.c_str(), 10, 10);
      ASSERT_NE(gun, nullptr);
      player->AttachToHand(player->GetRightHandIK(), GetRefFromGeom(gun));
      ASSERT_EQ(player->GetRightHandWeapon(), gun);
    }
    player->m_bScopeActive = c.scope;
    player->m_nStanceFlags = c.stance;
    SetInput(player, 0, ZVec3{}, 0.0f);
    Frame(player);
    EXPECT_EQ(Shown(player), c.stance ? "/Crouch/Ambient" : "/Movement/Ambient/Do_Nothing") << "before aiming";
    const ZVec3 target{0.0f, 100.0f, -500.0f};
    player->StartAimAtPoint(&target, 0.1f, nullptr);
    ASSERT_TRUE(player->IsAiming());
    Frame(player);
    EXPECT_EQ(Shown(player), c.shown);
    if (std::string(c.shown) != "/Weapon/ShootPoseGun") {
      player->m_pCamera = nullptr;
      continue;
    }
    EXPECT_EQ(player->GetMovementPhase(), 0.0f) << "the pose starts at its first frame";
    Frame(player);
    EXPECT_GT(player->GetMovementPhase(), 0.0f) << "and runs on";

    // The aim ends: the pose holds 204 ticks, then the idle pose returns.
    player->DisableAim();
    ASSERT_FALSE(player->IsAiming());
    const EngineTicks aimEnded = scene->now;
    Frame(player, 0.1f);
    EXPECT_EQ(Shown(player), "/Weapon/ShootPoseGun") << "held";
    while (scene->now - aimEnded <= 204) Frame(player, 0.05f);
    Frame(player, 0.05f);
    EXPECT_EQ(Shown(player), "/Movement/Ambient/Do_Nothing") << "let go";
    EXPECT_FALSE(Walking(player)->IsShootPoseLatched());
  }
}

// Riding an elevator, the idle characters riding it are avoided wherever their boids stand
// (each once, at most 15 boids in all, the first 20 riders looked at); outside an elevator
// only the boids within 100 on the ground count.
TEST_F(PrimaryMoveTest, ElevatorRidersJoinTheAvoidedBoids) {
  ScopedGameData gameData;
  gameData.data.SetBoidManager(std::make_unique<ZBoidList>());
  ZBoidList& boids = *ZBoidList::Scene();
  ZVelmor3* player = MakePlayer();
  PlayerSetup riderSetup;
  riderSetup.group = "Cabin";
  riderSetup.feet = ZVec3{2000.0f, 0.0f, 0.0f};
  ZVelmor3* rider = MakePlayerOf(riderSetup);
  PlayerSetup strangerSetup;
  strangerSetup.group = "Other";
  strangerSetup.feet = ZVec3{-2000.0f, 0.0f, 0.0f};
  ZVelmor3* stranger = MakePlayerOf(strangerSetup);
  PlayerSetup lonerSetup;
  lonerSetup.group = "Loner";
  lonerSetup.feet = ZVec3{0.0f, 0.0f, 2000.0f};
  ZVelmor3* loner = MakePlayerOf(lonerSetup);  // in no elevator
  ASSERT_TRUE(player && rider && stranger && loner);
  const ZGEOMREF elevator = GetRefFromGeom(hero), otherElevator = GetRefFromGeom(root);
  rider->m_rElevator = elevator;
  stranger->m_rElevator = otherElevator;
  const ZVec3 at = Position(player);

  std::vector<std::unique_ptr<ZBoid>> made;
  const auto add = [&](float dx, ZVelmor3* owner, std::int32_t kind) {
    made.push_back(std::make_unique<ZBoid>(1000 + std::int32_t(made.size()), at.x + dx, 0.0f, at.z));
    made.back()->SetOwner(owner);
    made.back()->m_eState = kind;
    boids.Append(made.back().get());
    return made.back().get();
  };
  ZBoid* near = add(60.0f, nullptr, ZBoid::kSteering);        // within reach
  ZBoid* farRider = add(300.0f, rider, ZBoid::kIdle);         // a rider out of reach
  ZBoid* nearRider = add(80.0f, rider, ZBoid::kIdle);         // a rider within reach: once
  add(400.0f, rider, ZBoid::kSteering);                       // a rider not of kind 1
  add(500.0f, stranger, ZBoid::kIdle);                        // riding another elevator
  add(600.0f, nullptr, ZBoid::kIdle);                         // no one's, out of reach
  add(700.0f, loner, ZBoid::kIdle);                           // in no elevator, out of reach

  const ZBoid* found[PM::kMaxBoids];
  int count = Walking(player)->GatherBoids(at, found);
  EXPECT_EQ(std::vector<const ZBoid*>(found, found + count), (std::vector<const ZBoid*>{near, nearRider}))
      << "outside an elevator";

  player->m_rElevator = elevator;
  count = Walking(player)->GatherBoids(at, found);
  EXPECT_EQ(std::vector<const ZBoid*>(found, found + count), (std::vector<const ZBoid*>{near, nearRider, farRider}));

  // Twenty riders looked at already (none of them idle): the next is not.
  for (auto& boid : made) boids.Remove(boid.get());
  made.clear();
  for (int i = 0; i < PM::kMaxRiders; ++i) add(300.0f + float(i), rider, ZBoid::kSteering);
  add(400.0f, rider, ZBoid::kIdle);
  EXPECT_EQ(Walking(player)->GatherBoids(at, found), 0);
  // Many idle riders: no more than 15 boids in all.
  for (auto& boid : made) boids.Remove(boid.get());
  made.clear();
  for (int i = 0; i < 18; ++i) add(300.0f + float(i), rider, ZBoid::kIdle);
  EXPECT_EQ(Walking(player)->GatherBoids(at, found), PM::kMaxBoids);
  for (auto& boid : made) boids.Remove(boid.get());
}

class MissingAnimationsTest : public PrimaryMoveTest {
 protected:
  MissingAnimationsTest() : PrimaryMoveTest({"/Movement/Walk/Forward", "/Movement/Run/Forward", "/Crouch/Ambient"}) {}
};

// Animations missing from the player's set are reported when the state looks them up; the
// player still walks (at a set pace), crouches and stands, showing nothing new in their place.
TEST_F(MissingAnimationsTest, AreReportedAndThePlayerGoesOn) {
  ScopedLogCapture log;
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(log.Contains("3 of the walking state's " + std::to_string(PM::kAnimCount) +
                           " animations are missing, the first \"/Movement/Walk/Forward\""));
  PM* walking = Walking(player);
  Frame(player);
  const ZVec3 before = Position(player);
  SetInput(player, 0x1, Ahead(player), 0.0f);
  for (int i = 0; i < 10; ++i) Frame(player);
  EXPECT_NEAR(Flat(Position(player), before), 20.0f, 0.25f);  // a unit a tick
  EXPECT_EQ(Shown(player), "/Movement/Ambient/Do_Nothing");   // the last shown stays
  SetInput(player, 0x1, Ahead(player), 1.0f);
  Frame(player);
  SetInput(player, 0, ZVec3{0.0f, 0.0f, 0.0f}, 0.0f);
  player->m_nStanceFlags = 0x800;
  for (int i = 0; i < 40; ++i) Frame(player);
  EXPECT_EQ(walking->GetSizeClass(), PM::kSizeCrouched);
  EXPECT_EQ(walking->GetTransition(), PM::kTransitionNone);
}

}  // namespace
}  // namespace vq::test
