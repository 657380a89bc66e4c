// Scatter objects and shadow meshes take their bounds from mesh boxes the prim control names.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/splines/ZScatterObj.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/splines/ZShadowMesh.h"
#include "tests/engine/geomsbase/RenderSeamFake.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

class ZScatterObjTest : public test::SceneTest {
 protected:
  ZSTDOBJ* Make(const ZGeomClassEntry& cls, std::uint32_t prim) {
    auto* geom = static_cast<ZSTDOBJ*>(MakeGeomOf(cls.classConstant, "mesh"));
    geom->GetBaseGeom()->SetRenderPrim(prim);
    geom->UpdateBounds();
    return geom;
  }
  void ExpectBox(const ZSTDOBJ* geom, const ZVec3& center, const ZVec3& half, float radius) {
    const ZBaseGeom* r = geom->GetBaseGeom();
    EXPECT_TRUE(ZVec3::Equals(r->GetCenter(), center));
    EXPECT_TRUE(ZVec3::Equals(r->GetSize(), half));
    EXPECT_FLOAT_EQ(r->GetRadius(), radius);
  }
  test::FakeRenderModule render;
};

TEST_F(ZScatterObjTest, ClassesAreStandardObjects) {
  for (const ZGeomClassEntry* cls : {&geomclass::ZScatterObj, &geomclass::ZShadowMesh}) {
    ZSTDOBJ* geom = Make(*cls, 0);
    EXPECT_EQ(geom->GetClassInfo(), cls);
    EXPECT_TRUE(geom->IsKindOf(&geomclass::ZSTDOBJ));
  }
  EXPECT_EQ(geomclass::ZScatterObj.classConstant, 0x2000ce);
  EXPECT_EQ(geomclass::ZShadowMesh.classConstant, 0x2000d1);
}

TEST_F(ZScatterObjTest, ScatterFieldNamesItsMeshThroughTwoPrims) {
  render.prims.meshes[40] = {{1, 2, 3}, {4, 0.5f, 6}};
  render.prims.data[20][0] = 30;  // the scatter prim names the field prim
  render.prims.data[30][0] = 40;  // whose first word names the mesh
  const float radius = std::sqrt(16.25f + 36.0f) + 1.0f;
  ExpectBox(Make(geomclass::ZScatterObj, 20), {1, 2, 3}, {4, 0.5f, 6}, radius);
  // The shadow mesh's prim is the mesh itself.
  ExpectBox(Make(geomclass::ZShadowMesh, 40), {1, 2, 3}, {4, 0.5f, 6}, radius);
  // A scatter prim handed straight to the mesh is not a scatter chain.
  ExpectBox(Make(geomclass::ZScatterObj, 40), {0, 0, 0}, {50, 50, 50}, 51.0f);
}

TEST_F(ZScatterObjTest, WithoutAPrimOrAMeshTheDefaultBox) {
  render.prims.data[21][0] = 31;  // names a prim that names no mesh
  for (const ZGeomClassEntry* cls : {&geomclass::ZScatterObj, &geomclass::ZShadowMesh}) {
    for (std::uint32_t prim : {0u, 21u, 99u}) {
      ExpectBox(Make(*cls, prim), {0, 0, 0}, {50, 50, 50}, 51.0f);
    }
  }
}

}  // namespace
}  // namespace vq
