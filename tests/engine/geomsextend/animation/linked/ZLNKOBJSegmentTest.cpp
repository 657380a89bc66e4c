// The scene's segment tests meet a linked object on its bone boxes, not on a collision mesh.
#include <gtest/gtest.h>

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "tests/engine/geomsbase/SceneFakes.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"

namespace vq {
namespace {

// A character on the small chain (pelvis around y 10, channel 2; head around y 20, channel 7;
// boxes of half size 5) in a room whose dynamic index holds it.
class LinkedSegmentTest : public test::LinkedTest {
 protected:
  LinkedSegmentTest() : small(render.AddSkinned(test::SmallSkeleton(3))) {
    room = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "Room"));
    scene->SetRootGeom(room);
    root = room;
    body = MakeCharacter(5, "Body", ZLNKOBJ::kClassConstant, small);
    ZBaseGeom* h = hero->GetBaseGeom();
    h->SetCenter(ZVec3{0, 20, 0});
    h->SetSize(ZVec3{10, 30, 10});
    h->ChangeFlags(0x1, 0);
    h->SetDynamic(true);
    ZBaseGeom* b = body->GetBaseGeom();
    b->SetCenter(ZVec3{0, 20, 0});
    b->SetSize(ZVec3{10, 30, 10});
    b->ChangeFlags(0x1, 0);
    room->SetHasDynamicIndex(true);
    room->BuildDynamicIndex();
  }
  ~LinkedSegmentTest() override { room->FreeDynamicIndex(); }

  std::uint32_t small;
  ZROOM* room = nullptr;
  ZLNKOBJ* body = nullptr;
  test::BoxCollision collision;  // would hit the records' boxes, were it asked
};

TEST_F(LinkedSegmentTest, AHitNamesTheBoneChannelAndLiesOnTheSegment) {
  ASSERT_TRUE(hero->GetBaseGeom()->IsInSpatialTree());
  ZCollisionHit hit;
  ASSERT_TRUE(room->LineTestDynamic(hit, ZVec3{0, 20, 100}, ZVec3{0, 0, -200}, 1, 0x1, nullptr));
  EXPECT_EQ(hit.record, body->GetBaseGeom());
  EXPECT_EQ(hit.bone, 7u);
  // The record's box is entered at 0.45; the head's box only at 0.475.
  EXPECT_FLOAT_EQ(hit.fraction, 0.475f);
  EXPECT_FLOAT_EQ(hit.point.x, 0.0f);
  EXPECT_FLOAT_EQ(hit.point.y, 20.0f);
  EXPECT_FLOAT_EQ(hit.point.z, 5.0f);

  ZCollisionHit pelvis;
  ASSERT_TRUE(room->LineTestDynamic(pelvis, ZVec3{100, 10, 0}, ZVec3{-200, 0, 0}, 1, 0x1, nullptr));
  EXPECT_EQ(pelvis.bone, 2u);
  EXPECT_FLOAT_EQ(pelvis.point.x, 5.0f);
  EXPECT_EQ(collision.recordTests, 0);
}

TEST_F(LinkedSegmentTest, ASegmentThroughTheBoxButPastTheBonesMisses) {
  ZCollisionHit hit;
  EXPECT_FALSE(room->LineTestDynamic(hit, ZVec3{0, 40, 100}, ZVec3{0, 0, -200}, 1, 0x1, nullptr));
  EXPECT_EQ(hit.record, nullptr);
  EXPECT_EQ(hit.bone, 0u);
  EXPECT_EQ(hit.fraction, 1.0f);
  EXPECT_EQ(collision.recordTests, 0);
}

}  // namespace
}  // namespace vq
