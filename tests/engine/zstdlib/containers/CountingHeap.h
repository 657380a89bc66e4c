// A memory backend for tests: serves blocks from malloc and remembers every live block with
// its size, so a test can see what a container allocated and that it freed it all.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "common/basic/ZMemory.h"

namespace vq::test {

class CountingHeap {
 public:
  CountingHeap() {
    m_backend = {&Alloc, &Free, &Resize, &Source, this};
    m_previous = SetMemoryBackend(&m_backend);
  }
  ~CountingHeap() { SetMemoryBackend(m_previous); }
  CountingHeap(const CountingHeap&) = delete;
  CountingHeap& operator=(const CountingHeap&) = delete;

  int Live() const { return static_cast<int>(m_sizes.size()); }
  std::size_t LastSize() const { return m_lastSize; }
  int Allocations() const { return m_allocations; }

 private:
  static void* Alloc(void* self, std::size_t size, int) {
    auto* heap = static_cast<CountingHeap*>(self);
    void* p = std::malloc(size);
    heap->m_sizes[p] = size;
    heap->m_lastSize = size;
    ++heap->m_allocations;
    return p;
  }
  static void Free(void* self, void* block) {
    auto* heap = static_cast<CountingHeap*>(self);
    EXPECT_EQ(heap->m_sizes.erase(block), 1u) << "freed a block it does not own";
    std::free(block);
  }
  static bool Resize(void*, void*, std::size_t) { return false; }
  static void Source(void*, const char*, int) {}

  ZMemoryBackend m_backend;
  const ZMemoryBackend* m_previous;
  std::map<void*, std::size_t> m_sizes;
  std::size_t m_lastSize = 0;
  int m_allocations = 0;
};

}  // namespace vq::test
