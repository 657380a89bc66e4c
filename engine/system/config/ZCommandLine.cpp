/*
 * Splits the command line into tokens and folds the options it knows into one result.
 * ParseCommandLine pulls tokens from a single tokenizer from left to right, and an option with an
 * argument pulls the following token itself, whatever that token looks like. A later ini name
 * therefore replaces an earlier one. The tokenizer remembers an unterminated quote, which is
 * checked once the loop has ended.
 */
#include "engine/system/config/ZCommandLine.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/basic/ZLog.h"

namespace vq {

static bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool ZCommandLineTokenizer::Next(MYSTR& token) {
  while (IsSeparator(*m_cursor)) ++m_cursor;
  std::string text;
  // A quoted part joins the text around it: a"b c"d becomes the single token ab cd.
  while (*m_cursor && !IsSeparator(*m_cursor)) {
    if (*m_cursor == '"') {
      ++m_cursor;
      while (*m_cursor && *m_cursor != '"') text += *m_cursor++;
      if (*m_cursor == '"') {
        ++m_cursor;
      } else {
        m_unterminated = true;
      }
      continue;
    }
    text += *m_cursor++;
  }
  token = text.c_str();
  return !text.empty();
}

ZCommandLineResult ParseCommandLine(const char* text) {
  ZCommandLineResult result;
  result.iniName = "main.ini";
  // Collected as the command line defines them; nothing reads them afterwards.
  std::vector<std::string> objectArgs;
  std::vector<std::pair<std::string, std::string>> definitions;

  ZCommandLineTokenizer tokens(text);
  MYSTR token;
  while (tokens.Next(token)) {
    const char* t = token.c_str();
    if (std::strcmp(t, "-o") == 0) {
      if (tokens.Next(token)) objectArgs.emplace_back(token.c_str());
    } else if (std::strcmp(t, "-dbg_ini") == 0) {
      // accepted, no effect
    } else if (std::strcmp(t, "-i") == 0) {
      // The result is ignored because at the end of the line Next leaves the token empty, which
      // makes the ini name "".
      tokens.Next(token);
      result.iniName = token;
      if (token.Length() == 0) Log("command line: \"-i\" without a file name; no ini file is read");
    } else if (std::strcmp(t, "-D") == 0 || std::strcmp(t, "-d") == 0) {
      if (tokens.Next(token)) {
        const char* d = token.c_str();
        // Splits at the first '=', so "a=b=c" defines a as "b=c".
        const char* eq = std::strchr(d, '=');
        if (eq) {
          definitions.emplace_back(std::string(d, eq), std::string(eq + 1));
        } else {
          definitions.emplace_back(std::string(d), std::string("1"));
        }
      }
    } else if (t[0] == '@') {
      result.iniName = t + 1;
    }
  }
  if (tokens.SawUnterminatedQuote()) Log("command line: unterminated quote; taken to the end of the line");
  result.objectArgs = static_cast<std::uint32_t>(objectArgs.size());
  result.definitions = static_cast<std::uint32_t>(definitions.size());
  return result;
}

}  // namespace vq
