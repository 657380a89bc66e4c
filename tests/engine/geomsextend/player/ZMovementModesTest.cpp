/*
 * Drives the movement modes and their animation entries call by call on a fake player, with no
 * collision query attached, so results can be compared with numbers worked out by hand. A test
 * sets flags, ticks or frame time in the player, calls the mode, and reads the outputs or what the
 * player wrote down. Where animations are looked up by name, they are added before
 * ResolveAnimationIds runs. Modes keep phase, reference and keep-alive time between calls, so the
 * order of steps within a test matters. The last test sends that state through saved bytes, whole
 * and damaged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/geomsextend/player/ZMovementAnim.h"
#include "engine/geomsextend/player/ZMovementAnimation.h"
#include "engine/geomsextend/player/ZMovementBaseMove.h"
#include "engine/geomsextend/player/ZMovementFlags.h"
#include "engine/geomsextend/player/ZMovementStand.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/geomsextend/player/FakeMovementPlayer.h"

namespace vq {
namespace {

using test::FakeMovementPlayer;

ZMat3 MoveIdentity() {
  ZMat3 m;
  ZMat3::SetIdentity(m);
  return m;
}

// A player whose walk, run and side-step cycles have root motion of their own lengths.
void AddCycles(FakeMovementPlayer& player) {
  // A step's speed is the displacement's length over (frames - 1) x 2.4 ticks. This cycle gives 96
  // / 57.6 = 1.67 units a tick, the backward one 0.83, so a wrongly picked entry shows up as a
  // wrong speed.
  player.AddAnimation("/Movement/Walk/Forward", 25, ZVec3{0, 0, -96});
  player.AddAnimation("/Movement/Walk/Backwards", 25, ZVec3{0, 0, 48});
  player.AddAnimation("/Movement/Walk/Left", 25, ZVec3{60, 0, 0});
  // As long as the left cycle, so left and right are told apart by entry and direction, not by
  // speed.
  player.AddAnimation("/Movement/Walk/Right", 25, ZVec3{-60, 0, 0});
  player.AddAnimation("/Movement/Run/Forward", 13, ZVec3{0, 0, -144});
  // The motion runs along z although the expected step is diagonal: just the length of 120 is
  // taken from the cycle, while the direction comes from the input flags.
  player.AddAnimation("/Movement/Run/Left", 13, ZVec3{0, 0, -120});
  player.AddAnimation("/Movement/Run/Backwards", 13, ZVec3{0, 0, 72});
  player.AddAnimation("/Movement/Stand/Normal", 50, ZVec3{0, 0, 0});
  player.AddAnimation("/Movement/Sneak/Stand", 40, ZVec3{0, 0, 0});
}

TEST(ZMovementAnimTest, SpeedPhaseAndVariantsFollowTheAnimation) {
  FakeMovementPlayer player;
  player.AddAnimation("walk", 25, ZVec3{0, 0, 96});
  player.AddAnimation("still", 1, ZVec3{0, 0, 50});  // one frame: no cycle
  struct Case {
    const char* name;
    float speed;
    std::int32_t lastFrame;
    float phaseAfter;  // from 0.1, 1/60 s on
  };
  // The walk has 24 intervals of 2.4 ticks each, which is 25 frames a second at 60 ticks. In 1/60
  // s the phase gains 25 / 60 / 24 = 0.0174. With a last frame of 0 there is nothing to divide by,
  // so speed and phase are both 0.
  const Case cases[] = {
      {"walk", 96.0f / (24.0f * 2.4f), 24, 0.1f + 25.0f / 60.0f / 24.0f},
      {"still", 0.0f, 0, 0.0f},
      {"absent", 0.0f, 0, 0.0f},
  };
  for (const Case& c : cases) {
    ZMovementAnim entry;
    // An unknown name gives id -1, for which the player returns null; the entry then behaves like
    // the one-frame animation.
    entry.Set(player, player.LookupAnimationId(c.name));
    EXPECT_FLOAT_EQ(entry.m_fSpeed, c.speed) << c.name;
    EXPECT_EQ(entry.m_nLastFrame, c.lastFrame) << c.name;
    EXPECT_FLOAT_EQ(entry.AdvancePhase(0.1f, 1.0f / 60.0f), c.phaseAfter) << c.name;
  }

  // The stored animation serves until the phase wraps; then the id is resolved again.
  ZMovementAnim walk;
  walk.Set(player, player.LookupAnimationId("walk"));
  // Taken after Set, so that requests made by Set itself do not count.
  const int picks = player.picks;
  EXPECT_EQ(walk.GetAnimation(player, 0.5f, 1.0f / 60.0f), &player.headers[0]);
  EXPECT_EQ(player.picks, picks);
  // 0.995 + 0.0174 passes 1, which makes the entry ask the player once more; 0.5 above stays
  // inside the cycle and does not.
  EXPECT_EQ(walk.GetAnimation(player, 0.995f, 1.0f / 60.0f), &player.headers[0]);
  EXPECT_EQ(player.picks, picks + 1);
  // A kept id is never resolved again.
  ZMovementAnim kept;
  // The flag is combined with index 0, a valid animation, so the unchanged count is not due to a
  // bad id. The count covers Set as well as GetAnimation: neither may ask the player.
  kept.Set(player, ZAnimSlotId(ZMovementAnim::kKeepStored | 0));
  kept.GetAnimation(player, 0.999f, 1.0f);
  EXPECT_EQ(player.picks, picks + 1);
}

TEST(ZMovementBaseMoveTest, InputFlagsPickTheEntryAndTheStep) {
  FakeMovementPlayer player;
  AddCycles(player);
  ZMovementBaseMove move(&player, movement::kMoveMode);
  move.ResolveAnimationIds();
  // Turned a quarter about y so that forward and right are not the world's axes.
  ZMat3 rotation;
  ZMat3::SetAxisAngle(rotation, 1.5707964f, ZVec3{0, 1, 0});
  const ZVec3 f = rotation.row0;
  // In the expected directions, walking forward goes along -row0 and a step to the left along
  // +row2.
  const ZVec3 x = rotation.row2;
  // 57.6 is 24 x 2.4 ticks for the 25-frame walks, and 28.8 below is 12 x 2.4 for the 13-frame
  // runs. That gives 1.67, 0.83 and 1.04 here, and 5, 4.17 and 2.5 for the runs.
  const float walk = 96.0f / 57.6f, back = 48.0f / 57.6f, side = 60.0f / 57.6f;
  const float run = 144.0f / 28.8f, runLeft = 120.0f / 28.8f, runBack = 72.0f / 28.8f;
  struct Case {
    std::uint32_t flags;
    int entry;  // -1: none
    ZVec3 direction;
    float speed;
    float turn;
  };
  // Turns are in radians a tick, 0.08726647 being 5 degrees. A turn made while walking keeps the
  // walk entry and still turns. Mirroring reverses the fixed side step's direction but not its
  // entry. A diagonal run has the cycle's speed in total, not along each axis.
  const Case cases[] = {
      {movement::kWalk, ZMovementBaseMove::kEntryWalkForward, {-f.x, -f.y, -f.z}, walk, 0},
      {movement::kWalk | movement::kBackward, ZMovementBaseMove::kEntryWalkBackward, f, back, 0},
      {movement::kRun, ZMovementBaseMove::kEntryRunForward, {-f.x, -f.y, -f.z}, run, 0},
      {movement::kRun | movement::kBackward, ZMovementBaseMove::kEntryRunBackward, f, runBack, 0},
      {movement::kRun | movement::kLeft,
       ZMovementBaseMove::kEntryRunLeft,
       {x.x - f.x, x.y - f.y, x.z - f.z},
       runLeft,
       0},
      {movement::kLeft, ZMovementBaseMove::kEntryWalkLeft, x, side, 0},
      {movement::kRight, ZMovementBaseMove::kEntryWalkRight, {-x.x, -x.y, -x.z}, side, 0},
      {movement::kSideStepLeft | movement::kSideStepFixed, ZMovementBaseMove::kEntrySideStepLeftFixed, x,
       6.0f, 0},
      {movement::kSideStepLeft | movement::kSideStepFixed | movement::kSideStepMirrored,
       ZMovementBaseMove::kEntrySideStepLeftFixed,
       {-x.x, -x.y, -x.z},
       6.0f,
       0},
      {movement::kSideStepRight | movement::kSideStepFixed,
       ZMovementBaseMove::kEntrySideStepRightFixed,
       {-x.x, -x.y, -x.z},
       6.0f,
       0},
      {movement::kTurnLeft, ZMovementBaseMove::kEntryTurnLeft, {0, 0, 0}, 0.0f, -0.08726647f},
      {movement::kTurnRight | movement::kWalk,
       ZMovementBaseMove::kEntryWalkForward,
       {-f.x, -f.y, -f.z},
       walk,
       0.08726647f},
      // The sneak table has no animations: one unit a tick.
      {movement::kWalk | movement::kSneak, ZMovementBaseMove::kEntrySneakFirst, {-f.x, -f.y, -f.z}, 1.0f, 0},
      {0, -1, {0, 0, 0}, 0.0f, 0},
  };
  for (const Case& c : cases) {
    player.flags = c.flags;
    ZVec3 step, turn;
    move.GetMovementInput(rotation, ZVec3{0, 0, 0}, step, turn);
    const ZMovementAnim* expected = c.entry < 0 ? nullptr : &move.GetEntry(c.entry);
    EXPECT_EQ(move.GetCurrentEntry(), expected) << std::hex << c.flags;
    EXPECT_NEAR(ZVec3::Length(step), c.speed, 1e-4f) << std::hex << c.flags;
    // Without a step there is no direction to compare, and the division by its length would give
    // no number.
    if (c.speed > 0.0f) {
      ZVec3 want = c.direction;
      // The diagonal is written as a plain sum of two axes, of length 1.41, so it is brought to
      // unit length before the dot product is read as a cosine.
      ZVec3::Normalize(want);
      EXPECT_NEAR(ZVec3::Dot(step, want) / ZVec3::Length(step), 1.0f, 1e-5f) << std::hex << c.flags;
    }
    EXPECT_FLOAT_EQ(turn.y, c.turn) << std::hex << c.flags;
  }
}

TEST(ZMovementBaseMoveTest, OneTickOfTurningTurnsFiveDegreesAndTheModeLivesOn102Ticks) {
  FakeMovementPlayer player;
  player.gravity = ZVec3{0, 0, 0};
  ZMovementBaseMove move(&player, movement::kMoveMode);
  move.ResolveAnimationIds();
  player.flags = movement::kTurnLeft;
  const ZMat3 start = MoveIdentity();
  ZMat3 turned;
  ZVec3 position, velocity{0, 0, 0};
  move.ComputeMovement(start, ZVec3{0, 0, 0}, turned, position, velocity);
  // Rounding can push the dot product just above 1, where acos gives no number; fmin keeps it in
  // range.
  EXPECT_NEAR(std::acos(std::fmin(1.0f, ZVec3::Dot(turned.row0, start.row0))), 0.08726647f, 1e-4f);
  // The turned rows must still be perpendicular and of unit length, or the error would build up
  // over many frames of turning.
  EXPECT_NEAR(ZVec3::Dot(turned.row0, turned.row2), 0.0f, 1e-6f);
  EXPECT_NEAR(ZVec3::Length(turned.row1), 1.0f, 1e-6f);

  struct Step {
    std::int32_t ticks;
    std::uint32_t flags;
    bool active;
  };
  // One mode runs through the whole table, so the rows depend on their order. Walking at 1000
  // keeps it active through 1101 and no longer at 1102; turning at 1200 does the same up to 1302.
  // The last row has sneak set at that very tick: sneaking alone is not movement and does not
  // renew the time.
  const Step steps[] = {{1000, 0, false},
                        {1000, movement::kWalk, true},
                        {1101, 0, true},
                        {1102, 0, false},
                        {1200, movement::kTurnRight, true},
                        {1301, 0, true},
                        {1302, movement::kSneak, false}};
  for (const Step& s : steps) {
    player.ticks = s.ticks;
    player.flags = s.flags;
    EXPECT_EQ(move.IsActive(start, ZVec3{0, 0, 0}, ZVec3{0, 0, 0}), s.active) << s.ticks;
  }
}

TEST(ZMovementBaseTest, FootstepsFallAtEachCrossingOfAQuarterAndThreeQuarters) {
  FakeMovementPlayer player;
  ZMovementBase mode(&player, movement::kStandMode);
  struct Case {
    float from, to;
    std::vector<int> feet;  // 0 first foot, 1 second
    std::uint32_t flags;
  };
  // Crossing 0.25 forwards sets down foot 1 and crossing 0.75 foot 0; crossed backwards, the feet
  // swap. A change of 0.5 or more counts as a jump and leaves nothing, though 0.2 to 0.7 passes a
  // quarter, while 0.2 to 0.69 is still a step.
  const Case cases[] = {
      {0.2f, 0.3f, {1}, movement::kWalk},
      {0.3f, 0.2f, {0}, movement::kWalk},
      {0.7f, 0.8f, {0}, movement::kWalk},
      {0.8f, 0.7f, {1}, movement::kWalk},
      {0.1f, 0.2f, {}, movement::kWalk},
      {0.2f, 0.7f, {}, movement::kWalk},  // a jump of 0.5
      {0.2f, 0.69f, {1}, movement::kWalk},
      {0.9f, 1.1f, {}, movement::kWalk},
      {0.2f, 0.3f, {}, movement::kWalk | movement::kNoFootsteps},
  };
  for (const Case& c : cases) {
    player.footsteps.clear();
    player.flags = c.flags;
    mode.UpdateFootsteps(c.from, c.to);
    EXPECT_EQ(player.footsteps, c.feet) << c.from << " -> " << c.to;
  }
  player.flags = movement::kRun;
  // This phase change crosses neither mark, so the running footprints are switched by the flags
  // and not by a footstep.
  mode.UpdateFootsteps(0.0f, 0.1f);
  EXPECT_TRUE(player.running);
  player.flags = movement::kRun | movement::kLeft;
  mode.UpdateFootsteps(0.0f, 0.1f);
  // The flag was true from the call before, so the mode has to switch it off, not just leave it
  // alone.
  EXPECT_FALSE(player.running) << "only running alone leaves running footprints";
}

TEST(ZMovementStandTest, TheStandFitsTheStateAndItsPhaseRunsOn) {
  FakeMovementPlayer player;
  AddCycles(player);
  ZMovementStand stand(&player, movement::kStandMode);
  stand.ResolveAnimationIds();
  struct Case {
    std::uint32_t flags;
    bool talking;
    const char* animation;  // null: none
  };
  // Talking overrides sneaking and brings back the normal stand. Dragging goes before sneaking:
  // with both set, the sneak stand is not used as a substitute even though it exists.
  const Case cases[] = {
      {0, false, "/Movement/Stand/Normal"},
      {movement::kSneak, false, "/Movement/Sneak/Stand"},
      {movement::kSneak, true, "/Movement/Stand/Normal"},
      {movement::kDrag | movement::kSneak, false, nullptr},  // no drag stand: no animation, phase 0
  };
  for (const Case& c : cases) {
    player.flags = c.flags;
    player.talking = c.talking;
    stand.SetPhase(0.5f);
    // A deliberately non-null start value: if SelectAnimation left the pointer untouched, the null
    // check below would fail. It is compared but not dereferenced here.
    const Animation::Header* animation = reinterpret_cast<const Animation::Header*>(1);
    std::uint32_t playFlags = 0;
    const ZMat3 r = MoveIdentity();
    const float phase = stand.SelectAnimation(animation, r, ZVec3{}, r, ZVec3{}, playFlags);
    if (!c.animation) {
      EXPECT_EQ(animation, nullptr);
      EXPECT_EQ(phase, 0.0f);
      // The remaining checks look the animation up by name, and this case has none.
      continue;
    }
    EXPECT_EQ(animation, player.GetAnimation(player.LookupAnimationId(c.animation))) << c.animation;
    // The body does not move, yet the phase must: for the 50-frame stand one tick adds about 25 /
    // 60 / 49 = 0.0085.
    EXPECT_GT(phase, 0.5f) << c.animation;
  }
}

TEST(ZMovementAnimationTest, RootMotionMovesThePlayerAndAPausedFrameGivesNoSpeed) {
  FakeMovementPlayer player;
  ZMovementAnimation mode(&player, movement::kAnimationMode);
  EXPECT_FALSE(mode.IsEnabled());
  // A desired direction does not enable the mode; it needs root motion from the player.
  EXPECT_FALSE(mode.IsActive(MoveIdentity(), ZVec3{}, ZVec3{1, 0, 0}));
  player.rootMotion = true;
  ZMat3::SetAxisAngle(player.rootRotation, 0.2f, ZVec3{0, 1, 0});
  player.rootPosition = ZVec3{0.0f, 0.0f, 6.0f};
  ZMat3 facing;
  ZMat3::SetAxisAngle(facing, 1.5707964f, ZVec3{0, 1, 0});
  const ZVec3 start{10.0f, 0.0f, 0.0f};
  struct Case {
    float frameTime;
    float timeStep;  // the mode's own, 0: the frame's
    float share;     // of the root delta applied
  };
  // The share is the mode's own time step over the frame time: 1/60 in a frame of 1/30 applies
  // half, which is 3 of the 6 units and 0.1 of the 0.2 rad. In a paused frame the whole delta is
  // still applied.
  const Case cases[] = {{1.0f / 60.0f, 0.0f, 1.0f}, {1.0f / 30.0f, 1.0f / 60.0f, 0.5f}, {0.0f, 0.0f, 1.0f}};
  for (const Case& c : cases) {
    player.frameTime = c.frameTime;
    mode.SetTimeStep(c.timeStep);
    ZMat3 rotation;
    // Starts at a value no case expects, so a velocity that was not written is noticed.
    ZVec3 position, velocity{7, 7, 7};
    mode.Move(facing, start, rotation, position, velocity);
    ZVec3 expected;
    // The root delta is given in the player's own frame, so it is turned by the facing before the
    // start is added.
    ZMat3::RotateVec(expected, ZVec3{0.0f, 0.0f, 6.0f * c.share}, facing);
    ZVec3::AddTo(expected, start);
    EXPECT_NEAR(ZVec3::Distance(position, expected), 0.0f, 1e-4f) << c.frameTime;
    EXPECT_NEAR(ZVec3::AngleBetween(rotation.row0, facing.row0), 0.2f * c.share, 1e-3f) << c.frameTime;
    EXPECT_TRUE(std::isfinite(velocity.x) && std::isfinite(velocity.y) && std::isfinite(velocity.z));
    if (c.frameTime > 0.0f) {
      // Velocity is per tick, and the frame time times 60 is the number of ticks: 6 / 1 = 6 in the
      // first case, 3 / 2 = 1.5 in the second.
      EXPECT_NEAR(ZVec3::Length(velocity), 6.0f * c.share / (c.frameTime * 60.0f), 1e-4f);
    } else {
      EXPECT_TRUE(ZVec3::IsZero(velocity)) << "a paused frame";
    }
  }
}

// The fake's root track turns 0.1 rad a frame about y and runs 4 units a frame along -z.
TEST(ZMovementBaseTest, FollowingAReferenceAnimationCarriesItsRootMotionIntoThePlayersFrame) {
  FakeMovementPlayer player;
  player.AddAnimation("vault", 20, ZVec3{0, 0, 0});
  ZMovementBase mode(&player, movement::kStandMode);
  // The reference is taken at frame 2, where the fake's track stands at a turn of 0.2 rad and z =
  // -8.
  mode.SetReferenceAnimation(&player.headers[0], 2.0f);
  ZMat3 facing;
  ZMat3::SetAxisAngle(facing, 1.5707964f, ZVec3{0, 1, 0});
  const ZVec3 start{10.0f, 5.0f, -3.0f};
  ZMat3 rotation;
  ZVec3 position, displacement;
  // Frame 5 of the track is at 0.5 rad and z = -20, so relative to the reference the player turns
  // 0.3 rad and moves 12 units.
  mode.FollowReferenceAnimation(&player.headers[0], 5.0f, facing, start, rotation, position, displacement, 0);
  // 12 units along -z of the reference frame (turned 0.2), carried into the player's frame.
  ZMat3 reference;
  ZMat3::SetAxisAngle(reference, 0.2f, ZVec3{0, 1, 0});
  ZVec3 local, expected;
  ZMat3::InvRotateVec(local, ZVec3{0.0f, 0.0f, -12.0f}, reference);
  ZMat3::RotateVec(expected, local, facing);
  ZVec3::AddTo(expected, start);
  EXPECT_NEAR(ZVec3::Distance(position, expected), 0.0f, 1e-4f);
  EXPECT_NEAR(ZVec3::Length(displacement), 12.0f, 1e-4f);
  EXPECT_NEAR(ZVec3::AngleBetween(rotation.row0, facing.row0), 0.3f, 1e-4f);
  // The reference moved on: the next frame follows from frame 5.
  mode.FollowReferenceAnimation(&player.headers[0], 6.0f, rotation, position, rotation, position, displacement, 0);
  // From frame 5 to 6 is 4 units; measured from the old reference at frame 2 it would be 16.
  EXPECT_NEAR(ZVec3::Length(displacement), 4.0f, 1e-4f);
  // Without an animation the reference is the identity at the origin.
  mode.SetReferenceAnimation(nullptr, 0.0f);
  EXPECT_TRUE(ZVec3::IsZero(mode.GetReferencePosition()));
  // Row 0 is the forward axis in this matrix layout, so the identity has its 1 in row0.z, not in
  // row0.x.
  EXPECT_EQ(mode.GetReferenceRotation().row0.z, 1.0f);
}

TEST(ZMovementBaseTest, OtherPlayersPushThePlayerOutOfTheirWidth) {
  FakeMovementPlayer player;
  ZMovementBase mode(&player, movement::kStandMode);
  struct Case {
    ZVec3 other;
    ZVec3 expected;
  };
  // Half width 35: at 20 away the push is 20 x (15 / 17.5).
  const Case cases[] = {
      {{-20, 0, 0}, {20.0f * 15.0f / 17.5f, 0, 0}},
      {{-20, 150, 0}, {20.0f * 15.0f / 17.5f, 0, 0}},  // within twice its half height
      {{-20, 250, 0}, {0, 0, 0}},                      // above it
      {{-40, 0, 0}, {0, 0, 0}},                        // beyond its width
  };
  for (const Case& c : cases) {
    player.others = {{c.other, 35.0f, 100.0f}};
    const ZMat3 r = MoveIdentity();
    ZMat3 r2 = r;
    ZVec3 p{0, 0, 0}, v{0, 0, 0};
    mode.ResolveCollisions(r, ZVec3{0, 0, 0}, r2, p, v);
    EXPECT_NEAR(p.x - c.expected.x, 0.0f, 1e-4f) << c.other.x << "," << c.other.y;
    EXPECT_NEAR(p.y, 0.0f, 1e-6f);
  }
}

TEST(ZMovementBaseTest, SavedModesComeBackAndDamagedOnesAreRefused) {
  FakeMovementPlayer player;
  player.AddAnimation("reference", 10, ZVec3{0, 0, 0});
  ZMovementBaseMove saved(&player, movement::kMoveMode);
  saved.SetPhase(0.375f);
  saved.SetTimeStep(1.0f / 30.0f);
  saved.SetReferenceAnimation(&player.headers[0], 3.0f);
  player.ticks = 500;
  player.flags = movement::kWalk;
  saved.IsActive(MoveIdentity(), ZVec3{}, ZVec3{});  // keep-alive until 602
  const std::vector<std::uint8_t> good = test::SaveObjectState(saved);

  ZMovementBaseMove restored(&player, movement::kMoveMode);
  ASSERT_TRUE(test::LoadObjectState(restored, good));
  EXPECT_EQ(player.refusals, 0);
  EXPECT_EQ(restored.GetPhase(), 0.375f);
  EXPECT_EQ(restored.GetFrameTime(), 1.0f / 30.0f);
  EXPECT_NEAR(ZVec3::Distance(restored.GetReferencePosition(), saved.GetReferencePosition()), 0.0f, 1e-6f);
  player.flags = 0;
  // The last tick before the saved time of 500 + 102 = 602 runs out. With no input flags set, just
  // the restored time can make the mode active.
  player.ticks = 601;
  EXPECT_TRUE(restored.IsActive(MoveIdentity(), ZVec3{}, ZVec3{})) << "the keep-alive time came back";

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int loadedInto;  // the mode id that loads them
  };
  std::vector<Case> cases;
  // The bytes come from the ordinary save, so these states are whole in layout and wrong in one
  // value alone. Each refusal can then be put down to that value.
  auto saveWith = [&](float phase, float step) {
    ZMovementBaseMove mode(&player, movement::kMoveMode);
    mode.SetPhase(phase);
    mode.SetTimeStep(step);
    return test::SaveObjectState(mode);
  };
  cases.push_back({"phase past the cycle", saveWith(1.5f, 0.0f), movement::kMoveMode});
  cases.push_back(
      {"phase not a number", saveWith(std::numeric_limits<float>::quiet_NaN(), 0.0f), movement::kMoveMode});
  cases.push_back({"negative time step", saveWith(0.0f, -1.0f), movement::kMoveMode});
  cases.push_back({"another mode's state", good, movement::kGuideMode});
  cases.push_back({"cut short",
                   std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)),
                   movement::kMoveMode});
  for (const Case& c : cases) {
    std::vector<std::string> logged;
    // The sink is a plain function pointer, so the lambda captures nothing and gets the vector
    // through the user pointer.
    LogSink previous = SetLogSink(
        [](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
        &logged);
    player.refusals = 0;
    ZMovementBaseMove mode(&player, c.loadedInto);
    // Differs from the 0.375 in the good state and from the phases saved above, so a load that
    // took the phase before refusing would show.
    mode.SetPhase(0.25f);
    test::LoadObjectState(mode, c.bytes);
    // The earlier sink is put back before the vector goes out of scope, as the sink holds a
    // pointer to it.
    SetLogSink(previous, nullptr);
    // At least one refusal, not exactly one: a damaged state may be refused at more than one
    // point.
    EXPECT_GE(player.refusals, 1) << c.what;
    EXPECT_EQ(mode.GetPhase(), 0.25f) << c.what << ": nothing of it was taken";
    bool said = false;
    for (const std::string& line : logged) said |= line.find("movement mode") != std::string::npos;
    EXPECT_TRUE(said) << c.what;
  }
}

}  // namespace
}  // namespace vq
