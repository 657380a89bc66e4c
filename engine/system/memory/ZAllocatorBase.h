// The interfaces under the memory system.
//
// ZAllocatorBase is what every allocator behind the memory system's six slots implements.
// IMemoryBlockProvider hands out large aligned blocks (the 64 KB pages of the size classes).
// ZAllocListener observes the memory system's allocations; listeners may change a request's
// size or result.
#pragma once

#include <cstddef>

namespace vq {

class ZAllocatorBase {
 public:
  virtual ~ZAllocatorBase() = default;
  // Returns the block or null; blockStart/blockEnd receive the whole range the block takes,
  // header included.
  virtual void* Alloc(std::size_t size, void** blockStart, void** blockEnd) = 0;
  // True when the block was this allocator's and is now freed; false when it is not its own.
  virtual bool Free(void* block) = 0;
  // True when resized in place.
  virtual bool Resize(void* block, std::size_t size) = 0;
  virtual void Notify() {}
  virtual std::size_t GetFreeMemory() = 0;
  virtual std::size_t GetLargestFreeBlock() = 0;
  // True when a failed allocation may be handed back to the caller as null.
  virtual bool MayReturnNull() = 0;
};

class IMemoryBlockProvider {
 public:
  virtual ~IMemoryBlockProvider() = default;
  // A block of `size` bytes aligned to `alignment`; outSize receives its real size.
  virtual void* GetBlock(const char* tag, std::size_t size, std::size_t alignment, std::size_t granularity,
                         std::size_t* outSize) = 0;
  virtual void ReleaseBlock(const char* tag, void* block) = 0;
};

class ZAllocListener {
 public:
  virtual ~ZAllocListener() = default;
  virtual void BeforeAlloc(std::size_t& /*size*/) {}
  virtual void AfterAlloc(void*& /*result*/, std::size_t& /*size*/) {}
  virtual void BeforeFreeRef(void*& /*block*/) {}
  virtual void OnAlloc(void* /*result*/, std::size_t /*size*/, void* /*blockStart*/, void* /*blockEnd*/) {}
  virtual void BeforeFree(void* /*block*/) {}
  virtual void BeforeResize(void*& /*block*/, std::size_t& /*size*/) {}
  virtual void Notify() {}
};

}  // namespace vq
