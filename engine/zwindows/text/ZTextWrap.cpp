/*
 * Cuts text into lines in one forward pass. For each line the outer loop resets the budget and the
 * look-back ring, then the inner loop decodes code points and takes off their advances until the
 * text ends, a line end comes or the budget goes below 0. Output is copied in slices of the
 * source, so positions are kept as pointers into it.
 */
#include "engine/zwindows/text/ZTextWrap.h"

#include "engine/zstdlib/text/ZString.h"
#include "engine/zwindows/text/ZTextLayout.h"

namespace vq {

namespace {

// The starts of the last few code points of a line, newest last.
class ZLookBack {
 public:
  void Clear() { m_count = 0; }
  void Push(const char* start) {
    // A full ring overwrites its oldest start. With m_next at 3 the newest start is in slot 2,
    // which Back(0) finds as (3 + 50 - 1) % 25.
    m_starts[m_next] = start;
    m_next = (m_next + 1) % kWrapLookBack;
    if (m_count < kWrapLookBack) ++m_count;
  }
  int Count() const { return m_count; }
  // The k-th newest start, 0 the newest.
  const char* Back(int k) const { return m_starts[(m_next + 2 * kWrapLookBack - 1 - k) % kWrapLookBack]; }

 private:
  const char* m_starts[kWrapLookBack] = {};
  int m_next = 0;
  int m_count = 0;
};

bool IsWordBreak(char c) { return c == '\t' || c == ' '; }

}  // namespace

bool WrapText(std::string& out, const char* text, std::int32_t& lines, const ZTextFontSource& font,
              std::int32_t width, float widthScale) {
  if (width == 0 || !text) return true;
  // The source must not point into out, which is emptied before the text is read.
  out.clear();
  lines = 1;
  const std::int32_t budget = std::int32_t(float(width) * widthScale);
  ZLookBack lookBack;
  const char* line = text;
  for (;;) {
    std::int32_t left = budget;
    lookBack.Clear();
    const char* cursor = line;
    for (;;) {
      const char* at = cursor;
      const std::uint32_t cp = Utf8DecodeNext(&cursor);
      if (cp == 0) {
        out.append(line, at);
        return true;
      }
      if (cp == '\n' || cp == '\r') {
        out.append(line, at);
        out += '\n';
        ++lines;
        if (cp == '\r' && *cursor == '\n') ++cursor;
        line = cursor;
        break;
      }
      const ZFontGlyph* glyph = font.Glyph(cp);
      // An exact fit leaves 0 and still counts; a code point without a glyph takes no width but
      // stays in the output.
      left -= glyph ? glyph->advance : 0;
      if (left >= 0) {
        lookBack.Push(at);
        continue;
      }
      // A hard break here would leave line where it is and loop forever.
      if (lookBack.Count() == 0) {
        out.clear();
        return false;
      }
      ++lines;
      // The overflowing code point first, then back over the ones that fit.
      const char* breakAt = IsWordBreak(*at) ? at : nullptr;
      for (int k = 0; !breakAt && k < lookBack.Count() && k + 1 < kWrapLookBack; ++k) {
        if (IsWordBreak(*lookBack.Back(k))) breakAt = lookBack.Back(k);
      }
      if (breakAt) {
        out.append(line, breakAt);
        out += '\n';
        // Tab and space are one byte in UTF-8, so adding 1 steps over the whole break character.
        line = breakAt + 1;
        if (*line == '\n') ++line;
      } else {
        out.append(line, at);
        out += '\n';
        line = at;
      }
      break;
    }
  }
}

}  // namespace vq
