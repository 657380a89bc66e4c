// Runs the vqtool binary on scratch folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "engine/zstdlib/files/ZFileZip.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

std::string RunTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

// Runs the tool with its address space limited to 100 MB, so an allocation of what a
// directory claims, rather than of what an entry holds, ends it (std::bad_alloc). The
// sanitizer build reserves far more address space up front; there the limit is left out.
#if defined(__SANITIZE_ADDRESS__)
const char* const kLimit100MB = "";
#else
const char* const kLimit100MB = "ulimit -v 102400; ";
#endif

std::string RunToolIn100MB(const std::string& args, int* status) {
  return test::RunCommand(kLimit100MB + std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

std::vector<FsZipListing> Listing(const std::string& zip) {
  FsZip_t r;
  std::vector<FsZipListing> listing;
  if (r.Open(zip.c_str(), 2)) r.GetListing(listing);
  return listing;
}

TEST(VqToolZip, CreateListAddAndCat) {
  test::TempDir dir;
  dir.Write("root/a.txt", "hello hello hello hello hello");
  dir.Write("root/sub/b.bin", std::string(3000, 'b'));
  dir.Write("root/secret.txt", "extra only");
  dir.Write("more.txt", "added later");
  std::string zip = dir.File("p.zip");
  int status = 0;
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

  out = RunTool("zip cat " + zip + " SUB\\\\B.BIN", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, std::string(3000, 'b'));

  // A failed add changes nothing on disk.
  auto before = test::ReadFileBytes(zip);
  out = RunTool("zip add " + zip + " " + dir.File("missing.txt"), &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("missing.txt"), std::string::npos);
  EXPECT_EQ(test::ReadFileBytes(zip), before);
  out = RunTool("zip list " + dir.File("root/a.txt"), &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("a.txt"), std::string::npos);
  RunTool("zip frobnicate", &status);
  EXPECT_NE(status, 0);
}

// Names given on the command line are stored relative, as archivers store them: nothing
// extracted from the archive can land outside the folder it is extracted to.
TEST(VqToolZip, StoredNamesStayInsideTheArchive) {
  test::TempDir dir;
  dir.Write("root/sub/a.txt", "a");
  dir.Write("outside.txt", "o");
  struct Case {
    std::string args;  // after "zip create ARCHIVE"
    std::string stored;
  };
  const Case cases[] = {
      {"-C " + dir.File("root") + " sub/a.txt", "sub/a.txt"},
      {dir.File("outside.txt"), dir.File("outside.txt").substr(1)},  // absolute: no leading '/'
      {"-C " + dir.File("root") + " ../outside.txt", "outside.txt"},
      {"-C " + dir.File("root") + " sub/../../outside.txt", "outside.txt"},
      {"-C " + dir.File("root") + " ./sub//a.txt", "sub/a.txt"},
      {"-C " + dir.File("root") + " sub\\\\..\\\\sub\\\\a.txt", "sub/a.txt"},
  };
  for (const Case& c : cases) {
    const std::string zip = dir.File("names.zip");
    int status = 0;
    std::string out = RunTool("zip create " + zip + " " + c.args, &status);
    ASSERT_EQ(status, 0) << c.args << ": " << out;
    auto listing = Listing(zip);
    ASSERT_EQ(listing.size(), 1u) << c.args;
    EXPECT_EQ(listing[0].name, c.stored) << c.args;
  }
  // Nothing left to store: refused, and nothing is written.
  const std::string zip = dir.File("none.zip");
  int status = 0;
  std::string out = RunTool("zip create " + zip + " -C " + dir.File("root") + " sub/..", &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("no name"), std::string::npos) << out;
  EXPECT_FALSE(test::ReadFileBytes(zip).size());
}

// Entries are streamed, and a size claimed by a directory is never allocated ahead of the
// data: cat prints an entry far larger than the tool's memory, and a lying size fails
// cleanly (exit status 1, the archive unchanged) instead of ending the tool.
TEST(VqToolZip, EntriesAreStreamedNotSizedFromTheDirectory) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 missing";
  test::TempDir dir;
  const std::string zeros = dir.File("zeros.zip");
  const std::string script = dir.Write("make.py",
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', compression=zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
      "    with z.open('zeros.bin', 'w') as f:\n"
      "        for i in range(128):\n"
      "            f.write(bytes(1 << 20))\n");
  int status = 0;
  std::string out = test::RunCommand("python3 '" + script + "' '" + zeros + "' 2>&1", &status);
  ASSERT_EQ(status, 0) << out;
  out = test::RunCommand("(" + std::string(kLimit100MB) + VQ_VQTOOL_PATH + " zip cat " + zeros + " zeros.bin) | wc -c", &status);
  EXPECT_EQ(out, "134217728\n");

  // A deflated entry of some 150 KB whose directory claims a thousand times more: possible
  // for deflate, so the archive opens, but far more than the entry holds.
  const std::string liar = dir.File("liar.zip");
  {
    std::mt19937 rng(5);
    std::string text(400000, ' ');
    for (char& ch : text) ch = "abcdefgh \n"[rng() % 10];
    FsZip_t zip;
    ASSERT_TRUE(zip.Open(liar.c_str(), 1));
    ASSERT_EQ(zip.AddFile("text.txt", nullptr, text.data(), std::uint32_t(text.size())), 0);
    zip.Close();
  }
  auto bytes = test::ReadFileBytes(liar);
  const std::size_t central = bytes.size() - 44 - 46 - 8;
  ASSERT_EQ(std::memcmp(&bytes[central], "PK\1\2", 4), 0);
  std::uint32_t compressed;
  std::memcpy(&compressed, &bytes[central + 20], 4);
  ASSERT_GT(compressed, 100000u);
  const std::uint32_t claimed = compressed * 1000;
  std::memcpy(&bytes[central + 24], &claimed, 4);
  {
    std::ofstream(liar, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  dir.Write("new.txt", "new");
  for (const std::string& args : {"zip cat " + liar + " text.txt", "zip add " + liar + " -C " + dir.Path() + " new.txt"}) {
    out = RunToolIn100MB(args, &status);
    EXPECT_EQ(status, 1) << args << ": " << out;
    EXPECT_NE(out.find("text.txt"), std::string::npos) << out;
    EXPECT_EQ(out.find("bad_alloc"), std::string::npos) << out;
  }
  EXPECT_EQ(test::ReadFileBytes(liar), bytes);

  // A size deflate cannot make: the archive does not open.
  std::uint32_t impossible = 0xFFFFFFF0;
  std::memcpy(&bytes[central + 24], &impossible, 4);
  {
    std::ofstream(liar, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  out = RunToolIn100MB("zip cat " + liar + " text.txt", &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("more than deflate can make"), std::string::npos) << out;
}

// An archive from another tool with one entry of a method the engine does not decode
// (bzip2): the others still list and print; only that entry fails, naming its method.
TEST(VqToolZip, EntryOfAnotherMethodFailsAloneAndTheArchiveLists) {
  if (std::system("python3 -c 'import zipfile, bz2' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 with bz2 missing";
  test::TempDir dir;
  const std::string zip = dir.File("mixed.zip");
  const std::string script = dir.Write("make.py",
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    z.writestr('plain.txt', 'plain words ' * 20, compress_type=zipfile.ZIP_DEFLATED)\n"
      "    z.writestr('odd.txt', 'odd words ' * 20, compress_type=zipfile.ZIP_BZIP2)\n"
      "    z.writestr('last.txt', 'last', compress_type=zipfile.ZIP_STORED)\n");
  int status = 0;
  std::string out = test::RunCommand("python3 '" + script + "' '" + zip + "' 2>&1", &status);
  ASSERT_EQ(status, 0) << out;

  out = RunTool("zip list " + zip, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("other"), std::string::npos) << out;
  EXPECT_NE(out.find("odd.txt"), std::string::npos) << out;
  EXPECT_NE(out.find("last.txt"), std::string::npos) << out;
  out = RunTool("zip cat " + zip + " plain.txt", &status);
  EXPECT_EQ(status, 0) << out;
  std::string plain;
  for (int i = 0; i < 20; ++i) plain += "plain words ";
  EXPECT_EQ(out, plain);
  out = RunTool("zip cat " + zip + " odd.txt", &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("compression method 12"), std::string::npos) << out;
}

}  // namespace
}  // namespace vq
