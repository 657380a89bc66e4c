// The walking state: the direction and speed record the input picks, the animation shown, the
// transitions, walking into walls and under low ceilings, and saved games.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/boids/ZBoid.h"
#include "engine/boids/ZBoidList.h"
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
    if (stops) EXPECT_EQ(player->GetMovementSpeedPrc(), 0.0f);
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
  SetInput(player, 0x1 | 0x8, ZVec3{ahead.x, 0.0f, ahead.z}, 0.6f);
  for (int i = 0; i < 7; ++i) Frame(player);
  ZMat3 rotation;
  ZVec3 position;
  hero->m_pBaseGeom->GetWorldTransform(rotation, position);
  const EngineTicks savedAt = scene->now;
  const ZVec3 lastPosition = player->m_vLastPosition;
  const std::vector<std::uint8_t> bytes = SaveOf(*player);

  struct Sample {
    ZVec3 position;
    float phase;
    std::string shown;
  };
  const auto run = [&](std::vector<Sample>& out) {
    for (int i = 0; i < 20; ++i) {
      Frame(player, i % 3 ? 1.0f / 30.0f : 1.0f / 25.0f);
      out.push_back({Position(player), player->GetMovementPhase(), Shown(player)});
    }
  };
  std::vector<Sample> first, second;
  run(first);

  // Back where it was saved: the clock, the place and the engine player's frame bookkeeping
  // (none of them the walking state's); then the save.
  player->SetStateFlags(0);
  player->SetMovementSpeedPrc(0.0f);
  for (int i = 0; i < 3; ++i) Frame(player);
  scene->now = savedAt;
  player->m_LastFrameTicks = savedAt;
  player->m_vLastPosition = lastPosition;
  hero->m_pBaseGeom->SetWorldTransform(rotation, position);
  ASSERT_TRUE(LoadInto(*player, bytes));
  SetInput(player, 0x1 | 0x8, ZVec3{ahead.x, 0.0f, ahead.z}, 0.6f);
  run(second);
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].position.x, second[i].position.x) << i;
    EXPECT_EQ(first[i].position.z, second[i].position.z) << i;
    EXPECT_EQ(first[i].phase, second[i].phase) << i;
    EXPECT_EQ(first[i].shown, second[i].shown) << i;
  }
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
