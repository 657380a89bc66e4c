#include "platform/os/OsFile.h"

#include <gtest/gtest.h>

#include "tests/support/VqTestSupport.h"

namespace vq::os {
namespace {

TEST(OsFileTest, ResolvesBackslashesAndCaseBlindNames) {
  test::TempDir dir;
  dir.Write("Scenes/Level01/Setup.SUP", "abc");
  struct Case {
    std::string engine;
    bool exists;
  } cases[] = {
      {dir.Path() + "\\Scenes\\Level01\\Setup.SUP", true},
      {dir.Path() + "/scenes/LEVEL01/setup.sup", true},
      {dir.Path() + "/scenes/level01/missing.sup", false},
  };
  for (const auto& c : cases) {
    std::string host;
    EXPECT_EQ(ResolvePath(c.engine.c_str(), host), c.exists) << c.engine;
    if (c.exists) {
      EXPECT_EQ(host, dir.Path() + "/Scenes/Level01/Setup.SUP");
    }
  }
  // A new file in a case-blind folder keeps its own name and lands in the real folder.
  std::string host;
  ResolvePath((dir.Path() + "/SCENES/new.txt").c_str(), host);
  EXPECT_EQ(host, dir.Path() + "/Scenes/new.txt");
}

// Case-blind look-ups remember folder listings and resolved paths; files added, renamed or
// removed right after a look-up must still be found (or not) at once.
TEST(OsFileTest, CaseBlindLookupsFollowChangesAtOnce) {
  test::TempDir dir;
  dir.Write("Data/First.txt", "1");
  std::string host;
  ASSERT_TRUE(ResolvePath((dir.Path() + "\\data\\first.TXT").c_str(), host));
  for (int i = 0; i < 20; ++i) {
    std::string name = "Added" + std::to_string(i) + ".Txt";
    dir.Write("Data/" + name, "x");
    ASSERT_TRUE(ResolvePath((dir.Path() + "/DATA/added" + std::to_string(i) + ".txt").c_str(), host)) << i;
    EXPECT_EQ(host, dir.File("Data/" + name));
  }
  ASSERT_TRUE(RemoveFile((dir.Path() + "/data/FIRST.txt").c_str()));
  EXPECT_FALSE(ResolvePath((dir.Path() + "\\data\\first.TXT").c_str(), host));
  dir.Write("Data/FIRST.TXT", "again");
  ASSERT_TRUE(ResolvePath((dir.Path() + "\\data\\first.TXT").c_str(), host));
  EXPECT_EQ(host, dir.File("Data/FIRST.TXT"));
  dir.Write("Data/first.TXT", "exact");  // an exact match is preferred over a remembered one
  ASSERT_TRUE(ResolvePath((dir.Path() + "/Data/first.TXT").c_str(), host));
  EXPECT_EQ(host, dir.File("Data/first.TXT"));
}

TEST(OsFileTest, AtomicWriteReplacesWholeFileAndReadsBack) {
  test::TempDir dir;
  std::string path = dir.Write("a.ini", "old contents");
  ASSERT_TRUE(WriteFileAtomically(path.c_str(), "new", 3));
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(path.c_str(), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new");
  EXPECT_FALSE(FileExists((path + ".tmp~").c_str()));
  // A folder in the way makes the write fail and leaves the folder alone.
  std::string folder = dir.Path() + "/sub";
  ASSERT_TRUE(CreateDirectories((folder + "/x").c_str()));
  EXPECT_FALSE(WriteFileAtomically(folder.c_str(), "x", 1));
  EXPECT_TRUE(DirectoryExists(folder.c_str()));
}

TEST(OsFileTest, OpenRefusesMissingFilesAndDirectories) {
  test::TempDir dir;
  OsFile f;
  EXPECT_FALSE(f.Open((dir.Path() + "/none").c_str(), OpenMode::Read));
  EXPECT_FALSE(f.Open(dir.Path().c_str(), OpenMode::Read));
  std::string path = dir.Write("data.bin", "0123456789");
  ASSERT_TRUE(f.Open(path.c_str(), OpenMode::Read));
  char buf[4] = {};
  EXPECT_EQ(f.ReadAt(8, buf, 4), 2);
  EXPECT_EQ(std::string(buf, 2), "89");
  EXPECT_EQ(f.Size(), 10);
}

}  // namespace
}  // namespace vq::os
