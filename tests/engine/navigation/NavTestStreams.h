// Writes something through a packed output and reads it back through a packed input, for the
// save tests of the navigation types.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"

namespace vq::navtest {

inline std::vector<std::uint8_t> WriteNav(const std::function<void(ISerializerStream&)>& write) {
  test::VectorSink sink;
  ZPackedOutput out(&sink, nullptr, 1 | 2 | 8, 1, 0);
  write(out);
  EXPECT_TRUE(out.Finish());
  return sink.bytes;
}

// The reader's own answer, and false when the stream reports an error.
inline bool ReadNav(const std::vector<std::uint8_t>& bytes, const std::function<bool(ISerializerStream&)>& read) {
  test::VectorSource source(bytes);
  ZPackedInput in(&source, nullptr);
  const bool ok = read(in);
  const bool finished = in.Finish();
  return ok && finished;
}

}  // namespace vq::navtest
