// The engine's allocation entry points. Every engine allocation names its source file and
// line so the memory system can attribute it. Until the memory system installs itself as
// the backend (at start-up), allocations go to the C runtime heap.
//
//   T* p = ZNEW T(args);      // tagged with __FILE__/__LINE__
//   ZDelete(p);               // destructor, then SysFree of the whole object
//   void* raw = DebugNew(n, __FILE__, __LINE__);  SysFree(raw);
//
// Blocks are aligned to 16 bytes. The global operator new of the process is left alone:
// only engine code that asks for it goes through here.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

namespace vq {

constexpr std::size_t kAllocAlignment = 16;
constexpr int kDefaultAllocSlot = 2;
// A single request above this is a programming error and stops the program.
constexpr std::size_t kMaxAllocation = std::size_t{1} << 30;

void* DebugNew(std::size_t size, const char* file, int line);
void* SysAlloc(std::size_t size, int slot);
void* SlotNew(std::size_t size, int slot);
void SysFree(void* block);
// True when the block was resized in place.
bool SysResize(void* block, std::size_t size);
// Records the source of the next allocation made on this thread (one pair per thread).
void SetAllocSource(const char* file, int line);
// The pair last recorded on this thread (null, 0 before any).
void GetAllocSource(const char*& file, int& line);

// What the memory system plugs in when it exists. `self` is passed back to every call.
struct ZMemoryBackend {
  void* (*alloc)(void* self, std::size_t size, int slot);
  void (*free)(void* self, void* block);
  bool (*resize)(void* self, void* block, std::size_t size);
  // Optional: told of every source recorded (the pair itself is kept per thread here).
  void (*setSource)(void* self, const char* file, int line);
  void* self;
};

// Installs (or with null removes) the backend; returns the previous one (null = C heap).
const ZMemoryBackend* SetMemoryBackend(const ZMemoryBackend* backend);
const ZMemoryBackend* GetMemoryBackend();

// Blocks handed out by a backend may still be freed after it was removed (objects that outlive
// the memory system). While no backend is installed, SysFree first offers each block to this
// function, which frees it and returns true when the block is one of the memory system's;
// other blocks go back to the C heap.
using ZResidualFree = bool (*)(void* block);
void SetResidualFree(ZResidualFree freeIfOwned);

struct ZSourceTag {
  const char* file;
  int line;
};

template <class T>
void ZDelete(T* object) {
  if (!object) return;
  void* block;
  if constexpr (std::is_polymorphic_v<T>) {
    block = dynamic_cast<void*>(object);
  } else {
    block = object;
  }
  object->~T();
  SysFree(block);
}

}  // namespace vq

inline void* operator new(std::size_t size, vq::ZSourceTag tag) {
  return vq::DebugNew(size, tag.file, tag.line);
}
inline void operator delete(void* block, vq::ZSourceTag) noexcept { vq::SysFree(block); }

#define ZNEW new (::vq::ZSourceTag{__FILE__, __LINE__})
