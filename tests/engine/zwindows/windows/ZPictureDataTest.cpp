/*
 * Checks the byte form of picture data and its reading back. Write lays out a sprite table, a prim
 * list and block records, and Read rebuilds them with each block pointing into one shared sprite
 * array. The tests pin the byte offsets of a four-sprite example, then the round trip, a clone and
 * an empty picture. The last test damages a good buffer in one place at a time and expects an
 * empty picture.
 */
#include "engine/zwindows/windows/ZPictureData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"

namespace vq {
namespace {

using primsprite::ZSprite2DRecord;

// The four texture coordinates all differ, so mixing up two of them on the way through the bytes
// shows.
ZSprite2DRecord Sprite(float x, float y, float w, float h, std::uint32_t colour) {
  ZSprite2DRecord s;
  s.position = {x, y, 0.5f};
  s.uLeft = 0.25f;
  s.uRight = 0.75f;
  s.vTop = 1.0f;
  s.vBottom = 0.5f;
  s.width = w;
  s.height = h;
  s.colour = colour;
  return s;
}

// Two blocks: three sprites on prim 7, one on prim 9.
std::vector<ZPictureData::BlockDesc> TwoBlocks() {
  // Uneven blocks make the indexing visible: block 1 starts at sprite 3, which is neither its
  // block number nor its own count.
  return {{7, {Sprite(0, 0, 16, 8, 0xFF102030u), Sprite(16, 0, 16, 8, 0xFF405060u), Sprite(32, 0, 4, 4, 0x80FFFFFFu)}},
          {9, {Sprite(-8, 12, 32, 32, 0xFFABCDEFu)}}};
}

bool SameSprite(const ZSprite2DRecord& a, const ZSprite2DRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ZPictureDataTest, StoredFormLiesFieldByFieldLittleEndian) {
  const std::vector<std::uint8_t> bytes = ZPictureData::Write(TwoBlocks());
  // 4 + 4 x 40 sprites, 4 for the block count, 2 prims, 2 block records.
  ASSERT_EQ(bytes.size(), 4u + 160u + 4u + 8u + 24u);
  EXPECT_EQ(LoadLE16(bytes.data()), 4);
  // Sprite 1 (second of block 0): x at 0, u right at 16, height at 32, colour at 36.
  const std::uint8_t* s1 = bytes.data() + 4 + 40;
  EXPECT_EQ(LoadLEFloat(s1), 16.0f);
  EXPECT_EQ(LoadLEFloat(s1 + 16), 0.75f);
  EXPECT_EQ(LoadLEFloat(s1 + 32), 8.0f);
  EXPECT_EQ(LoadLE32(s1 + 36), 0xFF405060u);
  EXPECT_EQ(LoadLE16(bytes.data() + 164), 2);
  EXPECT_EQ(LoadLE32(bytes.data() + 168), 7u);
  EXPECT_EQ(LoadLE32(bytes.data() + 172), 9u);
  // Block records {count, reserved, first sprite}.
  EXPECT_EQ(LoadLE32(bytes.data() + 176), 3u);
  EXPECT_EQ(LoadLE32(bytes.data() + 184), 0u);
  // The second record starts 12 bytes on, at 188, and its first-sprite index lies 8 bytes into it,
  // at 196.
  EXPECT_EQ(LoadLE32(bytes.data() + 188), 1u);
  EXPECT_EQ(LoadLE32(bytes.data() + 196), 3u);
}

TEST(ZPictureDataTest, ReadPointsEachBlockAtItsSprites) {
  const auto blocks = TwoBlocks();
  const std::vector<std::uint8_t> bytes = ZPictureData::Write(blocks);
  ZPictureData picture;
  std::string error;
  ASSERT_TRUE(picture.Read(bytes.data(), bytes.size(), error)) << error;
  ASSERT_EQ(picture.SpriteCount(), 4);
  ASSERT_EQ(picture.BlockCount(), 2);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    EXPECT_EQ(picture.Prims()[b], blocks[b].prim);
    ASSERT_EQ(picture.Blocks()[b].count, blocks[b].sprites.size());
    const auto* records = static_cast<const ZSprite2DRecord*>(picture.Blocks()[b].records);
    EXPECT_EQ(records, picture.Sprites() + picture.FirstSprite(b));
    for (std::size_t i = 0; i < blocks[b].sprites.size(); ++i)
      EXPECT_TRUE(SameSprite(records[i], blocks[b].sprites[i])) << "block " << b << " sprite " << i;
  }

  // A copy draws from its own sprites; changing it leaves the original alone.
  ZPictureData copy = picture.Clone();
  auto* copied = static_cast<ZSprite2DRecord*>(copy.Blocks()[1].records);
  EXPECT_EQ(copied, copy.Sprites() + 3);
  copied->colour = 0;
  EXPECT_EQ(picture.Sprites()[3].colour, 0xFFABCDEFu);

  // An empty picture (no sprites, no blocks) is valid and draws nothing.
  const std::vector<std::uint8_t> empty = ZPictureData::Write({});
  // The picture still holds four sprites from the read above, so this also shows that a new read
  // replaces the old content.
  ASSERT_TRUE(picture.Read(empty.data(), empty.size(), error)) << error;
  EXPECT_EQ(picture.BlockCount(), 0);
  EXPECT_EQ(picture.Blocks(), nullptr);
}

// The good buffer is 200 bytes long with 4 sprites. Five sprites would need 4 + 200 bytes for the
// table alone, and a count of 2 from index 3 ends at 5. A count of 0xFFFFFFFF plus index 3 wraps
// to 2 in 32 bits, so a check of the plain 32-bit sum would let it through.
TEST(ZPictureDataTest, DamagedDataIsRefusedWhole) {
  const std::vector<std::uint8_t> good = ZPictureData::Write(TwoBlocks());
  const std::size_t record1 = 176 + 12;  // block 1's record
  struct Case {
    const char* what;
    std::size_t cut;  // keep this many bytes (0: all)
    std::size_t at;   // then store `value` here (0: nothing)
    std::uint32_t value;
  } const cases[] = {
      {"no sprite count", 3, 0, 0},
      {"sprites cut short", 100, 0, 0},
      {"no block count", 165, 0, 0},
      {"prims cut short", 170, 0, 0},
      {"block records cut short", good.size() - 1, 0, 0},
      {"sprite count beyond the data", 0, 0, 5},
      {"block count beyond the data", 0, 164, 3},
      {"index + count beyond the sprites", 0, record1, 2},
      {"count beyond the sprites", 0, record1 - 12, 5},
      {"index beyond the sprites", 0, record1 + 8, 5},
      {"count that wraps with its index", 0, record1, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    if (c.cut) bytes.resize(c.cut);
    // The value, not the offset, decides whether anything is stored, since offset 0 is the sprite
    // count itself. The counts at 0 and 164 are patched as 16 bits, the block record fields as 32.
    if (c.value) {
      if (c.at == 0 || c.at == 164)
        StoreLE16(bytes.data() + c.at, std::uint16_t(c.value));
      else
        StoreLE32(bytes.data() + c.at, c.value);
    }
    ZPictureData picture;
    std::string error;
    // A failed read leaves nothing of an earlier one behind.
    ASSERT_TRUE(picture.Read(good.data(), good.size(), error));
    EXPECT_FALSE(picture.Read(bytes.data(), bytes.size(), error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(picture.SpriteCount(), 0) << c.what;
    EXPECT_EQ(picture.BlockCount(), 0) << c.what;
  }
}

}  // namespace
}  // namespace vq
