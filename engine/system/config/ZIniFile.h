// The ini file: lines of a name and a value. Lines end at carriage returns or line feeds;
// trailing blanks are dropped; a line whose first or second character is '/' is a comment;
// lines longer than 510 characters are skipped. The first '=' counts as a blank, the name is
// the first run of non-blank characters and the value the rest after the blanks that follow
// ("Key", "Key Value" and "Key=Value" are all valid). A later line of the same name replaces
// the earlier value; names are case-blind in the variable store. No sections, no quoting.
#pragma once

#include <cstdint>

namespace vq {

class CSharedCom;

constexpr std::uint32_t kIniMaxLine = 510;

// Reads a file whole into a new zero-terminated block (DebugNew; free with SysFree). Returns
// the length, 0 when the file is missing, empty or not fully read (text is then null).
std::uint32_t ReadWholeFile(const char* name, char*& text);

// Stores every name/value line of the text as a text variable. Returns the lines stored.
std::uint32_t ParseIniText(const char* text, CSharedCom& variables);

// Reads and parses an ini file; false (and a log line) when it cannot be read.
bool ReadIniFile(const char* name, CSharedCom& variables);

// True when the line (its terminator may be included) names the key the way the parser
// reads it: after leading blanks and tabs, the key (case-blind) and then the end of the
// line, a blank, a tab or '='. "WindowTitle" does not name "Window"; "  window=1" does.
bool IniLineHasKey(const char* line, std::uint64_t length, const char* key);

// The video options written back into the ini file.
struct ZVideoOptions {
  bool fullScreen = true;
  std::int32_t width = 640;
  std::int32_t height = 480;
  const char* drawDll = "";
  std::int32_t colorDepth = 0;
  std::int32_t shadowDetail = 2;
  std::int32_t textureResolution = 0;
};

// Rewrites the video option lines of an ini text: each old line that names one of
// "Window", "Resolution", "DrawDll", "ColorDepth", "ShadowDetail", "TextureResolution"
// (IniLineHasKey) is replaced by the first not-yet-written entry it matches, or dropped when
// it matches only written ones; other lines are kept byte for byte. Entries left over are
// appended. Full screen writes no "Window" line. New lines end in "\r\n".
std::uint64_t RewriteVideoOptions(const char* oldText, std::uint64_t oldLength,
                                  const ZVideoOptions& options, char* out, std::uint64_t outSize);

// Saves the video options into the ini file in use. True when the file was rewritten or
// options are disabled; false when there is no such file or it could not be written (the old
// file is then untouched: the new text goes to a temporary file that replaces it).
bool WriteVideoOptions(const char* iniPath, const ZVideoOptions& options, bool optionsDisabled);

}  // namespace vq
