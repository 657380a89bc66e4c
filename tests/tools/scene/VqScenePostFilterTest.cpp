// Post-filter resources written from a scene description, through `vqtool scene build` and
// `scene dump`: the loaded scene's set, box and animation events find their resources in the
// package and the camera's post filter holds their blend; lines that describe no resource are
// refused with their line.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

std::string PostFilterTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

// Palette rows: 0 the identity, 1 a half ramp, 2 a falling ramp. A SCENE set event gives
// group 0 the half ramp at full weight and the mask from row 2; a CAMERAEFFECT box around the
// reference "Walker" fades in the falling ramp (one step of 0.11: the walker does not move).
const char* const kResources =
    "define PostFilterPalettes ints 500\n"
    "define PostFilterBoxes ints 800\n"
    "define DefaultPostFilterCamera geom \"Cam\"\n"
    "define DefaultPostFilterReference geom \"Walker\"\n"
    "postfilter palettes 500 {\n"
    "  row identity\n"
    "  row points 0,0 255,128\n"
    "  row points 0,255 255,0\n"
    "}\n"
    "postfilter set 600 {\n"
    "}\n"
    "postfilter set 601 {\n"
    "  group 0 1 1 1 1 1 1 1 1 1\n"
    "  mask 0.75 2\n"
    "}\n"
    "postfilter set 602 {\n"
    "  group 0 2,2,2 2,2,2 2,2,2\n"
    "}\n"
    "postfilter boxes 800 {\n"
    "  box 602 priority CAMERAEFFECT band 0,0,0\n"
    "}\n"
    "postfilter keys 904 4 {\n"
    "  key 0 0.5 2\n"
    "  key 3 0.25 none\n"
    "}\n"
    "postfilter keys 910 0 {\n}\npostfilter keys 911 1 {\n}\npostfilter keys 912 2 {\n}\n"
    "postfilter keys 913 3 {\n}\npostfilter keys 915 5 {\n}\npostfilter keys 916 6 {\n}\n"
    "postfilter keys 917 7 {\n}\n"
    "postfilter animation 900 910 911 912 913 904 915 916 917\n"
    "postfilter list 950 601 602\n";

const char* const kGeoms =
    "geom ZCAMERA Cam {\n"
    "  controller PostFilter {\n"
    "    int m_DefaultSet 600\n"
    "  }\n"
    "  controller PostFilterSet {\n"
    "    geoms m_rCamera \"Cam\"\n"
    "    string m_Priority \"SCENE\"\n"
    "    float m_fBlendValue 1\n"
    "    float m_fValue 1\n"
    "    int m_ParameterSet 601\n"
    "  }\n"
    "  controller PostFilterAnim {\n"
    "    int m_iAnimation 900\n"
    "  }\n"
    "  controller PostFilterCollection {\n"
    "    int m_iList 950\n"
    "  }\n"
    "}\n"
    "geom ZBoxPrimitive Fog {\n"
    "  vec3 m_vHalfSize 100,100,100\n"
    "  controller PostFilterBox {\n"
    "    int m_iBoxIndex 0\n"
    "  }\n"
    "}\n"
    "object Walker position=10,0,0\n";

TEST(VqScenePostFilter, APackageBuiltByTheToolBlendsAfterLoad) {
  test::TempDir dir;
  const std::string scene = dir.Write("pf.scene", std::string(kResources) + kGeoms);
  const std::string zip = dir.File("PF.zip");
  int status = -1;
  const std::string built = PostFilterTool("scene build " + scene + " " + zip, &status);
  ASSERT_EQ(status, 0) << built;
  const std::string said = PostFilterTool("scene dump " + zip + " --frames 5", &status);
  ASSERT_EQ(status, 0) << said;
  for (const char* complaint : {"post filter:", "post-filter"})
    EXPECT_EQ(said.find(complaint), std::string::npos) << "every resource was found: " << said;
  const std::size_t camera = said.find("Cam ZCAMERA");
  ASSERT_NE(camera, std::string::npos) << said;
  // Group 0 at level k: (28 x falling[k] >> 8) for the box's 0.11, plus (227 x half[k] >> 8)
  // for the set over the 0.89 left; the other groups keep the default set's identity.
  for (const char* line : {"suspended=no mask level=0.7500",
                           "postfilter group 0: t0 0:1b1b1b 64:313131 128:464646 192:5c5c5c 255:717171 t1 0:1b1b1b",
                           "postfilter group 1: identity", "postfilter group 3: identity",
                           "postfilter mask: 0:255 64:192 128:128 192:64 255:0 nonzero=255",
                           "values6=1.0000,0.0000,0.0000"}) {
    EXPECT_NE(said.find(line, camera), std::string::npos) << line << "\n" << said;
  }
  // A camera without a PostFilter event has no post filter to show.
  const std::size_t other = said.find("DefaultCam ZCAMERA");
  ASSERT_NE(other, std::string::npos);
  EXPECT_EQ(said.find("postfilter", other), std::string::npos);
}

TEST(VqScenePostFilter, LinesThatDescribeNoResourceAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    int line;
    const char* says;
  } cases[] = {
      {"postfilter palettes 5 {\n  row points 0,0 0,9\n}\n", 2, "a row's points rise"},
      {"postfilter palettes 5 {\n  row points 0,0 300,9\n}\n", 2, "levels are 0 to 255"},
      {"postfilter palettes 5 {\n}\n", 2, "at least one palette"},
      {"postfilter set 0 {\n}\n", 1, "is no resource id"},
      {"postfilter set 6 {\n  group 4 1 1 1 1 1 1 1 1 1\n}\n", 2, "is no colour group"},
      {"postfilter set 6 {\n  group 0 1 1 1 1 1 1 1 1\n}\n", 2, "expected: group G ROW0 ... ROW8"},
      {"postfilter set 6 {\n  mask 0.5 40000\n}\n", 2, "is no palette row"},
      {"postfilter set 6 {\n  levelsA 1,2,3\n  levelsA 1,2,3\n}\n", 3, "given twice"},
      {"postfilter set 6 {\n  tint 1\n}\n", 2, "unknown set field \"tint\""},
      {"postfilter boxes 8 {\n  box 6 priority LOUD\n}\n", 2, "is no priority"},
      {"postfilter boxes 8 {\n  box 6 band -1,0,0\n}\n", 2, "fade band is not negative"},
      {"postfilter keys 9 8 {\n}\n", 1, "is no channel"},
      {"postfilter keys 9 4 {\n  key 0 0.5\n}\n", 2, "mask level, mask row"},
      {"postfilter keys 9 7 {\n  key 5 1 2\n  key 5 1 2\n}\n", 3, "key times rise"},
      {"postfilter animation 9 1 2 3\n", 1, "expected: postfilter animation ID KEYS0 ... KEYS7"},
      {"postfilter list 9 1\npostfilter list 9 2\n", 2, "the resource id 9 is given twice"},
      {"postfilter glow 9 {\n}\n", 1, "unknown post-filter resource \"glow\""},
      {"postfilter set 6 {\n", 1, "not closed"},
      {"object Crate {\n  postfilter list 9 1\n}\n", 2, "belongs at the top level"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    const std::string scene = dir.Write("bad.scene", c.text);
    int status = 0;
    const std::string said = PostFilterTool("scene build " + scene + " " + dir.File("Bad.zip"), &status);
    EXPECT_NE(status, 0) << c.text;
    EXPECT_NE(said.find(c.says), std::string::npos) << c.text << said;
    EXPECT_NE(said.find("bad.scene:" + std::to_string(c.line) + ":"), std::string::npos) << c.text << said;
  }
}

}  // namespace
}  // namespace vq
