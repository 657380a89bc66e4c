// A saved game's bytes of one object in memory: its Save written on a channel, and a Load of
// such bytes that says whether the whole stream was read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"

namespace vq::test {

// `extraFlags` adds saved-game field bits (ZSaveGameFlags.h) to the stream's flags.
template <class T>
std::vector<std::uint8_t> SaveOf(T& object, std::int32_t channel = 1, std::uint32_t extraFlags = 0) {
  VectorSink sink;
  ZPackedOutput out(&sink, nullptr, 1 | 2 | 8 | extraFlags, channel, 0);
  object.Save(&out);
  EXPECT_TRUE(out.Finish());
  return sink.bytes;
}

template <class T>
bool LoadInto(T& object, const std::vector<std::uint8_t>& bytes) {
  VectorSource source(bytes);
  ZPackedInput in(&source, nullptr);
  object.Load(&in);
  return in.Finish();
}

}  // namespace vq::test
