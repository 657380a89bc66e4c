// ZPictureData: the ready-made sprites of a picture, as scene data carries them in a prim's data
// block, and the in-memory arrays a window object draws from.
//
// Stored form (little-endian, read and written field by field):
//   u16 sprite count S, 2 reserved bytes,
//   S sprite records of 40 bytes {f32 x, y, z, f32 u left, u right, v top, v bottom,
//                                 f32 width, height, u32 colour ARGB},
//   u16 block count B, 2 reserved bytes,
//   B u32 prim handles (the sprite prim, and so the texture, each block is drawn with),
//   B block records of 12 bytes {u32 sprite count, u32 reserved, u32 index of the first sprite}.
// Bytes after the last block record are ignored.
//
// In memory each block record points at its first sprite, so the arrays are built once per
// read and never copied as bytes: a copy (Clone) points its blocks into its own sprites. Every
// block's index and count are checked against S, and every count against the bytes there are,
// before anything is allocated; damaged data is refused whole with a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimSprites.h"

namespace vq {

class ZPictureData {
 public:
  static constexpr std::size_t kHeaderSize = 4;       // u16 S, 2 reserved
  static constexpr std::size_t kSpriteSize = 40;
  static constexpr std::size_t kBlockHeaderSize = 4;  // u16 B, 2 reserved
  static constexpr std::size_t kPrimSize = 4;
  static constexpr std::size_t kBlockSize = 12;

  // One block as a writer describes it: its prim and its sprites, stored one after the other.
  struct BlockDesc {
    PrimRef prim = 0;
    std::vector<primsprite::ZSprite2DRecord> sprites;
  };

  ZPictureData() = default;
  ZPictureData(ZPictureData&&) = default;
  ZPictureData& operator=(ZPictureData&&) = default;
  ZPictureData(const ZPictureData&) = delete;
  ZPictureData& operator=(const ZPictureData&) = delete;

  // The stored form of `blocks` (at most 65535 sprites and blocks in all; more is a
  // programming error).
  static std::vector<std::uint8_t> Write(const std::vector<BlockDesc>& blocks);

  // Takes the stored form; false, with `error` saying what is wrong and the object left empty,
  // for damaged data.
  bool Read(const std::uint8_t* data, std::size_t size, std::string& error);
  void Clear();
  // A copy whose blocks point into its own sprites.
  ZPictureData Clone() const;

  std::uint16_t SpriteCount() const { return std::uint16_t(m_Sprites.size()); }
  std::uint16_t BlockCount() const { return std::uint16_t(m_Blocks.size()); }
  // Null when there are none.
  primsprite::ZSprite2DRecord* Sprites() { return m_Sprites.empty() ? nullptr : m_Sprites.data(); }
  const primsprite::ZSprite2DRecord* Sprites() const { return m_Sprites.empty() ? nullptr : m_Sprites.data(); }
  std::uint32_t* Prims() { return m_Prims.empty() ? nullptr : m_Prims.data(); }
  const std::uint32_t* Prims() const { return m_Prims.empty() ? nullptr : m_Prims.data(); }
  primsprite::ZSpriteBlock* Blocks() { return m_Blocks.empty() ? nullptr : m_Blocks.data(); }
  const primsprite::ZSpriteBlock* Blocks() const { return m_Blocks.empty() ? nullptr : m_Blocks.data(); }
  // The index of block b's first sprite in Sprites().
  std::uint32_t FirstSprite(std::size_t b) const { return m_First[b]; }

 private:
  void PointBlocks();

  std::vector<primsprite::ZSprite2DRecord> m_Sprites;
  std::vector<std::uint32_t> m_Prims;
  std::vector<primsprite::ZSpriteBlock> m_Blocks;
  std::vector<std::uint32_t> m_First;
};

}  // namespace vq
