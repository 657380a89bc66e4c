// The shared set-up of the text layout benchmarks: DejaVu Sans at 16 pixels read by HarfBuzz
// and, as our font data, with advances from HarfBuzz's font and kerning pairs from shaping every
// pair of printable ASCII characters; a 4 KB paragraph and eight 64-character HUD strings of
// words without ligature sequences (seeded); and the anchor: HarfBuzz shaping with libunibreak's
// break opportunities and a greedy fill of the shaped advances into a width.
#pragma once

#include <hb.h>
#include <linebreak.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/zwindows/font/ZFontData.h"
#include "engine/zwindows/font/ZFontDataWriter.h"
#include "engine/zwindows/text/ZTextLayout.h"

namespace vq::bench {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kPixels = 16;
constexpr int kHudWidth = 300;
constexpr int kParagraphWidth = 480;

// The font data as a text object reads it through its font.
class ZDataFont : public ZTextFontSource {
 public:
  const ZFontGlyph* Glyph(std::uint32_t cp) const override { return m_data.GetGlyph(cp); }
  std::int32_t Kerning(std::uint32_t first, std::uint32_t second) const override {
    std::int32_t amount = 0;
    m_data.FindKerning(first, second, amount);
    return amount;
  }
  ZFontData m_data;
};

inline int Pixels(hb_position_t p) { return int(std::lround(double(p) / 64.0)); }

struct Fixture {
  hb_blob_t* blob = nullptr;
  hb_face_t* face = nullptr;
  hb_font_t* font = nullptr;
  ZDataFont ours;
  std::string hud[8];
  std::string paragraph;

  Fixture() {
    blob = hb_blob_create_from_file(kFontFile);
    face = hb_face_create(blob, 0);
    font = hb_font_create(face);
    hb_font_set_scale(font, kPixels * 64, kPixels * 64);
    init_linebreak();
    BuildOurFont();
    BuildTexts();
  }
  ~Fixture() {
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
  }
  bool Valid() const { return hb_face_get_glyph_count(face) > 0 && ours.m_data.IsBound(); }

  int Advance(std::uint32_t cp) const {
    hb_codepoint_t gid = 0;
    if (!hb_font_get_nominal_glyph(font, cp, &gid)) return -1;
    return Pixels(hb_font_get_glyph_h_advance(font, gid));
  }

  void BuildOurFont() {
    ZFontDataDesc desc;
    desc.fontHeight = kPixels;
    for (std::uint32_t cp = 32; cp < 0x250; ++cp) {
      const int advance = Advance(cp);
      if (advance < 0) continue;
      ZFontGlyph g;
      g.codePoint = cp;
      g.texture = 1 + std::uint32_t(desc.glyphs.size() / 96);  // glyph pages of 96
      g.width = std::uint8_t(std::max(advance - 1, 0));
      g.height = kPixels;
      g.advance = std::int8_t(advance);
      g.lineBase = kPixels;
      desc.glyphs.push_back(g);
    }
    hb_buffer_t* buffer = hb_buffer_create();
    for (std::uint32_t a = 33; a < 127; ++a) {
      for (std::uint32_t b = 33; b < 127; ++b) {
        const std::uint32_t pair[2] = {a, b};
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf32(buffer, pair, 2, 0, 2);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        unsigned n = 0;
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
        hb_position_t width = 0;
        for (unsigned i = 0; i < n; ++i) width += pos[i].x_advance;
        const int kern = Advance(a) + Advance(b) - Pixels(width);
        if (kern != 0) desc.kerning.push_back(ZFontKerningPair{a, b, kern});
      }
    }
    hb_buffer_destroy(buffer);
    std::vector<std::uint8_t> block;
    std::string error;
    if (!WriteFontData(desc, block, error) || !ours.m_data.Bind(block.data(), std::uint32_t(block.size()), error)) {
      ours.m_data.Clear();
    }
  }

  void BuildTexts() {
    // Words without ligature sequences (no "fi", "fl", "ff"), seeded.
    static const char* const kWords[] = {
        "the", "guard", "walks", "past", "a", "quiet", "garden", "where", "agent", "waits", "behind",
        "stone", "wall", "until", "lamps", "go", "dark", "and", "rain", "covers", "his", "steps",
        "toward", "gate", "of", "old", "embassy", "silver", "case", "holds", "papers", "nobody",
        "must", "read", "before", "dawn", "Vérité", "Straße", "øst", "camera", "turns", "slowly"};
    std::uint32_t seed = 12345;
    auto next = [&seed]() {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    const std::size_t wordCount = sizeof(kWords) / sizeof(kWords[0]);
    while (paragraph.size() < 4096) {
      if (!paragraph.empty()) paragraph += (next() % 9 == 0) ? ", " : " ";
      paragraph += kWords[next() % wordCount];
    }
    paragraph.resize(4096);
    while ((static_cast<unsigned char>(paragraph.back()) & 0xC0) == 0x80 ||
           static_cast<unsigned char>(paragraph.back()) >= 0xC0 || paragraph.back() == ' ') {
      paragraph.pop_back();
    }
    for (std::string& h : hud) {
      while (h.size() < 64) {
        if (!h.empty()) h += ' ';
        h += kWords[next() % wordCount];
      }
      h.resize(64);
      if (h.back() == ' ') h.back() = '.';
      while (static_cast<unsigned char>(h.back()) >= 0x80) h.back() = '.';
    }
  }
};

inline Fixture& TheFixture() {
  static Fixture f;
  return f;
}

struct Outcome {
  int glyphs = 0;
  int lines = 0;
};

// The anchor: shape, find break opportunities, fill lines greedily.
struct HarfBuzzSide {
  hb_buffer_t* buffer = hb_buffer_create();
  std::vector<char> breaks;
  ~HarfBuzzSide() { hb_buffer_destroy(buffer); }

  Outcome Run(hb_font_t* font, const std::string& text, int width) {
    Outcome o;
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, int(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    breaks.resize(text.size());
    set_linebreaks_utf8(reinterpret_cast<const utf8_t*>(text.data()), text.size(), "en", breaks.data());
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
    const hb_position_t limit = hb_position_t(width) * 64;
    hb_position_t x = 0;         // pen from the line start
    hb_position_t atBreak = -1;  // pen after the last break opportunity on this line
    o.lines = 1;
    for (unsigned i = 0; i < n; ++i) {
      const unsigned cluster = info[i].cluster;
      const char c = text[cluster];
      const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
      if (!blank) ++o.glyphs;
      x += pos[i].x_advance;
      if (!blank && x > limit) {
        ++o.lines;
        // Back to the last opportunity when there is one, else break before this glyph.
        x = atBreak >= 0 ? x - atBreak : pos[i].x_advance;
        atBreak = -1;
      }
      const unsigned end = (i + 1 < n ? info[i + 1].cluster : unsigned(text.size())) - 1;
      if (breaks[end] == LINEBREAK_ALLOWBREAK) atBreak = x;
    }
    return o;
  }
};

inline bool LinesAgree(int ours, int theirs) { return std::abs(ours - theirs) <= std::max(1, theirs / 10); }

}  // namespace vq::bench
