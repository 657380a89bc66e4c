// A scene package with a linked object, end to end through `vqtool scene build` and `scene
// dump`: the object takes the standard skeleton of its prim, its bones and its skin, binds its
// animation set, and its StartAnim controller walks it with root motion; a saved state keeps
// it walking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

std::string Tool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

TEST(VqLinkedScene, PackageLoadsALinkedObjectWithItsBonesAndSkin) {
  test::TempDir dir;
  dir.Write("walk.anim",
            "name Walk 1\n"
            "animation Walk {\n  frames 11\n  flags 0x40\n  root 5 15 {\n"
            "    0 0 0 1 0 0 0\n    0 0 0 1 0 0 5\n    0 0 0 1 0 0 10\n    0 0 0 1 0 0 15\n"
            "    0 0 0 1 0 0 20\n    0 0 0 1 0 0 25\n    0 0 0 1 0 0 30\n    0 0 0 1 0 0 35\n"
            "    0 0 0 1 0 0 40\n    0 0 0 1 0 0 45\n    0 0 0 1 0 0 50\n  }\n}\n"
            "set \"Sets\\Walker\" {\n  slot 1 Walk\n}\n");
  const std::string scene = dir.Write("w.scene",
                                      "skeleton Hero standard\n"
                                      "animations \"walk.anim\"\n"
                                      "group Walker position=5,0,0 {\n"
                                      "  geom ZLNKOBJ Body skeleton=Hero {\n"
                                      "    string m_AnimationSet \"Sets\\Walker\"\n"
                                      "    controller StartAnim {\n"
                                      "      string m_AnimName \"Walk\"\n"
                                      "      bool m_bLookupByName true\n"
                                      "    }\n"
                                      "  }\n"
                                      "  geom ZLNKOBJ Bare\n"
                                      "}\n");
  int status = -1;
  const std::string zip = dir.File("W.zip");
  ASSERT_EQ((Tool("scene build " + scene + " " + zip, &status), status), 0);
  std::string said = Tool("scene dump " + zip, &status);
  ASSERT_EQ(status, 0) << said;
  EXPECT_NE(
      said.find(
          "Body ZLNKOBJ ref=0x3 pos=0,0,0 flags=0x9000000 bones=79 skin=yes channels=1 set=\"Sets\\Walker\""),
      std::string::npos)
      << said;
  // Without a render prim a linked object removes itself.
  EXPECT_EQ(said.find("Bare"), std::string::npos) << said;
  // 31 frames of 1/30 s: each update walks the root 5/6 of an animation frame of 5 units,
  // wrapping after 10 frames with its phase kept, so the group stands a whole number of
  // updates' steps of 25/6 units along, past two wraps.
  for (const char* options : {" --frames 31", " --frames 31 --save-load"}) {
    said = Tool("scene dump " + zip + options, &status);
    ASSERT_EQ(status, 0) << said;
    const std::size_t at = said.find("Walker ZGROUP ref=0x2 pos=");
    ASSERT_NE(at, std::string::npos) << said;
    float x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(said.c_str() + at, "Walker ZGROUP ref=0x2 pos=%f,%f,%f", &x, &y, &z), 3);
    EXPECT_NEAR(x, 5.0f, 0.05f) << options;
    EXPECT_NEAR(y, 0.0f, 0.05f) << options;
    const float steps = z / (25.0f / 6.0f);
    EXPECT_NEAR(steps, std::round(steps), 0.05f) << options << "\n" << said;
    EXPECT_GE(steps, 28.0f) << options << "\n" << said;
    EXPECT_NE(said.find("skin=yes channels=1"), std::string::npos) << options << "\n" << said;
  }
}

// The demo package with its prim entry damaged so that the whole prim data is refused, played
// as a scene is played: its characters (plain, IK, with hands, an actor, the player) lose their
// prims, leave the scene in their first init stage, and nothing of them runs afterwards; the
// rest of the scene loads and plays its frames, and its state saves and loads.
TEST(VqLinkedScene, CharactersWithoutPrimsLeaveTheSceneAndTheRestPlaysOn) {
  test::TempDir dir;
  const std::string zip = dir.File("Demo.zip");
  int built = -1;
  const std::string said = Tool("scene build " + test::SourceDir() + "/demo/scenes/demo.scene " + zip, &built);
  ASSERT_EQ(built, 0) << said;
  ZScenePackageFiles files;
  std::string error;
  ASSERT_TRUE(LoadScenePackageFiles(zip, files, error)) << error;
  std::vector<std::uint8_t>& prm = files.Mutable(ZSceneDataKind::kPrm);
  ASSERT_GE(prm.size(), 16u);
  std::fill(prm.begin(), prm.begin() + 16, std::uint8_t(0));
  ASSERT_TRUE(WriteScenePackageZip(files, "SCENES/Demo", zip, error)) << error;
  for (const char* options : {" --frames 60", " --frames 60 --save-load"}) {
    SCOPED_TRACE(options);
    int status = -1;
    const std::string said = Tool("scene dump " + zip + options, &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_NE(said.find("the prim data is refused"), std::string::npos) << said;
    EXPECT_NE(said.find("Scene: \"Demo\" loaded"), std::string::npos) << said;
    for (const char* group : {"Walker ZGROUP", "Guard ZGROUP", "Patrol ZGROUP", "Player ZGROUP"})
      EXPECT_NE(said.find(group), std::string::npos) << group << " stays";
    EXPECT_EQ(said.find(" Body Z"), std::string::npos) << "a character without its prim stays\n" << said;
  }
}

}  // namespace
}  // namespace vq
