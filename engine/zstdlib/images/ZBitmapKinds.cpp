// The uncompressed bitmap kinds: palette, palette with opacity plane, canonical 32-bit,
// U8V8 and intensity.
#include <bit>
#include <cstring>

#include "common/basic/ZMemory.h"
#include "engine/zstdlib/images/ZBitmap.h"
#include "engine/zstdlib/images/ZBitmapBytes.h"

namespace vq {

namespace {

// Ordered red, green, blue, alpha, the order ConvertPixelChannels pairs source and destination
// masks in.
const std::uint32_t kCanonicalMasks[4] = {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u};

// The pitch counts bytes, not pixels, hence the detour through a byte pointer. The signed offset
// lets a negative pitch step upwards through memory.
inline std::uint32_t* OutRow(std::uint32_t* out, int outPitch, int row) {
  return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(out) +
                                          static_cast<std::ptrdiff_t>(row) * outPitch);
}

// Pixel count in 64 bits, with a negative side taken as 0, so sizes built on it neither wrap in
// int arithmetic nor turn a negative side into a huge count.
inline std::uint64_t Area(int width, int height) {
  return static_cast<std::uint64_t>(width < 0 ? 0 : width) * static_cast<std::uint64_t>(height < 0 ? 0 : height);
}

}  // namespace

// --- ZBitmapPal ----------------------------------------------------------------------------

ZBitmapPal::ZBitmapPal() : ZBitmap(kBitmapTagPal) {}
ZBitmapPal::ZBitmapPal(std::uint32_t tag) : ZBitmap(tag) {}
// Releases the palette here because a virtual call from the base destructor would no longer reach
// this class's ReleaseExtra.
ZBitmapPal::~ZBitmapPal() { ReleasePalette(); }

// Frees the entries only when they are owned; borrowed ones, from a caller or a blob, are just
// dropped. Resetting the flag and the count along with the pointer leaves a valid empty palette.
void ZBitmapPal::ReleasePalette() {
  if (m_bOwnsPalette) SysFree(m_pPalette);
  m_pPalette = nullptr;
  m_bOwnsPalette = false;
  m_iPaletteSize = 0;
}

void ZBitmapPal::ReleaseExtra() { ReleasePalette(); }

// The old palette goes first, so a null pointer or a count of 0 or less simply clears it. Without
// `copy` the caller's entries must stay alive until the palette is replaced or the bitmap
// destroyed.
void ZBitmapPal::SetPalette(const std::uint32_t* entries, int count, bool copy) {
  ReleasePalette();
  if (count <= 0 || !entries) return;
  if (copy) {
    m_pPalette = static_cast<std::uint8_t*>(DebugNew(4 * static_cast<std::size_t>(count), __FILE__, __LINE__));
    // Stored as little-endian words whatever the host, since PaletteEntry reads them that way and
    // SerializeExtra copies the bytes unchanged.
    for (int i = 0; i < count; ++i) StoreLE32(m_pPalette + 4 * i, entries[i]);
    m_bOwnsPalette = true;
  } else {
    m_pPalette = reinterpret_cast<std::uint8_t*>(const_cast<std::uint32_t*>(entries));
  }
  m_iPaletteSize = count;
}

// The range check matters because pixel bytes are not validated against the palette: with 16
// entries, a pixel of value 20 yields 0, transparent black, rather than a read past the end.
std::uint32_t ZBitmapPal::PaletteEntry(int index) const {
  if (index < 0 || index >= m_iPaletteSize || !m_pPalette) return 0;
  return LoadLE32(m_pPalette + 4 * index);
}

bool ZBitmapPal::CopyFrom(const ZBitmap&, bool) {
  // A palette would have to be chosen for the source's colours; nothing builds one.
  return false;
}

std::uint64_t ZBitmapPal::LevelBytes(int width, int height) const { return Area(width, height); }

// Does nothing, as no palette is chosen for the pixels; the level keeps whatever it held. Fill
// levels of this kind through SetLevel with ready-made indices.
void ZBitmapPal::SetLevelFromPixels32(int, int, int, const std::uint32_t*) {}

bool ZBitmapPal::GetPixels32(std::uint32_t* out, int x, int y, int w, int h, int outPitch, int level) const {
  const ZBitmapLevel* l = ReadableLevel(level);
  if (!l || !out || !RectInside(*l, x, y, w, h)) return false;
  for (int r = 0; r < h; ++r) {
    const std::uint8_t* src = l->data + static_cast<std::size_t>(y + r) * l->width + x;
    std::uint32_t* dst = OutRow(out, outPitch, r);
    for (int c = 0; c < w; ++c) dst[c] = PaletteEntry(src[c]);
  }
  return true;
}

// Makes no checks of its own: the caller must already have established that the level has data and
// that the row segment lies inside it.
bool ZBitmapPal::ReadConvertRow(const ZBitmapLevel& level, int x, int y, int w, std::uint32_t* rowOut,
                                const std::uint32_t** masks) const {
  const std::uint8_t* src = level.data + static_cast<std::size_t>(y) * level.width + x;
  for (int c = 0; c < w; ++c) rowOut[c] = PaletteEntry(src[c]);
  *masks = kCanonicalMasks;
  return true;
}

// Must match what SerializeExtra writes: one count word plus 4 bytes per entry, so 256 entries
// give 1028 and an empty palette gives 4.
std::uint32_t ZBitmapPal::ExtraSerializedSize() const { return 4 + 4 * static_cast<std::uint32_t>(m_iPaletteSize); }

// Does not test for room; `out` must have ExtraSerializedSize() bytes left. An empty palette
// writes just its zero count, and the copy is skipped because the pointer may then be null.
std::uint8_t* ZBitmapPal::SerializeExtra(std::uint8_t* out) const {
  StoreLE32(out, static_cast<std::uint32_t>(m_iPaletteSize));
  out += 4;
  if (m_iPaletteSize) std::memcpy(out, m_pPalette, 4 * static_cast<std::size_t>(m_iPaletteSize));
  return out + 4 * m_iPaletteSize;
}

std::uint8_t* ZBitmapPal::DeserializeExtra(std::uint8_t* at, std::uint8_t* end) {
  if (!at || end - at < 4) return nullptr;
  std::uint32_t count = LoadLE32(at);
  at += 4;
  // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
  // pass. The second test keeps the count within the int field.
  if (static_cast<std::uint64_t>(count) * 4 > static_cast<std::uint64_t>(end - at) || count > 0x7FFFFFFF) return nullptr;
  // Released only after the checks, so a rejected count leaves the old palette alone. It also
  // clears the ownership flag, which keeps the entries inside the blob from being freed later.
  ReleasePalette();
  m_pPalette = count ? at : nullptr;
  m_iPaletteSize = static_cast<int>(count);
  return at + 4 * static_cast<std::size_t>(count);
}

// --- ZBitmapPalOpac ------------------------------------------------------------------------

ZBitmapPalOpac::ZBitmapPalOpac() : ZBitmapPal(kBitmapTagPalOpac) {}
// Frees the plane only; the ZBitmapPal destructor runs next and releases the palette.
ZBitmapPalOpac::~ZBitmapPalOpac() { ReleaseOpacity(); }

void ZBitmapPalOpac::ReleaseOpacity() {
  if (m_bOwnsOpacity) SysFree(m_pOpacity);
  m_pOpacity = nullptr;
  m_bOwnsOpacity = false;
}

void ZBitmapPalOpac::ReleaseExtra() {
  ReleaseOpacity();
  ReleasePalette();
}

// The plane's size comes from the bitmap's width and height, so set those first. A null plane
// clears the old one, after which pixel reads fail until another is set.
void ZBitmapPalOpac::SetOpacityPlane(const std::uint8_t* plane, bool copy) {
  ReleaseOpacity();
  if (!plane) return;
  std::uint64_t size = Area(m_iWidth, m_iHeight);
  if (copy) {
    m_pOpacity = static_cast<std::uint8_t*>(DebugNew(size ? size : 1, __FILE__, __LINE__));
    std::memcpy(m_pOpacity, plane, size);
    m_bOwnsOpacity = true;
  } else {
    m_pOpacity = const_cast<std::uint8_t*>(plane);
  }
}

// Fails without an opacity plane, even though the indices and palette alone could give colours.
// The same offset addresses the index and its alpha: on a 4-pixel-wide level, pixel (1, 2) uses
// byte 2 * 4 + 1 = 9 of both.
bool ZBitmapPalOpac::GetPixels32(std::uint32_t* out, int x, int y, int w, int h, int outPitch, int level) const {
  const ZBitmapLevel* l = ReadableLevel(level);
  if (!l || !out || !m_pOpacity || !RectInside(*l, x, y, w, h)) return false;
  // The plane has level 0's size; smaller levels use its first bytes at their own offsets.
  if (Area(m_iWidth, m_iHeight) < Area(l->width, l->height)) return false;
  for (int r = 0; r < h; ++r) {
    std::size_t offset = static_cast<std::size_t>(y + r) * l->width + x;
    const std::uint8_t* src = l->data + offset;
    const std::uint8_t* alpha = m_pOpacity + offset;
    std::uint32_t* dst = OutRow(out, outPitch, r);
    // The palette's own alpha is discarded: entry 0x80112233 with plane byte 0x40 gives
    // 0x40112233.
    for (int c = 0; c < w; ++c)
      dst[c] = (PaletteEntry(src[c]) & 0x00FFFFFFu) | static_cast<std::uint32_t>(alpha[c]) << 24;
  }
  return true;
}

bool ZBitmapPalOpac::ReadConvertRow(const ZBitmapLevel& level, int x, int y, int w, std::uint32_t* rowOut,
                                    const std::uint32_t** masks) const {
  *masks = kCanonicalMasks;
  // Recovers the level's index from its address, so `level` must be an element of m_pLevels and
  // not a copy of one. With a single row, the pitch passed has no effect.
  return GetPixels32(rowOut, x, y, w, 1, w * 4, static_cast<int>(&level - m_pLevels));
}

// Counts the plane even when none is set; SerializeExtra then refuses to write. A 256-entry
// palette on a 64x64 bitmap gives 1028 + 4096 = 5124 bytes.
std::uint32_t ZBitmapPalOpac::ExtraSerializedSize() const {
  return ZBitmapPal::ExtraSerializedSize() + static_cast<std::uint32_t>(Area(m_iWidth, m_iHeight));
}

std::uint8_t* ZBitmapPalOpac::SerializeExtra(std::uint8_t* out) const {
  out = ZBitmapPal::SerializeExtra(out);
  std::uint64_t size = Area(m_iWidth, m_iHeight);
  // By now the palette is already in the buffer, so a null result means its contents are
  // incomplete.
  if (size && !m_pOpacity) return nullptr;  // the plane is part of the blob; nothing to write
  if (size) std::memcpy(out, m_pOpacity, size);
  return out + size;
}

// Relies on the width and height having been read from the blob header already, since the plane
// carries no size of its own. If the plane does not fit, the palette has already been replaced,
// and null tells the caller to reject the blob.
std::uint8_t* ZBitmapPalOpac::DeserializeExtra(std::uint8_t* at, std::uint8_t* end) {
  at = ZBitmapPal::DeserializeExtra(at, end);
  if (!at) return nullptr;
  std::uint64_t size = Area(m_iWidth, m_iHeight);
  if (size > static_cast<std::uint64_t>(end - at)) return nullptr;
  // Frees an earlier owned plane and clears the flag, so the new pointer into the blob counts as
  // borrowed.
  ReleaseOpacity();
  m_pOpacity = at;
  return at + size;
}

// --- ZBitmap32 -----------------------------------------------------------------------------

ZBitmap32::ZBitmap32() : ZBitmap(kBitmapTag32) {}

// `pixels` must hold width * height words without row padding. With a red mask of 0x00FF0000 and a
// blue mask of 0x000000FF, the pixel 0xFF102030 becomes 0xFF302010.
ZBitmap32::ZBitmap32(const std::uint32_t* pixels, int width, int height, std::uint32_t redMask,
                     std::uint32_t greenMask, std::uint32_t blueMask, std::uint32_t alphaMask, bool invertAlpha)
    : ZBitmap(kBitmapTag32) {
  // Comes before the level is stored, as it sets up the size and the single level record that
  // level 0 goes into.
  SetSize(width, height, false);
  std::uint64_t count = Area(width, height);
  ScratchPixels converted(count);
  const std::uint32_t srcMasks[4] = {redMask, greenMask, blueMask, alphaMask};
  for (std::uint64_t i = 0; i < count; ++i)
    converted.data[i] = ConvertPixelChannels(pixels[i], srcMasks, kCanonicalMasks, invertAlpha);
  SetLevelFromPixels32(0, width, height, converted.data);
}

std::uint64_t ZBitmap32::LevelBytes(int width, int height) const { return 4 * Area(width, height); }

// Builds the bytes in scratch first so that the stored level is little-endian on any host;
// SetLevel then takes its own copy.
void ZBitmap32::SetLevelFromPixels32(int level, int width, int height, const std::uint32_t* pixels) {
  std::uint64_t count = Area(width, height);
  ScratchBytes bytes(4 * count);
  for (std::uint64_t i = 0; i < count; ++i) StoreLE32(bytes.data + 4 * i, pixels[i]);
  SetLevel(bytes.data, static_cast<std::uint32_t>(4 * count), width, height, level, true);
}

bool ZBitmap32::GetPixels32(std::uint32_t* out, int x, int y, int w, int h, int outPitch, int level) const {
  const ZBitmapLevel* l = ReadableLevel(level);
  if (!l || !out || !RectInside(*l, x, y, w, h)) return false;
  for (int r = 0; r < h; ++r) {
    const std::uint8_t* src = l->data + 4 * (static_cast<std::size_t>(y + r) * l->width + x);
    std::uint32_t* dst = OutRow(out, outPitch, r);
    // Read through LoadLE32 rather than a word pointer, as level data inside a blob may be
    // unaligned.
    for (int c = 0; c < w; ++c) dst[c] = LoadLE32(src + 4 * c);
  }
  return true;
}

bool ZBitmap32::ReadConvertRow(const ZBitmapLevel& level, int x, int y, int w, std::uint32_t* rowOut,
                               const std::uint32_t** masks) const {
  const std::uint8_t* src = level.data + 4 * (static_cast<std::size_t>(y) * level.width + x);
  // Settled at compile time. On a little-endian host stored and native words agree, and memcpy
  // also copes with an unaligned source.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(rowOut, src, 4 * static_cast<std::size_t>(w));  // the stored words as they are
  } else {
    for (int c = 0; c < w; ++c) rowOut[c] = LoadLE32(src + 4 * c);
  }
  *masks = kCanonicalMasks;
  return true;
}

// --- ZBitmapU8V8 ---------------------------------------------------------------------------

ZBitmapU8V8::ZBitmapU8V8() : ZBitmap(kBitmapTagU8V8) {}

std::uint64_t ZBitmapU8V8::LevelBytes(int width, int height) const { return 2 * Area(width, height); }

// U is taken from green and V from alpha; red and blue are dropped. The pixel 0x80402010 stores U
// = 0x20 and V = 0x80.
void ZBitmapU8V8::SetLevelFromPixels32(int level, int width, int height, const std::uint32_t* pixels) {
  std::uint64_t count = Area(width, height);
  ScratchBytes bytes(2 * count);
  for (std::uint64_t i = 0; i < count; ++i) {
    bytes.data[2 * i] = static_cast<std::uint8_t>(pixels[i] >> 8);       // U
    bytes.data[2 * i + 1] = static_cast<std::uint8_t>(pixels[i] >> 24);  // V
  }
  SetLevel(bytes.data, static_cast<std::uint32_t>(2 * count), width, height, level, true);
}

// Places U in green and V in blue, with red and alpha at 255: U = 0x20 and V = 0x80 give
// 0xFF8020FF.
bool ZBitmapU8V8::GetPixels32(std::uint32_t* out, int x, int y, int w, int h, int outPitch, int level) const {
  const ZBitmapLevel* l = ReadableLevel(level);
  if (!l || !out || !RectInside(*l, x, y, w, h)) return false;
  for (int r = 0; r < h; ++r) {
    const std::uint8_t* src = l->data + 2 * (static_cast<std::size_t>(y + r) * l->width + x);
    std::uint32_t* dst = OutRow(out, outPitch, r);
    for (int c = 0; c < w; ++c)
      dst[c] = 0xFF0000FFu | static_cast<std::uint32_t>(src[2 * c]) << 8 | static_cast<std::uint32_t>(src[2 * c + 1]) << 16;
  }
  return true;
}

bool ZBitmapU8V8::ReadConvertRow(const ZBitmapLevel& level, int x, int y, int w, std::uint32_t* rowOut,
                                 const std::uint32_t** masks) const {
  const std::uint8_t* src = level.data + 2 * (static_cast<std::size_t>(y) * level.width + x);
  // Passes on the raw 16-bit word, so under the canonical masks U acts as red and V as green,
  // while blue and alpha are 0. This differs from GetPixels32; a request sees the stored pair, not
  // the expanded colour.
  for (int c = 0; c < w; ++c) rowOut[c] = LoadLE16(src + 2 * c);
  *masks = kCanonicalMasks;
  return true;
}

// --- ZBitmapI8 -----------------------------------------------------------------------------

ZBitmapI8::ZBitmapI8() : ZBitmap(kBitmapTagI8) {}

std::uint64_t ZBitmapI8::LevelBytes(int width, int height) const { return Area(width, height); }

// Keeps the blue channel alone, not a weighted mean: 0x00406080 stores 0x40. For grey pixels the
// choice of channel makes no difference.
void ZBitmapI8::SetLevelFromPixels32(int level, int width, int height, const std::uint32_t* pixels) {
  std::uint64_t count = Area(width, height);
  ScratchBytes bytes(count);
  for (std::uint64_t i = 0; i < count; ++i) bytes.data[i] = static_cast<std::uint8_t>(pixels[i] >> 16);
  SetLevel(bytes.data, static_cast<std::uint32_t>(count), width, height, level, true);
}

bool ZBitmapI8::GetPixels32(std::uint32_t* out, int x, int y, int w, int h, int outPitch, int level) const {
  const ZBitmapLevel* l = ReadableLevel(level);
  if (!l || !out || !RectInside(*l, x, y, w, h)) return false;
  for (int r = 0; r < h; ++r) {
    const std::uint8_t* src = l->data + static_cast<std::size_t>(y + r) * l->width + x;
    std::uint32_t* dst = OutRow(out, outPitch, r);
    // The multiplication repeats the byte in all four channels, alpha included: 0x80 becomes
    // 0x80808080. Even 255 yields 0xFFFFFFFF without a carry between channels.
    for (int c = 0; c < w; ++c) dst[c] = src[c] * 0x01010101u;
  }
  return true;
}

bool ZBitmapI8::ReadConvertRow(const ZBitmapLevel& level, int x, int y, int w, std::uint32_t* rowOut,
                               const std::uint32_t** masks) const {
  const std::uint8_t* src = level.data + static_cast<std::size_t>(y) * level.width + x;
  // Here alpha is fixed at 255, unlike in GetPixels32, so 0x80 becomes 0xFF808080 and converted
  // surfaces come from opaque pixels.
  for (int c = 0; c < w; ++c) rowOut[c] = src[c] * 0x10101u | 0xFF000000u;
  *masks = kCanonicalMasks;
  return true;
}

}  // namespace vq
