#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "engine/system/memory/ZWin32Allocator.h"
#include "platform/os/OsMemory.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

bool Aligned16(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0; }

TEST(ZWin32Allocator, SizeClassesAndLargeBlocks) {
  ZWin32Allocator a;
  struct Case {
    std::size_t request;
    std::size_t rounded;
  };
  const Case cases[] = {{0, 16},    {1, 16},    {16, 16},   {17, 32},    {100, 112},
                        {255, 256}, {256, 256}, {257, 272}, {5000, 5008}};
  for (const Case& c : cases) {
    void* start = nullptr;
    void* end = nullptr;
    void* p = a.Alloc(c.request, &start, &end);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(Aligned16(p)) << c.request;
    EXPECT_EQ(a.GetBlockSize(p), c.rounded) << c.request;
    if (c.request > ZWin32Allocator::kMaxSmall) {
      EXPECT_EQ(static_cast<char*>(p) - static_cast<char*>(start), 16);
      EXPECT_EQ(a.GetLargeBlockCount(), 1u);
    } else {
      EXPECT_EQ(start, p);
      EXPECT_EQ(static_cast<char*>(end) - static_cast<char*>(start), static_cast<long>(c.rounded));
    }
    EXPECT_EQ(static_cast<char*>(end) - static_cast<char*>(p), static_cast<long>(c.rounded));
    std::memset(p, 0xAB, c.request);  // the caller's bytes; the rest of the block is slack
    EXPECT_TRUE(a.Owns(p));
    EXPECT_TRUE(a.Free(p));
    EXPECT_EQ(a.GetLargeBlockCount(), 0u);
  }
  EXPECT_FALSE(a.MayReturnNull());
  EXPECT_FALSE(a.Resize(nullptr, 10));
  EXPECT_EQ(a.GetFreeMemory(), 251658240u);
  EXPECT_EQ(a.GetLargestFreeBlock(), 251658240u);
}

TEST(ZWin32Allocator, PagesFillToCapacityAndGoBackWhenEmpty) {
  EXPECT_EQ(ZWin32Allocator::PageCapacity(16), 4094u);
  EXPECT_EQ(ZWin32Allocator::PageCapacity(256), 255u);
  ZWin32Allocator a;
  std::vector<void*> blocks;
  for (int i = 0; i < 255; ++i) blocks.push_back(a.Alloc(256, nullptr, nullptr));
  EXPECT_EQ(a.GetPagesInUse(0), 1);
  blocks.push_back(a.Alloc(200, nullptr, nullptr));  // same class, second page
  EXPECT_EQ(a.GetPagesInUse(0), 2);
  std::uintptr_t firstPage = reinterpret_cast<std::uintptr_t>(blocks[0]) & ~std::uintptr_t{0xFFFF};
  std::uintptr_t secondPage = reinterpret_cast<std::uintptr_t>(blocks.back()) & ~std::uintptr_t{0xFFFF};
  EXPECT_NE(firstPage, secondPage);
  // Freed elements are reused before the page grows.
  void* reused = blocks[10];
  a.Free(reused);
  EXPECT_EQ(a.Alloc(256, nullptr, nullptr), reused);
  for (void* p : blocks) a.Free(p);
  EXPECT_EQ(a.GetPagesInUse(0), 0);
  // A released page is handed out again, to any class.
  void* small = a.Alloc(8, nullptr, nullptr);
  EXPECT_EQ(a.GetPagesInUse(0), 1);
  a.Free(small);
}

TEST(ZWin32Allocator, TrailingRegionIsDecommittedOnlyWhenThePreviousOneIsMostlyFree) {
  ZWin32Allocator a;
  const int perPage = 255;
  std::vector<std::vector<void*>> pages(17);
  for (auto& page : pages) {
    for (int i = 0; i < perPage; ++i) page.push_back(a.Alloc(256, nullptr, nullptr));
  }
  EXPECT_EQ(a.GetCommittedRegions(), 2);
  // Emptying the 17th page while region 0 is full keeps region 1.
  for (void* p : pages[16]) a.Free(p);
  EXPECT_EQ(a.GetPagesInUse(1), 0);
  EXPECT_EQ(a.GetCommittedRegions(), 2);
  // Take it again (the empty page of region 1), empty three pages of region 0, then empty the
  // region-1 page once more: now the trailing region goes.
  pages[16].clear();
  for (int i = 0; i < perPage; ++i) pages[16].push_back(a.Alloc(256, nullptr, nullptr));
  EXPECT_EQ(a.GetPagesInUse(1), 1);
  for (int page : {0, 1, 2}) {
    for (void* p : pages[static_cast<std::size_t>(page)]) a.Free(p);
    pages[static_cast<std::size_t>(page)].clear();
  }
  EXPECT_EQ(a.GetPagesInUse(0), 13);
  EXPECT_EQ(a.GetCommittedRegions(), 2);
  for (void* p : pages[16]) a.Free(p);
  pages[16].clear();
  EXPECT_EQ(a.GetCommittedRegions(), 1);
  for (auto& page : pages) {
    for (void* p : page) a.Free(p);
  }
  EXPECT_EQ(a.GetPagesInUse(0), 0);
  // Region 1 is committed again on demand.
  std::vector<void*> again;
  for (int i = 0; i < 17 * perPage; ++i) again.push_back(a.Alloc(256, nullptr, nullptr));
  EXPECT_EQ(a.GetCommittedRegions(), 2);
  for (void* p : again) a.Free(p);
}

TEST(ZWin32Allocator, ForeignPointersAreRefusedWithoutBeingRead) {
  ZWin32Allocator a;
  // A pointer at the start of an accessible page whose preceding page is inaccessible: any
  // look at the bytes before it would fault.
  std::size_t page = os::PageSize();
  auto* range = static_cast<unsigned char*>(os::ReserveAddressSpace(2 * page, page));
  ASSERT_NE(range, nullptr);
  ASSERT_TRUE(os::CommitMemory(range + page, page));
  std::uint32_t magic = ZWin32Allocator::kFreeMarker;
  std::memcpy(range + page, &magic, sizeof magic);
  EXPECT_FALSE(a.Free(range + page));
  EXPECT_FALSE(a.Owns(range + page));
  // A block that carries the large-block header pattern but was never handed out.
  auto* fake = static_cast<std::uint32_t*>(std::malloc(64));
  fake[0] = ZWin32Allocator::kFreeMarker;
  EXPECT_FALSE(a.Free(fake + 4));
  std::free(fake);
  os::ReleaseAddressSpace(range, 2 * page);

  void* p = a.Alloc(300, nullptr, nullptr);
  EXPECT_TRUE(a.Free(p));
  EXPECT_FALSE(a.Free(p));  // a large block freed twice is no longer in the record
}

TEST(ZWin32Allocator, DoubleFreeAndInteriorPointersAreProgrammingErrors) {
  test::ScopedAssertThrow asserts;
  ZWin32Allocator a;
  auto* p = static_cast<unsigned char*>(a.Alloc(48, nullptr, nullptr));
  void* q = a.Alloc(48, nullptr, nullptr);
  EXPECT_THROW(a.Free(p + 16), test::AssertionFailure);
  EXPECT_TRUE(a.Free(p));
  EXPECT_THROW(a.Free(p), test::AssertionFailure);
  // The free list survived the refused free.
  EXPECT_EQ(a.Alloc(48, nullptr, nullptr), p);
  a.Free(p);
  a.Free(q);
}

TEST(ZWin32Allocator, RandomTrafficKeepsBlocksDisjoint) {
  ZWin32Allocator a;
  std::mt19937 rng(11);
  std::map<unsigned char*, std::pair<std::size_t, unsigned char>> live;
  for (int step = 0; step < 20000; ++step) {
    if (live.empty() || rng() % 5 < 3) {
      std::size_t size = rng() % 2 ? rng() % 257 : rng() % 2000;
      auto* p = static_cast<unsigned char*>(a.Alloc(size, nullptr, nullptr));
      ASSERT_TRUE(Aligned16(p));
      auto fill = static_cast<unsigned char>(rng());
      std::memset(p, fill, size);
      live[p] = {size, fill};
    } else {
      auto it = std::next(live.begin(), static_cast<long>(rng() % live.size()));
      for (std::size_t i = 0; i < it->second.first; ++i) ASSERT_EQ(it->first[i], it->second.second);
      ASSERT_TRUE(a.Free(it->first));
      live.erase(it);
    }
  }
  for (auto& [p, info] : live) {
    for (std::size_t i = 0; i < info.first; ++i) ASSERT_EQ(p[i], info.second);
    a.Free(p);
  }
  EXPECT_EQ(a.GetLargeBlockCount(), 0u);
  EXPECT_EQ(a.GetCommittedRegions() <= 1 ? 0 : a.GetPagesInUse(a.GetCommittedRegions() - 1), 0);
  EXPECT_EQ(a.GetPagesInUse(0), 0);
}

}  // namespace
}  // namespace vq
