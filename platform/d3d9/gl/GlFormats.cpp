// The format table of the GL backend.
#include "platform/d3d9/gl/GlFormats.h"

#include <epoxy/gl.h>

#include <cstring>

namespace vq::d3d9::gl {

// Bump formats with a luminance channel become (U, V, L, 1) floats: U and V signed, L not.
static float Signed5(std::uint32_t v) { return float(std::int32_t(v << 27) >> 27) / 15.0f; }
// The sign comes from reading the byte as two's complement, and 127 is the divisor so that 0x7F
// gives exactly 1.0 and 0x00 exactly 0.0.
static float Signed8(std::uint8_t v) {
  const float f = float(std::int8_t(v)) / 127.0f;
  // Two's complement has one more negative step than positive: 0x80 is -128, and -128 / 127 is
  // about -1.008, so it is pinned to -1. 0x81 already gives -1.
  return f < -1.0f ? -1.0f : f;
}

// Expands count texels from 2 bytes to 16 bytes each, so dst needs 16 * count bytes and must not
// overlap src. U sits in bits 0 to 4, V in bits 5 to 9 and L in bits 10 to 15. For example 0xFC0F
// has U = 15, V = 0 and L = 63, which becomes (1, 0, 1, 1).
static void ConvertL6V5U5(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint16_t v;
    // The copy avoids a 16-bit read through a byte pointer, which may not be aligned for it.
    std::memcpy(&v, src + 2 * i, 2);
    // L needs no mask because v is 16 bits wide, so the shift by 10 leaves just its six bits.
    const float out[4] = {Signed5(v & 0x1F), Signed5((v >> 5) & 0x1F), float(v >> 10) / 63.0f, 1.0f};
    std::memcpy(dst + 16 * i, out, 16);
  }
}

// Here a source texel is 4 bytes, read one at a time in the order U, V, L, unused. The fourth byte
// is skipped and alpha is set to 1, so the bytes 7F 81 FF 00 become (1, -1, 1, 1).
static void ConvertX8L8V8U8(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const float out[4] = {Signed8(src[4 * i]), Signed8(src[4 * i + 1]), float(src[4 * i + 2]) / 255.0f, 1.0f};
    std::memcpy(dst + 16 * i, out, 16);
  }
}

// Token pasting adds the GL_ prefix, so SW(RED, RED, RED, ONE) is {GL_RED, GL_RED, GL_RED,
// GL_ONE}. Each position names the source that the red, green, blue and alpha of a sample read
// from.
#define SW(r, g, b, a) {GL_##r, GL_##g, GL_##b, GL_##a}
// GL_ZERO is also 0, so these zeros look like the start of the A8 row's swizzle; only the last
// entry tells the two apart.
#define SWID {0, 0, 0, 0}

// Rows are filled by position, so their order of values must follow the fields of GlFormat. The X
// formats share storage with their alpha twins and force alpha to ONE, since the unused bits would
// otherwise be sampled as alpha. Formats with fewer channels fill the absent ones by swizzle, as
// R16F does with ones. A row with a converter describes the converted data, hence GL_RGBA with
// GL_FLOAT and 16 bytes per texel. The Dxt rows leave data format and type at 0 because compressed
// uploads take neither.
static const GlFormat kGlFormats[] = {
    // format                 internal                 data format   data type                       swizzle                    convert          cb  cmp    rt     depth  stcl   s3tc
    {Format::A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, SWID, nullptr, 0, false, true, false, false, false},
    {Format::X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, SW(RED, GREEN, BLUE, ONE), nullptr, 0, false, true, false, false, false},
    {Format::A8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, SWID, nullptr, 0, false, true, false, false, false},
    {Format::X8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, SW(RED, GREEN, BLUE, ONE), nullptr, 0, false, true, false, false, false},
    {Format::R8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, SWID, nullptr, 0, false, false, false, false, false},
    {Format::R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, SWID, nullptr, 0, false, true, false, false, false},
    {Format::A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, SWID, nullptr, 0, false, true, false, false, false},
    {Format::X1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, SW(RED, GREEN, BLUE, ONE), nullptr, 0, false, true, false, false, false},
    {Format::A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, SWID, nullptr, 0, false, true, false, false, false},
    {Format::X4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, SW(RED, GREEN, BLUE, ONE), nullptr, 0, false, false, false, false, false},
    {Format::A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, SW(ZERO, ZERO, ZERO, RED), nullptr, 0, false, false, false, false, false},
    {Format::L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, SW(RED, RED, RED, ONE), nullptr, 0, false, false, false, false, false},
    {Format::L16, GL_R16, GL_RED, GL_UNSIGNED_SHORT, SW(RED, RED, RED, ONE), nullptr, 0, false, false, false, false, false},
    {Format::A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, SW(RED, RED, RED, GREEN), nullptr, 0, false, false, false, false, false},
    {Format::G16R16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, SW(RED, GREEN, ONE, ONE), nullptr, 0, false, true, false, false, false},
    {Format::A16B16G16R16, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, SWID, nullptr, 0, false, true, false, false, false},
    {Format::V8U8, GL_RG8_SNORM, GL_RG, GL_BYTE, SW(RED, GREEN, ONE, ONE), nullptr, 0, false, false, false, false, false},
    {Format::Q8W8V8U8, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, SWID, nullptr, 0, false, false, false, false, false},
    {Format::V16U16, GL_RG16_SNORM, GL_RG, GL_SHORT, SW(RED, GREEN, ONE, ONE), nullptr, 0, false, false, false, false, false},
    {Format::L6V5U5, GL_RGBA32F, GL_RGBA, GL_FLOAT, SWID, ConvertL6V5U5, 16, false, false, false, false, false},
    {Format::X8L8V8U8, GL_RGBA32F, GL_RGBA, GL_FLOAT, SWID, ConvertX8L8V8U8, 16, false, false, false, false, false},
    {Format::R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, SW(RED, ONE, ONE, ONE), nullptr, 0, false, true, false, false, false},
    {Format::G16R16F, GL_RG16F, GL_RG, GL_HALF_FLOAT, SW(RED, GREEN, ONE, ONE), nullptr, 0, false, true, false, false, false},
    {Format::A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, SWID, nullptr, 0, false, true, false, false, false},
    {Format::R32F, GL_R32F, GL_RED, GL_FLOAT, SW(RED, ONE, ONE, ONE), nullptr, 0, false, true, false, false, false},
    {Format::G32R32F, GL_RG32F, GL_RG, GL_FLOAT, SW(RED, GREEN, ONE, ONE), nullptr, 0, false, true, false, false, false},
    {Format::A32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, SWID, nullptr, 0, false, true, false, false, false},
    {Format::Dxt1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, SWID, nullptr, 0, true, false, false, false, true},
    {Format::Dxt3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, SWID, nullptr, 0, true, false, false, false, true},
    {Format::Dxt5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, SWID, nullptr, 0, true, false, false, false, true},
    {Format::D16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, SWID, nullptr, 0, false, false, true, false, false},
    {Format::D16Lockable, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, SWID, nullptr, 0, false, false, true, false, false},
    {Format::D24X8, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, SWID, nullptr, 0, false, false, true, false, false},
    {Format::D24S8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, SWID, nullptr, 0, false, false, true, true, false},
    {Format::D32, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, SWID, nullptr, 0, false, false, true, false, false},
    {Format::D32FLockable, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, SWID, nullptr, 0, false, false, true, false, false},
};

#undef SW
#undef SWID

// Scans the table from the top, so the first row wins if a format is ever listed twice. The result
// points into static storage: it stays valid for the life of the program and must not be freed.
const GlFormat* FindGlFormat(Format format) {
  // Binding by reference matters, because a copy would make the returned address dangle.
  for (const GlFormat& f : kGlFormats)
    if (f.format == format) return &f;
  // A format without a row ends here, so callers must check for null before reading any field.
  return nullptr;
}

}  // namespace vq::d3d9::gl
