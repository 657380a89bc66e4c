// Runs `vqtool nav` and reads what it writes with the path finder's own binding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/database/ZSceneSubsystems.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/navigation/ZPathFinderAccess.h"
#include "engine/navigation/mesh/ZNavMesh.h"
#include "engine/navigation/mesh/ZNavMeshWriter.h"
#include "engine/navigation/pf4/ZData.h"
#include "engine/navigation/pf4/ZSceneNavigation.h"
#include "fuzz/support/VqFuzzScene.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/world/VqNavDescription.h"
#include "tools/vqtool/scene/VqSceneDescription.h"

namespace vq {
namespace {

std::string RunNav(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " nav " + args + " 2>&1", status);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// build -> bind -> dump: the file binds, holds what the description says, and the dump shows
// the tables the mesh answers from.
TEST(VqToolNav, BuildBindDumpRoundTrip) {
  test::TempDir dir;
  const std::string out = dir.File("rooms.nav");
  int status = -1;
  std::string text = RunNav(std::string("build ") + VQ_NAV_SAMPLE + " " + out, &status);
  ASSERT_EQ(status, 0) << text;
  std::vector<std::uint8_t> payload = test::ReadFileBytes(out);
  ZNavMesh mesh;
  std::string error;
  ASSERT_TRUE(mesh.Bind(payload, "rooms.nav", &error)) << error;
  EXPECT_EQ(mesh.GetGraphCount(), 3);
  EXPECT_EQ(mesh.GetComponentCount(), 5);
  EXPECT_EQ(mesh.GetCount(ZNavTable::kShapes), 1);
  EXPECT_EQ(mesh.ComponentAt(1, 700, 100), 3);
  EXPECT_NEAR(mesh.GetFloorHeight(3, 700, 100), 50.0f, 1e-3f);
  // The door: two special links (both ways) with the description's mask, flags and value.
  int doors = 0;
  for (int k = 0; k < mesh.GetGraphLinkCount(); ++k) {
    const ZNavGraphLink l = mesh.GetGraphLink(k);
    if (l.m_Type != kNavLinkSpecial) continue;
    ++doors;
    EXPECT_EQ(l.m_Mask, 4);
    EXPECT_EQ(l.m_EdgeOrFlags, 3);
    EXPECT_EQ(l.m_Value, 7);
    EXPECT_EQ(l.m_Cost, 140);
  }
  EXPECT_EQ(doors, 2);

  text = RunNav("dump " + out, &status);
  ASSERT_EQ(status, 0) << text;
  EXPECT_TRUE(Contains(text, "{\"bytes\": " + std::to_string(payload.size()) + ","));
  EXPECT_TRUE(Contains(text, "{\"type\": 2, \"cost\": 140, \"targetGraph\": 2, \"targetNode\": 0, \"flags\": 3, "
                             "\"mask\": 4, \"value\": 7}"));
  EXPECT_TRUE(Contains(text, "\"heightPlanes\": [{\"a\": 0.5, \"b\": -0, \"c\": -300}]"));
  EXPECT_TRUE(Contains(text, "\"shapes\": [{\"firstVertex\": 20, \"vertices\": 4}]"));
  // As many component records in the dump as the mesh binds.
  const std::size_t from = text.find("\"components\": [");
  const std::size_t to = text.find("\"graphs\": [");
  ASSERT_NE(from, std::string::npos);
  int records = 0;
  for (std::size_t at = text.find("{\"graph\": ", from); at < to; at = text.find("{\"graph\": ", at + 1)) ++records;
  EXPECT_EQ(records, mesh.GetComponentCount());
}

TEST(VqToolNav, RefusesBadDescriptionsAndPayloads) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::string description;
    const char* message;
  } cases[] = {
      {"unknown statement", "room {\n}\n", ":1: unknown statement 'room'"},
      {"bad point", "graph {\n  polygon 0,0,0 1,0 1,0,1\n}\n", ":2: '1,0' is not a point"},
      {"unclosed graph", "graph {\n  polygon 0,0,0 100,0,0 0,0,100\n", "not closed"},
      {"empty graph", "graph {\n}\n", ":1: graph 0 has no polygon"},
      {"door mask", "graph {\n  polygon 0,0,0 100,0,0 0,0,100\n}\ndoor 10,0,10 20,0,20 mask 70000\n",
       "out of range for mask"},
      // What the writer finds wrong with the geometry names the line it was written on.
      {"not convex", "graph {\n  polygon 0,0,0 100,0,0 0,0,100\n  polygon 0,0,0 100,0,0 20,0,20 0,0,100\n}\n",
       ":3: graph 0 polygon 1 is not convex"},
      {"door off the floor", "graph {\n  polygon 0,0,0 100,0,0 0,0,100\n}\n\ndoor 10,0,10 500,0,500\n",
       ":5: door 0: its second end lies on no polygon"},
      {"overlapping triangles", "#\ngraph {\npolygon 0,0,-15 10,0,37 1,0,57\n polygon 0,0,50 50,0,7 5,0,7\n}\n",
       ":4: graph 0 polygon 1 overlaps polygon 0"},
      {"not flat", "graph {\n  polygon 0,0,0 100,0,0 100,50,100 0,0,100\n}\n", ":2: graph 0 polygon 0 is not flat"},
      {"door longer than a cost",
       "graph {\n  polygon 0,0,0 1e10,0,0 1e10,0,1e3 0,0,1e3\n}\ngraph {\n  polygon 0,0,2e3 1e10,0,2e3 1e10,0,3e3 "
       "0,0,3e3\n}\ndoor 0,0,500 4294967396,0,2500 oneway\n",
       ":7: door 0: its ground length"},
  };
  for (const Case& c : cases) {
    const std::string desc = dir.Write("bad.navdesc", c.description);
    int status = -1;
    const std::string text = RunNav("build " + desc + " " + dir.File("bad.nav"), &status);
    EXPECT_EQ(status, 1) << c.name << ": " << text;
    EXPECT_TRUE(Contains(text, c.message)) << c.name << ": " << text;
    EXPECT_TRUE(test::ReadFileBytes(dir.File("bad.nav")).empty()) << c.name;
  }
  // A payload cut short is refused by the dump with the binding's reason.
  const std::string out = dir.File("rooms.nav");
  int status = -1;
  ASSERT_EQ((RunNav(std::string("build ") + VQ_NAV_SAMPLE + " " + out, &status), status), 0);
  std::vector<std::uint8_t> bytes = test::ReadFileBytes(out);
  bytes.resize(bytes.size() - 3);
  const std::string cut = dir.Write("cut.nav", std::string(bytes.begin(), bytes.end()));
  const std::string text = RunNav("dump " + cut, &status);
  EXPECT_EQ(status, 1) << text;
  EXPECT_TRUE(Contains(text, "runs past the end")) << text;
  EXPECT_EQ(RunNav("dump", &status).find("usage"), 0u);
  EXPECT_EQ(status, 2);
}

// nav path: the path finder's route between two points of a built payload, through the door
// when the way needs it; no route and bad points are told apart by the exit status.
TEST(VqToolNav, PathPrintsTheRouteBetweenTwoPoints) {
  test::TempDir dir;
  const std::string out = dir.File("rooms.nav");
  int status = -1;
  std::string text = RunNav(std::string("build ") + VQ_NAV_SAMPLE + " " + out, &status);
  ASSERT_EQ(status, 0) << text;

  text = RunNav("path " + out + " 50,0,50 550,0,50", &status);
  ASSERT_EQ(status, 0) << text;
  EXPECT_TRUE(Contains(text, "\"from\": {\"component\": 0, \"graph\": 0, \"inside\": 1, \"pos\": [50, 0, 50]}"));
  EXPECT_TRUE(Contains(text, "{\"kind\": \"custom\", \"index\": 1, \"pos\": [550, 0, 50], \"flags\": 0}]"))
      << text;

  // Into the third room only through the door: a link waypoint with the door's flags.
  text = RunNav("path " + out + " 50,0,50 100,0,450", &status);
  ASSERT_EQ(status, 0) << text;
  EXPECT_TRUE(Contains(text, "\"kind\": \"link\"")) << text;
  EXPECT_TRUE(Contains(text, "\"flags\": 3")) << text;

  text = RunNav("path " + out + " 50,0,50 5000,0,50", &status);
  EXPECT_EQ(status, 3) << text;
  EXPECT_TRUE(Contains(text, "\"found\": 0")) << text;
  RunNav("path " + out + " 50,0 550,0,50", &status);
  EXPECT_EQ(status, 2);
  RunNav("path " + dir.File("missing.nav") + " 50,0,50 550,0,50", &status);
  EXPECT_EQ(status, 1);
}

// A scene description's navigation statement: the built payload rides in the package, the loaded
// scene gets the path finder on it, and `nav path` reads it from the package.
TEST(VqToolNav, ASceneBuildCarriesItsNavigation) {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  test::TempDir dir;
  const std::string scene = std::string("navigation \"") + VQ_NAV_SAMPLE + "\"\nobject Floor position=0,0,0\n";
  const std::string desc = dir.Write("rooms.scene", scene);

  ZSceneDesc built;
  std::string error;
  ASSERT_TRUE(tool::ParseSceneDescription(scene, desc, built, error)) << error;
  ASSERT_FALSE(built.navigation.empty());
  ZScenePackageFiles files;
  ASSERT_TRUE(WriteScenePackageFiles("Rooms", built, files, error)) << error;
  {
    fuzz::PinnedSystem sys;
    fuzz::ScopedRuntimeComponents runtime;
    ZSceneNavigation navigation;
    InstallSceneNavigation(&navigation);
    ZEngineDataBase db("Rooms");
    ASSERT_TRUE(db.LoadScene("Rooms", files)) << db.LastLoadError();
    ASSERT_NE(navigation.GetPathFinder(), nullptr);
    EXPECT_EQ(navigation.GetPathFinder()->GetGraphCount(), 3);
    EXPECT_EQ(GetPathFinderAccess(), navigation.GetAccess()) << "the characters' path service";
    InstallSceneNavigation(nullptr);
  }

  int status = -1;
  const std::string package = dir.File("rooms.zip");
  std::string text = test::RunCommand(std::string(VQ_VQTOOL_PATH) + " scene build " + desc + " " + package + " 2>&1", &status);
  ASSERT_EQ(status, 0) << text;
  text = RunNav("path " + package + " 50,0,50 100,0,450", &status);
  EXPECT_EQ(status, 0) << text;
  EXPECT_TRUE(Contains(text, "\"kind\": \"link\"")) << "through the door: " << text;

  // A description that does not build, or a file that is no payload, stops the scene build.
  const struct {
    const char* file;
    const char* content;
    const char* message;
  } bad[] = {
      {"bad.navdesc", "graph {\n}\n", "has no polygon"},
      {"bad.nav", "not a payload", "is no navigation payload"},
  };
  for (const auto& b : bad) {
    dir.Write(b.file, b.content);
    const std::string badScene = std::string("navigation \"") + b.file + "\"\n";
    ZSceneDesc refused;
    EXPECT_FALSE(tool::ParseSceneDescription(badScene, dir.File("bad.scene"), refused, error)) << b.file;
    EXPECT_TRUE(Contains(error, b.message)) << error;
  }
}

}  // namespace
}  // namespace vq
