// ZFONT: the interface text objects lay text out with: glyph metrics by code point, the font's
// line height and further metric, and the kerning of glyph pairs. A font is a window object
// placed (hidden) in a menu or HUD scene; it has no body of its own: ZTTFONT reads its tables
// from a font prim. Registered without a factory (no scene makes a bare ZFONT).
#pragma once

#include <cstdint>

#include "engine/zwindows/font/ZFontData.h"
#include "engine/zwindows/objects/ZWINOBJ.h"

namespace vq {

class ZFONT : public ZWINOBJ {
  VQ_GEOM_CLASS(ZFONT)

 public:
  static constexpr std::int32_t kClassConstant = 0x20002F;

  // --- The font's operations (in their slot order)
  // The further metric of the font (the tool writes the ascent in pixels).
  virtual std::uint32_t GetFontMetric() const = 0;
  // The glyph of the code point, else the space's, else the font's first; null only for a
  // font without glyphs.
  virtual const ZFontGlyph* GetGlyph(std::uint32_t codePoint) const = 0;
  // Pixels: one text line of the menu layout.
  virtual std::uint32_t GetFontHeight() const = 0;
  // GetGlyph is not null: true for every code point of a font with any glyph.
  virtual bool HasGlyph(std::uint32_t codePoint) const = 0;
  // Pixels to take off the pen between the two glyphs; 0 for a pair the font does not list.
  virtual std::int32_t GetKerning(std::uint32_t first, std::uint32_t second) const = 0;
};

}  // namespace vq
