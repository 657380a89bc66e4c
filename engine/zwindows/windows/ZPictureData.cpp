/*
 * Converts sprite pictures between a packed byte form and the arrays that drawing uses. Write lays
 * the blocks' sprites end to end and notes where each block starts; Read checks the sizes and
 * block ranges first, then fills the arrays. The block records hold raw pointers into the sprite
 * array, so Read and Clone both finish with PointBlocks, which rebuilds those pointers from the
 * stored first indexes.
 */
#include "engine/zwindows/windows/ZPictureData.h"

#include <cassert>
#include <cstring>

#include "common/basic/ZByteOrder.h"

namespace vq {

namespace {

using primsprite::ZSprite2DRecord;

// Goes through the float's bit pattern, so the value survives exactly; memcpy avoids the aliasing
// trouble of a pointer cast.
void StoreFloat(std::uint8_t* p, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  StoreLE32(p, bits);
}

void StoreSprite(std::uint8_t* p, const ZSprite2DRecord& s) {
  // This order is the stored order and must match the offsets in LoadSprite: nine floats fill
  // bytes 0 to 35 and the colour follows at 36.
  const float fields[9] = {s.position.x, s.position.y, s.position.z, s.uLeft, s.uRight,
                           s.vTop,       s.vBottom,    s.width,      s.height};
  for (int i = 0; i < 9; ++i) StoreFloat(p + 4 * i, fields[i]);
  StoreLE32(p + 36, s.colour);
}

ZSprite2DRecord LoadSprite(const std::uint8_t* p) {
  ZSprite2DRecord s;
  s.position.x = LoadLEFloat(p);
  s.position.y = LoadLEFloat(p + 4);
  s.position.z = LoadLEFloat(p + 8);
  s.uLeft = LoadLEFloat(p + 12);
  s.uRight = LoadLEFloat(p + 16);
  s.vTop = LoadLEFloat(p + 20);
  s.vBottom = LoadLEFloat(p + 24);
  s.width = LoadLEFloat(p + 28);
  s.height = LoadLEFloat(p + 32);
  s.colour = LoadLE32(p + 36);
  return s;
}

}  // namespace

std::vector<std::uint8_t> ZPictureData::Write(const std::vector<BlockDesc>& blocks) {
  std::size_t spriteCount = 0;
  for (const BlockDesc& b : blocks) spriteCount += b.sprites.size();
  assert(spriteCount <= 0xFFFF && blocks.size() <= 0xFFFF);
  // Two blocks of 2 and 1 sprites give blocksAt 4 + 3 * 40 = 124, primsAt 128, recordsAt 136 and a
  // total of 136 + 2 * 12 = 160 bytes.
  const std::size_t blocksAt = kHeaderSize + spriteCount * kSpriteSize;
  const std::size_t primsAt = blocksAt + kBlockHeaderSize;
  const std::size_t recordsAt = primsAt + blocks.size() * kPrimSize;
  // The zero fill supplies the reserved bytes, which nothing below writes.
  std::vector<std::uint8_t> out(recordsAt + blocks.size() * kBlockSize, 0);
  StoreLE16(out.data(), std::uint16_t(spriteCount));
  StoreLE16(out.data() + blocksAt, std::uint16_t(blocks.size()));
  std::uint32_t first = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    for (std::size_t i = 0; i < blocks[b].sprites.size(); ++i)
      StoreSprite(out.data() + kHeaderSize + (first + i) * kSpriteSize, blocks[b].sprites[i]);
    StoreLE32(out.data() + primsAt + b * kPrimSize, blocks[b].prim);
    std::uint8_t* record = out.data() + recordsAt + b * kBlockSize;
    StoreLE32(record, std::uint32_t(blocks[b].sprites.size()));
    // A running total of the sprites before this block: 0 and then 2 for blocks of 2 and 1
    // sprites.
    StoreLE32(record + 8, first);
    first += std::uint32_t(blocks[b].sprites.size());
  }
  return out;
}

bool ZPictureData::Read(const std::uint8_t* data, std::size_t size, std::string& error) {
  // Clearing first means each refusal below leaves the object empty, since the arrays are filled
  // only after the last check.
  Clear();
  if (!data || size < kHeaderSize) {
    error = "picture data of " + std::to_string(size) + " bytes is shorter than its sprite count";
    return false;
  }
  const std::size_t spriteCount = LoadLE16(data);
  const std::size_t blocksAt = kHeaderSize + spriteCount * kSpriteSize;
  if (size < blocksAt + kBlockHeaderSize) {
    error = "picture data of " + std::to_string(size) + " bytes cannot hold its " + std::to_string(spriteCount) +
            " sprites and its block count";
    return false;
  }
  const std::size_t blockCount = LoadLE16(data + blocksAt);
  const std::size_t primsAt = blocksAt + kBlockHeaderSize;
  const std::size_t recordsAt = primsAt + blockCount * kPrimSize;
  if (size < recordsAt + blockCount * kBlockSize) {
    error = "picture data of " + std::to_string(size) + " bytes cannot hold its " + std::to_string(blockCount) +
            " blocks";
    return false;
  }
  // Every block must lie inside the sprites before anything is taken.
  for (std::size_t b = 0; b < blockCount; ++b) {
    const std::uint8_t* record = data + recordsAt + b * kBlockSize;
    const std::uint32_t count = LoadLE32(record);
    const std::uint32_t index = LoadLE32(record + 8);
    // Testing the index first keeps the subtraction from wrapping, and subtracting avoids an index
    // + count sum that could overflow 32 bits. With 3 sprites, index 2 and count 2 fails because 2
    // > 1, while index 3 with count 0 passes. Blocks may overlap or leave sprites unused.
    if (index > spriteCount || count > spriteCount - index) {
      error = "picture block " + std::to_string(b) + " (sprites " + std::to_string(index) + " + " +
              std::to_string(count) + ") reaches past the " + std::to_string(spriteCount) + " sprites";
      return false;
    }
  }
  m_Sprites.reserve(spriteCount);
  for (std::size_t i = 0; i < spriteCount; ++i) m_Sprites.push_back(LoadSprite(data + kHeaderSize + i * kSpriteSize));
  m_Prims.resize(blockCount);
  m_Blocks.resize(blockCount);
  m_First.resize(blockCount);
  for (std::size_t b = 0; b < blockCount; ++b) {
    const std::uint8_t* record = data + recordsAt + b * kBlockSize;
    m_Prims[b] = LoadLE32(data + primsAt + b * kPrimSize);
    m_Blocks[b].count = LoadLE32(record);
    m_Blocks[b].reserved = LoadLE32(record + 4);
    m_First[b] = LoadLE32(record + 8);
  }
  // Has to wait until m_Sprites is complete and m_First is filled, as it takes addresses from
  // both.
  PointBlocks();
  return true;
}

void ZPictureData::Clear() {
  m_Sprites.clear();
  m_Prims.clear();
  m_Blocks.clear();
  m_First.clear();
}

ZPictureData ZPictureData::Clone() const {
  ZPictureData copy;
  copy.m_Sprites = m_Sprites;
  copy.m_Prims = m_Prims;
  copy.m_Blocks = m_Blocks;
  copy.m_First = m_First;
  // The copied block records still point into the source's sprites until this call; without it
  // they would dangle once the source changed or went away.
  copy.PointBlocks();
  return copy;
}

// Needed after anything that gives m_Sprites a new buffer. A move does not need it, because a
// moved vector keeps its buffer and so the addresses stay valid.
void ZPictureData::PointBlocks() {
  for (std::size_t b = 0; b < m_Blocks.size(); ++b) m_Blocks[b].records = m_Sprites.data() + m_First[b];
}

}  // namespace vq
