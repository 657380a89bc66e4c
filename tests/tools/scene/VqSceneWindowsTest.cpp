// Window pictures and frames from a scene description through `vqtool scene build` and `vqtool
// scene dump`: a picture takes the sprites of the picture data its scene value names, a frame
// builds its nine sprites from the pictures its scene values list, and damaged picture data
// leaves its picture empty with a message while the rest of the scene loads.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

std::string RunWindowsTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

TEST(SceneWindowsTest, PicturesAndFramesTakeTheirSpritesFromTheScene) {
  test::TempDir dir;
  dir.Write("ui.prims", R"(
sprite Corners kind 5 texture 3
sprite Icons kind 5 texture 4
picture Panel {
  block Corners
  sprite 4,-4,0 size 8,8
  sprite 12,-4,0 size 8,8
  block Icons
  sprite 8,-10,0 size 16,4 colour 0xFF0000FF
}
picture Corner {
  block Corners
  sprite 0,0,0 size 8,8
}
picture Edge {
  block Icons
  sprite 0,0,0 size 8,8
}
)");
  const std::string description = dir.Write("ui.scene", R"(prims "ui.prims"
geom ZWINPIC Panel {
  prim PictureSprites Panel
}
geom ZWINPIC Corner {
  prim PictureSprites Corner
  int m_nPicWord0 6
}
geom ZWINPIC Edge {
  prim PictureSprites Edge
}
geom ZFRAME Frame {
  geoms Pieces "Corner" "Corner" "Corner" "Corner" "Edge"
  int m_nWidth 20
  int m_nHeight 10
}
geom ZWINPIC Broken {
  prim PictureSprites Corners
}
)");
  const std::string zip = dir.File("Ui.zip");
  int status = -1;
  std::string said = RunWindowsTool("scene build " + description + " " + zip, &status);
  ASSERT_EQ(status, 0) << said;
  said = RunWindowsTool("scene dump " + zip, &status);
  ASSERT_EQ(status, 0) << said;
  EXPECT_NE(said.find("Panel ZWINPIC"), std::string::npos) << said;
  EXPECT_NE(said.find("sprites=3 blocks=2 prims=1,2"), std::string::npos) << said;
  // The frame's corners from the first picture (its first word the corner size), the edges and
  // centre from the last one given.
  EXPECT_NE(said.find("size=20x10 corner=6 sprites=9 textures=3,4"), std::string::npos) << said;
  // A sprite prim's record is no picture data: refused, the picture empty.
  EXPECT_NE(said.find("Window picture Broken: prim 1 refused"), std::string::npos) << said;
  EXPECT_NE(said.find("sprites=0 blocks=0 prims="), std::string::npos) << said;
}

}  // namespace
}  // namespace vq
