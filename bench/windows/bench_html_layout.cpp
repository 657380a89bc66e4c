// Tagged text layout: a 4 KB page of tagged text (colours, a justification, kerning and capitals
// tags, comments) laid out into glyph sprites as a tagged text object does it (tags applied,
// words wrapped to a width, glyphs placed, sprites written and sorted by glyph page), against
// HarfBuzz shaping the page's plain text with libunibreak finding its line-break opportunities
// and a greedy fill of the shaped advances into the same width. The set-up (font, words,
// anchor) is the text layout benchmark's.
//
// The anchor does more per glyph (lookup tables, full Unicode line breaking); ours also parses
// the tags (a fifth of the page's bytes) and writes a 40-byte sprite per glyph. After the timing
// both sides' glyph counts must be equal and their line counts within a tenth of each other; a
// difference fails the benchmark.
#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <vector>

#include "bench/windows/BenchTextFixture.h"
#include "engine/zwindows/text/ZTaggedText.h"

namespace vq::bench {
namespace {

constexpr int kPageWidth = 480;

struct Page {
  std::string tagged;  // 4 KB
  std::string plain;   // the same words without the tags
};

// The paragraph's words with tags around some of them, up to 4 KB of tagged text.
Page MakePage(const std::string& paragraph) {
  Page page;
  page.tagged = "<!-- page --><WIDT 480><JUST left>";
  static const char* const kOpen[] = {"<COLO FF2020>", "<KERN 3>", "<CAPS word>", "<COLO=80FFFFFF>"};
  static const char* const kClose[] = {"</COL>", "</KER>", "</CAP>", "</COL>"};
  std::size_t start = 0;
  int k = 0;
  for (;;) {
    const std::size_t space = paragraph.find(' ', start);
    const std::string word = paragraph.substr(start, space == std::string::npos ? std::string::npos : space - start);
    std::string piece = (k % 5 == 2) ? std::string(kOpen[(k / 5) % 4]) + word + kClose[(k / 5) % 4] : word;
    if (page.tagged.size() + piece.size() + 1 > 4096) break;
    if (!page.plain.empty()) {
      page.tagged += ' ';
      page.plain += ' ';
    }
    page.tagged += piece;
    page.plain += word;
    ++k;
    if (space == std::string::npos) break;
    start = space + 1;
  }
  return page;
}

const Page& ThePage() {
  static const Page page = MakePage(TheFixture().paragraph);
  return page;
}

struct TaggedSide {
  ZTaggedTextLayout laid;
  std::vector<primsprite::ZSprite2DRecord> sprites;
  std::vector<std::uint32_t> textures;
  std::vector<ZTextRun> runs;

  Outcome Run(const ZTextFontSource& font, const std::string& text) {
    Outcome o;
    const ZTextFontSource* fonts[1] = {&font};
    if (!LayoutTaggedText(fonts, 1, text.c_str(), nullptr, laid)) return o;
    const std::size_t n = laid.glyphs.size();
    if (sprites.size() < n) {
      sprites.resize(n);
      textures.resize(n);
    }
    std::int64_t icons = -1;
    TaggedGlyphsToSprites(laid, sprites.data(), textures.data(), icons);
    SortSpritesByTexture(sprites.data(), textures.data(), int(n), runs);
    o.glyphs = int(n);
    return o;
  }
  int Lines() const {
    std::set<float> tops;
    for (const ZTaggedGlyph& g : laid.glyphs) tops.insert(g.y);
    return int(tops.size());
  }
};

void CheckPage(benchmark::State& state, TaggedSide& ours, HarfBuzzSide& anchor) {
  Fixture& f = TheFixture();
  Outcome mine = ours.Run(f.ours, ThePage().tagged);
  mine.lines = ours.Lines();
  const Outcome theirs = anchor.Run(f.font, ThePage().plain, kPageWidth);
  state.counters["glyphs"] = mine.glyphs;
  state.counters["lines"] = mine.lines;
  state.counters["anchor_lines"] = theirs.lines;
  if (!ours.laid.error.empty()) state.SkipWithError(ours.laid.error.c_str());
  if (mine.glyphs != theirs.glyphs) state.SkipWithError("the sides lay out different glyph counts");
  if (!LinesAgree(mine.lines, theirs.lines)) state.SkipWithError("the sides wrap to very different line counts");
}

void BM_OursTaggedPage(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.Valid()) return state.SkipWithError("no DejaVu Sans");
  const Page& page = ThePage();
  TaggedSide side;
  for (auto _ : state) {
    benchmark::DoNotOptimize(side.Run(f.ours, page.tagged));
    benchmark::DoNotOptimize(side.sprites.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(page.tagged.size()));
  HarfBuzzSide anchor;
  CheckPage(state, side, anchor);
}

void BM_HarfBuzzPlainPage(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.Valid()) return state.SkipWithError("no DejaVu Sans");
  const Page& page = ThePage();
  HarfBuzzSide side;
  for (auto _ : state) benchmark::DoNotOptimize(side.Run(f.font, page.plain, kPageWidth));
  state.SetBytesProcessed(state.iterations() * std::int64_t(page.tagged.size()));
  TaggedSide ours;
  CheckPage(state, ours, side);
}

BENCHMARK(BM_OursTaggedPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HarfBuzzPlainPage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vq::bench
