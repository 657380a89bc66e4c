#include "engine/navigation/standin/ZSceneBoxNavigation.h"

#include <gtest/gtest.h>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/navigation/ZRoute.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

class ZSceneBoxNavigationTest : public test::SceneTest {
 protected:
  // A record the box world takes: category bit 1, the given half size.
  test::TestGeom* Solid(const char* name, ZGROUP* parent, const ZVec3& at, const ZVec3& half) {
    test::TestGeom* geom = MakeChild(name, parent);
    geom->GetBaseGeom()->ChangeFlags(0x01, 0);
    geom->GetBaseGeom()->SetSize(half);
    geom->SetPosition(at);
    return geom;
  }
};

// The scene's path service: installed before the scene loads, it has no areas until the scene
// has started; then the scene's floor boxes are walked on, records made earlier (at the
// characters' init stages) stand on them, and routes are found. Clearing the scene takes the
// areas away again and the collision's calls all reach the box collision.
TEST_F(ZSceneBoxNavigationTest, TheScenesBoxesBecomeWalkableWhenTheSceneStarts) {
  ZGROUP* root = MakeRoot();
  Solid("FloorA", root, ZVec3{0, -10, 0}, ZVec3{500, 10, 500});
  Solid("FloorB", root, ZVec3{1000, 10, 0}, ZVec3{500, 10, 500});  // 20 higher: a step up
  ZSceneBoxCollision collision;
  ZSceneBoxNavigation scene(collision);
  ZPathService* before = GetPathService();
  scene.Install();
  ASSERT_EQ(GetPathService(), &scene.Navigation());

  PF4::ZRecord walker;
  walker.position = ZVec3{-200, 0, 0};
  GetPathService()->AddRecord(walker, PF4::ZLocation{});
  EXPECT_FALSE(walker.location.HasNode()) << "no area before the scene starts";

  scene.OnSceneStarted(root->GetBaseGeom());
  EXPECT_EQ(collision.World().GetBoxCount(), 2) << "the box collision filled its world";
  EXPECT_EQ(&GetCollisionWorld(), &collision.World());
  EXPECT_EQ(scene.Navigation().GetAreaCount(), 2);
  ASSERT_TRUE(walker.location.HasNode()) << "a record made earlier stands on the floor";
  PF4::ZPathRequest request;
  request.start = walker.location;
  ASSERT_TRUE(scene.Navigation().Locate(ZVec3{1200, 20, 0}, request.target));
  ZRoute route;
  request.route = &route;
  ASSERT_TRUE(scene.Navigation().FindPath(request));
  ASSERT_GE(route.GetWaypointCount(), 2);
  EXPECT_FLOAT_EQ(route.GetWaypointPosition(route.GetWaypointCount() - 1).y, 20.0f);
  scene.Navigation().ReleasePath(route);

  // A second start (a reloaded scene) does not add the areas twice.
  collision.Clear();
  scene.OnSceneStarted(root->GetBaseGeom());
  EXPECT_EQ(scene.Navigation().GetAreaCount(), 2);

  scene.Clear();
  EXPECT_EQ(scene.Navigation().GetAreaCount(), 0);
  PF4::ZLocation nowhere;
  EXPECT_FALSE(scene.Navigation().Locate(ZVec3{-200, 0, 0}, nowhere)) << "no area is left";
  EXPECT_NE(&GetCollisionWorld(), &collision.World()) << "the box collision stood down";
  GetPathService()->RemoveRecord(walker);
  scene.Uninstall();
  EXPECT_EQ(GetPathService(), before);
}

}  // namespace
}  // namespace vq
