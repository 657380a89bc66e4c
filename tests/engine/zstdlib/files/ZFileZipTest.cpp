/*
 * Exercises the zip archive class by writing archives through FsZip_t in mode 1, then opening them
 * again in the reading modes 2, 3, 5 and 6 and comparing what comes back. A writer goes through
 * Open, AddFile, optionally AddToExtraDirectory, and Close, and the tests look at the file only
 * after Close. Format tests load the finished file as bytes, work out record positions backwards
 * from the two 22-byte end records, and either compare fields or patch them and expect a refusal
 * plus a log line. zlib, unzip and Python's zipfile serve as independent references. Test data
 * comes from generators with fixed seeds, so a failing case repeats exactly.
 */
#include "engine/zstdlib/files/ZFileZip.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "engine/zstdlib/files/ZFileZipFormat.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Reads a little-endian field without a bounds check, so the caller must know that four bytes
// exist at `at`. The top byte is widened to unsigned before the shift because a value of 0x80 or
// more shifted by 24 would not fit in a signed int.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint16_t(b[at] | b[at + 1] << 8);
}

// The same size, seed and flag give the same bytes, so tests can rebuild expected content instead
// of keeping it. The compressible form draws from ten characters, which deflate shrinks well; the
// other form uses the full byte range, which deflate cannot shrink, so the archive stores it.
std::string Random(std::size_t n, unsigned seed, bool compressible) {
  std::mt19937 rng(seed);
  std::string s(n, 0);
  for (auto& c : s) c = compressible ? "abcdefgh \n"[rng() % 10] : char(rng());
  return s;
}

// The stream is a temporary that is destroyed at the end of the statement, so the data is flushed
// and the file closed before the caller opens the path. An existing file is truncated, which lets
// loops reuse one name.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A fixed file time: 2021-06-15 10:20:30 local.
ZFileTime FixedTime() { return DosToFileTime(std::uint16_t(15 | 6 << 5 | 41 << 9), std::uint16_t(15 | 20 << 5 | 10 << 11)); }

// Folds failures into marker strings so one EXPECT_EQ covers lookup, size and content. A negative
// size gives "<absent>", which also covers an entry whose size is refused; a read that returns
// anything but the full size gives "<failed>". An empty entry gives an empty string.
std::string ReadAll(FsZip_t& zip, const char* name) {
  std::int64_t size = zip.GetFileSize(name);
  if (size < 0) return "<absent>";
  std::string s(std::size_t(size), 0);
  std::int64_t n = zip.ReadFile(name, s.data(), size, 0);
  if (n != size) return "<failed>";
  return s;
}

// An archive of "a.txt" (deflated) and "b.txt" (stored) written at `path`; its bytes.
std::vector<std::uint8_t> WriteTwoEntryArchive(const std::string& path) {
  {
    // The 23 repetitive bytes shrink under deflate, while three bytes cannot, so the archive holds
    // one entry of each method. The damage tests depend on that and on the order: a.txt has the
    // first directory record and b.txt the second. A failed open returns no bytes, which callers
    // assert against.
    FsZip_t zip;
    if (!zip.Open(path.c_str(), 1)) return {};
    zip.AddFile("a.txt", nullptr, "hello hello hello hello", 23);
    zip.AddFile("b.txt", nullptr, "bee", 3);
    zip.Close();
  }
  return test::ReadFileBytes(path);
}

// The shell's "command -v" exits with 0 only when it finds the tool, and its output is discarded.
// Tests that need outside programs skip themselves on a false result instead of failing.
bool HaveTool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(FsZip, EmptyArchiveIsTheTwoEndRecordsAndOpens) {
  test::TempDir dir;
  std::string path = dir.File("empty.zip");
  FsZip_t zip;
  ASSERT_TRUE(zip.Open(path.c_str(), 1));
  zip.Close();
  EXPECT_FALSE(zip.HasError());
  auto b = test::ReadFileBytes(path);
  // With no entries there are no local headers and no directories, so the file is just two end
  // records of 22 bytes each. The second repeats the layout of the first under its own signature
  // and describes the extra directory.
  ASSERT_EQ(b.size(), 44u);
  EXPECT_EQ(U32(b, 0), 0x06054b50u);
  EXPECT_EQ(std::memcmp(&b[22], "kleP", 4), 0);
  // Offsets 4 to 20 lie in the first record. Offsets 26 to 42 are the same fields 22 bytes later,
  // for example 30 = 22 + 8 for the entry count. Streaming the offset names the field that failed.
  for (std::size_t i : {4u, 8u, 10u, 12u, 16u, 20u, 26u, 30u, 34u, 38u, 42u}) EXPECT_EQ(U16(b, i), 0) << i;

  for (int mode : {2, 3, 5, 6}) {
    FsZip_t r;
    ASSERT_TRUE(r.Open(path.c_str(), mode)) << mode;
    std::vector<std::string> names;
    r.ListFiles(names);
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(r.Exists("anything"));
    r.Close();
  }
}

// Pins the on-disk layout field by field. The expected file is: local header and deflated data of
// the first entry, local header and stored data of the second, the extra directory, the main
// directory, then the two end records. Each offset is derived from the one before it, so a wrong
// length early on shifts all later checks.
TEST(FsZip, RecordsAreWrittenByteExact) {
  test::TempDir dir;
  std::string path = dir.File("golden.zip");
  const std::string text = Random(5000, 1, true);
  const std::string noise = Random(300, 2, false);
  ZFileTime when = FixedTime();
  {
    FsZip_t zip;
    ASSERT_TRUE(zip.Open(path.c_str(), 1));
    ASSERT_EQ(zip.AddFile("Dir\\Text.txt", &when, text.data(), std::uint32_t(text.size())), 0);
    // Switches the directory that later AddFile calls are recorded in. Text.txt was added before
    // it and lands in the main directory; hidden.bin comes after and lands in the extra one. The
    // entry data itself is still written one after the other.
    zip.AddToExtraDirectory();
    ASSERT_EQ(zip.AddFile("hidden.bin", &when, noise.data(), std::uint32_t(noise.size())), 0);
    zip.Close();
    ASSERT_FALSE(zip.HasError());
  }
  auto b = test::ReadFileBytes(path);

  // Deflate payload: zlib's stream at the default level, minus its 2-byte header.
  uLongf zlen = compressBound(uLong(text.size()));
  std::vector<std::uint8_t> z(zlen);
  ASSERT_EQ(compress2(z.data(), &zlen, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()), -1), Z_OK);
  // Only the two header bytes are dropped. The four-byte Adler-32 trailer stays in the payload and
  // is counted, so the recorded size is four more than the bare deflate stream needs.
  const std::uint32_t csize = std::uint32_t(zlen - 2);
  const std::uint32_t crcText = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
  const std::uint32_t crcNoise = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(noise.data()), uInt(noise.size())));

  // First local header.
  EXPECT_EQ(U32(b, 0), 0x04034b50u);
  EXPECT_EQ(U16(b, 4), 20);
  EXPECT_EQ(U16(b, 6), 0);
  EXPECT_EQ(U16(b, 8), 8);
  // DOS time packs seconds in units of two, so 15 means 30 seconds, with minutes from bit 5 and
  // hours from bit 11. The date on the next line counts years from 1980, so 41 means 2021. An even
  // number of seconds is needed for the time to survive the round trip checked at the end.
  EXPECT_EQ(U16(b, 10), 15 | 20 << 5 | 10 << 11);
  EXPECT_EQ(U16(b, 12), 15 | 6 << 5 | 41 << 9);
  EXPECT_EQ(U32(b, 14), crcText);
  EXPECT_EQ(U32(b, 18), csize);
  EXPECT_EQ(U32(b, 22), text.size());
  EXPECT_EQ(U16(b, 26), 12);
  EXPECT_EQ(U16(b, 28), 0);
  // The name was added with a backslash but is stored with a forward slash, and its letter case is
  // kept. Its 12 characters follow the 30-byte fixed header, so the data starts at 42.
  EXPECT_EQ(std::string(b.begin() + 30, b.begin() + 42), "Dir/Text.txt");
  EXPECT_EQ(std::memcmp(&b[42], z.data() + 2, csize), 0);  // Adler-32 trailer included

  // Second local header: incompressible, so stored.
  std::size_t second = 42 + csize;
  EXPECT_EQ(U32(b, second), 0x04034b50u);
  EXPECT_EQ(U16(b, second + 8), 0);
  EXPECT_EQ(U32(b, second + 18), noise.size());
  EXPECT_EQ(U32(b, second + 22), noise.size());
  // The second entry takes a 30-byte header, the 10 characters of "hidden.bin" and the 300 stored
  // bytes. The extra directory starts right behind it.
  std::size_t extraDir = second + 30 + 10 + noise.size();

  // Extra directory, then the main one.
  EXPECT_EQ(U32(b, extraDir), 0x02014b50u);
  EXPECT_EQ(U16(b, extraDir + 4), 0x0616);
  EXPECT_EQ(U32(b, extraDir + 16), crcNoise);
  EXPECT_EQ(U32(b, extraDir + 42), second);
  // A directory record is 46 fixed bytes plus the name, so the one-entry extra directory takes 56
  // bytes. The main directory follows without a gap.
  std::size_t mainDir = extraDir + 46 + 10;
  EXPECT_EQ(U32(b, mainDir), 0x02014b50u);
  EXPECT_EQ(U16(b, mainDir + 4), 0x0616);
  EXPECT_EQ(U16(b, mainDir + 6), 20);
  EXPECT_EQ(U16(b, mainDir + 10), 8);
  EXPECT_EQ(U32(b, mainDir + 16), crcText);
  EXPECT_EQ(U32(b, mainDir + 20), csize);
  EXPECT_EQ(U32(b, mainDir + 24), text.size());
  EXPECT_EQ(U16(b, mainDir + 28), 12);
  for (std::size_t at : {30u, 32u, 34u, 36u, 38u, 40u}) EXPECT_EQ(U16(b, mainDir + at), 0);
  // This field holds the position of the entry's local header. Text.txt was written first, so it
  // is 0, while the extra directory's record above has to point at `second`.
  EXPECT_EQ(U32(b, mainDir + 42), 0u);
  std::size_t end = mainDir + 46 + 12;

  // Asserted and not merely expected, because the reads below index into these last 44 bytes. It
  // also proves that nothing follows the two end records.
  ASSERT_EQ(b.size(), end + 44);
  EXPECT_EQ(U32(b, end), 0x06054b50u);
  EXPECT_EQ(U16(b, end + 8), 1);
  EXPECT_EQ(U16(b, end + 10), 1);
  // 46 + 12 = 58 bytes for the main directory. The second end record gives 46 + 10 = 56 for the
  // extra one, so each record describes its own directory only.
  EXPECT_EQ(U32(b, end + 12), 58u);
  EXPECT_EQ(U32(b, end + 16), mainDir);
  EXPECT_EQ(std::memcmp(&b[end + 22], "kleP", 4), 0);
  EXPECT_EQ(U16(b, end + 30), 1);
  EXPECT_EQ(U16(b, end + 32), 1);
  EXPECT_EQ(U32(b, end + 34), 56u);
  EXPECT_EQ(U32(b, end + 38), extraDir);

  FsZip_t r;
  ASSERT_TRUE(r.Open(path.c_str(), 2));
  // A reader finds entries of both directories by name. Letter case and the kind of slash do not
  // matter: "DIR/TEXT.TXT" and "dir\text.txt" reach the same entry.
  EXPECT_EQ(ReadAll(r, "DIR/TEXT.TXT"), text);
  EXPECT_EQ(ReadAll(r, "Hidden.bin"), noise);
  ZFileTime t = 0;
  ASSERT_TRUE(r.GetFileTime("dir\\text.txt", t));
  EXPECT_EQ(t, when);
}

// Writes a set of files (some in the extra directory) and reads them back in every mode.
class ZipRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(ZipRoundTrip, EveryEntryReadsBackByNameAndStream) {
  test::TempDir dir;
  std::string path = dir.File("pack.zip");
  std::map<std::string, std::string> files;
  std::mt19937 rng(99);
  {
    FsZip_t zip;
    ASSERT_TRUE(zip.Open(path.c_str(), 1));
    zip.SetCompressionLevel(6);
    for (int i = 0; i < 60; ++i) {
      // File 0 is empty and file 1 is larger than the rest can be; the others get a random size
      // below 70,000. With every third file incompressible, the set mixes stored and deflated
      // entries.
      std::size_t size = i == 0 ? 0 : i == 1 ? 300000 : rng() % 70000;
      std::string name = "Folder" + std::to_string(i % 4) + "\\File" + std::to_string(i) + ".dat";
      std::string content = Random(size, unsigned(i), i % 3 != 0);
      // Files 0 to 39 go to the main directory and 40 to 59 to the extra one. The listing further
      // down must still count all 60, so readers have to merge both directories.
      if (i == 40) zip.AddToExtraDirectory();
      ASSERT_EQ(zip.AddFile(name.c_str(), nullptr, content.data(), std::uint32_t(content.size())), 0);
      files[name] = content;
    }
    zip.Close();
    ASSERT_FALSE(zip.HasError());
  }
  FsZip_t zip;
  ASSERT_TRUE(zip.Open(path.c_str(), GetParam()));
  std::vector<std::string> names;
  zip.ListFiles(names);
  EXPECT_EQ(names.size(), files.size());
  for (const auto& [name, content] : files) {
    std::string upper = name;
    // Lookup is tried with a name that differs from the added one in both letter case and slash.
    // The stream below opens with the name as it was added, so both spellings are covered.
    for (char& c : upper) c = c == '\\' ? '/' : char(std::toupper(c));
    ASSERT_EQ(zip.GetFileSize(upper.c_str()), std::int64_t(content.size())) << name;
    ASSERT_EQ(ReadAll(zip, upper.c_str()), content) << name;

    // Streams deliver the entry in pieces of varying length, 1 to 3000 bytes, so piece borders
    // fall in different places. A request is never 0 bytes, since a result of 0 is what ends the
    // loop.
    IOFSStream_t* s = zip.OpenStream(name.c_str(), 3);
    ASSERT_NE(s, nullptr);
    std::string streamed;
    char buf[3000];
    std::int64_t n;
    while ((n = zip.ReadStream(s, buf, 1 + std::int64_t(rng() % sizeof buf))) > 0) streamed.append(buf, std::size_t(n));
    // The loop also stops on a negative result, so this separates a proper end of the entry from a
    // failure.
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(zip.IsStreamAtEnd(s));
    // Entry streams only move forward. Even a seek to the start, which the caller might expect to
    // be harmless, is refused with -1.
    EXPECT_EQ(zip.SeekStream(s, 0, 0), -1);
    zip.CloseStream(s);
    ASSERT_EQ(streamed, content) << name;
  }
  // The same call succeeded above with 3 as its last argument; with 1 it has to give no stream,
  // even though the entry exists.
  EXPECT_EQ(zip.OpenStream("Folder0/File0.dat", 1), nullptr);
  zip.Close();
}

INSTANTIATE_TEST_SUITE_P(Modes, ZipRoundTrip, ::testing::Values(2, 3, 5, 6));

TEST(FsZip, LookupRulesDeleteAndDuplicates) {
  test::TempDir dir;
  std::string a = dir.File("a.zip"), b = dir.File("b.zip");
  // Only the order of the two times matters here. RemoveDuplicates compares them to choose which
  // archive keeps an entry.
  ZFileTime older = FixedTime(), newer = FixedTime() + 20000000ull * 60;
  {
    FsZip_t zip;
    ASSERT_TRUE(zip.Open(a.c_str(), 1));
    zip.AddFile("same.txt", &older, "first", 5);
    zip.AddFile("SAME.txt", &older, "second", 6);  // the last occurrence wins
    zip.AddFile("tie.txt", &older, "tie-a", 5);
    zip.AddFile("old.txt", &older, "old-a", 5);
    zip.AddFile("new.txt", &newer, "new-a", 5);
    zip.AddFile("Pack.001", &older, "p", 1);
    zip.Close();
    // The object that wrote the first archive is opened again for the second one, so Close has to
    // leave it ready for another file with no entries carried over.
    ASSERT_TRUE(zip.Open(b.c_str(), 1));
    zip.AddFile("tie.txt", &older, "tie-b", 5);
    zip.AddFile("old.txt", &newer, "old-b", 5);
    zip.AddFile("new.txt", &older, "new-b", 5);
    zip.Close();
  }
  FsZip_t za, zb;
  // The two archives are opened in different modes on purpose: removing duplicates has to work
  // between a mode 5 reader and a mode 2 reader.
  ASSERT_TRUE(za.Open(a.c_str(), 5));
  ASSERT_TRUE(zb.Open(b.c_str(), 2));
  EXPECT_EQ(ReadAll(za, "same.TXT"), "second");
  // Exists accepts a pattern with a star in either half of the name, and it ignores letter case as
  // exact lookup does. The "*.002" check shows that a pattern does not simply match everything.
  EXPECT_TRUE(za.Exists("pack.*"));
  EXPECT_TRUE(za.Exists("*.001"));
  EXPECT_FALSE(za.Exists("*.002"));
  // Both entries are five bytes long and carry the same time, so the comparison has to notice that
  // "tie-a" and "old-a" differ in content.
  EXPECT_TRUE(za.IsSameFile("tie.txt", "old.txt") == false);

  // Works on both archives at once. For a name present in both, the older entry is hidden: old.txt
  // goes from `za` because `zb` has the newer one, and new.txt goes from `zb` for the same reason
  // the other way round.
  za.RemoveDuplicates(&zb);
  EXPECT_EQ(ReadAll(za, "tie.txt"), "tie-a");
  EXPECT_FALSE(zb.Exists("tie.txt"));  // equal times: the other archive's entry goes
  EXPECT_FALSE(za.Exists("old.txt"));
  EXPECT_EQ(ReadAll(zb, "old.txt"), "old-b");
  EXPECT_EQ(ReadAll(za, "new.txt"), "new-a");
  EXPECT_FALSE(zb.Exists("new.txt"));

  ASSERT_TRUE(za.DeleteFile("pack.001"));
  EXPECT_FALSE(za.Exists("Pack.001"));
  // The buffer may be null here because the hidden entry is refused at lookup, before any byte
  // would be copied.
  EXPECT_EQ(za.ReadFile("Pack.001", nullptr, 1, 0), -1);
  std::vector<std::string> names;
  za.ListFiles(names);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Pack.001"), 0);
  EXPECT_FALSE(za.DeleteFile("missing"));
  // Deleting hides entries in the open object and leaves the file untouched. Release followed by
  // Reopen loads the directory again, so entries hidden by DeleteFile and by RemoveDuplicates both
  // return.
  za.Release();
  ASSERT_TRUE(za.Reopen());
  EXPECT_TRUE(za.Exists("Pack.001"));  // hidden only while it was open
  EXPECT_TRUE(za.Exists("old.txt"));
}

TEST(FsZip, IsSameFileMergeAndWritesRefusedOutsideMode1) {
  test::TempDir dir;
  std::string a = dir.File("a.zip"), m = dir.File("merged.zip");
  ZFileTime when = FixedTime();
  {
    FsZip_t zip;
    ASSERT_TRUE(zip.Open(a.c_str(), 1));
    zip.AddFile("x.txt", &when, "same", 4);
    zip.AddFile("y.txt", &when, "same", 4);
    zip.AddToExtraDirectory();
    zip.AddFile("extra.txt", &when, "e", 1);
    zip.Close();
  }
  FsZip_t r;
  ASSERT_TRUE(r.Open(a.c_str(), 2));
  EXPECT_TRUE(r.IsSameFile("x.txt", "Y.TXT"));
  EXPECT_FALSE(r.IsSameFile("x.txt", "missing"));
  // In a reading mode AddFile reports failure through a nonzero result and also sets the error
  // flag, while MergeArchive simply returns false.
  EXPECT_NE(r.AddFile("z.txt", nullptr, "z", 1), 0);
  EXPECT_TRUE(r.HasError());
  EXPECT_FALSE(r.MergeArchive(a.c_str()));
  r.Close();

  FsZip_t merged;
  ASSERT_TRUE(merged.Open(m.c_str(), 1));
  merged.AddFile("own.txt", nullptr, "own", 3);
  // Merging appends to an archive that is being written, so it belongs between Open in mode 1 and
  // Close. Entries added earlier stay in front, which the ordered name list below relies on.
  ASSERT_TRUE(merged.MergeArchive(a.c_str()));
  merged.Close();
  ASSERT_TRUE(merged.Open(m.c_str(), 2));
  std::vector<std::string> names;
  merged.ListFiles(names);
  EXPECT_EQ(names, (std::vector<std::string>{"own.txt", "x.txt", "y.txt"}));  // main directory only
  ZFileTime t;
  // The merged entry keeps the time it had in the source archive instead of getting a new one.
  ASSERT_TRUE(merged.GetFileTime("x.txt", t));
  EXPECT_EQ(t, when);
}

TEST(FsZip, StoredReadsStopAtTheEntryAndCrcIsChecked) {
  test::TempDir dir;
  std::string path = dir.File("s.zip");
  std::string noise = Random(1000, 5, false), text = Random(4000, 6, true);
  {
    FsZip_t zip;
    ASSERT_TRUE(zip.Open(path.c_str(), 1));
    zip.AddFile("noise.bin", nullptr, noise.data(), 1000);
    zip.AddFile("text.txt", nullptr, text.data(), 4000);
    zip.Close();
  }
  FsZip_t zip;
  ASSERT_TRUE(zip.Open(path.c_str(), 2));
  // The marker characters make an overrun visible. The request is for 5000 bytes, but the stored
  // entry has 1000, and the local header of text.txt follows it directly in the file.
  std::vector<char> room(5000, '#');
  EXPECT_EQ(zip.ReadFile("noise.bin", room.data(), 5000, 0), 1000);
  EXPECT_EQ(std::string(room.data(), 1000), noise);
  EXPECT_EQ(room[1000], '#');  // nothing of the next entry
  EXPECT_EQ(zip.ReadFile("text.txt", room.data(), 100, 0), 100);  // a smaller room is filled
  EXPECT_EQ(std::string(room.data(), 100), text.substr(0, 100));
  zip.Close();

  // One flipped byte in each entry's data.
  auto b = test::ReadFileBytes(path);
  // A local header is 30 bytes and "noise.bin" has 9 characters, so this hits byte 500 of the
  // stored data. The second entry starts at 30 + 9 + 1000 = 1039, and its target is 20 bytes into
  // the deflated data, behind the 8 characters of "text.txt".
  b[30 + 9 + 500] ^= 1;
  std::size_t second = 30 + 9 + 1000;
  b[second + 30 + 8 + 20] ^= 0x10;
  WriteBytes(path, b);
  test::ScopedLogCapture log;
  ASSERT_TRUE(zip.Open(path.c_str(), 5));
  // Changing the data does not stop the archive from opening, since the directory is intact. The
  // damage is found when the entry is read, and passing 0 as the size does not get round the
  // check.
  EXPECT_EQ(zip.ReadFile("noise.bin", room.data(), 0, 0), -1);
  EXPECT_EQ(zip.ReadFile("text.txt", room.data(), 0, 0), -1);
  EXPECT_TRUE(log.Contains("noise.bin"));
}

// Damaged archives must fail to open (with the file named in the log), never read outside.
TEST(FsZip, DamagedArchivesFailToOpen) {
  test::TempDir dir;
  const std::string good = dir.File("good.zip");
  const auto g = WriteTwoEntryArchive(good);
  ASSERT_FALSE(g.empty());
  // The two end records take the last 44 bytes, so this is the start of the standard one. Its
  // field at 16 gives the main directory, where the first record takes 46 + 5 bytes for "a.txt".
  // The two method checks confirm the offsets before the cases patch anything through them.
  const std::size_t end = g.size() - 44;
  const std::size_t mainDir = U32(g, end + 16);
  const std::size_t bDir = mainDir + 46 + 5;  // b.txt, stored
  ASSERT_EQ(U16(g, mainDir + 10), 8);
  ASSERT_EQ(U16(g, bDir + 10), 0);

  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  // Copies the value in the machine's own byte order, which agrees with the archive's
  // little-endian fields on a little-endian machine. The caller keeps the offset inside the
  // buffer.
  auto put32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    std::memcpy(&b[at], &v, 4);
  };
  auto put16 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    std::memcpy(&b[at], &v, 2);
  };
  // Each case breaks one rule of the format. Cutting 30 bytes leaves 14 of the standard end
  // record, and 21 bytes is one short of any end record. Both counts are changed together, so the
  // check that fails is the one against the directory and not one count against the other. Deflate
  // yields at most 1032 bytes per input byte, so csize * 1032 + 1 is the first impossible size.
  // 0xFFFFFFFF announces a 64-bit extra field that is not there, whereas 0xFFFFFFFE is an ordinary
  // size that is far too large.
  const Case cases[] = {
      {"zero-length file", [](auto& b) { b.clear(); }},
      {"truncated in the end record", [](auto& b) { b.resize(b.size() - 30); }},
      {"truncated to 21 bytes", [](auto& b) { b.resize(21); }},
      {"no end record", [&](auto& b) { put32(b, end, 0x12345678); }},
      {"bad directory signature", [&](auto& b) { put32(b, mainDir, 0x02014b51); }},
      {"name longer than the directory", [&](auto& b) { put16(b, mainDir + 28, 0xFFFF); }},
      {"extra field past the directory", [&](auto& b) { put16(b, mainDir + 30, 4000); }},
      {"local header offset past the data", [&](auto& b) { put32(b, mainDir + 42, 0x7FFFFFF0); }},
      {"count that lies high", [&](auto& b) { put16(b, end + 8, 9); put16(b, end + 10, 9); }},
      {"count that lies low", [&](auto& b) { put16(b, end + 8, 1); put16(b, end + 10, 1); }},
      {"directory offset past the end", [&](auto& b) { put32(b, end + 16, 0xFFFFFF00); }},
      {"directory size past the end", [&](auto& b) { put32(b, end + 12, 0x10000); }},
      {"multi-disk", [&](auto& b) { put16(b, end + 4, 1); }},
      {"extra directory not before the main one", [&](auto& b) { put32(b, end + 34, 46); put32(b, end + 38, 0); put16(b, end + 30, 1); }},
      // Entries are checked when the archive opens, so no size read from the directory is
      // one the entry cannot have.
      {"compressed size past the file data", [&](auto& b) { put32(b, mainDir + 20, 0x00FFFFFF); }},
      {"stored entry whose sizes differ", [&](auto& b) { put32(b, bDir + 24, 0x7FFFFFFF); }},
      {"deflated size deflate cannot make", [&](auto& b) { put32(b, mainDir + 24, U32(g, mainDir + 20) * 1032 + 1); }},
      {"4 GB claimed by a small entry", [&](auto& b) { put32(b, mainDir + 24, 0xFFFFFFFE); }},
      {"64-bit size without its extra field", [&](auto& b) { put32(b, mainDir + 24, 0xFFFFFFFF); }},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh copy, so damage does not add up and a failure points at one
    // cause.
    auto b = g;
    c.damage(b);
    std::string path = dir.File("bad.zip");
    WriteBytes(path, b);
    for (int mode : {2, 5, 6}) {
      // The capture is new for each open, so a message left by an earlier case cannot satisfy the
      // check.
      test::ScopedLogCapture log;
      FsZip_t zip;
      EXPECT_FALSE(zip.Open(path.c_str(), mode)) << c.what << " mode " << mode;
      // A failed open must leave the object closed: the mode is back to 0 and lookups find
      // nothing, even if part of the directory was read first.
      EXPECT_EQ(zip.GetMode(), 0);
      EXPECT_TRUE(log.Contains("bad.zip")) << c.what;
      EXPECT_FALSE(zip.Exists("a.txt"));
    }
  }
  // A folder where the archive was expected, and a missing one.
  test::ScopedLogCapture log;
  FsZip_t zip;
  EXPECT_FALSE(zip.Open(dir.Path().c_str(), 2));
  EXPECT_FALSE(zip.Open(dir.File("missing.zip").c_str(), 5));
  EXPECT_TRUE(log.Contains("missing.zip"));

  // A local header whose own extra length moves the data past the file data: refused when
  // the entry is read.
  auto b = g;
  // 0xFFF0 is 65,520, so a.txt's data would start at 30 + 5 + 65,520 = 65,555, far past this small
  // file. The directory is unchanged, so Open succeeds, and the position has to be checked again
  // once the local header is read. b.txt has its own header and stays readable.
  put16(b, 28, 0xFFF0);  // a.txt's local extra length
  std::string path = dir.File("liar.zip");
  WriteBytes(path, b);
  ASSERT_TRUE(zip.Open(path.c_str(), 2));
  char buf[64];
  EXPECT_EQ(zip.ReadFile("a.txt", buf, sizeof buf, 0), -1);
  EXPECT_EQ(zip.OpenStream("a.txt", 3), nullptr);
  EXPECT_EQ(ReadAll(zip, "b.txt"), "bee");
}

// An entry this reader cannot decode (encrypted, or another compression method) is no
// damage: the archive opens, lists it and reads its other entries; only that entry is
// refused, and its size too, since no check vouches for it.
TEST(FsZip, UndecodableEntryIsRefusedAloneAndTheRestReads) {
  test::TempDir dir;
  const std::string good = dir.File("good.zip");
  const auto g = WriteTwoEntryArchive(good);
  ASSERT_FALSE(g.empty());
  const std::size_t mainDir = U32(g, g.size() - 44 + 16);
  auto put16 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) { std::memcpy(&b[at], &v, 2); };
  auto put32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); };
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> change;
    const char* logged;
  };
  // Only directory fields are patched: the method at offset 10 and, for encryption, bit 0 of the
  // flags at offset 8. The size claims in the second and fourth cases would fail the open for an
  // entry this reader can decode, so they show that the size checks are skipped for the others.
  const Case cases[] = {
      {"method 12", [&](auto& b) { put16(b, mainDir + 10, 12); }, "method 12"},
      {"method 99 claiming 4 GB", [&](auto& b) { put16(b, mainDir + 10, 99); put32(b, mainDir + 24, 0xFFFFFFFE); }, "method 99"},
      {"encrypted", [&](auto& b) { put16(b, mainDir + 8, 1); }, "encrypted"},
      {"encrypted and stored with sizes of deflate", [&](auto& b) { put16(b, mainDir + 8, 1); put16(b, mainDir + 10, 0); }, "encrypted"},
  };
  for (const Case& c : cases) {
    auto b = g;
    c.change(b);
    std::string path = dir.File("odd.zip");
    WriteBytes(path, b);
    for (int mode : {2, 5, 6}) {
      SCOPED_TRACE(std::string(c.what) + " mode " + std::to_string(mode));
      FsZip_t zip;
      ASSERT_TRUE(zip.Open(path.c_str(), mode));
      std::vector<std::string> names;
      zip.ListFiles(names);
      EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
      EXPECT_EQ(ReadAll(zip, "b.txt"), "bee");
      EXPECT_TRUE(zip.Exists("a.txt"));
      // Capturing starts only now, after the open and the read of b.txt, so the message has to
      // come from the refused request for a.txt and name both the entry and the reason.
      test::ScopedLogCapture log;
      EXPECT_EQ(zip.GetFileSize("a.txt"), -1);
      EXPECT_TRUE(log.Contains(c.logged));
      EXPECT_TRUE(log.Contains("a.txt"));
      char room[64];
      // Besides the size query, the three ways to get at data (ReadFile, ReadWhole and OpenStream)
      // must each refuse the entry.
      EXPECT_EQ(zip.ReadFile("a.txt", room, sizeof room, 0), -1);
      std::vector<std::uint8_t> bytes;
      EXPECT_FALSE(zip.ReadWhole("a.txt", bytes));
      EXPECT_EQ(zip.OpenStream("a.txt", 3), nullptr);
      zip.Close();
    }
  }
}

// A deflated entry read whole is decoded in one call; a read with less room inflates step by
// step. Both give the same bytes, and a whole read refuses data that does not come to the
// directory's size or CRC.
TEST(FsZip, WholeAndPartialReadsAgreeAndCheckTheDirectory) {
  test::TempDir dir;
  const std::string good = dir.File("good.zip");
  const std::string text = Random(200000, 3, true);
  {
    FsZip_t zip;
    ASSERT_TRUE(zip.Open(good.c_str(), 1));
    zip.AddFile("a.txt", nullptr, text.data(), std::uint32_t(text.size()));
    zip.Close();
  }
  const auto g = test::ReadFileBytes(good);
  const std::size_t mainDir = U32(g, g.size() - 44 + 16);
  auto put32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); };
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    bool wholeReads;
  };
  // Each damaged case still passes the checks made at open, because the claimed sizes are possible
  // for deflate and the data lies inside the file. Only decoding the whole entry shows the
  // mismatch.
  const Case cases[] = {
      {"intact", [](auto&) {}, true},
      {"size one short", [&](auto& b) { put32(b, mainDir + 24, std::uint32_t(text.size() - 1)); }, false},
      {"size one long", [&](auto& b) { put32(b, mainDir + 24, std::uint32_t(text.size() + 1)); }, false},
      {"wrong CRC", [&](auto& b) { put32(b, mainDir + 16, U32(b, mainDir + 16) ^ 1); }, false},
      {"data cut short", [&](auto& b) { put32(b, mainDir + 20, U32(b, mainDir + 20) / 2); }, false},
  };
  for (const Case& c : cases) {
    auto b = g;
    c.damage(b);
    const std::string path = dir.File("case.zip");
    WriteBytes(path, b);
    for (int mode : {2, 5, 6}) {
      test::ScopedLogCapture log;
      FsZip_t zip;
      ASSERT_TRUE(zip.Open(path.c_str(), mode)) << c.what;
      const std::int64_t size = zip.GetFileSize("a.txt");
      // The room is 16 bytes larger than the directory's size, which makes this a whole read even
      // when that size is wrong. `size` is what the directory claims, so it may differ from the
      // length of the text by one.
      std::string whole(std::size_t(size) + 16, '\0');
      const std::int64_t got = zip.ReadFile("a.txt", whole.data(), std::int64_t(whole.size()), 0);
      if (c.wholeReads) {
        ASSERT_EQ(got, size) << c.what << " mode " << mode;
        EXPECT_EQ(whole.substr(0, std::size_t(size)), text);
        EXPECT_FALSE(log.Contains("a.txt"));
      } else {
        EXPECT_EQ(got, -1) << c.what << " mode " << mode;
        EXPECT_TRUE(log.Contains("a.txt")) << c.what;
      }
      std::string part(1000, '\0');
      // A partial read succeeds in the damaged cases as well. It stops after 1000 bytes and so
      // does not reach the end, where the total size and CRC are compared; even half of the
      // compressed data decodes to far more than that.
      EXPECT_EQ(zip.ReadFile("a.txt", part.data(), 1000, 0), 1000) << c.what << " mode " << mode;
      EXPECT_EQ(part, text.substr(0, 1000)) << c.what;
    }
  }
}

TEST(FsZip, AddFileFromDisk) {
  test::TempDir dir;
  std::string full = dir.Write("Disk/Full.bin", "from the disk");
  std::string empty = dir.Write("empty.bin", "");
  std::string path = dir.File("d.zip");
  FsZip_t zip;
  ASSERT_TRUE(zip.Open(path.c_str(), 1));
  // The disk path is given with backslashes and the wrong letter case and must still find
  // Disk/Full.bin on a case-sensitive file system. The archive name is converted to forward
  // slashes, as with AddFile.
  EXPECT_TRUE(zip.AddFileFromDisk((dir.Path() + "\\disk\\full.BIN").c_str(), "in\\full.bin"));
  EXPECT_TRUE(zip.AddFileFromDisk(empty.c_str(), "empty.bin"));  // read, but adds nothing
  // A file that cannot be found is reported by the result alone. It does not spoil the archive,
  // since Close still writes it and the earlier entry reads back.
  EXPECT_FALSE(zip.AddFileFromDisk(dir.File("missing.bin").c_str(), "missing.bin"));
  zip.Close();
  ASSERT_TRUE(zip.Open(path.c_str(), 2));
  std::vector<std::string> names;
  zip.ListFiles(names);
  EXPECT_EQ(names, std::vector<std::string>{"in/full.bin"});
  EXPECT_EQ(ReadAll(zip, "IN/FULL.BIN"), "from the disk");
  EXPECT_FALSE(zip.AddFileFromDisk(full.c_str(), "x"));  // not open for writing
  EXPECT_TRUE(zip.HasError());
}

// Random damage anywhere in an archive: opening either fails or every read stays inside the
// file (the sanitizer build checks the "inside").
TEST(FsZip, RandomDamageNeverReadsOutside) {
  test::TempDir dir;
  std::string good = dir.File("good.zip");
  {
    FsZip_t zip;
    ASSERT_TRUE(zip.Open(good.c_str(), 1));
    // Sizes run from 200 to 4700 bytes, and compressible and incompressible content alternate.
    // With the extra entry below, damage can hit stored data, deflated data and both directories.
    for (int i = 0; i < 6; ++i) {
      std::string c = Random(std::size_t(200 + i * 900), unsigned(i), i % 2 == 0);
      zip.AddFile(("f" + std::to_string(i)).c_str(), nullptr, c.data(), std::uint32_t(c.size()));
    }
    zip.AddToExtraDirectory();
    zip.AddFile("extra", nullptr, "extra data", 10);
    zip.Close();
  }
  const auto g = test::ReadFileBytes(good);
  std::mt19937 rng(2024);
  test::ScopedLogCapture quiet;
  std::string path = dir.File("damaged.zip");
  for (int round = 0; round < 300; ++round) {
    auto b = g;
    int flips = 1 + int(rng() % 4);
    for (int k = 0; k < flips; ++k) {
      // Mostly the records at the end, sometimes anywhere.
      std::size_t at = rng() % 3 ? b.size() - 1 - rng() % std::min<std::size_t>(b.size(), 300) : rng() % b.size();
      // Two times in three the new value is random; otherwise it is 0 or 0xFF, the extremes that
      // turn lengths, counts and offsets into limit values.
      b[at] = std::uint8_t(rng() % 3 ? rng() : (rng() % 2 ? 0xFF : 0));
    }
    // Every tenth round also cuts the file at a random length, which may be 0.
    if (round % 10 == 0) b.resize(rng() % b.size());
    WriteBytes(path, b);
    int mode = round % 3 == 0 ? 2 : round % 3 == 1 ? 5 : 6;
    FsZip_t zip;
    // A refused open is a valid outcome. If the archive opens, each listed entry is read both
    // through ReadFile and through a stream, and a failing read is accepted too, as long as it
    // does not report more bytes than the room holds.
    if (!zip.Open(path.c_str(), mode)) continue;
    std::vector<std::string> names;
    zip.ListFiles(names);
    std::vector<char> room(8000);
    for (const std::string& n : names) {
      std::int64_t got = zip.ReadFile(n.c_str(), room.data(), std::int64_t(room.size()), 0);
      EXPECT_LE(got, std::int64_t(room.size()));
      if (IOFSStream_t* st = zip.OpenStream(n.c_str(), 3)) {
        while (zip.ReadStream(st, room.data(), std::int64_t(room.size())) > 0) {
        }
        zip.CloseStream(st);
      }
    }
  }
}

// A write that fails, is released, or is given up without Close leaves the old archive.
TEST(FsZip, FailedWriteLeavesTheOldArchive) {
  test::TempDir dir;
  // The old file is not an archive at all. Opening in mode 1 does not need it to be, and its text
  // makes any early overwrite easy to see.
  std::string path = dir.Write("keep.zip", "previous contents");
  // The archive is written under a fresh name: a link planted under a guessable one is
  // never followed.
  std::string victim = dir.Write("victim.txt", "not yours");
  ASSERT_EQ(::symlink(victim.c_str(), (path + ".tmp~").c_str()), 0);
  FsZip_t zip;
  ASSERT_TRUE(zip.Open(path.c_str(), 1));
  // An empty name is refused, and the error it sets sticks until Close. Close then gives up the
  // new archive instead of replacing the old file with an incomplete one.
  EXPECT_NE(zip.AddFile("", nullptr, "x", 1), 0);  // refused: sets the error
  zip.Close();
  EXPECT_TRUE(zip.HasError());
  EXPECT_EQ(test::ReadFileText(path), "previous contents");
  // The same object can be opened again after an error. This round ends in Release, which drops
  // the work, and the Close after it has nothing left to write.
  ASSERT_TRUE(zip.Open(path.c_str(), 1));
  zip.AddFile("a", nullptr, "a", 1);
  zip.Release();  // writes nothing
  EXPECT_EQ(test::ReadFileText(path), "previous contents");
  zip.Close();
  {
    test::ScopedLogCapture log;
    FsZip_t abandoned;
    ASSERT_TRUE(abandoned.Open(path.c_str(), 1));
    abandoned.AddFile("a", nullptr, "a", 1);
    // Destroyed without Close: given up part way, so nothing is written.
  }
  EXPECT_EQ(test::ReadFileText(path), "previous contents");
  // The good case comes last: only a complete write that ends in Close replaces the old contents,
  // and the earlier error no longer shows in HasError.
  ASSERT_TRUE(zip.Open(path.c_str(), 1));
  zip.AddFile("a", nullptr, "a", 1);
  zip.Close();
  EXPECT_FALSE(zip.HasError());
  ASSERT_TRUE(zip.Open(path.c_str(), 2));
  EXPECT_EQ(ReadAll(zip, "a"), "a");
  zip.Close();
  EXPECT_EQ(test::ReadFileText(victim), "not yours");
  // No temporary file left behind: the archive, the victim and the planted link.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 3);
}

// Merging reads every entry as its data comes: an entry whose directory claims a thousand
// times the bytes it holds (150 MB from some 150 KB, a ratio deflate allows, so the archive
// opens) is refused without allocating the claimed size, which the limit here would fail.
TEST(FsZipDeathTest, MergingALyingEntryNeverAllocatesItsClaimedSize) {
  test::TempDir dir;
  const std::string liar = dir.File("liar.zip"), merged = dir.File("merged.zip");
  {
    FsZip_t zip;
    ASSERT_TRUE(zip.Open(liar.c_str(), 1));
    const std::string text = Random(400000, 5, true);
    ASSERT_EQ(zip.AddFile("text.txt", nullptr, text.data(), std::uint32_t(text.size())), 0);
    zip.Close();
  }
  auto bytes = test::ReadFileBytes(liar);
  // Counted back from the end of the file: 44 bytes of end records, then one directory record of
  // 46 bytes plus the 8 characters of "text.txt". The signature check guards the arithmetic before
  // the size is patched.
  const std::size_t central = bytes.size() - 44 - 46 - 8;  // the one entry's directory record
  ASSERT_EQ(U32(bytes, central), 0x02014b50u);
  const std::uint32_t compressed = U32(bytes, central + 20);
  // With more than 100,000 compressed bytes the claim comes to over 100 MB, well above the 64 MB
  // of growth allowed below. A factor of 1000 also stays under deflate's limit of 1032, so the
  // open does not refuse the archive first.
  ASSERT_GT(compressed, 100000u);
  const std::uint32_t claimed = compressed * 1000;
  std::memcpy(&bytes[central + 24], &claimed, 4);
  WriteBytes(liar, bytes);
  // The block runs in a child process, so the address space limit does not affect the other tests.
  // The child exits with 0 only if the merge is refused or the limit cannot be set; an accepted
  // merge, a failed open or a crash on allocation gives another status. _Exit leaves at once
  // without running destructors.
  EXPECT_EXIT(
      {
        if (!test::LimitAddressSpaceGrowth(64ull << 20)) std::_Exit(0);  // not measurable here
        test::ScopedLogCapture quiet;
        FsZip_t writer;
        const bool refused = writer.Open(merged.c_str(), 1) && !writer.MergeArchive(liar.c_str());
        std::_Exit(refused ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(FsZip, StandardToolsReadOurArchives) {
  if (!HaveTool("unzip") || !HaveTool("python3")) GTEST_SKIP() << "unzip or python3 missing";
  test::TempDir dir;
  std::string path = dir.File("ours.zip");
  {
    FsZip_t zip;
    ASSERT_TRUE(zip.Open(path.c_str(), 1));
    // Sizes grow from 0 to 29 * 997 = 28,913 bytes, so the outside tools also meet an empty entry
    // as well as stored and deflated ones.
    for (int i = 0; i < 30; ++i) {
      std::string c = Random(std::size_t(i * 997), unsigned(i), i % 2 == 0);
      zip.AddFile(("dir\\f" + std::to_string(i) + ".bin").c_str(), nullptr, c.data(), std::uint32_t(c.size()));
    }
    // Other tools follow the standard end record, which describes the main directory only. An
    // entry in the extra directory is therefore invisible to them, though its data lies in the
    // same file. They also have to cope with the second end record behind the standard one.
    zip.AddToExtraDirectory();
    zip.AddFile("secret.txt", nullptr, "not for other tools", 19);
    zip.Close();
  }
  int status = 0;
  std::string out = test::RunCommand("unzip -t '" + path + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
  EXPECT_EQ(out.find("secret.txt"), std::string::npos);

  std::string script = dir.Write("check.py",
                                 "import sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "bad = z.testzip()\n"
                                 "names = z.namelist()\n"
                                 "print(len(names), bad, 'secret.txt' in names, names[0])\n");
  out = test::RunCommand("python3 '" + script + "' '" + path + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  // Thirty names, no entry with a bad CRC (testzip gives None), the extra entry not listed, and
  // the first name with a forward slash although it was added with a backslash.
  EXPECT_EQ(out, "30 None False dir/f0.bin\n");
}

TEST(FsZip, ReadsArchivesPythonWrote) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  test::TempDir dir;
  std::string path = dir.File("py.zip");
  // Covers forms our own writer does not produce in these tests: an empty entry marked as
  // deflated, a local extra field that shifts the start of the data, and an archive comment,
  // because of which the end record is not at a fixed distance from the end of the file.
  std::string script = dir.Write("make.py",
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    z.writestr('empty-deflated.txt', b'', compress_type=zipfile.ZIP_DEFLATED)\n"
      "    z.writestr(zipfile.ZipInfo('Stored.txt'), b'stored bytes')\n"
      "    z.writestr('deflated.txt', b'deflate me ' * 500, compress_type=zipfile.ZIP_DEFLATED)\n"
      "    z.writestr('empty.txt', b'')\n"
      "    zi = zipfile.ZipInfo('extra.txt')\n"
      "    zi.extra = b'\\x55\\x54\\x05\\x00\\x01\\x00\\x00\\x00\\x00'\n"
      "    zi.compress_type = zipfile.ZIP_DEFLATED\n"
      "    z.writestr(zi, b'behind a local extra field ' * 20)\n"
      "    for i in range(1500):\n"
      "        z.writestr('many/%04d.txt' % i, ('entry %d ' % i).encode() * (i % 7), compress_type=zipfile.ZIP_DEFLATED)\n"
      "    z.comment = b'a comment at the end'\n");
  int status = 0;
  std::string out = test::RunCommand("python3 '" + script + "' '" + path + "' 2>&1", &status);
  ASSERT_EQ(status, 0) << out;

  for (int mode : {2, 5, 6}) {
    FsZip_t zip;
    ASSERT_TRUE(zip.Open(path.c_str(), mode)) << mode;
    EXPECT_EQ(ReadAll(zip, "stored.TXT"), "stored bytes");
    std::string d;
    for (int i = 0; i < 500; ++i) d += "deflate me ";
    EXPECT_EQ(ReadAll(zip, "deflated.txt"), d);
    EXPECT_EQ(ReadAll(zip, "empty.txt"), "");
    std::string e;
    for (int i = 0; i < 20; ++i) e += "behind a local extra field ";
    EXPECT_EQ(ReadAll(zip, "extra.txt"), e);
    IOFSStream_t* s = zip.OpenStream("extra.txt", 3);
    ASSERT_NE(s, nullptr);
    // The room is 10 bytes larger than the 540 bytes expected. One call must return the whole
    // entry and stop at its end instead of filling the buffer.
    std::string streamed(e.size() + 10, 0);
    EXPECT_EQ(zip.ReadStream(s, streamed.data(), std::int64_t(streamed.size())), std::int64_t(e.size()));
    zip.CloseStream(s);
    std::vector<std::string> names;
    zip.ListFiles(names);
    // Five single entries plus the 1500 numbered ones.
    EXPECT_EQ(names.size(), 1505u);
    // Entry i repeats its text i % 7 times. Steps of 137 move that remainder by 4 each time, so
    // the 11 samples cover all seven repeat counts, including 0 for an empty deflated entry.
    for (int i = 0; i < 1500; i += 137) {
      std::string want;
      for (int k = 0; k < i % 7; ++k) want += "entry " + std::to_string(i) + " ";
      char name[32];
      std::snprintf(name, sizeof name, "MANY\\%04d.TXT", i);
      EXPECT_EQ(ReadAll(zip, name), want);
    }
  }

  // Merged into an archive of ours, every entry comes across whole, the empty ones too.
  const std::string merged = dir.File("merged.zip");
  FsZip_t writer;
  ASSERT_TRUE(writer.Open(merged.c_str(), 1));
  EXPECT_TRUE(writer.MergeArchive(path.c_str()));
  writer.Close();
  ASSERT_FALSE(writer.HasError());
  FsZip_t from, to;
  ASSERT_TRUE(from.Open(path.c_str(), 2));
  ASSERT_TRUE(to.Open(merged.c_str(), 2));
  std::vector<std::string> names;
  from.ListFiles(names);
  std::vector<std::string> mergedNames;
  to.ListFiles(mergedNames);
  // Comparing the lists as vectors checks the order too: merging keeps the entries in the order of
  // the source directory.
  EXPECT_EQ(mergedNames, names);
  for (const std::string& n : names) EXPECT_EQ(ReadAll(to, n.c_str()), ReadAll(from, n.c_str())) << n;
}

// Reads an entry through a stream, in pieces.
std::string Streamed(FsZip_t& zip, const char* name) {
  // Like ReadAll, it turns failures into marker strings. The last result tells them apart: 0 is
  // the end of the entry and a negative value is an error. The stream is closed before either
  // return.
  IOFSStream_t* s = zip.OpenStream(name, 3);
  if (!s) return "<no stream>";
  std::string out;
  char buf[777];
  std::int64_t n;
  while ((n = zip.ReadStream(s, buf, sizeof buf)) > 0) out.append(buf, std::size_t(n));
  zip.CloseStream(s);
  return n == 0 ? out : "<failed>";
}

// The large-archive extension as Python's zipfile writes it: its 64-bit end record and
// locator for more than 65,535 entries; 64-bit sizes and offsets in the entries' extra
// fields (forced with a lowered limit, then for real past 4 GB, over a sparse file).
TEST(FsZip, ReadsTheLargeArchiveExtensionPythonWrites) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  test::TempDir dir;
  const std::string many = dir.File("many.zip"), low = dir.File("low.zip"), big = dir.File("big.zip");
  // Three archives reach the 64-bit format in different ways. The first has 65,600 entries, more
  // than a 16-bit count can hold. The second lowers zipfile's limit to 1000, so small entries get
  // 64-bit fields, and then sets it back. The third appends to an otherwise empty file of
  // 0x110000000 bytes, so its entries begin past what a 32-bit offset can express; being sparse,
  // the file needs little disk space.
  const std::string script = dir.Write("make.py",
      "import sys, zipfile\n"
      "many, low, big = sys.argv[1:4]\n"
      "with zipfile.ZipFile(many, 'w') as z:\n"
      "    for i in range(65600):\n"
      "        z.writestr('many/%05d.txt' % i, b'%d' % i)\n"
      "zipfile.ZIP64_LIMIT = 1000\n"
      "with zipfile.ZipFile(low, 'w') as z:\n"
      "    for i in range(40):\n"
      "        z.writestr('low/%02d.txt' % i, b'entry %d ' % i * (i * 40 + 1),\n"
      "                   compress_type=zipfile.ZIP_DEFLATED if i % 2 else zipfile.ZIP_STORED)\n"
      "    z.comment = b'written with 64-bit sizes and offsets'\n"
      "zipfile.ZIP64_LIMIT = (1 << 31) - 1\n"
      "with open(big, 'wb') as f:\n"
      "    f.truncate(0x110000000)\n"
      "with zipfile.ZipFile(big, 'a') as z:\n"
      "    z.writestr('beyond/stored.txt', b'stored past 4 GB')\n"
      "    z.writestr('beyond/deflated.txt', b'deflated past 4 GB ' * 100, compress_type=zipfile.ZIP_DEFLATED)\n");
  int status = 0;
  std::string out = test::RunCommand("python3 '" + script + "' '" + many + "' '" + low + "' '" + big + "' 2>&1", &status);
  ASSERT_EQ(status, 0) << out;
  // Must match the script's formula. Entry 0 is one copy, 8 bytes, and stays under the lowered
  // limit; entry 39 is 39 * 40 + 1 = 1561 copies of 9 bytes, or 14,049, and goes over it. One
  // archive thus mixes both kinds of size field.
  auto lowContent = [](int i) {
    std::string want;
    for (int k = 0; k < i * 40 + 1; ++k) want += "entry " + std::to_string(i) + " ";
    return want;
  };

  for (int mode : {2, 5, 6}) {
    SCOPED_TRACE(mode);
    FsZip_t zip;
    ASSERT_TRUE(zip.Open(many.c_str(), mode));
    std::vector<std::string> names;
    zip.ListFiles(names);
    EXPECT_EQ(names.size(), 65600u);
    // The first entry, the first one past what a 16-bit count of 65,535 covers, and the last.
    for (int i : {0, 65535, 65599}) {
      char name[32];
      std::snprintf(name, sizeof name, "MANY/%05d.TXT", i);
      EXPECT_EQ(ReadAll(zip, name), std::to_string(i));
    }
    zip.Close();

    ASSERT_TRUE(zip.Open(low.c_str(), mode));
    for (int i = 0; i < 40; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "low/%02d.txt", i);
      ASSERT_EQ(ReadAll(zip, name), lowContent(i)) << name;
      ASSERT_EQ(Streamed(zip, name), lowContent(i)) << name;
    }
    zip.Close();

    if (mode == 5) continue;  // that would hold 4 GB in memory
    ASSERT_TRUE(zip.Open(big.c_str(), mode));
    std::string d;
    for (int i = 0; i < 100; ++i) d += "deflated past 4 GB ";
    EXPECT_EQ(ReadAll(zip, "beyond/stored.txt"), "stored past 4 GB");
    EXPECT_EQ(ReadAll(zip, "beyond/deflated.txt"), d);
    EXPECT_EQ(Streamed(zip, "beyond/deflated.txt"), d);
    zip.Close();
  }

  // A damaged 64-bit end record fails the open like any other damaged record.
  const auto g = test::ReadFileBytes(low);
  // The low archive ends in a comment, so the search begins at the last place a 22-byte record
  // fits and steps back until the signature matches.
  std::size_t endRecord = g.size() - 22;
  while (endRecord > 0 && U32(g, endRecord) != 0x06054b50u) --endRecord;  // before the comment
  // The 64-bit locator is 20 bytes long and sits directly before the end record. Its field at 8
  // holds the 64-bit record's offset; reading the low half is enough for a file this small.
  const std::size_t locator = endRecord - 20;
  ASSERT_EQ(U32(g, locator), 0x07064b50u);
  const std::size_t record = U32(g, locator + 8);
  ASSERT_EQ(U32(g, record), 0x06064b50u);
  struct Case {
    const char* what;
    // A case may need several writes: the 64-bit record keeps the entry count twice, at 24 and 32,
    // and both are raised from 40 to 41 so that they still agree with each other. Patching the low
    // 32 bits suffices because the upper halves are zero at these values.
    std::vector<std::pair<std::size_t, std::uint32_t>> writes;  // {offset, 32-bit value}
    const char* logged;  // what the refusal says
  };
  const Case cases[] = {
      {"locator pointing past itself", {{locator + 8, std::uint32_t(locator + 1)}}, "no 64-bit end record"},
      {"locator pointing at no record", {{locator + 8, std::uint32_t(record + 4)}}, "no 64-bit end record"},
      {"one entry more than the directory holds", {{record + 24, U32(g, record + 24) + 1}, {record + 32, U32(g, record + 32) + 1}}, "end records say 41"},
      {"directory larger than the space before the record", {{record + 40, U32(g, record + 40) + 1}}, "lies past its end record"},
      {"record size past its locator", {{record + 4, 45}}, "does not fit before its locator"},
      {"second disk", {{record + 16, 1}}, "multi-disk"},
  };
  for (const Case& c : cases) {
    auto b = g;
    for (auto [at, value] : c.writes) std::memcpy(&b[at], &value, 4);
    const std::string path = dir.File("bad64.zip");
    WriteBytes(path, b);
    test::ScopedLogCapture log;
    FsZip_t zip;
    EXPECT_FALSE(zip.Open(path.c_str(), 2)) << c.what;
    EXPECT_TRUE(log.Contains("bad64.zip")) << c.what;
    // Checking the reason as well as the file name makes sure that the intended check refused the
    // archive and not some other one.
    EXPECT_TRUE(log.Contains(c.logged)) << c.what;
  }
}

TEST(FsZip, Crc32MatchesZlibForEveryLengthAndAlignment) {
  std::mt19937 rng(11);
  std::vector<std::uint8_t> bytes(200000);
  for (auto& b : bytes) b = std::uint8_t(rng());
  for (int i = 0; i < 3000; ++i) {
    std::size_t offset = rng() % 64;
    // The first 2000 rounds walk through the lengths 0 to 699 at least twice, where short inputs
    // and leftover tails matter; the rest take random long ones. Length stays below 199,936 and
    // offset below 64, so the range ends inside the buffer.
    std::size_t length = i < 2000 ? i % 700 : rng() % (bytes.size() - 64);
    // Every third round starts from a random CRC, which checks that a sum can be continued from an
    // earlier part and not only started at 0.
    std::uint32_t seed = i % 3 ? 0 : std::uint32_t(rng());
    ASSERT_EQ(zipformat::Crc32(seed, bytes.data() + offset, length),
              std::uint32_t(crc32(seed, bytes.data() + offset, uInt(length))))
        << "length " << length << " offset " << offset;
  }
}

TEST(FsZipEntry, BlobsInflateAndLyingHeadersAreRefused) {
  std::string text = Random(3000, 8, true);
  uLongf zlen = compressBound(uLong(text.size()));
  std::vector<std::uint8_t> z(zlen);
  compress2(z.data(), &zlen, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()), 9);
  // A blob starts with nine bytes: the unpacked size, the payload size, and a byte that is 0 for
  // deflated and 1 for stored data. The payload follows, here zlib's output without its two-byte
  // header but with the trailer, hence zlen - 2.
  std::vector<std::uint8_t> blob(9);
  std::uint32_t usize = std::uint32_t(text.size()), csize = std::uint32_t(zlen - 2);
  std::memcpy(&blob[0], &usize, 4);
  std::memcpy(&blob[4], &csize, 4);
  blob[8] = 0;
  blob.insert(blob.end(), z.begin() + 2, z.begin() + zlen);

  FsZipEntry_t entry;
  ASSERT_TRUE(entry.Assign(blob.data(), std::uint32_t(blob.size()), true));
  std::string out(text.size(), 0);
  EXPECT_TRUE(entry.ReadAll(out.data(), std::uint32_t(out.size())));
  EXPECT_EQ(out, text);
  std::string part(100, 0);
  // Asking for fewer bytes than the entry holds succeeds once the buffer is full, so the total
  // size is not checked in that case.
  EXPECT_TRUE(entry.ReadAll(part.data(), 100));  // a full buffer counts
  EXPECT_EQ(part, text.substr(0, 100));

  std::vector<std::uint8_t> stored = {5, 0, 0, 0, 5, 0, 0, 0, 1, 'h', 'e', 'l', 'l', 'o'};
  ASSERT_TRUE(entry.Assign(stored.data(), std::uint32_t(stored.size()), true));
  char five[5];
  EXPECT_TRUE(entry.ReadAll(five, 5));
  EXPECT_EQ(std::string(five, 5), "hello");

  test::ScopedLogCapture log;
  // A payload that decodes to fewer or more bytes than its header declares is not loaded.
  for (std::uint32_t declared : {usize + 1, usize - 1}) {
    std::vector<std::uint8_t> liar = blob;
    std::memcpy(&liar[0], &declared, 4);
    // Assign accepts these blobs because the payload size still matches what is there. Only
    // decoding shows that the declared size is off by one, so the refusal comes from ReadAll. The
    // room holds one byte more than the text to fit the larger claim.
    ASSERT_TRUE(entry.Assign(liar.data(), std::uint32_t(liar.size()), true));
    std::string room(usize + 1, 0);
    EXPECT_FALSE(entry.ReadAll(room.data(), declared)) << declared;
  }
  stored[0] = 50;  // stored size beyond the blob
  EXPECT_FALSE(entry.Assign(stored.data(), std::uint32_t(stored.size()), true));
  blob[4] = 0xFF;  // compressed size beyond the blob
  EXPECT_FALSE(entry.Assign(blob.data(), std::uint32_t(blob.size()), true));
  // Eight bytes are too few for the nine-byte header, so the blob is refused before any of its
  // sizes can be used.
  EXPECT_FALSE(entry.Assign(blob.data(), 8, true));
  // After a refused Assign the entry has nothing to read; a blob assigned earlier does not remain
  // available.
  EXPECT_FALSE(entry.ReadAll(five, 5));
}

}  // namespace
}  // namespace vq
