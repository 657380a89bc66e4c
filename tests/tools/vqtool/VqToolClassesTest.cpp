// Runs `vqtool classes` and checks known lines of each kind and the order of the listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Each test runs the real vqtool program and judges it by its exit status and printed text alone.
// The listing is split into lines, checked for known entries as whole lines, then read field by
// field to check grouping and order.
std::string RunTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the line ends, and a final newline adds no empty entry, which the kind check
  // below would refuse.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(VqToolClasses, ListsGeomThenRoutineClassesEachSortedByName) {
  int status = -1;
  const std::vector<std::string> lines = Lines(RunTool("classes", &status));
  ASSERT_EQ(status, 0);
  for (const char* known : {"geom ZGEOM 0x0 -", "geom ZSTDOBJ 0x200002 ZGEOM", "geom ZLNKOBJ 0x200006 ZSTDOBJ",
                            "geom ZCastLnkObj 0x200029 ZSpeedTestLnkObj", "geom ZPlayer 0x80200014 ZLNKWHANDS",
                            "geom ZActionArbiter 0x80000c9 ZLIST", "routine ZGEOM_TimeOutDelete TimeOutDelete 0x0 0",
                            "routine ZGEOM_ScriptC ScriptC 0x1230 0", "routine ZLIST_SelectNotify SelectNotify 0x30 10"})
    EXPECT_TRUE(Has(lines, known)) << known;
  // A routine class is listed once, under its full name.
  EXPECT_FALSE(Has(lines, "routine TimeOutDelete TimeOutDelete 0x0 0"));

  std::vector<std::string> geomNames, routineNames;
  for (const std::string& line : lines) {
    std::istringstream fields(line);
    std::string kind, name;
    fields >> kind >> name;
    if (kind == "geom") {
      EXPECT_TRUE(routineNames.empty()) << "geom line after the routine lines: " << line;
      geomNames.push_back(name);
    } else {
      ASSERT_EQ(kind, "routine") << line;
      routineNames.push_back(name);
    }
  }
  // A lower bound, so that classes can be added without changing the test.
  EXPECT_GE(geomNames.size(), 70u);
  EXPECT_TRUE(std::is_sorted(geomNames.begin(), geomNames.end()));
  // The order is plain byte order, in which capitals come before small letters.
  EXPECT_TRUE(std::is_sorted(routineNames.begin(), routineNames.end()));
  // adjacent_find sees only neighbours, so it proves the names unique only because they are
  // sorted.
  EXPECT_EQ(std::adjacent_find(geomNames.begin(), geomNames.end()), geomNames.end());
}

TEST(VqToolClasses, ArgumentsAreAUsageError) {
  int status = -1;
  // The usage text is found on whichever stream it is printed, since RunTool joins the error
  // stream to the output.
  const std::string text = RunTool("classes geom", &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(text.find("usage: vqtool classes"), std::string::npos) << text;
}

}  // namespace
}  // namespace vq
