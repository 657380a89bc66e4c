// Runs the vqtool binary on scratch folders.
#include <gtest/gtest.h>

#include <string>

#include "engine/zstdlib/files/ZFileZip.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// One archive in a scratch folder is taken through create, list, add and cat, with the engine's
// own zip reader checking the directory in between. The steps build on each other, so their order
// matters: the listing of four entries needs the add, and the failure checks compare against the
// archive as it then stands.
std::string RunTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

TEST(VqToolZip, CreateListAddAndCat) {
  test::TempDir dir;
  dir.Write("root/a.txt", "hello hello hello hello hello");
  dir.Write("root/sub/b.bin", std::string(3000, 'b'));
  dir.Write("root/secret.txt", "extra only");
  dir.Write("more.txt", "added later");
  std::string zip = dir.File("p.zip");
  int status = 0;
  // Entry names are relative to the -C folder. What follows --extra goes into the extra directory,
  // which the listing marks apart from the main one.
  std::string out = RunTool("zip create " + zip + " -C " + dir.File("root") + " a.txt sub/b.bin --extra secret.txt", &status);
  ASSERT_EQ(status, 0) << out;

  out = RunTool("zip list " + zip, &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("extra stored"), std::string::npos) << out;
  EXPECT_NE(out.find("secret.txt"), std::string::npos);
  EXPECT_NE(out.find("main  deflate"), std::string::npos);
  EXPECT_NE(out.find("sub/b.bin"), std::string::npos);

  out = RunTool("zip add " + zip + " " + dir.File("more.txt"), &status);
  ASSERT_EQ(status, 0) << out;
  FsZip_t r;
  ASSERT_TRUE(r.Open(zip.c_str(), 2));
  std::vector<FsZipListing> listing;
  r.GetListing(listing);
  ASSERT_EQ(listing.size(), 4u);
  EXPECT_TRUE(listing[0].inExtraDirectory);  // the extra directory is kept
  EXPECT_EQ(listing[0].name, "secret.txt");
  r.Close();

  // The shell halves the backslashes, so the tool receives SUB\B.BIN. It must still find
  // sub/b.bin, whatever the case or the separator.
  out = RunTool("zip cat " + zip + " SUB\\\\B.BIN", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, std::string(3000, 'b'));

  // A failed add changes nothing on disk.
  auto before = test::ReadFileBytes(zip);
  out = RunTool("zip add " + zip + " " + dir.File("missing.txt"), &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("missing.txt"), std::string::npos);
  EXPECT_EQ(test::ReadFileBytes(zip), before);
  // A plain text file stands in for an archive: the command must fail and name it.
  out = RunTool("zip list " + dir.File("root/a.txt"), &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("a.txt"), std::string::npos);
  RunTool("zip frobnicate", &status);
  EXPECT_NE(status, 0);
}

}  // namespace
}  // namespace vq
