// Writes something through a packed output and reads it back through a packed input, for the
// save tests of the sound engine.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"

namespace vq::soundtest {

inline std::vector<std::uint8_t> Write(const std::function<void(ISerializerStream&)>& write) {
  test::VectorSink sink;
  ZPackedOutput out(&sink, nullptr, 1 | 2 | 8, 1, 0);
  write(out);
  EXPECT_TRUE(out.Finish());
  return sink.bytes;
}

// The reader's own answer, and false when the stream reports an error.
inline bool Read(const std::vector<std::uint8_t>& bytes, const std::function<bool(ISerializerStream&)>& read) {
  test::VectorSource source(bytes);
  ZPackedInput in(&source, nullptr);
  const bool ok = read(in);
  return in.Finish() && ok;
}

}  // namespace vq::soundtest
