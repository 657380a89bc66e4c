// The engine's shader-constant table, row by row: the names effects use, which list each
// binds into and the id the engine-constant binder evaluates.
#include <gtest/gtest.h>

#include <string>

#include "engine/drawing/material/ZShaderConstantTable.h"

namespace vq {
namespace {

// The order of the rows is part of what is checked, since row i of the table is compared with row
// i of the copy below. Inserting, removing or moving a row in the engine's table therefore needs
// the same edit here.
TEST(ShaderConstantTable, RowsInOrderWithTheirKindAndId) {
  // The fields are kind, id and name. Ids neither rise steadily nor stay unique: 68 follows 7, 14
  // comes before 11, and the five mapCubeNormalizer names share 25. An id can therefore not be
  // worked out from a row's position.
  const ZShaderConstantRow want[] = {
      {2, 1, "m44ModelViewProj"},
      {1, 2, "m44ViewProj"},
      {1, 3, "m44View"},
      {2, 4, "m44World"},
      {2, 5, "m44ModelView"},
      {1, 6, "m44Proj"},
      {2, 7, "m44WorldViewProjScale"},
      {2, 68, "m44ViewProjScale"},
      {2, 8, "m44WorldLight"},
      {2, 9, "m44WorldLight2"},
      {2, 10, "m44WorldLightProj"},
      {2, 14, "m44WorldLightClipProj"},
      {2, 11, "m44WorldShadowProj"},
      {2, 63, "m44WorldShadowLightProj"},
      {2, 12, "m44WorldShadowClip"},
      {2, 13, "m44WorldShadow"},
      {2, 15, "m34ObjToCubeSpace"},
      {2, 16, "v4EyePosObject"},
      {1, 17, "v4EyePosWorld"},
      {2, 18, "v4LightPosObject"},
      {1, 19, "v4LightBoundsObject"},
      {1, 20, "v4LightAttributes"},
      {1, 21, "v4LightColor"},
      {1, 22, "v4LightAmbientColor"},
      {1, 25, "mapCubeNormalizer"},
      {1, 25, "mapCubeNormalizer0"},
      {1, 25, "mapCubeNormalizer1"},
      {1, 25, "mapCubeNormalizer2"},
      {1, 25, "mapCubeNormalizer3"},
      {1, 26, "mapScatter"},
      {1, 27, "mapPhase"},
      {1, 28, "mapRefraction"},
      {1, 29, "mapShadowColor"},
      {1, 30, "mapShadowColor2"},
      {1, 31, "mapShadowDropColor"},
      {1, 32, "mapCubeShadowColor"},
      {1, 33, "mapShadowDepth"},
      {1, 38, "mapReflection2D"},
      {1, 39, "mapRefraction2D"},
      {1, 40, "mapLightAttenuation"},
      {2, 41, "v4Bones"},
      {2, 42, "v4Bones2"},
      {2, 43, "v4Bones3"},
      {2, 44, "v4BonesLights"},
      {2, 45, "v4BonesLightsAmbient"},
      {2, 46, "v4BonesLights11"},
      {2, 47, "g_vBoneShadowMultiplier"},
      {2, 48, "vTweenFactor"},
      {1, 49, "vEngineTime"},
      {2, 50, "vSphericalHarmonics"},
      {2, 51, "vObjectReceiveShadow"},
      {2, 52, "gi_vFogNearPlaneOS"},
      {2, 53, "go_vZBiasOffset"},
      {1, 54, "vDebugDisableLighting"},
      {2, 55, "vDebugWireFrameColor"},
      {2, 56, "vStaticShadowColor"},
      {2, 57, "m44StaticShadowProjectionMatrix"},
      {2, 64, "m44TextureProjectionMatrix"},
      {2, 65, "v4TextureProjectionColor"},
      {2, 66, "v4TextureProjectionLightPos"},
      {2, 67, "mapTextureProjection2D"},
      {2, 58, "g_vDropShadowColor"},
      {2, 59, "v4ScatterBillboard"},
      {2, 60, "v4WaterPatchSineWaves"},
      {1, 61, "mapBlackAndWhite"},
      {1, 62, "mapBackBuffer"},
      {1, 69, "v4Viewport"},
  };
  std::size_t i = 0;
  // The engine's table carries no length; a row of kind 0 ends it, so no real row may use that
  // kind.
  for (const ZShaderConstantRow* row = g_ShaderConstantTable; row->kind; ++row, ++i) {
    // This has to stop the test rather than just record a failure, because the lines below would
    // otherwise read past the end of want.
    ASSERT_LT(i, std::size(want)) << "extra row " << row->name;
    EXPECT_EQ(row->kind, want[i].kind) << i;
    EXPECT_EQ(row->id, want[i].id) << i;
    // Wrapping one side in a string compares the characters; two plain pointers would be compared
    // by address.
    EXPECT_EQ(std::string(row->name), want[i].name) << i;
  }
  // A table that ends too early passes every check in the loop and is caught only here.
  EXPECT_EQ(i, std::size(want));
}

}  // namespace
}  // namespace vq
