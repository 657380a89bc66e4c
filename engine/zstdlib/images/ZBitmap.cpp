/*
 * Keeps an image as a table of mip levels and gives its pixel formats their shared operations:
 * sizing, copying with smaller levels, converting rectangles to other channel layouts, swizzling,
 * and writing to or reading from a blob. SetSize or Deserialize makes the level table, and
 * SetLevel fills its entries with copied or borrowed bytes. CopyFrom passes 32-bit pixels from the
 * source's GetPixels32 to this object's SetLevelFromPixels32, so the two formats may differ.
 * ConvertRect reads a row with the channel masks describing it and hands both to
 * StoreConvertedRow. Borrowed level data and names must outlive their use by the bitmap.
 */
#include "engine/zstdlib/images/ZBitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/zstdlib/images/ZBitmapBytes.h"

namespace vq {

namespace {

// m_pName points here while no name is set, so strlen needs no null check. m_bOwnsName is false
// then, which keeps this array from being freed.
const char kEmptyName[] = "";

struct ChannelShape {
  int shift = 0;
  int width = 0;
};

// A zero mask gives shift 0 and width 0, because countr_zero would return 32, too large a shift
// for a 32-bit value. The width counts set bits, so it describes only masks whose bits are
// contiguous: 0x7E0 gives shift 5 and width 6.
inline ChannelShape ShapeOf(std::uint32_t mask) {
  ChannelShape s;
  if (mask) {
    s.shift = std::countr_zero(mask);
    s.width = std::popcount(mask);
  }
  return s;
}

}  // namespace

// Averages 2x2 blocks, each byte lane on its own and rounded down; pointSample takes the top-left
// pixel instead. Coordinates are clamped to the last column and row, so the output size may be
// rounded up: with w 5 and ow 3, x 2 reads columns 4 and 5, the 5 becomes 4, and the last column
// counts twice. w and h must be at least 1.
std::vector<std::uint32_t> HalveArgbLevel(const std::vector<std::uint32_t>& src, int w, int h, int ow,
                                          int oh, bool pointSample) {
  std::vector<std::uint32_t> out(std::size_t(ow) * oh);
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
      const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
      const std::uint32_t p[4] = {src[std::size_t(y0) * w + x0], src[std::size_t(y0) * w + x1],
                                  src[std::size_t(y1) * w + x0], src[std::size_t(y1) * w + x1]};
      std::uint32_t v = p[0];
      if (!pointSample) {
        v = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          std::uint32_t sum = 0;
          for (std::uint32_t q : p) sum += q >> shift & 0xFF;
          v |= (sum / 4) << shift;
        }
      }
      out[std::size_t(y) * ow + x] = v;
    }
  return out;
}

// Takes each channel through an 8-bit value using shifts alone, without spreading it over the full
// range: a 5-bit 31 becomes 248, then 62 in a 6-bit channel. A channel the source lacks counts as
// 0, so inverted alpha without source alpha comes out as 255.
std::uint32_t ConvertPixelChannels(std::uint32_t pixel, const std::uint32_t srcMasks[4],
                                   const std::uint32_t dstMasks[4], bool invertAlpha) {
  std::uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    std::uint32_t value = 0;
    if (srcMasks[c]) {
      ChannelShape s = ShapeOf(srcMasks[c]);
      std::uint32_t raw = (pixel & srcMasks[c]) >> s.shift;
      value = s.width >= 8 ? raw >> (s.width - 8) : raw << (8 - s.width);
    }
    if (c == 3 && invertAlpha) value = 255 - value;
    if (dstMasks[c]) {
      ChannelShape d = ShapeOf(dstMasks[c]);
      std::uint32_t narrowed = d.width >= 8 ? value << (d.width - 8) : value >> (8 - d.width);
      out += (narrowed << d.shift) & dstMasks[c];
    }
  }
  return out;
}

ZBitmap::ZBitmap(std::uint32_t formatTag) : m_uFormatTag(formatTag), m_pName(kEmptyName) {}

ZBitmap::~ZBitmap() {
  ReleaseLevels();
  SetName(nullptr);
}

// An empty string counts as no name. The old copy is freed before the new name is read, so the
// argument must not point into it.
void ZBitmap::SetName(const char* name) {
  if (m_bOwnsName) SysFree(const_cast<char*>(m_pName));
  m_bOwnsName = false;
  m_pName = kEmptyName;
  if (!name || !name[0]) return;
  std::size_t n = std::strlen(name);
  char* copy = static_cast<char*>(DebugNew(n + 1, __FILE__, __LINE__));
  std::memcpy(copy, name, n + 1);
  m_pName = copy;
  m_bOwnsName = true;
}

const ZBitmapLevel& ZBitmap::GetLevel(int level) const {
  VQ_ASSERT(level >= 0 && level < m_iLevelCount);
  return m_pLevels[level];
}

// The gate for reading pixels: it returns null for a bad index, empty dimensions, missing data, or
// fewer bytes than LevelBytes asks for. A level set with copy true and null data keeps its size
// but has no data, and is refused here.
const ZBitmapLevel* ZBitmap::ReadableLevel(int level) const {
  if (level < 0 || level >= m_iLevelCount) return nullptr;
  const ZBitmapLevel& l = m_pLevels[level];
  if (l.width <= 0 || l.height <= 0 || !l.data) return nullptr;
  if (l.size < LevelBytes(l.width, l.height)) return nullptr;
  return &l;
}

bool ZBitmap::RectInside(const ZBitmapLevel& level, int x, int y, int w, int h) {
  // Compares with width - w instead of adding x + w, which could overflow for a large x. The sign
  // tests come first so that the subtraction stays in range.
  return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x <= level.width - w && y <= level.height - h;
}

// Pixel data is freed first because the ownership flags live in the table. The table is raw memory
// filled by placement new in SetLevelCount, so its levels are destroyed by hand before SysFree.
void ZBitmap::ReleaseLevels() {
  for (int i = 0; i < m_iLevelCount; ++i)
    if (m_pLevels[i].ownsData) SysFree(m_pLevels[i].data);
  if (m_pLevels) {
    for (int i = 0; i < m_iLevelCount; ++i) m_pLevels[i].~ZBitmapLevel();
    SysFree(m_pLevels);
  }
  m_pLevels = nullptr;
  m_iLevelCount = 0;
}

// Discards the present levels even when the count does not change; the new ones start empty until
// SetLevel fills them.
void ZBitmap::SetLevelCount(int count) {
  VQ_ASSERT(count >= 0);
  ReleaseLevels();
  if (count > 0) {
    void* table = DebugNew(sizeof(ZBitmapLevel) * static_cast<std::size_t>(count), __FILE__, __LINE__);
    m_pLevels = static_cast<ZBitmapLevel*>(table);
    for (int i = 0; i < count; ++i) new (&m_pLevels[i]) ZBitmapLevel();
  }
  m_iLevelCount = count;
}

// With copy true the level owns a duplicate; with copy false it only points at data, which must
// stay alive and is never freed here. The size and dimensions are stored as given, unchecked
// against each other until ReadableLevel.
void ZBitmap::SetLevel(const void* data, std::uint32_t size, int width, int height, int level, bool copy) {
  VQ_ASSERT(level >= 0 && level < m_iLevelCount);
  ZBitmapLevel& l = m_pLevels[level];
  if (l.ownsData) SysFree(l.data);
  l.ownsData = false;
  l.data = nullptr;
  l.size = size;
  l.width = width;
  l.height = height;
  if (copy && data && size > 0) {
    l.data = static_cast<std::uint8_t*>(DebugNew(size, __FILE__, __LINE__));
    std::memcpy(l.data, data, size);
    l.ownsData = true;
  } else if (!copy) {
    l.data = static_cast<std::uint8_t*>(const_cast<void*>(data));
  }
}

// The chain ends at the level where the shorter side reaches 1. For 256 x 64 the heights run 64,
// 32, 16, 8, 4, 2, 1, giving 7 levels with a last one of 4 x 1.
int ZBitmap::CountLevels(int width, int height, bool mips) {
  int count = 1;
  if (!mips || width <= 1) return count;
  int a = width / 2;
  int b = height / 2;
  while (b > 0) {
    ++count;
    if (a <= 1) break;
    a /= 2;
    b /= 2;
  }
  return count;
}

void ZBitmap::SetSize(int width, int height, bool mips) {
  m_iWidth = width;
  m_iHeight = height;
  SetLevelCount(CountLevels(width, height, mips));
}

bool ZBitmap::GetPixels32(std::uint32_t*, int, int, int, int, int, int) const { return false; }

// The DXT kinds hand out their pixels as 0xAARRGGBB words (red in bits 16-23); every kind
// builds its levels from canonical ones (red in bits 0-7). Without this the copy of a DXT
// bitmap would come out with red and blue exchanged.
static void DecodedToCanonical(const ZBitmap& source, std::uint32_t* pixels, std::size_t count) {
  if (source.GetFormatTag() != kBitmapTagDXT1 && source.GetFormatTag() != kBitmapTagDXT3) return;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t p = pixels[i];
    // Alpha and green stay in place while red and blue change ends: 0xFF102030 becomes 0xFF302010.
    pixels[i] = (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
  }
}

// The source is checked before SetSize drops this bitmap's own levels. A level that fails later
// returns false with this bitmap already resized and only partly filled.
bool ZBitmap::CopyFrom(const ZBitmap& source, bool mips) {
  VQ_ASSERT(&source != this);
  int w = source.GetWidth();
  int h = source.GetHeight();
  const ZBitmapLevel* first = source.ReadableLevel(0);
  if (w <= 0 || h <= 0 || !first) return false;
  int count = CountLevels(w, h, mips);
  // The stored level 0 may be larger than the bitmap's stated size, so the scratch buffer takes
  // the larger of the two areas.
  std::size_t scratchPixels = static_cast<std::size_t>(first->width) * static_cast<std::size_t>(first->height);
  if (scratchPixels < static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
    scratchPixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  ScratchPixels scratch(scratchPixels);
  SetSize(w, h, mips);
  // The source's own smaller levels are used only when both chains have the same length above 1.
  // Otherwise just level 0 is read and BuildLevels averages the rest.
  if (count > 1 && count == source.GetLevelCount()) {
    // Each level at the source's own size: halving as (n + 1) / 2 would ask an odd-sized
    // chain for rectangles larger than its levels.
    for (int i = 0; i < count; ++i) {
      const ZBitmapLevel& level = source.GetLevel(i);
      if (static_cast<std::size_t>(level.width) * static_cast<std::size_t>(level.height) > scratchPixels)
        return false;
      if (!source.GetPixels32(scratch.data, 0, 0, level.width, level.height, level.width * 4, i)) return false;
      DecodedToCanonical(source, scratch.data, static_cast<std::size_t>(level.width) * level.height);
      SetLevelFromPixels32(i, level.width, level.height, scratch.data);
    }
    return true;
  }
  if (!source.GetPixels32(scratch.data, 0, 0, w, h, w * 4, 0)) return false;
  DecodedToCanonical(source, scratch.data, static_cast<std::size_t>(w) * h);
  BuildLevels(0, w, h, scratch.data);
  return true;
}

// Stores this level, averages it down and calls itself until the table is full, so SetSize must
// have run before. An odd side loses its last line: width 5 gives 2 pixels, made from columns 0 to
// 3. A side of 1 stays 1 and is averaged only along the other side, which is why the divisor is sx
// * sy.
void ZBitmap::BuildLevels(int level, int width, int height, const std::uint32_t* pixels) {
  SetLevelFromPixels32(level, width, height, pixels);
  if (level + 1 >= m_iLevelCount) return;
  int nw = width >= 2 ? width / 2 : width;
  int nh = height >= 2 ? height / 2 : height;
  int sx = width >= 2 ? 2 : 1;
  int sy = height >= 2 ? 2 : 1;
  ScratchPixels next(static_cast<std::size_t>(nw) * static_cast<std::size_t>(nh));
  for (int y = 0; y < nh; ++y) {
    for (int x = 0; x < nw; ++x) {
      std::uint32_t sum[4] = {0, 0, 0, 0};
      for (int j = 0; j < sy; ++j)
        for (int i = 0; i < sx; ++i) {
          std::uint32_t px = pixels[static_cast<std::size_t>(y * sy + j) * width + x * sx + i];
          for (int c = 0; c < 4; ++c) sum[c] += px >> (8 * c) & 0xFF;
        }
      std::uint32_t out = 0;
      for (int c = 0; c < 4; ++c) out |= (sum[c] / static_cast<std::uint32_t>(sx * sy)) << (8 * c);
      next.data[static_cast<std::size_t>(y) * nw + x] = out;
    }
  }
  BuildLevels(level + 1, nw, nh, next.data);
}

// An out-of-range rectangle or an unsupported depth is refused before anything is written. If a
// row cannot be read later, the rows before it are already in the destination.
bool ZBitmap::ConvertRect(const ZBitmapConvertRequest& request, int level) const {
  const ZBitmapLevel* l = ReadableLevel(level);
  if (!l || !request.dest || !RectInside(*l, request.x, request.y, request.width, request.height)) return false;
  if (request.pixelBits != 16 && request.pixelBits != 32) return false;
  ScratchPixels row(static_cast<std::size_t>(request.width));
  for (int r = 0; r < request.height; ++r) {
    const std::uint32_t* masks = nullptr;
    if (!ReadConvertRow(*l, request.x, request.y + r, request.width, row.data, &masks)) return false;
    StoreConvertedRow(request, r, row.data, masks);
  }
  return true;
}

#if defined(__SSE2__)
namespace {

// The shift counts and masks of a layout's channels, for whole vectors of pixels.
struct ChannelSteps {
  __m128i down[4], keep[4], up[4], flip;
  int count = 0;
};

// Converts pixels in steps of eight (16 bits) or four (32 bits); the count done.
template <int N>
int ConvertRowSse(const ChannelSteps& s, const std::uint32_t* pixels, std::uint8_t* dest, int width, int bits) {
  auto convert4 = [&](__m128i p) {
    // The first channel is taken outside the loop, so N must be at least 1; a layout with no
    // shared channel never gets here.
    __m128i v = _mm_sll_epi32(_mm_and_si128(_mm_srl_epi32(p, s.down[0]), s.keep[0]), s.up[0]);
    for (int c = 1; c < N; ++c)
      v = _mm_or_si128(v, _mm_sll_epi32(_mm_and_si128(_mm_srl_epi32(p, s.down[c]), s.keep[c]), s.up[c]));
    return _mm_xor_si128(v, s.flip);
  };
  int x = 0;
  if (bits == 16) {
    // Words of at most 16 bits packed with signed saturation after moving them into the signed
    // range, then moved back: exact.
    const __m128i bias32 = _mm_set1_epi32(0x8000), bias16 = _mm_set1_epi16(static_cast<short>(0x8000));
    for (; x + 8 <= width; x += 8) {
      const __m128i a = convert4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x)));
      const __m128i b = convert4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x + 4)));
      // 0xF800 less 0x8000 is 0x7800, which fits a signed word, and the XOR brings back 0xF800.
      // Packed directly, it would be clamped to 0x7FFF.
      const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(a, bias32), _mm_sub_epi32(b, bias32));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 2 * x), _mm_xor_si128(packed, bias16));
    }
  } else {
    for (; x + 4 <= width; x += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 4 * x),
                       convert4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x))));
  }
  // Pixels beyond the last full step are left to the caller, which carries on from this index.
  return x;
}

}  // namespace
#endif

void StoreConvertedRow(const ZBitmapConvertRequest& request, int row, const std::uint32_t* pixels,
                       const std::uint32_t* srcMasks) {
  const std::uint32_t dstMasks[4] = {request.redMask, request.greenMask, request.blueMask, request.alphaMask};
  std::uint8_t* dest = static_cast<std::uint8_t*>(request.dest) + static_cast<std::ptrdiff_t>(row) * request.pitch;
  // The usual layouts (8-bit source channels into channels of at most 8 bits) take each
  // channel with one shift pair and a mask, which the compiler can keep in vector registers;
  // the result is the one ConvertPixelChannels gives.
  bool simple = true;
  std::uint32_t down[4] = {}, keep[4] = {}, up[4] = {};
  for (int c = 0; c < 4; ++c) {
    const ChannelShape src = ShapeOf(srcMasks[c]);
    const ChannelShape dst = ShapeOf(dstMasks[c]);
    // The fast path has a single right shift per channel, so widening channels and sources that
    // are not 8 bits wide go the general way. A channel the source lacks is no obstacle: its keep
    // stays 0 and it adds nothing.
    if ((srcMasks[c] && src.width != 8) || dst.width > 8) simple = false;
    if (!srcMasks[c] || !dstMasks[c]) continue;
    // Moves the channel's top dst.width bits down to bit 0. Red at shift 0 going to 5 bits at
    // shift 11 has down 3, keep 31 and up 11, so 200 becomes 25 and lands as 51200.
    down[c] = static_cast<std::uint32_t>(src.shift + 8 - dst.width);
    keep[c] = dstMasks[c] >> dst.shift;
    up[c] = static_cast<std::uint32_t>(dst.shift);
  }
  if (simple) {
    // Flipping the narrowed bits equals inverting the 8-bit value first. For 4-bit alpha, 200
    // gives 12, and 12 ^ 15 is 3; likewise 255 - 200 is 55, and 55 >> 4 is 3.
    const std::uint32_t flip = request.invertAlpha ? dstMasks[3] : 0;
    auto convert = [&](std::uint32_t p) {
      std::uint32_t v = 0;
      for (int c = 0; c < 4; ++c) v |= (p >> down[c] & keep[c]) << up[c];
      return v ^ flip;
    };
    int x = 0;
#if defined(__SSE2__)
    // Eight pixels a step: every lane shifts by the same counts, so each channel is two shifts
    // and a mask for four pixels at once; channels the layout leaves out are skipped.
    ChannelSteps steps;
    for (int c = 0; c < 4; ++c) {
      if (!keep[c]) continue;
      steps.down[steps.count] = _mm_cvtsi32_si128(static_cast<int>(down[c]));
      steps.keep[steps.count] = _mm_set1_epi32(static_cast<int>(keep[c]));
      steps.up[steps.count] = _mm_cvtsi32_si128(static_cast<int>(up[c]));
      ++steps.count;
    }
    steps.flip = _mm_set1_epi32(static_cast<int>(flip));
    // The channel count becomes a template argument, so the inner loop has a fixed length. With
    // count 0, x stays 0 and the scalar loop below writes the flip value to the whole row.
    switch (steps.count) {
      case 1: x = ConvertRowSse<1>(steps, pixels, dest, request.width, request.pixelBits); break;
      case 2: x = ConvertRowSse<2>(steps, pixels, dest, request.width, request.pixelBits); break;
      case 3: x = ConvertRowSse<3>(steps, pixels, dest, request.width, request.pixelBits); break;
      case 4: x = ConvertRowSse<4>(steps, pixels, dest, request.width, request.pixelBits); break;
      default: break;
    }
#endif
    if (request.pixelBits == 16) {
      for (; x < request.width; ++x) StoreLE16(dest + 2 * x, static_cast<std::uint16_t>(convert(pixels[x])));
    } else {
      for (; x < request.width; ++x) StoreLE32(dest + 4 * x, convert(pixels[x]));
    }
    return;
  }
  for (int x = 0; x < request.width; ++x) {
    std::uint32_t v = ConvertPixelChannels(pixels[x], srcMasks, dstMasks, request.invertAlpha);
    if (request.pixelBits == 16)
      StoreLE16(dest + 2 * x, static_cast<std::uint16_t>(v));
    else
      StoreLE32(dest + 4 * x, v);
  }
}

// Reorders pixels so that the bits of x and y alternate in the index. All levels are checked
// before the first is changed, so a refusal leaves the bitmap as it was. The work is done in the
// level's own memory, so borrowed data is changed too, and nothing records that it happened: a
// second call would reorder the pixels again.
bool ZBitmap::Swizzle() {
  int bytes = SwizzleBytes();
  if (bytes == 0) return false;
  for (int i = 0; i < m_iLevelCount; ++i) {
    const ZBitmapLevel* l = ReadableLevel(i);
    if (!l || !std::has_single_bit(static_cast<unsigned>(l->width)) ||
        !std::has_single_bit(static_cast<unsigned>(l->height)))
      return false;
  }
  for (int i = 0; i < m_iLevelCount; ++i) {
    ZBitmapLevel& l = m_pLevels[i];
    std::uint32_t xMask = 0;
    std::uint32_t yMask = 0;
    std::uint32_t bit = 1;
    // Hands out index bits in turn, x first, until a side has none left; the longer side then
    // takes the remaining bits. A 4 x 2 level gets xMask 101 and yMask 010 in binary.
    for (std::uint32_t d = 1;; d <<= 1) {
      bool gave = false;
      if (d < static_cast<std::uint32_t>(l.width)) {
        xMask |= bit;
        bit <<= 1;
        gave = true;
      }
      if (d < static_cast<std::uint32_t>(l.height)) {
        yMask |= bit;
        bit <<= 1;
        gave = true;
      }
      if (!gave) break;
    }
    std::size_t total = static_cast<std::size_t>(l.width) * static_cast<std::size_t>(l.height) * bytes;
    // Pixels are written to positions not yet read, so the source has to be a copy.
    ScratchBytes copy(total);
    std::memcpy(copy.data, l.data, total);
    std::uint32_t sy = 0;
    for (int y = 0; y < l.height; ++y) {
      std::uint32_t sx = 0;
      const std::uint8_t* src = copy.data + static_cast<std::size_t>(y) * l.width * bytes;
      for (int x = 0; x < l.width; ++x) {
        std::memcpy(l.data + static_cast<std::size_t>(sx | sy) * bytes, src + static_cast<std::size_t>(x) * bytes,
                    static_cast<std::size_t>(bytes));
        // Subtracting the mask adds one within its bits, with the carry jumping over the gaps.
        // With xMask 5, sx runs 0, 1, 4, 5, then back to 0; for x 3 and y 1 the index is 5 | 2,
        // which is 7.
        sx = (sx - xMask) & xMask;
      }
      sy = (sy - yMask) & yMask;
    }
  }
  return true;
}

// Must add up the same parts that Serialize writes: header, name with its terminator, a size word
// and bytes for each level, then the extra part.
std::uint32_t ZBitmap::GetSerializedSize() const {
  std::uint64_t size = kBitmapBlobHeaderSize + 1 + std::strlen(m_pName);
  for (int i = 0; i < m_iLevelCount; ++i) size += 4 + static_cast<std::uint64_t>(m_pLevels[i].size);
  size += ExtraSerializedSize();
  return static_cast<std::uint32_t>(size);
}

// All checks come before the first byte, so a null result from them leaves out untouched. Returns
// what SerializeExtra gives. Level dimensions are not written; Deserialize works them out from the
// bitmap's size.
std::uint8_t* ZBitmap::Serialize(std::uint8_t* out, std::size_t capacity) const {
  if (!out || capacity < GetSerializedSize()) return nullptr;
  if (m_iWidth < 0 || m_iWidth > 0xFFFF || m_iHeight < 0 || m_iHeight > 0xFFFF) return nullptr;
  for (int i = 0; i < m_iLevelCount; ++i)
    if (m_pLevels[i].size > 0 && !m_pLevels[i].data) return nullptr;
  std::uint32_t floatBits;
  std::memcpy(&floatBits, &m_fFloatParam, 4);
  std::uint8_t* p = out;
  StoreLE32(p + 0, m_uFormatTag);
  StoreLE32(p + 4, static_cast<std::uint32_t>(m_iTextureIndex));
  // Both sides share one word, hence the 0xFFFF limit above: 256 x 64 is stored as 0x01000040.
  StoreLE32(p + 8, static_cast<std::uint32_t>(m_iWidth) << 16 | static_cast<std::uint32_t>(m_iHeight));
  StoreLE32(p + 12, static_cast<std::uint32_t>(m_iLevelCount));
  StoreLE32(p + 16, m_uFlags);
  StoreLE32(p + 20, floatBits);
  StoreLE32(p + 24, m_uUserWord);
  p += kBitmapBlobHeaderSize;
  std::size_t nameLength = std::strlen(m_pName) + 1;
  std::memcpy(p, m_pName, nameLength);
  p += nameLength;
  for (int i = 0; i < m_iLevelCount; ++i) {
    const ZBitmapLevel& l = m_pLevels[i];
    StoreLE32(p, l.size);
    p += 4;
    if (l.size) std::memcpy(p, l.data, l.size);
    p += l.size;
  }
  return SerializeExtra(p);
}

// Returns the position after the bitmap's data, or null with the bitmap left empty. Levels and
// name are not copied but point into the blob, so the blob must stay alive and unchanged while
// they are in use. The first problem found stops the later stages.
std::uint8_t* ZBitmap::Deserialize(std::uint8_t* blob, std::size_t length) {
  // Earlier state first: owned name, levels and extras.
  ReleaseExtra();
  ReleaseLevels();
  SetName(nullptr);
  m_iWidth = m_iHeight = 0;

  const char* problem = nullptr;
  std::uint8_t* end = blob + length;
  std::uint8_t* p = blob;
  if (!blob || length < kBitmapBlobHeaderSize + 1) {
    problem = "shorter than its header";
  } else if (LoadLE32(blob) != m_uFormatTag) {
    problem = "format tag of another kind";
  }
  std::uint32_t sizeWord = 0;
  std::uint32_t levelCount = 0;
  if (!problem) {
    sizeWord = LoadLE32(blob + 8);
    levelCount = LoadLE32(blob + 12);
    p = blob + kBitmapBlobHeaderSize;
    // The search is bounded by the end of the blob, so strlen on the name later stops inside it.
    std::uint8_t* nul = static_cast<std::uint8_t*>(std::memchr(p, 0, static_cast<std::size_t>(end - p)));
    if (!nul)
      problem = "name without its terminator";
    else
      p = nul + 1;
  }
  // Every level needs at least its size word: this bounds the table before it is allocated.
  if (!problem && levelCount > static_cast<std::uint64_t>(end - p) / 4) problem = "more levels than bytes";
  if (!problem) {
    int width = static_cast<int>(sizeWord >> 16);
    int height = static_cast<int>(sizeWord & 0xFFFF);
    m_iWidth = width;
    m_iHeight = height;
    SetLevelCount(static_cast<int>(levelCount));
    for (int i = 0; i < m_iLevelCount && !problem; ++i) {
      if (end - p < 4) {
        problem = "level size past the end";
        break;
      }
      std::uint32_t size = LoadLE32(p);
      p += 4;
      // The sides have at most 16 bits, so from level 16 on they are 1. The test also avoids a
      // shift by 32 or more, which is undefined for an int.
      int lw = i >= 16 ? 1 : (width >> i > 1 ? width >> i : 1);
      int lh = i >= 16 ? 1 : (height >> i > 1 ? height >> i : 1);
      if (size > static_cast<std::uint64_t>(end - p))
        problem = "level data past the end";
      else if (size < LevelBytes(lw, lh))
        problem = "level smaller than its pixels";
      else
        SetLevel(p, size, lw, lh, i, false);
      p += problem ? 0 : size;
    }
  }
  if (!problem) {
    p = DeserializeExtra(p, end);
    if (!p) problem = "palette or opacity plane past the end";
  }
  if (problem) {
    Log("Bitmap blob rejected: %s", problem);
    ReleaseExtra();
    ReleaseLevels();
    m_iWidth = m_iHeight = 0;
    return nullptr;
  }
  // The remaining fields are taken over only once everything has been accepted, so a rejected blob
  // leaves their old values in place.
  m_iTextureIndex = static_cast<int>(LoadLE32(blob + 4));
  m_uFlags = LoadLE32(blob + 16);
  std::uint32_t floatBits = LoadLE32(blob + 20);
  std::memcpy(&m_fFloatParam, &floatBits, 4);
  m_uUserWord = LoadLE32(blob + 24);
  m_pName = reinterpret_cast<const char*>(blob + kBitmapBlobHeaderSize);
  m_bOwnsName = false;
  return p;
}

// Deserialize refuses a blob whose first word differs from the object's own tag, so a reader has
// to pick the kind first. An unknown tag gives null; otherwise the caller owns the new object.
ZBitmap* CreateBitmapForTag(std::uint32_t formatTag) {
  switch (formatTag) {
    case kBitmapTagPal: return ZNEW ZBitmapPal();
    case kBitmapTagPalOpac: return ZNEW ZBitmapPalOpac();
    case kBitmapTag32: return ZNEW ZBitmap32();
    case kBitmapTagU8V8: return ZNEW ZBitmapU8V8();
    case kBitmapTagI8: return ZNEW ZBitmapI8();
    case kBitmapTagDXT1: return ZNEW ZBitmapDXT1();
    case kBitmapTagDXT3: return ZNEW ZBitmapDXT3();
    default: return nullptr;
  }
}

}  // namespace vq
