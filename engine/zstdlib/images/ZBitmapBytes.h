// Helpers shared by the bitmap kinds' sources: little-endian access to pixel data (which may
// sit at any alignment inside a blob, through ZByteOrder.h) and scratch buffers tagged for the
// memory system.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZMemory.h"

namespace vq {

struct ZBitmapConvertRequest;

// An owned scratch array of `count` elements, released when it goes out of scope.
template <class T>
struct ZScratch {
  explicit ZScratch(std::size_t count)
      : data(static_cast<T*>(DebugNew((count ? count : 1) * sizeof(T), __FILE__, __LINE__))) {}
  ~ZScratch() { SysFree(data); }
  ZScratch(const ZScratch&) = delete;
  ZScratch& operator=(const ZScratch&) = delete;
  T* data;
};
using ScratchPixels = ZScratch<std::uint32_t>;
using ScratchBytes = ZScratch<std::uint8_t>;

// Converts one row of `request.width` source pixels (channel masks `srcMasks`) into row
// `row` of the request's destination.
void StoreConvertedRow(const ZBitmapConvertRequest& request, int row, const std::uint32_t* pixels,
                       const std::uint32_t* srcMasks);

}  // namespace vq
