/*
 * Writes small ASSET.DB images to a temporary folder and checks what the asset manager makes of
 * them when constructed. Good images show how fragment sizes and the free ranges between fragments
 * are derived; damaged ones show that loading stops at the bad record while earlier records stay
 * readable. Each test builds its bytes with one helper, so a case differs from a good file only in
 * the field it is about.
 */
#include "engine/system/_wintel/ZAssetManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Builds an ASSET.DB image field by field.
struct Db {
  // The header is these eight bytes, a file count and a 16-bit value, 11 bytes in all. The count
  // is the caller's and is not tied to the records added, so it can promise more than follow.
  std::string bytes = "SFESTAOG";
  Db(std::uint8_t files, std::uint16_t value) {
    bytes += char(files);
    U16(value);
  }
  void U16(std::uint16_t v) { bytes += char(v & 0xFF), bytes += char(v >> 8); }
  void U64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes += char((v >> (8 * i)) & 0xFF);
  }
  // A record is the index, the 64-bit size, the fragment count and a start and end for each
  // fragment, low byte first. An end is the last position inside the fragment.
  Db& File(std::uint8_t index, std::uint64_t size, std::vector<std::pair<std::uint64_t, std::uint64_t>> frags) {
    bytes += char(index);
    U64(size);
    bytes += char(frags.size());
    for (auto [s, e] : frags) U64(s), U64(e);
    return *this;
  }
};

std::string Folder(const test::TempDir& dir) { return dir.Path() + "\\Assets\\"; }

TEST(ZAssetManager, FreeRangesAndLastFragmentSizes) {
  test::TempDir dir;
  Db db(3, 0x1234);
  db.File(0, 199, {{0, 99}, {101, 199}})  // gap of one byte: no free range
      .File(5, 150, {{203, 299}, {400, 499}})  // gap after 199 of three bytes: [200, 202]
      .File(15, 10, {{600, 609}});
  dir.Write("Assets/ASSET.DB", db.bytes);
  ZAssetManager m(Folder(dir).c_str());
  ASSERT_TRUE(m.IsLoaded());
  EXPECT_EQ(m.GetValue(), 0x1234);
  EXPECT_EQ(m.GetFileCount(), 3);
  ASSERT_NE(m.GetFile(5), nullptr);
  EXPECT_EQ(m.GetFile(1), nullptr);
  // A size is end minus start, 299 - 203 = 96. The last fragment instead takes what the file size
  // leaves, 150 - 96 = 54, not 499 - 400 = 99.
  EXPECT_EQ(m.GetFile(5)->m_fragments[0]->m_size, 96u);
  EXPECT_EQ(m.GetFile(5)->m_fragments[1]->m_size, 150u - 96u);
  ASSERT_EQ(m.GetFreeRangeCount(), 3);
  EXPECT_EQ(m.GetFreeRange(0).m_start, 200u);
  EXPECT_EQ(m.GetFreeRange(0).m_end, 202u);
  EXPECT_EQ(m.GetFreeRange(0).m_size, 2u);
  EXPECT_EQ(m.GetFreeRange(1).m_start, 300u);
  EXPECT_EQ(m.GetFreeRange(2).m_start, 500u);
  EXPECT_EQ(m.GetEndRange().m_start, 610u);
}

TEST(ZAssetManager, FileSizeSetsTheLastFragment) {
  test::TempDir dir;
  Db db(1, 1);
  db.File(0, 150, {{0, 99}, {200, 299}});
  dir.Write("Assets/ASSET.DB", db.bytes);
  ZAssetManager m(Folder(dir).c_str());
  ASSERT_TRUE(m.IsLoaded());
  EXPECT_EQ(m.GetFile(0)->m_fragments[0]->m_size, 99u);
  EXPECT_EQ(m.GetFile(0)->m_fragments[1]->m_size, 51u);
  EXPECT_EQ(m.GetFreeRangeCount(), 1);
}

TEST(ZAssetManager, OnlyTheFirstSixteenRecordsAreRead) {
  test::TempDir dir;
  Db db(17, 2);
  for (int i = 0; i < 16; ++i) db.File(std::uint8_t(i), 10, {{std::uint64_t(i) * 10, std::uint64_t(i) * 10 + 9}});
  // Were this 17th record read, its repeated index would make the load fail.
  db.File(3, 10, {{1000, 1009}});  // would reuse an index: never read
  dir.Write("Assets/ASSET.DB", db.bytes);
  ZAssetManager m(Folder(dir).c_str());
  ASSERT_TRUE(m.IsLoaded());
  EXPECT_EQ(m.GetFile(3)->m_fragments[0]->m_start, 30u);
  EXPECT_EQ(m.GetEndRange().m_start, 160u);
}

TEST(ZAssetManager, BadIndexFilesFailAndKeepWhatWasRead) {
  struct Case {
    const char* what;
    std::string bytes;
    bool firstRecordKept;
  };
  // The header promises two files and only one follows, so each case can append its own faulty
  // second record. In the wrapping case two sizes of 2^63 add up to 0 in 64 bits, which a plain
  // sum would accept as fitting a file of 10.
  Db good(2, 0);
  good.File(1, 10, {{0, 9}});
  std::string prefix = good.bytes;
  std::vector<Case> cases = {
      {"wrong magic", "SFESXXXX" + prefix.substr(8), false},
      {"truncated header", prefix.substr(0, 9), false},
      {"truncated record", prefix + std::string("\x02\x05", 2), true},
      {"no fragments", Db(good).File(2, 10, {}).bytes, true},
      {"index above 15", Db(good).File(16, 10, {{20, 29}}).bytes, true},
      {"index used twice", Db(good).File(1, 10, {{20, 29}}).bytes, true},
      {"range ending before it starts", Db(good).File(2, 10, {{29, 20}}).bytes, true},
      {"ranges larger than the file", Db(good).File(2, 5, {{20, 29}, {40, 49}}).bytes, true},
      {"range sizes that wrap around 64 bits", Db(good).File(2, 10, {{0, 1ull << 63}, {0, 1ull << 63}, {40, 49}}).bytes, true},
      {"cut inside its ranges", Db(good).File(2, 30, {{20, 29}, {40, 49}}).bytes.substr(0, prefix.size() + 10 + 24), true},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    dir.Write("Assets/ASSET.DB", c.bytes);
    test::ScopedLogCapture log;
    ZAssetManager m(Folder(dir).c_str());
    EXPECT_FALSE(m.IsLoaded()) << c.what;
    EXPECT_TRUE(log.Contains("ASSET.DB")) << c.what;
    EXPECT_EQ(m.GetFile(1) != nullptr, c.firstRecordKept) << c.what;
    EXPECT_EQ(m.GetFile(2), nullptr) << c.what << ": the refused record is not kept half built";
  }
  test::TempDir empty;
  ZAssetManager missing(Folder(empty).c_str());
  EXPECT_FALSE(missing.IsLoaded());
}

}  // namespace
}  // namespace vq
