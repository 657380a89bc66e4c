/*
 * Rounds a requested table size up to a power of two, hashes a string into two 32-bit values in
 * one pass, and allocates zeroed bitmaps.
 */
#include "engine/zstdlib/ZHash.h"

namespace vq {

static std::uint32_t Rotl(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

ZHashBase::ZHashBase(std::uint32_t requestedSize) {
  std::uint32_t want = requestedSize < 32 ? 32 : requestedSize;
  // Above this limit the doubling below would shift size out to 0 and never end.
  VQ_ASSERT_MSG(want <= 0x80000000u, "hash size too large");
  std::uint32_t size = 32;
  while (size < want) size <<= 1;
  m_minimumSize = size;
}

ZHashBase::~ZHashBase() = default;

void ZHashBase::HashString(const char* text, std::uint32_t& h1, std::uint32_t& h2) {
  std::uint32_t a = 0, b = 0;
  for (const char* p = text; *p; ++p) {
    // Sign extension is part of the hash: byte 0x80 enters as 0xFFFFFF80.
    std::uint32_t c = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*p)));
    a = Rotl(a ^ c, 8);
    b = Rotl(b ^ c, 9);
  }
  h1 = a;
  h2 = b;
}

std::uint32_t* ZHashBase::NewBitmap(std::uint32_t capacity) {
  std::uint32_t words = (capacity + 31) / 32;
  auto* bitmap = static_cast<std::uint32_t*>(DebugNew(4ull * words, __FILE__, __LINE__));
  std::memset(bitmap, 0, 4ull * words);
  return bitmap;
}

}  // namespace vq
