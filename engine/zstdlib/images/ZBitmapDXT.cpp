// The block-compressed bitmap kinds over the DXT codec.
#include <cstring>

#include "engine/zstdlib/images/ZBitmap.h"
#include "engine/zstdlib/images/ZBitmapBytes.h"
#include "engine/zstdlib/images/ZDxt.h"

namespace vq {

namespace {

// Decoded DXT pixels are 0xAARRGGBB words.
const std::uint32_t kDecodedMasks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};

// Counts 4x4 blocks, rounding each side up on its own, so a 5x3 level takes 2 x 1 = 2 blocks and a
// 1x1 level still takes a whole one. A negative side counts as 0, and the product is formed in 64
// bits so that large sides cannot wrap it.
inline std::uint64_t BlockCount(int width, int height) {
  return static_cast<std::uint64_t>(DxtRoundUp4(width < 0 ? 0 : width) / 4) *
         static_cast<std::uint64_t>(DxtRoundUp4(height < 0 ? 0 : height) / 4);
}

}  // namespace

// Walks the blocks row by row, left to right, the order in which EncodeLevel writes them. `out`
// needs room for the rounded-up size, not the level's own: a 5x3 level fills 8x4 = 32 words.
bool ZBitmapDXT::DecodeLevel(std::uint32_t* out, int level) const {
  const ZBitmapLevel* l = ReadableLevel(level);
  if (!l || !out) return false;
  int w4 = DxtRoundUp4(l->width);
  int h4 = DxtRoundUp4(l->height);
  const std::uint8_t* block = l->data;
  for (int by = 0; by < h4; by += 4)
    for (int bx = 0; bx < w4; bx += 4) {
      // The rounded width is also the pitch between the block's four pixel rows, so neighbouring
      // blocks interleave in `out` instead of overwriting each other.
      DecodeOneBlock(out + static_cast<std::size_t>(by) * w4 + bx, block, w4);
      block += BlockBytes();
    }
  return true;
}

// Decodes the whole level into scratch and copies from there, because a block can only be unpacked
// as a unit. A request larger than the level still succeeds; the pixels of `out` beyond the level
// are left untouched.
bool ZBitmapDXT::GetPixels32(std::uint32_t* out, int, int, int w, int h, int outPitch, int level) const {
  const ZBitmapLevel* l = ReadableLevel(level);
  if (!l || !out || w < 0 || h < 0) return false;
  int w4 = DxtRoundUp4(l->width);
  ScratchPixels decoded(static_cast<std::size_t>(w4) * DxtRoundUp4(l->height));
  if (!DecodeLevel(decoded.data, level)) return false;
  // The whole level from its top-left corner, as far as the caller's rectangle reaches.
  int rows = h < l->height ? h : l->height;
  int cols = w < l->width ? w : l->width;
  // Source rows lie w4 words apart while destination rows lie outPitch bytes apart, so each row is
  // copied separately. With a level 5 pixels wide, row 1 starts at decoded word 8.
  for (int r = 0; r < rows; ++r)
    std::memcpy(reinterpret_cast<std::uint8_t*>(out) + static_cast<std::ptrdiff_t>(r) * outPitch,
                decoded.data + static_cast<std::size_t>(r) * w4, 4 * static_cast<std::size_t>(cols));
  return true;
}

// Unlike GetPixels32 this honours the rectangle's position and rejects one that leaves the level.
// The full level is decoded on each call, however small the rectangle, so one large request is
// cheaper than many small ones.
bool ZBitmapDXT::ConvertRect(const ZBitmapConvertRequest& request, int level) const {
  const ZBitmapLevel* l = ReadableLevel(level);
  if (!l || !request.dest || !RectInside(*l, request.x, request.y, request.width, request.height)) return false;
  if (request.pixelBits != 16 && request.pixelBits != 32) return false;
  int w4 = DxtRoundUp4(l->width);
  ScratchPixels decoded(static_cast<std::size_t>(w4) * DxtRoundUp4(l->height));
  if (!DecodeLevel(decoded.data, level)) return false;
  for (int r = 0; r < request.height; ++r)
    StoreConvertedRow(request, r, decoded.data + static_cast<std::size_t>(request.y + r) * w4 + request.x,
                      kDecodedMasks);
  return true;
}

bool ZBitmapDXT::ReadConvertRow(const ZBitmapLevel&, int, int, int, std::uint32_t*, const std::uint32_t**) const {
  return false;  // ConvertRect decodes whole levels instead
}

bool ZBitmapDXT::Swizzle() {
  // Blocks are not pixels; compressed levels are never swizzled.
  return false;
}

// Packs the level block by block into scratch and hands it to SetLevel. Both sides must be
// positive and `pixels` must hold width * height words without row padding. `dxt1` decides whether
// low alpha may select the three-colour mode.
void ZBitmapDXT::EncodeLevel(int level, int width, int height, const std::uint32_t* pixels, bool dxt1) {
  std::uint64_t blocks = BlockCount(width, height);
  std::uint64_t size = blocks * static_cast<std::uint64_t>(BlockBytes());
  ScratchBytes data(size);
  std::uint8_t* out = data.data;
  std::uint32_t tile[16];
  for (int by = 0; by < height; by += 4) {
    for (int bx = 0; bx < width; bx += 4) {
      bool threeColour = false;
      // A block reaching past the image repeats its last row and column.
      for (int r = 0; r < 4; ++r) {
        // With height 5, the second row of blocks starts at by = 4 and takes row 4 for all four
        // tile rows, so nothing is read past the image.
        int sy = by + r < height ? by + r : height - 1;
        for (int c = 0; c < 4; ++c) {
          int sx = bx + c < width ? bx + c : width - 1;
          std::uint32_t px = pixels[static_cast<std::size_t>(sy) * width + sx];
          tile[r * 4 + c] = px;
          if ((px >> 24) < 128) threeColour = true;
        }
      }
      // The tile's alpha test counts for DXT1 alone; DXT3 has its own encoder call, which takes no
      // mode flag.
      EncodeOneBlock(tile, out, dxt1 && threeColour);
      out += BlockBytes();
    }
  }
  // Must be a copy: the scratch buffer is released when this method returns.
  SetLevel(data.data, static_cast<std::uint32_t>(size), width, height, level, true);
}

// --- ZBitmapDXT1 ---------------------------------------------------------------------------

ZBitmapDXT1::ZBitmapDXT1() : ZBitmapDXT(kBitmapTagDXT1) {}

// 8 bytes per block, in step with BlockBytes, which EncodeLevel and DecodeLevel use to advance. A
// 5x3 level needs 16 bytes.
std::uint64_t ZBitmapDXT1::LevelBytes(int width, int height) const { return BlockCount(width, height) * 8; }

void ZBitmapDXT1::SetLevelFromPixels32(int level, int width, int height, const std::uint32_t* pixels) {
  EncodeLevel(level, width, height, pixels, true);
}

void ZBitmapDXT1::DecodeBlock(std::uint32_t* out, const std::uint8_t* block, int pitch) {
  DXTDecodeColourBlock(out, block, pitch, false);
}

void ZBitmapDXT1::DecodeOneBlock(std::uint32_t* out, const std::uint8_t* block, int pitch) const {
  DecodeBlock(out, block, pitch);
}

void ZBitmapDXT1::EncodeOneBlock(const std::uint32_t* block4x4, std::uint8_t* out, bool threeColour) const {
  DXTCompressColourBlock(threeColour, 4, 0, 0, block4x4, out);
}

// --- ZBitmapDXT3 ---------------------------------------------------------------------------

ZBitmapDXT3::ZBitmapDXT3() : ZBitmapDXT(kBitmapTagDXT3) {}

// 16 bytes per block, so a 5x3 level needs 32 bytes, twice the DXT1 size.
std::uint64_t ZBitmapDXT3::LevelBytes(int width, int height) const { return BlockCount(width, height) * 16; }

void ZBitmapDXT3::SetLevelFromPixels32(int level, int width, int height, const std::uint32_t* pixels) {
  EncodeLevel(level, width, height, pixels, false);
}

void ZBitmapDXT3::DecodeBlock(std::uint32_t* out, const std::uint8_t* block, int pitch) {
  DXTDecodeDXT3Block(out, block, pitch);
}

void ZBitmapDXT3::DecodeOneBlock(std::uint32_t* out, const std::uint8_t* block, int pitch) const {
  DecodeBlock(out, block, pitch);
}

// The mode argument goes unused; EncodeLevel passes false for this kind in any case.
void ZBitmapDXT3::EncodeOneBlock(const std::uint32_t* block4x4, std::uint8_t* out, bool) const {
  DXTCompressDXT3Block(4, 0, 0, block4x4, out);
}

}  // namespace vq
