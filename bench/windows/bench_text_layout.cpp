// Text layout and word wrap: 64-character HUD strings and a 4 KB paragraph laid out into glyph
// sprites as a wrapped text line does it (wrap to a width, count the glyphs, lay them out, sort
// the sprites by glyph page), against HarfBuzz shaping the same text with libunibreak finding
// its line-break opportunities and a greedy fill of the shaped advances into the same width.
//
// Both sides read the same DejaVu Sans at 16 pixels. Ours reads it as a text object does, from
// font data (glyph records by code point, kerning pairs by key, both searched by bisection)
// written before timing with advances from HarfBuzz's own font and kerning pairs from shaping
// every pair of printable ASCII characters with HarfBuzz. The anchor is used
// its normal way: one hb_buffer reused, the font made through hb_face and hb_font from the file's
// blob, default features (kerning on).
//
// The anchor does more: shaping runs the font's lookup tables (kerning, marks, substitutions),
// and Unicode line breaking follows the full rules where ours breaks at spaces and tabs; ours
// also writes a 40-byte sprite per glyph. After the timing both sides' glyph counts must be
// equal (the texts hold no ligature sequences) and their line counts within a tenth of each
// other; a difference fails the benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/zwindows/font/ZFontData.h"
#include "engine/zwindows/font/ZFontDataWriter.h"
#include "engine/zwindows/text/ZTextLayout.h"
#include "engine/zwindows/text/ZTextWrap.h"
#include "bench/windows/BenchTextFixture.h"

namespace vq::bench {
namespace {

using primsprite::ZSprite2DRecord;

// Ours: what a wrapped text line does on a new text.
struct OurSide {
  std::string wrapped;
  std::vector<ZSprite2DRecord> sprites;
  std::vector<std::uint32_t> textures;
  std::vector<ZTextRun> runs;
  ZTextStyle style;

  Outcome Run(const ZTextFontSource& font, const std::string& text, int width) {
    Outcome o;
    std::int32_t lines = 1;
    if (!WrapText(wrapped, text.c_str(), lines, font, width, 1.0f)) return o;
    const int n = CountVisibleGlyphs(wrapped.c_str());
    if (int(sprites.size()) < n) {
      sprites.resize(std::size_t(n));
      textures.resize(std::size_t(n));
    }
    const ZTextLayoutResult r = LayoutText(font, wrapped.c_str(), style, sprites.data(), textures.data(), n);
    SortSpritesByTexture(sprites.data(), textures.data(), r.glyphs, runs);
    o.glyphs = r.glyphs;
    o.lines = lines;
    return o;
  }
};

void Check(benchmark::State& state, const Outcome& ours, const Outcome& theirs) {
  state.counters["glyphs"] = ours.glyphs;
  state.counters["lines"] = ours.lines;
  if (ours.glyphs != theirs.glyphs) state.SkipWithError("the sides lay out different glyph counts");
  if (!LinesAgree(ours.lines, theirs.lines)) state.SkipWithError("the sides wrap to very different line counts");
}

void BM_OursHud(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.Valid()) return state.SkipWithError("no DejaVu Sans");
  OurSide side;
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(side.Run(f.ours, f.hud[k++ & 7], kHudWidth));
    benchmark::DoNotOptimize(side.sprites.data());
  }
  state.SetItemsProcessed(state.iterations());
  HarfBuzzSide anchor;
  for (const std::string& h : f.hud) Check(state, side.Run(f.ours, h, kHudWidth), anchor.Run(f.font, h, kHudWidth));
}

void BM_HarfBuzzHud(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.Valid()) return state.SkipWithError("no DejaVu Sans");
  HarfBuzzSide side;
  std::size_t k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(side.Run(f.font, f.hud[k++ & 7], kHudWidth));
  state.SetItemsProcessed(state.iterations());
  OurSide ours;
  for (const std::string& h : f.hud) Check(state, ours.Run(f.ours, h, kHudWidth), side.Run(f.font, h, kHudWidth));
}

void BM_OursParagraph(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.Valid()) return state.SkipWithError("no DejaVu Sans");
  OurSide side;
  for (auto _ : state) {
    benchmark::DoNotOptimize(side.Run(f.ours, f.paragraph, kParagraphWidth));
    benchmark::DoNotOptimize(side.sprites.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(f.paragraph.size()));
  HarfBuzzSide anchor;
  Check(state, side.Run(f.ours, f.paragraph, kParagraphWidth), anchor.Run(f.font, f.paragraph, kParagraphWidth));
}

void BM_HarfBuzzParagraph(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.Valid()) return state.SkipWithError("no DejaVu Sans");
  HarfBuzzSide side;
  for (auto _ : state) benchmark::DoNotOptimize(side.Run(f.font, f.paragraph, kParagraphWidth));
  state.SetBytesProcessed(state.iterations() * std::int64_t(f.paragraph.size()));
  OurSide ours;
  Check(state, ours.Run(f.ours, f.paragraph, kParagraphWidth), side.Run(f.font, f.paragraph, kParagraphWidth));
}

BENCHMARK(BM_OursHud);
BENCHMARK(BM_HarfBuzzHud);
BENCHMARK(BM_OursParagraph)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HarfBuzzParagraph)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vq::bench
