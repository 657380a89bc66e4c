// Tagged text: the whole input is the text, laid out with a fixed set of two fonts and one
// picture ("pic", 20 x 30 pixels). A layout either succeeds without a message, its glyphs no
// more than the text's bytes plus the comment message, every glyph from the set; or it fails
// with a message and no glyph.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/zwindows/text/ZTaggedText.h"
#include "fuzz/support/VqFuzz.h"

using namespace vq;

namespace {

// Letters and digits advance 8 (the second font 12), the space 5 with lines of 30 pixels;
// (a, v) kerns by 2. Any other code point answers with the space.
class FixedFont final : public ZTextFontSource {
 public:
  explicit FixedFont(std::int8_t advance) {
    for (std::uint32_t c = 0; c < 128; ++c) {
      ZFontGlyph& g = m_glyphs[c];
      g.codePoint = c;
      g.texture = 1;
      g.width = c == ' ' ? 0 : 6;
      g.height = c == ' ' ? 0 : 10;
      g.advance = c == ' ' ? 5 : advance;
      g.lineBase = 20;
    }
  }
  const ZFontGlyph* Glyph(std::uint32_t cp) const override { return &m_glyphs[cp < 128 ? cp : 32]; }
  std::int32_t Kerning(std::uint32_t first, std::uint32_t second) const override {
    return first == 'a' && second == 'v' ? 2 : 0;
  }

 private:
  ZFontGlyph m_glyphs[128];
};

class FixedPictures final : public ZTaggedPictureSource {
 public:
  bool Find(const char* path, float& width, float& height) override {
    if (std::strcmp(path, "pic") != 0) return false;
    width = 20.0f;
    height = 30.0f;
    return true;
  }
  void Place(const char*, float, float) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FixedFont first(8), second(12);
  const ZTextFontSource* fonts[2] = {&first, &second};
  const std::string text(reinterpret_cast<const char*>(data), size);  // stops at a NUL, as a text does
  FixedPictures pictures;
  ZTaggedTextLayout laid;
  if (!LayoutTaggedText(fonts, 2, text.c_str(), &pictures, laid)) {
    if (laid.error.empty() || !laid.glyphs.empty()) __builtin_trap();
    return 0;
  }
  if (!laid.error.empty() || laid.glyphs.size() > std::strlen(text.c_str()) + 32) __builtin_trap();
  float sum = 0.0f;
  for (const ZTaggedGlyph& g : laid.glyphs) {
    if (g.glyph != first.Glyph(g.codePoint) && g.glyph != second.Glyph(g.codePoint)) __builtin_trap();
    sum += g.x + g.y;
  }
  fuzz::NoteLoaded();
  return sum == 12345.678f ? 1 : 0;
}
