// The text of a one-line edit field and its caret, apart from the geoms that show them: UTF-8
// text that grows by one code point at its end and shrinks by one from its end, and a caret
// counted in code points that stays within 0..the text's code point count.
#pragma once

#include <cstdint>
#include <string>

namespace vq {

class ZEditText {
 public:
  // Appends the code point's UTF-8 form and moves the caret on by one. Code points below 32
  // and above 0x10FFFF are refused (false).
  bool Append(std::uint32_t codePoint);
  // Removes the last code point and moves the caret back by one; false (nothing changes) on
  // an empty text.
  bool EraseLast();
  // The text (null: empty) with the caret after it.
  void Set(const char* utf8);
  void Clear();

  const std::string& Text() const { return m_Text; }
  int Caret() const { return m_nCaret; }
  // The caret at n, kept within 0..the code point count.
  void SetCaret(int n);
  int CodePoints() const;

 private:
  std::string m_Text;
  int m_nCaret = 0;  // code points
};

}  // namespace vq
