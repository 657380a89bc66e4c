// Small text helpers: bounded comparison, ASCII capitals, bounded formatting and the reader
// of name-list blocks in level data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vq {

class MYSTR;

// strncmp of the two texts over at most n characters; a null text reads as "".
int StrNCompare(const char* a, const char* b, std::size_t n);

// 'a'..'z' become 'A'..'Z' in place; every other byte (digits, punctuation, 128..255) stays.
void AsciiUpper(char* text);
void AsciiUpper(std::string& text);

// printf-style formatting into `out`. The result is bounded: text past
// kFormatStringMax - 1 characters is cut.
constexpr std::size_t kFormatStringMax = 1024;
void FormatString(MYSTR& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void FormatString(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Receives one name of a name list (key and value are the same text).
using NameListInsert = void (*)(void* user, const char* key, const char* value);

// Reads a name-list block: a 32-bit little-endian signed count (0 or less: nothing), then
// per record one length byte L (0..127) and L bytes of text. Every record is checked against
// the block size; a record that runs past the block, or a length above 127, stops the read
// and the result is false (names read before it stand).
bool LoadNameList(const void* block, std::size_t blockSize, NameListInsert insert, void* user);

}  // namespace vq
