// Runs `vqtool fdx` and reads what it writes with the scene load's own loader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/collision/ZSceneCollision.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/database/ZSceneSubsystems.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/varev/dynamicsextendpool/ZDynamicsExtendBlock.h"
#include "engine/varev/dynamicsextendpool/ZDynamicsExtendPool.h"
#include "fuzz/VqFuzzScene.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/VqFdxDescription.h"
#include "tools/vqtool/VqSceneDescription.h"

namespace vq {
namespace {

// Text descriptions written to a scratch folder are built into binary dynamics blocks, and the
// results are checked from two sides: the engine's loader filling the extension pools, and the
// tool's own dump of the same file. Refused descriptions are judged by exit status, message text
// and an output file that reads as empty. The last test starts no tool process: it parses a scene
// description directly, packs the result and loads it as a scene. Standard error is folded into
// the returned text, so refusal messages can be searched like normal output.
std::string RunFdx(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " fdx " + args + " 2>&1", status);
}

// Shared by the round trip and the scene test, whose expected counts and values come from this
// text, so an edit here must be carried into both. Indices are zero-based. A constraint gives its
// group first and then its two particles: "constraint 1 0 3" belongs to the second group and joins
// particles 0 and 3.
const char* const kChain = R"(# a chain of four links and an empty vertex extension
bone {
  sleep 0.5
  iterations 8
  retention 0.98
  extra 2
  particle 0,0,0 pinned radius 4
  particle 0,-20,0 radius 4 mass 2
  particle 0,-40,0 radius 4
  particle 0,-60,0 radius -1
  group kind 1 stretch 0.3
  group stiffness 0.5 slack 0.1 disabled
  constraint 0 0 1
  constraint 0 1 2
  constraint 0 2 3
  constraint 1 0 3
  body 0,100,0
  body 50,100,0 right 0,0,-1 forward 1,0,0
  mapper 0 bone 1 children 1
  mapper 1 bone 2 parent 0 children 2 3
  mapper 2 bone 3 parent 1
  mapper 3 parent 2
}
vertex {
  particle 0,0,0
  body 0,0,0
  mappers 4
}
)";

// Builds kChain with the tool, loads the file through the engine and compares fields picked to
// cover both stated values and ones the description leaves out. The asserts on status and counts
// come first because the later lines index into the pools.
TEST(VqToolFdx, BuildLoadDumpRoundTrip) {
  test::TempDir dir;
  const std::string description = dir.Write("chain.fdxdesc", kChain);
  const std::string out = dir.File("chain.fdx");
  int status = -1;
  std::string text = RunFdx("build " + description + " " + out, &status);
  ASSERT_EQ(status, 0) << text;
  const std::vector<std::uint8_t> bytes = test::ReadFileBytes(out);

  // The pools are never passed to the loader, yet the counts below are read from them, so both
  // must exist before LoadDynamicsExtensions runs.
  ZBoneExtendPool bones;
  ZVertexExtendPool vertices;
  ASSERT_TRUE(LoadDynamicsExtensions(bytes.data(), bytes.size()));
  ASSERT_EQ(bones.GetCount(), 1);
  ASSERT_EQ(vertices.GetCount(), 1);
  const ZBoneExtend& chain = *bones.Get(0);
  EXPECT_EQ(chain.GetSleepEnergy(), 0.5f);
  EXPECT_EQ(chain.GetMapperCount(), 4);
  EXPECT_EQ(chain.GetMappers()[1].children, (std::vector<std::uint16_t>{2, 3}));
  // "mapper 3 parent 2" names no bone, and such a mapper reads back as bone 0.
  EXPECT_EQ(chain.GetMappers()[3].bone, 0);
  const Varev::ZConstraintSystem& s = chain.GetSystem();
  EXPECT_EQ(s.GetBodyCount(), 2);
  EXPECT_EQ(s.GetParticleTotal(), 12);
  EXPECT_EQ(s.GetIterations(), 8);
  // kChain has no gravity statement, so this is the value a description gets when it is silent.
  EXPECT_EQ(s.GetGravity().y, -1500.0f);
  EXPECT_FALSE(s.GetGroup(1).IsEnabled());
  // Constraints of all groups share one run of slots. The first group holds three, in slots 0 to
  // 2, so the second group starts at slot 3.
  EXPECT_EQ(s.GetGroup(1).GetFirstSlot(), 3);
  // Slot 3 is the constraint between particle 0 at y 0 and particle 3 at y -60. The rest length is
  // 60 and is kept squared: 60 x 60 = 3600.
  EXPECT_FLOAT_EQ(s.GetRest(3).restLengthSq, 3600.0f);
  const Varev::ZConstraintBody& second = s.GetBody(1);
  ZVec3 p;
  // Particle 3 lies at 0,-60,0 in the description and the second body stands at 50,100,0, which
  // gives x 50 and y 100 - 60 = 40. The body's turned right and forward axes don't show here,
  // since the particle has no offset along x or z.
  second.GetPosition(3, p);
  EXPECT_EQ(p.x, 50.0f);
  EXPECT_EQ(p.y, 40.0f);
  float mass = 0.0f, radius = 0.0f;
  second.GetMass(1, mass);
  second.GetRadius(3, radius);
  EXPECT_EQ(mass, 2.0f);
  EXPECT_EQ(radius, -1.0f);
  EXPECT_TRUE(second.IsPinned(0));
  // The vertex extension states its mappers as a bare count, not one statement for each as the
  // bone extension does.
  EXPECT_EQ(vertices.Get(0)->GetMapperCount(), 4);

  // Dumps the file the loader has just accepted. The searched lines cover the totals, a mapper
  // with every field filled in, and the second body's position.
  text = RunFdx("dump " + out, &status);
  ASSERT_EQ(status, 0) << text;
  EXPECT_NE(text.find("1 bone and 1 vertex extensions"), std::string::npos) << text;
  EXPECT_NE(text.find("mapper particle 1 bone 2 parent 0 children 2 3"), std::string::npos) << text;
  EXPECT_NE(text.find("body at 50,100,0"), std::string::npos) << text;
}

// Each description breaks one rule, and the tool must exit with 1, explain itself and leave no
// output.
TEST(VqToolFdx, RefusesBadDescriptionsWithTheirLine) {
  struct Case {
    const char* name;
    const char* description;
    const char* message;
  };
  const Case cases[] = {
      {"outside an extension", "particle 0,0,0\n", "chain.fdxdesc:1: expected 'bone {' or 'vertex {'"},
      {"no closing brace", "bone {\n particle 0,0,0\n body 0,0,0\n mapper 0\n", "no closing '}'"},
      {"slot factor 4", "bone {\n slots 4\n}\n", "chain.fdxdesc:2: '4' is not a whole number from 1 to 3"},
      {"a constraint on a missing particle", "bone {\n particle 0,0,0\n group\n constraint 0 0 1\n}\n",
       "chain.fdxdesc:4: '1' is not a whole number from 0 to 0"},
      {"a bone extension without mappers", "bone {\n particle 0,0,0\n body 0,0,0\n}\n",
       "chain.fdxdesc:4: a bone extension needs a mapper"},
      {"a mapper on a missing particle", "bone {\n particle 0,0,0\n body 0,0,0\n mapper 3\n}\n",
       "refuses its description"},
      {"a bad point", "bone {\n particle 0,0\n}\n", "'0,0' is not a point X,Y,Z"},
      {"a retention that gains speed", "bone {\n retention 1.5\n}\n",
       "chain.fdxdesc:2: '1.5' is not a number from 0 to 1"},
      {"a stiffness that overshoots", "bone {\n group stiffness 5\n}\n",
       "chain.fdxdesc:2: '5' is not a number from 0 to 1"},
      {"a negative mass", "bone {\n particle 0,0,0 mass -0.5\n}\n",
       "chain.fdxdesc:2: mass '-0.5' is not from 0 to below 1e+06"},
      {"a crushing gravity", "bone {\n gravity 0,-1e30,0\n}\n", "chain.fdxdesc:2: gravity '0,-1e30,0' is beyond"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string description = dir.Write("chain.fdxdesc", c.description);
    int status = -1;
    const std::string text = RunFdx("build " + description + " " + dir.File("out.fdx"), &status);
    EXPECT_EQ(status, 1) << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    // The output path is the same for every case, so a file written by one case would also fail
    // those after it.
    EXPECT_TRUE(test::ReadFileBytes(dir.File("out.fdx")).empty());
  }
}

// A scene description's dynamics statement: the built block rides in the package and the scene
// load fills the extension pools from it through the collision consumer.
TEST(VqToolFdx, ASceneBuildCarriesItsDynamics) {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  test::TempDir dir;
  // The scene text names this file without a folder. ParseSceneDescription gets the path of
  // chain.scene, and the name is found beside that, not in the working directory.
  dir.Write("chain.fdxdesc", kChain);
  const std::string scene = "dynamics \"chain.fdxdesc\"\nobject Floor position=0,0,0\n";
  const std::string desc = dir.Write("chain.scene", scene);
  ZSceneDesc built;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(scene, desc, built, error)) << error;
  ASSERT_FALSE(built.dynamicsBlock.empty());
  ZScenePackageFiles files;
  ASSERT_TRUE(WriteScenePackageFiles("Chain", built, files, error)) << error;
  {
    fuzz::PinnedSystem sys;
    fuzz::ScopedRuntimeComponents runtime;
    ZSceneCollision collision;
    ISceneCollision* previousCollision = InstallSceneCollision(&collision);
    ZSceneDynamicsExtensions dynamics;
    ISceneDynamics* previousDynamics = InstallSceneDynamics(&dynamics);
    ZEngineDataBase db("Chain");
    ASSERT_TRUE(db.LoadScene("Chain", files)) << db.LastLoadError();
    ASSERT_NE(GetBoneExtendPool(), nullptr);
    ASSERT_EQ(GetBoneExtendPool()->GetCount(), 1);
    EXPECT_EQ(GetBoneExtendPool()->Get(0)->GetBodyCount(), 2);
    EXPECT_EQ(GetVertexExtendPool()->GetCount(), 1);
    // The previous consumers go back in reverse order of installing, while the local ones still
    // exist, so the globals don't keep pointing at objects that end with this block.
    InstallSceneDynamics(previousDynamics);
    InstallSceneCollision(previousCollision);
  }

  // The byte after "FDX" is read as the version, here 5 where 4 is expected. The space after \x05
  // matters, because a hex escape runs on through any hex digits that follow it.
  dir.Write("bad.fdx", "FDX\x05 not a block");
  ZSceneDesc refused;
  // bad.scene is never written: the text is passed in directly and the path only tells where to
  // look for bad.fdx.
  EXPECT_FALSE(tool::ParseSceneDescription("dynamics \"bad.fdx\"\n", dir.File("bad.scene"), refused, error));
  EXPECT_NE(error.find("is no dynamics block: version 5 is not 4"), std::string::npos) << error;
}

}  // namespace
}  // namespace vq
