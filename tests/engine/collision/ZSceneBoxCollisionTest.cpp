#include "engine/collision/ZSceneBoxCollision.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

class ZSceneBoxCollisionTest : public test::SceneTest {
 protected:
  // A record the box world takes: category bit 1 and a cube of half size 5.
  test::TestGeom* Solid(const char* name, ZGROUP* parent, const ZVec3& at) {
    test::TestGeom* geom = MakeChild(name, parent);
    geom->GetBaseGeom()->ChangeFlags(0x01, 0);
    geom->GetBaseGeom()->SetSize(ZVec3{5.0f, 5.0f, 5.0f});
    geom->SetPosition(at);
    return geom;
  }
  // What a scene segment test along x at height 0 hits first (null for nothing).
  static ZBaseGeom* FirstHit() {
    ZCollisionHit hit;
    if (!GetCollisionWorld().LineTest(0, ZVec3{0, 0, 0}, ZVec3{1000, 0, 0}, 0, 6, 0, 0, hit)) return nullptr;
    return hit.record;
  }
};

// Once the scene has started its records stand in the scene's collision world; boxes follow
// moved records (also inside a moved group) and go with deleted ones; Clear stands the world
// down and gives the scene hooks back.
TEST_F(ZSceneBoxCollisionTest, SceneRecordsStandInTheWorldWhileTheSceneRuns) {
  ZGROUP* root = MakeRoot();
  test::TestGeom* lamp = Solid("Lamp", root, ZVec3{100, 0, 0});
  ZGROUP* cart = MakeGroup("Cart", root);
  test::TestGeom* crate = Solid("Crate", cart, ZVec3{200, 0, 0});
  MakeChild("Ghost", root)->SetPosition(ZVec3{50, 0, 0});  // no category bit: not a box
  ZSceneHooks* hooksBefore = &GetSceneHooks();
  ZCollisionBase* worldBefore = &GetCollisionWorld();

  ZSceneBoxCollision collision;
  collision.OnSceneStarted(root->GetBaseGeom());
  EXPECT_EQ(collision.World().GetBoxCount(), 2);
  EXPECT_EQ(&GetCollisionWorld(), &collision.World());
  EXPECT_EQ(FirstHit(), lamp->GetBaseGeom());

  lamp->SetPosition(ZVec3{100, 50, 0});
  EXPECT_EQ(FirstHit(), crate->GetBaseGeom()) << "the lamp moved out of the line";
  cart->SetPosition(ZVec3{-300, 0, 0});
  EXPECT_EQ(FirstHit(), nullptr) << "the crate went with its group, behind the start";
  cart->SetPosition(ZVec3{0, 0, 0});
  ASSERT_EQ(FirstHit(), crate->GetBaseGeom());
  ZGEOM::DeleteGeom(crate);
  EXPECT_EQ(collision.World().GetBoxCount(), 1);
  EXPECT_EQ(FirstHit(), nullptr);

  collision.Clear();
  EXPECT_EQ(&GetCollisionWorld(), worldBefore);
  EXPECT_EQ(&GetSceneHooks(), hooksBefore);
}

// Records made while the scene runs join the world: one made with its box and category when
// it enters the scene graph, one that gets them later at its next move; a record given a box
// but no category stays out, and a joined one leaves again when deleted.
TEST_F(ZSceneBoxCollisionTest, RecordsMadeWhileTheSceneRunsJoinTheWorld) {
  ZGROUP* root = MakeRoot();
  ZSceneBoxCollision collision;
  collision.OnSceneStarted(root->GetBaseGeom());
  ASSERT_EQ(collision.World().GetBoxCount(), 0);

  test::TestGeom* crate = MakeGeom("Crate");
  crate->GetBaseGeom()->ChangeFlags(0x01, 0);
  crate->GetBaseGeom()->SetSize(ZVec3{5.0f, 5.0f, 5.0f});
  crate->SetPosition(ZVec3{200, 0, 0});
  EXPECT_EQ(FirstHit(), nullptr) << "not in the scene graph yet";
  root->AddChild(crate->GetBaseGeom(), 0);
  EXPECT_EQ(collision.World().GetBoxCount(), 1);
  EXPECT_EQ(FirstHit(), crate->GetBaseGeom());

  test::TestGeom* lamp = MakeChild("Lamp", root);
  lamp->SetPosition(ZVec3{100, 0, 0});
  lamp->GetBaseGeom()->SetSize(ZVec3{5.0f, 5.0f, 5.0f});
  lamp->SetPosition(ZVec3{101, 0, 0});
  EXPECT_EQ(FirstHit(), crate->GetBaseGeom()) << "no category bit: not a box";
  lamp->GetBaseGeom()->ChangeFlags(0x01, 0);
  lamp->SetPosition(ZVec3{100, 0, 0});
  EXPECT_EQ(FirstHit(), lamp->GetBaseGeom());
  EXPECT_EQ(collision.World().GetBoxCount(), 2);
  lamp->SetPosition(ZVec3{100, 50, 0});
  EXPECT_EQ(collision.World().GetBoxCount(), 2) << "a record joins once";
  EXPECT_EQ(FirstHit(), crate->GetBaseGeom());

  ZGEOM::DeleteGeom(crate);
  EXPECT_EQ(collision.World().GetBoxCount(), 1);
  EXPECT_EQ(FirstHit(), nullptr);
  collision.Clear();
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// A point lies in the innermost rooms whose boxes (in their own frames) hold it.
TEST_F(ZSceneBoxCollisionTest, RoomsAtAPointAreTheInnermostRoomsHoldingIt) {
  auto* root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
  scene->SetRootGeom(root);
  auto room = [&](ZGROUP* parent, const char* name, ZVec3 at, ZVec3 centre, ZVec3 half) {
    auto* r = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, name));
    parent->AddChild(r->GetBaseGeom(), 0);
    ZBaseGeom* b = r->GetBaseGeom();
    b->m_vPosition = at;
    b->m_vCenter = centre;
    b->m_vSize = half;
    b->m_fRadius = ZVec3::Length(half);
    return r;
  };
  ZROOM* hall = room(root, "hall", {0, 0, 0}, {50, 0, 0}, {50, 10, 10});
  ZROOM* nook = room(hall, "nook", {80, 0, 0}, {0, 0, 0}, {20, 10, 10});
  ZROOM* shed = room(root, "shed", {500, 0, 0}, {0, 0, 0}, {10, 10, 10});
  ZROOM* empty = room(root, "empty", {0, 0, 0}, {0, 0, 0}, {0, 0, 0});
  empty->GetBaseGeom()->m_fRadius = 0.0f;
  ZBoxCollisionWorld world;
  world.Install();
  const struct {
    ZVec3 point;
    std::vector<ZROOM*> rooms;
  } cases[] = {
      {{10, 0, 0}, {hall}},
      {{90, 0, 0}, {nook}},
      {{100, 10, 10}, {nook}},  // on the corner of both boxes
      {{505, 0, 0}, {shed}},
      {{0, 0, 0}, {hall}},      // the empty room holds nothing, not even its centre
      {{300, 0, 0}, {}},
  };
  for (const auto& c : cases) {
    ZROOM* out[4] = {};
    const int n = GetCollisionWorld().FindRoomsAtPoint(c.point, out, 4);
    EXPECT_EQ(std::vector<ZROOM*>(out, out + n), c.rooms) << c.point.x;
  }
  ZGEOM::DeleteGeom(root);
}

}  // namespace
}  // namespace vq
