// Compressed (zlib) and block-framed streams, alone and stacked the way saved games stack
// them (framing over compression), read to the end in reads of varying size.
#include <vector>

#include "engine/zstdlib/streams/ZCRCStream.h"
#include "engine/zstdlib/streams/ZCompressedStream.h"
#include "fuzz/support/VqFuzz.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Cursor c(data, size);
  const std::uint8_t what = c.U8();
  const std::size_t step = 1 + c.U8() * 67u;
  fuzz::BytesSource source(c.Rest(), c.RestSize(), 1 + (what >> 2) * 61u);
  std::vector<std::uint8_t> buffer(step);
  // Output is capped: a small input may legitimately inflate a thousandfold.
  auto drain = [&](IInputStream& s) {
    std::size_t total = 0;
    for (std::int64_t n; total < (64u << 20) && (n = s.Read(buffer.data(), buffer.size())) > 0;)
      total += std::size_t(n);
    return !s.HasError();
  };
  switch (what % 3) {
    case 0: {
      ZCompressedInputStream z(&source);
      if (drain(z) && z.Ended()) fuzz::NoteLoaded();
      break;
    }
    case 1: {
      ZCRCInputStream framed(&source);
      if (drain(framed) && framed.AtEnd()) fuzz::NoteLoaded();
      break;
    }
    default: {
      ZCompressedInputStream z(&source);
      ZCRCInputStream framed(&z);
      if (drain(framed) && framed.AtEnd() && z.Ended()) fuzz::NoteLoaded();
      break;
    }
  }
  return 0;
}
