/*
 * Tests that setting up a class entry wipes its callback and link, that calling the callback while
 * it is null asserts, and that the cycle counter moves forward.
 */
#include "engine/zstdlib/core/ZClassEntryHelpers.h"

#include <gtest/gtest.h>

#include "engine/zstdlib/core/ZCycleCounter.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

std::uint32_t s_lastId = 0, s_lastMask = 0;
void RecordSetId(std::uint32_t id, std::uint32_t mask) {
  s_lastId = id;
  s_lastMask = mask;
}

TEST(ZClassEntryHelpers, InitClearsAndSetIdNeedsAFunction) {
  ZClassEntryHeader entry;
  // Both pointers start non-null, so the null checks below show that InitClassEntry cleared them.
  entry.setId = &RecordSetId;
  entry.link = &entry;
  InitClassEntry(&entry, "ZSTDOBJ", 2, 112);
  EXPECT_STREQ(entry.className, "ZSTDOBJ");
  EXPECT_EQ(entry.kind, 2u);
  EXPECT_EQ(entry.objectSize, 112u);
  EXPECT_EQ(entry.setId, nullptr);
  EXPECT_EQ(entry.link, nullptr);

  test::ScopedAssertThrow guard;
  EXPECT_THROW(CallClassSetId(&entry, 5, 0xF0), test::AssertionFailure);
  entry.setId = &RecordSetId;
  CallClassSetId(&entry, 5, 0xF0);
  EXPECT_EQ(s_lastId, 5u);
  EXPECT_EQ(s_lastMask, 0xF0u);
}

TEST(ZCycleCounter, Advances) {
  const std::uint64_t a = ReadCycleCounter();
  // The volatile sink keeps the loop from being optimised away; its sum, 49995000, fits an int.
  volatile int sink = 0;
  for (int i = 0; i < 10000; ++i) sink = sink + i;
  EXPECT_GT(ReadCycleCounter(), a);
}

}  // namespace
}  // namespace vq
