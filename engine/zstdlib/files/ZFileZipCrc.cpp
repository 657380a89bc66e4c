// CRC-32 of zip entries (zlib's polynomial and conventions). Long runs are folded with
// carry-less multiplication where the processor has it, several times faster than the table
// method, so checking every whole-entry read costs little next to inflating it.
#include <immintrin.h>
#include <zlib.h>

#include "engine/zstdlib/files/ZFileZipFormat.h"

namespace vq {

#define VQ_CLMUL __attribute__((target("pclmul,sse4.1")))

VQ_CLMUL static inline __m128i Load(const std::uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

VQ_CLMUL static inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// Folds len bytes (a multiple of 16, at least 64) into the running remainder (no pre- or
// post-inversion) and reduces it to 32 bits.
VQ_CLMUL static std::uint32_t FoldClmul(std::uint32_t crc, const std::uint8_t* p,
                                                                      std::size_t len) {
  const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596ll, 0x154442bd4ll);
  const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009ell, 0x1751997d0ll);
  const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124ll);
  const __m128i poly = _mm_set_epi64x(0x1F7011641ll, 0x1DB710641ll);
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(int(crc)));
  __m128i x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
  p += 64;
  len -= 64;
  for (; len >= 64; p += 64, len -= 64) {
    x1 = Fold(x1, k1k2, Load(p));
    x2 = Fold(x2, k1k2, Load(p + 16));
    x3 = Fold(x3, k1k2, Load(p + 32));
    x4 = Fold(x4, k1k2, Load(p + 48));
  }
  x1 = Fold(x1, k3k4, x2);
  x1 = Fold(x1, k3k4, x3);
  x1 = Fold(x1, k3k4, x4);
  for (; len >= 16; p += 16, len -= 16) x1 = Fold(x1, k3k4, Load(p));
  // 128 -> 64 -> 32 bits, then Barrett reduction.
  __m128i t = _mm_srli_si128(x1, 8);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k3k4, 0x10), t);
  t = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00), t);
  t = x1;
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x00);
  return std::uint32_t(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

static bool HaveClmul() {
  static const bool s_have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return s_have;
}

std::uint32_t zipformat::Crc32(std::uint32_t crc, const void* data, std::size_t length) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (length < 128 || !HaveClmul()) return std::uint32_t(crc32(crc, p, uInt(length)));
  std::size_t folded = length & ~std::size_t(15);
  crc = ~FoldClmul(~crc, p, folded);
  return std::uint32_t(crc32(crc, p + folded, uInt(length - folded)));
}

}  // namespace vq
