/*
 * Checks that the start toggle turns a list of geoms into stored world transforms and deletes
 * those geoms. The toggle is created through the class registry, so its class must be linked
 * first, and it is attached to a player geom before it collects. Stopping it empties the stored
 * transforms.
 */
#include <gtest/gtest.h>

#include "engine/enginedata/controllers/ZToggleStart.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

class ZToggleStartTest : public test::SceneTest {};

TEST_F(ZToggleStartTest, CollectsTheWorldTransformsOfTheListsGeomsAndDeletesThem) {
  LinkToggleStart();
  ZGROUP* root = MakeRoot();
  ZGROUP* spot = MakeGroup("spot", root);
  // The parent's offset makes world and local positions differ: a sits at x = 1 locally and 100 +
  // 1 = 101 in the world.
  spot->SetPosition(ZVec3{100, 0, 0});
  test::TestGeom* a = MakeChild("a", spot);
  a->SetPosition(ZVec3{1, 2, 3});
  test::TestGeom* b = MakeChild("b", root);
  b->SetPosition(ZVec3{4, 5, 6});
  test::TestGeom* gone = MakeChild("gone", root);
  auto* list = static_cast<ZLIST*>(MakeGeomOf(geomclass::ZLIST.classConstant, "starts"));
  for (ZGEOM* g : {static_cast<ZGEOM*>(a), static_cast<ZGEOM*>(gone), static_cast<ZGEOM*>(b)})
    list->AddGeom(g);
  const ZGEOMREF refA = Ref(a), refB = Ref(b);
  // Deleted while still in the list, between a and b, so collecting has to step over a dead entry:
  // three were added, two transforms result, and b's follows a's at index 1.
  ZGEOM::DeleteGeom(gone);

  test::TestGeom* player = MakeChild("player", root);
  auto* toggle =
      static_cast<ZToggleStart*>(FindRoutClass(GetRoutClassRegistry(), "ZPlayer_ToggleStart")->Create());
  ASSERT_NE(toggle, nullptr);
  ASSERT_TRUE(player->AttachEvent(toggle));
  toggle->CollectTransforms(list);
  ASSERT_EQ(toggle->GetTransforms().size(), 2u);
  EXPECT_EQ(toggle->GetTransforms()[0].pos.x, 101.0f) << "in world space";
  EXPECT_EQ(toggle->GetTransforms()[1].pos.z, 6.0f);
  EXPECT_EQ(GetGeomFromRef(refA), nullptr);
  EXPECT_EQ(GetGeomFromRef(refB), nullptr);
  toggle->OnStop();
  EXPECT_TRUE(toggle->GetTransforms().empty());
}

}  // namespace
}  // namespace vq
