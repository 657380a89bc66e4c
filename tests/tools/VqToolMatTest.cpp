// `vqtool mat build` writes material data from a description and `vqtool mat dump` reads it
// back through the renderer's material buffer (tests/tools/dump_matches.py compares by value).
// The tool registers no material class of its own yet, so the dump refuses the classes it
// cannot make and names them; a description's faults name their line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Descriptions are turned into material data by one tool run and read back by a second, whose JSON
// is compared by value through a Python script. Exit status separates the outcomes: 0 for a
// successful build, 2 for a dump that lists refused entries, and 1 when a whole input is refused.
// The fault test needs no Python, as it only searches the build's messages. Standard error is
// merged into the returned text, so those messages are there to search.
std::string RunTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

// The shell's "command -v" exits with 0 only if it finds the program; its output is discarded to
// keep the test log clean.
bool HavePython() { return std::system("command -v python3 >/dev/null 2>&1") == 0; }

// The expected JSON goes to the script as a file argument and the dump on standard input. A match
// prints "ok" and a newline, which callers compare exactly. Because standard error is merged in, a
// script failure can't pass as a match and its text appears in the failed expectation.
std::string Compare(const test::TempDir& dir, const std::string& dump, const std::string& expected) {
  const std::string dumpFile = dir.Write("dump.json", dump);
  const std::string wantFile = dir.Write("want.json", expected);
  return test::RunCommand("python3 '" VQ_DUMP_MATCHES "' '" + wantFile + "' < '" + dumpFile + "' 2>&1");
}

// "plain" and "lost" are names used only inside the description to tie materials to classes; the
// quoted registered name is what the dump looks up. Order matters to the expected errors: crate
// and skin refer to the first class, rock to the second.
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

// A class the tool can't make doesn't stop the dump. It reports each refusal and goes on to the
// materials, which are refused in turn because their class was. Without Python the test is
// skipped, since nothing else compares the JSON.
TEST(VqToolMat, BuildThenDumpReadsTheRecordsBackAndNamesClassesItCannotMake) {
  if (!HavePython()) GTEST_SKIP() << "python3 missing";
  test::TempDir dir;
  const std::string description = dir.Write("scene.matdesc", kDescription);
  const std::string mat = dir.File("out/scene.mat");
  int status = -1;
  const std::string built = RunTool("mat build " + description + " " + mat, &status);
  ASSERT_EQ(status, 0) << built;
  const std::string dump = RunTool("mat dump " + mat, &status);
  EXPECT_EQ(status, 2) << dump;
  // Slots count from 1 in description order. Materials 1 and 2 therefore blame class 1, and
  // material 3 blames class 2.
  EXPECT_EQ(Compare(dir, dump, R"({"kind": "mat", "classes": [], "materials": [],
    "errors": [
      {"slot": 1, "table": "classes", "error": "\"Unmade\" is not a registered material class"},
      {"slot": 2, "table": "classes", "error": "\"AlsoUnmade\" is not a registered material class"},
      {"slot": 1, "table": "materials", "error": "its class 1 was refused"},
      {"slot": 2, "table": "materials", "error": "its class 1 was refused"},
      {"slot": 3, "table": "materials", "error": "its class 2 was refused"}]})"),
            "ok\n");

  // Three bytes can't hold the header, so the file is refused as a whole: status 1 and a single
  // "refused" message in place of the tables.
  const std::string shortFile = dir.Write("short.mat", "abc");
  const std::string refused = RunTool("mat dump " + shortFile, &status);
  EXPECT_EQ(status, 1) << refused;
  EXPECT_EQ(Compare(dir, refused, R"({"kind": "mat", "refused": "the material data is shorter than its header"})"), "ok\n");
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
  // Every case reuses the same two paths, so the file name in the messages stays fixed and an
  // output left by one case would show up in the next.
  for (const Case& c : cases) {
    const std::string description = dir.Write("scene.matdesc", c.text);
    const std::string out = dir.File("out.mat");
    int status = -1;
    const std::string text = RunTool("mat build " + description + " " + out, &status);
    EXPECT_EQ(status, 1) << c.what;
    EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
    // An empty read is taken as proof that the failed build left no data at the output path.
    EXPECT_TRUE(test::ReadFileBytes(out).empty()) << c.what << ": nothing is written";
  }
}

}  // namespace
}  // namespace vq
