// How each device format becomes a GL texture: internal format, the format and type of the
// bytes handed to GL, the swizzle that gives the channels the device format promises
// (luminance, alpha-only, missing channels read as one), and a CPU conversion for formats GL
// cannot take as they are. A format with no entry is refused by the format checks.
#pragma once

#include <cstdint>

#include "platform/d3d9/D3d9Types.h"

namespace vq::d3d9::gl {

// Converts `count` pixels of the device format at `src` into the upload layout at `dst`.
using ConvertFn = void (*)(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count);

struct GlFormat {
  Format format = Format::Unknown;
  std::uint32_t internalFormat = 0;  // GL internal format
  std::uint32_t dataFormat = 0;      // GL format of the uploaded bytes
  std::uint32_t dataType = 0;        // GL type of the uploaded bytes (0 for compressed)
  std::int32_t swizzle[4] = {0, 0, 0, 0};  // GL_TEXTURE_SWIZZLE_RGBA; zeros = identity
  ConvertFn convert = nullptr;        // null: the device bytes are uploaded as they are
  std::uint8_t convertedBytes = 0;    // bytes per pixel after conversion
  bool compressed = false;
  bool renderable = false;            // may be a render target
  bool depth = false;
  bool stencil = false;
  bool needsS3tc = false;             // only with GL_EXT_texture_compression_s3tc
};

// The entry of a format; null when GL takes no textures of it.
const GlFormat* FindGlFormat(Format format);

}  // namespace vq::d3d9::gl
