/*
 * Loads ini text into the variable store and writes the video options back into an existing ini
 * file. Parsing copies each line into a bounded buffer and cuts it there into name and value.
 * Saving works on the raw bytes instead: WriteVideoOptions runs RewriteVideoOptions twice over the
 * same input, first to measure and then to fill. IniLineHasKey decides which old lines belong to
 * an option.
 */
#include "engine/system/config/ZIniFile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/zstdlib/containers/CSharedCom.h"
#include "engine/zstdlib/text/ZString.h"
#include "platform/os/OsFile.h"

namespace vq {

static constexpr std::int32_t kTextTypeId = 12;  // `str`

static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
static bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

std::uint32_t ReadWholeFile(const char* name, char*& text) {
  text = nullptr;
  if (!name || !*name) return 0;
  std::string host;
  if (!os::ResolvePath(name, host)) return 0;
  std::vector<std::uint8_t> bytes;
  if (!os::ReadWholeFile(host.c_str(), bytes) || bytes.empty()) return 0;
  // The length is returned in 32 bits and one more byte is allocated for the terminator, so both
  // have to fit.
  if (bytes.size() >= 0xFFFFFFFFull) return 0;
  text = static_cast<char*>(DebugNew(bytes.size() + 1, __FILE__, __LINE__));
  std::memcpy(text, bytes.data(), bytes.size());
  text[bytes.size()] = 0;
  return static_cast<std::uint32_t>(bytes.size());
}

std::uint32_t ParseIniText(const char* text, CSharedCom& variables) {
  std::uint32_t stored = 0;
  char line[kIniMaxLine + 1];
  const char* p = text;
  for (;;) {
    while (IsLineEnd(*p)) ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && !IsLineEnd(*p)) ++p;
    const char* end = p;
    while (end > start && IsBlank(end[-1])) --end;
    std::uint64_t length = std::uint64_t(end - start);
    // Both comment tests look at the raw line, before leading blanks are skipped: " /x" is a
    // comment, while "  /x" defines a variable named "/x".
    if (length > 0 && start[0] == '/') continue;
    if (length > 1 && start[1] == '/') continue;
    // Must come before the copy: the buffer holds kIniMaxLine characters plus the terminator.
    if (length > kIniMaxLine) {
      Log("ini: line of %llu characters skipped (at most %u)", (unsigned long long)length, kIniMaxLine);
      continue;
    }
    std::memcpy(line, start, length);
    line[length] = 0;
    // The first '=' is replaced wherever it stands. "Key=a=b" gives the value "a=b", but "Key a=b"
    // gives "a b".
    if (char* eq = std::strchr(line, '=')) *eq = ' ';
    char* name = line;
    while (IsBlank(*name)) ++name;
    // A line such as "=" has nothing left but blanks and defines nothing.
    if (!*name) continue;
    char* nameEnd = name;
    while (*nameEnd && !IsBlank(*nameEnd)) ++nameEnd;
    char* value = nameEnd;
    while (IsBlank(*value)) ++value;
    *nameEnd = 0;  // value starts after it (or is the same empty terminator)
    if (variables.SetCharDataTyped(name, value, kTextTypeId)) ++stored;
  }
  return stored;
}

bool ReadIniFile(const char* name, CSharedCom& variables) {
  char* text = nullptr;
  if (ReadWholeFile(name, text) == 0) {
    Log("ini: \"%s\" could not be read; every key takes its default", name ? name : "");
    return false;
  }
  ParseIniText(text, variables);
  SysFree(text);
  return true;
}

bool IniLineHasKey(const char* line, std::uint64_t length, const char* key) {
  std::uint64_t start = 0;
  while (start < length && IsBlank(line[start])) ++start;
  const std::uint64_t n = std::strlen(key);
  // The skip above stops at length, so the unsigned subtraction cannot wrap. An empty key matches
  // no line.
  if (n == 0 || length - start < n) return false;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (FoldCase(line[start + i]) != FoldCase(key[i])) return false;
  }
  if (start + n == length) return true;
  const char next = line[start + n];
  return IsBlank(next) || IsLineEnd(next) || next == '=';
}

namespace {
struct VideoEntry {
  bool written;
  const char* key;
  std::string value;  // empty: key alone
};

class Output {
 public:
  Output(char* out, std::uint64_t size) : m_out(out), m_size(size) {}
  void Put(const char* p, std::uint64_t n) {
    // A piece is copied whole or not at all, but its size is counted either way. With a null
    // buffer the object just measures, and Length() is the size a real buffer needs.
    if (m_out && m_length + n <= m_size) std::memcpy(m_out + m_length, p, n);
    m_length += n;
  }
  void Put(const std::string& s) { Put(s.data(), s.size()); }
  std::uint64_t Length() const { return m_length; }

 private:
  char* m_out;
  std::uint64_t m_size;
  std::uint64_t m_length = 0;
};

std::string EntryLine(const VideoEntry& e) {
  return e.value.empty() ? std::string(e.key) + "\r\n" : std::string(e.key) + " " + e.value + "\r\n";
}
}  // namespace

std::uint64_t RewriteVideoOptions(const char* oldText, std::uint64_t oldLength,
                                  const ZVideoOptions& o, char* out, std::uint64_t outSize) {
  char resolution[32];
  // Gives "1024x768", the form ReadResolution takes apart again.
  std::snprintf(resolution, sizeof(resolution), "%dx%d", o.width, o.height);
  // In full screen "Window" starts out as written, so old "Window" lines are dropped and none is
  // appended. An entry with an empty value becomes the key alone, which the option reader takes as
  // windowed mode.
  VideoEntry entries[6] = {
      {o.fullScreen, "Window", ""},
      {false, "Resolution", resolution},
      {false, "DrawDll", o.drawDll ? o.drawDll : ""},
      {false, "ColorDepth", std::to_string(o.colorDepth)},
      {false, "ShadowDetail", std::to_string(o.shadowDetail)},
      {false, "TextureResolution", std::to_string(o.textureResolution)},
  };
  Output output(out, outSize);
  const bool hasLineFeed = std::memchr(oldText, '\n', oldLength) != nullptr;
  // With a line feed anywhere in the text, lines are cut after '\n' and a "\r\n" pair stays
  // together; otherwise they are cut after '\r'.
  const char lineEnd = hasLineFeed ? '\n' : '\r';
  std::uint64_t pos = 0;
  while (pos < oldLength) {
    const char* line = oldText + pos;
    const void* found = std::memchr(line, lineEnd, oldLength - pos);
    std::uint64_t length = found ? std::uint64_t(static_cast<const char*>(found) - line) + 1 : oldLength - pos;
    pos += length;
    bool matched = false;
    bool replaced = false;
    // The keys differ and are matched whole, so a line fits at most one entry. The first
    // "ColorDepth" line is replaced where it stands; a second one still matches but finds the
    // entry written, and is dropped.
    for (VideoEntry& e : entries) {
      if (!IniLineHasKey(line, length, e.key)) continue;
      matched = true;
      if (!e.written) {
        output.Put(EntryLine(e));
        e.written = true;
        replaced = true;
        break;
      }
    }
    if (matched || replaced) continue;
    output.Put(line, length);
    // Without this an entry appended below would run on from the last kept line and change its
    // value.
    if (pos >= oldLength && line[length - 1] != '\n') output.Put("\r\n", 2);
  }
  for (const VideoEntry& e : entries) {
    if (!e.written) output.Put(EntryLine(e));
  }
  return output.Length();
}

bool WriteVideoOptions(const char* iniPath, const ZVideoOptions& options, bool optionsDisabled) {
  if (optionsDisabled) return true;
  if (!iniPath || !*iniPath) {
    Log("video options: no ini file in use; not saved");
    return false;
  }
  std::string host;
  std::vector<std::uint8_t> old;
  if (!os::ResolvePath(iniPath, host) || !os::ReadWholeFile(host.c_str(), old)) {
    Log("video options: ini file \"%s\" not found; not saved", iniPath);
    return false;
  }
  const char* oldText = reinterpret_cast<const char*>(old.data());
  // The entries and their written marks are rebuilt in each call, so both passes produce the same
  // length and the second fits the buffer exactly.
  std::uint64_t size = RewriteVideoOptions(oldText, old.size(), options, nullptr, 0);
  std::vector<char> text(size);
  RewriteVideoOptions(oldText, old.size(), options, text.data(), size);
  if (!os::WriteFileAtomically(host.c_str(), text.data(), size)) {
    Log("video options: writing \"%s\" failed; the file is unchanged", iniPath);
    return false;
  }
  return true;
}

}  // namespace vq
