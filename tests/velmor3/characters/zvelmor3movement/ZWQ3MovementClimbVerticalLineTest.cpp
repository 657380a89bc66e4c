// Climbing ladders and drain pipes: the activation test at its limits, the rungs a mount lands
// on, mounting and leaving at the bottom and the top, the dismount given up before its
// threshold, a pipe that cannot be left at its top, leaning out and letting go, what is
// refused (a gone guide, a guide of no known kind, frame spans beyond the animation, missing
// animations) and the climb saved and loaded mid-way.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "tests/velmor3/characters/SavedBytes.h"
#include "velmor3/background/guides/ZWQ3VelmorMovementGuide.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3CameraConsole.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementClimbDrainPipe.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementClimbLadder.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementIds.h"
#include "velmor3/gui/ZGui.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace climbline {

using Line = ZWQ3MovementClimbVerticalLine;
using Ladder = ZWQ3MovementClimbLadder;
using Pipe = ZWQ3MovementClimbDrainPipe;

// The player with his input left to the test: the state flags and stance it sets stay.
class ClimbLineTestVelmor3 final : public ZVelmor3 {
  VQ_GEOM_CLASS(ClimbLineTestVelmor3)

 public:
  static constexpr std::int32_t kClassConstant = 0x7E20A1E5;
  void UpdateControls() override {}
};

ZGeomClassEntry s_ClimbLineTestVelmor3(ClimbLineTestVelmor3::kClassConstant,
                                       ZGeomClassInfo("ClimbLineTestVelmor3", sizeof(ClimbLineTestVelmor3), "ZVelmor3",
                                                      ClimbLineTestVelmor3::kClassConstant),
                                       &CreateGeomOfClass<ClimbLineTestVelmor3>);

constexpr float kFrame = 1.0f / 50.0f;
constexpr float kLadderTop = 300.0f;
const ZVec3 kTowardFace{0.0f, 0.0f, -1.0f};  // the guides face +z
const ZVec3 kAwayFromFace{0.0f, 0.0f, 1.0f};

// What the scene's animations are made of: a name, its frames, its root displacement and
// events (key 1 then key 5 mark the reversible part of a dismount or the mount's window).
struct ClimbAnim {
  std::string name;
  int frames = 10;
  float rise = 0.0f;
  int key5Frame = -1;  // none
};

std::vector<ClimbAnim> DefaultAnimations() {
  return {{Ladder::kClimbAnimation, 10, 50.0f}, {Ladder::kLeaveAnimation, 10, 0.0f, 6},
          {Ladder::kMountAnimation},            {Ladder::kIdleAnimation},
          {Ladder::kLeanAnimation},             {Ladder::kFallAnimation},
          {Pipe::kClimbAnimation, 10, 40.0f},   {Pipe::kToRoofAnimation},
          {Pipe::kToLedgeAnimation},            {Pipe::kLeanAnimation},
          {Pipe::kFallAnimation},               {Pipe::kMountAnimation},
          {Pipe::kRoofMountAnimation},          {Pipe::kToLedgeRightAnimation},
          {Pipe::kToLedgeLeftAnimation}};
}

class ClimbLineTest : public PlayerTestScene {
 protected:
  ClimbLineTest() : PlayerTestScene(false) {}
  ~ClimbLineTest() override { ZWQ3MovementGuideTools::ClearGuides(); }

  ClimbLineTestVelmor3* MakePlayer(const std::vector<ClimbAnim>& anims = DefaultAnimations()) {
    std::vector<ZAnimResourceDesc::Animation> set;
    for (const ClimbAnim& anim : anims) {
      set.push_back(Plain(anim.name, anim.frames));
      set.back().rootDisplacement[1] = anim.rise;
      if (anim.key5Frame >= 0) set.back().events = {{0, 1, 0, ""}, {anim.key5Frame, 5, 0, ""}};
    }
    LoadAnimations(SetOf("Sets\\Hero", set));
    PlayerSetup setup;
    setup.classConstant = ClimbLineTestVelmor3::kClassConstant;
    setup.animationSet = "Sets\\Hero";
    auto* player = static_cast<ClimbLineTestVelmor3*>(MakePlayerOf(setup));
    if (player) player->ResolveAnimationIds();
    return player;
  }

  // A guide of `kind` whose face, 40 wide and `height` high, stands on the floor at the
  // origin facing +z.
  ZWQ3VelmorMovementGuide* MakeLineGuide(const char* name, std::int32_t kind, float height = kLadderTop,
                                         float width = 40.0f) {
    ZGEOM* geom = MakeGeomOf(ZWQ3VelmorMovementGuide::kClassConstant, name);
    EXPECT_TRUE(geom && geom->IsKindOf<ZWQ3VelmorMovementGuide>());
    if (!geom) return nullptr;
    auto* guide = static_cast<ZWQ3VelmorMovementGuide*>(geom);
    EXPECT_TRUE(root->AddChild(guide->m_pBaseGeom, 0));
    guide->m_eType = EWQ3GuideType(kind);
    const float half = width * 0.5f;
    const std::array<ZVec3, 4> corners = {ZVec3{-half, 0.0f, 0.0f}, ZVec3{half, 0.0f, 0.0f},
                                          ZVec3{half, height, 0.0f}, ZVec3{-half, height, 0.0f}};
    for (int i = 0; i < 4; ++i) guide->m_vCorners[i] = corners[std::size_t(i)];
    guide->RunInitStages();
    return guide;
  }

  // His feet at `feet`, facing `facing`, pushing along `desired` (all horizontal).
  void Place(ZVelmor3* player, const ZVec3& feet, const ZVec3& facing, const ZVec3& desired) {
    ZMat3 rotation;
    const ZVec3 row0{-facing.x, 0.0f, -facing.z};  // he faces along -row 0
    ZMat3::SetFromDirection(rotation, &row0, nullptr);
    hero->m_pBaseGeom->SetWorldTransform(rotation, feet);
    player->SetDesiredDirection(desired);
  }
  // The climbing input bits (moving, backward) become `bits`; the others stay.
  static void Input(ZVelmor3* player, std::uint32_t bits) {
    player->ChangeStateFlags(bits, Line::kStateMove | Line::kStateBackward);
  }
  // The activation test as the player's poll asks it, his guide candidates built first.
  bool AsksToClimb(ZVelmor3* player, Line* state) {
    player->UpdateGuideFinder();
    ZMat3 rotation;
    ZVec3 position, desired;
    player->GetViewTransform(rotation, position);
    player->GetDesiredDirection(desired);
    return state->IsActive(rotation, position, desired);
  }
  static Ladder* LadderOf(ZVelmor3* player) {
    return static_cast<Ladder*>(player->GetMovementModeById(wq3movement::kClimbLadder));
  }
  static Pipe* PipeOf(ZVelmor3* player) {
    return static_cast<Pipe*>(player->GetMovementModeById(wq3movement::kClimbDrainPipe));
  }
  ZVec3 Feet() const {
    ZMat3 rotation;
    ZVec3 feet;
    hero->m_pBaseGeom->GetWorldTransform(rotation, feet);
    return feet;
  }
  // Frames until `done` holds (at most `limit`); whether it held.
  template <class Done>
  bool RunUntil(ZVelmor3* player, Done done, int limit = 300) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Frame(player, kFrame);
    }
    return done();
  }
  // Walks him onto the foot of the guide and runs frames until he hangs on it.
  bool MountFromBelow(ZVelmor3* player, Line* state) {
    Place(player, ZVec3{0.0f, 0.0f, 60.0f}, kTowardFace, kTowardFace);
    return RunUntil(player, [&] {
      return player->GetMovementModeId() == state->GetMovementId() && state->GetStatus() == Line::kHanging;
    });
  }
};

// The activation test at its limits: how far from the guide, how far the push turns away
// from it, and (for a guide that is not mountable from above) how high above its top.
TEST_F(ClimbLineTest, ActivationAtItsLimits) {
  ClimbLineTestVelmor3* player = MakePlayer();
  ZWQ3VelmorMovementGuide* ladder = MakeLineGuide("Ladder", eLadder);
  ASSERT_TRUE(player && ladder);
  // A low view height keeps a player above the top within the guide's reach.
  player->SetHeightOffset(20.0f);
  const float c44 = std::cos(44.0f * 3.14159265f / 180.0f), s44 = std::sin(44.0f * 3.14159265f / 180.0f);
  const float c46 = std::cos(46.0f * 3.14159265f / 180.0f), s46 = std::sin(46.0f * 3.14159265f / 180.0f);
  const struct {
    const char* what;
    ZVec3 feet, facing, desired;
    std::uint32_t flags;  // the ladder guide's flags
    Line::Status status;  // kNotClimbing: refused
  } kCases[] = {
      {"in front, 70 out", {0, 0, 70}, kTowardFace, kTowardFace, 0x3C, Line::kMountFromBelow},
      {"79 out", {0, 0, 79}, kTowardFace, kTowardFace, 0x3C, Line::kMountFromBelow},
      {"81 out", {0, 0, 81}, kTowardFace, kTowardFace, 0x3C, Line::kNotClimbing},
      {"pushing 44 degrees off", {0, 0, 60}, kTowardFace, {s44, 0, -c44}, 0x3C, Line::kMountFromBelow},
      {"pushing 46 degrees off", {0, 0, 60}, kTowardFace, {s46, 0, -c46}, 0x3C, Line::kNotClimbing},
      {"pushing away", {0, 0, 60}, kTowardFace, kAwayFromFace, 0x3C, Line::kNotClimbing},
      {"near the top, from the front", {0, 250, 30}, kTowardFace, kTowardFace, 0x3C, Line::kMountFromAbove},
      {"above the top, from behind", {0, 310, -20}, kAwayFromFace, kAwayFromFace, 0x3C, Line::kMountFromAbove},
      {"29 above the top", {0, 329, -20}, kAwayFromFace, kAwayFromFace, 0, Line::kMountFromAbove},
      {"31 above the top", {0, 331, -20}, kAwayFromFace, kAwayFromFace, 0, Line::kNotClimbing},
      {"31 above, mountable from above", {0, 331, -20}, kAwayFromFace, kAwayFromFace, 0x10, Line::kMountFromAbove},
  };
  Ladder* state = LadderOf(player);
  ASSERT_NE(state, nullptr);
  for (const auto& c : kCases) {
    ladder->m_nClearance = c.flags;
    Place(player, c.feet, c.facing, c.desired);
    const bool wants = AsksToClimb(player, state);
    EXPECT_EQ(wants, c.status != Line::kNotClimbing) << c.what;
    EXPECT_EQ(state->GetStatus(), c.status) << c.what;
    EXPECT_EQ(state->GetClimbGuide(), wants ? ladder : nullptr) << c.what;
    // Once climbing, the guide keeps him wanting to climb, wherever he is.
    if (wants) {
      Place(player, ZVec3{900, 0, 900}, kTowardFace, kAwayFromFace);
      EXPECT_TRUE(AsksToClimb(player, state)) << c.what;
    }
    ZWQ3MovementGuideTools::ClearGuides();
    state->SetStatus(Line::kNotClimbing);
  }
  // What the player is doing: a reload waiting keeps him off; the scope view keeps him off the
  // foot of a ladder, not off its top.
  ladder->m_nClearance = 0x3C;
  const struct {
    const char* what;
    bool reloading, scope;
    ZVec3 feet, facing, desired;
    Line::Status status;
  } kDoing[] = {
      {"reloading", true, false, {0, 0, 60}, kTowardFace, kTowardFace, Line::kNotClimbing},
      {"in the scope view, at the foot", false, true, {0, 0, 60}, kTowardFace, kTowardFace, Line::kNotClimbing},
      {"in the scope view, at the top", false, true, {0, 310, -20}, kAwayFromFace, kAwayFromFace,
       Line::kMountFromAbove},
  };
  for (const auto& c : kDoing) {
    player->m_bReloadPending = c.reloading ? 1 : 0;
    player->m_bScopeActive = c.scope;
    Place(player, c.feet, c.facing, c.desired);
    EXPECT_EQ(AsksToClimb(player, state), c.status != Line::kNotClimbing) << c.what;
    EXPECT_EQ(state->GetStatus(), c.status) << c.what;
    ZWQ3MovementGuideTools::ClearGuides();
    state->SetStatus(Line::kNotClimbing);
  }
  player->m_bReloadPending = 0;
  player->m_bScopeActive = false;

  // The pipe, near its top: only a guide mountable from above, and then whatever the push's
  // angle (the cosine limit 0); below, as the ladder.
  ZWQ3VelmorMovementGuide* pipe = MakeLineGuide("Pipe", eDrainPipe);
  ladder->m_eType = EWQ3GuideType(99);  // out of the way: no guide of any kind the player climbs
  ASSERT_NE(pipe, nullptr);
  const struct {
    const char* what;
    ZVec3 feet, facing, desired;
    std::uint32_t flags;
    Line::Status status;
  } kPipeCases[] = {
      {"from below", {0, 0, 60}, kTowardFace, kTowardFace, 0, Line::kMountFromBelow},
      {"from the roof, not mountable from above", {0, 300, -20}, kAwayFromFace, kAwayFromFace, 0, Line::kNotClimbing},
      {"from the roof", {0, 300, -20}, kAwayFromFace, kAwayFromFace, 0x10, Line::kMountFromAbove},
      {"from the roof, pushing 80 degrees off", {0, 300, -20}, kAwayFromFace, {0.985f, 0, 0.174f}, 0x10,
       Line::kMountFromAbove},
      {"more than 35 behind its face", {0, 300, -36}, kAwayFromFace, kAwayFromFace, 0x10, Line::kNotClimbing},
  };
  for (const auto& c : kPipeCases) {
    pipe->m_nClearance = c.flags;
    Place(player, c.feet, c.facing, c.desired);
    EXPECT_EQ(AsksToClimb(player, PipeOf(player)), c.status != Line::kNotClimbing) << c.what;
    EXPECT_EQ(PipeOf(player)->GetStatus(), c.status) << c.what;
    ZWQ3MovementGuideTools::ClearGuides();
    PipeOf(player)->SetStatus(Line::kNotClimbing);
  }
}

// A mount from below lands an even number of 25-unit rungs below the top (then 30 higher, the
// mount's own rise); close to the top it is the top itself.
TEST_F(ClimbLineTest, LadderMountsOnAnEvenRung) {
  const struct {
    float below;
    int rungs;
  } kCounts[] = {{125.0f, 4}, {149.0f, 4}, {100.0f, 2}, {124.0f, 2}, {75.0f, 2}, {50.0f, 0}, {30.0f, 0}, {0.0f, 0}};
  for (const auto& c : kCounts) EXPECT_EQ(Ladder::MountRungs(c.below), c.rungs) << c.below;

  ClimbLineTestVelmor3* player = MakePlayer();
  ZWQ3VelmorMovementGuide* ladder = MakeLineGuide("Ladder", eLadder);
  ASSERT_TRUE(player && ladder);
  Place(player, ZVec3{0.0f, 0.0f, 60.0f}, kTowardFace, kTowardFace);
  ASSERT_TRUE(AsksToClimb(player, LadderOf(player)));
  // 300 below the top: 12 rungs, 10 of them down from the top.
  EXPECT_NEAR(LadderOf(player)->GetLinePoint().y, kLadderTop - 250.0f + 30.0f, 1e-3f);
}

// Up the ladder from its foot and off at its top; down it again and off at its foot. The
// mount leaves him hanging on the line, facing the ladder at its stand-off distance.
TEST_F(ClimbLineTest, LadderMountClimbAndLeaveAtBothEnds) {
  ClimbLineTestVelmor3* player = MakePlayer();
  ZWQ3VelmorMovementGuide* ladder = MakeLineGuide("Ladder", eLadder);
  ASSERT_TRUE(player && ladder);
  Ladder* state = LadderOf(player);
  ASSERT_TRUE(MountFromBelow(player, state));
  EXPECT_TRUE(player->IsOnLadder());
  EXPECT_TRUE(player->GetStateFlags() & Line::kStateClimbing);
  EXPECT_FALSE(player->IsMovementFree());
  EXPECT_NEAR(Feet().y, 80.0f, 1.0f) << "the mount's rung, 30 up";

  // Up: rung by rung while the input is held, higher each time, until he leaves at the top.
  Input(player, Line::kStateMove);
  float highest = Feet().y;
  int rests = 0;
  ASSERT_TRUE(RunUntil(player, [&] {
    highest = std::max(highest, Feet().y);
    if (state->GetStatus() == Line::kHanging) ++rests;
    return state->GetStatus() == Line::kLeaveAtTop;
  }));
  EXPECT_GT(rests, 1) << "he rests on the rungs on the way";
  EXPECT_GT(highest, kLadderTop - 150.0f - 10.0f);
  EXPECT_LE(highest, kLadderTop - 150.0f + 10.0f);
  ZVec3 local = ladder->WorldToLocal(Feet());
  EXPECT_NEAR(local.z, 30.0f, 2.0f) << "pulled out to the stand-off distance";
  EXPECT_NEAR(local.x, 20.0f, 1.0f) << "and across to the middle";
  // The dismount plays out; with the push gone he does not take the ladder again.
  player->SetDesiredDirection(ZVec3{0.0f, 0.0f, 0.0f});
  ASSERT_TRUE(RunUntil(player, [&] { return !player->IsOnLadder(); }));
  EXPECT_EQ(state->GetStatus(), Line::kNotClimbing);
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), nullptr);
  EXPECT_EQ(ZWQ3MovementGuideTools::GetPreviousGuide(), ladder);
  EXPECT_FALSE(player->GetStateFlags() & Line::kStateClimbing);
  EXPECT_TRUE(player->IsMovementFree());

  // Down: mounted again, he climbs down and steps off at the foot, 45 out of the face.
  Input(player, 0);
  ASSERT_TRUE(MountFromBelow(player, state));
  Input(player, Line::kStateMove | Line::kStateBackward);
  player->SetDesiredDirection(kAwayFromFace);
  ASSERT_TRUE(RunUntil(player, [&] { return state->GetStatus() == Line::kNotClimbing; }));
  local = ladder->WorldToLocal(Feet());
  EXPECT_NEAR(local.y, 0.0f, 1.0f);
  EXPECT_NEAR(local.z, 45.0f, 3.0f);
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), nullptr);
}

// Mounting from above walks him onto the top and 150 units down the ladder over two seconds,
// where he hangs. The ladder's guide reaches 60 above the floor it leads to.
TEST_F(ClimbLineTest, LadderMountFromAbove) {
  ClimbLineTestVelmor3* player = MakePlayer();
  ZWQ3VelmorMovementGuide* ladder = MakeLineGuide("Ladder", eLadder);
  ASSERT_TRUE(player && ladder);
  AddBox(ZVec3{0.0f, 120.0f, -200.0f}, ZVec3{200.0f, 120.0f, 200.0f});  // the floor above, top at 240
  Ladder* state = LadderOf(player);
  Place(player, ZVec3{0.0f, 240.0f, -40.0f}, kAwayFromFace, kAwayFromFace);
  ASSERT_TRUE(RunUntil(player, [&] { return state->GetStatus() == Line::kMountFromAbove; }, 10));
  int frames = 0;
  ASSERT_TRUE(RunUntil(player, [&] {
    ++frames;
    return state->GetStatus() == Line::kHanging;
  }));
  EXPECT_NEAR(frames * kFrame, 2.0f, 0.1f);
  EXPECT_NEAR(ladder->WorldToLocal(Feet()).y, kLadderTop - 150.0f, 3.0f);
  EXPECT_FLOAT_EQ(state->GetClimbPhase(), 0.99f);
}

// A pipe mountable from above is mounted from the roof: the roof mount plays out and leaves
// him hanging on the line, facing the wall at the pipe's stand-off distance.
TEST_F(ClimbLineTest, PipeMountFromTheRoof) {
  ClimbLineTestVelmor3* player = MakePlayer();
  ZWQ3VelmorMovementGuide* pipe = MakeLineGuide("Pipe", eDrainPipe);
  ASSERT_TRUE(player && pipe);
  pipe->m_nClearance = Line::kFlagMountFromAbove;
  AddBox(ZVec3{0.0f, 120.0f, -200.0f}, ZVec3{200.0f, 120.0f, 200.0f});  // the roof, top at 240
  Pipe* state = PipeOf(player);
  Place(player, ZVec3{0.0f, 240.0f, -30.0f}, kAwayFromFace, kAwayFromFace);
  ASSERT_TRUE(RunUntil(player, [&] { return state->GetStatus() == Line::kMountFromAbove; }, 10));
  EXPECT_EQ(state->GetClimbGuide(), pipe);
  EXPECT_NEAR(state->GetLinePoint().y, kLadderTop + 25.0f, 1e-3f);
  EXPECT_NEAR(state->GetLinePoint().z, 15.0f, 1e-3f);
  player->SetDesiredDirection(ZVec3{0.0f, 0.0f, 0.0f});
  ASSERT_TRUE(RunUntil(player, [&] { return state->GetStatus() == Line::kHanging; }, 50));
  EXPECT_TRUE(player->IsOnDrainPipe());
  for (int i = 0; i < 25; ++i) Frame(player, kFrame);
  EXPECT_NEAR(pipe->WorldToLocal(Feet()).z, 15.0f, 1.0f);
  ZMat3 rotation;
  ZVec3 position;
  player->GetViewTransform(rotation, position);
  EXPECT_NEAR(-rotation.row0.z, -1.0f, 1e-3f) << "facing the wall";
}

// Releasing the up input before the dismount's threshold takes him back onto the line; after
// it, the dismount goes on without the input.
TEST_F(ClimbLineTest, DismountIsReversibleUntilItsThreshold) {
  ClimbLineTestVelmor3* player = MakePlayer();
  ZWQ3VelmorMovementGuide* ladder = MakeLineGuide("Ladder", eLadder);
  ASSERT_TRUE(player && ladder);
  Ladder* state = LadderOf(player);
  ASSERT_TRUE(MountFromBelow(player, state));
  Input(player, Line::kStateMove);
  ASSERT_TRUE(RunUntil(player, [&] { return state->GetStatus() == Line::kLeaveAtTop; }));
  EXPECT_NEAR(state->GetDismountThreshold(), 6.0f / 9.0f, 1e-5f);
  Frame(player, kFrame);
  Input(player, 0);
  ASSERT_TRUE(RunUntil(player, [&] { return state->GetStatus() != Line::kLeaveAtTop; }, 50));
  EXPECT_EQ(state->GetStatus(), Line::kHanging);
  EXPECT_TRUE(player->IsOnLadder());
  EXPECT_EQ(state->GetClimbGuide(), ladder);

  // Past the threshold the input no longer matters.
  Input(player, Line::kStateMove);
  ASSERT_TRUE(RunUntil(player, [&] { return state->GetStatus() == Line::kLeaveAtTop; }));
  ASSERT_TRUE(RunUntil(player, [&] { return state->GetPhase() > state->GetDismountThreshold(); }, 50));
  Input(player, 0);
  player->SetDesiredDirection(ZVec3{0.0f, 0.0f, 0.0f});
  ASSERT_TRUE(RunUntil(player, [&] { return !player->IsOnLadder(); }, 50));
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), nullptr);
}

// A pipe without a roof exit and without a ledge above cannot be left at its top: he stays
// below its top exit distance. With the roof exit he leaves onto the roof. The pipe moves him
// only on frames with input.
TEST_F(ClimbLineTest, PipeLeavesAtTheTopOnlyWithAnExit) {
  ClimbLineTestVelmor3* player = MakePlayer();
  ZWQ3VelmorMovementGuide* pipe = MakeLineGuide("Pipe", eDrainPipe);
  ASSERT_TRUE(player && pipe);
  EXPECT_EQ(pipe->m_nClearance & Line::kFlagRoofExit, 0u) << "nothing lies on the pipe's head";
  Pipe* state = PipeOf(player);
  ASSERT_TRUE(MountFromBelow(player, state));
  const float start = Feet().y;
  Frame(player, kFrame);
  EXPECT_FLOAT_EQ(Feet().y, start) << "no input, no move";
  Input(player, Line::kStateMove);
  for (int i = 0; i < 200; ++i) Frame(player, kFrame);
  EXPECT_TRUE(player->IsOnDrainPipe());
  EXPECT_NE(state->GetStatus(), Line::kLeaveAtTop);
  const float height = pipe->WorldToLocal(Feet()).y;
  EXPECT_LE(height, kLadderTop - 112.0f);
  EXPECT_GT(height, kLadderTop - 112.0f - 10.0f);

  pipe->m_nClearance |= Line::kFlagRoofExit;
  ASSERT_TRUE(RunUntil(player, [&] { return state->GetStatus() == Line::kLeaveAtTop; }, 5));
  EXPECT_FALSE(state->HasLedgeExit());
  player->SetDesiredDirection(ZVec3{0.0f, 0.0f, 0.0f});
  ASSERT_TRUE(RunUntil(player, [&] { return !player->IsOnDrainPipe(); }, 50));
}

// A pipe is left at its foot only where its guide allows it; elsewhere he stays on it there.
TEST_F(ClimbLineTest, PipeLeavesAtTheFootOnlyWhereAllowed) {
  ClimbLineTestVelmor3* player = MakePlayer();
  ZWQ3VelmorMovementGuide* pipe = MakeLineGuide("Pipe", eDrainPipe);
  ASSERT_TRUE(player && pipe);
  Pipe* state = PipeOf(player);
  ASSERT_TRUE(MountFromBelow(player, state));
  Input(player, Line::kStateMove);
  for (int i = 0; i < 20; ++i) Frame(player, kFrame);
  pipe->m_nClearance = 0;
  Input(player, Line::kStateMove | Line::kStateBackward);
  player->SetDesiredDirection(kAwayFromFace);
  for (int i = 0; i < 100; ++i) Frame(player, kFrame);
  EXPECT_TRUE(player->IsOnDrainPipe());
  EXPECT_NEAR(pipe->WorldToLocal(Feet()).y, 0.0f, 1.0f);
  pipe->m_nClearance = Line::kFlagLeaveAtBottom;
  ASSERT_TRUE(RunUntil(player, [&] { return !player->IsOnDrainPipe(); }, 5));
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), nullptr);
}

// Crouching on the line leans him out; released before half the lean he is back on the line,
// held past it he lets go, and releasing the crouch then (at 0.6 of the lean) changes nothing:
// he falls.
TEST_F(ClimbLineTest, LeaningOutAndLettingGo) {
  ClimbLineTestVelmor3* player = MakePlayer();
  ZWQ3VelmorMovementGuide* ladder = MakeLineGuide("Ladder", eLadder);
  ASSERT_TRUE(player && ladder);
  Ladder* state = LadderOf(player);
  ASSERT_TRUE(MountFromBelow(player, state));
  player->m_nStanceFlags |= Line::kStanceCrouch;
  Frame(player, kFrame);
  ASSERT_EQ(state->GetStatus(), Line::kLeaningOut);
  Frame(player, kFrame);
  EXPECT_GT(state->GetPhase(), 0.0f);
  player->m_nStanceFlags &= ~Line::kStanceCrouch;
  ASSERT_TRUE(RunUntil(player, [&] { return state->GetStatus() != Line::kLeaningOut; }, 50));
  EXPECT_EQ(state->GetStatus(), Line::kHanging);

  player->m_nStanceFlags |= Line::kStanceCrouch;
  ASSERT_TRUE(RunUntil(player, [&] { return state->GetStatus() == Line::kLettingGo; }, 50));
  player->m_nStanceFlags &= ~Line::kStanceCrouch;
  for (int i = 0; i < 3; ++i) Frame(player, kFrame);
  EXPECT_EQ(state->GetStatus(), Line::kLettingGo);
  ASSERT_TRUE(RunUntil(player, [&] { return !player->IsOnLadder(); }, 50));
  EXPECT_EQ(state->GetStatus(), Line::kNotClimbing);
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), nullptr);
  // Two frames later the fall has him.
  Frame(player, kFrame);
  Frame(player, kFrame);
  EXPECT_EQ(player->GetMovementModeId(), wq3movement::kFall);
}

// While he climbs the follow view is pushed once more with no side offset and his crowd
// weight doubled; leaving the climb gives all of it back.
TEST_F(ClimbLineTest, TheClimbHoldsTheFollowViewUntilLeft) {
  ClimbLineTestVelmor3* player = MakePlayer();
  ZWQ3VelmorMovementGuide* ladder = MakeLineGuide("Ladder", eLadder);
  ASSERT_TRUE(player && ladder);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZWQ3Camera* camera = MakeGameCamera("Camera", identity, ZVec3{0.0f, 160.0f, 300.0f});
  ASSERT_NE(camera, nullptr);
  camera->m_pCameraConsole = std::make_unique<ZWQ3CameraConsole>(camera);
  player->m_pCamera = camera;
  ZWQ3CameraConsole& console = *camera->m_pCameraConsole;
  ASSERT_EQ(camera->GetStackMode(1), 0);
  ASSERT_TRUE(MountFromBelow(player, LadderOf(player)));
  EXPECT_EQ(camera->GetStackMode(0), Line::kClimbCameraMode);
  EXPECT_EQ(camera->GetStackMode(1), 1);
  EXPECT_EQ(console.m_nOffsetScaleCount, 2);
  EXPECT_FLOAT_EQ(console.GetTargetOffsetScale(), 0.0f);
  EXPECT_FLOAT_EQ(player->GetBoidWeight(), Line::kClimbBoidWeight);

  Input(player, Line::kStateMove | Line::kStateBackward);
  player->SetDesiredDirection(kAwayFromFace);
  ASSERT_TRUE(RunUntil(player, [&] { return !player->IsOnLadder(); }));
  EXPECT_EQ(camera->GetStackMode(1), 0);
  EXPECT_EQ(console.m_nOffsetScaleCount, 1);
  EXPECT_FLOAT_EQ(player->GetBoidWeight(), 1.0f);
  EXPECT_TRUE(player->IsMovementFree());
  EXPECT_FALSE(player->m_bGuided);
}

// Hanging still he shows the idle glance, except on the frame the GUI's menu lets go of the
// game, which shows the climb cycle once.
TEST_F(ClimbLineTest, LadderIdleAfterTheMenu) {
  ZWQ3GameData gameData;
  ZGui gui;
  ZGameData* previous = g_pGameData;
  g_pGameData = &gameData;
  gameData.m_pGui = &gui;
  ClimbLineTestVelmor3* player = MakePlayer();
  ZWQ3VelmorMovementGuide* ladder = MakeLineGuide("Ladder", eLadder);
  ASSERT_TRUE(player && ladder);
  Ladder* state = LadderOf(player);
  EXPECT_TRUE(MountFromBelow(player, state));
  const Animation::Header* idle = player->GetAnimationByName(Ladder::kIdleAnimation);
  const Animation::Header* climb = player->GetAnimationByName(Ladder::kClimbAnimation);
  Frame(player, kFrame);
  EXPECT_EQ(player->m_pLastAnimation, idle);
  gui.m_nModeFlags = ZGui::kModeMenu;
  Frame(player, kFrame);
  EXPECT_EQ(player->m_pLastAnimation, idle);
  gui.m_nModeFlags = 0;
  Frame(player, kFrame);
  EXPECT_EQ(player->m_pLastAnimation, climb) << "the frame the menu closes";
  Frame(player, kFrame);
  EXPECT_EQ(player->m_pLastAnimation, idle);
  g_pGameData = previous;
}

// On a pipe, leaning aside onto a ledge 70 units beside him hands him over to it; a ledge 215
// above him is a top exit where the pipe has no roof exit.
TEST_F(ClimbLineTest, PipeToALedgeAsideAndAbove) {
  ClimbLineTestVelmor3* player = MakePlayer();
  ZWQ3VelmorMovementGuide* pipe = MakeLineGuide("Pipe", eDrainPipe, 500.0f);
  ASSERT_TRUE(player && pipe);
  Pipe* state = PipeOf(player);
  ASSERT_TRUE(MountFromBelow(player, state));
  ASSERT_FALSE(pipe->m_nClearance & Line::kFlagRoofExit);
  for (int i = 0; i < 25; ++i) Frame(player, kFrame);  // pulled out onto the line
  // A ledge on the wall beside the pipe at his height, to his right (row 2 is his left: -x).
  const float centre = Feet().y + player->GetHeightOffset();
  ZWQ3VelmorMovementGuide* ledge = MakeLineGuide("Ledge", eLedge, 20.0f, 200.0f);
  ASSERT_NE(ledge, nullptr);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ledge->m_pBaseGeom->SetWorldTransform(identity, ZVec3{-110.0f, centre - 10.0f, 0.0f});
  ledge->BuildFrame();
  player->ChangeStateFlags(Line::kStateLeanLeft, 0);
  Frame(player, kFrame);
  EXPECT_EQ(state->GetStatus(), Line::kHanging) << "nothing to his left";
  player->ChangeStateFlags(Line::kStateLeanRight, Line::kStateLeanLeft);
  Frame(player, kFrame);
  EXPECT_EQ(state->GetStatus(), Line::kNotClimbing);
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), ledge);
  EXPECT_EQ(ZWQ3MovementGuideTools::GetPreviousGuide(), pipe);
  player->ChangeStateFlags(0, Line::kStateLeanRight);

  // The ledge moved over the pipe's top: climbing up he finds it 215 above and leaves onto it.
  ZWQ3MovementGuideTools::ClearGuides();
  ledge->m_pBaseGeom->SetWorldTransform(identity, ZVec3{0.0f, 500.0f - 112.0f + 100.0f + 205.0f, 0.0f});
  ledge->BuildFrame();
  player->SetDesiredDirection(ZVec3{0.0f, 0.0f, 0.0f});
  for (int i = 0; i < 3; ++i) Frame(player, kFrame);
  // Away first: a step of less than 100 units is held where he was.
  Place(player, ZVec3{500.0f, 0.0f, 500.0f}, kTowardFace, ZVec3{0.0f, 0.0f, 0.0f});
  Frame(player, kFrame);
  ASSERT_TRUE(MountFromBelow(player, state));
  Input(player, Line::kStateMove);
  ASSERT_TRUE(RunUntil(player, [&] { return state->GetStatus() == Line::kLeaveAtTop; }));
  EXPECT_TRUE(state->HasLedgeExit());
  EXPECT_EQ(state->GetDismountAnimation(), player->GetAnimationByName(Pipe::kToLedgeAnimation));
  EXPECT_NEAR(pipe->WorldToLocal(Feet()).y, 500.0f - 112.0f, 10.0f);
}

// Left at the top, he stands on the floor above at the top exit (the guide's top, the stand-off
// into its face) whatever the leave animation's own way, and the ladder he left does not take
// him again while he still pushes on.
TEST_F(ClimbLineTest, LadderLeftAtTheTopStandsOnTheFloorAbove) {
  ClimbLineTestVelmor3* player = MakePlayer();
  ZWQ3VelmorMovementGuide* ladder = MakeLineGuide("Ladder", eLadder);
  ASSERT_TRUE(player && ladder);
  AddBox(ZVec3{0.0f, 150.0f, -200.0f}, ZVec3{200.0f, 150.0f, 200.0f});  // the floor above, top at 300
  Ladder* state = LadderOf(player);
  ASSERT_TRUE(MountFromBelow(player, state));
  Input(player, Line::kStateMove);
  ASSERT_TRUE(RunUntil(player, [&] { return state->GetStatus() == Line::kLeaveAtTop; }));
  ASSERT_TRUE(RunUntil(player, [&] { return state->GetStatus() == Line::kNotClimbing; }, 50));
  ZVec3 local = ladder->WorldToLocal(Feet());
  EXPECT_NEAR(local.y, kLadderTop, 0.5f) << "on the floor above";
  EXPECT_NEAR(local.z, -30.0f, 0.5f) << "the stand-off beyond the top";
  int retaken = 0;
  for (int i = 0; i < 60; ++i) {
    Frame(player, kFrame);
    if (player->IsOnLadder() && state->GetStatus() != Line::kNotClimbing) ++retaken;
  }
  EXPECT_EQ(retaken, 0) << "the ladder took him again";
  EXPECT_NEAR(Feet().y, kLadderTop, 1.0f);
  EXPECT_LT(ladder->WorldToLocal(Feet()).z, -30.0f) << "he walks on, away from the ladder";
}

// A guide that has gone mid-climb (its scene went) ends the climb, with a message.
TEST_F(ClimbLineTest, AGoneGuideEndsTheClimb) {
  ClimbLineTestVelmor3* player = MakePlayer();
  ZWQ3VelmorMovementGuide* ladder = MakeLineGuide("Ladder", eLadder);
  ASSERT_TRUE(player && ladder);
  Ladder* state = LadderOf(player);
  ASSERT_TRUE(MountFromBelow(player, state));
  ScopedLogCapture log;
  ZWQ3MovementGuideTools::ClearGuides();
  player->SetDesiredDirection(kAwayFromFace);
  Frame(player, kFrame);
  EXPECT_TRUE(log.Contains("the guide he climbs has gone"));
  EXPECT_EQ(state->GetStatus(), Line::kNotClimbing);
  Frame(player, kFrame);
  EXPECT_FALSE(player->IsOnLadder());

  // A climb whose guide another climb has replaced ends, leaving that guide active.
  ZWQ3VelmorMovementGuide* wall = MakeLineGuide("Wall", eClimbWall);
  ASSERT_NE(wall, nullptr);
  state->SetStatus(Line::kHanging);
  ZMat3 rotation;
  ZVec3 position;
  state->SetActiveGuide(wall, rotation, position, rotation, position);
  player->GetViewTransform(rotation, position);
  EXPECT_FALSE(state->IsActive(rotation, position, kAwayFromFace));
  EXPECT_EQ(state->GetStatus(), Line::kNotClimbing);
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), wall);
}

// Animations that do not fit are refused with a message: without a mount animation, or with a
// mount window beyond its frames, he does not mount; without a dismount animation, or with a
// reversible span beyond its frames, he stays on the line below the top.
struct BadAnimationCase {
  const char* what;
  const char* name;  // the animation changed
  bool remove;       // left out of the set, else given `frames` and the key-5 frame
  int frames, key5;
  const char* message;
  bool mounts;
};

const BadAnimationCase kBadAnimations[] = {
    {"no mount animation", Ladder::kMountAnimation, true, 0, 0, "mount animation is missing", false},
    {"a mount window beyond its frames", Ladder::kMountAnimation, false, 10, 12, "does not start", false},
    {"no dismount animation", Ladder::kLeaveAnimation, true, 0, 0, "dismount animation is missing", true},
    {"a dismount span beyond its frames", Ladder::kLeaveAnimation, false, 10, 12, "do not fit", true},
    {"a dismount of one frame", Ladder::kLeaveAnimation, false, 1, -1, "do not fit", true},
};

class ClimbLineRefusalTest : public ClimbLineTest, public ::testing::WithParamInterface<int> {};

TEST_P(ClimbLineRefusalTest, RefusesAnimationsThatDoNotFit) {
  const BadAnimationCase& c = kBadAnimations[GetParam()];
  SCOPED_TRACE(c.what);
  std::vector<ClimbAnim> anims;
  for (ClimbAnim anim : DefaultAnimations()) {
    if (anim.name == c.name) {
      if (c.remove) continue;
      anim.frames = c.frames;
      anim.key5Frame = c.key5;
    }
    anims.push_back(anim);
  }
  ClimbLineTestVelmor3* player = MakePlayer(anims);
  ZWQ3VelmorMovementGuide* ladder = MakeLineGuide("Ladder", eLadder);
  ASSERT_TRUE(player && ladder);
  Ladder* state = LadderOf(player);
  ScopedLogCapture log;
  const bool mounted = MountFromBelow(player, state);
  EXPECT_EQ(mounted, c.mounts);
  if (mounted) {
    Input(player, Line::kStateMove);
    for (int i = 0; i < 200; ++i) Frame(player, kFrame);
    EXPECT_TRUE(player->IsOnLadder()) << "he stays on the line";
    EXPECT_NE(state->GetStatus(), Line::kLeaveAtTop);
    EXPECT_LE(ladder->WorldToLocal(Feet()).y, kLadderTop - 150.0f);
  } else {
    EXPECT_FALSE(player->IsOnLadder());
    EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), nullptr);
  }
  EXPECT_TRUE(log.Contains(c.message)) << c.message;
}

INSTANTIATE_TEST_SUITE_P(Cases, ClimbLineRefusalTest,
                         ::testing::Range(0, int(sizeof(kBadAnimations) / sizeof(kBadAnimations[0]))));

// A guide of no known kind is left out of the guide list with a message: nobody climbs it.
TEST_F(ClimbLineTest, AGuideOfNoKnownKindIsNeverClimbed) {
  ClimbLineTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ScopedLogCapture log;
  ASSERT_NE(MakeLineGuide("Odd", 12), nullptr);
  EXPECT_TRUE(log.Contains("kind 12 is no guide kind"));
  Place(player, ZVec3{0.0f, 0.0f, 60.0f}, kTowardFace, kTowardFace);
  EXPECT_FALSE(AsksToClimb(player, LadderOf(player)));
  EXPECT_FALSE(AsksToClimb(player, PipeOf(player)));
}

// Saved mid-climb, the climb comes back as it was (status, line point, phases, the guide);
// a saved status out of range refuses the load.
TEST_F(ClimbLineTest, ClimbIsSavedAndLoadedMidWay) {
  ClimbLineTestVelmor3* player = MakePlayer();
  ZWQ3VelmorMovementGuide* ladder = MakeLineGuide("Ladder", eLadder);
  ASSERT_TRUE(player && ladder);
  Ladder* state = LadderOf(player);
  ASSERT_TRUE(MountFromBelow(player, state));
  Input(player, Line::kStateMove);
  ASSERT_TRUE(RunUntil(player, [&] { return state->GetStatus() == Line::kClimbingUp && state->GetClimbPhase() > 0.1f; }));
  const ZVec3 line = state->GetLinePoint();
  const float climbPhase = state->GetClimbPhase();
  const std::vector<std::uint8_t> bytes = SaveOf(*state);

  Input(player, Line::kStateMove | Line::kStateBackward);
  player->SetDesiredDirection(kAwayFromFace);
  ASSERT_TRUE(RunUntil(player, [&] { return !player->IsOnLadder(); }));
  ASSERT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), nullptr);

  EXPECT_TRUE(LoadInto(*state, bytes));
  EXPECT_EQ(state->GetStatus(), Line::kClimbingUp);
  EXPECT_EQ(state->GetClimbGuide(), ladder);
  EXPECT_FLOAT_EQ(state->GetClimbPhase(), climbPhase);
  EXPECT_FLOAT_EQ(state->GetLinePoint().y, line.y);

  // Only the full save stream carries the climb.
  const std::vector<std::uint8_t> other = SaveOf(*state, 0);
  state->SetStatus(Line::kHanging);
  EXPECT_TRUE(LoadInto(*state, other));
  EXPECT_EQ(state->GetStatus(), Line::kHanging);

  state->SetStatus(Line::Status(42));
  const std::vector<std::uint8_t> damaged = SaveOf(*state);
  state->SetStatus(Line::kHanging);
  ScopedLogCapture log;
  LoadInto(*state, damaged);
  EXPECT_TRUE(log.Contains("climb on a ladder is damaged"));
  EXPECT_EQ(state->GetStatus(), Line::kHanging);
}

}  // namespace climbline
}  // namespace vq::test

namespace vq::test::climbline {
ZGeomClassEntry& ClimbLineTestVelmor3::StaticClassEntry() { return s_ClimbLineTestVelmor3; }
}  // namespace vq::test::climbline
