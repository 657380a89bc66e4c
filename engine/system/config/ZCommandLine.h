// The engine command line: tokens separated by blanks, tabs, carriage returns and line
// feeds; a double quote inside a token opens a quoted part that may hold blanks and runs to
// the next double quote (the quotes are dropped). An empty token ends the scan.
//
// Options (compared exactly): "-i <file>" and "@<file>" name the ini file (default
// "main.ini"); "-o <arg>" and "-D"/"-d" "<name>[=<value>]" are collected and then dropped;
// "-dbg_ini" and anything else are ignored.
#pragma once

#include <cstdint>

#include "engine/zstdlib/text/ZString.h"

namespace vq {

class ZCommandLineTokenizer {
 public:
  explicit ZCommandLineTokenizer(const char* text) : m_cursor(text ? text : "") {}
  // The next token; false (token empty) when the scan ends.
  bool Next(MYSTR& token);
  // True once a quoted part ran to the end of the text without its closing quote.
  bool SawUnterminatedQuote() const { return m_unterminated; }

 private:
  const char* m_cursor;
  bool m_unterminated = false;
};

struct ZCommandLineResult {
  MYSTR iniName;                   // "" when "-i" ended the line
  std::uint32_t objectArgs = 0;    // "-o" arguments seen (dropped)
  std::uint32_t definitions = 0;   // "-D"/"-d" definitions seen (dropped)
};

// Parses the command line. Logs an unterminated quote and a "-i" without a file name.
ZCommandLineResult ParseCommandLine(const char* text);

}  // namespace vq
