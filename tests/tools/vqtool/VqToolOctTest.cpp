// Runs `vqtool oct` and reads what it writes with the engine's own compiled octree.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/geomsbase/spatial/ZOctreeCompiled.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// The exit status comes back through `status`, and the shell's `2>&1` folds the error output into
// the returned text, so one search covers both what the tool prints and what it complains of.
std::string RunTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

TEST(VqToolOct, BuildWritesABlockTheTreeQueries) {
  test::TempDir dir;
  // Besides plain boxes the text holds a comment, an empty line, a value in hexadecimal, leading
  // blanks, a CR LF line end and a box whose minimum equals its maximum; three items must come out
  // of it.
  const std::string boxes = dir.Write("boxes.txt",
                                      "# value, min, max\n"
                                      "7 0 0 0 1 1 1\n"
                                      "\n"
                                      "0xFFFFFFFF -10 0 -10 -9 2 -9\n"
                                      "  42 5 5 5 5 5 5\r\n");
  struct Case {
    const char* what;
    std::string extra;
  };
  for (const Case& c : {Case{"fitted grid", ""}, Case{"given grid", " --grid 0 0 0 64"}}) {
    const std::string out = dir.File("boxes.oct");
    int status = -1;
    const std::string text = RunTool("oct build " + boxes + " " + out + c.extra, &status);
    ASSERT_EQ(status, 0) << c.what << ": " << text;
    const std::vector<std::uint8_t> block = test::ReadFileBytes(out);
    ZOctreeCompiled tree;
    // `block` is declared before `tree` and so outlives it, whatever the tree keeps of the bytes
    // it is attached to.
    ASSERT_TRUE(tree.Attach(block.data(), std::uint32_t(block.size()), "boxes.oct")) << c.what;
    std::vector<std::uint32_t> values;
    tree.ForEachItem([&](std::uint32_t v) { values.push_back(v); });
    // Sorting takes the order of the visit out of the comparison: only the set of values counts,
    // here and for the query below.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::uint32_t>{7, 42, 0xFFFFFFFFu})) << c.what;
    std::vector<std::uint32_t> hit;
    // The query's far corner just touches the point box of 42 at 5,5,5 and still finds it, while
    // it cuts the box of 7 between 0.5 and 1. The third box ends at -9 in x and stays out.
    tree.QueryBox({0.5f, 0.5f, 0.5f}, {5.0f, 5.0f, 5.0f}, [&](std::uint32_t v) { hit.push_back(v); });
    std::sort(hit.begin(), hit.end());
    EXPECT_EQ(hit, (std::vector<std::uint32_t>{7, 42})) << c.what;
    if (!c.extra.empty()) {
      // Only the given grid has a scale known beforehand: the last number after `--grid`.
      EXPECT_EQ(tree.GetScale(), 64.0f);
    }

    const std::string dump = RunTool("oct dump " + out, &status);
    EXPECT_EQ(status, 0) << dump;
    EXPECT_NE(dump.find("3 items"), std::string::npos) << dump;
    // Boxes come back as the grid holds them: the minimum rounded down, the maximum down plus
    // one cell (1/64 on the given grid).
    EXPECT_NE(dump.find(c.extra.empty() ? "value 4294967295, box"
                                         : "value 4294967295, box -10 0 -10  -8.98438 2.01562 -8.98438"),
              std::string::npos)
        << dump;
  }
}

TEST(VqToolOct, BadInputFailsWithAMessage) {
  test::TempDir dir;
  struct Case {
    const char* what;
    std::string boxes;
    std::string extra;
    std::string message;
  };
  // Lines count from 1, so the first case also shows that its good first line is accepted.
  // 4294967296 is 2^32, one more than 32 bits hold. 3e38 still fits a float, but multiplied by the
  // scale of 100 it is far beyond one, so it is the grid that refuses it.
  const Case cases[] = {
      {"too few numbers", "1 0 0 0 1 1 1\n2 0 0 0 1 1\n", "", "line 2"},
      {"min above max", "1 0 0 0 -1 1 1\n", "", "line 1"},
      {"value too wide", "4294967296 0 0 0 1 1 1\n", "", "line 1"},
      {"negative value", "-18446744073709551615 0 0 0 1 1 1\n", "", "line 1"},  // would wrap to 1
      {"not a number", "1 0 0 0 1 x 1\n", "", "line 1"},
      {"trailing text", "1 0 0 0 1 1 1 z\n", "", "line 1"},
      {"infinite", "1 0 0 0 inf 1 1\n", "", "line 1"},
      {"beyond the grid", "1 0 0 0 3e38 1 1\n", " --grid 0 0 0 100", "beyond the range"},
      {"zero scale", "1 0 0 0 1 1 1\n", " --grid 0 0 0 0", "above 0"},
  };
  for (const Case& c : cases) {
    const std::string boxes = dir.Write("bad.txt", c.boxes);
    int status = -1;
    const std::string text = RunTool("oct build " + boxes + " " + dir.File("bad.oct") + c.extra, &status);
    EXPECT_NE(status, 0) << c.what;
    EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
  }

  // A cut block: refused, with the reason.
  const std::string boxes = dir.Write("good.txt", "1 0 0 0 1 1 1\n2 3 3 3 4 4 4\n");
  int status = -1;
  RunTool("oct build " + boxes + " " + dir.File("good.oct"), &status);
  ASSERT_EQ(status, 0);
  std::vector<std::uint8_t> block = test::ReadFileBytes(dir.File("good.oct"));
  // One byte less leaves the start of the block as it was, so the dump has to notice that the
  // items no longer fit.
  block.resize(block.size() - 1);
  const std::string cut = dir.Write("cut.oct", std::string(block.begin(), block.end()));
  const std::string text = RunTool("oct dump " + cut, &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(text.find("item range outside"), std::string::npos) << text;
}

}  // namespace
}  // namespace vq
