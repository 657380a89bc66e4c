// Crowd templates through the scene description: a ZHFlowLnkObj's "crowdclips" and
// "crowdtemplate" blocks become the clip block and template data block in the scene data that
// the loaded template reads; blocks that do not describe them are refused with FILE:LINE.
#include <gtest/gtest.h>

#include <string>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "tools/vqtool/scene/VqSceneDescription.h"
#include "velmor3/background/crowds/objects/ZHFlowLnkObj.h"
#include "velmor3/background/crowds/objects/ZHFlowM11.h"

namespace vq {
namespace {

class SceneCrowdClipsTest : public ::testing::Test {
 protected:
  // Runs once, ahead of the suite's first test, so both tests share the same registries. The
  // variants are linked before the registries are finalised.
  static void SetUpTestSuite() {
    LinkCrowdVariants();
    ASSERT_TRUE(FinaliseSceneClassRegistries());
  }
};

// A template needs a prim of its own: a linked object without one leaves the scene.
std::string Template(const std::string& body) {
  // The body is pasted in as it stands, so it must bring its own indentation and end in a newline;
  // otherwise the closing brace of the geom would land on its last line.
  return "skeleton Body standard\n"
         "group Yard {\n"
         "  geom ZHFlowLnkObj Man skeleton=Body {\n" +
         body +
         "  }\n"
         "}\n";
}

TEST_F(SceneCrowdClipsTest, TheBlocksReachTheLoadedTemplate) {
  const std::string text = Template(
      "    crowdclips {\n"
      "      clip Walk bones 2 spf 0.05 speed 120\n"
      "      frame 0,0,0 0,0,0,1 1,2,3 0,0,0,2\n"
      "      frame 4,0,0 0,0,0,1 1,2,3 0,1,0,1\n"
      "      clip Die_Forward bones 1 once\n"
      "      frame 0,-5,0 0,0,0,1\n"
      "    }\n"
      "    crowdtemplate {\n"
      "      lod 0 0\n"
      "      accessory Male_Beer channel 7 mesh 0\n"
      "    }\n");
  // The text goes through the whole chain: parsed to a description, written to package files, then
  // loaded by a database. Each step feeds the next, so a failed ASSERT ends the test there and
  // prints that step's own error.
  ZSceneDesc scene;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(text, "c.scene", scene, error)) << error;
  ZScenePackageFiles files;
  ASSERT_TRUE(WriteScenePackageFiles("C", scene, files, error)) << error;
  ZEngineDataBase db("C");
  ASSERT_TRUE(db.LoadScene("C", files)) << db.LastLoadError();
  ZGEOM* geom = db.GetRoot()->FindByPath("Yard\\Man");
  ASSERT_NE(geom, nullptr);
  ASSERT_TRUE(geom->IsKindOf<ZHFlowLnkObj>());
  // The static_cast checks nothing at run time, so the IsKindOf assertion above has to come first.
  auto* man = static_cast<ZHFlowLnkObj*>(geom);
  const ZHFlowClipBlock& block = man->GetClipBlock();
  ASSERT_TRUE(block.IsOpen());
  ASSERT_EQ(block.GetClipCount(), 2);
  const ZHFlowClip& walk = block.GetClip(0);
  EXPECT_STREQ(walk.name, "Walk");
  EXPECT_EQ(walk.frameCount, 2);
  EXPECT_EQ(walk.boneCount, 2);
  EXPECT_FLOAT_EQ(walk.secondsPerFrame, 0.05f);
  EXPECT_FLOAT_EQ(walk.speed, 120.0f);
  ZQuat q;
  ZVec3 p;
  // Index 1 for both arguments picks the second bone of the second frame, written as "1,2,3
  // 0,1,0,1". Position z is 3 in both frames but 0 for the first bone, so it tells the bones
  // apart, while q.y tells the frames apart.
  walk.ReadKey(1, 1, q, p);
  EXPECT_FLOAT_EQ(p.z, 3.0f);
  // The rotation 0,1,0,1 has length sqrt(2), so y becomes 1 / 1.4142 = 0.7071.
  EXPECT_NEAR(q.y, 0.7071f, 1e-3f);  // normalised when written
  // Die_Forward carries the "once" keyword.
  EXPECT_FALSE(block.GetClip(1).loops);
  const ZHFlowTemplateData& data = man->GetTemplateInfo();
  ASSERT_TRUE(data.IsOpen());
  ASSERT_EQ(data.GetAccessoryCount(), 1);
  EXPECT_STREQ(data.GetAccessory(0).name, "Male_Beer");
  EXPECT_EQ(data.GetAccessory(0).channels[2], 7);
}

TEST_F(SceneCrowdClipsTest, BlocksThatDescribeNoClipsAreRefused) {
  struct Case {
    std::string text;
    const char* said;
  };
  // Each entry pairs a text with a fragment its error must contain. Ten bones is one past the
  // limit. In the last entry three blocks are opened, but Template adds only two closing braces,
  // so one stays open.
  const Case cases[] = {
      {"geom ZHFlow Crowd {\n  crowdclips {\n  }\n}\n", "belongs inside a ZHFlowLnkObj"},
      {Template("    crowdclips {\n      frame 0,0,0 0,0,0,1\n    }\n"), "follows a \"clip\""},
      {Template("    crowdclips {\n      clip Walk bones 10\n    }\n"), "1 to 9 bones"},
      {Template("    crowdclips {\n      clip Walk bones 2\n      frame 0,0,0 0,0,0,1\n    }\n"),
       "holds 2 positions"},
      {Template("    crowdclips {\n      clip Walk bones 1\n    }\n"), "has no frames"},
      {Template("    crowdclips {\n      clip Walk bones 1 spf 0\n    }\n"), "frame length above 0"},
      {Template("    crowdclips {\n      clip Walk bones 1\n      frame 0,0,0 0,0,0,0\n    }\n"), "length 0"},
      {Template("    crowdtemplate {\n      lod Nothing 0\n    }\n"), "no prim \"Nothing\""},
      {Template("    crowdclips {\n      clip Walk bones 1\n      frame 0,0,0 0,0,0,1\n"), "not closed"},
  };
  for (const Case& c : cases) {
    ZSceneDesc scene;
    std::string error;
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and printing the
    // expected fragment shows which case it was.
    EXPECT_FALSE(tool::ParseSceneDescription(c.text, "c.scene", scene, error)) << c.said;
    EXPECT_NE(error.find("c.scene:"), std::string::npos) << error;
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace vq
