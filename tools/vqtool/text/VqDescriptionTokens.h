// The words of one line of a text description (animations, scenes): bare words, quoted texts
// ("..." with \" and \\ for a quote and a backslash; a backslash before anything else is
// itself, so file names keep their separators) and the braces '{' and '}', each its own word.
// '#' outside quotes starts a comment that runs to the end of the line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vq::tool {

struct DescriptionToken {
  std::string text;
  bool quoted = false;
};

// Appends the words of 'line' to 'tokens'. False with 'what' on an unterminated quote or a NUL
// byte (no part of a text, and the word scan would stand still on it).
bool SplitDescriptionLine(const std::string& line, std::vector<DescriptionToken>& tokens, std::string& what);

// Splits 'text' into lines, counting them in 'line', and hands the words of each line that has
// any to 'statement' (false stops the walk). False with 'what' set when a line's words cannot be
// split; false with 'what' empty when 'statement' stopped it.
template <class Statement>
bool ForEachDescriptionLine(const std::string& text, int& line, std::string& what, Statement&& statement) {
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    ++line;
    std::vector<DescriptionToken> tokens;
    if (!SplitDescriptionLine(text.substr(at, end - at), tokens, what)) return false;
    if (!tokens.empty() && !statement(tokens)) return false;
    at = end + 1;
  }
  return true;
}

// A whole word as an integer within [low, high] (decimal, 0x hexadecimal or 0 octal), or as a
// finite float: false for an empty word, trailing characters, or a value out of range.
bool ParseDescriptionInt(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t& value);
bool ParseDescriptionFloat(const std::string& text, float& value);
// Exactly `n` finite floats separated by commas ("X,Y,Z"), into `out`.
bool ParseDescriptionFloats(const std::string& text, float* out, int n);

}  // namespace vq::tool
