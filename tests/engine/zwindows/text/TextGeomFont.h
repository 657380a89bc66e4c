// A font geom over a table for the text object tests: letters on one glyph page, digits on
// another, an icon glyph on a third; registered as a test class under ZFONT.
#pragma once

#include <cstdint>

#include "engine/zwindows/font/ZFONT.h"
#include "tests/engine/zwindows/text/TextTestFont.h"

namespace vq::testing_text {

constexpr std::uint32_t kLetters = 3;  // glyph page textures
constexpr std::uint32_t kDigits = 4;
constexpr std::uint32_t kIcons = 5;
constexpr std::uint32_t kIcon = 0xE000;  // the icon glyph's code point
constexpr std::int32_t kTableFontConstant = 0x7E20002F;

class TableFontGeom final : public ZFONT {
  VQ_GEOM_CLASS(TableFontGeom)

 public:
  // The standard table font (ZTableFont::Standard) with its pages split, the icon, and the
  // pair (a, v) kerned by 2.
  TableFontGeom();
  std::uint32_t GetFontMetric() const override { return 12; }
  const ZFontGlyph* GetGlyph(std::uint32_t cp) const override { return table.Glyph(cp); }
  std::uint32_t GetFontHeight() const override { return 15; }
  bool HasGlyph(std::uint32_t cp) const override { return GetGlyph(cp) != nullptr; }
  std::int32_t GetKerning(std::uint32_t first, std::uint32_t second) const override {
    return table.Kerning(first, second);
  }
  ZTableFont table;
};

}  // namespace vq::testing_text
