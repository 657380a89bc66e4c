/*
 * Turns a font file held in memory into glyph records, 128 x 128 pages and serialised texture
 * entries. ParseFontCodePoints or DefaultFontCodePoints supplies the code points; BuildFont
 * rasterises them all before it packs any, because the records, the pages and the kerning pairs
 * are then built from that one list in the same order. A glyph record refers to its page by
 * texture id, and the same id is the slot of that page's entry, so the two outputs must come from
 * one run. AddTexBlockEntries puts such entries into a texture block that already exists.
 */
#include "tools/vqtool/font/VqFontBuild.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/basic/ZByteOrder.h"
#include "engine/zstdlib/images/ZBitmap.h"
#include "engine/zwindows/font/ZFontDataWriter.h"

namespace vq::tool {
namespace {

constexpr int kUsable = kFontPageSize - 1;  // texture coordinates reach 127/128
constexpr std::uint32_t kMaxTextureId = 2047;
constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;

// FreeType's library and face, released in reverse order.
struct FreeTypeFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // Both handles start null, so BuildFont can return after any step and release just what was made
  // by then.
  ~FreeTypeFace() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

bool FitsSigned8(long v) { return v >= -128 && v <= 127; }

// Leaves out untouched on failure. A bare "0x" is too short to count as hexadecimal and then fails
// the decimal digit test on its x.
bool ParseNumber(const std::string& s, std::uint32_t& out) {
  if (s.empty()) return false;
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  const std::string digits = hex ? s.substr(2) : s;
  // Eight digits at most keep the value within 32 bits in either base, so strtoul cannot overflow
  // before the range check.
  if (digits.empty() || digits.size() > 8) return false;
  // strtoul would accept leading spaces and signs; testing each character first refuses them.
  for (char c : digits)
    if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
      return false;
  const unsigned long v = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
  if (v < 1 || v > kMaxCodePoint) return false;
  out = std::uint32_t(v);
  return true;
}

// One rasterised glyph before it is placed on a page.
struct Raster {
  ZFontGlyph glyph;
  std::vector<std::uint8_t> coverage;  // width x height, rows top to bottom
};

}  // namespace

// The list is ascending and free of duplicates, the same form ParseFontCodePoints produces.
std::vector<std::uint32_t> DefaultFontCodePoints() {
  std::vector<std::uint32_t> codes;
  for (std::uint32_t c = 32; c <= 126; ++c) codes.push_back(c);
  for (std::uint32_t c = 0xA0; c <= 0xFF; ++c) codes.push_back(c);
  for (std::uint32_t c : {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u, 0x20ACu, 0x2122u,
                          0xFB01u, 0xFB02u, 0xFFFDu})
    codes.push_back(c);
  return codes;
}

bool ParseFontCodePoints(const std::string& text, std::vector<std::uint32_t>& out, std::string& error) {
  out.clear();
  std::size_t at = 0;
  // The test is <= so that an empty text or a trailing comma still yields one empty item, which is
  // refused: for "65," the second pass starts at 3, the size. After the last item at becomes size
  // + 1 and the loop ends.
  while (at <= text.size()) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string item = text.substr(at, comma - at);
    const std::size_t dash = item.find('-');
    std::uint32_t first = 0, last = 0;
    // A single value becomes a range of one. The split is at the first dash, so "10-20-30" leaves
    // "20-30" as the end, which is no number.
    const bool ok = dash == std::string::npos
                        ? ParseNumber(item, first) && ((last = first), true)
                        : ParseNumber(item.substr(0, dash), first) && ParseNumber(item.substr(dash + 1), last);
    if (!ok || last < first) {
      error = "\"" + item + "\" is no code point or range of code points (1 to 0x10FFFF, e.g. 32-126,0x20AC)";
      return false;
    }
    for (std::uint32_t c = first; c <= last; ++c) out.push_back(c);
    at = comma + 1;
  }
  // Overlapping items collapse here: "65-67,66" gives 65, 66, 67, so a code point gets one glyph
  // record.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return true;
}

bool BuildFont(const std::vector<std::uint8_t>& fontFile, const VqFontBuildOptions& options,
               VqFontBuildResult& result, std::string& error) {
  result = VqFontBuildResult{};
  if (options.pixelSize < kMinPixelSize || options.pixelSize > kMaxPixelSize) {
    error = "the pixel size " + std::to_string(options.pixelSize) + " is not within " +
            std::to_string(kMinPixelSize) + " to " + std::to_string(kMaxPixelSize);
    return false;
  }
  if (options.firstTexture < 1 || options.firstTexture > kMaxTextureId) {
    error = "the first page's texture id " + std::to_string(options.firstTexture) + " is not within 1 to 2047";
    return false;
  }
  FreeTypeFace ft;
  if (FT_Init_FreeType(&ft.library) != 0) {
    error = "FreeType does not start";
    return false;
  }
  // FreeType reads from this buffer for as long as the face lives and does not copy it; fontFile
  // outlives ft, which is local.
  if (fontFile.empty() || fontFile.size() > std::size_t(std::numeric_limits<FT_Long>::max()) ||
      FT_New_Memory_Face(ft.library, fontFile.data(), FT_Long(fontFile.size()), 0, &ft.face) != 0) {
    error = "the file is no font FreeType reads";
    return false;
  }
  // A width of 0 tells FreeType to use the height for both.
  if (FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(options.pixelSize)) != 0) {
    error = "the face has no size of " + std::to_string(options.pixelSize) + " pixels";
    return false;
  }
  const FT_Size_Metrics& metrics = ft.face->size->metrics;
  // FreeType metrics are in 1/64 pixel; adding 32 before the shift rounds to the nearest pixel,
  // e.g. 928 (14.5) gives 15.
  const long ascent = (metrics.ascender + 32) >> 6;
  const long lineHeight = (metrics.height + 32) >> 6;
  // Two thirds of the line height, rounded to nearest: 19 gives 39 / 3 = 13. A line height of 191
  // gives 127, the largest that fits the signed byte.
  const long lineBase = (lineHeight * 2 + 1) / 3;
  if (!FitsSigned8(lineBase) || ascent < 0) {
    error = "the face's line height does not fit a glyph record";
    return false;
  }

  const std::vector<std::uint32_t> codes = options.codePoints.empty() ? DefaultFontCodePoints() : options.codePoints;
  std::vector<Raster> rasters;
  // Runs parallel to rasters, for the kerning lookup later; a missing code point enters neither.
  std::vector<FT_UInt> indices;
  for (std::uint32_t code : codes) {
    const FT_UInt index = FT_Get_Char_Index(ft.face, code);
    if (index == 0) {
      result.missing.push_back(code);
      continue;
    }
    if (FT_Load_Glyph(ft.face, index, FT_LOAD_RENDER) != 0) {
      error = "the glyph of code point " + std::to_string(code) + " cannot be rasterised";
      return false;
    }
    const FT_GlyphSlot slot = ft.face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // A glyph without pixels, such as a space, has no bitmap to check but still gets a record for
    // its advance.
    if (bitmap.width > 0 && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
      error = "the glyph of code point " + std::to_string(code) + " is no grey bitmap";
      return false;
    }
    const long advance = (slot->advance.x + 32) >> 6;
    // Distance from the top of the line down to the glyph's first row: ascent 15 and bitmap_top 11
    // give 4. It is negative for a glyph that rises above the ascent.
    const long yOffset = ascent - slot->bitmap_top;
    // These limits make the narrowing casts below lossless and guarantee that a glyph fits on an
    // empty page.
    if (bitmap.width > unsigned(kUsable) || bitmap.rows > unsigned(kUsable) || !FitsSigned8(advance) ||
        !FitsSigned8(slot->bitmap_left) || !FitsSigned8(yOffset)) {
      error = "the glyph of code point " + std::to_string(code) + " is too large for a glyph record or a page";
      return false;
    }
    Raster r;
    r.glyph.codePoint = code;
    r.glyph.width = std::uint8_t(bitmap.width);
    r.glyph.height = std::uint8_t(bitmap.rows);
    r.glyph.xOffset = std::int8_t(slot->bitmap_left);
    r.glyph.yOffset = std::int8_t(yOffset);
    r.glyph.advance = std::int8_t(advance);
    r.glyph.lineBase = std::int8_t(lineBase);
    // The slot's bitmap is overwritten by the next FT_Load_Glyph, so the coverage is copied out,
    // without the padding that pitch may add to a row.
    r.coverage.resize(std::size_t(bitmap.width) * bitmap.rows);
    for (unsigned y = 0; y < bitmap.rows; ++y)
      for (unsigned x = 0; x < bitmap.width; ++x)
        r.coverage[std::size_t(y) * bitmap.width + x] = bitmap.buffer[long(y) * bitmap.pitch + long(x)];
    rasters.push_back(std::move(r));
    indices.push_back(index);
  }
  if (rasters.empty()) {
    error = "the face has no glyph for any code point asked for";
    return false;
  }

  // Rows of glyphs left to right, one texel apart, a new page when a row runs off the bottom.
  int x = 0, y = 0, rowHeight = 0;
  auto newPage = [&result] {
    TexImage page;
    page.width = page.height = kFontPageSize;
    page.pixels.assign(std::size_t(kFontPageSize) * kFontPageSize, 0x00FFFFFFu);
    result.pages.push_back(std::move(page));
  };
  newPage();
  for (Raster& r : rasters) {
    const int w = r.glyph.width, h = r.glyph.height;
    // With glyphs 60 wide, the first two start at 0 and 61; the third would start at 122 and end
    // at 182, so it opens a new row.
    if (x + w > kUsable) {
      x = 0;
      y += rowHeight + 1;
      rowHeight = 0;
    }
    // Also reached in the middle of a row, when a taller glyph does not fit below y; it then
    // starts the new page at the top left.
    if (y + h > kUsable) {
      newPage();
      x = y = rowHeight = 0;
    }
    const std::uint32_t page = std::uint32_t(result.pages.size() - 1);
    // Checked before the id is stored: with firstTexture 2047 the first page passes and a second
    // is refused.
    if (options.firstTexture + page > kMaxTextureId) {
      error = "the pages run past texture id 2047";
      return false;
    }
    TexImage& image = result.pages.back();
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        image.pixels[std::size_t(y + j) * kFontPageSize + std::size_t(x + i)] =
            0x00FFFFFFu | std::uint32_t(r.coverage[std::size_t(j) * std::size_t(w) + std::size_t(i)]) << 24;
    r.glyph.texture = options.firstTexture + page;
    // The packing keeps x + w and y + h at 127 or less, so the signed bytes hold them.
    r.glyph.uLeft = std::int8_t(x);
    r.glyph.uRight = std::int8_t(x + w);
    // A sprite takes vTop at its lower edge on screen and vBottom at its upper edge, v running
    // down the page image from its first row: the glyph's bottom row is its vTop.
    r.glyph.vTop = std::int8_t(y + h);
    r.glyph.vBottom = std::int8_t(y);
    x += w + 1;
    rowHeight = std::max(rowHeight, h);
  }

  ZFontDataDesc desc;
  desc.headerWords[0] = std::uint32_t(options.pixelSize);
  desc.headerWords[1] = std::uint32_t(result.pages.size());
  desc.fontHeight = std::uint32_t(lineHeight);
  desc.fontMetric = std::uint32_t(ascent);
  for (const Raster& r : rasters) desc.glyphs.push_back(r.glyph);
  if (FT_HAS_KERNING(ft.face)) {
    // Tries every ordered pair, since kerning depends on which glyph comes first; the work grows
    // with the square of the glyph count.
    for (std::size_t a = 0; a < rasters.size(); ++a)
      for (std::size_t b = 0; b < rasters.size(); ++b) {
        FT_Vector delta{0, 0};
        if (FT_Get_Kerning(ft.face, indices[a], indices[b], FT_KERNING_DEFAULT, &delta) != 0) continue;
        // A delta of -128 (two pixels closer) becomes 2; amounts that round to 0 are dropped.
        const long amount = -((delta.x + 32) >> 6);
        if (amount != 0)
          desc.kerning.push_back({rasters[a].glyph.codePoint, rasters[b].glyph.codePoint, std::int32_t(amount)});
      }
  }
  result.kerningPairs = std::uint32_t(desc.kerning.size());
  if (!WriteFontData(desc, result.fontData, error)) return false;

  for (std::size_t k = 0; k < result.pages.size(); ++k) {
    TexBitmapPtr bitmap(BuildTexBitmap(kBitmapTag32, result.pages[k], 1, error));
    if (!bitmap) return false;
    const std::uint32_t id = options.firstTexture + std::uint32_t(k);
    bitmap->SetName(("FontPage" + std::to_string(id)).c_str());
    bitmap->SetTextureIndex(int(id));
    bitmap->SetFloatParam(1.0f);  // what a texture description gives by default
    TexBlockEntry entry;
    // Matches the texture id given to the glyphs on page k.
    entry.slot = id;
    entry.blob.resize(bitmap->GetSerializedSize());
    if (!bitmap->Serialize(entry.blob.data(), entry.blob.size())) {
      error = "the page bitmap cannot be written";
      return false;
    }
    result.pageEntries.push_back(std::move(entry));
  }
  result.textures = WriteTexBlock(result.pageEntries, {});
  return true;
}

bool AddTexBlockEntries(std::vector<std::uint8_t>& block, const std::vector<TexBlockEntry>& entries,
                        std::string& error) {
  constexpr std::uint32_t kSlots = 2048;
  // The block's first word is the offset of its texture table, 2048 little-endian offsets in which
  // 0 marks a free slot.
  const std::uint32_t table = block.size() >= 12 ? LoadLE32(block.data()) : 0;
  // The sum is taken in 64 bits, so a table offset near 4 GB cannot wrap round and pass.
  if (block.size() < 12 || table < 12 || std::uint64_t(table) + 4 * kSlots > block.size()) {
    error = "the texture data has no whole texture table";
    return false;
  }
  for (const TexBlockEntry& e : entries) {
    // Offsets stored by earlier passes count too, so two entries with the same slot are refused.
    // The four-byte minimum covers the copy of the blob's first word below.
    if (e.slot >= kSlots || e.blob.size() < 4 || LoadLE32(block.data() + table + 4 * e.slot) != 0) {
      error = "texture slot " + std::to_string(e.slot) + " is taken already";
      return false;
    }
    // Each entry starts on a multiple of 4: a size of 13 is padded to 16.
    block.resize((block.size() + 3) & ~std::size_t(3), 0);
    const std::size_t at = block.size();
    // Table offsets are 32 bits wide; the 8 is the entry header written below.
    if (at > 0xFFFFFFFFu - 8 - e.blob.size()) {
      error = "the texture data grows past 4 GB";
      return false;
    }
    // block.data() is fetched anew for each write because resize and insert may move the storage.
    StoreLE32(block.data() + table + 4 * e.slot, std::uint32_t(at));
    // The header is a zero word followed by a copy of the blob's first four bytes; the whole blob,
    // those bytes included, comes after it.
    block.resize(at + 8, 0);
    std::memcpy(block.data() + at + 4, e.blob.data(), 4);
    block.insert(block.end(), e.blob.begin(), e.blob.end());
  }
  block.resize((block.size() + 3) & ~std::size_t(3), 0);
  return true;
}

}  // namespace vq::tool
