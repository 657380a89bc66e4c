// Fences and ledges: where the climb of a fence starts (from the ground and from the roof
// behind it) and where the ledge walk starts, at the limits of distance, angle and height; the
// climb up, over the top, down to a dismount and the hand-overs at its ends; leaning back; the
// ledge's ends (held at the end, stepping off, corners); the ways between a fence and a ledge;
// and what the scene may get wrong (missing animations, guides of no known kind, alignment
// spans the animation does not have, damaged saves).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/player/ZMovementFlags.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "tests/velmor3/characters/SavedBytes.h"
#include "velmor3/background/guides/ZWQ3VelmorMovementGuide.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementClimbWall.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementFall.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementHugWall.h"

namespace vq::test {
namespace fenceledgetest {

using Climb = ZWQ3MovementClimbWall;
using Ledge = ZWQ3MovementHugWall;
using Guide = ZWQ3VelmorMovementGuide;
using Corners = std::array<ZVec3, 4>;

constexpr float kFrame = 0.04f;
constexpr float kPi = 3.14159265f;

// The player with his input and stance left to the test.
class FenceLedgeTestVelmor3 final : public ZVelmor3 {
  VQ_GEOM_CLASS(FenceLedgeTestVelmor3)

 public:
  static constexpr std::int32_t kClassConstant = 0x7E20F3C1;
  void UpdateControls() override {}
};

ZGeomClassEntry s_FenceLedgeTestVelmor3(FenceLedgeTestVelmor3::kClassConstant,
                                        ZGeomClassInfo("FenceLedgeTestVelmor3", sizeof(FenceLedgeTestVelmor3),
                                                       "ZVelmor3", FenceLedgeTestVelmor3::kClassConstant),
                                        &CreateGeomOfClass<FenceLedgeTestVelmor3>);
ZGeomClassEntry& FenceLedgeTestVelmor3::StaticClassEntry() { return s_FenceLedgeTestVelmor3; }

// An upright face `width` wide and `height` high from the geom's origin, facing +z, -x or +x.
Corners FacingZ(float width, float height) {
  return {ZVec3{0, 0, 0}, ZVec3{width, 0, 0}, ZVec3{width, height, 0}, ZVec3{0, height, 0}};
}
Corners FacingMinusX(float width, float height) {
  return {ZVec3{0, 0, 0}, ZVec3{0, 0, width}, ZVec3{0, height, width}, ZVec3{0, height, 0}};
}
Corners FacingPlusX(float width, float height) {
  return {ZVec3{0, 0, 0}, ZVec3{0, 0, -width}, ZVec3{0, height, -width}, ZVec3{0, height, 0}};
}

// A climbing cycle of 10 frames covering 45 units (5 a frame, 125 a second).
ZAnimResourceDesc::Animation Cycle(const std::string& name, float x, float y) {
  ZAnimResourceDesc::Animation a = Plain(name, 10);
  a.rootDisplacement[0] = x;
  a.rootDisplacement[1] = y;
  return a;
}

std::vector<ZAnimResourceDesc::Animation> Animations(const std::vector<std::string>& leaveOut,
                                                     int roofToFenceFrames = 10, bool ledgeUpEvents = true) {
  std::vector<ZAnimResourceDesc::Animation> all;
  for (const char* name : {"/Climb/FenceUp", "/Climb/FenceDown"}) all.push_back(Cycle(name, 0, 45));
  for (const char* name : {"/Climb/FenceLeft", "/Climb/FenceRight", "/Climb/LedgeLeft", "/Climb/LedgeRight"})
    all.push_back(Cycle(name, 45, 0));
  for (const char* name : {"/Climb/FenceLeftDown", "/Climb/FenceLeftUp", "/Climb/FenceRightDown",
                           "/Climb/FenceRightUp"})
    all.push_back(Cycle(name, 32, 32));
  for (const char* name :
       {"/Climb/Mount", "/Climb/UB_Mount", "/Climb/UnMount", "/Climb/FenceLean", "/Climb/FenceToFall",
        "/Movement/Ambient/UB_Look_Left_Right", "/Movement/Walk/Forward", "/Climb/Ledge_Off_Left",
        "/Climb/Ledge_Off_Right", "/Climb/LedgeRight_Corner_Back", "/Climb/LedgeLeft_Corner_Back",
        "/Climb/Ledge_Lean", "/Climb/LedgeToFall", "/Climb/LedgeToPipe_Right", "/Climb/LedgeToPipe_Left",
        ZWQ3MovementFall::kFallAnimation, ZWQ3MovementFall::kSoftLandingAnimation,
        ZWQ3MovementFall::kHardLandingAnimation})
    all.push_back(Plain(name, 10));
  all.push_back(Plain("/Climb/Roof_To_Fence", roofToFenceFrames));
  all.push_back(Plain("/Climb/FenceToRoof", 70));
  ZAnimResourceDesc::Animation ledgeUp = Plain("/Climb/LedgeUp", 10);
  if (ledgeUpEvents) ledgeUp.events = {{2, 1, 0, ""}, {6, 5, 0, ""}};
  all.push_back(ledgeUp);
  std::vector<ZAnimResourceDesc::Animation> kept;
  for (const auto& a : all)
    if (std::find(leaveOut.begin(), leaveOut.end(), a.name) == leaveOut.end()) kept.push_back(a);
  return kept;
}

class FenceLedgeTest : public PlayerTestScene {
 protected:
  FenceLedgeTest() : PlayerTestScene(false) { scene->SetInitStageCount(5); }
  ~FenceLedgeTest() override { ZWQ3MovementGuideTools::ClearGuides(); }

  Guide* MakeGuide(const char* name, EWQ3GuideType kind, const ZVec3& at, const Corners& corners) {
    ZGEOM* geom = MakeGeomOf(Guide::kClassConstant, name);
    EXPECT_TRUE(geom && geom->IsKindOf<Guide>());
    if (!geom) return nullptr;
    auto* guide = static_cast<Guide*>(geom);
    EXPECT_TRUE(root->AddChild(guide->m_pBaseGeom, 0));
    guide->m_pBaseGeom->SetPosition(at);
    guide->m_eType = kind;
    for (int i = 0; i < 4; ++i) guide->m_vCorners[i] = corners[std::size_t(i)];
    guide->RunInitStages();
    return guide;
  }
  static void Move(Guide* guide, const ZVec3& at) {
    guide->m_pBaseGeom->SetPosition(at);
    guide->BuildFrame();
  }

  FenceLedgeTestVelmor3* MakePlayer(const std::vector<std::string>& leaveOut = {}, int roofToFenceFrames = 10,
                                    bool ledgeUpEvents = true) {
    LoadAnimations(SetOf("Sets\\Hero", Animations(leaveOut, roofToFenceFrames, ledgeUpEvents)));
    PlayerSetup setup;
    setup.classConstant = FenceLedgeTestVelmor3::kClassConstant;
    setup.animationSet = "Sets\\Hero";
    auto* player = static_cast<FenceLedgeTestVelmor3*>(MakePlayerOf(setup));
    if (!player) return nullptr;
    player->ResolveAnimationIds();
    player->SetStateFlags(0);
    for (int i = 0; i < 3; ++i) Frame(player, kFrame);
    restHeight = Feet().y;
    return player;
  }
  static Climb* ClimbOf(ZVelmor3* player) { return static_cast<Climb*>(player->GetClimbWallMovement()); }
  static Ledge* LedgeOf(ZVelmor3* player) { return static_cast<Ledge*>(player->GetHugWallMovement()); }

  ZVec3 Feet() const {
    ZVec3 feet;
    hero->m_pBaseGeom->GetPosition(feet);
    return feet;
  }
  // Moves his feet to `feet` (world), where his next frame starts.
  void SetFeet(ZVelmor3* player, const ZVec3& feet) {
    hero->m_pBaseGeom->SetPosition(feet);
    player->m_bLastPositionValid = false;
  }
  // Stands him at `feet` (the height above his rest height), facing `facing`, pushing along
  // `push` turned by `degrees` about the vertical.
  void Place(ZVelmor3* player, const ZVec3& feet, const ZVec3& facing, float degrees) {
    SetFeet(player, ZVec3{feet.x, feet.y + restHeight, feet.z});
    ZVec3 ahead = feet;
    ZVec3::AddTo(ahead, facing);
    player->FacePoint(ahead);
    const float a = degrees * kPi / 180.0f;
    player->SetDesiredDirection(
        ZVec3{facing.x * std::cos(a) + facing.z * std::sin(a), 0.0f, -facing.x * std::sin(a) + facing.z * std::cos(a)});
    player->m_vVelocity = ZVec3{};
  }
  // Lets go of any climb and stops his animations.
  void Release(ZVelmor3* player) {
    ClimbOf(player)->Reset(true);
    LedgeOf(player)->Reset(true);
    ZWQ3MovementGuideTools::ClearGuides();
    player->StopAnimations(false);
    player->m_bMounting = 0;
    player->SetStateFlags(0);
    player->m_nStanceFlags = 0;
    player->SetDesiredDirection(ZVec3{});
    // Back on the ground away from every guide, walking again.
    SetFeet(player, ZVec3{0, restHeight, 900});
    RunUntil(player, [&] { return player->GetMovementModeId() == 3; }, 30);
    EXPECT_EQ(player->GetMovementModeId(), 3);
    ZWQ3MovementGuideTools::ClearGuides();
  }
  // Frames until `done` (at most `limit`); the frames run.
  int RunUntil(ZVelmor3* player, const std::function<bool()>& done, int limit = 200) {
    int frames = 0;
    while (!done() && frames < limit) {
      Frame(player, kFrame);
      ++frames;
    }
    return frames;
  }
  // Puts him on `fence` with his feet at `feet` (the way the ledge walk hands him down) and
  // runs until he climbs it.
  bool PutOnFence(ZVelmor3* player, Guide* fence, const ZVec3& feet) {
    Place(player, feet, ZVec3{0, 0, -1}, 0);
    player->SetDesiredDirection(ZVec3{});  // pushing toward no other guide
    ZMat3 rotation, newRotation;
    ZVec3 position, newPosition;
    player->GetViewTransform(rotation, position);
    if (!ClimbOf(player)->StartFromLedge(fence, rotation, position, newRotation, newPosition)) return false;
    SetFeet(player, ZVec3{newPosition.x, newPosition.y - player->GetHeightOffset(), newPosition.z});
    RunUntil(player, [&] { return ClimbOf(player)->GetClimbStatus() == Climb::kOnFence; }, 5);
    return player->GetMovementModeId() == Climb::kMovementId;
  }

  float restHeight = 0.0f;
};

// From the front, a climb starts within 51 units of the fence, pushing within 45 degrees of
// it, with his feet within 40 of its bottom; it mounts first (the state takes him once the
// mount has played).
TEST_F(FenceLedgeTest, AFenceIsMountedFromTheFrontWithinItsLimits) {
  FenceLedgeTestVelmor3* player = MakePlayer();
  Guide* fence = MakeGuide("Fence", eClimbWall, ZVec3{-200, 0, 0}, FacingZ(400, 300));
  ASSERT_TRUE(player && fence);
  const struct {
    const char* what;
    float z, degrees, bottom;  // his distance, his push off the fence's normal, the fence's bottom
    bool climbs;
  } kCases[] = {
      {"50 away", 50, 0, 0, true},
      {"52 away", 52, 0, 0, false},
      {"pushing 44 degrees off", 30, 44, 0, true},
      {"pushing 46 degrees off", 30, 46, 0, false},
      {"50 degrees off", 30, 50, 0, false},
      {"the bottom 38 below his feet", 20, 0, -38, true},
      {"42 below", 20, 0, -42, false},
      {"38 above", 20, 0, 38, true},
      {"42 above", 20, 0, 42, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Move(fence, ZVec3{-200, restHeight + c.bottom, 0});
    Place(player, ZVec3{0, 0, c.z}, ZVec3{0, 0, -1}, c.degrees);
    Frame(player, kFrame);
    EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide() == fence, c.climbs);
    EXPECT_EQ(player->m_bMounting != 0, c.climbs);
    if (c.climbs) {
      EXPECT_EQ(ClimbOf(player)->GetClimbStatus(), Climb::kOnFence);
      EXPECT_TRUE(player->IsAnimationPlaying(ClimbOf(player)->GetEntryAnimation(Climb::kEntryMount)));
      RunUntil(player, [&] { return player->GetMovementModeId() == Climb::kMovementId; }, 20);
      EXPECT_EQ(player->GetMovementModeId(), Climb::kMovementId) << "on the fence once mounted";
      EXPECT_EQ(player->m_bMounting, 0);
      EXPECT_TRUE(player->GetStateFlags() & movement::kOnGuide);
      EXPECT_TRUE(player->m_bGuided);
      EXPECT_FALSE(player->IsMovementFree());
    }
    Release(player);
  }
}

// From the roof behind it, a climb starts on the fence's top edge (within 30 of it), within its
// length, at most 30 behind it, pushing within 75 degrees; he is on the fence at once.
TEST_F(FenceLedgeTest, AFenceIsClimbedDownFromTheRoofWithinItsLimits) {
  FenceLedgeTestVelmor3* player = MakePlayer();
  AddBox(ZVec3{0, 150, -300}, ZVec3{400, 150, 300});  // the roof: its top at 300, behind the fence
  Guide* fence = MakeGuide("Fence", eClimbWall, ZVec3{-200, 0, 0}, FacingZ(400, 300));
  ASSERT_TRUE(player && fence);
  const struct {
    const char* what;
    float x, z, degrees, top;  // where he stands, his push, the fence's top above his feet
    bool climbs;
  } kCases[] = {
      {"20 behind", 0, -20, 0, 0, true},
      {"pushing 74 degrees off", 0, -20, 74, 0, true},
      {"76 degrees off", 0, -20, 76, 0, false},
      {"28 behind", 0, -28, 0, 0, true},
      {"32 behind", 0, -32, 0, 0, false},
      {"the top 28 above his feet", 0, -20, 0, 28, true},
      {"32 above", 0, -20, 0, 32, false},
      {"28 below", 0, -20, 0, -28, true},
      {"32 below", 0, -20, 0, -32, false},
      {"beside its end", -205, -20, 0, 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Place(player, ZVec3{c.x, 300, c.z}, ZVec3{0, 0, 1}, c.degrees);
    player->SetDesiredDirection(ZVec3{});
    Frame(player, kFrame);  // settle on the roof, pushing nowhere
    Move(fence, ZVec3{-200, Feet().y + c.top - 300, 0});
    Place(player, ZVec3{c.x, Feet().y - restHeight, c.z}, ZVec3{0, 0, 1}, c.degrees);
    Frame(player, kFrame);
    EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide() == fence, c.climbs);
    EXPECT_EQ(player->GetMovementModeId() == Climb::kMovementId, c.climbs);
    if (c.climbs) {
      EXPECT_EQ(ClimbOf(player)->GetClimbStatus(), Climb::kOnFence) << "arrived this frame";
      const ZVec3 local = fence->WorldToLocal(ClimbOf(player)->GetRoofTargetPosition());
      EXPECT_NEAR(local.y, fence->m_fExtents[3] + 25.0f, 1e-3f);
      EXPECT_NEAR(local.z, -15.0f, 1e-3f);
      EXPECT_NEAR(ClimbOf(player)->GetRoofTargetRotation().row0.z, -1.0f, 1e-3f) << "facing the fence";
    }
    Release(player);
  }
}

// Mounted from the ground he climbs up; with nothing on top he stops at the climbable top;
// with a roof behind it he climbs over onto the roof and is let go there. From that roof he
// climbs back down the other side and dismounts at the bottom.
TEST_F(FenceLedgeTest, AFenceIsClimbedUpOverAndDownFromBothSides) {
  AddBox(ZVec3{3000, 150, -300}, ZVec3{400, 150, 300});  // a roof behind the second fence, its top at 300
  FenceLedgeTestVelmor3* player = MakePlayer();
  Guide* bare = MakeGuide("Bare", eClimbWall, ZVec3{-200, 0, 0}, FacingZ(400, 300));
  Guide* roofed = MakeGuide("Roofed", eClimbWall, ZVec3{2800, 0, 0}, FacingZ(400, 300));
  ASSERT_TRUE(player && bare && roofed);
  const auto mount = [&](float x) {
    Place(player, ZVec3{x, 0, 40}, ZVec3{0, 0, -1}, 0);
    Frame(player, kFrame);
    RunUntil(player, [&] { return player->GetMovementModeId() == Climb::kMovementId; }, 20);
    return player->GetMovementModeId() == Climb::kMovementId;
  };

  ASSERT_TRUE(mount(0));
  player->SetStateFlags(0x1);  // up
  RunUntil(player, [] { return false; }, 40);
  EXPECT_EQ(ClimbOf(player)->GetClimbStatus(), Climb::kOnFence);
  EXPECT_NEAR(bare->WorldToLocal(Feet()).y, bare->m_fInnerExtents[3], 1.0f) << "held at the top";
  EXPECT_NEAR(bare->WorldToLocal(Feet()).z, 31.0f, 1.0f) << "at the stand-off distance";
  EXPECT_EQ(ClimbOf(player)->GetMovementStatus(), Climb::kUp);
  EXPECT_EQ(player->m_pLastAnimation, ClimbOf(player)->GetEntryAnimation(Climb::kEntryUp));
  Release(player);

  ASSERT_TRUE(mount(3000));
  player->SetStateFlags(0x1);
  RunUntil(player, [&] { return ClimbOf(player)->GetClimbStatus() == Climb::kToRoof; }, 40);
  ASSERT_EQ(ClimbOf(player)->GetClimbStatus(), Climb::kToRoof) << "room on top";
  Frame(player, kFrame);
  EXPECT_EQ(player->m_pLastAnimation, ClimbOf(player)->GetToRoofAnimation());
  RunUntil(player, [&] { return ClimbOf(player)->GetClimbStatus() == Climb::kNotClimbing; }, 100);
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), nullptr) << "let go on the roof";
  EXPECT_EQ(ZWQ3MovementGuideTools::GetPreviousGuide(), roofed);
  Release(player);

  // Down from the roof: on the fence at once, then down to its bottom, where he dismounts.
  Place(player, ZVec3{3000, 300, -20}, ZVec3{0, 0, 1}, 0);
  player->SetDesiredDirection(ZVec3{});
  RunUntil(player, [] { return false; }, 10);  // settled on the roof
  Place(player, ZVec3{3000, Feet().y - restHeight, -20}, ZVec3{0, 0, 1}, 0);
  Frame(player, kFrame);
  ASSERT_EQ(player->GetMovementModeId(), Climb::kMovementId);
  // The roof arrival's animation would carry him over; here he is set on the fence's front.
  player->StopAnimations(false);
  SetFeet(player, roofed->LocalToWorld(ZVec3{200, 100, 31}));
  player->SetStateFlags(0x1 | 0x4);  // down
  RunUntil(player, [&] { return ClimbOf(player)->GetClimbStatus() != Climb::kOnFence; }, 40);
  EXPECT_EQ(ClimbOf(player)->GetClimbStatus(), Climb::kNotClimbing);
  EXPECT_TRUE(player->IsAnimationPlaying(ClimbOf(player)->GetEntryAnimation(Climb::kEntryUnMount)));
  EXPECT_EQ(ZWQ3MovementGuideTools::GetPreviousGuide(), roofed);
}

// Climbing down past the bottom: with nothing below he dismounts; a ladder just below takes him.
// Sideways past an end: a neighbouring fence carries him on, a drain pipe takes him, with
// nothing there he stops at the end.
TEST_F(FenceLedgeTest, TheClimbEndsOrHandsOverAtTheFencesEnds) {
  FenceLedgeTestVelmor3* player = MakePlayer();
  Guide* fence = MakeGuide("Fence", eClimbWall, ZVec3{-200, 200, 0}, FacingZ(400, 300));
  // The ladder reaches up behind the fence's lower part.
  Guide* ladder = MakeGuide("Ladder", eLadder, ZVec3{0, 0, 0}, Corners{ZVec3{-20, 0, 0}, ZVec3{20, 0, 0},
                                                                        ZVec3{20, 400, 0}, ZVec3{-20, 400, 0}});
  Guide* neighbour = MakeGuide("Neighbour", eClimbWall, ZVec3{200, 200, 0}, FacingZ(400, 300));
  Guide* pipe = MakeGuide("Pipe", eDrainPipe, ZVec3{-200, 200, 0},
                          Corners{ZVec3{-40, 0, 0}, ZVec3{-10, 0, 0}, ZVec3{-10, 300, 0}, ZVec3{-40, 300, 0}});
  ASSERT_TRUE(player && fence && ladder && neighbour && pipe);
  const ZVec3 away{0, -5000, 0};
  const struct {
    const char* what;
    float x;
    std::uint32_t input;
    bool ladderThere, neighbourThere, pipeThere;
    const Guide* takenBy;  // null: he lets go (dismounts) or stays on the fence
    float stopsAtX;        // world x where he stays (NaN: he does not stay)
  } kCases[] = {
      {"down, nothing below", 0, 0x1 | 0x4, false, false, false, nullptr, NAN},
      {"down, a ladder below", 0, 0x1 | 0x4, true, false, false, ladder, NAN},
      {"left into a neighbour", 180, 0x8, false, true, false, neighbour, NAN},
      {"left, nothing beside", 180, 0x8, false, false, false, fence, 200},
      {"right into a pipe", -180, 0x10, false, false, true, pipe, NAN},
      {"right, nothing beside", -180, 0x10, false, false, false, fence, -200},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Move(ladder, c.ladderThere ? ZVec3{0, 0, 0} : away);
    Move(neighbour, c.neighbourThere ? ZVec3{200, 200, 0} : away);
    Move(pipe, c.pipeThere ? ZVec3{-200, 200, 0} : away);
    ASSERT_TRUE(PutOnFence(player, fence, ZVec3{c.x, 240, 31}));
    player->SetStateFlags(c.input);
    RunUntil(player, [&] { return ZWQ3MovementGuideTools::GetActiveGuide() != fence; }, 40);
    EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), c.takenBy);
    if (!c.takenBy) {
      EXPECT_EQ(ClimbOf(player)->GetClimbStatus(), Climb::kNotClimbing) << "dismounted";
      EXPECT_TRUE(player->IsAnimationPlaying(ClimbOf(player)->GetEntryAnimation(Climb::kEntryUnMount)));
    }
    if (!std::isnan(c.stopsAtX)) {
      EXPECT_NEAR(Feet().x, c.stopsAtX, 1.0f);
    }
    Release(player);
  }
}

// Crouching on the fence leans him back; let go of the crouch before half-way and he is back on
// the fence; held, at half-way he lets go at once with ground near below, else drops off.
TEST_F(FenceLedgeTest, CrouchingOnTheFenceLeansBackAndLetsGo) {
  FenceLedgeTestVelmor3* player = MakePlayer();
  Guide* fence = MakeGuide("Fence", eClimbWall, ZVec3{-200, 0, 0}, FacingZ(400, 400));
  ASSERT_TRUE(player && fence);
  const struct {
    const char* what;
    float feet;
    int crouchedFrames;
    std::vector<std::int32_t> statuses;  // the climb status after the crouch, then each frame after it
  } kCases[] = {
      {"released before half-way", 150, 2, {Climb::kLean, Climb::kLean, Climb::kOnFence}},
      {"held, ground 50 below", 50, 5, {Climb::kNotClimbing}},
      {"held, ground 150 below", 150, 5, {Climb::kDrop}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(PutOnFence(player, fence, ZVec3{0, c.feet, 31}));
    player->m_nStanceFlags = ZVelmor3::kStanceCrouch;
    for (int i = 0; i < c.crouchedFrames; ++i) Frame(player, kFrame);
    player->m_nStanceFlags = 0;
    for (std::size_t i = 0; i < c.statuses.size(); ++i) {
      EXPECT_EQ(ClimbOf(player)->GetClimbStatus(), c.statuses[i]) << "frame " << i;
      Frame(player, kFrame);
    }
    Release(player);
  }
}

// The ledge walk starts within 80 units of a ledge he pushes toward within 45 degrees.
TEST_F(FenceLedgeTest, TheLedgeWalkStartsWithinItsLimits) {
  FenceLedgeTestVelmor3* player = MakePlayer();
  Guide* ledge = MakeGuide("Ledge", eLedge, ZVec3{-200, 0, 0}, FacingZ(400, 10));
  ASSERT_TRUE(player && ledge);
  const struct {
    float z, degrees;
    bool walks;
  } kCases[] = {{78, 0, true}, {82, 0, false}, {40, 44, true}, {40, 46, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.z) + " away, " + std::to_string(c.degrees) + " degrees");
    Place(player, ZVec3{0, 0, c.z}, ZVec3{0, 0, -1}, c.degrees);
    Frame(player, kFrame);
    EXPECT_EQ(player->GetMovementModeId() == Ledge::kMovementId, c.walks);
    if (c.walks) {
      EXPECT_EQ(LedgeOf(player)->GetStatus(), Ledge::kOnLedge);
      EXPECT_EQ(player->m_bOnLedge, 1);
      RunUntil(player, [] { return false; }, 15);
      EXPECT_NEAR(ledge->WorldToLocal(Feet()).z, 15.0f, 1.0f) << "drawn to 15 off the wall";
      EXPECT_NEAR(Feet().y, restHeight, 2.0f) << "on the ground under him";
      ZMat3 rotation;
      ZVec3 position;
      player->GetViewTransform(rotation, position);
      EXPECT_LT(rotation.row0.z, -0.99f) << "turned with his back to the wall";
    }
    Release(player);
  }
}

// At a ledge's end: held there (the shuffle frozen) without a step-off or a neighbour; a
// step-off goes back onto the ledge when released before 0.45, ends at 1 (at 0.45 against a
// wall); an outside corner turns him onto the next ledge, an inside corner places him on it.
TEST_F(FenceLedgeTest, AtALedgesEndHeIsHeldStepsOffOrTurnsTheCorner) {
  FenceLedgeTestVelmor3* player = MakePlayer();
  Guide* ledge = MakeGuide("Ledge", eLedge, ZVec3{-200, 0, 0}, FacingZ(400, 10));
  Guide* outsideLeft = MakeGuide("OutsideLeft", eLedge, ZVec3{-200, 0, -400}, FacingMinusX(400, 10));
  Guide* insideLeft = MakeGuide("InsideLeft", eLedge, ZVec3{-200, 0, 400}, FacingPlusX(400, 10));
  Guide* outsideRight = MakeGuide("OutsideRight", eLedge, ZVec3{200, 0, 0}, FacingPlusX(400, 10));
  ASSERT_TRUE(player && ledge && outsideLeft && insideLeft && outsideRight);
  const ZVec3 away{0, -5000, 0};
  using G = Guide;
  const struct {
    const char* what;
    std::uint32_t input;  // 0x8 left, 0x10 right
    std::uint32_t clearance;
    Guide* neighbour;
    ZVec3 neighbourAt;
    int heldFrames;  // input frames once past the end, then released
    std::int32_t passing, ending;  // the status once past the end, and at the end
    const Guide* activeAtEnd;
  } kCases[] = {
      {"held at the left end", 0x8, 0, nullptr, {}, 20, Ledge::kOnLedge, Ledge::kOnLedge, ledge},
      {"step-off released early", 0x8, G::kLeftStepOff, nullptr, {}, 1, Ledge::kStepOffLeft, Ledge::kOnLedge, ledge},
      {"step-off held", 0x8, G::kLeftStepOff, nullptr, {}, 20, Ledge::kStepOffLeft, Ledge::kOff, nullptr},
      {"step-off against a wall", 0x10, G::kRightStepOff | G::kRightEndsEarly, nullptr, {}, 5, Ledge::kStepOffRight,
       Ledge::kOff, nullptr},
      {"outside corner, left", 0x8, 0, outsideLeft, {-200, 0, -400}, 0, Ledge::kCornerLeft, Ledge::kOnLedge,
       outsideLeft},
      {"inside corner, left", 0x8, 0, insideLeft, {-200, 0, 400}, 0, Ledge::kOnLedge, Ledge::kOnLedge, insideLeft},
      {"outside corner, right", 0x10, 0, outsideRight, {200, 0, 0}, 0, Ledge::kCornerRight, Ledge::kOnLedge,
       outsideRight},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    for (Guide* other : {outsideLeft, insideLeft, outsideRight}) Move(other, other == c.neighbour ? c.neighbourAt : away);
    const float startX = c.input == 0x8 ? -150.0f : 150.0f;
    Place(player, ZVec3{startX, 0, 30}, ZVec3{0, 0, -1}, 0);
    Frame(player, kFrame);
    ASSERT_EQ(player->GetMovementModeId(), Ledge::kMovementId);
    ledge->m_nClearance = c.clearance;
    player->SetStateFlags(c.input);
    RunUntil(player, [&] { return LedgeOf(player)->GetStatus() != Ledge::kOnLedge || LedgeOf(player)->IsFrozen() ||
                                  ZWQ3MovementGuideTools::GetActiveGuide() != ledge; }, 60);
    EXPECT_EQ(LedgeOf(player)->GetStatus(), c.passing);
    if (c.passing == Ledge::kOnLedge && c.neighbour == nullptr) {
      EXPECT_TRUE(LedgeOf(player)->IsFrozen());
      RunUntil(player, [] { return false; }, c.heldFrames);
      EXPECT_NEAR(ledge->WorldToLocal(Feet()).x, 0.0f, 1.0f) << "held at the end";
      EXPECT_TRUE(LedgeOf(player)->IsFrozen());
    } else {
      for (int i = 0; i < c.heldFrames && LedgeOf(player)->GetStatus() != Ledge::kOff; ++i) Frame(player, kFrame);
      // Held past 0.45 (5 frames), a step-off against a wall is over; elsewhere it runs to 1.
      if (c.ending == Ledge::kOff) {
        EXPECT_EQ(LedgeOf(player)->GetStatus(), Ledge::kOff) << "over while held";
      }
      player->SetStateFlags(0);
      RunUntil(player, [&] { return LedgeOf(player)->GetStatus() == c.ending; }, 30);
    }
    EXPECT_EQ(LedgeOf(player)->GetStatus(), c.ending);
    EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), c.activeAtEnd);
    if (c.neighbour == insideLeft) {
      EXPECT_NEAR(insideLeft->WorldToLocal(Feet()).x, insideLeft->m_fExtents[2], 1.0f) << "placed at its near end";
      EXPECT_NEAR(insideLeft->WorldToLocal(Feet()).z, 15.0f, 1.0f);
    }
    Release(player);
  }
}

// A fence leads up to a ledge 215 above its climbable top and a ledge leads down onto a fence
// below it.
TEST_F(FenceLedgeTest, FencesAndLedgesLeadIntoEachOther) {
  FenceLedgeTestVelmor3* player = MakePlayer();
  Guide* fence = MakeGuide("Fence", eClimbWall, ZVec3{-200, 0, 0}, FacingZ(400, 300));
  Guide* high = MakeGuide("HighLedge", eLedge, ZVec3{-200, 320, 0}, FacingZ(400, 10));
  ASSERT_TRUE(player && fence && high);
  ASSERT_TRUE(PutOnFence(player, fence, ZVec3{0, 60, 31}));
  player->SetStateFlags(0x1);
  RunUntil(player, [&] { return ZWQ3MovementGuideTools::GetActiveGuide() != fence; }, 40);
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), high);
  EXPECT_TRUE(player->IsAnimationPlaying(player->GetAnimationByName(Ledge::kLedgeUpAnimation)));
  player->SetStateFlags(0);
  RunUntil(player, [&] { return player->GetMovementModeId() == Ledge::kMovementId; }, 20);
  EXPECT_EQ(player->GetMovementModeId(), Ledge::kMovementId);
  EXPECT_EQ(LedgeOf(player)->GetStatus(), Ledge::kOnLedge);
  Release(player);

  // A ledge on the ground with a fence going down below it (its top just under the ledge).
  Move(high, ZVec3{-200, -5000, 0});
  Guide* ledge = MakeGuide("Ledge", eLedge, ZVec3{-200, 0, 3000}, FacingZ(400, 10));
  Guide* below = MakeGuide("Below", eClimbWall, ZVec3{-200, -305, 3000}, FacingZ(400, 300));
  ASSERT_TRUE(ledge && below);
  Place(player, ZVec3{0, 0, 3030}, ZVec3{0, 0, -1}, 0);
  Frame(player, kFrame);
  ASSERT_EQ(player->GetMovementModeId(), Ledge::kMovementId);
  player->SetStateFlags(0x1);
  Frame(player, kFrame);
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), below);
  EXPECT_EQ(ClimbOf(player)->GetClimbStatus(), Climb::kFromLedge);
  player->SetStateFlags(0);
  RunUntil(player, [&] { return player->GetMovementModeId() == Climb::kMovementId; }, 5);
  EXPECT_EQ(player->GetMovementModeId(), Climb::kMovementId);
  EXPECT_EQ(ClimbOf(player)->GetClimbStatus(), Climb::kOnFence) << "arrived, then on the fence";
}

// Scene data the climbs cannot use is refused with a message and starts nothing: a missing
// animation, an alignment over more frames than the animation has, a hand-over without the
// guide it needs, and a guide of no known kind (never taken over to).
TEST_F(FenceLedgeTest, ClimbsRefuseMissingAnimationsGuidesAndBadSpans) {
  ScopedLogCapture log;
  // No mount, a roof arrival of 3 frames (aligned over 3), a climb onto a ledge without the
  // events that bound its alignment.
  FenceLedgeTestVelmor3* player = MakePlayer({"/Climb/Mount"}, 3, false);
  Guide* fence = MakeGuide("Fence", eClimbWall, ZVec3{-200, 0, 0}, FacingZ(400, 300));
  Guide* high = MakeGuide("HighLedge", eLedge, ZVec3{-200, 320, 0}, FacingZ(400, 10));
  Guide* odd = MakeGuide("Odd", EWQ3GuideType(12), ZVec3{200, 0, 0}, FacingZ(400, 300));
  ASSERT_TRUE(player && fence && high && odd);
  EXPECT_TRUE(log.Contains("the fence climb has no animation \"/Climb/Mount\""));
  const auto nothingStarted = [&] {
    EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), nullptr);
    EXPECT_NE(player->GetMovementModeId(), Climb::kMovementId);
    EXPECT_NE(player->GetMovementModeId(), Ledge::kMovementId);
  };

  Place(player, ZVec3{0, 0, 40}, ZVec3{0, 0, -1}, 0);
  Frame(player, kFrame);
  EXPECT_TRUE(log.Contains("on \"Fence\" without its animation \"/Climb/Mount\" does not start"));
  nothingStarted();

  // From behind, the fence's top at his feet.
  Move(fence, ZVec3{-200, restHeight - 300, 0});
  Place(player, ZVec3{0, 0, -20}, ZVec3{0, 0, 1}, 0);
  Frame(player, kFrame);
  EXPECT_TRUE(log.Contains("aligned over 3 frames of \"/Climb/Roof_To_Fence\" (3 frames) does not start"));
  nothingStarted();

  ZMat3 rotation, newRotation;
  ZVec3 position, newPosition;
  player->GetViewTransform(rotation, position);
  EXPECT_FALSE(LedgeOf(player)->StartFromFence(high, rotation, position));
  EXPECT_TRUE(log.Contains("aligned over 0 frames of \"/Climb/LedgeUp\" (10 frames) does not start"));
  EXPECT_FALSE(LedgeOf(player)->StartFromFence(nullptr, rotation, position));
  EXPECT_TRUE(log.Contains("without a ledge above does not start"));
  EXPECT_FALSE(ClimbOf(player)->StartFromLedge(nullptr, rotation, position, newRotation, newPosition));
  EXPECT_TRUE(log.Contains("without a fence below does not start"));
  nothingStarted();

  // A guide of no known kind beside the fence's end takes nothing over: he stops at the end.
  EXPECT_TRUE(log.Contains("kind 12 is no guide kind"));
  Move(fence, ZVec3{-200, 0, 0});
  ASSERT_TRUE(PutOnFence(player, fence, ZVec3{180, 60, 31}));
  player->SetStateFlags(0x8);
  RunUntil(player, [] { return false; }, 20);
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), fence);
  EXPECT_NEAR(Feet().x, 200.0f, 1.0f);
}

// A save of the fence climb's or the ledge walk's fields with the statuses given.
class ForgedSave final : public ZWQ3MovementBaseMove {
 public:
  ForgedSave(ZVelmor3* player, bool ledge, std::int32_t status, std::int32_t direction)
      : ZWQ3MovementBaseMove(player, ledge ? Ledge::kMovementId : Climb::kMovementId),
        m_ledge(ledge), m_status(status), m_direction(direction) {}
  void Serialize(ISerializerStream* stream) override {
    ZMovementBaseMove::Serialize(stream);
    ISerializerStream& s = *stream;
    if (m_ledge) {
      float threshold = 0.45f, idle = 0.0f;
      bool early = false, frozen = false;
      SerializeKeyedInt(s, "m_eStatus", m_status);
      SerializeKeyedFloat(s, "m_fStepOffThreshold", threshold);
      SerializeKeyedBool(s, "m_bEndsEarly", early);
      SerializeKeyedFloat(s, "m_fIdlePhase", idle);
      SerializeKeyedBool(s, "m_bFrozen", frozen);
      return;
    }
    ZMat3 rotation;
    ZMat3::SetIdentity(rotation);
    ZVec3 position{0, 0, 0};
    SerializeKeyedInt(s, "m_eClimbStatus", m_status);
    SerializeKeyedInt(s, "m_eMovementStatus", m_direction);
    SerializeKeyedFloats(s, "m_mRoofTarget", &rotation.row0.x, 9);
    SerializeKeyedFloats(s, "m_vRoofTarget", &position.x, 3);
  }

 private:
  bool m_ledge;
  std::int32_t m_status, m_direction;
};

// The statuses are saved; a status neither state has is refused whole, with a message.
TEST_F(FenceLedgeTest, SavedStatusesRoundTripAndDamagedOnesAreRefused) {
  FenceLedgeTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  Climb& climb = *ClimbOf(player);
  Ledge& ledge = *LedgeOf(player);
  Guide* fence = MakeGuide("Fence", eClimbWall, ZVec3{-200, 0, 0}, FacingZ(400, 400));
  ASSERT_TRUE(PutOnFence(player, fence, ZVec3{0, 150, 31}));
  player->SetStateFlags(0x8 | 0x1);  // left and up
  Frame(player, kFrame);
  ASSERT_EQ(climb.GetMovementStatus(), Climb::kLeftUp);
  const std::vector<std::uint8_t> climbBytes = SaveOf(climb);
  climb.Reset(true);
  ASSERT_TRUE(LoadInto(climb, climbBytes));
  EXPECT_EQ(climb.GetClimbStatus(), Climb::kOnFence);
  EXPECT_EQ(climb.GetMovementStatus(), Climb::kLeftUp);
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), fence);

  const struct {
    bool ledgeSave;
    std::int32_t status, direction;
    const char* message;
  } kCases[] = {
      {false, 7, 0, "fence climb is damaged"},
      {false, 9, 9, "fence climb is damaged"},
      {true, 2, 0, "ledge walk is damaged"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    ForgedSave forged(player, c.ledgeSave, c.status, c.direction);
    const std::vector<std::uint8_t> bytes = SaveOf(forged);
    ScopedLogCapture log;
    if (c.ledgeSave)
      LoadInto(ledge, bytes);
    else
      LoadInto(climb, bytes);
    EXPECT_TRUE(log.Contains(c.message));
  }
  EXPECT_EQ(climb.GetClimbStatus(), Climb::kOnFence) << "the refused load changed nothing";
  EXPECT_EQ(ledge.GetStatus(), Ledge::kOff);
}

}  // namespace fenceledgetest
}  // namespace vq::test
