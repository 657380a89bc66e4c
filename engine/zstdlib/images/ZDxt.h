// DXT1 and DXT3 (S3TC) block codec.
//
// A colour block is two little-endian R5G6B5 endpoints color0 and color1 (red in bits
// 11-15, green 5-10, blue 0-4) and a 32-bit index word with pixel p (p = 4 * row + column)
// in bits 2p and 2p + 1. A DXT3 block is a 64-bit alpha word (pixel p's 4-bit alpha in bits
// 4p to 4p + 3) followed by a colour block. Blocks of a level follow one another in row
// order of 4x4 tiles; width and height are rounded up to multiples of 4 for the tiling.
//
// The encoder takes canonical pixels (red bits 0-7, green 8-15, blue 16-23, alpha 24-31)
// and is deterministic: an exhaustive search over quantised endpoint pairs, channel by
// channel in order of decreasing variance. The decoder widens endpoints by shifting alone
// (red and blue << 3, green << 2, no bit replication) and produces 0xAARRGGBB words (red
// in bits 16-23, blue in bits 0-7).
#pragma once

#include <cstdint>

namespace vq {

constexpr int kDxt1BlockBytes = 8;
constexpr int kDxt3BlockBytes = 16;

// Encodes the 4x4 block at (x, y) of a canonical image `pitch` pixels wide into 8 bytes.
// In the three-colour mode, pixels with alpha below 128 get the transparent index 3.
void DXTCompressColourBlock(bool threeColourMode, int pitch, int x, int y, const std::uint32_t* pixels,
                            std::uint8_t* out);
// Encodes a DXT3 block: alpha >> 4 per pixel into bytes 0-7, the colour block in the
// four-colour mode into bytes 8-15.
void DXTCompressDXT3Block(int pitch, int x, int y, const std::uint32_t* pixels, std::uint8_t* out);

// Decodes one colour block into 4x4 0xAARRGGBB words at `out` (row stride `pitch` pixels).
// color0 > color1 selects the four-colour palette, otherwise three colours and transparent
// black; `alwaysFourColour` forces the four-colour palette (the colour half of DXT3).
void DXTDecodeColourBlock(std::uint32_t* out, const std::uint8_t* block, int pitch, bool alwaysFourColour);
// Decodes one DXT3 block: the colour half in the four-colour mode, alpha nibble * 0x11.
void DXTDecodeDXT3Block(std::uint32_t* out, const std::uint8_t* block, int pitch);

// Rounds a dimension up to a multiple of 4.
inline int DxtRoundUp4(int n) { return (n + 3) & ~3; }

}  // namespace vq
