/*
 * Splits a description line into words and converts words to numbers. The splitter walks the line
 * once, and the converters accept a word only when all of it is used up. Lists of floats are cut
 * at the commas and each piece goes through the single-float converter, so both follow the same
 * rules.
 */
#include "tools/vqtool/text/VqDescriptionTokens.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vq::tool {

bool SplitDescriptionLine(const std::string& line, std::vector<DescriptionToken>& tokens, std::string& what) {
  // strchr also matches the zero that ends its set, so at a NUL the bare-word branch would add
  // empty words without advancing.
  if (line.find('\0') != std::string::npos) {
    what = "the line holds a NUL byte";
    return false;
  }
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '{' || c == '}') {
      tokens.push_back(DescriptionToken{std::string(1, c), false});
      ++i;
    } else if (c == '"') {
      DescriptionToken t{"", true};
      for (++i;; ++i) {
        if (i >= line.size()) {
          what = "a quoted text is not closed";
          return false;
        }
        if (line[i] == '"') break;
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) ++i;
        t.text += line[i];
      }
      ++i;
      // An empty pair of quotes still yields a word, with empty text.
      tokens.push_back(t);
    } else {
      DescriptionToken t;
      while (i < line.size() && !std::strchr(" \t\r#{}\"", line[i])) t.text += line[i++];
      tokens.push_back(t);
    }
  }
  return true;
}

bool ParseDescriptionInt(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t& value) {
  if (text.empty()) return false;
  // strtoll sets errno on overflow but does not clear it on success.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != 0 || v < low || v > high) return false;
  value = v;
  return true;
}

bool ParseDescriptionFloat(const std::string& text, float& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  if (errno != 0 || *end != 0 || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool ParseDescriptionFloats(const std::string& text, float* out, int n) {
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) {
    // The last piece runs to the end of the text, so a surplus value is refused: "1,2,3,4" with n
    // = 3 leaves "3,4".
    const std::size_t end = i < n - 1 ? text.find(',', at) : text.size();
    if (end == std::string::npos || !ParseDescriptionFloat(text.substr(at, end - at), out[i])) return false;
    at = end + 1;
  }
  return true;
}

}  // namespace vq::tool
