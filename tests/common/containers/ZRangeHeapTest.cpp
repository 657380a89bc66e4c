#include "common/containers/ZRangeHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "common/basic/ZSanitizer.h"
#include "platform/os/OsMemory.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

TEST(ZRangeHeapTest, SmallRequestTakesHeaderPlusData) {
  alignas(16) std::uint8_t mem[64];
  ZRangeHeap heap;
  heap.Init(8, 4);
  heap.AddMemory(mem, 64);
  std::uint8_t *start = nullptr, *end = nullptr;
  void* p = heap.Alloc(1, &start, &end);
  EXPECT_EQ(start, mem);
  EXPECT_EQ(end, mem + 8);
  EXPECT_EQ(p, mem + 4);
  EXPECT_EQ(heap.SizeOf(p), 4u);
  EXPECT_EQ(heap.Alloc(0), nullptr);
}

TEST(ZRangeHeapTest, SmallLeftoverIsAbsorbed) {
  alignas(16) std::uint8_t mem[16];
  ZRangeHeap heap;
  heap.Init(4, 4);
  heap.AddMemory(mem, 16);
  // need 12, leftover 4 < 8: the whole range goes and the table empties.
  void* p = heap.Alloc(5);
  EXPECT_EQ(heap.SizeOf(p), 12u);
  EXPECT_EQ(heap.RangeCount(), 0u);
  EXPECT_EQ(heap.Alloc(1), nullptr);
  heap.Free(p);
  EXPECT_EQ(heap.RangeCount(), 1u);
  EXPECT_EQ(heap.FreeBytes(), 16u);
}

TEST(ZRangeHeapTest, BestFitFirstWinsTies) {
  alignas(16) std::uint8_t mem[256];
  ZRangeHeap heap;
  heap.Init(8, 4);
  heap.AddMemory(mem, 64);         // leftover 40 for need 24
  heap.AddMemory(mem + 64, 40);    // leftover 16
  heap.AddMemory(mem + 128, 40);   // leftover 16 (tie, later)
  std::uint8_t* start = nullptr;
  heap.Alloc(20, &start);
  EXPECT_EQ(start, mem + 64);
}

TEST(ZRangeHeapTest, FreeingMiddleMergesIntoOneRange) {
  alignas(16) std::uint8_t mem[96];
  ZRangeHeap heap;
  heap.Init(8, 4);
  heap.AddMemory(mem, 96);
  void* a = heap.Alloc(28);
  void* b = heap.Alloc(28);
  void* c = heap.Alloc(28);
  EXPECT_EQ(heap.RangeCount(), 0u);
  heap.Free(a);
  heap.Free(c);
  EXPECT_EQ(heap.RangeCount(), 2u);
  heap.Free(b);
  ASSERT_EQ(heap.RangeCount(), 1u);
  EXPECT_EQ(heap.RangeAt(0).start, mem);
  EXPECT_EQ(heap.RangeAt(0).size, 96u);
}

// Memory of any start and size: blocks start on multiples of A and every block handed out
// frees back, however the leftovers were absorbed, until the heap is one range again.
TEST(ZRangeHeapTest, ArenasOfAnySizeAndStartFreeBackWhole) {
  test::ScopedAssertThrow asserts;
  struct Case {
    std::uint32_t alignment;
    std::size_t offset;  // of the arena in a 16-aligned buffer
    std::uint32_t size;
  };
  const Case cases[] = {{4, 0, 62}, {8, 0, 100}, {16, 0, 200}, {16, 0, 236},
                        {4, 1, 63}, {8, 3, 100}, {16, 5, 300}, {16, 8, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "A " << c.alignment << ", offset " << c.offset << ", size " << c.size);
    alignas(16) std::uint8_t mem[512];
    ZRangeHeap heap;
    heap.Init(16, c.alignment);
    heap.AddMemory(mem + c.offset, c.size);
    EXPECT_EQ(heap.Total(), c.size);
    const std::uint64_t usable = heap.FreeBytes();
    EXPECT_LE(usable, c.size);
    EXPECT_GE(usable + 2 * (c.alignment - 1), c.size);  // at most A - 1 lost at either end
    std::vector<void*> blocks;
    while (void* p = heap.Alloc(1 + static_cast<std::uint32_t>(blocks.size() % 7))) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % c.alignment, 0u);
      blocks.push_back(p);
    }
    for (std::size_t i = 1; i < blocks.size(); i += 2) heap.Free(blocks[i]);
    for (std::size_t i = 0; i < blocks.size(); i += 2) heap.Free(blocks[i]);
    EXPECT_EQ(heap.FreeBytes(), usable);
    EXPECT_EQ(heap.RangeCount(), usable ? 1u : 0u);
  }
}

// Memory given in pieces that touch: freed space merges across the seams, so a block handed
// out can span pieces, and it frees back like any other.
TEST(ZRangeHeapTest, BlockSpanningPiecesGivenSeparatelyFreesBack) {
  test::ScopedAssertThrow asserts;
  struct Piece {
    std::size_t offset;
    std::uint32_t size;
  };
  struct Case {
    const char* what;
    std::vector<Piece> pieces;
  };
  const Case cases[] = {
      {"second after the first", {{0, 64}, {64, 64}}},
      {"second before the first", {{64, 64}, {0, 64}}},
      {"third fills the gap between two", {{0, 48}, {96, 32}, {48, 48}}},
      {"three in a row", {{0, 32}, {32, 32}, {64, 64}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    alignas(16) std::uint8_t mem[128];
    ZRangeHeap heap;
    heap.Init(8, 8);
    for (const Piece& piece : c.pieces) heap.AddMemory(mem + piece.offset, piece.size);
    ASSERT_EQ(heap.FreeBytes(), 128u);
    // Take everything in small blocks, give it back so the ranges merge into one, then take
    // one block across every seam.
    std::vector<void*> small;
    while (void* p = heap.Alloc(8)) small.push_back(p);
    for (void* p : small) heap.Free(p);
    ASSERT_EQ(heap.RangeCount(), 1u);
    std::uint8_t *start = nullptr, *end = nullptr;
    void* big = heap.Alloc(100, &start, &end);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(start, mem);
    EXPECT_GE(end, mem + 112);
    heap.Free(big);
    EXPECT_EQ(heap.FreeBytes(), 128u);
    EXPECT_EQ(heap.RangeCount(), 1u);
    EXPECT_THROW(heap.Free(big), test::AssertionFailure);  // still known as freed
  }
}

// Pointers that are no block of the heap, and blocks freed twice, are refused before anything
// is read or changed; the heap's memory follows an inaccessible page, so a look before it
// would fault.
TEST(ZRangeHeapTest, ForeignPointersAndDoubleFreesAreRefused) {
  test::ScopedAssertThrow asserts;
  std::size_t page = os::PageSize();
  auto* range = static_cast<std::uint8_t*>(os::ReserveAddressSpace(2 * page, page));
  ASSERT_NE(range, nullptr);
  ASSERT_TRUE(os::CommitMemory(range + page, page));
  std::uint8_t* arena = range + page;
  {
    ZRangeHeap heap;
    heap.Init(8, 8);
    heap.AddMemory(arena, 256);
    auto* a = static_cast<std::uint8_t*>(heap.Alloc(24));
    auto* b = static_cast<std::uint8_t*>(heap.Alloc(24));
    ASSERT_EQ(a, arena + 8);
    heap.Free(b);
    auto setWord = [](std::uint8_t* at, std::uint32_t v) { std::memcpy(at, &v, 4); };
    int outside = 0;
    struct Case {
      const char* what;
      void* pointer;
      std::uint32_t fakeHeader;  // written 8 bytes before pointers into a's data
    };
    const Case cases[] = {
        {"a pointer outside the heap", &outside, 0},
        {"the arena start", arena, 0},
        {"inside the first header", arena + 4, 0},
        {"misaligned inside a block", a + 1, 0},
        {"inside a block, size 0", a + 16, 0},
        {"inside a block, size below two units", a + 16, 8},
        {"inside a block, size not a multiple of A", a + 16, 20},
        {"inside a block, size past the arena", a + 16, 1024},
        {"inside a block, size wrapping", a + 16, 0xFFFFFFF8u},
        {"a block freed twice", b, 0},
        {"past the arena", arena + 256 + 8, 0},
    };
    const std::uint64_t freeBefore = heap.FreeBytes();
    for (const Case& c : cases) {
      if (c.pointer >= a + 8 && c.pointer < a + 24)
        setWord(static_cast<std::uint8_t*>(c.pointer) - 8, c.fakeHeader);
      EXPECT_THROW(heap.Free(c.pointer), test::AssertionFailure) << c.what;
      EXPECT_EQ(heap.FreeBytes(), freeBefore) << c.what;
    }
    heap.Free(a);
    EXPECT_EQ(heap.RangeCount(), 1u);
    EXPECT_EQ(heap.FreeBytes(), 256u);
  }
  os::ReleaseAddressSpace(range, 2 * page);
}

#if VQ_ADDRESS_SANITIZER
// The sanitizer sees the heap's memory as accessible unless the heap poisons free space and
// headers.
TEST(ZRangeHeapSanitizerDeathTest, MisuseOfHeapBlocksIsReported) {
  struct Case {
    const char* what;
    std::ptrdiff_t touch;
    bool freeFirst;
  };
  const Case cases[] = {
      {"use after free", 0, true},
      {"underflow into the header", -1, false},
      {"overflow into free space", 32, false},
  };
  for (const Case& c : cases) {
    EXPECT_DEATH(
        {
          alignas(16) static std::uint8_t mem[256];
          ZRangeHeap heap;
          heap.Init(8, 8);
          heap.AddMemory(mem, sizeof mem);
          auto* p = static_cast<volatile std::uint8_t*>(heap.Alloc(32));
          if (c.freeFirst) heap.Free(const_cast<std::uint8_t*>(p));
          p[c.touch] = 1;
        },
        "AddressSanitizer: use-after-poison")
        << c.what;
  }
  // The memory is the owner's again once the heap is gone.
  alignas(16) std::uint8_t mem[256];
  {
    ZRangeHeap heap;
    heap.Init(8, 8);
    heap.AddMemory(mem, sizeof mem);
    heap.Alloc(32);
  }
  std::memset(mem, 1, sizeof mem);
}
#endif

TEST(ZRangeHeapTest, FullTableIsAnAssertion) {
  test::ScopedAssertThrow guard;
  alignas(16) std::uint8_t mem[64];
  ZRangeHeap heap;
  heap.Init(1, 4);
  heap.AddMemory(mem, 32);
  EXPECT_THROW(heap.AddMemory(mem + 32, 32), test::AssertionFailure);
}

// Random allocs and frees over several arenas against a model of the live blocks: blocks never
// overlap each other or a free range, stay inside the arenas, keep their contents, and live
// bytes + free bytes always equal the total. At the end everything merges back.
TEST(ZRangeHeapTest, RandomRunAgainstModel) {
  for (std::uint32_t alignment : {4u, 16u}) {
    std::vector<std::uint8_t> arena(3 * 4096 + 64);
    std::uint8_t* base = arena.data();
    ZRangeHeap heap;
    heap.Init(2048, alignment);
    heap.AddMemory(base, 4096);
    heap.AddMemory(base + 4096 + 16, 4096);  // a gap keeps the arenas from merging
    heap.AddMemory(base + 8192 + 32, 4096);
    struct Block { std::uint8_t* end; std::uint8_t fill; std::uint32_t size; void* p; };
    std::map<std::uint8_t*, Block> live;
    std::uint64_t liveBytes = 0;
    std::mt19937 rng(alignment);
    for (int step = 0; step < 20000; ++step) {
      if (live.empty() || rng() % 100 < 55) {
        std::uint32_t size = 1 + rng() % (rng() % 8 == 0 ? 600 : 40);
        std::uint8_t *s = nullptr, *e = nullptr;
        void* p = heap.Alloc(size, &s, &e);
        if (!p) continue;
        ASSERT_EQ(p, s + alignment);
        ASSERT_GE(heap.SizeOf(p), size);
        ASSERT_EQ(std::uint64_t(e - s), heap.SizeOf(p) + alignment);
        auto next = live.lower_bound(s);
        if (next != live.end()) {
          ASSERT_LE(e, next->first) << "overlap";
        }
        if (next != live.begin()) {
          ASSERT_LE(std::prev(next)->second.end, s) << "overlap";
        }
        std::uint8_t fill = static_cast<std::uint8_t>(rng());
        std::memset(p, fill, size);
        live[s] = Block{e, fill, size, p};
        liveBytes += e - s;
      } else {
        auto it = live.begin();
        std::advance(it, rng() % live.size());
        auto* bytes = static_cast<std::uint8_t*>(it->second.p);
        for (std::uint32_t i = 0; i < it->second.size; ++i) ASSERT_EQ(bytes[i], it->second.fill);
        liveBytes -= it->second.end - it->first;
        heap.Free(it->second.p);
        live.erase(it);
      }
      ASSERT_EQ(liveBytes + heap.FreeBytes(), heap.Total()) << "bytes lost";
      if (step % 97 == 0) {
        for (std::uint32_t r = 0; r < heap.RangeCount(); ++r) {
          const auto& range = heap.RangeAt(r);
          ASSERT_GE(range.size, 8u);
          auto next = live.lower_bound(range.start);
          if (next != live.end()) {
            ASSERT_LE(range.start + range.size, next->first);
          }
          if (next != live.begin()) {
            ASSERT_LE(std::prev(next)->second.end, range.start);
          }
        }
      }
    }
    for (auto& [start, block] : live) heap.Free(block.p);
    EXPECT_EQ(heap.RangeCount(), 3u);
    EXPECT_EQ(heap.FreeBytes(), 3u * 4096);
  }
}

}  // namespace
}  // namespace vq
