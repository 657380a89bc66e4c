// Whole-buffer raw deflate decoding through libdeflate.
#include "engine/zstdlib/streams/ZInflateWhole.h"

#include <libdeflate.h>

namespace vq {

ZInflateWholeResult InflateWhole(const void* in, std::size_t inSize, void* out, std::size_t outSize) {
  // A decoder is a few kilobytes of tables and cheap to set up next to any real decode; one
  // per call keeps the function free of shared state and safe on every thread.
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  if (!d) return ZInflateWholeResult::kNoMemory;
  // No actual-size result: the decoder itself then reports a stream that ends early.
  const libdeflate_result r = libdeflate_deflate_decompress(d, in, inSize, out, outSize, nullptr);
  libdeflate_free_decompressor(d);
  switch (r) {
    case LIBDEFLATE_SUCCESS:
      return ZInflateWholeResult::kOk;
    case LIBDEFLATE_SHORT_OUTPUT:
      return ZInflateWholeResult::kShort;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
      return ZInflateWholeResult::kLong;
    default:
      return ZInflateWholeResult::kDamaged;
  }
}

const char* InflateWholeResultText(ZInflateWholeResult result) {
  switch (result) {
    case ZInflateWholeResult::kOk:
      return "complete";
    case ZInflateWholeResult::kDamaged:
      return "damaged or truncated data";
    case ZInflateWholeResult::kShort:
      return "fewer bytes than declared";
    case ZInflateWholeResult::kLong:
      return "more bytes than declared";
    case ZInflateWholeResult::kNoMemory:
      return "no memory for the decoder";
  }
  return "unknown";
}

}  // namespace vq
