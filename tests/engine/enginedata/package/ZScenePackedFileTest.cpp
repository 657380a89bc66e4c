/*
 * Checks that packed scene files unpack to the bytes that went in, and that files whose header
 * contradicts their payload are refused. Sample makes repeatable data, PackSceneFile wraps it
 * stored or deflated, and UnpackSceneFile fills a ZSceneBlock that is compared with the source.
 * One test builds header and stream without the packer, so an error shared by both sides would
 * still show. The refusal test alters copies of good files and looks for a fragment of the error
 * text.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/enginedata/package/ZScenePackedFile.h"

namespace vq {
namespace {

// The fixed seed gives the same bytes on each run, so a failure can be repeated.
std::vector<std::uint8_t> Sample(std::size_t size) {
  std::vector<std::uint8_t> data(size);
  std::mt19937 rng(7);
  // Half text-like, half random, so deflate both shrinks and has to store literal runs.
  for (std::size_t i = 0; i < size; ++i)
    data[i] = i % 512 < 256 ? std::uint8_t('a' + i % 7) : std::uint8_t(rng());
  return data;
}

TEST(ZScenePackedFile, StoredAndDeflatedPayloadsUnpackToTheData) {
  // 16 and 17 sit on either side of a 16-byte step: 17 bytes need a capacity of at least 32, which
  // leaves slack bytes to check.
  for (std::size_t size :
       {std::size_t(0), std::size_t(1), std::size_t(16), std::size_t(17), std::size_t(100000)}) {
    const std::vector<std::uint8_t> data = Sample(size);
    for (bool deflated : {false, true}) {
      const std::vector<std::uint8_t> file = PackSceneFile(data.data(), data.size(), deflated);
      // Byte 8 of the header is the method: 1 for stored, 0 for deflated.
      EXPECT_EQ(file[8], deflated ? 0 : 1);
      ZSceneBlock block;
      std::string error;
      ASSERT_TRUE(UnpackSceneFile(file.data(), file.size(), block, error)) << size << " " << error;
      ASSERT_EQ(block.Size(), size);
      EXPECT_EQ(block.Capacity() % 16, 0u);
      EXPECT_GE(block.Capacity(), size);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.Data()) % 16, 0u);
      EXPECT_TRUE(std::equal(data.begin(), data.end(), block.Data())) << size;
      for (std::size_t i = size; i < block.Capacity(); ++i)
        EXPECT_EQ(block.Data()[i], 0) << "slack byte " << i;
    }
  }
}

// A raw deflate stream made by the system's zlib (not our writer) unpacks.
TEST(ZScenePackedFile, ReadsRawDeflateFromZlib) {
  const std::vector<std::uint8_t> data = Sample(5000);
  std::vector<std::uint8_t> packed(compressBound(5000) + 64);
  z_stream z{};
  // Negative window bits make zlib write a raw stream, without its own header and checksum.
  ASSERT_EQ(deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = 5000;
  z.next_out = packed.data();
  z.avail_out = static_cast<uInt>(packed.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  packed.resize(z.total_out);
  deflateEnd(&z);
  // Nine header bytes: data size at 0 and packed size at 4, both little-endian, then the method at
  // 8, where the vector's zero already means deflate.
  std::vector<std::uint8_t> file(9);
  StoreLE32(file.data(), 5000);
  StoreLE32(file.data() + 4, static_cast<std::uint32_t>(packed.size()));
  file.insert(file.end(), packed.begin(), packed.end());
  ZSceneBlock block;
  std::string error;
  ASSERT_TRUE(UnpackSceneFile(file.data(), file.size(), block, error)) << error;
  EXPECT_TRUE(std::equal(data.begin(), data.end(), block.Data()));
}

TEST(ZScenePackedFile, RefusesFilesThatDoNotHoldWhatTheyDeclare) {
  const std::vector<std::uint8_t> data = Sample(3000);
  const std::vector<std::uint8_t> deflated = PackSceneFile(data.data(), data.size(), true);
  const std::vector<std::uint8_t> stored = PackSceneFile(data.data(), data.size(), false);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    const char* message;
  };
  // Takes the file by value, so the source stays intact and calls can be nested to change both
  // size fields.
  auto with = [](std::vector<std::uint8_t> f, std::size_t at, std::uint32_t value) {
    StoreLE32(f.data() + at, value);
    return f;
  };
  std::vector<std::uint8_t> methodTwo = stored;
  methodTwo[8] = 2;
  std::vector<std::uint8_t> corrupt = deflated;
  // Starts at 9 to leave the header valid; the damage is in the deflate stream alone.
  for (std::size_t i = 9; i < 40; ++i) corrupt[i] ^= 0xA5;
  // The cut payload loses 5 bytes and the header takes 9, so size - 14 keeps the packed size
  // consistent and the stream itself has to fail. The damaged case has an empty message, which
  // find matches in any text, because only the refusal is fixed there.
  const std::vector<Case> cases = {
      {"shorter than the header", std::vector<std::uint8_t>(stored.begin(), stored.begin() + 8), "too short"},
      {"packed size past the file", with(stored, 4, 3001), "packed bytes"},
      {"stored, sizes differ", with(with(stored, 0, 2000), 4, 3000), "stored payload"},
      {"unknown method", methodTwo, "method byte"},
      {"deflate, declares more", with(deflated, 0, 3001), "ends before the declared 3001"},
      {"deflate, declares less", with(deflated, 0, 2999), "does not end within"},
      {"deflate, cut payload",
       with(std::vector<std::uint8_t>(deflated.begin(), deflated.end() - 5), 4,
            static_cast<std::uint32_t>(deflated.size() - 14)),
       "not valid deflate data"},
      {"deflate, damaged", corrupt, ""},
      {"deflate, huge claim", with(deflated, 0, 0x3FFFFFF0u), "cannot come from"},
      {"beyond one allocation", with(with(stored, 0, 0xFFFFFFF0u), 4, 3000), "stored payload"},
      {"beyond one allocation, deflate", with(deflated, 0, 0xFFFFFFF0u), "beyond the largest"},
  };
  for (const Case& c : cases) {
    ZSceneBlock block;
    std::string error;
    EXPECT_FALSE(UnpackSceneFile(c.file.data(), c.file.size(), block, error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    // A refused file must not leave a half-filled block behind.
    EXPECT_EQ(block.Data(), nullptr) << c.what;
  }
}

}  // namespace
}  // namespace vq
