#include "common/containers/ZBufferReader.h"

#include <gtest/gtest.h>

#include "common/basic/ZMemory.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

struct CountingReader : ZBufferReader {
  int hookCalls = 0;
  void SecondHook() override { ++hookCalls; }
};

TEST(ZBufferReaderTest, OffsetsUpToValidLengthAndOwnership) {
  test::ScopedAssertThrow guard;
  CountingReader reader;
  EXPECT_THROW(reader.GetPointer(0), test::AssertionFailure);
  auto* data = static_cast<std::uint8_t*>(DebugNew(32, __FILE__, __LINE__));
  reader.SetData(data, 16, 32);
  EXPECT_EQ(reader.hookCalls, 1);
  EXPECT_EQ(reader.GetPointer(0), data);
  EXPECT_EQ(reader.GetPointer(16), data + 16);  // the end is allowed
  EXPECT_THROW(reader.GetPointer(17), test::AssertionFailure);
  EXPECT_EQ(reader.Capacity(), 32u);
  // Replacing frees the old block (checked by the sanitizer build); the reader frees the last.
  reader.SetData(static_cast<std::uint8_t*>(DebugNew(4, __FILE__, __LINE__)), 4, 4);
  EXPECT_EQ(reader.hookCalls, 2);
  EXPECT_EQ(reader.ValidLength(), 4u);
}

}  // namespace
}  // namespace vq
