// The guide mode on guides of a scene's guide list: shapes over spline prims of the fake
// render module.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/splines/ZSHAPE.h"
#include "engine/geomsextend/player/ZMovementFlags.h"
#include "engine/geomsextend/player/ZMovementGuide.h"
#include "engine/zstdlib/math/ZSplineKnot.h"
#include "tests/engine/geomsbase/RenderSeamFake.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/geomsextend/player/FakeMovementPlayer.h"

namespace vq {
namespace {

// A ladder guide at hand height (105 above a floor at y = 0): a short run from x = 60 that
// bends up into a vertical climb at x = 100, from y = 165 to 405.
const std::vector<ZSplineKnot> kLadder = {
    {{60, 105, 0}, {90, 105, 0}, {100, 125, 0}},
    {{100, 165, 0}, {100, 245, 0}, {100, 325, 0}},
    {{100, 405, 0}, {0, 0, 0}, {0, 0, 0}},
};

class ZMovementGuideTest : public test::SceneTest {
 protected:
  ZMovementGuideTest() {
    list = MakeGroup("T1GuideList");
    render.prims.splines[7] = kLadder;
    auto* shape = static_cast<ZSHAPE*>(MakeGeomOf(geomclass::ZSHAPE.classConstant, "ladder"));
    shape->GetBaseGeom()->SetRenderPrim(7);
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    shape->SetMatrixAndPosition(identity, ZVec3{0, 0, 0});
    EXPECT_TRUE(shape->PostLoad(nullptr));
    // The guide's bounds: the box of its knots.
    shape->GetBaseGeom()->m_vCenter = ZVec3{80, 255, 0};
    shape->GetBaseGeom()->m_vSize = ZVec3{20, 150, 1};
    EXPECT_TRUE(list->AddChild(shape->GetBaseGeom(), 0));
    ladder = shape;
    player.guideList = list;
    player.AddAnimation("Climb_Ladder", 30, ZVec3{0, 60, 0});
    player.AddAnimation("/Movement/Walk/Forward", 25, ZVec3{0, 0, -96});
    guide.OnInit();
    guide.ResolveAnimationIds();
    // Facing -x: walking forward goes +x, toward the ladder.
    ZMat3::SetAxisAngle(facing, -1.5707964f, ZVec3{0, 1, 0});
  }

  test::FakeRenderModule render;
  test::FakeMovementPlayer player;
  ZMovementGuide guide{&player, movement::kGuideMode};
  ZGROUP* list = nullptr;
  ZSHAPE* ladder = nullptr;
  ZMat3 facing;
};

TEST_F(ZMovementGuideTest, AGuideIsTakenOnlyNearAnEndAndHeadingForIt) {
  struct Case {
    const char* what;
    ZVec3 feet;
    ZVec3 desired;
    std::uint32_t flags;
    bool withList;
    bool taken;
  };
  const Case cases[] = {
      {"walking at the lower end", {20, 0, 0}, {1, 0, 0}, movement::kWalk, true, true},
      {"standing at the lower end", {20, 0, 0}, {1, 0, 0}, 0, true, false},
      {"heading away", {20, 0, 0}, {-1, 0, 0}, movement::kWalk, true, false},
      {"no desired direction", {20, 0, 0}, {0, 0, 0}, movement::kWalk, true, false},
      {"too far", {-40, 0, 0}, {1, 0, 0}, movement::kWalk, true, false},
      {"no guide list", {20, 0, 0}, {1, 0, 0}, movement::kWalk, false, false},
  };
  for (const Case& c : cases) {
    guide.Reset(true);
    guide.SetGuideList(c.withList ? list : nullptr);
    player.flags = c.flags;
    const ZVec3 position{c.feet.x, c.feet.y + 100.0f, c.feet.z};
    EXPECT_EQ(guide.IsActive(facing, position, c.desired), c.taken) << c.what;
    EXPECT_EQ(guide.GetGuide() == ladder, c.taken) << c.what;
    if (c.taken) {
      EXPECT_NEAR(guide.GetGuideParameter(), 0.0f, 1e-3f) << c.what;
      EXPECT_NEAR(guide.GetLateralOffset().x, -40.0f, 0.5f) << c.what;
    }
  }
}

TEST_F(ZMovementGuideTest, ThePlayerClimbsTheLadderAndLeavesItAtTheTop) {
  player.flags = movement::kWalk;
  ZVec3 position{20.0f, 100.0f, 0.0f};
  ASSERT_TRUE(guide.IsActive(facing, position, ZVec3{1, 0, 0}));
  guide.Enter();
  EXPECT_TRUE(player.flags & movement::kOnGuide);

  ZMat3 rotation = facing;
  ZVec3 velocity{0, 0, 0};
  bool climbed = false;
  float lastT = 0.0f;
  int frames = 0;
  for (; frames < 2000 && guide.GetGuide(); ++frames) {
    ZMat3 newRotation;
    ZVec3 newPosition;
    guide.Move(rotation, position, newRotation, newPosition, velocity);
    const Animation::Header* animation = nullptr;
    std::uint32_t flags = 0;
    guide.SelectAnimation(animation, rotation, position, newRotation, newPosition, flags);
    if (guide.IsOnVerticalGuide()) {
      climbed = true;
      EXPECT_EQ(animation, &player.headers[0]) << "the climb is shown on the ladder";
      // On the straight part: on the ladder's line, the span's higher end (at hand height)
      // its top.
      if (guide.GetGuideParameter() > 0.5f) {
        EXPECT_NEAR(newPosition.x, 100.0f + guide.GetLateralOffset().x, 0.5f);
        EXPECT_NEAR(guide.GetLadderPoint().y, 405.0f - 105.0f, 1e-3f);
      }
    }
    if (guide.GetGuide()) {
      EXPECT_GT(guide.GetGuideParameter(), lastT) << "frame " << frames;
      lastT = guide.GetGuideParameter();
    }
    EXPECT_NEAR(ZVec3::Length(newRotation.row1), 1.0f, 1e-4f);
    EXPECT_NEAR(newRotation.row1.y, 1.0f, 1e-4f) << "the body stays upright";
    rotation = newRotation;
    position = newPosition;
  }
  EXPECT_TRUE(climbed);
  EXPECT_EQ(guide.GetGuide(), nullptr) << "left at the top";
  EXPECT_LT(frames, 2000);
  // The feet end at the top of the ladder, the box centre a half height above them.
  EXPECT_NEAR(position.y, 405.0f - 105.0f + 100.0f, 2.0f);
  EXPECT_NEAR(guide.GetLateralOffset().x, 0.0f, 1e-6f) << "the sideways offset faded";

  guide.Reset(false);
  EXPECT_FALSE(player.flags & movement::kOnGuide);
}

}  // namespace
}  // namespace vq
