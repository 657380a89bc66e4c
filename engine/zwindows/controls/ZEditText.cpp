/*
 * Keeps UTF-8 text and a caret in step: an edit changes the bytes first, then refits the caret to
 * the new code point count.
 */
#include "engine/zwindows/controls/ZEditText.h"

#include <algorithm>

#include "engine/zstdlib/text/ZString.h"

namespace vq {

bool ZEditText::Append(std::uint32_t codePoint) {
  if (codePoint < 32 || codePoint > 0x10FFFF) return false;
  char bytes[8] = {};
  const int length = Utf8Encode(bytes, codePoint);
  if (length <= 0) return false;
  m_Text.append(bytes, std::size_t(length));
  SetCaret(m_nCaret + 1);
  return true;
}

bool ZEditText::EraseLast() {
  if (m_Text.empty()) return false;
  const char* last = m_Text.data() + m_Text.size() - 1;
  // The last byte may be a continuation byte, so the cut goes back to its lead byte.
  const char* lead = Utf8FindLeadByte(last, int(m_Text.size()) - 1);
  m_Text.resize(std::size_t(lead - m_Text.data()));
  SetCaret(m_nCaret - 1);
  return true;
}

void ZEditText::Set(const char* utf8) {
  m_Text = utf8 ? utf8 : "";
  m_nCaret = CodePoints();
}

void ZEditText::Clear() {
  m_Text.clear();
  m_nCaret = 0;
}

void ZEditText::SetCaret(int n) { m_nCaret = std::clamp(n, 0, CodePoints()); }

int ZEditText::CodePoints() const {
  int count = 0;
  // Continuation bytes (10xxxxxx) are not counted: C3 A9, one accented letter, adds 1.
  for (unsigned char c : m_Text) count += (c & 0xC0) != 0x80;
  return count;
}

}  // namespace vq
