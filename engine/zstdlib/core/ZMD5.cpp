// RFC 1321 MD5. The four rounds are written out so the compiler keeps the state in registers;
// blocks are read with memcpy, so input alignment does not matter.
#include "engine/zstdlib/core/ZMD5.h"

#include <cstring>

namespace vq {

namespace {

// The shifts used here run from 4 to 23, so neither half ever shifts by 0 or 32.
inline std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// A bitwise choice without a NOT: where x is 1 the result is y, elsewhere z.
#define VQ_MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// The same choice with z as selector: x where z is 1, otherwise y.
#define VQ_MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define VQ_MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define VQ_MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Expands to two statements, so it must not be the unbraced body of an if or loop. Only the first
// variable changes; the calls pass a, b, c, d in rotated order instead of moving values between
// them.
#define VQ_MD5_STEP(f, a, b, c, d, x, t, s) \
  (a) += f((b), (c), (d)) + (x) + (t);      \
  (a) = Rotl((a), (s)) + (b);

// Mixes exactly 64 bytes into the state; callers must have that many readable at block.
void Transform(std::uint32_t state[4], const std::uint8_t* block) {
  std::uint32_t x[16];
  std::memcpy(x, block, 64);  // x86-64 is little-endian, as MD5 wants
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  // Each round uses all sixteen words once in its own order: the first in sequence, the second
  // stepping the index by 5 from 1, the third by 3 from 5, the fourth by 7 from 0, all modulo 16.
  VQ_MD5_STEP(VQ_MD5_F, a, b, c, d, x[0], 0xd76aa478, 7)
  VQ_MD5_STEP(VQ_MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12)
  VQ_MD5_STEP(VQ_MD5_F, c, d, a, b, x[2], 0x242070db, 17)
  VQ_MD5_STEP(VQ_MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22)
  VQ_MD5_STEP(VQ_MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7)
  VQ_MD5_STEP(VQ_MD5_F, d, a, b, c, x[5], 0x4787c62a, 12)
  VQ_MD5_STEP(VQ_MD5_F, c, d, a, b, x[6], 0xa8304613, 17)
  VQ_MD5_STEP(VQ_MD5_F, b, c, d, a, x[7], 0xfd469501, 22)
  VQ_MD5_STEP(VQ_MD5_F, a, b, c, d, x[8], 0x698098d8, 7)
  VQ_MD5_STEP(VQ_MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12)
  VQ_MD5_STEP(VQ_MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17)
  VQ_MD5_STEP(VQ_MD5_F, b, c, d, a, x[11], 0x895cd7be, 22)
  VQ_MD5_STEP(VQ_MD5_F, a, b, c, d, x[12], 0x6b901122, 7)
  VQ_MD5_STEP(VQ_MD5_F, d, a, b, c, x[13], 0xfd987193, 12)
  VQ_MD5_STEP(VQ_MD5_F, c, d, a, b, x[14], 0xa679438e, 17)
  VQ_MD5_STEP(VQ_MD5_F, b, c, d, a, x[15], 0x49b40821, 22)

  VQ_MD5_STEP(VQ_MD5_G, a, b, c, d, x[1], 0xf61e2562, 5)
  VQ_MD5_STEP(VQ_MD5_G, d, a, b, c, x[6], 0xc040b340, 9)
  VQ_MD5_STEP(VQ_MD5_G, c, d, a, b, x[11], 0x265e5a51, 14)
  VQ_MD5_STEP(VQ_MD5_G, b, c, d, a, x[0], 0xe9b6c7aa, 20)
  VQ_MD5_STEP(VQ_MD5_G, a, b, c, d, x[5], 0xd62f105d, 5)
  VQ_MD5_STEP(VQ_MD5_G, d, a, b, c, x[10], 0x02441453, 9)
  VQ_MD5_STEP(VQ_MD5_G, c, d, a, b, x[15], 0xd8a1e681, 14)
  VQ_MD5_STEP(VQ_MD5_G, b, c, d, a, x[4], 0xe7d3fbc8, 20)
  VQ_MD5_STEP(VQ_MD5_G, a, b, c, d, x[9], 0x21e1cde6, 5)
  VQ_MD5_STEP(VQ_MD5_G, d, a, b, c, x[14], 0xc33707d6, 9)
  VQ_MD5_STEP(VQ_MD5_G, c, d, a, b, x[3], 0xf4d50d87, 14)
  VQ_MD5_STEP(VQ_MD5_G, b, c, d, a, x[8], 0x455a14ed, 20)
  VQ_MD5_STEP(VQ_MD5_G, a, b, c, d, x[13], 0xa9e3e905, 5)
  VQ_MD5_STEP(VQ_MD5_G, d, a, b, c, x[2], 0xfcefa3f8, 9)
  VQ_MD5_STEP(VQ_MD5_G, c, d, a, b, x[7], 0x676f02d9, 14)
  VQ_MD5_STEP(VQ_MD5_G, b, c, d, a, x[12], 0x8d2a4c8a, 20)

  VQ_MD5_STEP(VQ_MD5_H, a, b, c, d, x[5], 0xfffa3942, 4)
  VQ_MD5_STEP(VQ_MD5_H, d, a, b, c, x[8], 0x8771f681, 11)
  VQ_MD5_STEP(VQ_MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16)
  VQ_MD5_STEP(VQ_MD5_H, b, c, d, a, x[14], 0xfde5380c, 23)
  VQ_MD5_STEP(VQ_MD5_H, a, b, c, d, x[1], 0xa4beea44, 4)
  VQ_MD5_STEP(VQ_MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11)
  VQ_MD5_STEP(VQ_MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16)
  VQ_MD5_STEP(VQ_MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23)
  VQ_MD5_STEP(VQ_MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4)
  VQ_MD5_STEP(VQ_MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11)
  VQ_MD5_STEP(VQ_MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16)
  VQ_MD5_STEP(VQ_MD5_H, b, c, d, a, x[6], 0x04881d05, 23)
  VQ_MD5_STEP(VQ_MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4)
  VQ_MD5_STEP(VQ_MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11)
  VQ_MD5_STEP(VQ_MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16)
  VQ_MD5_STEP(VQ_MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23)

  VQ_MD5_STEP(VQ_MD5_I, a, b, c, d, x[0], 0xf4292244, 6)
  VQ_MD5_STEP(VQ_MD5_I, d, a, b, c, x[7], 0x432aff97, 10)
  VQ_MD5_STEP(VQ_MD5_I, c, d, a, b, x[14], 0xab9423a7, 15)
  VQ_MD5_STEP(VQ_MD5_I, b, c, d, a, x[5], 0xfc93a039, 21)
  VQ_MD5_STEP(VQ_MD5_I, a, b, c, d, x[12], 0x655b59c3, 6)
  VQ_MD5_STEP(VQ_MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10)
  VQ_MD5_STEP(VQ_MD5_I, c, d, a, b, x[10], 0xffeff47d, 15)
  VQ_MD5_STEP(VQ_MD5_I, b, c, d, a, x[1], 0x85845dd1, 21)
  VQ_MD5_STEP(VQ_MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6)
  VQ_MD5_STEP(VQ_MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10)
  VQ_MD5_STEP(VQ_MD5_I, c, d, a, b, x[6], 0xa3014314, 15)
  VQ_MD5_STEP(VQ_MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21)
  VQ_MD5_STEP(VQ_MD5_I, a, b, c, d, x[4], 0xf7537e82, 6)
  VQ_MD5_STEP(VQ_MD5_I, d, a, b, c, x[11], 0xbd3af235, 10)
  VQ_MD5_STEP(VQ_MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15)
  VQ_MD5_STEP(VQ_MD5_I, b, c, d, a, x[9], 0xeb86d391, 21)

  state[0] += a;
  // Adding to the old state rather than replacing it carries the effect of earlier blocks forward.
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

#undef VQ_MD5_F
#undef VQ_MD5_G
#undef VQ_MD5_H
#undef VQ_MD5_I
#undef VQ_MD5_STEP

}  // namespace

// Must run before the first update, and again before a context is reused after MD5Final. The
// buffer needs no clearing, since a zero count means none of it is in use.
void MD5Init(MD5_CTX* context) {
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  context->count[0] = 0;
  context->count[1] = 0;
}

void MD5Update(MD5_CTX* context, const void* data, std::size_t length) {
  const auto* input = static_cast<const std::uint8_t*>(data);
  // The count is in bits, so this is the number of bytes waiting in the buffer: after 70 bytes,
  // 560 >> 3 is 70 and the low six bits give 6.
  std::size_t index = (context->count[0] >> 3) & 0x3F;

  const std::uint64_t bits = static_cast<std::uint64_t>(length) << 3;
  const std::uint32_t low = context->count[0] + static_cast<std::uint32_t>(bits);
  // Unsigned wrap shows as a smaller sum: 0xFFFFFFF8 plus 8 bits gives 0, and the carry goes to
  // the high word.
  if (low < context->count[0]) ++context->count[1];
  context->count[0] = low;
  context->count[1] += static_cast<std::uint32_t>(bits >> 32);

  const std::size_t partLen = 64 - index;
  std::size_t i = 0;
  // Example: with 60 bytes waiting and 200 arriving, 4 complete the buffer, three blocks are
  // transformed straight from the input at 4, 68 and 132, and the last 4 bytes are stored at the
  // buffer's start.
  if (length >= partLen) {
    std::memcpy(&context->buffer[index], input, partLen);
    Transform(context->state, context->buffer);
    for (i = partLen; i + 63 < length; i += 64) Transform(context->state, &input[i]);
    index = 0;
  }
  // Too short an input skips the branch above, leaving i at 0, and is appended behind the waiting
  // bytes.
  if (length > i) std::memcpy(&context->buffer[index], &input[i], length - i);
}

void MD5Final(MD5_CTX* context, std::uint8_t digest[16]) {
  std::uint8_t bits[8];
  // The length must be saved before padding, because MD5Update counts the padding too.
  std::memcpy(bits, context->count, 8);  // low word first, each little-endian
  static const std::uint8_t kPadding[64] = {0x80};
  const std::size_t index = (context->count[0] >> 3) & 0x3F;
  // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes. At least one byte is added to
  // hold the 0x80 marker: index 55 takes 1, index 56 takes 64 and spills into another block.
  const std::size_t padLen = (index < 56) ? (56 - index) : (120 - index);
  MD5Update(context, kPadding, padLen);
  // These 8 bytes fill the block exactly, so the last transform runs here and the state is ready
  // to copy.
  MD5Update(context, bits, 8);
  std::memcpy(digest, context->state, 16);
  std::memset(context, 0, sizeof(*context));
}

ZMD5Digest MD5Of(const void* data, std::size_t length) {
  MD5_CTX context;
  MD5Init(&context);
  MD5Update(&context, data, length);
  ZMD5Digest digest;
  MD5Final(&context, digest.bytes);
  return digest;
}

void MD5ToHex(const std::uint8_t digest[16], char out[33]) {
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    // The high half comes first, so byte 0x4f becomes \"4f\".
    out[i * 2] = kHex[digest[i] >> 4];
    out[i * 2 + 1] = kHex[digest[i] & 15];
  }
  out[32] = '\0';
}

}  // namespace vq
