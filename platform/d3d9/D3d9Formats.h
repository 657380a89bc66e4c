// Memory layout of the device formats: bytes per pixel (or per 4×4 block), depth and stencil
// bits. One table serves every backend's locks, copies and format checks.
#pragma once

#include <cstdint>

#include "platform/d3d9/D3d9Types.h"

namespace vq::d3d9 {

struct FormatInfo {
  Format format = Format::Unknown;
  std::uint8_t bytes = 0;         // per pixel, or per 4×4 block when block is true; 0 = unknown
  bool block = false;             // DXT block compression
  std::uint8_t depthBits = 0;     // depth formats only
  std::uint8_t stencilBits = 0;   // depth formats only
  const char* name = "";
};

// The entry of a format; an entry with bytes 0 for a format this layer does not know.
const FormatInfo& GetFormatInfo(Format format);

inline bool IsDepthFormat(Format format) { return GetFormatInfo(format).depthBits != 0; }

// Bytes of one row of pixels (of 4×4 blocks for block formats) of a surface `width` wide.
std::uint32_t RowPitch(Format format, std::uint32_t width);
// Rows of pixels (of blocks) of a surface `height` high.
std::uint32_t RowCount(Format format, std::uint32_t height);
// Levels of a full chain down to 1×1 for the larger of the two sizes.
std::uint32_t FullChainLevels(std::uint32_t width, std::uint32_t height);
// Size of level `level` of a chain starting at `size` (never below 1).
inline std::uint32_t LevelSize(std::uint32_t size, std::uint32_t level) {
  const std::uint32_t s = size >> level;
  return s ? s : 1;
}

}  // namespace vq::d3d9
