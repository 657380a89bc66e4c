// Geom records: transforms through a group tree, bounds that grow with children, and flag
// changes with their side effects.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Drives the geoms' records directly and reads back transforms, bounds and flags. SetUp builds one
// chain for each test, root over a, b, c and leaf, and R() reaches a geom's record, so a change
// made at one level can be checked at the others. The tests show which way changes travel:
// transforms, disabling, exclusion and dynamic ownership go down, while bounds and category bits
// go up. The last tests watch the hook calls a flag change sets off, and the assertion on
// contradictory masks.
ZMat3 RotationY(float radians) {
  ZMat3 m;
  ZMat3::SetAxisAngle(m, radians, ZVec3{0.0f, 1.0f, 0.0f});
  return m;
}

void ExpectNear(const ZVec3& a, const ZVec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class ZBaseGeomTest : public test::SceneTest {
 protected:
  void SetUp() override {
    root = MakeRoot();
    a = MakeGroup("A", root);
    b = MakeGroup("B", a);
    c = MakeGroup("C", b);
    leaf = MakeChild("leaf", c);
  }
  ZBaseGeom* R(ZGEOM* g) { return g->m_pBaseGeom; }
  ZGROUP* root = nullptr;
  ZGROUP* a = nullptr;
  ZGROUP* b = nullptr;
  ZGROUP* c = nullptr;
  test::TestGeom* leaf = nullptr;
};

TEST_F(ZBaseGeomTest, WorldTransformsComposeThroughThreeGroupsAndRoundTrip) {
  R(a)->SetMatrixAndPosition(RotationY(0.5f), ZVec3{10.0f, 0.0f, 0.0f});
  R(b)->SetMatrixAndPosition(RotationY(-1.25f), ZVec3{0.0f, 5.0f, 2.0f});
  R(c)->SetMatrixAndPosition(RotationY(2.0f), ZVec3{1.0f, 0.0f, -3.0f});
  R(leaf)->SetPosition(ZVec3{0.5f, 1.0f, 4.0f});

  // By hand: each level rotates then translates, innermost first.
  ZVec3 expected{0.0f, 0.0f, 0.0f};
  // The walk starts at the leaf's own origin, so the leaf's rotation has no effect and the first
  // pass leaves (0.5, 1, 4). expected is both input and output of RotateVec. The root is left out
  // because no test step moves it.
  for (ZBaseGeom* r : {R(leaf), R(c), R(b), R(a)}) {
    ZMat3::RotateVec(expected, expected, r->m_mRotation);
    ZVec3::AddTo(expected, r->m_vPosition);
  }
  ZVec3 world;
  leaf->GetWorldPosition(world);
  ExpectNear(world, expected);

  // The world position is that of the leaf's origin, so converting it back has to give zero.
  ZVec3 back = world;
  R(leaf)->WorldToLocalPoint(back);
  ExpectNear(back, ZVec3{0.0f, 0.0f, 0.0f});

  // A move two levels up is seen by the leaf.
  R(a)->SetPosition(ZVec3{110.0f, 0.0f, 0.0f});
  // The translation of a is added after the rotations below it, so going from x = 10 to x = 110
  // shifts the leaf by exactly 100 along x.
  ZVec3 moved;
  leaf->GetWorldPosition(moved);
  ExpectNear(moved, ZVec3{world.x + 100.0f, world.y, world.z});

  // SetWorldTransform puts the leaf where it is asked, whatever the groups above do.
  const ZMat3 want = RotationY(0.3f);
  R(leaf)->SetWorldTransform(want, ZVec3{1.0f, 2.0f, 3.0f});
  ZMat3 gotM;
  ZVec3 gotP;
  R(leaf)->GetWorldTransform(gotM, gotP);
  ExpectNear(gotP, ZVec3{1.0f, 2.0f, 3.0f});
  // Row 1 is the axis itself for a turn about y; the angle shows in rows 0 and 2.
  ExpectNear(gotM.row0, want.row0);
  ExpectNear(gotM.row2, want.row2);
}

TEST_F(ZBaseGeomTest, SetMatrixComparesTheFirstTwoRowsOnly) {
  ZBaseGeom* r = R(leaf);
  // Clears the mark first, so that finding it set later can only come from SetMatrix.
  r->m_Flags &= ~kGeomTransformDirty;
  ZMat3 same = r->m_mRotation;
  EXPECT_FALSE(r->SetMatrix(same));
  EXPECT_FALSE(r->m_Flags & kGeomTransformDirty);
  // In a rotation the third row follows from the other two, so two rows are enough to tell real
  // rotations apart. This row belongs to no rotation and shows that it is not looked at.
  same.row2 = ZVec3{5.0f, 5.0f, 5.0f};
  r->SetMatrix(same);
  EXPECT_FALSE(r->m_Flags & kGeomTransformDirty) << "a change of the third row alone counts as none";
  r->SetMatrix(RotationY(1.0f));
  EXPECT_TRUE(r->m_Flags & kGeomTransformDirty);
}

TEST_F(ZBaseGeomTest, BoundsOfLeavesAndGroups) {
  leaf->UpdateBounds();
  // The radius is checked apart from the box: it is not the half diagonal, which would be about
  // 86.6 for half sizes of 50.
  EXPECT_EQ(R(leaf)->m_fRadius, 51.0f);
  ExpectNear(R(leaf)->m_vSize, ZVec3{50.0f, 50.0f, 50.0f});
  ZGROUP* empty = MakeGroup("empty", root);
  empty->UpdateBounds();
  EXPECT_EQ(R(empty)->m_fRadius, 0.0f);
  // SetSize raises the zero axes to kGeomMinHalfSize and keeps the 1, so a flat box still has some
  // thickness.
  R(leaf)->SetSize(ZVec3{0.0f, 1.0f, 0.0f});
  EXPECT_EQ(R(leaf)->m_vSize.x, kGeomMinHalfSize);
  EXPECT_EQ(R(leaf)->m_vSize.y, 1.0f);
  EXPECT_EQ(R(leaf)->m_vSize.z, kGeomMinHalfSize);
}

TEST_F(ZBaseGeomTest, BoundsGrowUpTheTreeAndOnlyGrow) {
  R(leaf)->SetPosition(ZVec3{100.0f, 0.0f, 0.0f});
  R(leaf)->UpdateBounds();  // 100-unit cube at x = 100 grows c, b, a and the root
  for (ZGROUP* g : {c, b, a, root}) {
    EXPECT_NEAR(R(g)->m_vCenter.x, 100.0f, 1e-3f) << R(g)->GetName();
    EXPECT_NEAR(R(g)->m_vSize.x, 50.0f, 1e-3f) << R(g)->GetName();
  }
  EXPECT_NEAR(c->m_vChildBoxSize.x, 50.0f, 1e-3f);
  test::TestGeom* other = MakeChild("other", c);
  R(other)->SetPosition(ZVec3{-100.0f, 0.0f, 0.0f});
  // This cube spans x from -150 to -50 and the first one from 50 to 150; their union has its
  // centre at 0 and a half size of 150.
  R(other)->UpdateBounds();
  EXPECT_NEAR(R(root)->m_vCenter.x, 0.0f, 1e-3f);
  EXPECT_NEAR(R(root)->m_vSize.x, 150.0f, 1e-3f);
  // Moving back inside grows nothing: the box stays.
  R(other)->SetPosition(ZVec3{100.0f, 0.0f, 0.0f});
  R(other)->UpdateBounds();
  EXPECT_NEAR(R(root)->m_vSize.x, 150.0f, 1e-3f);
  // A fresh group bound from its children shrinks it; MOVETOCREATION does not count.
  ZGROUP* g = MakeGroup("g", root);
  // The marker has bounds of its own, yet the group comes out like an empty one, because the child
  // is passed over by its name.
  test::TestGeom* marker = MakeChild("MOVETOCREATION", g);
  marker->UpdateBounds();
  g->UpdateBounds();
  EXPECT_EQ(R(g)->m_fRadius, 0.0f);
  EXPECT_EQ(g->m_vChildBoxSize.x, 0.0f);
}

TEST_F(ZBaseGeomTest, DisabledAndExcludedReachTheSubtree) {
  R(a)->Disable();
  for (ZGEOM* g : std::vector<ZGEOM*>{a, b, c, leaf})
    EXPECT_TRUE(R(g)->m_Flags & kGeomDisabled) << g->GetName();
  R(leaf)->Enable();
  EXPECT_TRUE(R(leaf)->m_Flags & kGeomDisabled) << "a child of a disabled group stays disabled";
  R(a)->Enable();
  for (ZGEOM* g : std::vector<ZGEOM*>{a, b, c, leaf})
    EXPECT_FALSE(R(g)->m_Flags & kGeomDisabled) << g->GetName();
  R(b)->SetExcluded(true);
  EXPECT_TRUE(R(leaf)->m_Flags & kGeomExcluded);
  EXPECT_FALSE(R(a)->m_Flags & kGeomExcluded);
}

TEST_F(ZBaseGeomTest, HiddenOnAGroupStaysOnTheGroupUnlessTheSubtreeIsAsked) {
  R(b)->SetHidden(true);
  EXPECT_TRUE(R(b)->m_Flags & kGeomHidden);
  EXPECT_FALSE(R(c)->m_Flags & kGeomHidden);
  // b is hidden already, so the subtree call has to go on to the children even where the record
  // itself doesn't change.
  R(b)->SetHiddenSubtree(true);
  EXPECT_TRUE(R(c)->m_Flags & kGeomHidden);
  EXPECT_TRUE(R(leaf)->m_Flags & kGeomHidden);
}

TEST_F(ZBaseGeomTest, CategoryBitsGoUpAndStay) {
  R(leaf)->ChangeFlags(0x05, 0);
  for (ZGEOM* g : std::vector<ZGEOM*>{c, b, a, root}) EXPECT_EQ(R(g)->m_Flags & 0xFFu, 0x05u) << g->GetName();
  // Clearing the bits on the leaf leaves them on the groups, so a group's category bits may name
  // more than its children still carry.
  R(leaf)->ChangeFlags(0, 0x05);
  EXPECT_EQ(R(a)->m_Flags & 0xFFu, 0x05u);
}

TEST_F(ZBaseGeomTest, DynamicOwnsTheSubtreeAndIsIgnoredOnAnOwnedRecord) {
  R(b)->SetDynamic(true);
  EXPECT_TRUE(R(c)->m_Flags & kGeomDynamicOwned);
  EXPECT_EQ(R(leaf)->GetDynamicOwner(), R(b));
  EXPECT_TRUE(a->GetGroupFlags() & kGroupHasDynamic);
  // The leaf is owned through b. Taking the flag here would make it dynamic and owned at once.
  R(leaf)->SetDynamic(true);
  EXPECT_FALSE(R(leaf)->m_Flags & kGeomDynamic);
  R(b)->SetDynamic(false);
  EXPECT_FALSE(R(leaf)->m_Flags & kGeomDynamicOwned);
  EXPECT_EQ(R(leaf)->GetDynamicOwner(), nullptr);
}

TEST_F(ZBaseGeomTest, MembershipsAreLeftBeforeAndEnteredAfterAChange) {
  // Installed after SetUp has built the tree, so the log holds only what the flag changes below
  // cause.
  test::RecordingHooks hooks;
  R(leaf)->SetDynamic(true);
  EXPECT_EQ(hooks.log, (std::vector<std::string>{"leave static leaf", "enter dynamic leaf",
                                                 "enter index leaf", "enter ancestry leaf"}));
  hooks.log.clear();
  // Roaming trades the ancestry membership for the bounds one. Index and dynamic aren't logged
  // because they stay.
  R(leaf)->SetRoaming(true);
  EXPECT_EQ(hooks.log, (std::vector<std::string>{"leave ancestry leaf", "enter bounds leaf"}));
  hooks.log.clear();
  // Hiding leaves the three memberships still held at this point: index, bounds and dynamic.
  R(leaf)->SetHidden(true);
  EXPECT_EQ(hooks.log,
            (std::vector<std::string>{"leave index leaf", "leave bounds leaf", "leave dynamic leaf"}));
  hooks.log.clear();
  R(leaf)->SetHidden(true);
  EXPECT_TRUE(hooks.log.empty()) << "no change, no side effect";
}

TEST_F(ZBaseGeomTest, SetAndClearSharingABitIsAProgrammingError) {
  // Has to be in place before the call, so that the assertion arrives as an exception EXPECT_THROW
  // can catch.
  test::ScopedAssertThrow asserts;
  EXPECT_THROW(R(leaf)->ChangeFlags(kGeomHidden, kGeomHidden), test::AssertionFailure);
}

}  // namespace
}  // namespace vq
