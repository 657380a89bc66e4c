// A ladder guide in a scene package built by `vqtool scene build`: the shape over the
// package's spline prim shows its curves in `vqtool scene dump`, and in the loaded scene a
// whole player walks to its foot and climbs it. (The player class of the test lives in this
// executable alone: the tools' other tests list every registered class.)
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/splines/ZSHAPE.h"
#include "engine/geomsextend/player/ZMovementBase.h"
#include "engine/geomsextend/player/ZMovementFlags.h"
#include "engine/geomsextend/player/ZMovementGuide.h"
#include "engine/geomsextend/player/ZPlayer.h"
#include "fuzz/support/VqFuzzScene.h"
#include "tests/engine/collision/CollisionBoxLevel.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/RenderModuleScene.h"
#include "velmor3/background/guides/MovementGuideCandidates.h"
#include "velmor3/background/guides/ZWQ3VelmorMovementGuide.h"
#include "engine/geomsbase/groups/ZLIST.h"

namespace vq {
namespace {

class SceneGuideTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(FinaliseSceneClassRegistries()); }
};

std::string RunGuideTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

// A whole player that walks with the input the test sets, the game clock stepping 1/60 s,
// with a walk cycle and a ladder climb of its own.
constexpr std::int32_t kClimbingPlayerConstant = 0x7E2000A1;  // base ZPlayer

class ClimbingPlayer final : public ZPlayer {
  VQ_GEOM_CLASS(ClimbingPlayer)

 public:
  ClimbingPlayer() {
    walk.m_nFrames = 25;
    walk.m_vRootDisplacement[2] = -96.0f;
    climb.m_nFrames = 30;
    climb.m_vRootDisplacement[1] = 60.0f;
  }
  void UpdateControls() override {}
  const Animation::Header* GetAnimation(ZAnimSlotId id) override {
    return id == 0 ? &walk : id == 1 ? &climb : nullptr;
  }
  using ZPlayer::LookupAnimationId;
  ZAnimSlotId LookupAnimationId(const char* name) const override {
    const std::string_view n(name);
    return n == "/Movement/Walk/Forward" ? 0 : n == "Climb_Ladder" ? 1 : -1;
  }
  float GetEngineFrameTime() const override { return 1.0f / 60.0f; }

  Animation::Header walk{};
  Animation::Header climb{};
};

ZGeomClassEntry s_ClimbingPlayer(kClimbingPlayerConstant,
                                 ZGeomClassInfo("ClimbingPlayer", sizeof(ClimbingPlayer), "ZPlayer",
                                                kClimbingPlayerConstant),
                                 &CreateGeomOfClass<ClimbingPlayer>);
ZGeomClassEntry& ClimbingPlayer::StaticClassEntry() { return s_ClimbingPlayer; }

// A ladder guide in a scene built by vqtool: a short run at hand height that bends up into a
// climb of 240 units. The shape stands away from the origin and its knots away from the
// shape's own origin, so the guide is only found where the renderer gives the shape its
// bounds and its curves.
const char* const kLadderScene = R"(
spline Ladder knot 60,105,0 90,105,0 100,125,0 knot 100,165,0 100,245,0 100,325,0 knot 100,405,0
spline Stub knot 0,0,0
group T1GuideList {
  geom ZSHAPE Ladder1 position=300,0,-200 spline=Ladder
  geom ZSHAPE Stub1 position=300,0,-200 spline=Stub
}
)";

TEST_F(SceneGuideTest, ALadderFromAPackageIsClimbed) {
  test::TempDir dir;
  const std::string description = dir.Write("yard.scene", kLadderScene);
  const std::string zip = dir.File("Yard.zip");
  int status = -1;
  std::string said = RunGuideTool("scene build " + description + " " + zip, &status);
  ASSERT_EQ(status, 0) << said;
  said = RunGuideTool("scene dump " + zip, &status);
  ASSERT_EQ(status, 0) << said;
  EXPECT_NE(said.find("Ladder1 ZSHAPE"), std::string::npos) << said;
  EXPECT_NE(said.find("curves=2 length="), std::string::npos) << said;
  EXPECT_NE(said.find("curves=0 length=0"), std::string::npos) << "a one-knot spline has no curves\n" << said;

  test::RenderModuleScene scene("Yard");
  std::string error;
  ASSERT_TRUE(scene.Load(zip, error)) << error;
  ZEngineDataBase& db = scene.db;
  ZGEOM* list = db.GetRoot()->FindByPath("T1GuideList");
  ZGEOM* ladder = db.GetRoot()->FindByPath("T1GuideList\\Ladder1");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(ladder && ladder->IsKindOf<ZSHAPE>());
  EXPECT_EQ(static_cast<ZSHAPE*>(ladder)->GetCurveCount(), 2);

  // A whole player in the loaded scene, on a floor whose top is at y = 0, walks toward the
  // ladder's foot (facing -x, walking goes +x): its guide mode finds the scene's guide list,
  // takes over from the move mode at the foot and climbs to the top.
  ZGROUP* root = db.GetRoot();
  test::CollisionBoxLevel level(
      root, [root](std::int32_t classConstant, const char* name) { return root->CreateChildGeom(name, classConstant, 0); });
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  level.AddBox(identity, ZVec3{0.0f, -50.0f, 0.0f}, ZVec3{5000.0f, 50.0f, 5000.0f}, 3);
  EXPECT_TRUE(level.Build());
  auto* player =
      static_cast<ClimbingPlayer*>(db.GetRoot()->CreateChildGeom("Hero", kClimbingPlayerConstant, 0));
  ASSERT_NE(player, nullptr);
  player->CreateMovementModes();
  for (std::int32_t id :
       {ZPlayer::kModeGuide, ZPlayer::kModeMove, ZPlayer::kModeStand, ZPlayer::kModeAnimation}) {
    player->GetMovementModeById(id)->OnInit();
    player->GetMovementModeById(id)->ResolveAnimationIds();
  }
  const auto* guide = static_cast<const ZMovementGuide*>(player->GetMovementModeById(ZPlayer::kModeGuide));
  player->SetStateFlags(ZPlayer::kStateConstructed | movement::kWalk);
  player->SetDesiredDirection(ZVec3{1.0f, 0.0f, 0.0f});
  ZMat3 rotation;
  ZMat3::SetAxisAngle(rotation, -1.5707964f, ZVec3{0, 1, 0});
  ZVec3 position{250.0f, 100.0f, -200.0f};
  int walked = 0, climbed = 0, frames = 0;
  bool left = false;
  for (; frames < 2000 && !left; ++frames) {
    const bool wasOnGuide = guide->GetGuide() != nullptr;
    ZMat3 newRotation;
    ZVec3 newPosition;
    ZVec3 velocity{0.0f, 0.0f, 0.0f};
    player->ApplyRootMotionMovement(rotation, position, newRotation, newPosition, velocity);
    if (player->GetMovementModeId() == ZPlayer::kModeMove) ++walked;
    if (guide->GetGuide()) {
      EXPECT_EQ(player->GetMovementModeId(), ZPlayer::kModeGuide);
      EXPECT_EQ(guide->GetGuide(), ladder);
      if (guide->IsOnVerticalGuide()) ++climbed;
    }
    left = wasOnGuide && !guide->GetGuide();
    rotation = newRotation;
    position = newPosition;
  }
  EXPECT_GT(walked, 10) << "the player walks to the foot first";
  EXPECT_GT(climbed, 10);
  ASSERT_TRUE(left) << "the player leaves the ladder at its top";
  // The feet at the top of the ladder in the world, the box centre a half height above them.
  EXPECT_NEAR(position.x, 300.0f + 100.0f, 2.0f);
  EXPECT_NEAR(position.y, 405.0f - 105.0f + 100.0f, 2.0f);
  EXPECT_NEAR(position.z, -200.0f, 1e-3f);
}


// Movement guides described in a scene: the package keeps their kinds and corners, the load
// builds their frames, gathers them in the scene's guide list and hides them, and the player's
// candidate search finds them there. A kind out of range is said at load and leaves a wall.
const char* const kMovementGuideScene = R"(
geom ZWQ3VelmorMovementGuide Fence position=400,0,-900 {
  int m_eType 0
  vec3 m_vCorner0 -100,0,0
  vec3 m_vCorner1 100,0,0
  vec3 m_vCorner2 100,300,0
  vec3 m_vCorner3 -100,300,0
}
group Yard {
  geom ZWQ3VelmorMovementGuide Ladder position=0,0,0 {
    int m_eType 6
    vec3 m_vCorner0 -20,0,0
    vec3 m_vCorner1 20,0,0
    vec3 m_vCorner2 20,500,0
    vec3 m_vCorner3 -20,500,0
  }
  geom ZWQ3VelmorMovementGuide Odd position=0,0,2000 {
    int m_eType 12
  }
}
)";

TEST_F(SceneGuideTest, MovementGuidesFromAPackageAreFound) {
  test::TempDir dir;
  const std::string description = dir.Write("guides.scene", kMovementGuideScene);
  const std::string zip = dir.File("Guides.zip");
  int status = -1;
  std::string said = RunGuideTool("scene build " + description + " " + zip, &status);
  ASSERT_EQ(status, 0) << said;
  said = RunGuideTool("scene dump " + zip, &status);
  ASSERT_EQ(status, 0) << said;
  EXPECT_NE(said.find("kind=0 extents=0,0,200,300"), std::string::npos) << said;
  EXPECT_NE(said.find("kind=6 extents=0,0,40,500"), std::string::npos) << said;
  EXPECT_NE(said.find("is no guide kind"), std::string::npos) << said;

  test::RenderModuleScene scene("Guides");
  std::string error;
  ASSERT_TRUE(scene.Load(zip, error)) << error;
  ZGEOM* list = MovementGuideCandidates::FindList();
  ASSERT_TRUE(list && list->IsKindOf<ZLIST>());
  // The guide of no known kind is left out.
  EXPECT_EQ(static_cast<ZLIST*>(list)->GetCount(), 2);
  ZGEOM* odd = scene.db.GetRoot()->FindByPath("Yard\\Odd");
  ASSERT_TRUE(odd);
  for (int i = 0; i < static_cast<ZLIST*>(list)->GetCount(); ++i)
    EXPECT_NE(static_cast<ZLIST*>(list)->GetRefAt(i), GetRefFromGeom(odd));
  ZGEOM* fence = scene.db.GetRoot()->FindByPath("Fence");
  ASSERT_TRUE(fence && fence->IsKindOf<ZWQ3VelmorMovementGuide>());
  EXPECT_TRUE(fence->m_pBaseGeom->GetFlags() & kGeomHidden);

  MovementGuideCandidates candidates;
  candidates.Build(list, ZVec3{0, 100, 50}, 0, ZVec3{0, 0, -1}, 3);
  ZVec3 point;
  const ZWQ3VelmorMovementGuide* found =
      FindNearestMovementGuide(candidates, ZVec3{0, 100, 50}, eAnyGuide, 100, 45, &point, nullptr);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->m_pBaseGeom->GetName(), "Ladder");
  EXPECT_EQ(found->GetKind(), eLadder);
  candidates.Build(list, ZVec3{400, 100, -850}, 0, ZVec3{0, 0, -1}, 3);
  found = FindNearestMovementGuide(candidates, ZVec3{400, 100, -850}, eClimbWall, 100, 45, &point, nullptr);
  ASSERT_EQ(found, fence);
  EXPECT_NEAR(point.z, -900.0f, 1e-3f);
  EXPECT_EQ(FindNearestMovementGuide(candidates, ZVec3{400, 100, -850}, eLadder, 100, 45, &point, nullptr), nullptr);
}

}  // namespace
}  // namespace vq
