// In-memory images: a chain of mip levels in one of seven pixel formats.
//
// The canonical 32-bit pixel holds red in bits 0-7, green 8-15, blue 16-23, alpha 24-31
// (in memory R, G, B, A). Every kind widens its pixels to canonical ones (GetPixels32),
// builds its levels from canonical ones (SetLevelFromPixels32) and converts any rectangle to
// a surface layout described by four channel masks (ConvertRect). The DXT kinds are the
// exception on the way out: they decode to 0xAARRGGBB words (red in bits 16-23).
//
// The serialised blob (little-endian words) is: format tag, texture index, width << 16 |
// height, level count, flags, float parameter, user word, zero-terminated name, then per
// level its byte count and bytes, then for the palette kinds the entry count and entries,
// and for ZBitmapPalOpac the opacity plane (width * height bytes). Deserialize reads it in
// place: names, levels and palettes point into the blob, which must outlive the bitmap.
//
// Level i of a blob is (max(1, w >> i), max(1, h >> i)); levels set in memory carry their
// own sizes. Level data may sit at any alignment and is accessed byte-wise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq {

// Format tags: the four-character codes read as big-endian words.
constexpr std::uint32_t kBitmapTagPal = 0x50414C4Eu;      // "PALN"
constexpr std::uint32_t kBitmapTagPalOpac = 0x50414C4Fu;  // "PALO"
constexpr std::uint32_t kBitmapTag32 = 0x52474241u;       // "RGBA"
constexpr std::uint32_t kBitmapTagU8V8 = 0x55385638u;     // "U8V8"
constexpr std::uint32_t kBitmapTagI8 = 0x49382020u;       // "I8  "
constexpr std::uint32_t kBitmapTagDXT1 = 0x44585431u;     // "DXT1"
constexpr std::uint32_t kBitmapTagDXT3 = 0x44585433u;     // "DXT3"

// Texture flags kept for the texture code.
constexpr std::uint32_t kBitmapFlagWordList = 0x100;  // a word list follows the texture
constexpr std::uint32_t kBitmapFlagCubeFace = 0x400;  // first of six cube faces

// Bytes of a blob before the name.
constexpr std::size_t kBitmapBlobHeaderSize = 28;

struct ZBitmapLevel {
  std::uint32_t size = 0;  // bytes of pixel data
  int width = 0;
  int height = 0;
  bool ownsData = false;   // data was allocated by the bitmap and is freed with it
  std::uint8_t* data = nullptr;
};

// A rectangle conversion into a surface layout.
struct ZBitmapConvertRequest {
  int x = 0, y = 0, width = 0, height = 0;  // source rectangle in the level
  int pitch = 0;                            // destination bytes per row
  std::uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;  // destination channels
  int pixelBits = 32;                       // 16 or 32
  bool invertAlpha = false;                 // alpha becomes 255 - alpha
  void* dest = nullptr;                     // top-left destination pixel
};

// Converts one pixel between channel layouts by shifting alone: each channel is taken to
// 8 bits from the source mask (narrowed when the mask is wider), then narrowed or widened
// to the destination mask's width. A zero mask reads and writes nothing (channel 0).
std::uint32_t ConvertPixelChannels(std::uint32_t pixel, const std::uint32_t srcMasks[4],
                                   const std::uint32_t dstMasks[4], bool invertAlpha);

// The next mip level of a level of ARGB words: each pixel the truncated mean per channel of
// its 2x2 block, or the block's top-left pixel with pointSample (palette images, whose levels
// may use only the palette's colours). A block at an odd edge repeats its last row or column.
std::vector<std::uint32_t> HalveArgbLevel(const std::vector<std::uint32_t>& src, int w, int h, int ow,
                                          int oh, bool pointSample = false);

class ZBitmap {
 public:
  virtual ~ZBitmap();
  ZBitmap(const ZBitmap&) = delete;
  ZBitmap& operator=(const ZBitmap&) = delete;

  const char* GetName() const { return m_pName; }
  std::uint32_t GetFormatTag() const { return m_uFormatTag; }

  // Takes the source's size and pixels (a DXT source's decoded 0xAARRGGBB words are turned
  // back into canonical pixels), with the mip chain rule of SetSize. False when the
  // source cannot provide its pixels or this kind cannot be built from pixels.
  virtual bool CopyFrom(const ZBitmap& source, bool mips);
  // Canonical pixels of a rectangle of a level into `out` (`outPitch` bytes per row).
  // False when the level has no data or the rectangle leaves it.
  virtual bool GetPixels32(std::uint32_t* out, int x, int y, int w, int h, int outPitch, int level) const;
  // Converts a rectangle of a level as the request says. False when the level has no data,
  // the rectangle leaves it or the pixel size is not 16 or 32.
  virtual bool ConvertRect(const ZBitmapConvertRequest& request, int level) const;

  // Null or "" points the name at the shared empty text; anything else is copied and owned.
  void SetName(const char* name);
  int GetWidth() const { return m_iWidth; }
  int GetHeight() const { return m_iHeight; }
  void SetUserWord(std::uint32_t word) { m_uUserWord = word; }
  std::uint32_t GetUserWord() const { return m_uUserWord; }
  void SetFloatParam(float value) { m_fFloatParam = value; }
  float GetFloatParam() const { return m_fFloatParam; }
  int GetLevelCount() const { return m_iLevelCount; }
  const ZBitmapLevel& GetLevel(int level) const;

  std::uint32_t GetSerializedSize() const;
  // Writes the blob into `out` (`capacity` bytes); the end of what was written, or null when
  // it does not fit, a level (or the opacity plane) lacks its data or the size exceeds the
  // blob's 16-bit fields.
  std::uint8_t* Serialize(std::uint8_t* out, std::size_t capacity) const;
  // Reads a blob of this kind in place (`length` bytes available). Returns the end of the
  // blob, or null when the tag differs or any size or count reaches past `length` or does
  // not cover its level; the bitmap is then left empty.
  std::uint8_t* Deserialize(std::uint8_t* blob, std::size_t length);

  std::uint32_t GetFlags() const { return m_uFlags; }
  void SetFlags(std::uint32_t flags) { m_uFlags = flags; }
  int GetTextureIndex() const { return m_iTextureIndex; }
  void SetTextureIndex(int index) { m_iTextureIndex = index; }

  // Replaces a level: with `copy` the bytes are copied into an owned buffer, otherwise the
  // level points at the caller's data.
  void SetLevel(const void* data, std::uint32_t size, int width, int height, int level, bool copy);
  // Frees every owned level and the table; `count` empty records.
  void SetLevelCount(int count);
  // Size and level count: 1 without mips or when width <= 1, else one per halving of
  // both sides (1 + log2(min(w, h)) for powers of two).
  void SetSize(int width, int height, bool mips);
  // Reorders every level in place (levels read from a blob are reordered inside the blob)
  // from rows into the interleaved (Morton) order. False, with nothing changed, for the DXT
  // kinds (blocks are not pixels) and when a level lacks its data or a side is not a power
  // of two.
  virtual bool Swizzle();
  void SetWidth(int width) { m_iWidth = width; }
  void SetHeight(int height) { m_iHeight = height; }
  void SetLevelCountField(int count) { m_iLevelCount = count; }

  // Stores `pixels` as `level` and builds every following level by 2x2 truncated means.
  void BuildLevels(int level, int width, int height, const std::uint32_t* pixels);
  // Builds a level of this kind from canonical pixels.
  virtual void SetLevelFromPixels32(int level, int width, int height, const std::uint32_t* pixels) = 0;

  // Bytes a level of this kind needs for its pixels.
  virtual std::uint64_t LevelBytes(int width, int height) const = 0;

  // The number of levels SetSize gives.
  static int CountLevels(int width, int height, bool mips);

 protected:
  explicit ZBitmap(std::uint32_t formatTag);

  // Storage bytes per pixel for Swizzle (0: cannot be swizzled).
  virtual int SwizzleBytes() const = 0;
  // The source layout for ConvertRect: fills `rowOut` with `w` pixels of row `y` from `x`
  // and returns the channel masks of those pixels.
  virtual bool ReadConvertRow(const ZBitmapLevel& level, int x, int y, int w, std::uint32_t* rowOut,
                              const std::uint32_t** masks) const = 0;
  // Extra blob parts after the levels (palette, opacity plane); SerializeExtra returns null
  // when a part it must write is missing.
  virtual std::uint32_t ExtraSerializedSize() const { return 0; }
  virtual std::uint8_t* SerializeExtra(std::uint8_t* out) const { return out; }
  virtual std::uint8_t* DeserializeExtra(std::uint8_t* at, std::uint8_t* end) { return at != nullptr && at <= end ? at : nullptr; }
  virtual void ReleaseExtra() {}

  // A level with data covering its pixels, or null.
  const ZBitmapLevel* ReadableLevel(int level) const;
  static bool RectInside(const ZBitmapLevel& level, int x, int y, int w, int h);
  void ReleaseLevels();

  std::uint32_t m_uFormatTag;
  int m_iWidth = 0;
  int m_iHeight = 0;
  int m_iLevelCount = 0;
  ZBitmapLevel* m_pLevels = nullptr;
  const char* m_pName;
  int m_iTextureIndex = 0;
  std::uint32_t m_uFlags = 0;
  std::uint32_t m_uUserWord = 0;
  bool m_bOwnsName = false;
  float m_fFloatParam = 1.0f;
};

// 8-bit palette indices with a canonical palette.
class ZBitmapPal : public ZBitmap {
 public:
  ZBitmapPal();
  ~ZBitmapPal() override;
  bool CopyFrom(const ZBitmap& source, bool mips) override;
  bool GetPixels32(std::uint32_t* out, int x, int y, int w, int h, int outPitch, int level) const override;
  void SetLevelFromPixels32(int level, int width, int height, const std::uint32_t* pixels) override;
  std::uint64_t LevelBytes(int width, int height) const override;

  int GetPaletteSize() const { return m_iPaletteSize; }
  // The entries as stored: little-endian canonical words, at any alignment.
  const std::uint8_t* GetPalette() const { return m_pPalette; }
  // Copies the entries (owned) or points at the caller's.
  void SetPalette(const std::uint32_t* entries, int count, bool copy);
  // Entry `index`, or 0 when the palette is shorter.
  std::uint32_t PaletteEntry(int index) const;

 protected:
  explicit ZBitmapPal(std::uint32_t tag);
  int SwizzleBytes() const override { return 1; }
  bool ReadConvertRow(const ZBitmapLevel& level, int x, int y, int w, std::uint32_t* rowOut,
                      const std::uint32_t** masks) const override;
  std::uint32_t ExtraSerializedSize() const override;
  std::uint8_t* SerializeExtra(std::uint8_t* out) const override;
  std::uint8_t* DeserializeExtra(std::uint8_t* at, std::uint8_t* end) override;
  void ReleaseExtra() override;
  void ReleasePalette();

  std::uint8_t* m_pPalette = nullptr;  // entries as stored (little-endian words)
  bool m_bOwnsPalette = false;
  int m_iPaletteSize = 0;
};

// Palette indices whose alpha comes from an opacity plane (one byte per pixel of level 0).
class ZBitmapPalOpac : public ZBitmapPal {
 public:
  ZBitmapPalOpac();
  ~ZBitmapPalOpac() override;
  bool GetPixels32(std::uint32_t* out, int x, int y, int w, int h, int outPitch, int level) const override;
  const std::uint8_t* GetOpacityPlane() const { return m_pOpacity; }
  // Copies width * height bytes (owned) or points at the caller's plane.
  void SetOpacityPlane(const std::uint8_t* plane, bool copy);

 protected:
  // Alpha from the opacity plane, as GetPixels32 gives it.
  bool ReadConvertRow(const ZBitmapLevel& level, int x, int y, int w, std::uint32_t* rowOut,
                      const std::uint32_t** masks) const override;
  std::uint32_t ExtraSerializedSize() const override;
  std::uint8_t* SerializeExtra(std::uint8_t* out) const override;
  std::uint8_t* DeserializeExtra(std::uint8_t* at, std::uint8_t* end) override;
  void ReleaseExtra() override;
  void ReleaseOpacity();

  std::uint8_t* m_pOpacity = nullptr;
  bool m_bOwnsOpacity = false;
};

// Canonical 32-bit pixels.
class ZBitmap32 : public ZBitmap {
 public:
  ZBitmap32();
  // One level converted from foreign 32-bit pixels with the given channel masks.
  ZBitmap32(const std::uint32_t* pixels, int width, int height, std::uint32_t redMask, std::uint32_t greenMask,
            std::uint32_t blueMask, std::uint32_t alphaMask, bool invertAlpha);
  bool GetPixels32(std::uint32_t* out, int x, int y, int w, int h, int outPitch, int level) const override;
  void SetLevelFromPixels32(int level, int width, int height, const std::uint32_t* pixels) override;
  std::uint64_t LevelBytes(int width, int height) const override;

 protected:
  int SwizzleBytes() const override { return 4; }
  bool ReadConvertRow(const ZBitmapLevel& level, int x, int y, int w, std::uint32_t* rowOut,
                      const std::uint32_t** masks) const override;
};

// 16-bit bump offsets: U in the low byte, V in the high byte.
class ZBitmapU8V8 : public ZBitmap {
 public:
  ZBitmapU8V8();
  bool GetPixels32(std::uint32_t* out, int x, int y, int w, int h, int outPitch, int level) const override;
  void SetLevelFromPixels32(int level, int width, int height, const std::uint32_t* pixels) override;
  std::uint64_t LevelBytes(int width, int height) const override;

 protected:
  int SwizzleBytes() const override { return 2; }
  bool ReadConvertRow(const ZBitmapLevel& level, int x, int y, int w, std::uint32_t* rowOut,
                      const std::uint32_t** masks) const override;
};

// 8-bit intensity.
class ZBitmapI8 : public ZBitmap {
 public:
  ZBitmapI8();
  bool GetPixels32(std::uint32_t* out, int x, int y, int w, int h, int outPitch, int level) const override;
  void SetLevelFromPixels32(int level, int width, int height, const std::uint32_t* pixels) override;
  std::uint64_t LevelBytes(int width, int height) const override;

 protected:
  int SwizzleBytes() const override { return 1; }
  bool ReadConvertRow(const ZBitmapLevel& level, int x, int y, int w, std::uint32_t* rowOut,
                      const std::uint32_t** masks) const override;
};

// Shared part of the two block-compressed kinds. GetPixels32 ignores the rectangle's
// position: it writes the level's top-left w x h pixels as 0xAARRGGBB words.
class ZBitmapDXT : public ZBitmap {
 public:
  bool GetPixels32(std::uint32_t* out, int x, int y, int w, int h, int outPitch, int level) const override;
  // Converts from the decoded level (0xAARRGGBB words).
  bool ConvertRect(const ZBitmapConvertRequest& request, int level) const override;
  bool Swizzle() override;
  // Decodes every block of a level into `out`, DxtRoundUp4(width) pixels wide and
  // DxtRoundUp4(height) high. False when the level lacks its data.
  bool DecodeLevel(std::uint32_t* out, int level) const;

 protected:
  explicit ZBitmapDXT(std::uint32_t tag) : ZBitmap(tag) {}
  virtual int BlockBytes() const = 0;
  virtual void DecodeOneBlock(std::uint32_t* out, const std::uint8_t* block, int pitch) const = 0;
  virtual void EncodeOneBlock(const std::uint32_t* block4x4, std::uint8_t* out, bool threeColour) const = 0;
  void EncodeLevel(int level, int width, int height, const std::uint32_t* pixels, bool dxt1);
  int SwizzleBytes() const override { return 0; }
  bool ReadConvertRow(const ZBitmapLevel& level, int x, int y, int w, std::uint32_t* rowOut,
                      const std::uint32_t** masks) const override;
};

class ZBitmapDXT1 : public ZBitmapDXT {
 public:
  ZBitmapDXT1();
  // Blocks with any pixel of alpha below 128 use the three-colour mode.
  void SetLevelFromPixels32(int level, int width, int height, const std::uint32_t* pixels) override;
  std::uint64_t LevelBytes(int width, int height) const override;
  static void DecodeBlock(std::uint32_t* out, const std::uint8_t* block, int pitch);

 protected:
  int BlockBytes() const override { return 8; }
  void DecodeOneBlock(std::uint32_t* out, const std::uint8_t* block, int pitch) const override;
  void EncodeOneBlock(const std::uint32_t* block4x4, std::uint8_t* out, bool threeColour) const override;
};

class ZBitmapDXT3 : public ZBitmapDXT {
 public:
  ZBitmapDXT3();
  void SetLevelFromPixels32(int level, int width, int height, const std::uint32_t* pixels) override;
  std::uint64_t LevelBytes(int width, int height) const override;
  static void DecodeBlock(std::uint32_t* out, const std::uint8_t* block, int pitch);

 protected:
  int BlockBytes() const override { return 16; }
  void DecodeOneBlock(std::uint32_t* out, const std::uint8_t* block, int pitch) const override;
  void EncodeOneBlock(const std::uint32_t* block4x4, std::uint8_t* out, bool threeColour) const override;
};

// A new, empty bitmap of the kind a format tag names (the texture loader's choice), or null.
ZBitmap* CreateBitmapForTag(std::uint32_t formatTag);

}  // namespace vq
