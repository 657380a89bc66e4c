// MD5 message digest (RFC 1321). A context is fed any number of byte runs and finished once;
// the digest is the four state words in little-endian order. Used to fingerprint chunks of
// packed data so that changed chunks can be found without keeping the data itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

struct MD5_CTX {
  std::uint32_t state[4];  // a, b, c, d
  std::uint32_t count[2];  // bits hashed so far: low word, high word
  std::uint8_t buffer[64]; // input not yet transformed
};

// A digest holder; cleared to zero on construction.
struct ZMD5Digest {
  std::uint8_t bytes[16] = {};
};

void MD5Init(MD5_CTX* context);
void MD5Update(MD5_CTX* context, const void* data, std::size_t length);
void MD5Final(MD5_CTX* context, std::uint8_t digest[16]);

// One-shot helper: the digest of a byte run.
ZMD5Digest MD5Of(const void* data, std::size_t length);
// The digest as 32 lower-case hex characters plus NUL.
void MD5ToHex(const std::uint8_t digest[16], char out[33]);

}  // namespace vq
