/*
 * Checks that a ZAdoptVisibility event writes its owner's reference into the attachment slots of
 * rooms found through its group list, and does so only when the owner sits at the origin
 * unrotated. Each case builds a fresh set of rooms, attaches the event once, compares the slots
 * and deletes the top-level geoms again. The work is done while the event is being attached, so no
 * frame is run.
 */
#include "engine/eventsbase/locations/ZAdoptVisibility.h"

#include <gtest/gtest.h>

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "tests/engine/eventsbase/AnimEventFixture.h"

namespace vq {
namespace {

class ZAdoptVisibilityTest : public test::AnimEventTest {
 protected:
  void SetUp() override {
    AnimEventTest::SetUp();
    LinkAdoptVisibility();
  }
  ZROOM* Room(const char* name, ZGROUP* parent) {
    auto* room = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, name));
    EXPECT_TRUE(parent->AddChild(room->GetBaseGeom(), 0));
    return room;
  }
};

TEST_F(ZAdoptVisibilityTest, RoomsUnderTheGroupsAdoptAnUntransformedOwner) {
  struct Case {
    const char* name;
    ZVec3 ownerAt;
    bool turned;
    bool adopts;
  };
  const Case cases[] = {
      {"untransformed", {0, 0, 0}, false, true},
      {"moved", {0, 0.5f, 0}, false, false},
      {"turned", {0, 0, 0}, true, false},
  };
  for (const Case& c : cases) {
    ZROOM* owner = Room("owner", root);
    ZMat3 r;
    // The turned owner stays at the origin, so rotation alone must be enough to prevent adoption.
    if (c.turned) {
      ZMat3::SetAxisAngle(r, 0.5f, ZVec3{0, 1, 0});
    } else {
      ZMat3::SetIdentity(r);
    }
    owner->SetMatrixAndPosition(r, c.ownerAt);
    ZGROUP* wing = MakeGroup("wing", root);
    ZROOM* near = Room("near", wing);
    // A second group level: deep and full are reached only if the search descends below the listed
    // group's direct children.
    ZGROUP* floor = MakeGroup("floor", wing);
    ZROOM* deep = Room("deep", floor);
    ZROOM* full = Room("full", floor);
    // Arbitrary non-zero values occupy both slots, so an overwrite of either one would show.
    full->rAttached1 = 1;
    full->rAttached2 = 2;
    ZROOM* outside = Room("outside", root);
    ASSERT_TRUE(root->RunInitStages());
    EXPECT_EQ(Attach<ZAdoptVisibility>(owner, "AdoptVisibility",
                                       [&](ZAdoptVisibility* a) { a->m_Groups = {Ref(wing), Ref(outside)}; }),
              nullptr)
        << c.name << ": the event stops";
    // Zero is an empty slot, which is what the moved and turned cases must leave behind.
    const ZGEOMREF want = c.adopts ? owner->GetBaseGeom()->GetRef() : 0;
    EXPECT_EQ(near->rAttached1, want) << c.name;
    EXPECT_EQ(deep->rAttached1, want) << c.name;
    EXPECT_EQ(outside->rAttached1, want) << c.name << ": a listed room adopts too";
    EXPECT_EQ(full->rAttached1, 1u) << c.name;
    EXPECT_EQ(full->rAttached2, 2u) << c.name << ": a room with both slots taken ignores a third";
    for (ZGEOM* g : {static_cast<ZGEOM*>(owner), static_cast<ZGEOM*>(wing), static_cast<ZGEOM*>(outside)})
      ZGEOM::DeleteGeom(g);
  }
}

}  // namespace
}  // namespace vq
