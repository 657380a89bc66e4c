/*
 * Turns a packed block of texture data into Direct3D 9 textures and hands them out by numeric id.
 * Reading comes first and needs no device: each used table slot is checked and turned into a
 * bitmap, and a damaged slot is noted in the report while the others go on. Loading then fills one
 * record per surviving bitmap, picking a creation path from its flags, its tag, the settings and
 * the format table. That table has to be filled by DetectFormats before loading, because a zero
 * entry there means the format is unavailable. Bitmaps live only as long as the load, while
 * records keep their textures and frame tables until ReleaseAll.
 */
#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/zstdlib/images/ZBitmap.h"
#include "engine/zstdlib/images/ZBitmapBytes.h"
#include "platform/d3d9/D3d9Formats.h"

namespace vq {

using d3d9::Format;

namespace {

constexpr std::uint32_t kKindManaged = 3;
// Reading uses the first two words, the offsets of the main and the auxiliary table; the third
// only has to be present.
constexpr std::size_t kHeaderBytes = 12;
// Both the main and the auxiliary table are checked against this size, at 4 bytes a slot.
constexpr std::size_t kTableBytes = ZTextureManagerD3D::kTableWords * 4;
// Levels of the longest chain a 16-bit size can have (65535 down to 1).
constexpr std::uint32_t kMaxLevels = 17;

// Lets the early returns while reading free a half-checked bitmap with ZDelete, the same call
// ZTextureData::Clear uses.
struct BitmapDeleter {
  void operator()(ZBitmap* b) const { ZDelete(b); }
};
using BitmapPtr = std::unique_ptr<ZBitmap, BitmapDeleter>;

// Channel masks of the layouts a bitmap level is converted into: alpha, red, green, blue.
struct Masks {
  std::uint32_t a, r, g, b;
  int bits;
};
constexpr Masks kArgb32{0xFF000000u, 0xFF0000u, 0xFF00u, 0xFFu, 32};
constexpr Masks kA1R5G5B5{0x8000u, 0x7C00u, 0x3E0u, 0x1Fu, 16};
constexpr Masks kA4R4G4B4{0xF000u, 0xF00u, 0xF0u, 0xFu, 16};

// Any format other than the two 16-bit ones gets the 32-bit masks, so a caller must pass one of
// these three layouts.
const Masks& MasksOf(Format format) {
  return format == Format::A1R5G5B5 ? kA1R5G5B5 : format == Format::A4R4G4B4 ? kA4R4G4B4 : kArgb32;
}

// Converts the top-left `w` x `h` pixels of a bitmap level into `dest` (`pitch` bytes a row).
bool ConvertLevel(const ZBitmap& bitmap, int level, int w, int h, void* dest, int pitch, const Masks& m) {
  ZBitmapConvertRequest request;
  request.width = w;
  request.height = h;
  request.pitch = pitch;
  request.redMask = m.r;
  request.greenMask = m.g;
  request.blueMask = m.b;
  request.alphaMask = m.a;
  request.pixelBits = m.bits;
  request.dest = dest;
  return bitmap.ConvertRect(request, level);
}

int LevelWidth(const ZBitmap& b, int level) { return b.GetLevel(level).width; }
int LevelHeight(const ZBitmap& b, int level) { return b.GetLevel(level).height; }

bool IsPaletteTag(std::uint32_t tag) { return tag == kBitmapTagPal || tag == kBitmapTagPalOpac; }

// Takes the most significant byte first, so 0x44585431 reads "DXT1". Bytes outside printable ASCII
// become '?', which keeps damaged tags readable in error texts.
std::string TagName(std::uint32_t tag) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char(tag >> shift & 0xFF);
    s += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return s;
}

// A level's pixel rows into the locked rectangle, row by row (the pitch may be wider).
void CopyRows(const std::uint8_t* src, std::size_t rowBytes, std::size_t rows, const d3d9::LockedRect& locked) {
  // A non-positive pitch copies nothing, since the row offsets below are computed unsigned. For
  // compressed formats a "row" is a row of 4x4 blocks, not of pixels.
  if (locked.pitch <= 0) return;
  // Clipping to the pitch keeps a source row from running into the next destination row.
  const std::size_t n = std::min(rowBytes, std::size_t(locked.pitch));
  for (std::size_t y = 0; y < rows; ++y)
    std::memcpy(static_cast<std::uint8_t*>(locked.bits) + y * std::size_t(locked.pitch), src + y * rowBytes, n);
}

// A managed texture of level `skip`'s size with the bitmap's levels from there; null when the
// device cannot make it.
d3d9::Texture* MakeTexture(ZDirect3DDevice& device, const ZBitmap& bitmap, int skip, std::uint32_t usage,
                           Format format) {
  // `skip` has to be below the bitmap's level count: Direct3D takes a level count of 0 as a
  // request for the full chain, which would not match the levels the callers fill.
  d3d9::Texture* texture = nullptr;
  if (d3d9::Failed(device.CreateTexture(std::uint32_t(LevelWidth(bitmap, skip)), std::uint32_t(LevelHeight(bitmap, skip)),
                                        std::uint32_t(bitmap.GetLevelCount() - skip), usage, format,
                                        d3d9::Pool::Managed, &texture)))
    return nullptr;
  return texture;
}

}  // namespace

// --- ZTextureLoadReport -------------------------------------------------------------------

std::string ZTextureLoadReport::Describe() const {
  // A refusal concerns the whole block and so hides slot errors. Otherwise only the first slot
  // error is spelled out: with three errors the text ends in "(and 2 more damaged entries)".
  if (!refused.empty()) return refused;
  if (errors.empty()) return std::string();
  std::string s = "texture-table slot " + std::to_string(errors.front().slot) + ": " + errors.front().error;
  if (errors.size() > 1) s += " (and " + std::to_string(errors.size() - 1) + " more damaged entries)";
  return s;
}

// --- ZTextureData -------------------------------------------------------------------------

ZTextureData::~ZTextureData() { Clear(); }

// Entry::faces is not freed here, because its pointers are borrowed: they point either at the
// entry's own bitmap or at one held in m_Faces. Freeing them too would release bitmaps twice.
void ZTextureData::Clear() {
  for (Entry& e : m_Entries) ZDelete(e.bitmap);
  for (ZBitmap* f : m_Faces) ZDelete(f);
  m_Entries.clear();
  m_Faces.clear();
}

// Checks one entry completely and returns a bitmap the caller owns, or null with `error` set. The
// offset is compared with the size before the subtraction, so the unsigned difference cannot wrap.
ZBitmap* ZTextureData::ReadEntry(std::uint32_t offset, std::string& error) {
  // Entry: a word, the tag, then the bitmap blob with its 28-byte header.
  if (offset > m_Size || m_Size - offset < 8 + kBitmapBlobHeaderSize) {
    error = "entry at " + std::to_string(offset) + " past the end of the data";
    return nullptr;
  }
  const std::uint8_t* entry = m_pData + offset;
  const std::uint8_t* blob = entry + 8;
  const std::uint32_t tag = LoadLE32(entry + 4);
  // The object is made before its contents are checked, because the expected byte count of a level
  // is asked from it further down.
  BitmapPtr bitmap(CreateBitmapForTag(tag));
  if (!bitmap) {
    error = "unknown bitmap tag \"" + TagName(tag) + "\"";
    return nullptr;
  }
  // The tag is stored twice and both copies must agree: the first chose the bitmap's type, and the
  // second belongs to the blob that type is about to read.
  if (LoadLE32(blob) != tag) {
    error = "bitmap record tag \"" + TagName(LoadLE32(blob)) + "\" differs from the entry's \"" + TagName(tag) + "\"";
    return nullptr;
  }
  const std::uint32_t sizeWord = LoadLE32(blob + 8);
  // Width sits in the high half and height in the low half: 0x01000080 is 256 x 128.
  const std::uint32_t width = sizeWord >> 16, height = sizeWord & 0xFFFF;
  const std::uint32_t levels = LoadLE32(blob + 12);
  // Checked before the blob is read: the level table is allocated from this count.
  if (width == 0 || height == 0) {
    error = "bitmap of size " + std::to_string(width) + "x" + std::to_string(height);
    return nullptr;
  }
  const std::uint32_t chain = std::min(kMaxLevels, d3d9::FullChainLevels(width, height));
  if (levels == 0 || levels > chain) {
    error = std::to_string(levels) + " levels for a " + std::to_string(width) + "x" + std::to_string(height) +
            " bitmap (1 to " + std::to_string(chain) + ")";
    return nullptr;
  }
  // The name and the level chain, walked before the bitmap reads them: each level holds
  // exactly the bytes of its size.
  const std::uint8_t* end = m_pData + m_Size;
  const std::uint8_t* p = blob + kBitmapBlobHeaderSize;
  // The search is bounded by the end of the block, so a name without a terminator is reported
  // instead of being read past the data.
  p = static_cast<const std::uint8_t*>(std::memchr(p, 0, std::size_t(end - p)));
  if (!p) {
    error = "bitmap name reaches past the end of the data";
    return nullptr;
  }
  ++p;
  for (std::uint32_t i = 0; i < levels; ++i) {
    // Each level is a 4-byte length followed by that many bytes, so the length word itself has to
    // fit first.
    if (end - p < 4) {
      error = "level " + std::to_string(i) + " past the end of the data";
      return nullptr;
    }
    const std::uint32_t bytes = LoadLE32(p);
    // Each side halves per level but stops at 1: an 8x2 bitmap goes 8x2, 4x1, 2x1, 1x1.
    const std::uint64_t expected =
        bitmap->LevelBytes(int(std::max(1u, width >> i)), int(std::max(1u, height >> i)));
    if (bytes != expected) {
      error = "level " + std::to_string(i) + " holds " + std::to_string(bytes) + " bytes, " +
              std::to_string(expected) + " expected";
      return nullptr;
    }
    // Compares the length with what remains after the length word, before `p` moves, so `p` never
    // passes `end`.
    if (bytes > std::uint64_t(end - p - 4)) {
      error = "level " + std::to_string(i) + " past the end of the data";
      return nullptr;
    }
    p += 4 + bytes;
  }
  // The length passed leaves out the 8 bytes ahead of the blob. Name and levels have been walked
  // by now, so a failure here is put down to the data after them.
  if (!bitmap->Deserialize(const_cast<std::uint8_t*>(blob), m_Size - offset - 8)) {
    error = "palette or opacity plane past the end of the data";
    return nullptr;
  }
  if (IsPaletteTag(tag)) {
    // The cast relies on the tag test above: these two tags stand for palette bitmaps.
    const auto& pal = static_cast<const ZBitmapPal&>(*bitmap);
    const int entries = pal.GetPaletteSize();
    if (entries < 1 || entries > 256) {
      error = "palette of " + std::to_string(entries) + " entries (1 to 256)";
      return nullptr;
    }
    // Each pixel of each level is compared with the palette size, so later palette lookups stay in
    // range. With 16 entries, index 15 passes and index 16 rejects the whole bitmap.
    for (int i = 0; i < bitmap->GetLevelCount(); ++i) {
      const ZBitmapLevel& l = bitmap->GetLevel(i);
      for (std::uint32_t k = 0; k < l.size; ++k)
        if (l.data[k] >= entries) {
          error = "level " + std::to_string(i) + " uses palette index " + std::to_string(l.data[k]) + " of " +
                  std::to_string(entries) + " entries";
          return nullptr;
        }
    }
  }
  return bitmap.release();
}

// Replaces whatever was read before. The block is borrowed, not copied, so it must stay valid
// during the call. An empty block is accepted and gives no entries and no error. A bad header or
// main table refuses everything, whereas a bad slot costs only that slot.
void ZTextureData::Read(const std::uint8_t* data, std::size_t size, ZTextureLoadReport& report) {
  Clear();
  m_pData = data;
  m_Size = size;
  if (size == 0) return;
  if (size < kHeaderBytes) {
    report.refused = "texture data of " + std::to_string(size) + " bytes is shorter than its 12-byte header";
    return;
  }
  const std::uint32_t tableOffset = LoadLE32(data);
  const std::uint32_t auxOffset = LoadLE32(data + 4);
  if (tableOffset > size || size - tableOffset < kTableBytes) {
    report.refused = "texture table at " + std::to_string(tableOffset) + " reaches past the end of the data";
    return;
  }
  // Offset 0 (the header's place) means the block has no auxiliary table.
  const bool auxFits = auxOffset != 0 && auxOffset <= size && size - auxOffset >= kTableBytes;
  const std::uint8_t* table = data + tableOffset;
  // An id is marked only once its entry has passed all checks, so a damaged entry does not block a
  // later good one with the same id.
  bool idUsed[ZTextureManagerD3D::kRecords] = {};

  for (int slot = 0; slot < int(ZTextureManagerD3D::kTableWords); ++slot) {
    const std::uint32_t word = LoadLE32(table + 4 * slot);
    if (word == 0) continue;
    std::string error;
    // Records the problem under the current slot; the caller of `fail` still has to leave the slot
    // itself.
    auto fail = [&](std::string what) { report.errors.push_back({slot, std::move(what)}); };
    BitmapPtr bitmap(ReadEntry(word, error));
    if (!bitmap) {
      fail(error);
      continue;
    }
    const int id = bitmap->GetTextureIndex();
    // Id 0 is kept for the white record that GetTexture returns, and the upper bound keeps the id
    // inside the record array and `idUsed`.
    if (id < 1 || id >= ZTextureManagerD3D::kRecords) {
      fail("texture id " + std::to_string(std::uint32_t(id)) + " outside 1 to 2047");
      continue;
    }
    if (idUsed[id]) {
      fail("texture id " + std::to_string(id) + " given by an earlier entry");
      continue;
    }
    Entry entry;
    entry.slot = slot;
    const std::uint32_t flags = bitmap->GetFlags();
    if (flags & (kTextureFlagCube | kTextureFlagAnimated)) {
      // A missing or misplaced auxiliary table is an error only here, for entries that need a
      // list; plain textures load without it.
      if (!auxFits) {
        fail(auxOffset == 0 ? std::string("no auxiliary table")
                            : "auxiliary table at " + std::to_string(auxOffset) + " reaches past the end of the data");
        continue;
      }
      // The auxiliary table is indexed by texture id, not by slot: id 5 reads the word at
      // auxOffset + 20.
      const std::uint32_t listOffset = LoadLE32(data + auxOffset + 4 * std::size_t(id));
      if (listOffset == 0) {
        fail("no auxiliary list for texture id " + std::to_string(id));
        continue;
      }
      if (listOffset > size || size - listOffset < 4) {
        fail("auxiliary list at " + std::to_string(listOffset) + " past the end of the data");
        continue;
      }
      const std::uint32_t count = LoadLE32(data + listOffset);
      // Dividing the remaining bytes avoids the overflow that multiplying a huge count by 4 could
      // cause. A list at offset 100 of a 120-byte block has room for (120 - 100 - 4) / 4 = 4 ids.
      if (count > (size - listOffset - 4) / 4) {
        fail("auxiliary list of " + std::to_string(count) + " ids reaches past the end of the data");
        continue;
      }
      entry.list.resize(count);
      for (std::uint32_t i = 0; i < count; ++i) entry.list[i] = LoadLE32(data + listOffset + 4 + 4 * std::size_t(i));
    }
    bool bad = false;
    // Cube is tested before animated, so an entry with both flags is treated as a cube map.
    if (flags & kTextureFlagCube) {
      if (entry.list.size() < 6) {
        fail("cube-map list of " + std::to_string(entry.list.size()) + " ids, 6 needed");
        continue;
      }
      // Face 0 is the entry's own bitmap; the first id in the list is not looked at, though it
      // counts towards the six.
      entry.faces[0] = bitmap.get();
      for (int k = 1; k < 6 && !bad; ++k) {
        const std::uint32_t face = entry.list[std::size_t(k)];
        // List ids are used as slots of the main table, hence the bound by table size.
        if (face >= ZTextureManagerD3D::kTableWords) {
          fail("cube face " + std::to_string(k) + " names texture id " + std::to_string(face));
          bad = true;
          break;
        }
        const std::uint32_t faceWord = LoadLE32(table + 4 * face);
        // A face without an entry repeats the cube map's own bitmap.
        if (faceWord == 0) {
          entry.faces[k] = bitmap.get();
          continue;
        }
        std::string faceError;
        ZBitmap* f = ReadEntry(faceWord, faceError);
        if (!f) {
          fail("cube face " + std::to_string(k) + ": " + faceError);
          bad = true;
          break;
        }
        // Stored at once, so the bitmap has an owner even if a later face fails; Clear frees it
        // either way.
        m_Faces.push_back(f);
        entry.faces[k] = f;
      }
      // A cube texture has six square faces of one edge; anything else cannot be made.
      const int edge = bitmap->GetWidth();
      for (int k = 0; k < 6 && !bad; ++k) {
        const ZBitmap& f = *entry.faces[k];
        if (f.GetWidth() != edge || f.GetHeight() != edge) {
          fail("cube face " + std::to_string(k) + " is " + std::to_string(f.GetWidth()) + " x " +
               std::to_string(f.GetHeight()) + ", not " + std::to_string(edge) + " x " + std::to_string(edge) +
               ": faces must be square and of one size");
          bad = true;
        }
      }
    } else if (flags & kTextureFlagAnimated) {
      if (entry.list.empty()) {
        fail("animated texture without frames");
        continue;
      }
      // GetTexture reads these ids later. Frame id 0 is refused, because that is the white
      // record's id.
      for (std::uint32_t frame : entry.list)
        if (frame < 1 || frame >= ZTextureManagerD3D::kTableWords) {
          fail("animation frame names texture id " + std::to_string(frame));
          bad = true;
          break;
        }
    }
    // The error has already been reported; `bitmap` still owns its object and frees it on the way
    // to the next slot.
    if (bad) continue;
    idUsed[id] = true;
    // Ownership passes to the entry only now. The face pointers taken from `bitmap` earlier stay
    // valid, since release does not move the object.
    entry.bitmap = bitmap.release();
    m_Entries.push_back(std::move(entry));
  }
}

// --- ZTextureManagerD3D -------------------------------------------------------------------

ZTextureManagerD3D::ZTextureManagerD3D(ZDirect3DDevice* device, d3d9::Direct3D* direct3d, const d3d9::Caps* known)
    : m_pDevice(device), m_pDirect3D(direct3d) {
  std::strcpy(m_White.name, "White1x1");
  m_White.width = m_White.height = 1;
  m_White.kind = kKindManaged;
  d3d9::Caps caps;
  // Capabilities given by the caller spare the device query. If there are none and the query fails
  // too, the size limits keep the values they were declared with.
  if (known) caps = *known;
  if (known || (m_pDirect3D && d3d9::Succeeded(m_pDirect3D->GetDeviceCaps(0, d3d9::DeviceType::Hal, &caps)))) {
    m_MaxWidth = caps.maxTextureWidth;
    m_MaxHeight = caps.maxTextureHeight;
  }
}

ZTextureManagerD3D::~ZTextureManagerD3D() { ReleaseAll(); }

// Rebuilds the whole format table for one display format. Without a Direct3D object nothing counts
// as supported and all entries stay 0.
void ZTextureManagerD3D::DetectFormats(Format displayFormat) {
  std::fill(std::begin(m_Formats), std::end(m_Formats), 0u);
  auto supported = [&](Format f) {
    return m_pDirect3D && d3d9::Succeeded(m_pDirect3D->CheckDeviceFormat(0, d3d9::DeviceType::Hal, displayFormat, 0,
                                                                          d3d9::ResourceType::Texture, f));
  };
  auto take = [&](int index, Format f) {
    if (supported(f)) m_Formats[index] = std::uint32_t(f);
  };
  take(kFmtDxt1, Format::Dxt1);
  take(kFmtDxt2, Format::Dxt2);
  take(kFmtDxt3, Format::Dxt3);
  take(kFmtDxt4, Format::Dxt4);
  take(kFmtDxt5, Format::Dxt5);
  take(kFmtP8, Format::P8);
  take(kFmtA1R5G5B5, Format::A1R5G5B5);
  take(kFmtA4R4G4B4, Format::A4R4G4B4);
  const bool argb = supported(Format::A8R8G8B8);
  // Has to follow the calls above, because the fallbacks read their results. Without A8R8G8B8 the
  // main format drops to A1R5G5B5 and the full-alpha one to A4R4G4B4, and either may still be 0.
  m_Formats[kFmtMain] = argb ? std::uint32_t(Format::A8R8G8B8) : m_Formats[kFmtA1R5G5B5];
  m_Formats[kFmtFullAlpha] = argb ? std::uint32_t(Format::A8R8G8B8) : m_Formats[kFmtA4R4G4B4];
  // The first supported format wins: 8-bit luminance is preferred, then 6-bit, then V8U8, which
  // has no luminance.
  for (Format bump : {Format::X8L8V8U8, Format::L6V5U5, Format::V8U8})
    if (supported(bump)) {
      m_Formats[kFmtBump] = std::uint32_t(bump);
      break;
    }
}

bool ZTextureManagerD3D::SupportsBumpLuminance() const {
  const Format f = GetFormat(kFmtBump);
  return f == Format::L6V5U5 || f == Format::X8L8V8U8;
}

bool ZTextureManagerD3D::IsFormatSupported(int index) const {
  VQ_ASSERT(index >= 1 && index <= 11);
  return m_Formats[index] != 0;
}

// The result is never null, though its texture may be. Ids above the record count are folded back
// once, so with 2048 records id 2053 means 5.
ZTextureRecord* ZTextureManagerD3D::GetTexture(std::uint32_t id, std::uint32_t frame) {
  if (id > std::uint32_t(kRecords)) id -= kRecords;
  // Ids come from material data: one past the table gives the white record like 0 does.
  if (id == 0 || id >= std::uint32_t(kRecords)) {
    // Fetched again on each call, so the white record follows the shared texture. The pointer is
    // only borrowed: ReleaseAll does not touch m_White.
    if (ZD3DSharedResources* shared = ZD3DSharedResources::Get()) m_White.texture = shared->Textures().white;
    return &m_White;
  }
  ZTextureRecord* record = &m_Records[id];
  // Word 0 of a frame table is the frame count and the ids follow. A frame past the count, or an
  // id outside the records, yields the base record. Only one step is taken: a frame table on the
  // chosen record is not followed.
  if (record->frameTable && frame < record->frameTable[0]) {
    const std::uint32_t frameId = record->frameTable[1 + frame];
    if (frameId >= 1 && frameId < std::uint32_t(kRecords)) record = &m_Records[frameId];
  }
  return record;
}

// Returns the lowest free id, or 0 when none is left, which GetTexture maps to the white record.
// The reservation lasts until CreateTexture fills the record or ReleaseAll runs.
std::uint32_t ZTextureManagerD3D::AllocateId() {
  for (int id = 1; id < kRecords; ++id)
    if (!m_Records[id].texture && !m_bReserved[id]) {
      // Reserved by a flag, not a stand-in pointer: ReleaseAll releases only real textures.
      m_bReserved[id] = true;
      return std::uint32_t(id);
    }
  return 0;
}

// Resetting each record after the release clears its pointers, so a second call, such as the one
// from the destructor, releases nothing twice. Ids from AllocateId lose their reservation as well.
void ZTextureManagerD3D::ReleaseAll() {
  for (ZTextureRecord& r : m_Records) {
    if (r.texture) r.texture->Release();
    if (r.frameTable) SysFree(r.frameTable);
    r = ZTextureRecord();
  }
  std::fill(std::begin(m_bReserved), std::end(m_bReserved), false);
}

// Old textures go before the new data is read, so refused data leaves the records empty. The
// report covers only the data: when the device cannot make a texture, the record keeps its name
// and size with a null texture and no error is added.
ZTextureLoadReport ZTextureManagerD3D::LoadTextures(const std::uint8_t* data, std::size_t size) {
  ReleaseAll();
  ZTextureLoadReport report;
  ZTextureData textures;
  textures.Read(data, size, report);
  for (const ZTextureData::Entry& e : textures.Entries()) {
    ZTextureRecord& record = m_Records[e.bitmap->GetTextureIndex()];
    if (e.bitmap->GetFlags() & kTextureFlagCube) {
      CreateTexture(e.faces, record);
      continue;
    }
    CreateTextureFromBitmap(*e.bitmap, record);
    if (e.bitmap->GetFlags() & kTextureFlagAnimated) {
      // One extra word holds the count: three frames take 16 bytes, the number 3 and then three
      // ids. The record owns this table until ReleaseAll.
      const std::size_t words = e.list.size() + 1;
      auto* table = static_cast<std::uint32_t*>(DebugNew(words * 4, __FILE__, __LINE__));
      table[0] = std::uint32_t(e.list.size());
      std::copy(e.list.begin(), e.list.end(), table + 1);
      record.frameTable = table;
    }
  }
  return report;
}

d3d9::BaseTexture* ZTextureManagerD3D::CreateTextureFromBitmap(const ZBitmap& bitmap, ZTextureRecord& record) {
  // One element is enough because only the cube path reads past bitmaps[0]; a cube map has to go
  // to CreateTexture with its six faces.
  const ZBitmap* one[1] = {&bitmap};
  return CreateTexture(one, record);
}

// Fills the record's description from the first bitmap, then tries to make the texture. The old
// texture is dropped first, so after a failure the record holds null and not a stale pointer.
d3d9::BaseTexture* ZTextureManagerD3D::CreateTexture(const ZBitmap* const* bitmaps, ZTextureRecord& record) {
  const ZBitmap& bitmap = *bitmaps[0];
  if (record.texture) record.texture->Release();
  record.texture = nullptr;
  record.width = std::uint16_t(bitmap.GetWidth());
  record.height = std::uint16_t(bitmap.GetHeight());
  record.reservedFloats[0] = record.reservedFloats[1] = 0.0f;
  const char* name = bitmap.GetName() ? bitmap.GetName() : "";
  const std::size_t length = std::strlen(name);
  // Long names keep their last 23 characters: a 30-character name starts at index 7. The zero fill
  // below supplies the terminator.
  const char* tail = length > 23 ? name + (length - 23) : name;
  std::memset(record.name, 0, sizeof record.name);
  std::memcpy(record.name, tail, std::min<std::size_t>(length, 23));
  record.kind = kKindManaged;
  record.reservedWord = 0;
  record.bitmapParam = bitmap.GetFloatParam();
  record.id = std::uint16_t(bitmap.GetTextureIndex());
  // The address test is needed because a caller may pass a record from outside the array. The
  // reservation ends even if no texture gets made, and AllocateId may then hand the id out again.
  if (&record >= m_Records && &record < m_Records + kRecords) m_bReserved[&record - m_Records] = false;
  if (!m_pDevice) return nullptr;

  const std::uint32_t flags = bitmap.GetFlags();
  const std::uint32_t tag = bitmap.GetFormatTag();
  d3d9::BaseTexture* texture = nullptr;
  // Compressed data goes to the device unchanged only if the format is supported and not switched
  // off; otherwise it ends in CreateConvertedTexture.
  const bool dxt1 = tag == kBitmapTagDXT1 && m_Formats[kFmtDxt1] && !m_Settings.disableDXT;
  const bool dxt3 = tag == kBitmapTagDXT3 && m_Formats[kFmtDxt3] && !m_Settings.disableDXT;
  // The order decides when several conditions hold: displacement beats cube, cube beats bump, and
  // these flags beat the tag. A bump bitmap without a usable bump format becomes an ordinary
  // converted texture.
  if (flags & kTextureFlagDisplacement)
    texture = CreateDisplacementTexture(bitmap);
  else if (flags & kTextureFlagCube)
    texture = CreateCubeMapTexture(bitmaps);
  else if (flags & kTextureFlagBump)
    texture = m_Formats[kFmtBump] && !m_Settings.disableEMBM ? CreateBumpTexture(bitmap) : CreateConvertedTexture(bitmap);
  else if (dxt1 || dxt3)
    texture = CreateCompressedTexture(bitmap, dxt1 ? Format::Dxt1 : Format::Dxt3);
  else if (tag == kBitmapTagI8)
    texture = CreateRawTexture(bitmap, Format::L8);
  else if (tag == kBitmapTagU8V8)
    texture = CreateRawTexture(bitmap, Format::A8L8);
  else
    texture = CreateConvertedTexture(bitmap);
  record.texture = texture;
  return texture;
}

// The setting is the number of top levels to drop, but at least one level always remains: setting
// 2 drops one level of a two-level bitmap and none of a single-level one.
int ZTextureManagerD3D::LevelSkip(const ZBitmap& bitmap) const {
  const int resolution = std::clamp(m_Settings.textureResolution, 0, 3);
  return std::max(0, std::min(resolution, bitmap.GetLevelCount() - 1));
}

d3d9::BaseTexture* ZTextureManagerD3D::CreateConvertedTexture(const ZBitmap& bitmap) {
  const std::uint32_t tag = bitmap.GetFormatTag();
  std::uint32_t format = m_Formats[kFmtMain];
  // When expanding DXT data, DXT1 prefers the format with one alpha bit and DXT3 the one with
  // four; if that is unsupported, the main format stays.
  if (tag == kBitmapTagDXT1 && m_Formats[kFmtA1R5G5B5]) format = m_Formats[kFmtA1R5G5B5];
  if (tag == kBitmapTagDXT3 && m_Formats[kFmtA4R4G4B4]) format = m_Formats[kFmtA4R4G4B4];
  if (!format || bitmap.GetLevelCount() < 1) return nullptr;

  const ZBitmap* source = &bitmap;
  BitmapPtr chain;
  int skip = LevelSkip(bitmap);
  // `source` is captured by reference, so once it is switched to the copy below, this measures the
  // copy's levels.
  auto tooLarge = [&](int level) {
    return std::uint32_t(LevelWidth(*source, level)) > m_MaxWidth ||
           std::uint32_t(LevelHeight(*source, level)) > m_MaxHeight;
  };
  if (tooLarge(skip)) {
    // A single level leaves nothing smaller to move on to, so a 32-bit copy is made and its levels
    // are searched instead. With a limit of 2048, an 8192-wide chain moves from level 0 to level
    // 2.
    if (bitmap.GetLevelCount() == 1) {
      chain.reset(ZNEW ZBitmap32());
      if (!chain->CopyFrom(bitmap, true)) return nullptr;
      source = chain.get();
    }
    while (skip < source->GetLevelCount() && tooLarge(skip)) ++skip;
    if (skip == source->GetLevelCount()) return nullptr;
  }
  const int levels = source->GetLevelCount() - skip;
  d3d9::Texture* texture = MakeTexture(*m_pDevice, *source, skip, 0, Format(format));
  if (!texture) return nullptr;
  const Masks& masks = MasksOf(Format(format));
  for (int i = 0; i < levels; ++i) {
    d3d9::LockedRect locked;
    // A level that cannot be locked is passed over and the rest are still filled. Texture level i
    // always comes from source level skip + i.
    if (d3d9::Failed(texture->LockRect(std::uint32_t(i), &locked, nullptr, 0))) continue;
    ConvertLevel(*source, skip + i, LevelWidth(*source, skip + i), LevelHeight(*source, skip + i), locked.bits,
                 locked.pitch, masks);
    texture->UnlockRect(std::uint32_t(i));
  }
  return texture;
}

d3d9::BaseTexture* ZTextureManagerD3D::CreateCompressedTexture(const ZBitmap& bitmap, Format format) {
  const int skip = LevelSkip(bitmap);
  const int w = LevelWidth(bitmap, skip), h = LevelHeight(bitmap, skip);
  // Tested after the skip, on the level that becomes the top one; sizes that are not powers of two
  // give no texture.
  if (!std::has_single_bit(unsigned(w)) || !std::has_single_bit(unsigned(h))) return nullptr;
  const int levels = bitmap.GetLevelCount() - skip;
  d3d9::Texture* texture = nullptr;
  // DXT stores blocks of 4x4 pixels, so a smaller top level is widened to 4: a 2x2 level becomes a
  // 4x4 texture holding one block.
  if (d3d9::Failed(m_pDevice->CreateTexture(std::uint32_t(std::max(w, 4)), std::uint32_t(std::max(h, 4)),
                                            std::uint32_t(levels), 0, format, d3d9::Pool::Managed, &texture)) ||
      !texture)
    return nullptr;
  const std::size_t blockBytes = format == Format::Dxt1 ? 8 : 16;
  for (int i = 0; i < levels; ++i) {
    const ZBitmapLevel& level = bitmap.GetLevel(skip + i);
    d3d9::LockedRect locked;
    if (d3d9::Failed(texture->LockRect(std::uint32_t(i), &locked, nullptr, 0))) continue;
    // Sizes are rounded up to whole blocks: a level 2 pixels wide still has one block per row, 8
    // bytes for DXT1 or 16 for DXT3.
    CopyRows(level.data, std::size_t((level.width + 3) / 4) * blockBytes, std::size_t((level.height + 3) / 4), locked);
    texture->UnlockRect(std::uint32_t(i));
  }
  return texture;
}

// Copies the pixels unchanged, one byte each for L8 and two for A8L8, so the bitmap's layout must
// already match. The format table is not consulted; an unsupported format shows up as a failed
// creation.
d3d9::BaseTexture* ZTextureManagerD3D::CreateRawTexture(const ZBitmap& bitmap, Format format) {
  const int skip = LevelSkip(bitmap);
  const int levels = bitmap.GetLevelCount() - skip;
  d3d9::Texture* texture = MakeTexture(*m_pDevice, bitmap, skip, 0, format);
  if (!texture) return nullptr;
  const std::size_t pixelBytes = format == Format::L8 ? 1 : 2;
  for (int i = 0; i < levels; ++i) {
    const ZBitmapLevel& level = bitmap.GetLevel(skip + i);
    d3d9::LockedRect locked;
    if (d3d9::Failed(texture->LockRect(std::uint32_t(i), &locked, nullptr, 0))) continue;
    CopyRows(level.data, std::size_t(level.width) * pixelBytes, std::size_t(level.height), locked);
    texture->UnlockRect(std::uint32_t(i));
  }
  return texture;
}

d3d9::BaseTexture* ZTextureManagerD3D::CreateCubeMapTexture(const ZBitmap* const* faces) {
  const ZBitmap& first = *faces[0];
  const int edge0 = first.GetWidth();
  // Read checks this for loaded data, but CreateTexture can also be called with other faces. All
  // six share the one edge used below.
  for (int k = 0; k < 6; ++k)
    if (faces[k]->GetWidth() != edge0 || faces[k]->GetHeight() != edge0) return nullptr;
  const int skip = LevelSkip(first);
  const int edge = LevelWidth(first, skip);
  d3d9::CubeTexture* cube = nullptr;
  // A level count of 0 asks Direct3D for the full chain, whatever the faces hold, which is why the
  // loop below uses the count the texture reports.
  if (d3d9::Failed(m_pDevice->CreateCubeTexture(std::uint32_t(edge), 0, 0, Format::A8R8G8B8, d3d9::Pool::Managed,
                                                &cube)) ||
      !cube)
    return nullptr;
  // Maps the position in the face list to the Direct3D face; changing this order would put
  // pictures on the wrong sides of the cube.
  static constexpr d3d9::CubeFace kFaceOf[6] = {d3d9::CubeFace::NegativeZ, d3d9::CubeFace::PositiveZ,
                                                d3d9::CubeFace::NegativeX, d3d9::CubeFace::PositiveX,
                                                d3d9::CubeFace::PositiveY, d3d9::CubeFace::NegativeY};
  const int levels = int(cube->GetLevelCount());
  std::vector<std::uint32_t> previous, current;
  for (int k = 0; k < 6; ++k) {
    const ZBitmap& face = *faces[k];
    int prevSize = 0;
    for (int i = 0; i < levels; ++i) {
      const int size = int(d3d9::LevelSize(std::uint32_t(edge), std::uint32_t(i)));
      d3d9::LockedRect locked;
      // Stops this face instead of going on to the next level, since halving needs the level just
      // before it in `previous`.
      if (d3d9::Failed(cube->LockRect(kFaceOf[k], std::uint32_t(i), &locked, nullptr, 0))) break;
      current.assign(std::size_t(size) * size, 0);
      // The texture has the whole chain; a face with fewer levels gets the rest by halving.
      if (skip + i < face.GetLevelCount())
        ConvertLevel(face, skip + i, size, size, current.data(), size * 4, kArgb32);
      else if (prevSize > 0)
        current = HalveArgbLevel(previous, prevSize, prevSize, size, size);
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
          StoreLE32(static_cast<std::uint8_t*>(locked.bits) + std::size_t(y) * std::size_t(locked.pitch) + 4 * x,
                    current[std::size_t(y) * size + x]);
      cube->UnlockRect(kFaceOf[k], std::uint32_t(i));
      // Keeps this level as the source for halving the next one and reuses the other buffer.
      previous.swap(current);
      prevSize = size;
    }
  }
  return cube;
}

// Converts each level to 32-bit colour first and reduces that to 16-bit heights, so the bitmap's
// own layout does not matter here.
d3d9::BaseTexture* ZTextureManagerD3D::CreateDisplacementTexture(const ZBitmap& bitmap) {
  const int skip = LevelSkip(bitmap);
  const int levels = bitmap.GetLevelCount() - skip;
  d3d9::Texture* texture = MakeTexture(*m_pDevice, bitmap, skip, d3d9::usage::kDisplacementMap, Format::L16);
  if (!texture) return nullptr;
  std::vector<std::uint32_t> argb;
  std::vector<std::uint8_t> row;
  for (int i = 0; i < levels; ++i) {
    const int w = LevelWidth(bitmap, skip + i), h = LevelHeight(bitmap, skip + i);
    argb.assign(std::size_t(w) * h, 0);
    ConvertLevel(bitmap, skip + i, w, h, argb.data(), w * 4, kArgb32);
    d3d9::LockedRect locked;
    if (d3d9::Failed(texture->LockRect(std::uint32_t(i), &locked, nullptr, 0))) continue;
    std::vector<std::uint8_t> texels(std::size_t(w) * h * 2);
    for (std::size_t p = 0; p < argb.size(); ++p) {
      const std::uint32_t v = argb[p];
      // The height is the mean of red, green and blue; alpha is ignored. For 200, 100 and 60 it is
      // 120, stored as 30720. The largest value, 255 * 256 = 65280, still fits 16 bits.
      const std::uint32_t height = ((v >> 16 & 0xFF) + (v >> 8 & 0xFF) + (v & 0xFF)) / 3;
      StoreLE16(texels.data() + 2 * p, std::uint16_t(height * 256));
    }
    CopyRows(texels.data(), std::size_t(w) * 2, std::size_t(h), locked);
    texture->UnlockRect(std::uint32_t(i));
  }
  return texture;
}

// Treats the mean of the colour channels as a height and stores, per pixel, its differences to the
// neighbours above and to the left. Slopes are worked out anew from each level's own pixels.
d3d9::BaseTexture* ZTextureManagerD3D::CreateBumpTexture(const ZBitmap& bitmap) {
  const Format format = GetFormat(kFmtBump);
  const int skip = LevelSkip(bitmap);
  const int levels = bitmap.GetLevelCount() - skip;
  d3d9::Texture* texture = MakeTexture(*m_pDevice, bitmap, skip, 0, format);
  if (!texture) return nullptr;
  const std::size_t texelBytes = format == Format::X8L8V8U8 ? 4 : 2;
  std::vector<std::uint32_t> argb;
  std::vector<std::uint8_t> texels;
  for (int i = 0; i < levels; ++i) {
    const int w = LevelWidth(bitmap, skip + i), h = LevelHeight(bitmap, skip + i);
    argb.assign(std::size_t(w) * h, 0);
    ConvertLevel(bitmap, skip + i, w, h, argb.data(), w * 4, kArgb32);
    auto pixel = [&](int y, int x) { return argb[std::size_t(y) * w + x]; };
    auto height = [&](int y, int x) {
      const std::uint32_t v = pixel(y, x);
      return int(((v >> 16 & 0xFF) + (v >> 8 & 0xFF) + (v & 0xFF)) / 3);
    };
    texels.assign(std::size_t(w) * h * texelBytes, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // On the first row or column the neighbour is the pixel itself, so that difference is 0
        // and nothing outside the level is read.
        const int above = y > 0 ? y - 1 : y, before = x > 0 ? x - 1 : x;
        const int centre = height(y, x);
        const int up = height(above, x) - centre;
        const int left = height(y, before) - centre;
        const int lum = int(pixel(above, before) >> 24);
        std::uint8_t* t = texels.data() + (std::size_t(y) * w + x) * texelBytes;
        if (format == Format::V8U8) {
          t[0] = std::uint8_t(up);
          t[1] = std::uint8_t(left);
        } else if (format == Format::L6V5U5) {
          // Each difference keeps its top five bits in two's complement, luminance its top six.
          // With up -16, left 24 and luminance 255 the fields are 30, 3 and 63, giving 30 + 96 +
          // 64512 = 64638.
          const std::uint32_t v = std::uint32_t(up >> 3 & 0x1F) | std::uint32_t(left >> 3 & 0x1F) << 5 |
                                  std::uint32_t(lum >> 2 & 0x3F) << 10;
          StoreLE16(t, std::uint16_t(v));
        } else {
          t[0] = std::uint8_t(up);
          t[1] = std::uint8_t(left);
          t[2] = std::uint8_t(lum);
          t[3] = 0;
        }
      }
    d3d9::LockedRect locked;
    if (d3d9::Failed(texture->LockRect(std::uint32_t(i), &locked, nullptr, 0))) continue;
    CopyRows(texels.data(), std::size_t(w) * texelBytes, std::size_t(h), locked);
    texture->UnlockRect(std::uint32_t(i));
  }
  return texture;
}

// Overwrites the top-left part of an existing texture's top level; smaller levels keep their old
// content. It returns without a sign when the texture does not qualify. The type is tested before
// the cast because a record may hold a cube texture.
void ZTextureManagerD3D::UpdateTextureFromBitmap(const ZBitmap& bitmap, ZTextureRecord& record) {
  if (!record.texture || record.texture->GetType() != d3d9::ResourceType::Texture || bitmap.GetLevelCount() < 1)
    return;
  auto* texture = static_cast<d3d9::Texture*>(record.texture);
  d3d9::SurfaceDesc desc;
  if (d3d9::Failed(texture->GetLevelDesc(0, &desc))) return;
  const int w = LevelWidth(bitmap, 0), h = LevelHeight(bitmap, 0);
  // Only 32-bit textures match the masks used below, and the bitmap must fit. A texture made with
  // top levels skipped is smaller than its bitmap, so updating it at full size does nothing.
  if ((desc.format != Format::A8R8G8B8 && desc.format != Format::X8R8G8B8) || desc.width < std::uint32_t(w) ||
      desc.height < std::uint32_t(h))
    return;
  d3d9::LockedRect locked;
  if (d3d9::Failed(texture->LockRect(0, &locked, nullptr, 0))) return;
  ConvertLevel(bitmap, 0, w, h, locked.bits, locked.pitch, kArgb32);
  texture->UnlockRect(0);
}

}  // namespace vq
