/*
 * Checks the life of a reserved address range: reserved, committed in part, decommitted, committed
 * again and released, with impossible sizes refused and uncommitted pages faulting on access.
 * Commit and decommit work inside a range that was reserved first, and release takes the base and
 * the full size.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/os/OsMemory.h"

namespace vq::os {
namespace {

TEST(OsMemory, ReserveIsAlignedAndCommitDecommitCycle) {
  const std::size_t page = PageSize();
  ASSERT_GE(page, 4096u);
  const std::size_t align = 64 * 1024;
  const std::size_t size = 4 * align;
  auto* base = static_cast<unsigned char*>(ReserveAddressSpace(size, align));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(base) % align, 0u);

  // Only the second of four 64 KiB blocks is committed, bytes 65536 to 131071, so commit must work
  // at an offset.
  ASSERT_TRUE(CommitMemory(base + align, align));
  for (std::size_t i = 0; i < align; ++i) ASSERT_EQ(base[align + i], 0) << i;  // zero-filled
  std::memset(base + align, 0x5A, align);
  // Decommitted memory gives its contents back: committed again, it reads as zero.
  ASSERT_TRUE(DecommitMemory(base + align, align));
  ASSERT_TRUE(CommitMemory(base + align, align));
  EXPECT_EQ(base[align], 0);
  EXPECT_EQ(base[2 * align - 1], 0);
  EXPECT_TRUE(ReleaseAddressSpace(base, size));
}

TEST(OsMemory, RefusesWhatTheSystemCannotGive) {
  EXPECT_EQ(ReserveAddressSpace(0, 4096), nullptr);
  // 2^62 bytes exceeds any user address space, so reserving fails.
  EXPECT_EQ(ReserveAddressSpace(std::size_t{1} << 62, 4096), nullptr);
}

TEST(OsMemoryDeathTest, ReservedButUncommittedMemoryIsInaccessible) {
  auto* base = static_cast<volatile unsigned char*>(ReserveAddressSpace(PageSize(), PageSize()));
  ASSERT_NE(base, nullptr);
  EXPECT_DEATH({ base[0] = 1; }, "");
}

}  // namespace
}  // namespace vq::os
