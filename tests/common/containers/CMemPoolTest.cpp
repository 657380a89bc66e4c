/*
 * Tests a pool of fixed-size elements through raw addresses, both on its own storage and on a
 * caller's buffer. A fresh pool hands out ascending addresses, and freed elements come back last
 * freed first. Misuse is expected to raise an assertion, or an AddressSanitizer report in builds
 * that have it. The random run at the end checks the pool against a map of live elements.
 */
#include "common/containers/CMemPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "common/basic/ZSanitizer.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

TEST(CMemPoolTest, StrideOrderAndLastFreedFirst) {
  CMemPool pool;
  // Six bytes at alignment 4 round up to a stride of 8, so the three elements start at offsets 0,
  // 8 and 16.
  pool.Init(6, 3, 4);
  EXPECT_EQ(pool.Stride(), 8u);
  std::uint8_t* base = pool.Storage();
  EXPECT_EQ(pool.Alloc(), base + 0);
  int index = -2;
  EXPECT_EQ(pool.AllocIndexed(index), base + 8);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(pool.Alloc(), base + 16);
  EXPECT_EQ(pool.AllocIndexed(index), nullptr);
  EXPECT_EQ(index, -1);
  pool.Free(base + 8);
  EXPECT_EQ(pool.Alloc(), base + 8);
  pool.Free(base + 0);
  pool.Free(base + 16);
  EXPECT_EQ(pool.Alloc(), base + 16);
  EXPECT_EQ(pool.Alloc(), base + 0);
}

TEST(CMemPoolTest, ParameterLimits) {
  test::ScopedAssertThrow guard;
  {
    CMemPool pool;
    pool.Init(1, 65536, 1);
    int index = 0;
    // 65536 is the largest count accepted, and a fresh pool hands out ascending indices, so the
    // last one is 65535.
    for (int i = 0; i < 65536; ++i) ASSERT_NE(pool.AllocIndexed(index), nullptr);
    EXPECT_EQ(index, 65535);
    EXPECT_EQ(pool.Alloc(), nullptr);
  }
  struct Case { std::uint32_t count, alignment; };
  for (Case c : {Case{0, 4}, Case{65537, 4}, Case{10, 0}, Case{10, 3}}) {
    CMemPool pool;
    EXPECT_THROW(pool.Init(8, c.count, c.alignment), test::AssertionFailure)
        << c.count << " " << c.alignment;
  }
}

TEST(CMemPoolTest, MisuseIsAnAssertion) {
  test::ScopedAssertThrow guard;
  CMemPool empty;
  EXPECT_THROW(empty.Alloc(), test::AssertionFailure);

  CMemPool pool;
  pool.Init(16, 4, 16);
  // Nothing handed out: a free must not write below the free stack.
  EXPECT_THROW(pool.Free(pool.Storage()), test::AssertionFailure);
  void* a = pool.Alloc();
  void* b = pool.Alloc();
  pool.Free(b);
  // Each refused before the free stack changes: none is handed out again.
  struct Case {
    const char* what;
    void* element;
  };
  // The stride is 16, a is element 0 and b is element 1, already freed. The addresses are at
  // offsets 64, -1, 4, 16 and 48: outside the block, off a stride boundary, or on a boundary but
  // not in use. A range check alone would let the last three through.
  const Case cases[] = {
      {"past the last element", pool.Storage() + 16 * 4},
      {"before the storage", pool.Storage() - 1},
      {"inside a handed-out element", static_cast<std::uint8_t*>(a) + 4},
      {"an element freed twice", b},
      {"an element never handed out", pool.Storage() + 16 * 3},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(pool.Free(c.element), test::AssertionFailure) << c.what;
    EXPECT_EQ(pool.Used(), 1u) << c.what;
  }
  std::vector<void*> handed;
  while (void* p = pool.Alloc()) handed.push_back(p);
  // Sorting puts equal addresses side by side for adjacent_find. Three elements are expected: b
  // and the two that had not been handed out before.
  std::sort(handed.begin(), handed.end());
  EXPECT_EQ(std::adjacent_find(handed.begin(), handed.end()), handed.end()) << "an element handed out twice";
  EXPECT_EQ(handed.size(), 3u);
  pool.Free(a);
  for (void* p : handed) pool.Free(p);
  EXPECT_EQ(pool.Used(), 0u);
}

#if VQ_ADDRESS_SANITIZER
// The sanitizer sees a pool as one accessible block unless the pool poisons what it does not
// hand out.
TEST(CMemPoolSanitizerDeathTest, MisuseOfPoolElementsIsReported) {
  struct Case {
    const char* what;
    std::ptrdiff_t touch;
    bool freeFirst;
    bool onBuffer;
  };
  // Elements of 10 bytes at alignment 8 have a stride of 16, so byte 12 falls in the six slack
  // bytes and byte 16 is the first byte of the next element.
  const Case cases[] = {
      {"use after free", 0, true, false},
      {"use after free, caller's storage", 3, true, true},
      {"overflow into the slack", 12, false, false},
      {"overflow into an element not handed out", 16, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_DEATH(
        {
          alignas(16) static std::uint8_t storage[4 * 16];
          CMemPool pool;
          if (c.onBuffer) pool.InitOnBuffer(10, 4, storage, 8); else pool.Init(10, 4, 8);
          auto* p = static_cast<volatile std::uint8_t*>(pool.Alloc());
          p[9] = 1;  // the element's own bytes are usable
          if (c.freeFirst) pool.Free(const_cast<std::uint8_t*>(p));
          p[c.touch] = 1;
        },
        "AddressSanitizer: use-after-poison")
        << c.what;
  }
  // The caller's storage is the caller's again once the pool lets it go.
  alignas(16) std::uint8_t storage[4 * 16];
  {
    CMemPool pool;
    pool.InitOnBuffer(10, 4, storage, 8);
    // This element is still handed out when the pool is destroyed, yet the whole buffer must be
    // writable afterwards.
    pool.Alloc();
  }
  std::memset(storage, 1, sizeof storage);
}
#endif

TEST(CMemPoolTest, BufferPoolUsesCallerStorage) {
  alignas(16) std::uint8_t storage[5 * 12];
  CMemPool pool;
  pool.InitOnBuffer(12, 5, storage, 4);
  EXPECT_EQ(pool.Alloc(), storage);
  pool.Release();
  EXPECT_FALSE(pool.HasStorage());
}

// Random allocs and frees against a model: every handed-out element is distinct, lies on a
// stride boundary inside the pool, keeps the bytes written into it, and frees come back.
TEST(CMemPoolTest, RandomRunAgainstModel) {
  CMemPool pool;
  const std::uint32_t count = 300;
  pool.Init(10, count, 8);
  std::mt19937 rng(7);
  std::map<std::uint8_t*, std::uint8_t> live;  // element -> fill byte
  for (int step = 0; step < 20000; ++step) {
    // An empty map forces an allocation, which also keeps rng() % live.size() from dividing by
    // zero. With 55 percent allocations the pool gains about 0.1 element per step, so it should
    // fill after roughly 3000 steps and the nullptr branch is exercised.
    bool alloc = live.empty() || (rng() % 100) < 55;
    if (alloc) {
      auto* p = static_cast<std::uint8_t*>(pool.Alloc());
      if (live.size() == count) {
        ASSERT_EQ(p, nullptr);
        continue;
      }
      ASSERT_NE(p, nullptr);
      ASSERT_EQ((p - pool.Storage()) % pool.Stride(), 0u);
      ASSERT_LT(std::uint32_t(p - pool.Storage()) / pool.Stride(), count);
      ASSERT_EQ(live.count(p), 0u) << "element handed out twice";
      std::uint8_t fill = static_cast<std::uint8_t>(rng());
      std::memset(p, fill, 10);
      live[p] = fill;
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      for (int b = 0; b < 10; ++b) ASSERT_EQ(it->first[b], it->second) << "element overwritten";
      pool.Free(it->first);
      live.erase(it);
    }
    ASSERT_EQ(pool.Used(), live.size());
  }
}

}  // namespace
}  // namespace vq
