// The format table and the results' names.
#include "platform/d3d9/D3d9Formats.h"

#include <array>

namespace vq::d3d9 {

// Maps each format to its storage size and depth layout, and derives surface sizes from that.
// GetFormatInfo searches the table; RowPitch and RowCount build on it, and their product is the
// byte size of a surface. FullChainLevels works from dimensions alone, and ResultName stands
// apart, turning result codes into text. Nothing here changes after start-up, so the functions
// share no mutable state.
static const FormatInfo kFormats[] = {
    {Format::R8G8B8, 3, false, 0, 0, "R8G8B8"},
    {Format::A8R8G8B8, 4, false, 0, 0, "A8R8G8B8"},
    {Format::X8R8G8B8, 4, false, 0, 0, "X8R8G8B8"},
    {Format::R5G6B5, 2, false, 0, 0, "R5G6B5"},
    {Format::X1R5G5B5, 2, false, 0, 0, "X1R5G5B5"},
    {Format::A1R5G5B5, 2, false, 0, 0, "A1R5G5B5"},
    {Format::A4R4G4B4, 2, false, 0, 0, "A4R4G4B4"},
    {Format::R3G3B2, 1, false, 0, 0, "R3G3B2"},
    {Format::A8, 1, false, 0, 0, "A8"},
    {Format::A8R3G3B2, 2, false, 0, 0, "A8R3G3B2"},
    {Format::X4R4G4B4, 2, false, 0, 0, "X4R4G4B4"},
    {Format::A2B10G10R10, 4, false, 0, 0, "A2B10G10R10"},
    {Format::A8B8G8R8, 4, false, 0, 0, "A8B8G8R8"},
    {Format::X8B8G8R8, 4, false, 0, 0, "X8B8G8R8"},
    {Format::G16R16, 4, false, 0, 0, "G16R16"},
    {Format::A2R10G10B10, 4, false, 0, 0, "A2R10G10B10"},
    {Format::A16B16G16R16, 8, false, 0, 0, "A16B16G16R16"},
    {Format::A8P8, 2, false, 0, 0, "A8P8"},
    {Format::P8, 1, false, 0, 0, "P8"},
    {Format::L8, 1, false, 0, 0, "L8"},
    {Format::A8L8, 2, false, 0, 0, "A8L8"},
    {Format::A4L4, 1, false, 0, 0, "A4L4"},
    {Format::V8U8, 2, false, 0, 0, "V8U8"},
    {Format::L6V5U5, 2, false, 0, 0, "L6V5U5"},
    {Format::X8L8V8U8, 4, false, 0, 0, "X8L8V8U8"},
    {Format::Q8W8V8U8, 4, false, 0, 0, "Q8W8V8U8"},
    {Format::V16U16, 4, false, 0, 0, "V16U16"},
    {Format::A2W10V10U10, 4, false, 0, 0, "A2W10V10U10"},
    {Format::D16Lockable, 2, false, 16, 0, "D16_LOCKABLE"},
    {Format::D32, 4, false, 32, 0, "D32"},
    {Format::D15S1, 2, false, 15, 1, "D15S1"},
    {Format::D24S8, 4, false, 24, 8, "D24S8"},
    {Format::D24X8, 4, false, 24, 0, "D24X8"},
    {Format::D24X4S4, 4, false, 24, 4, "D24X4S4"},
    {Format::D16, 2, false, 16, 0, "D16"},
    {Format::L16, 2, false, 0, 0, "L16"},
    {Format::D32FLockable, 4, false, 32, 0, "D32F_LOCKABLE"},
    {Format::D24FS8, 4, false, 24, 8, "D24FS8"},
    {Format::Index16, 2, false, 0, 0, "INDEX16"},
    {Format::Index32, 4, false, 0, 0, "INDEX32"},
    {Format::R16F, 2, false, 0, 0, "R16F"},
    {Format::G16R16F, 4, false, 0, 0, "G16R16F"},
    {Format::A16B16G16R16F, 8, false, 0, 0, "A16B16G16R16F"},
    {Format::R32F, 4, false, 0, 0, "R32F"},
    {Format::G32R32F, 8, false, 0, 0, "G32R32F"},
    {Format::A32B32G32R32F, 16, false, 0, 0, "A32B32G32R32F"},
    {Format::Dxt1, 8, true, 0, 0, "DXT1"},
    {Format::Dxt2, 16, true, 0, 0, "DXT2"},
    {Format::Dxt3, 16, true, 0, 0, "DXT3"},
    {Format::Dxt4, 16, true, 0, 0, "DXT4"},
    {Format::Dxt5, 16, true, 0, 0, "DXT5"},
};

const FormatInfo& GetFormatInfo(Format format) {
  // The shared fallback entry keeps the returned reference valid for the life of the program;
  // callers detect it by bytes being 0, not by a null.
  static const FormatInfo kUnknown{};
  for (const FormatInfo& info : kFormats)
    if (info.format == format) return info;
  return kUnknown;
}

std::uint32_t RowPitch(Format format, std::uint32_t width) {
  const FormatInfo& info = GetFormatInfo(format);
  // Block widths round up to whole blocks: DXT1 at width 10 gives (13 / 4) * 8 = 24 bytes, while
  // A8R8G8B8 at width 10 gives 40. An unknown format gives 0.
  return info.block ? ((width + 3) / 4) * info.bytes : width * info.bytes;
}

std::uint32_t RowCount(Format format, std::uint32_t height) {
  // Rounds up as RowPitch does, so a block surface 2 high still has one row of blocks. An unknown
  // format returns the height unchanged, but its zero pitch makes the surface size zero.
  return GetFormatInfo(format).block ? (height + 3) / 4 : height;
}

std::uint32_t FullChainLevels(std::uint32_t width, std::uint32_t height) {
  std::uint32_t size = width > height ? width : height, levels = 1;
  // Halves the larger side, rounding down, until it reaches 1: 100, 50, 25, 12, 6, 3, 1 is 7
  // levels. Size 0 or 1 gives one level.
  while (size > 1) {
    size >>= 1;
    ++levels;
  }
  return levels;
}

const char* ResultName(Result r) {
  switch (r) {
    case kOk: return "ok";
    case kErrWrongTextureFormat: return "wrong texture format";
    case kErrNotFound: return "not found";
    case kErrMoreData: return "more data";
    case kErrDeviceLost: return "device lost";
    case kErrDeviceNotReset: return "device not reset";
    case kErrNotAvailable: return "not available";
    case kErrInvalidDevice: return "invalid device";
    case kErrInvalidCall: return "invalid call";
    case kErrDriverInvalidCall: return "driver invalid call";
    case kErrWasStillDrawing: return "was still drawing";
    case kErrOutOfVideoMemory: return "out of video memory";
    case kErrOutOfMemory: return "out of memory";
    case kErrNoInterface: return "no interface";
    case kErrFail: return "failed";
    // Codes without a name of their own are judged by sign alone: zero and above is success,
    // negative is failure.
    default: return r >= 0 ? "ok" : "error";
  }
}

}  // namespace vq::d3d9
