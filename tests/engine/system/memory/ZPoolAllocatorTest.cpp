/*
 * Tests the pool allocator, which carves 16-byte aligned blocks with a 16-byte header out of
 * memory that the caller provides, and the reference tables that take their storage from such a
 * pool. Alloc picks the lowest free range that fits and Free merges the block with free
 * neighbours, so after all blocks are returned a single range must remain. Pools also enter a
 * process-wide registry with a fixed number of slots. Further tests cover invalid frees and, in
 * sanitizer builds, the poisoning of memory that no caller may touch.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "common/basic/ZSanitizer.h"
#include "engine/system/memory/ZPoolAllocRefTab.h"
#include "engine/system/memory/ZPoolAllocator.h"
#include "engine/system/interface/ZSysInterfacePack.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "platform/os/OsMemory.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// The alignment makes the first block, 16 bytes after the start, aligned as well.
struct alignas(16) PoolMemory {
  unsigned char bytes[8192];
};

TEST(ZPoolAllocator, BlocksAreAlignedCarryAHeaderAndCountTheirBytes) {
  PoolMemory memory;
  ZPoolAllocator pool(memory.bytes, sizeof memory.bytes, "Test::s_Pool");
  EXPECT_STREQ(pool.GetName(), "Test::s_Pool");
  int freeBefore = pool.GetFreeBytes();
  void* one = pool.Alloc(1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(one) % 16, 0u);
  EXPECT_EQ(pool.GetBytesInUse(), 32);  // 16 rounded + 16 header
  EXPECT_EQ(pool.GetFreeBytes(), freeBefore - 32);
  void* two = pool.Alloc(40);
  // The first block with its header spans 32 bytes, so the second pointer lies just that far on.
  EXPECT_EQ(static_cast<unsigned char*>(two) - static_cast<unsigned char*>(one), 32);
  // 40 is rounded up to 48, and the header makes it 64.
  EXPECT_EQ(pool.GetBytesInUse(), 32 + 64);
  pool.Free(one);
  pool.Free(two);
  EXPECT_EQ(pool.GetBytesInUse(), 0);
  // The peak of 32 + 64 stays after both blocks are freed.
  EXPECT_EQ(pool.GetHighWaterMark(), 96);
  EXPECT_EQ(pool.GetFreeBytes(), freeBefore);
  EXPECT_EQ(pool.GetFreeRangeCount(), 1);
  // A request for the pool's full size can't fit, because its header needs 16 bytes more.
  EXPECT_EQ(pool.Alloc(sizeof memory.bytes), nullptr);
  EXPECT_EQ(pool.Alloc(SIZE_MAX), nullptr);  // not a small block from a wrapped rounding
  EXPECT_EQ(pool.Alloc(0), one);  // first fit from the lowest address
}

TEST(ZPoolAllocator, RandomTrafficStaysDisjointAndCoalescesBack) {
  PoolMemory memory;
  ZPoolAllocator pool(memory.bytes, sizeof memory.bytes, "Test::s_Random");
  int freeBefore = pool.GetFreeBytes();
  std::mt19937 rng(21);
  // Maps each live block to its size and fill byte. A block that overlapped another would
  // overwrite the fill, which is checked before the block is freed.
  std::map<unsigned char*, std::pair<std::size_t, unsigned char>> live;
  for (int step = 0; step < 6000; ++step) {
    if (live.empty() || rng() % 2) {
      std::size_t size = rng() % 120;
      auto* p = static_cast<unsigned char*>(pool.Alloc(size));
      // A full or fragmented pool returns null, which is an expected result here.
      if (!p) continue;
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
      auto fill = static_cast<unsigned char>(rng());
      std::memset(p, fill, size);
      live[p] = {size, fill};
    } else {
      auto it = std::next(live.begin(), static_cast<long>(rng() % live.size()));
      for (std::size_t i = 0; i < it->second.first; ++i) ASSERT_EQ(it->first[i], it->second.second);
      pool.Free(it->first);
      live.erase(it);
    }
  }
  for (auto& [p, info] : live) {
    for (std::size_t i = 0; i < info.first; ++i) ASSERT_EQ(p[i], info.second);
    pool.Free(p);
  }
  EXPECT_EQ(pool.GetBytesInUse(), 0);
  EXPECT_EQ(pool.GetFreeRangeCount(), 1);
  EXPECT_EQ(pool.GetFreeBytes(), freeBefore);
}

TEST(ZPoolAllocator, FillingToTheTopAndFreeingInAnyOrder) {
  PoolMemory memory;
  ZPoolAllocator pool(memory.bytes, 1024, "Test::s_Full");
  int freeBefore = pool.GetFreeBytes();
  std::vector<void*> blocks;
  while (void* p = pool.Alloc(16)) blocks.push_back(p);
  // At 32 bytes per block with header, 1024 bytes hold at most 32 blocks; the bound is kept loose.
  ASSERT_GT(blocks.size(), 20u);
  // Free every other block first: each becomes a free range of its own.
  for (std::size_t i = 0; i < blocks.size(); i += 2) pool.Free(blocks[i]);
  // Each block freed now closes the gap between the holes beside it, so the ranges collapse into
  // one.
  for (std::size_t i = 1; i < blocks.size(); i += 2) pool.Free(blocks[i]);
  EXPECT_EQ(pool.GetBytesInUse(), 0);
  EXPECT_EQ(pool.GetFreeRangeCount(), 1);
  EXPECT_EQ(pool.GetFreeBytes(), freeBefore);
}

// Free ranges can be as small as 16 bytes: refilling each freed 48-byte block with a 32-byte one,
// from the top down, leaves a 16-byte range after every block, more ranges than a table sized
// for 64 bytes per range and block holds.
TEST(ZPoolAllocator, SixteenByteFreeRangesNeverOverflowTheRecordTable) {
  test::ScopedAssertThrow asserts;
  PoolMemory memory;
  ZPoolAllocator pool(memory.bytes, sizeof memory.bytes, "Test::s_Small");
  int freeBefore = pool.GetFreeBytes();
  std::vector<void*> blocks;
  while (void* p = pool.Alloc(32)) blocks.push_back(p);  // 48 bytes each
  // The order matters. Going upwards, a freed block would merge with the 16 bytes left behind the
  // block below it, and the new block would start there instead of at blocks[i].
  for (std::size_t i = blocks.size(); i-- > 0;) {
    pool.Free(blocks[i]);
    ASSERT_EQ(pool.Alloc(16), blocks[i]);  // first fit: the hole just made
  }
  // 8192 bytes hold 170 blocks of 48, so at least 170 ranges exist at once, where one record per
  // 64 bytes would give 128.
  EXPECT_GE(pool.GetFreeRangeCount(), static_cast<int>(blocks.size()));
  EXPECT_LE(pool.GetFreeRangeCount(), pool.GetRecordCapacity());
  for (void* p : blocks) pool.Free(p);
  EXPECT_EQ(pool.GetBytesInUse(), 0);
  EXPECT_EQ(pool.GetFreeRangeCount(), 1);
  EXPECT_EQ(pool.GetFreeBytes(), freeBefore);
}

TEST(ZPoolAllocator, ResetAllPoolsForgetsEveryBlockAndRegistrySlotsAreNeverReused) {
  PoolMemory a, b;
  int before = ZPoolAllocator::GetRegisteredPoolCount();
  {
    ZPoolAllocator first(a.bytes, sizeof a.bytes, "Test::s_First");
    ZPoolAllocator second(b.bytes, sizeof b.bytes, "Test::s_Second");
    EXPECT_EQ(ZPoolAllocator::GetRegisteredPoolCount(), before + 2);
    EXPECT_EQ(ZPoolAllocator::GetRegisteredPool(before), &first);
    first.Alloc(100);
    second.Alloc(200);
    second.Alloc(300);
    // Resetting drops all blocks without a Free for each, so pointers handed out earlier are no
    // longer valid.
    ZPoolAllocator::ResetAllPools();
    EXPECT_EQ(first.GetBytesInUse(), 0);
    EXPECT_EQ(second.GetBytesInUse(), 0);
    EXPECT_EQ(second.GetFreeRangeCount(), 1);
    EXPECT_FALSE(ZPoolAllocator::IsHighWaterMarkPrintEnabled());
  }
  // The count still includes destroyed pools. Their slots hold null, so code that walks the
  // registry must check for it.
  EXPECT_EQ(ZPoolAllocator::GetRegisteredPoolCount(), before + 2);
  EXPECT_EQ(ZPoolAllocator::GetRegisteredPool(before), nullptr);
  ZPoolAllocator::ResetAllPools();  // skips the destroyed pools
}

TEST(ZPoolAllocator, HighWaterMarkPrintingFollowsTheVariable) {
  EXPECT_FALSE(ZPoolAllocator::IsHighWaterMarkPrintEnabled());  // no system interface
  CGlobalCom::Global().Clear();
  {
    ZSysInterfacePack sys(nullptr);
    EXPECT_FALSE(ZPoolAllocator::IsHighWaterMarkPrintEnabled());
    sys.SetVariable("PrintHighWaterMarks", "1");
    // The answer follows the variable's current value: it changes on the same interface as soon as
    // the variable is set.
    EXPECT_TRUE(ZPoolAllocator::IsHighWaterMarkPrintEnabled());
  }
  CGlobalCom::Global().Clear();
}

TEST(ZPoolAllocatorDeathTest, AThirtyThirdPoolStopsTheProgram) {
  // The statement runs in a child process, so the pools it leaks take no slots from the other
  // tests. Slots are never reused, so pools from earlier tests can count too and the stop may come
  // before the last pass. The pools can share one memory because no block is taken from them.
  EXPECT_DEATH(
      {
        static PoolMemory memory;
        std::vector<ZPoolAllocator*> pools;
        for (int i = 0; i <= ZPoolAllocator::kMaxPools; ++i) {
          pools.push_back(new ZPoolAllocator(memory.bytes, sizeof memory.bytes, "Test::s_Many"));
        }
      },
      "32 memory pools");
}

TEST(ZPoolAllocator, ForeignPointerIsAProgrammingError) {
  test::ScopedAssertThrow asserts;
  PoolMemory memory;
  ZPoolAllocator pool(memory.bytes, sizeof memory.bytes, "Test::s_Foreign");
  int outside = 0;
  EXPECT_THROW(pool.Free(&outside), test::AssertionFailure);
  // A block's pointer lies 16 bytes past its header, so the first valid pointer is memory.bytes +
  // 16.
  EXPECT_THROW(pool.Free(memory.bytes), test::AssertionFailure);  // the block start itself
  {
    // Pointers that are no block of the pool are refused without reading anything: the pool
    // starts a page whose preceding page is inaccessible.
    std::size_t page = os::PageSize();
    auto* range = static_cast<unsigned char*>(os::ReserveAddressSpace(2 * page, page));
    ASSERT_NE(range, nullptr);
    // Only the second page is committed. Reading a header for a pointer near the pool's start
    // would reach into the first page and crash, so Free must check the address before it reads.
    ASSERT_TRUE(os::CommitMemory(range + page, page));
    {
      ZPoolAllocator guarded(range + page, page, "Test::s_Guarded");
      auto* p = static_cast<unsigned char*>(guarded.Alloc(64));
      ASSERT_EQ(p, range + page + 16);
      auto setHeaderAt = [&](unsigned char* at, std::uint32_t size) { std::memcpy(at, &size, sizeof size); };
      struct Case {
        const char* what;
        unsigned char* pointer;
        std::uint32_t fakeSize;  // written 16 bytes before the pointer when it lies inside p
      };
      const Case cases[] = {
          {"inside the first header", range + page + 1, 0},
          {"before the first block", range + page + 8, 0},
          {"misaligned inside a block", p + 1, 0},
          {"inside a block, size 0", p + 32, 0},
          {"inside a block, size wrapping", p + 32, 0xFFFFFFF0u},
          {"inside a block, size past the pool", p + 32, static_cast<std::uint32_t>(page)},
          {"inside a block, size not rounded", p + 32, 24},
      };
      for (const Case& c : cases) {
        // Fake sizes are written only for p + 32, where they land at p + 16 inside the block's own
        // 64 bytes. For p + 1 the write would damage the real header of p, which the final Free
        // still needs.
        if (c.pointer >= p + 16) setHeaderAt(c.pointer - 16, c.fakeSize);
        EXPECT_THROW(guarded.Free(c.pointer), test::AssertionFailure) << c.what;
      }
      // 64 bytes and the header: the refused calls changed nothing.
      EXPECT_EQ(guarded.GetBytesInUse(), 80);
      guarded.Free(p);
      EXPECT_EQ(guarded.GetFreeRangeCount(), 1);
      EXPECT_EQ(guarded.GetFreeBytes(), static_cast<int>(page));
    }
    os::ReleaseAddressSpace(range, 2 * page);
  }

  // A block freed twice, between used neighbours and next to a free one, must not become a
  // second free range over memory already free.
  void* a = pool.Alloc(16);
  void* b = pool.Alloc(16);
  void* c = pool.Alloc(16);
  // A fourth block stays in use and keeps the first three apart from the free tail.
  ASSERT_NE(pool.Alloc(16), nullptr);
  pool.Free(b);
  EXPECT_THROW(pool.Free(b), test::AssertionFailure);
  pool.Free(a);
  EXPECT_THROW(pool.Free(a), test::AssertionFailure);
  EXPECT_THROW(pool.Free(b), test::AssertionFailure);
  pool.Free(c);
  // One range is a, b and c merged, the other is the tail behind the fourth block.
  EXPECT_EQ(pool.GetFreeRangeCount(), 2);
}

#if VQ_ADDRESS_SANITIZER
// The sanitizer sees a pool as one accessible block unless the pool poisons its free ranges,
// headers and slack.
TEST(ZPoolAllocatorSanitizerDeathTest, MisuseOfPoolBlocksIsReported) {
  struct Case {
    const char* what;
    std::size_t request;
    std::ptrdiff_t touch;
    bool freeFirst;
  };
  // 40 bytes are rounded to 48, so offset 40 hits the unused slack. A request of 48 has no slack,
  // so offset 48 is already outside the block, and -1 is the last byte of the header.
  const Case cases[] = {
      {"use after free", 40, 0, true},
      {"overflow past the request", 40, 40, false},
      {"overflow into the free range", 48, 48, false},
      {"underflow into the header", 48, -1, false},
  };
  for (const Case& c : cases) {
    // The write goes through a volatile pointer, so the optimiser can't drop it before the
    // sanitizer sees it.
    EXPECT_DEATH(
        {
          static PoolMemory memory;
          ZPoolAllocator pool(memory.bytes, sizeof memory.bytes, "Test::s_Poisoned");
          auto* p = static_cast<volatile unsigned char*>(pool.Alloc(c.request));
          if (c.freeFirst) pool.Free(const_cast<unsigned char*>(p));
          p[c.touch] = 1;
        },
        "AddressSanitizer: (use-after-poison|heap-buffer-overflow)")
        << c.what;
  }
  // The pool's memory is the owner's again once the pool is gone.
  PoolMemory memory;
  { ZPoolAllocator pool(memory.bytes, sizeof memory.bytes, "Test::s_Returned"); }
  // Poison left behind by the destructor would make this write fail.
  std::memset(memory.bytes, 1, sizeof memory.bytes);
}
#endif

TEST(ZPoolAllocRefTab, BlocksAndFreeTablesComeFromThePool) {
  PoolMemory memory;
  ZPoolAllocator pool(memory.bytes, sizeof memory.bytes, "Test::s_Tables");
  {
    ZPoolAllocRefTab table(&pool, 4, 0);
    for (RefWord r = 1; r <= 9; ++r) table.Add(r);
    // Nine references at four to a block need three blocks.
    EXPECT_EQ(table.GetBlockCount(), 3);
    EXPECT_GT(pool.GetBytesInUse(), 0);
    EXPECT_TRUE(table.Remove(3));
    table.Clear();
    EXPECT_EQ(pool.GetBytesInUse(), 0);

    ZPoolAllocLinkSortRefTab sorted(&pool, 4, 1);
    // InsertSorted returns the address after the reference word, so the element itself starts one
    // word earlier. RemoveElement wants that start.
    RefWord* middle = sorted.InsertSorted(2, 2.0f, 0) - 1;
    sorted.InsertSorted(1, 1.0f, 0);
    sorted.InsertSorted(3, 3.0f, 0);
    int withElements = pool.GetBytesInUse();
    sorted.RemoveElement(middle);  // builds the free-slot table inside the pool
    EXPECT_GT(pool.GetBytesInUse(), withElements);
    EXPECT_EQ(sorted.InsertSorted(4, 0.5f, 0) - 1, middle);  // slot reused, table freed
    EXPECT_EQ(pool.GetBytesInUse(), withElements);
    // Key 0.5 sorts first although the element sits in the old middle slot: list order doesn't
    // depend on the slot.
    EXPECT_EQ(sorted.GetAtInList(0), 4u);
    // Leaves a free-slot table in place, so the destructor has to return it along with the blocks.
    sorted.RemoveElement(sorted.GetElementAtInList(1));
  }
  EXPECT_EQ(pool.GetBytesInUse(), 0);

  test::ScopedAssertThrow asserts;
  PoolMemory tiny;
  ZPoolAllocator small(tiny.bytes, 256, "Test::s_Tiny");
  ZPoolAllocRefTab table(&small, 32, 0);
  // A table takes storage for a whole block of 32 elements at once, and failing to get it is an
  // assertion rather than an error result.
  EXPECT_THROW(table.Add(1), test::AssertionFailure);  // no room for one block
}

}  // namespace
}  // namespace vq
