// Whole-buffer decoding of raw deflate data whose decoded size is known beforehand.
//
// Where a reader holds all of an entry's or block's compressed bytes and knows both sizes,
// one call to a whole-buffer decoder is several times faster than zlib's streaming inflate
// and produces the same bytes. Streaming reads, and everything the engine writes, stay on
// zlib. The decoder stops at the end of the deflate stream; bytes after it (such as an
// Adler-32 trailer) are ignored.
#pragma once

#include <cstddef>

namespace vq {

enum class ZInflateWholeResult {
  kOk,        // exactly outSize bytes decoded
  kDamaged,   // invalid or truncated deflate data
  kShort,     // the stream ended before outSize bytes
  kLong,      // the stream holds more than outSize bytes
  kNoMemory,  // the decoder could not be set up
};

// Decodes the raw deflate stream at in (at most inSize bytes are read) into out, which must
// come to exactly outSize bytes. On any result but kOk the contents of out are undefined.
ZInflateWholeResult InflateWhole(const void* in, std::size_t inSize, void* out, std::size_t outSize);

// A short text for a result, for log lines.
const char* InflateWholeResultText(ZInflateWholeResult result);

}  // namespace vq
