// Font data blocks of font prims: the whole input is the block, bound as a font geom binds its
// prim's block (a copy of exactly the input's size, so that a read past it shows). A block
// that binds has every glyph found by its own code point, every kerning pair by the code points
// its key gives back (first = key >> 16, second = its low half), and a fallback glyph answered
// for code points it lacks whenever it has any glyph.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/zwindows/font/ZFontData.h"
#include "fuzz/support/VqFuzz.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  const std::vector<std::uint8_t> block(data, data + size);
  ZFontData font;
  std::string error;
  if (!font.Bind(block.empty() ? nullptr : block.data(), std::uint32_t(block.size()), error)) {
    if (error.empty() || font.IsBound() || font.GetGlyph(32) != nullptr) __builtin_trap();
    return 0;
  }
  fuzz::NoteLoaded();
  std::uint32_t sum = font.FontHeight() + font.FontMetric();
  for (const ZFontGlyph& g : font.Glyphs()) {
    if (font.FindGlyph(g.codePoint) != &g || font.GetGlyph(g.codePoint) != &g) __builtin_trap();
    sum += g.width + std::uint32_t(g.advance);
  }
  for (std::size_t i = 0; i < font.KerningKeys().size(); ++i) {
    const std::uint32_t key = font.KerningKeys()[i];
    if (FindSortedKey(font.KerningKeys().data(), font.KerningCount(), key) != int(i)) __builtin_trap();
    std::int32_t amount = 0;
    if (font.FindKerning(key >> 16, key & 0xFFFF, amount) != true || amount != font.KerningAmounts()[i])
      __builtin_trap();
    sum += std::uint32_t(amount);
  }
  for (std::uint32_t c : {0u, 32u, 65u, 0x8000u, 0xFFFDu, 0x10FFFFu, 0xFFFFFFFFu}) {
    const ZFontGlyph* g = font.GetGlyph(c);
    if ((g == nullptr) != (font.GlyphCount() == 0)) __builtin_trap();
    if (g) sum += g->height;
  }
  volatile std::uint32_t sink = sum;
  (void)sink;
  return 0;
}
