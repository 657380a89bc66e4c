// Tagged text layout: UTF-8 text carrying angle-bracket tags (colours, up to six fonts, widths,
// indents, justification, column blocks, line and kerning adjustments, capitals, tab stops,
// conditional text, pictures the text flows around, comments and escapes) laid out into glyph
// placements. The pure part of ZSIMPLEHTML: fonts and pictures come through small interfaces.
//
// Coordinates are pixels: x to the right from 0, y the line top, downwards from 0. Runs of
// blanks in the text collapse into one space; only the TAB and BR tags make tabs and breaks.
// Every layout state stack holds at most kTaggedStackDepth values: a deeper push is an error,
// a pop of the last entry leaves it in place. A markup error ends the layout with a message
// (error filled, no placements); nothing the text holds can overrun a buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/zwindows/text/ZTextLayout.h"

namespace vq {

constexpr int kTaggedMaxFonts = 6;
constexpr int kTaggedStackDepth = 16;
constexpr int kTaggedMaxLineWords = 128;
constexpr int kTaggedMaxLineGlyphs = 254;
// The code point an unknown or unterminated tag yields; fonts draw it with their fallback.
constexpr std::uint32_t kTaggedBadTag = 0xFFFFFFFFu;

// Justification values of the JUST tag.
constexpr std::uint32_t kJustifyLeft = 1;
constexpr std::uint32_t kJustifyRight = 2;
constexpr std::uint32_t kJustifyCentre = 4;
constexpr std::uint32_t kJustifyFill = 2048;

// The pictures an IMG tag names.
class ZTaggedPictureSource {
 public:
  virtual ~ZTaggedPictureSource() = default;
  // The size in pixels of the picture at path; false when there is none.
  virtual bool Find(const char* path, float& width, float& height) = 0;
  // Shows the picture with its top left corner at (left, top) of the text.
  virtual void Place(const char* path, float left, float top) = 0;
};

struct ZTaggedGlyph {
  std::uint32_t colour = 0;       // ARGB
  const ZFontGlyph* glyph = nullptr;
  std::uint32_t codePoint = 0;
  std::uint8_t font = 0;          // index into the font set
  float x = 0.0f;                 // pen x of the glyph
  float y = 0.0f;                 // line top
};

struct ZTaggedTextLayout {
  std::vector<ZTaggedGlyph> glyphs;
  std::string error;              // the message of a failed layout; empty on success
  int lines = 0;                  // the line counter at the end
};

// Lays text out with fonts[0..fontCount) (fontCount <= 6, none null); pictures may be null (an
// IMG tag then places nothing). False with out.error set when the markup is in error.
bool LayoutTaggedText(const ZTextFontSource* const* fonts, int fontCount, const char* text,
                      ZTaggedPictureSource* pictures, ZTaggedTextLayout& out);

// The upper case of a Latin-1 letter (a-z, the accented letters, y with diaeresis to U+0178);
// any other code point unchanged. A table of our own: no locale is consulted.
std::uint32_t TaggedUpperCase(std::uint32_t codePoint);

// Sprite records of the placements (as ZCHAROBJ lays glyphs out: icon glyphs white) into
// sprites[] and their page textures into textures[]; both hold out.glyphs.size() entries.
void TaggedGlyphsToSprites(const ZTaggedTextLayout& layout, primsprite::ZSprite2DRecord* sprites,
                           std::uint32_t* textures, std::int64_t& iconTexture);

}  // namespace vq
