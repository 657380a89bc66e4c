// The font builder of `vqtool font build`: rasterises the glyphs of a TrueType or OpenType font
// with FreeType at one pixel size into glyph pages and writes the font data block a font prim
// carries (engine/zwindows/font/ZFontData.h) and the texture data holding the pages (the block
// `vqtool tex build` writes). Only the tools link FreeType; the engine reads the results.
//
// Pages are 128 x 128 RGBA textures, white with the glyph's coverage in alpha, so that a text
// object's colour tints them; one texel is 1/128 of the page, the unit of a glyph record's
// texture coordinates, which reach 127/128 at most: glyphs are placed inside the first 127
// rows and columns. v runs down the page image from its first row, and a sprite shows vTop at
// its lower edge: a glyph's vTop is the row below its last (y + height), its vBottom its first
// row (y). Page k has texture id firstTexture + k.
//
// Header words 0 and 4 of the block hold the pixel size asked for and the page count; the
// font height is the face's line spacing and the further metric its ascent, in pixels. Every
// glyph's line height base is the line spacing / 1.5, so that a text line is as high as the
// face's. Kerning amounts come from the face's kerning table, as the distance to remove
// between the two glyphs (FreeType's negative kerning becomes a positive amount).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/vqtool/render/VqTexDescription.h"

namespace vq::tool {

struct VqFontBuildOptions {
  int pixelSize = 16;              // kMinPixelSize .. kMaxPixelSize
  std::uint32_t firstTexture = 1;  // texture id of the first page, 1 .. 2047
  std::vector<std::uint32_t> codePoints;  // empty: DefaultFontCodePoints()
};

struct VqFontBuildResult {
  std::vector<std::uint8_t> fontData;  // the font prim's block
  std::vector<std::uint8_t> textures;  // texture data holding the pages
  std::vector<TexBlockEntry> pageEntries;  // the pages as entries of texture data
  std::vector<TexImage> pages;
  std::vector<std::uint32_t> missing;  // code points asked for that the face has no glyph for
  std::uint32_t kerningPairs = 0;
};

constexpr int kMinPixelSize = 6;
constexpr int kMaxPixelSize = 64;
constexpr int kFontPageSize = 128;

// Printable ASCII, Latin-1, a few punctuation marks and signs, the "fi" and "fl" ligatures
// (U+FB01, U+FB02) and the replacement character (U+FFFD).
std::vector<std::uint32_t> DefaultFontCodePoints();
// "32-126,0xA0-0xFF,8364": ranges and single code points, decimal or 0x hexadecimal, each
// from 1 to 0x10FFFF; false with `error`.
bool ParseFontCodePoints(const std::string& text, std::vector<std::uint32_t>& out, std::string& error);

// False with `error` when FreeType cannot read the face, the options are out of range, no code
// point has a glyph, a glyph does not fit the record's fields or a page, or the pages would
// run past texture id 2047.
bool BuildFont(const std::vector<std::uint8_t>& fontFile, const VqFontBuildOptions& options,
               VqFontBuildResult& result, std::string& error);

// Adds texture entries to a built texture-data block (the block `vqtool tex build` writes);
// false with `error` when the block's texture table is damaged or an entry's slot is taken.
bool AddTexBlockEntries(std::vector<std::uint8_t>& block, const std::vector<TexBlockEntry>& entries,
                        std::string& error);

}  // namespace vq::tool
