// Helpers shared by the bitmap kinds' sources: little-endian access to pixel data (which may
// sit at any alignment inside a blob) and scratch buffers tagged for the memory system.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/basic/ZMemory.h"

namespace vq {

struct ZBitmapConvertRequest;

inline std::uint32_t LoadLE32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint16_t LoadLE16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline void StoreLE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void StoreLE16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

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
