// A car described in a scene: its skeleton given bone by bone in a prim description, its road an
// editor spline, its class and path geom in the scene description. The tool builds it, the
// package loads it as a car on its road, and a saved state of it loads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "tests/support/VqCarPrims.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/scene/VqSceneDescription.h"

namespace vq {
namespace {

// The shared car with a seat on its body (bone 6).
const std::string kCarPrims = test::CarPrimDescription("  bone SEAT_FRONT_LEFT BODY -40,10,20 10\n");

const char kCarScene[] = R"(prims "car.prims"
geom ZEditorSpline Road {
  waypoints Points 1 A 0,0,0 B 0,0,1000 C 500,0,1500 D 1500,0,1500
}
geom ZCar Car position=0,0,0 prim=Car {
  geoms m_rPathGeom "Road"
}
)";

class SceneVehiclesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(FinaliseSceneClassRegistries()); }
};

// The bone lines make the skeleton of the car's model: names, parents and places as given.
TEST_F(SceneVehiclesTest, ACarAndItsRoadAreDescribed) {
  test::TempDir dir;
  dir.Write("car.prims", kCarPrims);
  const std::string file = dir.Write("car.scene", kCarScene);
  ZSceneDesc scene;
  std::string error;
  const std::vector<std::uint8_t> text = test::ReadFileBytes(file);
  ASSERT_TRUE(tool::ParseSceneDescription(std::string(text.begin(), text.end()), file, scene, error))
      << error;
  ASSERT_EQ(scene.geoms.size(), 2u);
  EXPECT_EQ(scene.geoms[1].classConstant, 2100159);  // ZCar
  ASSERT_EQ(scene.geoms[1].properties.size(), 2u);   // Position and the path
  EXPECT_EQ(scene.geoms[1].properties[1].type, ZSceneProperty::kGeomPaths);
  EXPECT_EQ(scene.geoms[1].properties[1].paths, std::vector<std::string>{"Road"});

  ZPrimControlWintel prims;
  ASSERT_TRUE(prims.InstallPrimData(scene.primitives, scene.primitives.size() + primdata::kDynamicReserve));
  const ZSkeletonPrim* skeleton = prims.GetBonePrim(scene.geoms[1].renderPrim);
  ASSERT_NE(skeleton, nullptr);
  ASSERT_EQ(skeleton->BoneCount(), 7);
  EXPECT_STREQ(skeleton->definitions[3].name, "WHEEL_FRONT_RIGHT");
  EXPECT_EQ(skeleton->definitions[3].parent, 0);
  EXPECT_EQ(skeleton->definitions[3].boxSize.y, 30.0f);
  EXPECT_EQ(skeleton->restTransforms[3].pos.x, 80.0f);
  EXPECT_EQ(skeleton->restTransforms[3].pos.z, 120.0f);
  EXPECT_EQ(skeleton->definitions[6].parent, 1);  // the seat on the body
  EXPECT_EQ(skeleton->defaultPose[6].position.y, 10.0f);
}

// Built into a package, the car loads as a ZCar (its front axle on its place) and a saved state
// of the scene loads back.
TEST_F(SceneVehiclesTest, TheCarLoadsFromAPackageAndItsSavedStateLoadsBack) {
  test::TempDir dir;
  dir.Write("car.prims", kCarPrims);
  const std::string description = dir.Write("car.scene", kCarScene);
  const std::string zip = dir.File("Cars.zip");
  int status = -1;
  std::string said = test::RunCommand(
      std::string(VQ_VQTOOL_PATH) + " scene build " + description + " " + zip + " 2>&1", &status);
  ASSERT_EQ(status, 0) << said;
  said = test::RunCommand(std::string(VQ_VQTOOL_PATH) + " scene dump " + zip + " --frames 3 --save-load 2>&1",
                          &status);
  EXPECT_EQ(status, 0) << said;
  EXPECT_NE(said.find("  Car ZCar"), std::string::npos) << said;
  EXPECT_EQ(said.find("do not fit"), std::string::npos) << said;
}

TEST_F(SceneVehiclesTest, BoneLineMistakesAreReportedWithTheirLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"bones B {\n bone A X 0,0,0 1\n}\n", "scene.prims:2: the first bone's parent is '-'"},
      {"bones B {\n bone A - 0,0,0 1\n bone C Z 0,0,0 1\n}\n",
       "scene.prims:3: the first bone's parent is '-'"},
      {"bones B {\n bone A - 0,0,0 1\n bone A A 0,0,0 1\n}\n", "scene.prims:3: the bone 'A' is given twice"},
      {"bones B {\n bone A - 0,0 1\n}\n", "scene.prims:2: a bone's place must be 3 numbers"},
      {"bones B {\n bone A - 0,0,0 -1\n}\n", "scene.prims:2: a bone's size is 0 or more"},
      {"bones B count 2 {\n bone A - 0,0,0 1\n}\n", "the bone record counts 2 bones and gives 1"},
      {"bones B {\n bone A - 0,0,0 1\n array default_pose identity\n}\n",
       "as bone lines or as arrays, not both"},
      {"bones B {\n}\n", "a bone record needs its count"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    const std::string description = dir.Write("scene.prims", c.text);
    int status = -1;
    const std::string text = test::RunCommand(
        std::string(VQ_VQTOOL_PATH) + " prm build " + description + " " + dir.File("out.prm") + " 2>&1",
        &status);
    EXPECT_EQ(status, 1) << c.text;
    EXPECT_NE(text.find(c.message), std::string::npos) << c.text << ": " << text;
  }
}

}  // namespace
}  // namespace vq
