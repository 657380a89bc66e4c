#include "platform/os/OsFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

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
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
  // A folder in the way makes the write fail and leaves the folder alone.
  std::string folder = dir.Path() + "/sub";
  ASSERT_TRUE(CreateDirectories((folder + "/x").c_str()));
  EXPECT_FALSE(WriteFileAtomically(folder.c_str(), "x", 1));
  EXPECT_TRUE(DirectoryExists(folder.c_str()));
}

// Every way a file is saved goes through a fresh temporary name created exclusively: a link
// planted under a predictable name is never followed, a write that fails partway leaves the
// previous file whole, and no temporary file stays behind.
TEST(OsFileTest, SavesUseAFreshTemporaryFileAndKeepTheOldOneOnFailure) {
  // Each saves `content`; a copy takes it from `source`, a file that already holds it.
  struct Case {
    const char* what;
    std::function<bool(const std::string& target, const std::string& source, const std::string& content)> save;
  };
  const Case cases[] = {
      {"WriteFileAtomically", [](const std::string& target, const std::string&, const std::string& content) {
         return WriteFileAtomically(target.c_str(), content.data(), content.size());
       }},
      {"CopyFile over", [](const std::string& target, const std::string& source, const std::string&) {
         return CopyFile(source.c_str(), target.c_str(), false);
       }},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const std::string target = dir.Write("save.dat", "previous");
    const std::string victim = dir.Write("victim.txt", "not yours");
    test::TempDir sources;
    const std::string fresh = sources.Write("fresh", "new contents");
    const std::string longer = sources.Write("longer", "too long to be written");
    ASSERT_EQ(::symlink(victim.c_str(), (target + ".tmp~").c_str()), 0);
    EXPECT_TRUE(c.save(target, fresh, "new contents")) << c.what;
    EXPECT_EQ(test::ReadFileText(target), "new contents") << c.what;
    EXPECT_EQ(test::ReadFileText(victim), "not yours") << c.what;
    EXPECT_FALSE(std::filesystem::is_symlink(target)) << c.what;
    {
      test::ScopedFileSizeLimit limit(4);
      EXPECT_FALSE(c.save(target, longer, "too long to be written")) << c.what;
    }
    EXPECT_EQ(test::ReadFileText(target), "new contents") << c.what;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 3)
        << c.what << ": target, victim and the planted link only";
  }
}

// Moves and copies that must not replace: an existing target of any letter case, or a link
// (even one pointing nowhere), makes them fail and stay untouched.
TEST(OsFileTest, NoReplaceRefusesAnyExistingTarget) {
  struct Case {
    const char* what;
    std::function<bool(const std::string& from, const std::string& to)> op;
  };
  const Case ops[] = {
      {"RenameNoReplace", [](const std::string& from, const std::string& to) { return RenameNoReplace(from.c_str(), to.c_str()); }},
      {"CopyFile", [](const std::string& from, const std::string& to) { return CopyFile(from.c_str(), to.c_str(), true); }},
  };
  for (const Case& op : ops) {
    test::TempDir dir;
    const std::string from = dir.Write("from.bin", "moving");
    dir.Write("Taken.bin", "taken");
    ASSERT_EQ(::symlink(dir.File("nowhere").c_str(), dir.File("link.bin").c_str()), 0);
    EXPECT_FALSE(op.op(from, dir.File("taken.BIN"))) << op.what;
    EXPECT_EQ(test::ReadFileText(dir.File("Taken.bin")), "taken") << op.what;
    EXPECT_FALSE(op.op(from, dir.File("link.bin"))) << op.what;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.bin"))) << op.what;
    EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere"))) << op.what;
    EXPECT_EQ(test::ReadFileText(from), "moving") << op.what;
    EXPECT_TRUE(op.op(from, dir.File("new.bin"))) << op.what;
    EXPECT_EQ(test::ReadFileText(dir.File("new.bin")), "moving") << op.what;
  }
  test::TempDir dir;
  dir.Write("exists.bin", "x");
  ASSERT_EQ(::symlink(dir.File("nowhere").c_str(), dir.File("dangling").c_str()), 0);
  OsFile f;
  EXPECT_FALSE(f.Open(dir.File("EXISTS.bin").c_str(), OpenMode::CreateNew));
  EXPECT_FALSE(f.Open(dir.File("dangling").c_str(), OpenMode::CreateNew));
  EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere")));
  EXPECT_TRUE(f.Open(dir.File("fresh.bin").c_str(), OpenMode::CreateNew));
}

// The no-replace move is one atomic step, not a look followed by a rename: while another
// thread keeps creating the target (exclusively) and checking that what it made is still
// there, moves into the target succeed only while it is absent and never replace the file
// the other thread made. A look, then a rename, replaces it within milliseconds.
TEST(OsFileTest, NoReplaceNeverReplacesATargetMadeMeanwhile) {
  test::TempDir dir;
  const std::string from = dir.File("from.bin"), to = dir.File("to.bin");
  std::atomic<bool> stop{false};
  std::atomic<int> made{0}, replaced{0};
  std::thread other([&] {
    while (!stop) {
      const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) continue;
      const bool written = ::write(fd, "B", 1) == 1;
      ::close(fd);
      ++made;
      char c = 0;
      const int check = ::open(to.c_str(), O_RDONLY);
      if (check >= 0) {
        if (::read(check, &c, 1) != 1) c = 0;
        ::close(check);
      }
      if (!written || c != 'B') ++replaced;
      ::unlink(to.c_str());
    }
  });
  int moved = 0;
  bool sourceWritten = true;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  while (std::chrono::steady_clock::now() < end && replaced == 0) {
    if (!FileExists(from.c_str()) && !(sourceWritten = WriteFileAtomically(from.c_str(), "A", 1))) break;
    if (RenameNoReplace(from.c_str(), to.c_str())) {
      ++moved;
      ::unlink(to.c_str());  // the move's own file: the other thread cannot make one while it is there
    }
  }
  stop = true;
  other.join();
  ASSERT_TRUE(sourceWritten);
  EXPECT_EQ(replaced, 0) << moved << " moves, " << made << " files made meanwhile";
  EXPECT_GT(made, 0);
  EXPECT_GT(moved, 0);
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
