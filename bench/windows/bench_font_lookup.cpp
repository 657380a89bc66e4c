// Glyph and kerning look-ups of a font (ZFontData: unsigned bisection over the decoded key arrays)
// against std::lower_bound over the same arrays, with the same fall-back rule (the code point, else
// the space, else the first glyph). Ours has an advantage the anchor lacks: the bucket starts it
// builds when the font binds (code points below 256, pairs whose first code point is below 256)
// narrow such a key's bisection to its bucket; other keys, as the anchor's, are bisected over the
// whole array. Ours also keeps the fall-back record's index, where the anchor searches for the
// space again on every miss. Two fonts: the DejaVu Sans face at 16 pixels as the font tool builds
// it (204 glyphs, its kerning table), and a generated font of 2000 glyphs and 10,000 kerning pairs
// whose code points run past 0x8000. The queries are the pairs of a fixed text, one in eight of
// them a code point the font lacks. Each side sums the advances and kerning amounts it finds; a sum
// that differs from the other side's is an error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/zwindows/font/ZFontData.h"
#include "engine/zwindows/font/ZFontDataWriter.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/font/VqFontBuild.h"

namespace {

using vq::ZFontData;
using vq::ZFontGlyph;

struct Fixture {
  ZFontData font;
  std::vector<std::uint32_t> text;  // code points, looked up pair by pair
  std::int64_t expected = 0;        // the sum a correct look-up reaches
  bool ok = false;
};

// The anchor's look-ups: std::lower_bound over the font's own arrays.
const ZFontGlyph* AnchorGlyph(const ZFontData& font, std::uint32_t code) {
  const std::vector<std::uint32_t>& codes = font.GlyphCodes();
  if (codes.empty()) return nullptr;
  for (std::uint32_t c : {code, 32u}) {
    const auto it = std::lower_bound(codes.begin(), codes.end(), c);
    if (it != codes.end() && *it == c) return &font.Glyphs()[std::size_t(it - codes.begin())];
  }
  return &font.Glyphs().front();
}
std::int32_t AnchorKerning(const ZFontData& font, std::uint32_t first, std::uint32_t second) {
  const std::vector<std::uint32_t>& keys = font.KerningKeys();
  const std::uint32_t key = vq::FontKerningKey(first, second);
  const auto it = std::lower_bound(keys.begin(), keys.end(), key);
  return it != keys.end() && *it == key ? font.KerningAmounts()[std::size_t(it - keys.begin())] : 0;
}

std::int64_t OursSum(const Fixture& f) {
  std::int64_t sum = 0;
  for (std::size_t i = 1; i < f.text.size(); ++i) {
    std::int32_t amount = 0;
    f.font.FindKerning(f.text[i - 1], f.text[i], amount);
    sum += f.font.GetGlyph(f.text[i])->advance + amount;
  }
  return sum;
}
std::int64_t AnchorSum(const Fixture& f) {
  std::int64_t sum = 0;
  for (std::size_t i = 1; i < f.text.size(); ++i)
    sum += AnchorGlyph(f.font, f.text[i])->advance + AnchorKerning(f.font, f.text[i - 1], f.text[i]);
  return sum;
}

// 4096 code points: mostly the font's own (as a text is), one in eight absent from it.
std::vector<std::uint32_t> MakeText(const ZFontData& font, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint32_t> text;
  for (int i = 0; i < 4096; ++i)
    text.push_back(i % 8 == 7 ? 0x3000 + random() % 256 : font.GlyphCodes()[random() % font.GlyphCount()]);
  return text;
}

Fixture Finish(Fixture f) {
  f.expected = AnchorSum(f);
  f.ok = f.font.GlyphCount() > 0 && OursSum(f) == f.expected;
  return f;
}

const Fixture& Dejavu() {
  static const Fixture f = [] {
    Fixture f;
    vq::tool::VqFontBuildOptions options;
    vq::tool::VqFontBuildResult result;
    std::string error;
    if (!vq::tool::BuildFont(vq::test::ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), options,
                             result, error) ||
        !f.font.Bind(result.fontData.data(), std::uint32_t(result.fontData.size()), error))
      return f;
    // Kerned pairs are common in text: half the queries are the face's own pairs, in no
    // particular order (a text does not visit them in key order).
    f.text = MakeText(f.font, 7);
    std::mt19937 random(3);
    for (std::size_t i = 0; i + 1 < f.text.size(); i += 4) {
      const std::uint32_t key = f.font.KerningKeys()[random() % f.font.KerningCount()];
      f.text[i] = key >> 16;
      f.text[i + 1] = key & 0xFFFF;
    }
    return Finish(std::move(f));
  }();
  return f;
}

const Fixture& Generated() {
  static const Fixture f = [] {
    Fixture f;
    std::mt19937 random(11);
    vq::ZFontDataDesc desc;
    std::vector<std::uint32_t> codes;
    for (std::uint32_t c = 32; codes.size() < 2000; c += 1 + random() % 40) codes.push_back(c);
    for (std::uint32_t c : codes) {
      ZFontGlyph g;
      g.codePoint = c;
      g.advance = std::int8_t(4 + c % 9);
      desc.glyphs.push_back(g);
    }
    std::vector<std::uint32_t> seen;
    while (desc.kerning.size() < 10000) {
      const std::uint32_t a = codes[random() % codes.size()], b = codes[random() % codes.size()];
      const std::uint32_t key = vq::FontKerningKey(a, b);
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
      seen.push_back(key);
      desc.kerning.push_back({a, b, std::int32_t(random() % 5) - 2});
    }
    std::vector<std::uint8_t> block;
    std::string error;
    if (!vq::WriteFontData(desc, block, error) || !f.font.Bind(block.data(), std::uint32_t(block.size()), error))
      return f;
    f.text = MakeText(f.font, 13);
    for (std::size_t i = 0; i + 1 < f.text.size(); i += 4) {
      const vq::ZFontKerningPair& k = desc.kerning[random() % desc.kerning.size()];
      f.text[i] = k.first;
      f.text[i + 1] = k.second;
    }
    return Finish(std::move(f));
  }();
  return f;
}

template <const Fixture& (*Font)(), bool kOurs>
void BM_Lookup(benchmark::State& state) {
  const Fixture& f = Font();
  if (!f.ok) {
    state.SkipWithError("the fixture did not build, or the two sides' sums differ");
    return;
  }
  std::int64_t sum = 0;
  for (auto _ : state) {
    sum = kOurs ? OursSum(f) : AnchorSum(f);
    benchmark::DoNotOptimize(sum);
  }
  if (sum != f.expected) state.SkipWithError("the look-ups found other records than the anchor");
  state.SetItemsProcessed(state.iterations() * std::int64_t(f.text.size() - 1));
  state.counters["glyphs"] = f.font.GlyphCount();
  state.counters["pairs"] = f.font.KerningCount();
}

BENCHMARK_TEMPLATE(BM_Lookup, Dejavu, true)->Name("FontLookup/Dejavu16/Ours");
BENCHMARK_TEMPLATE(BM_Lookup, Dejavu, false)->Name("FontLookup/Dejavu16/LowerBound");
BENCHMARK_TEMPLATE(BM_Lookup, Generated, true)->Name("FontLookup/Generated2000x10000/Ours");
BENCHMARK_TEMPLATE(BM_Lookup, Generated, false)->Name("FontLookup/Generated2000x10000/LowerBound");

}  // namespace
