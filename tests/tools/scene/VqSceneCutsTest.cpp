// A camera's cut-sequence track written from a scene description, through `vqtool scene
// build` and `scene dump`: a player started at once plays both shots, the second filled from
// its two end keys, and shot lines the camera could not play are refused with their line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

std::string CutsTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

std::string CutsScene(const std::string& shots) {
  return "geom ZCAMERA CutCam position=0,50,-200 {\n" + shots +
         "  controller CutSequenceCamera {\n"
         "  }\n"
         "}\n"
         "geom ZLIST Opening {\n"
         "  controller CutSequenceList {\n"
         "  }\n"
         "}\n"
         "geom ZLIST OpeningPlayer {\n"
         "  geoms m_pRefs \"Opening\" \"CutCam\"\n"
         "  controller CutSequencePlayer {\n"
         "    bool m_bStartAtOnce true\n"
         "  }\n"
         "}\n";
}

TEST(VqSceneCuts, APlayerPlaysTheDescribedShotsToTheEnd) {
  test::TempDir dir;
  const std::string scene = dir.Write(
      "c.scene", CutsScene("  shot fadein 5 0x000000 clear 0x102030 clip 2 900 key 0 0,50,-200 0,1,0 0 60 "
                           "key 25 50,50,-200 0,1,0 30 50 key 50 100,50,-200 0,1,0 30 50\n"
                           "  shot fill fadeout 10 0xffffff key 50 0,80,0 0,1,0 90 40 key 100 0,80,100 0,1,0 90 40\n"));
  int status = -1;
  const std::string zip = dir.File("C.zip");
  const std::string built = CutsTool("scene build " + scene + " " + zip, &status);
  ASSERT_EQ(status, 0) << built;

  // 60 frames of 1/30 s are 50 track frames: the second shot has begun and not ended.
  std::string said = CutsTool("scene dump " + zip + " --frames 60", &status);
  ASSERT_EQ(status, 0) << said;
  const std::size_t first = said.find("cut sequence: \"CutCam\" shot 1 of 2");
  const std::size_t second = said.find("cut sequence: \"CutCam\" shot 2 of 2");
  ASSERT_NE(first, std::string::npos) << said;
  ASSERT_NE(second, std::string::npos) << said;
  EXPECT_LT(first, second);
  EXPECT_EQ(said.find("ends in shot"), std::string::npos) << said;

  // 150 frames are 125 track frames: the filled shot ran on key by key to its second-to-last
  // key (frame 99) and the track ended there, the camera on the line between its end keys.
  said = CutsTool("scene dump " + zip + " --frames 150", &status);
  ASSERT_EQ(status, 0) << said;
  EXPECT_NE(said.find("cut sequence: \"CutCam\" ends in shot 2 of 2"), std::string::npos) << said;
  float x = -1.0f, y = -1.0f, z = -1.0f;
  const std::size_t camera = said.find("CutCam ZCAMERA");
  ASSERT_NE(camera, std::string::npos) << said;
  ASSERT_EQ(std::sscanf(said.c_str() + said.find("pos=", camera), "pos=%f,%f,%f", &x, &y, &z), 3) << said;
  EXPECT_NEAR(x, 0.0f, 0.01f);
  EXPECT_NEAR(y, 80.0f, 0.01f);
  EXPECT_GT(z, 90.0f);
  EXPECT_LE(z, 100.0f);
}

TEST(VqSceneCuts, ShotsTheCameraCouldNotPlayAreRefusedWithTheirLine) {
  struct Case {
    const char* shot;
    const char* says;
  } cases[] = {
      {"  shot key 0 0,0,0 0,1,0 0 60\n", "fewer than two keys"},
      {"  shot key 5 0,0,0 0,1,0 0 60 key 5 0,0,0 0,1,0 0 60\n", "do not rise"},
      {"  shot fadein 5 key 0 0,0,0 0,1,0 0 60 key 5 0,0,0 0,1,0 0 60\n", "expected: fadein FRAMES"},
      {"  shot zoom 2 key 0 0,0,0 0,1,0 0 60 key 5 0,0,0 0,1,0 0 60\n", "unknown shot setting \"zoom\""},
      {"  shot key 0 0,0,0 0,0,0 0 60 key 5 0,0,0 0,1,0 0 60\n", "a rotation axis is not zero"},
      {"  shot key 0 0,0,0 0,1,0 0 key 5 0,0,0 0,1,0 0 60\n", "key FRAME X,Y,Z AX,AY,AZ DEGREES FOV"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    const std::string scene = dir.Write("bad.scene", CutsScene(c.shot));
    int status = 0;
    const std::string said = CutsTool("scene build " + scene + " " + dir.File("Bad.zip"), &status);
    EXPECT_NE(status, 0) << c.shot;
    EXPECT_NE(said.find(c.says), std::string::npos) << c.shot << said;
    EXPECT_NE(said.find("bad.scene:"), std::string::npos) << said;
  }
  const std::string scene = dir.Write("object.scene", "object Crate {\n  shot key 0 0,0,0 0,1,0 0 60 key 5 0,0,0 0,1,0 0 60\n}\n");
  int status = 0;
  const std::string said = CutsTool("scene build " + scene + " " + dir.File("Obj.zip"), &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(said.find("object.scene:2: \"shot\" belongs inside a ZCAMERA's block"), std::string::npos) << said;
}

}  // namespace
}  // namespace vq
