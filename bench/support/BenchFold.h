// Case-blind names for the standard and absl hash containers, compared as the engine compares
// names: A-Z folded to a-z and '\' taken as '/'. Keys are stored folded; a look-up folds its
// name once into a stack buffer and asks the container with a std::string_view (a transparent
// hash on the std side), so no look-up allocates, as none of the engine's own does.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vq::bench {

inline char FoldNameChar(char c) { return c == '\\' ? '/' : (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

inline std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = FoldNameChar(c);
  return out;
}

// A name folded on the stack; names longer than the buffer (none here) go to the heap.
class StackFold {
 public:
  explicit StackFold(std::string_view s) {
    if (s.size() > sizeof m_buffer) {
      m_long = Folded(s);
      m_view = m_long;
      return;
    }
    for (std::size_t i = 0; i < s.size(); ++i) m_buffer[i] = FoldNameChar(s[i]);
    m_view = std::string_view(m_buffer, s.size());
  }
  StackFold(const StackFold&) = delete;
  StackFold& operator=(const StackFold&) = delete;
  std::string_view View() const { return m_view; }

 private:
  char m_buffer[256];
  std::string m_long;
  std::string_view m_view;
};

// std::hash of the text, usable for look-ups by std::string_view in a std::string-keyed
// unordered container (with std::equal_to<>).
struct TransparentStringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace vq::bench
