/*
 * Checks that a tagged allocation is aligned and is freed whole through a second base pointer, and
 * that an installed backend receives the source position and the free of a block.
 */
#include "common/basic/ZMemory.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vq {
namespace {

struct Base {
  virtual ~Base() = default;
  int a = 1;
};
struct Other {
  virtual ~Other() = default;
  int b = 2;
};
struct Derived : Base, Other {
  explicit Derived(int* counter) : m_counter(counter) {}
  ~Derived() override { ++*m_counter; }
  int* m_counter;
};

TEST(ZMemoryTest, TaggedNewIsAlignedAndDeleteThroughSecondBaseFreesWholeObject) {
  int destroyed = 0;
  Derived* d = ZNEW Derived(&destroyed);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d) % kAllocAlignment, 0u);
  // Other is the second base, so this pointer lies inside the object, past its Base part, and
  // differs from the address the allocation returned.
  Other* viaSecondBase = d;
  ZDelete(viaSecondBase);  // must free the block, not the interior pointer (ASan checks it)
  EXPECT_EQ(destroyed, 1);
}

TEST(ZMemoryTest, BackendSeesSourceOfEachAllocation) {
  struct Recorder {
    const char* file = nullptr;
    int line = 0;
    int frees = 0;
  } rec;
  ZMemoryBackend backend{
      [](void*, std::size_t size, int) -> void* { return ::operator new(size); },
      [](void* self, void* p) {
        ++static_cast<Recorder*>(self)->frees;
        ::operator delete(p);
      },
      nullptr,
      [](void* self, const char* file, int line) {
        static_cast<Recorder*>(self)->file = file;
        static_cast<Recorder*>(self)->line = line;
      },
      &rec};
  const ZMemoryBackend* previous = SetMemoryBackend(&backend);
  void* p = DebugNew(10, "engine/system/offsetalloc", 42);
  // Freed while the recorder is still installed, so the block goes to the matching operator delete
  // and frees becomes 1. The previous backend is then restored before rec goes out of scope.
  SysFree(p);
  SetMemoryBackend(previous);
  EXPECT_STREQ(rec.file, "engine/system/offsetalloc");
  EXPECT_EQ(rec.line, 42);
  EXPECT_EQ(rec.frees, 1);
}

}  // namespace
}  // namespace vq
