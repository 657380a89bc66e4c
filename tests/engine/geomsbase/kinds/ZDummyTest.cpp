/*
 * Checks the placement, bounds, containment queries and copying of ZDummy, ZDummyArrow and
 * ZDummyCylinder. The fixture puts each geom under a common root before positioning it, and the
 * tests then read its world position. Dummies and arrows are raised above the position they are
 * given, cylinders are not, and the raise must be applied once however often bounds are updated or
 * the geom is copied.
 */
#include <gtest/gtest.h>

#include "engine/geomsbase/kinds/ZDummy.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

class ZDummyTest : public test::SceneTest {
 protected:
  ZDummyTest() { root = MakeRoot(); }
  template <class T>
  T* Make(const ZGeomClassEntry& cls, const ZVec3& position) {
    auto* geom = static_cast<T*>(MakeGeomOf(cls.classConstant, "dummy"));
    EXPECT_TRUE(root->AddChild(geom->GetBaseGeom(), 0));
    geom->SetPosition(position);
    return geom;
  }
  static ZVec3 WorldPosition(const ZGEOM* g) {
    ZVec3 p;
    g->GetWorldPosition(p);
    return p;
  }
  ZGROUP* root;
};

// With placement y = 1 and height 8 the dummy stands at 1 + 4 = 5, and its base geom holds the
// half sizes (1, 4, 2). Changing the height to 2 gives 1 + 1 = 2, so the old lift is replaced, not
// added to. The arrow rises by a fixed 5, from -3 to 2.
TEST_F(ZDummyTest, ADummyStandsHalfItsHeightAboveItsPlacementOnce) {
  auto* dummy = Make<ZDummy>(geomclass::ZDummy, ZVec3{5, 1, 2});
  dummy->SetDimensions(ZVec3{2, 8, 4});
  EXPECT_FLOAT_EQ(WorldPosition(dummy).y, 5.0f);
  const ZBaseGeom* r = dummy->GetBaseGeom();
  EXPECT_FLOAT_EQ(r->GetSize().y, 4.0f);
  EXPECT_FLOAT_EQ(r->GetSize().z, 2.0f);
  EXPECT_FLOAT_EQ(r->GetRadius(), ZVec3::Length(ZVec3{1, 4, 2}) + 1.0f);
  // Bounds updated again do not lift it further; a new size moves it to its new half height.
  dummy->UpdateBounds();
  dummy->UpdateBounds();
  EXPECT_FLOAT_EQ(WorldPosition(dummy).y, 5.0f);
  dummy->SetDimensions(ZVec3{2, 2, 4});
  EXPECT_FLOAT_EQ(WorldPosition(dummy).y, 2.0f);

  auto* arrow = Make<ZDummyArrow>(geomclass::ZDummyArrow, ZVec3{0, -3, 0});
  arrow->UpdateBounds();
  arrow->UpdateBounds();
  EXPECT_FLOAT_EQ(WorldPosition(arrow).y, 2.0f);
  EXPECT_FLOAT_EQ(arrow->GetBaseGeom()->GetSize().x, 5.0f);

  // The cylinder stays at y = 7. Its base geom size takes the full height and the radius unhalved,
  // and its bounding radius is 2 + 1 = 3.
  auto* cylinder = Make<ZDummyCylinder>(geomclass::ZDummyCylinder, ZVec3{0, 7, 0});
  cylinder->m_fHeight = 6;
  cylinder->m_fRadius = 2;
  cylinder->UpdateBounds();
  EXPECT_FLOAT_EQ(WorldPosition(cylinder).y, 7.0f);
  EXPECT_FLOAT_EQ(cylinder->GetBaseGeom()->GetSize().y, 6.0f);
  EXPECT_FLOAT_EQ(cylinder->GetBaseGeom()->GetSize().x, 2.0f);
  EXPECT_FLOAT_EQ(cylinder->GetBaseGeom()->GetRadius(), 3.0f);
}

TEST_F(ZDummyTest, SphereAndBoxTestsUseTheFullSizeAsHalfExtents) {
  auto* dummy = Make<ZDummy>(geomclass::ZDummy, ZVec3{0, 0, 0});
  dummy->SetDimensions(ZVec3{4, 6, 3});
  auto* arrow = Make<ZDummyArrow>(geomclass::ZDummyArrow, ZVec3{0, 0, 0});
  auto* cylinder = Make<ZDummyCylinder>(geomclass::ZDummyCylinder, ZVec3{0, 0, 0});
  cylinder->m_fHeight = 6;
  cylinder->m_fRadius = 2;
  // A sphere counts only when it lies wholly within the extents: at x = 3.5 with radius 0.5 it
  // just reaches the dummy's 4, at 3.6 it passes it. Centres are relative to the geom, since the
  // dummy itself has been lifted to y = 3. The arrow's extents are 10 on each axis.
  const struct {
    ZGEOM* geom;
    ZVec3 c;
    float r;
    bool inside;
  } cases[] = {
      {dummy, {0, 0, 0}, 0.0f, true},        {dummy, {0, 0, 0}, 3.0f, true},
      {dummy, {0, 0, 0}, 3.01f, false},      {dummy, {3.5f, 0, 0}, 0.5f, true},
      {dummy, {3.6f, 0, 0}, 0.5f, false},    {dummy, {0, -5, 0}, 1.0f, true},
      {arrow, {9, 9, 9}, 1.0f, true},        {arrow, {0, 0, 0}, 10.5f, false},
      {arrow, {0, 0, 9.5f}, 1.0f, false},    {cylinder, {0, 5, 0}, 1.0f, true},
      {cylinder, {1.5f, 0, 0}, 1.0f, false}, {cylinder, {0, 0, 0}, 2.01f, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.geom->IntersectsSphere(c.c, c.r), c.inside)
        << c.geom->GetClassInfo()->Name() << " " << c.c.x << "," << c.c.y << "," << c.c.z << " r " << c.r;

  // Box queries need mere overlap, not containment. A box of half size 1 at x = 4.9 starts at 3.9
  // and touches the dummy's 4; at 5.1 it starts at 4.1 and misses.
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  EXPECT_TRUE(dummy->PrimQuery3(identity, ZVec3{4.9f, 0, 0}, ZVec3{1, 1, 1}));  // S, not S / 2
  EXPECT_FALSE(dummy->PrimQuery3(identity, ZVec3{5.1f, 0, 0}, ZVec3{1, 1, 1}));
  EXPECT_TRUE(arrow->PrimQuery3(identity, ZVec3{0, 10.5f, 0}, ZVec3{1, 1, 1}));
  EXPECT_TRUE(cylinder->PrimQuery3(identity, ZVec3{0, 6.5f, 0}, ZVec3{1, 1, 1}));
  EXPECT_FALSE(cylinder->PrimQuery3(identity, ZVec3{3.5f, 0, 0}, ZVec3{1, 1, 1}));
}

TEST_F(ZDummyTest, CopiesTakeSizeSettingsAndPlacementWithoutLiftingAgain) {
  auto* source = Make<ZDummy>(geomclass::ZDummy, ZVec3{0, 0, 0});
  source->SetDimensions(ZVec3{2, 10, 2});
  source->m_lSettings = 0x55;
  MakeEvent(source, "carried", 0);
  auto* copy = Make<ZDummy>(geomclass::ZDummy, ZVec3{0, 0, 0});
  // Copying through the base geom must also carry the dummy's own fields and events. The source
  // stands at 10 / 2 = 5, and the copy has to stay there; a second lift would put it at 10.
  copy->GetBaseGeom()->CopyFrom(*source->GetBaseGeom());
  EXPECT_EQ(copy->m_lSettings, 0x55u);
  EXPECT_EQ(copy->m_vSize.y, 10.0f);
  EXPECT_TRUE(copy->HasEvents());
  EXPECT_EQ(copy->m_GeomControl & 1, 1);
  EXPECT_FLOAT_EQ(WorldPosition(copy).y, 5.0f);

  auto* cylinder = Make<ZDummyCylinder>(geomclass::ZDummyCylinder, ZVec3{0, 0, 0});
  cylinder->m_fHeight = 3;
  cylinder->m_fRadius = 1;
  cylinder->m_lSettings = 9;
  auto* cylinderCopy = Make<ZDummyCylinder>(geomclass::ZDummyCylinder, ZVec3{0, 0, 0});
  cylinderCopy->CopyFrom(cylinder);
  EXPECT_EQ(cylinderCopy->m_fHeight, 3.0f);
  EXPECT_EQ(cylinderCopy->m_fRadius, 1.0f);
  EXPECT_EQ(cylinderCopy->m_lSettings, 9u);
  EXPECT_EQ(cylinderCopy->m_GeomControl & 1, 1);
}

}  // namespace
}  // namespace vq
