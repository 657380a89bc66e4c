#include "engine/zstdlib/containers/ZHash.h"

namespace vq {

static std::uint32_t Rotl(std::uint32_t v, int n) { return (v << (n & 31)) | (v >> ((32 - n) & 31)); }

ZHashBase::ZHashBase(std::uint32_t requestedSize) {
  std::uint32_t want = requestedSize < 32 ? 32 : requestedSize;
  VQ_ASSERT_MSG(want <= 0x80000000u, "hash size too large");
  std::uint32_t size = 32;
  while (size < want) size <<= 1;
  m_minimumSize = size;
}

ZHashBase::~ZHashBase() = default;

// Rotation distributes over XOR, so four steps h = rotl(h ^ c, r) fold into
// rotl(h, 4r) ^ rotl(c0, 4r) ^ rotl(c1, 3r) ^ rotl(c2, 2r) ^ rotl(c3, r): the same result with
// a dependency chain a quarter as long.
void ZHashBase::HashString(const char* text, std::uint32_t& h1, std::uint32_t& h2) {
  auto sx = [](char c) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
  };
  std::uint32_t a = 0, b = 0;
  const char* p = text;
  const char* end = text + std::strlen(text);
  for (; end - p >= 4; p += 4) {
    std::uint32_t c0 = sx(p[0]), c1 = sx(p[1]), c2 = sx(p[2]), c3 = sx(p[3]);
    a = a ^ c0 ^ Rotl(c1, 24) ^ Rotl(c2, 16) ^ Rotl(c3, 8);
    b = Rotl(b, 4) ^ Rotl(c0, 4) ^ Rotl(c1, 27) ^ Rotl(c2, 18) ^ Rotl(c3, 9);
  }
  for (; p < end; ++p) {
    std::uint32_t c = sx(*p);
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

std::uint8_t* ZHashBase::NewReach(std::uint32_t capacity) {
  auto* reach = static_cast<std::uint8_t*>(DebugNew(capacity, __FILE__, __LINE__));
  std::memset(reach, 0, capacity);
  return reach;
}

}  // namespace vq
