// The level's movement guides as the player finds them: their frames and extents, the
// player's candidate list and the nearest-guide search, and the climbing states' guide tools
// (the shared active guide, the guide search with its extent test, the direction test and
// the saved guides).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/SavedBytes.h"
#include "velmor3/background/guides/MovementGuideCandidates.h"
#include "velmor3/background/guides/ZWQ3VelmorMovementGuide.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementBaseMove.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuideTools.h"

namespace vq::test {
namespace {

using Corners = std::array<ZVec3, 4>;

// Corners of an upright face in the x-y plane, `width` wide and `height` high from its
// bottom-left corner, facing +z.
Corners Face(float x0, float y0, float width, float height) {
  return {ZVec3{x0, y0, 0.0f}, ZVec3{x0 + width, y0, 0.0f}, ZVec3{x0 + width, y0 + height, 0.0f},
          ZVec3{x0, y0 + height, 0.0f}};
}

// A box 100 wide and deep and `height` high standing on the geom's origin.
Corners Box(float height) {
  return {ZVec3{-50.0f, 0.0f, -50.0f}, ZVec3{50.0f, 0.0f, -50.0f}, ZVec3{50.0f, height, 50.0f},
          ZVec3{-50.0f, height, 50.0f}};
}

void ExpectVec(const ZVec3& got, const ZVec3& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
}

class GuideTest : public PlayerTestScene {
 protected:
  GuideTest() : PlayerTestScene(false) { scene->SetInitStageCount(5); }
  ~GuideTest() override { ZWQ3MovementGuideTools::ClearGuides(); }

  ZWQ3VelmorMovementGuide* MakeGuide(const char* name, EWQ3GuideType kind, const ZVec3& at, const Corners& corners) {
    ZGEOM* geom = MakeGeomOf(ZWQ3VelmorMovementGuide::kClassConstant, name);
    EXPECT_TRUE(geom && geom->IsKindOf<ZWQ3VelmorMovementGuide>());
    if (!geom) return nullptr;
    auto* guide = static_cast<ZWQ3VelmorMovementGuide*>(geom);
    EXPECT_TRUE(root->AddChild(guide->m_pBaseGeom, 0));
    guide->m_pBaseGeom->SetPosition(at);
    guide->m_eType = kind;
    for (int i = 0; i < 4; ++i) guide->m_vCorners[i] = corners[std::size_t(i)];
    guide->RunInitStages();
    return guide;
  }

  static std::string NameOf(const ZWQ3VelmorMovementGuide* guide) {
    return guide ? guide->m_pBaseGeom->GetDisplayName() : "none";
  }
};

// Guides built from their corners take extents from the face's size and a frame whose x runs
// along the face and z out of it; they join the scene's guide list and hide.
TEST_F(GuideTest, FramesExtentsAndClampsFollowTheKind) {
  ZWQ3VelmorMovementGuide* wall = MakeGuide("Wall", eClimbWall, ZVec3{100.0f, 0.0f, 0.0f}, Face(0, 0, 400, 300));
  ZWQ3VelmorMovementGuide* ladder =
      MakeGuide("Ladder", eLadder, ZVec3{1000.0f, 0.0f, 0.0f}, Face(-20, 0, 40, 500));
  ZWQ3VelmorMovementGuide* box = MakeGuide("Box", eClimbBox, ZVec3{300.0f, 0.0f, 300.0f}, Box(100));
  ASSERT_TRUE(wall && ladder && box);

  const float wallExtents[4] = {0, 0, 400, 300}, wallInner[4] = {30, 30, 370, 110};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(wall->m_fExtents[i], wallExtents[i]) << i;
    EXPECT_FLOAT_EQ(wall->m_fInnerExtents[i], wallInner[i]) << i;
  }
  ExpectVec(wall->GetFrameOrigin(), ZVec3{100, 0, 0}, "wall origin");
  ExpectVec(wall->WorldToLocal(ZVec3{150, 20, 31}), ZVec3{50, 20, 31}, "into the wall's frame");
  ExpectVec(wall->LocalToWorld(ZVec3{50, 20, 31}), ZVec3{150, 20, 31}, "out of it");
  ExpectVec(wall->GetWorldNormal(), ZVec3{0, 0, 1}, "the wall faces +z");
  // A point far above a ladder 500 high lands on the top of its centre line, off its face.
  ExpectVec(ladder->ClampToGuide(ZVec3{1013, 2000, 100}, true), ZVec3{1000, 500, 30}, "ladder top");
  ExpectVec(ladder->ClampToGuide(ZVec3{990, 200, -40}, false), ZVec3{1000, 200, 0}, "ladder middle");
  ExpectVec(ladder->m_vEndA, ZVec3{1000, 0, 0}, "ladder foot");
  ExpectVec(ladder->m_vEndB, ZVec3{1000, 500, 0}, "ladder head");
  ExpectVec(wall->ClampToGuide(ZVec3{-50, 400, -80}, true), ZVec3{100, 300, 31}, "wall corner");
  // A box is climbed onto its top: the frame's origin is the top's centre.
  ExpectVec(box->GetFrameOrigin(), ZVec3{300, 100, 300}, "box top");
  ExpectVec(box->ClampToGuide(ZVec3{500, 50, 320}, false), ZVec3{350, 50, 320}, "into the box");

  EXPECT_FLOAT_EQ(wall->GetStandOffDistance(), 31.0f);
  EXPECT_FLOAT_EQ(ladder->GetStandOffDistance(), 30.0f);
  EXPECT_FLOAT_EQ(box->GetStandOffDistance(), 0.0f);

  ZGEOM* list = MovementGuideCandidates::FindList();
  ASSERT_TRUE(list && list->IsKindOf<ZLIST>());
  EXPECT_EQ(static_cast<ZLIST*>(list)->GetCount(), 3);
  EXPECT_TRUE(wall->m_pBaseGeom->GetFlags() & kGeomHidden);
}

// The extent test of a frame point widened by a margin: the sides, the bottom, and the top,
// which a wall keeps 190 below its face's top.
TEST_F(GuideTest, ExtentTestWithAMargin) {
  ZWQ3VelmorMovementGuide* wall = MakeGuide("Wall", eClimbWall, ZVec3{0, 0, 0}, Face(0, 0, 400, 300));
  ZWQ3VelmorMovementGuide* ledge = MakeGuide("Ledge", eLedge, ZVec3{0, 0, 0}, Face(0, 0, 400, 300));
  ASSERT_TRUE(wall && ledge);
  const struct {
    float x, y, margin;
    bool wall, ledge;
  } kCases[] = {
      {200, 50, 0, true, true},    {-4, 50, 5, true, true},     {-6, 50, 5, false, false},
      {405, 50, 5, true, true},    {406, 50, 5, false, false},  {200, -5, 5, true, true},
      {200, -6, 5, false, false},  {200, 115, 5, true, true},   {200, 116, 5, false, true},
      {200, 305, 5, false, true},  {200, 306, 5, false, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(wall->IsWithinExtents(ZVec3{c.x, c.y, 0}, c.margin), c.wall) << c.x << "," << c.y;
    EXPECT_EQ(ledge->IsWithinExtents(ZVec3{c.x, c.y, 0}, c.margin), c.ledge) << c.x << "," << c.y;
  }
}

// The candidates of a player and the search over them, as a table: nearest of any kind, out
// of range, of a wrong kind, facing away, excluded, and the kinds' own filters.
TEST_F(GuideTest, NearestGuideSearch) {
  ZWQ3VelmorMovementGuide* wall = MakeGuide("Wall", eClimbWall, ZVec3{0, 0, 0}, Face(0, 0, 400, 300));
  ZWQ3VelmorMovementGuide* ledge = MakeGuide("Ledge", eLedge, ZVec3{600, 200, 0}, Face(0, 0, 200, 10));
  ZWQ3VelmorMovementGuide* ladder = MakeGuide("Ladder", eLadder, ZVec3{1000, 0, 0}, Face(-20, 0, 40, 500));
  MakeGuide("LowBox", eClimbBox, ZVec3{200, 0, 150}, Box(20));
  MakeGuide("HighBox", eClimbBox, ZVec3{1400, 0, 0}, Box(100));
  ASSERT_TRUE(wall && ledge && ladder);
  const ZVec3 towardWall{0, 0, -1}, awayFromWall{0, 0, 1};
  const struct {
    const char* what;
    ZVec3 centre, facing;  // the feet 100 below the centre
    std::int32_t mode, kind;
    float reach, angle;
    const ZWQ3VelmorMovementGuide* excluded;
    const char* found;
  } kCases[] = {
      {"nearest of any kind", {200, 100, 60}, towardWall, 3, eAnyGuide, 100, 45, nullptr, "Wall"},
      {"by its kind", {200, 100, 60}, towardWall, 3, eClimbWall, 100, 45, nullptr, "Wall"},
      {"out of reach", {200, 100, 60}, towardWall, 3, eAnyGuide, 50, 45, nullptr, "none"},
      {"a kind not near", {200, 100, 60}, towardWall, 3, eWindow, 100, 45, nullptr, "none"},
      {"facing away", {200, 100, 60}, awayFromWall, 3, eAnyGuide, 100, 45, nullptr, "none"},
      {"facing away, any angle", {200, 100, 60}, awayFromWall, 3, eAnyGuide, 100, 180, nullptr, "Wall"},
      {"excluded", {200, 100, 60}, towardWall, 3, eAnyGuide, 100, 45, wall, "none"},
      {"beyond 215", {200, 100, 300}, towardWall, 3, eAnyGuide, 1000, 180, nullptr, "none"},
      {"a box no higher than 25", {200, 100, 220}, towardWall, 3, eClimbBox, 100, 180, nullptr, "none"},
      {"a higher box", {1400, 100, 90}, towardWall, 3, eClimbBox, 100, 180, nullptr, "HighBox"},
      {"in front of a ledge", {700, 205, 30}, towardWall, 3, eLedge, 100, 180, nullptr, "Ledge"},
      {"behind a ledge", {700, 205, -30}, awayFromWall, 3, eLedge, 100, 180, nullptr, "none"},
      {"behind a ledge on a ledge", {700, 205, -30}, awayFromWall, 11, eLedge, 100, 180, nullptr, "Ledge"},
      {"in front of a ladder", {1000, 100, 20}, towardWall, 3, eLadder, 100, 180, nullptr, "Ladder"},
      {"behind a ladder", {1000, 100, -50}, awayFromWall, 3, eLadder, 100, 180, nullptr, "none"},
      {"behind a ladder's top", {1000, 498, -50}, awayFromWall, 3, eLadder, 100, 180, nullptr, "Ladder"},
  };
  MovementGuideCandidates candidates;
  for (const auto& c : kCases) {
    candidates.Build(MovementGuideCandidates::FindList(), c.centre, c.centre.y - 100, c.facing, c.mode);
    ZVec3 point{-1, -1, -1};
    const ZWQ3VelmorMovementGuide* found =
        FindNearestMovementGuide(candidates, c.centre, c.kind, c.reach, c.angle, &point, c.excluded);
    EXPECT_EQ(NameOf(found), c.found) << c.what;
    if (found == wall) ExpectVec(point, ZVec3{c.centre.x, c.centre.y, 0}, c.what);
  }
  // Walls, ledges and pipes are measured afresh from the point asked about: from the player
  // the wall is nearer than the ledge, from a point beside the ledge the ledge is.
  candidates.Build(MovementGuideCandidates::FindList(), ZVec3{500, 150, 60}, 50, towardWall, 3);
  EXPECT_EQ(NameOf(FindNearestMovementGuide(candidates, ZVec3{500, 150, 60}, eAnyGuide, 215, 180, nullptr, nullptr)),
            "Wall");
  EXPECT_EQ(NameOf(FindNearestMovementGuide(candidates, ZVec3{610, 205, 10}, eAnyGuide, 215, 180, nullptr, nullptr)),
            "Ledge");
}

// A level of cubes for the guides' probes: a segment hits when it meets a cube.
class CubeProbeWorld final : public ZCollisionBase {
 public:
  CubeProbeWorld() : m_pPrevious(SetCollisionWorld(this)) {}
  ~CubeProbeWorld() override { SetCollisionWorld(m_pPrevious); }
  CubeProbeWorld(const CubeProbeWorld&) = delete;
  CubeProbeWorld& operator=(const CubeProbeWorld&) = delete;

  bool LineTest(std::uint32_t, const ZVec3& start, const ZVec3& delta, std::uint8_t, int mode, std::uint32_t flag,
                std::uint32_t, ZCollisionHit& hit) override {
    if (mode != 255 || flag != 0x200002u) ++otherTests;  // the level's collision, as the probes ask it
    for (const Cube& cube : cubes) {
      float enter = 0.0f, leave = 1.0f;
      const float s[3] = {start.x, start.y, start.z}, d[3] = {delta.x, delta.y, delta.z};
      const float c[3] = {cube.centre.x, cube.centre.y, cube.centre.z};
      bool meets = true;
      for (int axis = 0; axis < 3 && meets; ++axis) {
        const float lo = c[axis] - cube.half, hi = c[axis] + cube.half;
        if (std::fabs(d[axis]) < 1e-6f) {
          meets = s[axis] >= lo && s[axis] <= hi;
          continue;
        }
        float t0 = (lo - s[axis]) / d[axis], t1 = (hi - s[axis]) / d[axis];
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        meets = enter <= leave;
      }
      if (meets && enter < hit.fraction) hit.fraction = enter;
    }
    return hit.fraction < 1.0f;
  }

  struct Cube {
    ZVec3 centre;
    float half;
  };
  std::vector<Cube> cubes;
  int otherTests = 0;

 private:
  ZCollisionBase* m_pPrevious;
};

// A ledge's ends and a drain pipe's foot and head are probed when the guide builds its frame:
// the level beyond them sets the flags the ledge and pipe states read. Each case places cubes
// in the guide's frame, for a guide facing +z and one facing +x, so the probes' steps along
// and into the face must follow the guide.
TEST_F(GuideTest, LedgesAndDrainPipesProbeTheLevelBeyondTheirEnds) {
  using G = ZWQ3VelmorMovementGuide;
  CubeProbeWorld world;
  const Corners kLedgeFaces[] = {Face(0, 0, 200, 10),
                                 {ZVec3{0, 0, 0}, ZVec3{0, 0, -200}, ZVec3{0, 10, -200}, ZVec3{0, 10, 0}}};
  const Corners kPipeFaces[] = {Face(-20, 0, 40, 500),
                                {ZVec3{0, 0, 20}, ZVec3{0, 0, -20}, ZVec3{0, 500, -20}, ZVec3{0, 500, 20}}};
  struct LocalCube {
    bool fromRight;  // x from the right end (max x), else from the left (min x); pipes: the middle
    ZVec3 local;     // x relative to that end
    float half;
  };
  // Ledge: ground 40 below and beyond an end, a wall behind the face beyond it, a block that
  // continues the ledge past its end.
  const LocalCube kGroundR{true, {15, -40, 10}, 30}, kGroundL{false, {-15, -40, 10}, 30};
  const LocalCube kWallR{true, {15, 15, -40}, 20}, kWallL{false, {-15, 15, -40}, 20};
  const LocalCube kOnwardR{true, {10, 15, 10}, 5};
  const struct {
    std::vector<LocalCube> cubes;
    std::uint32_t flags;
  } kLedgeCases[] = {
      {{}, 0},
      {{kGroundR}, G::kRightStepOff},
      {{kGroundL, kWallL}, G::kLeftStepOff | G::kLeftEndsEarly},
      {{kGroundR, kWallR, kGroundL}, G::kRightStepOff | G::kRightEndsEarly | G::kLeftStepOff},
      {{kOnwardR, kGroundR, kWallR, kGroundL}, G::kLeftStepOff},
  };
  // Pipe (x from its middle): ground under the foot, a roof behind the head, something over
  // the head, a wall above the head that the way back onto the roof runs into.
  const LocalCube kGround{true, {0, -20, 25}, 20}, kRoof{true, {0, 490, -25}, 20};
  const LocalCube kOverhang{true, {0, 530, 25}, 10}, kWallAbove{true, {0, 550, 0}, 5};
  const struct {
    std::vector<LocalCube> cubes;
    std::uint32_t flags;
  } kPipeCases[] = {
      {{}, 0},
      {{kGround}, G::kGroundAtFoot},
      {{kRoof}, G::kRoofAtHead},
      {{kGround, kRoof}, G::kGroundAtFoot | G::kRoofAtHead},
      {{kRoof, kOverhang}, 0},
      {{kGround, kRoof, kWallAbove}, G::kGroundAtFoot},
  };
  auto place = [&](G* guide, const std::vector<LocalCube>& cubes, bool pipe) {
    world.cubes.clear();
    for (const LocalCube& c : cubes) {
      const float x = pipe ? guide->m_fExtents[2] * 0.5f : c.fromRight ? guide->m_fExtents[2] : guide->m_fExtents[0];
      world.cubes.push_back({guide->LocalToWorld(ZVec3{x + c.local.x, c.local.y, c.local.z}), c.half});
    }
    guide->BuildFrame();
  };
  for (int face = 0; face < 2; ++face) {
    const float apart = 3000.0f * float(face);
    G* ledge = MakeGuide("Ledge", eLedge, ZVec3{apart, 200, 0}, kLedgeFaces[face]);
    G* pipe = MakeGuide("Pipe", eDrainPipe, ZVec3{apart + 1000, 0, 0}, kPipeFaces[face]);
    G* ladder = MakeGuide("Ladder", eLadder, ZVec3{apart - 1000, 0, 0}, kPipeFaces[face]);
    ASSERT_TRUE(ledge && pipe && ladder);
    ASSERT_FLOAT_EQ(ledge->m_fExtents[2], 200.0f) << "face " << face;
    for (std::size_t i = 0; i < std::size(kLedgeCases); ++i) {
      place(ledge, kLedgeCases[i].cubes, false);
      EXPECT_EQ(ledge->m_nClearance, kLedgeCases[i].flags) << "face " << face << " ledge case " << i;
    }
    for (std::size_t i = 0; i < std::size(kPipeCases); ++i) {
      place(pipe, kPipeCases[i].cubes, true);
      EXPECT_EQ(pipe->m_nClearance, kPipeCases[i].flags) << "face " << face << " pipe case " << i;
    }
    // A ladder probes nothing: it is free at both ends whatever lies there.
    place(ladder, {}, true);
    EXPECT_EQ(ladder->m_nClearance, G::kLadderClearance);
  }
  EXPECT_EQ(world.otherTests, 0);
}

// Nine guides in reach, the nearest listed last: the list keeps the eight nearest, the
// farthest first.
TEST_F(GuideTest, TheCandidateListKeepsTheEightNearest) {
  for (int i = 8; i >= 0; --i) {
    const std::string name = "Wall" + std::to_string(i);
    // Wall i stands 20 x (i + 1) in front of the player.
    MakeGuide(name.c_str(), eClimbWall, ZVec3{0, 0, -20.0f * float(i + 1)}, Face(-50, 0, 100, 300));
  }
  MovementGuideCandidates candidates;
  candidates.Build(MovementGuideCandidates::FindList(), ZVec3{0, 100, 0}, 0, ZVec3{0, 0, -1}, 3);
  ASSERT_EQ(candidates.GetCount(), MovementGuideCandidates::kCapacity);
  for (int i = 0; i < candidates.GetCount(); ++i) {
    const ZWQ3VelmorMovementGuide* guide = MovementGuideCandidates::GuideOf(candidates.GetEntry(i));
    EXPECT_EQ(NameOf(guide), "Wall" + std::to_string(7 - i)) << i;
    EXPECT_NEAR(candidates.GetEntry(i).distance, 20.0f * float(8 - i), 1e-3f) << i;
  }
}

// A climbing state of the test: the walking base with the guide tools.
class TestClimbState : public ZWQ3MovementBaseMove, public ZWQ3MovementGuideTools {
 public:
  explicit TestClimbState(ZVelmor3* player) : ZWQ3MovementBaseMove(player, 10), ZWQ3MovementGuideTools(player) {}
  void Load(ISerializerStream* stream) override { ZWQ3MovementGuideTools::Load(stream); }
  void Save(ISerializerStream* stream) override { ZWQ3MovementGuideTools::Save(stream); }
};

// The climbing states find guides round a point of the player's candidates (not the one being
// climbed, only where the point lies within the guide), share one active guide, and save it.
TEST_F(GuideTest, GuideToolsFindShareAndSaveTheActiveGuide) {
  ZWQ3VelmorMovementGuide* near = MakeGuide("Near", eClimbWall, ZVec3{-200, 0, 0}, Face(0, 0, 400, 300));
  ZWQ3VelmorMovementGuide* far = MakeGuide("Far", eClimbWall, ZVec3{-200, 0, -100}, Face(0, 0, 400, 300));
  PlayerSetup setup;
  setup.feet = ZVec3{0, 0, 60};
  ZVelmor3* player = MakePlayerOf(setup);
  ASSERT_TRUE(near && far && player);
  TestClimbState state(player);
  Frame(player);  // the candidates of where he stands (facing -z, toward the walls)
  ASSERT_EQ(player->GetGuideFinder()->GetCount(), 2);

  EXPECT_EQ(state.FindGuide(ZVec3{0, 100, 60}, 100), near);
  EXPECT_EQ(state.FindGuide(ZVec3{0, 100, 60}, 50), nullptr) << "out of reach";
  EXPECT_EQ(state.FindGuide(ZVec3{0, 130, 60}, 100), nullptr) << "above the wall's climbable top";
  EXPECT_EQ(state.FindGuide(ZVec3{0, 100, 60}, 215), near);

  ZMat3 rotation, newRotation;
  ZMat3::SetIdentity(rotation);
  ZVec3 newPosition;
  state.SetActiveGuide(near, rotation, ZVec3{1, 2, 3}, newRotation, newPosition);
  ExpectVec(newPosition, ZVec3{1, 2, 3}, "the transform is handed on");
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), near);
  EXPECT_EQ(state.FindGuide(ZVec3{0, 100, 60}, 215), far) << "the active guide is not found again";
  TestClimbState other(player);  // a climbing state made anew clears the shared pair
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), nullptr);
  state.SetActiveGuide(near, rotation, ZVec3{}, newRotation, newPosition);
  state.SetActiveGuide(far, rotation, ZVec3{}, newRotation, newPosition);
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), far);
  EXPECT_EQ(ZWQ3MovementGuideTools::GetPreviousGuide(), near);

  // Saved and loaded in the full save stream; another stream carries nothing.
  state.m_vVelmorLastSpeed = ZVec3{1.5f, 0.0f, -2.0f};
  const std::vector<std::uint8_t> bytes = SaveOf(state);
  EXPECT_TRUE(SaveOf(state, 0).size() < bytes.size());
  ZWQ3MovementGuideTools::ReleaseActiveGuide();
  state.m_vVelmorLastSpeed = ZVec3{};
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), nullptr);
  EXPECT_EQ(ZWQ3MovementGuideTools::GetPreviousGuide(), far);
  ASSERT_TRUE(LoadInto(state, bytes));
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), far);
  EXPECT_EQ(ZWQ3MovementGuideTools::GetPreviousGuide(), near);
  ExpectVec(state.m_vVelmorLastSpeed, ZVec3{1.5f, 0.0f, -2.0f}, "the speed");

  // A saved game whose guide has gone loads with none in its place.
  far->m_pBaseGeom->Delete();
  ScopedLogCapture log;
  ASSERT_TRUE(LoadInto(state, bytes));
  EXPECT_TRUE(log.Contains("names no movement guide in \"m_pActiveGuide\"")) << "the load says what it dropped";
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), nullptr);
  EXPECT_EQ(ZWQ3MovementGuideTools::GetPreviousGuide(), near);
}

// A guide animation plays on the player's whole body (over its whole length, or over a window
// of frames), so its root motion carries him, and makes the guide the active one.
TEST_F(GuideTest, AGuideAnimationPlaysOnTheWholeBodyAndTakesTheGuide) {
  LoadSet({"/Climb/Mount"});
  ZWQ3VelmorMovementGuide* wall = MakeGuide("Wall", eClimbWall, ZVec3{0, 0, 0}, Face(0, 0, 400, 300));
  ZWQ3VelmorMovementGuide* other = MakeGuide("Other", eClimbWall, ZVec3{0, 0, -300}, Face(0, 0, 400, 300));
  PlayerSetup setup;
  setup.animationSet = "Sets\\Hero";
  ZVelmor3* player = MakePlayerOf(setup);
  ASSERT_TRUE(wall && other && player);
  const Animation::Header* mount = player->GetAnimationByName("/Climb/Mount");
  ASSERT_NE(mount, nullptr);
  TestClimbState state(player);
  ZMat3 rotation, newRotation;
  ZMat3::SetIdentity(rotation);
  ZVec3 newPosition;

  state.BeginGuideAnimation(wall, mount, rotation, newRotation, ZVec3{4, 5, 6}, newPosition);
  ExpectVec(newPosition, ZVec3{4, 5, 6}, "the transform is handed on");
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), wall);
  // The channel that plays it (full body: the animation's own root motion carries him).
  const auto playing = [&]() -> const Animation::ActiveAnimation* {
    for (int i = 0; i < ZLnkAnimController::kChannels; ++i)
      if (player->GetChannel(i)->m_pHeader == mount && (player->GetChannel(i)->m_Mode & Animation::kModeFullBody))
        return player->GetChannel(i);
    return nullptr;
  };
  const Animation::ActiveAnimation* channel = playing();
  ASSERT_NE(channel, nullptr);

  player->StopAnimations(false);
  state.BeginGuideAnimationRange(other, mount, rotation, newRotation, ZVec3{}, newPosition, 2.0f, 7.0f);
  EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), other);
  EXPECT_EQ(ZWQ3MovementGuideTools::GetPreviousGuide(), wall);
  channel = playing();
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->m_fStartFrame, 2.0f);
  EXPECT_EQ(channel->m_fEndFrame, 7.0f);
}

// Guides are scene data: a climb without its guide or its animation, or over frames the
// animation does not have, is refused with a message and leaves the shared guides and the
// body as they were; a guide of a kind outside 0..8, or whose corners span no face, joins no
// list and is never found.
TEST_F(GuideTest, MissingGuidesUnknownKindsAndBadFrameSpansAreRefused) {
  LoadSet({"/Climb/Mount"});  // 10 frames
  ZWQ3VelmorMovementGuide* wall = MakeGuide("Wall", eClimbWall, ZVec3{0, 0, 0}, Face(0, 0, 400, 300));
  PlayerSetup setup;
  setup.animationSet = "Sets\\Hero";
  ZVelmor3* player = MakePlayerOf(setup);
  ASSERT_TRUE(wall && player);
  const Animation::Header* mount = player->GetAnimationByName("/Climb/Mount");
  ASSERT_NE(mount, nullptr);
  TestClimbState state(player);
  ZMat3 rotation, newRotation;
  ZMat3::SetIdentity(rotation);
  const struct {
    const char* what;
    ZWQ3VelmorMovementGuide* guide;
    const Animation::Header* animation;
    float from, to;  // from < 0: the whole animation
    const char* message;
  } kCases[] = {
      {"no guide", nullptr, mount, -1, 0, "without its movement guide"},
      {"no animation", wall, nullptr, -1, 0, "without its animation"},
      {"a span past the last frame", wall, mount, 2, 10, "frames 2 to 10"},
      {"a span before the first frame", wall, mount, -0.5f, 4, "frames -0.5 to 4"},
      {"a span the wrong way round", wall, mount, 6, 3, "frames 6 to 3"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ScopedLogCapture log;
    ZVec3 newPosition{7, 7, 7};
    const bool begun =
        c.from == -1 ? state.BeginGuideAnimation(c.guide, c.animation, rotation, newRotation, ZVec3{}, newPosition)
                     : state.BeginGuideAnimationRange(c.guide, c.animation, rotation, newRotation, ZVec3{},
                                                      newPosition, c.from, c.to);
    EXPECT_FALSE(begun);
    EXPECT_TRUE(log.Contains(c.message));
    EXPECT_EQ(ZWQ3MovementGuideTools::GetActiveGuide(), nullptr);
    ExpectVec(newPosition, ZVec3{7, 7, 7}, "nothing handed on");
    EXPECT_FALSE(player->IsAnimationPlaying(mount));
  }
  ZVec3 newPosition;
  EXPECT_TRUE(state.BeginGuideAnimationRange(wall, mount, rotation, newRotation, ZVec3{}, newPosition, 0, 9));
  EXPECT_TRUE(player->IsAnimationPlaying(mount)) << "the whole span plays";

  ScopedLogCapture log;
  ZWQ3VelmorMovementGuide* odd = MakeGuide("Odd", EWQ3GuideType(12), ZVec3{0, 0, -40}, Face(0, 0, 400, 300));
  ASSERT_NE(odd, nullptr);
  EXPECT_TRUE(log.Contains("kind 12 is no guide kind"));
  const auto listed = [](const ZWQ3VelmorMovementGuide* guide) {
    auto* list = static_cast<ZLIST*>(ZWQ3VelmorMovementGuide::FindList(false));
    for (int i = 0; list && i < list->GetCount(); ++i)
      if (list->GetRefAt(i) == GetRefFromGeom(guide)) return true;
    return false;
  };
  EXPECT_TRUE(listed(wall));
  EXPECT_FALSE(listed(odd));

  // Corners that span no face give no frame: such a guide is left out, whatever its kind.
  const ZVec3 p{10, 20, 0};
  const struct {
    const char* what;
    EWQ3GuideType kind;
    Corners corners;
  } kShapeless[] = {
      {"a wall of one point", eClimbWall, {p, p, p, p}},
      {"a ledge along a line", eLedge, {ZVec3{0, 0, 0}, ZVec3{100, 0, 0}, ZVec3{200, 0, 0}, ZVec3{300, 0, 0}}},
      {"a ladder under a square unit", eLadder, Face(0, 0, 0.5f, 0.5f)},
      {"a box of one point", eClimbBox, {p, p, p, p}},
  };
  for (const auto& c : kShapeless) {
    SCOPED_TRACE(c.what);
    ScopedLogCapture shapeless;
    ZWQ3VelmorMovementGuide* guide = MakeGuide(c.what, c.kind, ZVec3{0, 0, 100}, c.corners);
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(shapeless.Contains("its corners span no face"));
    EXPECT_FALSE(listed(guide));
  }
  // A narrow face (a drain pipe 2 wide) is a face.
  ScopedLogCapture narrow;
  ZWQ3VelmorMovementGuide* pipe = MakeGuide("Narrow", eDrainPipe, ZVec3{0, 0, 200}, Face(0, 0, 2, 300));
  ASSERT_NE(pipe, nullptr);
  EXPECT_FALSE(narrow.Contains("span no face"));
  EXPECT_TRUE(listed(pipe));
}

// Whether the player moves toward a direction: by his last frame's velocity.
TEST_F(GuideTest, MovingTowardADirection) {
  ZVelmor3* player = MakePlayerOf(PlayerSetup{});
  ASSERT_NE(player, nullptr);
  TestClimbState state(player);
  const struct {
    ZVec3 velocity, direction;
    float cosLimit;
    bool toward;
  } kCases[] = {
      {{0, 0, 0}, {1, 0, 0}, -1.0f, false},  // standing: no direction
      {{100, 0, 0}, {3, 0, 0}, 0.99f, true},
      {{100, 0, 100}, {1, 0, 0}, 0.7071f, true},
      {{100, 0, 100}, {1, 0, 0}, 0.7072f, false},
      {{-100, 0, 0}, {1, 0, 0}, 0.0f, false},
  };
  for (const auto& c : kCases) {
    player->m_vVelocity = c.velocity;
    EXPECT_EQ(state.IsMovingToward(c.direction, c.cosLimit), c.toward) << c.velocity.x << "," << c.velocity.z;
  }
}

}  // namespace
}  // namespace vq::test
