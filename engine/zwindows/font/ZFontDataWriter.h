// Writes font data blocks (ZFontData.h) field by field, little-endian: for the font tool, the
// tests, the fuzz seeds and the benchmarks. Glyphs are written in code point order and kerning
// pairs in unsigned key order, whatever order they were given in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/zwindows/font/ZFontData.h"

namespace vq {

struct ZFontKerningPair {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  std::int32_t amount = 0;
};

struct ZFontDataDesc {
  std::uint32_t headerWords[2] = {0, 0};  // bytes 0-7, the writer's own
  std::uint32_t fontHeight = 0;
  std::uint32_t fontMetric = 0;
  std::vector<ZFontGlyph> glyphs;
  std::vector<ZFontKerningPair> kerning;
};

// The block; false with `error` when two glyphs share a code point or two pairs share a key
// (pairs of code points above 0xFFFF can: the key keeps 32 of their 42 bits).
bool WriteFontData(const ZFontDataDesc& desc, std::vector<std::uint8_t>& out, std::string& error);

}  // namespace vq
