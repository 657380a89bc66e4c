// Cloth settings as a scene's property data gives them, through a scene load.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/varev/cloth/ZCloth.h"

namespace vq {
namespace {

// These helpers fill only the member that goes with the type they set: integer here, vec[0] for a
// float, paths for geom references.
ZSceneProperty Int(const char* name, std::int32_t v) {
  ZSceneProperty p;
  p.name = name;
  p.type = ZSceneProperty::kInt;
  p.integer = v;
  return p;
}
ZSceneProperty Float(const char* name, float v) {
  ZSceneProperty p;
  p.name = name;
  p.type = ZSceneProperty::kFloat;
  p.vec[0] = v;
  return p;
}
ZSceneProperty Paths(const char* name, std::vector<std::string> paths) {
  ZSceneProperty p;
  p.name = name;
  p.type = ZSceneProperty::kGeomPaths;
  p.paths = std::move(paths);
  return p;
}
ZSceneGeomDesc Geom(const char* name, std::int32_t cls) {
  ZSceneGeomDesc g;
  g.name = name;
  g.classConstant = cls;
  return g;
}

// Looks through direct children only and returns the first whose name matches, or null when none
// does. Unnamed children are skipped before strcmp can see a null.
ZGEOM* Child(ZGROUP* group, const char* name) {
  for (ZBaseGeom* c = group->GetFirstChild(); c; c = c->GetNextSibling())
    if (c->GetName() && std::strcmp(c->GetName(), name) == 0) return c->GetGeom();
  return nullptr;
}

// Two cloths go through the same written package and load. "Sheet" mixes good values with ones
// that are refused or clamped, while each of the values given to "Wild" is refused, which shows
// the defaults.
TEST(ClothSceneTest, SceneValuesAreTakenAndThoseOutOfRangeRefused) {
  LinkCloth();
  // The cloth classes are linked before the registries are finalised, and both come before the
  // load, which has to find class 0x2000f6 by its number.
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  ZSysInterface sys(nullptr);
  ZEngineDataBase db("cloth");
  ZSceneDesc desc;
  // A group named as a collider stands for the standard objects directly in it. The inner group is
  // there to show that it is not counted.
  ZSceneGeomDesc boxes = Geom("Boxes", geomclass::ZGROUP.classConstant);
  boxes.children = {Geom("A", geomclass::ZSTDOBJ.classConstant), Geom("B", geomclass::ZSTDOBJ.classConstant),
                    Geom("Inner", geomclass::ZGROUP.classConstant)};
  ZSceneGeomDesc cloth = Geom("Sheet", 0x2000f6);
  ZSceneProperty wind;
  wind.name = "Wind";
  wind.type = ZSceneProperty::kVec3;
  wind.vec[0] = 1.0f, wind.vec[1] = 2.0f, wind.vec[2] = 3.0f;
  cloth.properties = {Int("Iterations", 1000),
                      Int("Rows", 3),
                      Int("CollisionMode", 2),
                      Int("WindMode", 7),
                      wind,
                      Float("Elasticity", 0.25f),
                      Float("GravityScale", 900.0f),
                      Float("Damping", 2.0f),
                      Paths("PinGeoms", {"Pin", "Nothing"}),
                      Paths("Colliders", {"Boxes", "Pin"})};
  // Values a step does not survive are refused: the defaults stand.
  ZSceneGeomDesc wild = Geom("Wild", 0x2000f6);
  ZSceneProperty gale = wind;
  // Only x is out of range, yet the test expects (0, 0, 0) rather than (0, 2, 3): a vector is
  // refused whole.
  gale.vec[0] = 1e30f;
  wild.properties = {gale, Float("Elasticity", std::nanf("")), Float("GravityScale", 1e30f),
                     Float("Damping", std::numeric_limits<float>::infinity())};
  desc.geoms = {Geom("Pin", geomclass::ZSTDOBJ.classConstant), boxes, cloth, wild};
  ZScenePackageFiles files;
  std::string error;
  ASSERT_TRUE(WriteScenePackageFiles("cloth", desc, files, error)) << error;
  ASSERT_TRUE(db.LoadScene("cloth", std::move(files))) << db.LastLoadError();
  ZGROUP* root = db.GetRoot();
  // The cast gives null both for a missing child and for one of another class, so the ASSERT
  // covers the two cases.
  auto* sheet = dynamic_cast<ZCloth*>(Child(root, "Sheet"));
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->m_nIterations, 1u);  // 1000 refused: the default
  EXPECT_EQ(sheet->m_nRows, 3u);
  EXPECT_EQ(sheet->m_CollisionMode, std::uint32_t(ZCloth::kCollideWorld));
  EXPECT_EQ(sheet->m_WindMode, std::uint32_t(ZCloth::kWindNone));  // 7 refused
  EXPECT_TRUE(ZVec3::Equals(sheet->m_vWind, ZVec3{1.0f, 2.0f, 3.0f}));
  // Scenes give elasticity and the cloth keeps its complement: 1 - 0.25 = 0.75.
  EXPECT_FLOAT_EQ(sheet->m_fStiffness, 0.75f);
  EXPECT_FLOAT_EQ(sheet->m_fGravityScale, 900.0f);
  // A finite 2.0 is clamped to 1, unlike the infinity given to "Wild", which is refused and leaves
  // the default 0.
  EXPECT_FLOAT_EQ(sheet->m_fDamping, 1.0f);
  ZGEOM* pin = Child(root, "Pin");
  ASSERT_EQ(sheet->m_PinGeoms.size(), 1u);  // a path that names nothing is left out
  EXPECT_EQ(GetGeomFromRef(sheet->m_PinGeoms[0]), pin);
  // The group's two standard objects (not its inner group), then the pin itself.
  ASSERT_EQ(sheet->GetColliderCount(), 3u);
  // Colliders keep the order of the paths: slots 0 and 1 come from "Boxes" and slot 2 from "Pin".
  // For slot 0 only the parent is checked, so the order within the group is left open.
  EXPECT_EQ(GetGeomFromRef(sheet->m_Colliders[0])->GetBaseGeom()->GetParent(),
            Child(root, "Boxes")->GetBaseGeom());
  EXPECT_EQ(GetGeomFromRef(sheet->m_Colliders[2]), pin);
  auto* wildSheet = dynamic_cast<ZCloth*>(Child(root, "Wild"));
  ASSERT_NE(wildSheet, nullptr);
  // These four are the defaults, since none of the values in the scene was taken.
  EXPECT_TRUE(ZVec3::Equals(wildSheet->m_vWind, ZVec3{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(wildSheet->m_fStiffness, 1.0f);  // elasticity 0
  EXPECT_EQ(wildSheet->m_fGravityScale, 1.0f);
  EXPECT_EQ(wildSheet->m_fDamping, 0.0f);
}

}  // namespace
}  // namespace vq
