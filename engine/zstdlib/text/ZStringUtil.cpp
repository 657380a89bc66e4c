/*
 * Provides null-tolerant comparison, table-driven ASCII capitals, bounded formatting and a checked
 * reader for name-list blocks. Both FormatString versions format into a local buffer first and
 * then assign the result, so arguments may point into the old text of out.
 */
#include "engine/zstdlib/text/ZStringUtil.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

namespace {

struct UpperTable {
  unsigned char map[256];
  UpperTable() {
    for (int i = 0; i < 256; ++i) map[i] = static_cast<unsigned char>(i);
    for (int c = 'a'; c <= 'z'; ++c) map[c] = static_cast<unsigned char>(c - 'a' + 'A');
  }
};
const UpperTable kUpper;

}  // namespace

int StrNCompare(const char* a, const char* b, std::size_t n) {
  return std::strncmp(a ? a : "", b ? b : "", n);
}

void AsciiUpper(char* text) {
  if (!text) return;
  // The cast to unsigned char keeps the index within 0 to 255 where char is signed.
  for (; *text; ++text) *text = static_cast<char>(kUpper.map[static_cast<unsigned char>(*text)]);
}

void AsciiUpper(std::string& text) {
  for (char& c : text) c = static_cast<char>(kUpper.map[static_cast<unsigned char>(c)]);
}

namespace {

// A per-call buffer: callers on different threads never share one. Output past the buffer
// is cut; an encoding error gives "".
struct Formatted {
  char text[kFormatStringMax];
  Formatted(const char* format, va_list args) {
    if (std::vsnprintf(text, sizeof(text), format, args) < 0) text[0] = '\0';
  }
};

}  // namespace

void FormatString(MYSTR& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const Formatted f(format, args);
  va_end(args);
  out = f.text;
}

void FormatString(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const Formatted f(format, args);
  va_end(args);
  out.assign(f.text);
}

bool LoadNameList(const void* block, std::size_t blockSize, NameListInsert insert, void* user) {
  const auto* p = static_cast<const std::uint8_t*>(block);
  // An absent or too short block succeeds only if its size is 0; sizes 1 to 3 cannot hold the
  // count and fail.
  if (!p || blockSize < 4) return blockSize == 0;
  const std::int32_t count = static_cast<std::int32_t>(LoadLE32(p));
  std::size_t pos = 4;
  char name[1024];
  for (std::int32_t i = 0; i < count; ++i) {
    if (pos >= blockSize) {
      Log("name list: record %d of %d lies past the block (%zu bytes)\n", i, count, blockSize);
      return false;
    }
    const std::size_t len = p[pos++];
    // pos is at most blockSize after the increment, so the subtraction cannot wrap.
    if (len > 127 || len > blockSize - pos) {
      Log("name list: record %d has a bad length %zu\n", i, len);
      return false;
    }
    // Clearing the buffer supplies the terminator after the len bytes. The same buffer serves each
    // record, so insert has to copy a name it wants to keep.
    std::memset(name, 0, sizeof(name));
    std::memcpy(name, p + pos, len);
    pos += len;
    insert(user, name, name);
  }
  return true;
}

}  // namespace vq
