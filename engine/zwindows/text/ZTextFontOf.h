// A font geom seen through the interface text layout reads fonts by.
#pragma once

#include "engine/zwindows/font/ZFONT.h"
#include "engine/zwindows/text/ZTextLayout.h"

namespace vq {

class ZTextFontOf final : public ZTextFontSource {
 public:
  explicit ZTextFontOf(const ZFONT& font) : m_font(font) {}
  const ZFontGlyph* Glyph(std::uint32_t codePoint) const override { return m_font.GetGlyph(codePoint); }
  std::int32_t Kerning(std::uint32_t first, std::uint32_t second) const override {
    return m_font.GetKerning(first, second);
  }

 private:
  const ZFONT& m_font;
};

}  // namespace vq
