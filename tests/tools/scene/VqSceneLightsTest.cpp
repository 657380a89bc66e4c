// A lamp of a scene package built by `vqtool scene build`: the builder lists it with the meshes
// of its room, the loaded lamp's box is its reach, the lists made again at run time keep the
// meshes it reaches and drop the one beyond its range, and a mesh's gathered lights hold it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/drawing/lighting/ZGatherLights.h"
#include "engine/drawing/lighting/ZLightRecord.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/lights/ZLightListLink.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/RenderModuleScene.h"

namespace vq {
namespace {

class SceneLightsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(FinaliseSceneClassRegistries()); }
};

void WriteText(const std::string& path, const char* text) { std::ofstream(path) << text; }

std::string RunLightsTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

TEST_F(SceneLightsTest, ALampLightsTheMeshesItReachesInItsRoom) {
  test::TempDir dir;
  WriteText(dir.File("lit.prims"),
                      "light Lamp point colour 0xFFFFFFFF intensity 1 near 100 range 400\n"
                      "mesh Cube material 1 flags 0x80 {\n  cuboid -10,0,-10 10,20,10\n}\n"
                      "model Box {\n  sub Cube\n}\n");
  // Near is a mesh in a group below the lamp's room (the root); Far stands in the same room
  // beyond the lamp's range; Cellar's mesh is in a room of its own, which has no light.
  WriteText(dir.File("lit.scene"),
                      "prims \"lit.prims\"\n"
                      "geom ZOMNILIGHT Lamp position=0,100,0 flags=lightlisted prim=Lamp\n"
                      "group Hall {\n  group Corner position=50,0,0 {\n    object Near prim=Box\n  }\n}\n"
                      "object Far position=2000,0,0 prim=Box\n"
                      "object Bare position=20,0,0\n"
                      "geom ZROOM Cellar {\n  object Below position=0,-50,0 prim=Box\n}\n");
  const std::string zip = dir.File("SCENES/Lit.zip");
  int status = -1;
  const std::string said = RunLightsTool("scene build " + dir.File("lit.scene") + " " + zip, &status);
  ASSERT_EQ(status, 0) << said;

  test::RenderModuleScene scene("Lit");
  std::string error;
  ASSERT_TRUE(scene.Load(zip, error)) << error;
  ZEngineDataBase& db = scene.db;
  const auto record = [&](const char* path) {
    ZGEOM* geom = db.GetRoot()->FindByPath(path);
    return geom ? geom->GetBaseGeom() : nullptr;
  };
  ZBaseGeom* lamp = record("Lamp");
  ZBaseGeom* near = record("Hall\\Corner\\Near");
  ZBaseGeom* far = record("Far");
  ZBaseGeom* bare = record("Bare");
  ZBaseGeom* below = record("Cellar\\Below");
  ASSERT_TRUE(lamp && near && far && bare && below);

  // The lists as built: the lamp with every mesh of its room, the room's other records and
  // the cellar's mesh without a list.
  ZLightListLink* links = FindLightListLink();
  ASSERT_NE(links, nullptr);
  EXPECT_TRUE(links->AreLinked(lamp, near));
  EXPECT_TRUE(links->AreLinked(lamp, far));
  EXPECT_EQ(bare->m_LightWord & kLightListIdMask, 0u);
  EXPECT_EQ(below->m_LightWord & kLightListIdMask, 0u);
  // The lamp's box reaches as far as its light.
  EXPECT_FLOAT_EQ(lamp->GetSize().x, 400.0f);
  EXPECT_FLOAT_EQ(lamp->GetSize().y, 400.0f);

  // Made again at run time, from what the lamp's box touches.
  near->UpdateLightList();
  far->UpdateLightList();
  EXPECT_TRUE(links->AreLinked(lamp, near));
  EXPECT_FALSE(links->AreLinked(lamp, far));
  lamp->UpdateAffectedLightLists();
  EXPECT_TRUE(links->AreLinked(lamp, near));
  EXPECT_FALSE(links->AreLinked(lamp, far));

  ZLightRecord lights[12];
  EXPECT_EQ(GatherGeomLights(lights, near, nullptr), 1);
  EXPECT_EQ(GatherGeomLights(lights, far, nullptr), 0);
}

}  // namespace
}  // namespace vq
