/*
 * Checks how a ZSTDOBJ keeps its control bits, answers segment tests and comes through init and a
 * state load, then how a room's dynamic index finds one inside a group. The objects are made by
 * class constant through the scene fixture, while flags, boxes and positions are set on the base
 * geom behind each object. A BoxCollision has to be alive before LineTest can report a hit, and
 * the scene's init stage count is set before RunInitStages is called.
 */
#include "engine/geomsbase/geoms/ZSTDOBJ.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/zstdlib/math/ZLineTest.h"
#include "tests/engine/geomsbase/SceneFakes.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

class ZSTDOBJTest : public test::SceneTest {
 protected:
  ZSTDOBJ* Object(const char* name = "obj") {
    return static_cast<ZSTDOBJ*>(MakeGeomOf(geomclass::ZSTDOBJ.classConstant, name));
  }
};

// Bit 0 acts as a summary of bits 1 to 3: setting bit 2 or 3 raises it too, and clearing one drops
// it once none of the three is left. From 0xD, clearing bit 2 gives 0x9, because bit 3 still holds
// bit 0 up; from 0xB, clearing bit 3 gives 0x3, because bit 1 does. The last row starts with bit 0
// alone, and clearing a bit that was not set still drops it.
TEST_F(ZSTDOBJTest, ControlBitZeroGoesWhenBitsOneToThreeAreClear) {
  const struct {
    std::uint16_t before;
    int bit;
    bool on;
    std::uint16_t after;
  } cases[] = {
      {0x0, 2, true, 0x5},  {0x5, 2, false, 0x0}, {0xD, 2, false, 0x9}, {0x0, 3, true, 0x9},
      {0x9, 3, false, 0x0}, {0xB, 3, false, 0x3}, {0x1, 3, false, 0x0},
  };
  for (const auto& c : cases) {
    ZSTDOBJ* obj = Object();
    obj->m_GeomControl = c.before;
    c.bit == 2 ? obj->SetControlBit2(c.on) : obj->SetControlBit3(c.on);
    EXPECT_EQ(obj->m_GeomControl, c.after) << "bit " << c.bit << " from " << c.before;
    ZGEOM::DeleteGeom(obj);
  }
}

TEST_F(ZSTDOBJTest, APlainStandardObjectLeavesBitFiveAlone) {
  ZSTDOBJ* plain = Object();
  EXPECT_FALSE(plain->GetControlBit5());
  EXPECT_EQ(plain->m_GeomControl & 0x20, 0);
  EXPECT_EQ(plain->GetRenderNodeType(), 0);
}

TEST_F(ZSTDOBJTest, SegmentTestAnswersThroughTheCollisionWorld) {
  ZSTDOBJ* obj = Object();
  ZBaseGeom* r = obj->GetBaseGeom();
  r->SetCenter(ZVec3{0, 0, 0});
  r->SetSize(ZVec3{1, 1, 1});
  r->SetRenderPrim(77);
  ZLineTest miss;
  miss.start = {10, 0, 0};
  // The segment is an offset from the start, not an end point: this one runs from (10, 0, 0) to
  // (10, 5, 0) and stays clear of the box.
  miss.segment = {0, 5, 0};
  ZLineTest hit;
  hit.start = {-5, 0, 0};
  hit.segment = {10, 0, 0};
  EXPECT_FALSE(obj->LineTest(hit)) << "no collision world: nothing is hit";
  test::BoxCollision collision;
  EXPECT_FALSE(obj->LineTest(miss));
  EXPECT_EQ(miss.fraction, 1.0f);
  EXPECT_EQ(miss.hitGeom, 0u);
  ASSERT_TRUE(obj->LineTest(hit));
  // The size counts from the centre to each face, so the box spans -1 to 1. The segment enters at
  // x = -1, which is 4 units into its 10, hence 0.4.
  EXPECT_FLOAT_EQ(hit.fraction, 0.4f);
  EXPECT_FLOAT_EQ(hit.hitPoint.x, -1.0f);
  EXPECT_EQ(hit.hitGeom, Ref(obj));
}

// An object owned by a moving ancestor marks its light list for an update when it inits. One the
// load of a saved state made anew inits after the load and keeps the mark as the state has it
// (a state copy made before its item moved has none), so the state saves back to its bytes.
TEST_F(ZSTDOBJTest, AnOwnedObjectMarksItsLightListWhenItInitsUnlessAStateWasLoadedIntoIt) {
  ZSTDOBJ* made = Object();
  made->GetBaseGeom()->m_Flags |= kGeomDynamicOwned;
  scene->SetInitStageCount(5);
  ASSERT_TRUE(made->RunInitStages());
  EXPECT_TRUE(made->GetBaseGeom()->m_Flags & kGeomLightListToUpdate) << "an owned object made in play";

  for (const bool marked : {false, true}) {
    SCOPED_TRACE(marked ? "saved with the mark" : "saved without the mark");
    // The count still stands at 5 from the case above or from the previous pass. The state is
    // saved from an object on which this test never runs the init stages, so init cannot add the
    // mark to it.
    scene->SetInitStageCount(0);
    ZSTDOBJ* saved = Object();
    saved->GetBaseGeom()->m_Flags |= kGeomDynamicOwned | (marked ? kGeomLightListToUpdate : 0u);
    const std::vector<std::uint8_t> state = test::SaveObjectState(*saved);
    ZSTDOBJ* loaded = Object();
    ASSERT_TRUE(test::LoadObjectState(*loaded, state));
    scene->SetInitStageCount(5);
    ASSERT_TRUE(loaded->RunInitStages());
    // Both passes are needed: the unmarked one fails if init adds the mark after a load, the
    // marked one fails if the load or init loses it.
    EXPECT_EQ((loaded->GetBaseGeom()->m_Flags & kGeomLightListToUpdate) != 0, marked);
    EXPECT_TRUE(test::SaveObjectState(*loaded) == state) << "the loaded object saves to other bytes";
    ZGEOM::DeleteGeom(saved);
    ZGEOM::DeleteGeom(loaded);
  }
  ZGEOM::DeleteGeom(made);
}

// Segment tests of the dynamic index descend into groups and honour a class filter.
TEST_F(ZSTDOBJTest, DynamicSegmentTestsDescendIntoGroupsAndFilterClasses) {
  test::BoxCollision collision;
  auto* root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
  scene->SetRootGeom(root);
  root->SetHasDynamicIndex(true);
  root->BuildDynamicIndex();
  auto* vehicle = static_cast<ZGROUP*>(MakeGeomOf(test::kTestGroupConstant, "vehicle"));
  ZBaseGeom* v = vehicle->GetBaseGeom();
  v->SetCenter(ZVec3{0, 0, 0});
  v->SetSize(ZVec3{10, 10, 10});
  v->ChangeFlags(0x1, 0);
  v->SetPosition(ZVec3{100, 0, 0});
  ZSTDOBJ* door = Object("door");
  ZBaseGeom* d = door->GetBaseGeom();
  d->SetCenter(ZVec3{0, 0, 0});
  d->SetSize(ZVec3{1, 5, 5});
  // Relative to the vehicle once the door is its child: with the vehicle at x = 100 the door's
  // centre is at 95, and its box spans 94 to 96.
  d->SetPosition(ZVec3{-5, 0, 0});
  d->ChangeFlags(0x1, 0);
  vehicle->AddChild(d, 0);
  v->SetDynamic(true);
  root->AddChild(v, 0);
  ASSERT_TRUE(v->IsInSpatialTree());

  ZCollisionHit hit;
  ASSERT_TRUE(root->LineTestDynamic(hit, ZVec3{0, 0, 0}, ZVec3{200, 0, 0}, 1, 0x1, nullptr));
  EXPECT_EQ(hit.record, d) << "the group's child is what is hit";
  // The door's near face is at 94 of 200. The vehicle's own box begins at 90, so an answer of 0.45
  // would mean the group was hit instead of its child.
  EXPECT_FLOAT_EQ(hit.fraction, 94.0f / 200.0f);

  struct NoStdObj final : ZGeomClassFilter {
    // IsKindOf takes in derived classes as well. With the door refused the test finds nothing, so
    // the group around it is not reported in its place.
    bool Accepts(const ZGeomClassEntry* cls) const override { return !cls->IsKindOf(&geomclass::ZSTDOBJ); }
  } filter;
  ZCollisionHit filtered;
  EXPECT_FALSE(root->LineTestDynamic(filtered, ZVec3{0, 0, 0}, ZVec3{200, 0, 0}, 1, 0x1, &filter));
  d->SetHidden(true);
  ZCollisionHit hidden;
  EXPECT_FALSE(root->LineTestDynamic(hidden, ZVec3{0, 0, 0}, ZVec3{200, 0, 0}, 1, 0x1, nullptr));
  ZGEOM::DeleteGeom(root);
}

}  // namespace
}  // namespace vq
