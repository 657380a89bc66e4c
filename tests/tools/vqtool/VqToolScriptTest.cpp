// Runs `vqtool script catalogue` and compares its listing with the catalogue data file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Merges standard error into the captured text, so a failed run explains itself in the assertion
// message.
std::string RunTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

TEST(VqToolScript, CatalogueListsEveryMessageInIdOrder) {
  int status = -1;
  const std::string listing = RunTool("script catalogue", &status);
  ASSERT_EQ(status, 0) << listing;
  std::ifstream data(test::SourceDir() + "/engine/zstdlib/zscriptc/ScriptMessages.txt");
  ASSERT_TRUE(data);
  std::string expected, line;
  // getline drops the newline and the loop puts it back, so the expected text ends in one even if
  // the data file's last line does not.
  while (std::getline(data, line))
    if (!line.empty() && line[0] != '#') expected += line + "\n";
  EXPECT_EQ(listing, expected);
  // Searching backwards from position 0 can match only at the start. An empty listing would equal
  // a data file without entries, but it fails here.
  EXPECT_EQ(listing.rfind("2048 globalalarm 8\n", 0), 0u);
}

TEST(VqToolScript, UnknownSubcommandIsAUsageError) {
  int status = -1;
  const std::string text = RunTool("script list", &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(text.find("usage: vqtool script catalogue"), std::string::npos) << text;
}

}  // namespace
}  // namespace vq
