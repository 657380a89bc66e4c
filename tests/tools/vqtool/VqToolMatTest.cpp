// `vqtool mat build` writes material data from a description and `vqtool mat dump` reads it
// back through the renderer's material buffer (tests/tools/dump_matches.py compares by value).
// Classes the renderer does not register are refused and named; the Standard class's
// layers resolve through the effect files; a description's faults name their line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/VqTestSupport.h"
#include "tests/tools/VqToolDumpTest.h"

namespace vq {
namespace {

std::string RunTool(const std::string& args, int* status) { return test::RunTool(args, status, true); }
using test::HavePython;

// Gives "ok" and a newline when the dump matches the expected JSON; otherwise the text returned
// shows up in the failed comparison.
std::string Compare(const test::TempDir& dir, const std::string& dump, const std::string& expected) {
  return test::CompareDump(dir, dump, expected);
}

// Both registered names are ones the renderer does not know, so no class can be made and each
// material fails with its class. Classes and materials are numbered from 1 in the order written:
// crate and skin belong to class 1, rock to class 2.
constexpr const char* kDescription = R"(# two classes, three materials
class plain registered "Unmade" {
  NAME text "Plain"
  SUBC list {
    NAME text "Mesh"
    OTYP text "Mesh"
  }
}
class lost registered "AlsoUnmade" {
  NAME text "Lost"
}
material crate class plain value 77 sort 10 surface 5 {
  NAME text "Crate"
  BIND list {
    BOOL list {
      ENAB uint 1
      NAME text "SPECULAR"
      VALU uint 1
    }
  }
  SIZE float 0.5
}
material skin class plain object sprites subtype 3 {
  NAME text "Skin"
  BIND list {
  }
}
material rock class lost {
  NAME text "Rock"
  BIND list {
  }
}
)";

TEST(VqToolMat, BuildThenDumpReadsTheRecordsBackAndNamesClassesItCannotMake) {
  // The comparison of dumps needs python3, so without it the test is skipped instead of failing.
  if (!HavePython()) GTEST_SKIP() << "python3 missing";
  test::TempDir dir;
  const std::string description = dir.Write("scene.matdesc", kDescription);
  const std::string mat = dir.File("out/scene.mat");
  int status = -1;
  const std::string built = RunTool("mat build " + description + " " + mat, &status);
  ASSERT_EQ(status, 0) << built;
  const std::string dump = RunTool("mat dump " + mat, &status);
  // Status 2 means that the file was read but some of its records were refused; the dump is still
  // printed in full. A file that cannot be read at all gives 1, as the short file below does.
  EXPECT_EQ(status, 2) << dump;
  // A refused class is named by its registered name, and a refused material only points to its
  // class. The two lists stay empty because nothing could be made.
  EXPECT_EQ(Compare(dir, dump, R"({"kind": "mat", "classes": [], "materials": [],
    "errors": [
      {"slot": 1, "table": "classes", "error": "\"Unmade\" is not a registered material class"},
      {"slot": 2, "table": "classes", "error": "\"AlsoUnmade\" is not a registered material class"},
      {"slot": 1, "table": "materials", "error": "its class 1 was refused"},
      {"slot": 2, "table": "materials", "error": "its class 1 was refused"},
      {"slot": 3, "table": "materials", "error": "its class 2 was refused"}]})"),
            "ok\n");
  // "errors" closes the listed keys; what the buffer adds comes after it.
  EXPECT_LT(dump.find("\"errors\""), dump.find("\"boundaries\"")) << dump;

  // Three bytes cannot hold the header, so the whole file is refused with a single reason and no
  // list of errors.
  const std::string shortFile = dir.Write("short.mat", "abc");
  const std::string refused = RunTool("mat dump " + shortFile, &status);
  EXPECT_EQ(status, 1) << refused;
  EXPECT_EQ(Compare(dir, refused, R"({"kind": "mat", "refused": "the material data is shorter than its header"})"), "ok\n");
}

// The demo's description through the Standard class: with the project's effect files its
// sub-classes' layers resolve to a file, technique and quality by the shader quality asked.
TEST(VqToolMat, DumpResolvesStandardLayersPerShaderQuality) {
  test::TempDir dir;
  // Without the environment variable the paths are taken from the current directory, which then
  // has to be the source root.
  const std::string source = std::string(std::getenv("VQ_SOURCE_DIR") ? std::getenv("VQ_SOURCE_DIR") : ".");
  const std::string mat = dir.File("demo.mat");
  int status = -1;
  const std::string built = RunTool("mat build " + source + "/demo/scenes/demo.matdesc " + mat, &status);
  ASSERT_EQ(status, 0) << built;
  // Pairs the quality asked for with pieces of text the dump must contain. The quality inside
  // those pieces is that of the effect file used, so the two can differ: asking for 3 finds
  // Standard20.fx, which reports 2.
  struct Case {
    int quality;
    std::vector<std::string> expected;
  } cases[] = {
      {0, {R"("index": 1, "effect_file": "Standard00.fx", "technique": "Ambient", "quality": 0)",
           R"("index": 5, "effect_file": "Standard00.fx", "technique": "Lighting", "quality": 0)"}},
      // No Standard13.fx: medium quality falls back to the low file's techniques.
      {1, {R"("index": 5, "effect_file": "Standard00.fx", "technique": "Lighting", "quality": 0)"}},
      {2, {R"("index": 1, "effect_file": "Standard20.fx", "technique": "Ambient", "quality": 2)",
           R"("index": 5, "effect_file": "Standard20.fx", "technique": "LightingHigh", "quality": 2)"}},
      {3, {R"("index": 5, "effect_file": "Standard20.fx", "technique": "LightingVeryHigh", "quality": 2)"}},
  };
  for (const Case& c : cases) {
    const std::string dump = RunTool("mat dump " + mat + " --shaders " + source + "/demo/Shaders/PC/FX --quality " +
                                         std::to_string(c.quality), &status);
    EXPECT_EQ(status, 0) << dump;
    // The skinned material's types come from the description, so they must be the same at each
    // quality.
    EXPECT_NE(dump.find(R"("name": "Skinned", "object_type": 8, "sub_type": 3)"), std::string::npos) << dump;
    for (const std::string& layer : c.expected)
      EXPECT_NE(dump.find(layer), std::string::npos) << "quality " << c.quality << ": " << layer << "\n" << dump;
  }
  // Without effect files there are sub-classes but no layers.
  const std::string bare = RunTool("mat dump " + mat, &status);
  EXPECT_EQ(status, 0) << bare;
  EXPECT_EQ(bare.find("effect_file"), std::string::npos) << bare;
}

// The format text's example builds and its one layer resolves in the project's effect files;
// a technique no effect file has leaves the material without that layer, and the dump says
// which material, layer and files.
TEST(VqToolMat, TheFormatExampleResolvesItsLayerAndAMissingTechniqueIsNamed) {
  test::TempDir dir;
  const std::string source = std::string(std::getenv("VQ_SOURCE_DIR") ? std::getenv("VQ_SOURCE_DIR") : ".");
  const std::string format = test::ReadFileText(source + "/tools/vqtool/render/MatDescription.txt");
  const std::size_t example = format.find("Example\n-------\n");
  ASSERT_NE(example, std::string::npos);
  // The heading and its underline are 8 characters each with their newlines, 16 together.
  // Everything after them to the end of the file is taken as the description, so text added below
  // the example would become part of it.
  const std::string text = format.substr(example + 16);
  std::string broken = text;
  const std::string technique = "IDEN text \"Ambient\"";
  // Only the technique's name changes; the layer keeps its own name, which is how the dump can
  // still call it "Ambient". If the example no longer held this line, find would return npos and
  // replace would throw.
  broken.replace(broken.find(technique), technique.size(), "IDEN text \"Base\"");
  for (const auto& [name, description] : {std::pair{"example", text}, std::pair{"broken", broken}}) {
    SCOPED_TRACE(name);
    const std::string mat = dir.File(std::string(name) + ".mat");
    int status = -1;
    const std::string built = RunTool("mat build " + dir.Write(std::string(name) + ".matdesc", description) + " " + mat, &status);
    ASSERT_EQ(status, 0) << built;
    const std::string dump = RunTool("mat dump " + mat + " --shaders " + source + "/demo/Shaders/PC/FX", &status);
    // A layer that cannot be made does not fail the dump: the status is 0 for the broken text too.
    EXPECT_EQ(status, 0) << dump;
    const bool made = dump.find(R"("effect_file": "Standard00.fx", "technique": "Ambient")") != std::string::npos;
    // The layer must be there for the unchanged text and absent for the altered one, so both
    // directions are checked with one comparison.
    EXPECT_EQ(made, description == text) << dump;
    // The message is wanted for the altered text only. A dump that printed it for the good example
    // as well would fail here.
    EXPECT_EQ(dump.find("Materials: material \"Crate\" (sub-class Mesh): layer \"Ambient\" is not made: Standard00.fx "
                        "(no technique \"Base\")") != std::string::npos,
              description != text)
        << dump;
  }
}

TEST(VqToolMat, DescriptionFaultsNameTheirLineAndWriteNothing) {
  test::TempDir dir;
  struct Case {
    const char* what;
    const char* text;
    const char* message;
  } cases[] = {
      {"an unknown statement", "\nshader S {\n}\n", "scene.matdesc:2: unknown statement 'shader'"},
      {"a class without registered name", "class A {\n}\n", "scene.matdesc:1: a class is written"},
      {"a name given twice", "class A registered \"X\" {\n}\nclass A registered \"X\" {\n}\n",
       "scene.matdesc:3: the name 'A' is given twice"},
      {"a material of no class", "material M class Nothing {\n}\n", "scene.matdesc:1: no class named 'Nothing'"},
      {"a name of five characters", "class A registered \"X\" {\n NAMES text \"x\"\n}\n",
       "scene.matdesc:2: a parameter name is four characters"},
      {"a float that is none", "class A registered \"X\" {\n SIZE float 1,x\n}\n",
       "scene.matdesc:2: the values of 'SIZE' are numbers"},
      {"an unknown type", "class A registered \"X\" {\n SIZE double 1\n}\n",
       "scene.matdesc:2: a parameter's type is text, float, uint or list"},
      {"an open block", "class A registered \"X\" {\n SUBC list {\n}\n", "scene.matdesc:4: the block opened at line 1"},
      {"a stray brace", "}\n", "scene.matdesc:1: '}' closes no block"},
  };
  for (const Case& c : cases) {
    // The description is written under the same name each time, which is why the messages can all
    // begin with scene.matdesc.
    const std::string description = dir.Write("scene.matdesc", c.text);
    const std::string out = dir.File("out.mat");
    int status = -1;
    const std::string text = RunTool("mat build " + description + " " + out, &status);
    EXPECT_EQ(status, 1) << c.what;
    EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
    // The output path is shared by all cases, so a file left by one refused build would also be
    // seen by those after it.
    EXPECT_TRUE(test::ReadFileBytes(out).empty()) << c.what << ": nothing is written";
  }
}

}  // namespace
}  // namespace vq
