// ZTextureManagerD3D: turns the engine's bitmaps into device textures and keeps them in a table
// of 2048 texture records addressed by texture id, the records the materials bind. It reads a
// scene's texture data ("tex") in place, makes one texture per bitmap in the format that suits
// the bitmap kind and what the device takes (format table, DetectFormats), builds cube maps,
// bump maps and displacement maps from height images, and makes textures for bitmaps built at
// run time. Every texture lives in the managed pool, so a device reset keeps them all.
//
// The texture data is outside input: every offset, count, size, level chain and palette index
// is checked against the block before anything is read. A block whose header or texture table
// does not fit is refused whole; an entry that cannot be used is left out and named in the
// load's report, and the rest are made.
//
// Texture data block (little-endian words, offsets from the block's start):
//   0 texture table offset, 4 auxiliary table offset, 8 a parameter word (unused);
//   texture table: 2048 words, each 0 or the offset of an entry {word (unused), bitmap tag,
//   bitmap blob (ZBitmap.h)}; auxiliary table: 2048 words by texture id, for an animated
//   texture or a cube map the offset of its list {count, ids...}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/D3d9Device.h"

namespace vq {

class ZBitmap;
class ZDirect3DDevice;

// Bitmap flags the texture manager acts on.
constexpr std::uint32_t kTextureFlagBump = 0x80;
constexpr std::uint32_t kTextureFlagAnimated = 0x100;
constexpr std::uint32_t kTextureFlagCube = 0x400;
constexpr std::uint32_t kTextureFlagDisplacement = 0x800;

struct ZTextureRecord {
  std::uint16_t width = 0, height = 0;  // the bitmap's full size
  float reservedFloats[2] = {0.0f, 0.0f};
  std::uint8_t reserved[8] = {};
  char name[24] = {};  // the bitmap's name, its last 23 characters when longer; terminated
  d3d9::BaseTexture* texture = nullptr;  // a cube texture for cube maps; null when none
  std::uint32_t* frameTable = nullptr;   // animated: {count, ids...}; null otherwise
  std::uint32_t kind = 0;                // 3 for every record this manager fills
  std::uint32_t reservedWord = 0;
  float bitmapParam = 0.0f;  // the bitmap's float parameter
  std::uint16_t id = 0;
};

// What a texture load found wrong.
struct ZTextureLoadReport {
  std::string refused;  // the whole block was refused (nothing made); empty otherwise
  struct EntryError {
    int slot = 0;  // texture-table index
    std::string error;
  };
  std::vector<EntryError> errors;  // entries left out
  bool Clean() const { return refused.empty() && errors.empty(); }
  // One line: the refusal, or the first entry error with the number of the others.
  std::string Describe() const;
};

// The settings a load reads (the system interface's "TextureResolution" and the render
// module's DisableDXT and DisableEMBM options), set by the owner before each load.
struct ZTextureSettings {
  int textureResolution = 0;  // top levels left out, 0..3
  bool disableDXT = false;
  bool disableEMBM = false;
};

class ZTextureManagerD3D {
 public:
  static constexpr int kRecords = 2048;
  static constexpr std::uint32_t kTableWords = 2048;

  // Format-table indexes.
  enum FormatIndex {
    kFmtDxt1 = 1, kFmtDxt2, kFmtDxt3, kFmtDxt4, kFmtDxt5, kFmtP8,
    kFmtMain, kFmtFullAlpha, kFmtA1R5G5B5, kFmtA4R4G4B4, kFmtBump,
  };

  // Keeps `device` (no reference taken) and takes the maximum texture size from the caps of
  // `direct3d`'s adapter 0 (`caps` when the caller has read them already); `direct3d` also
  // answers DetectFormats.
  ZTextureManagerD3D(ZDirect3DDevice* device, d3d9::Direct3D* direct3d, const d3d9::Caps* caps = nullptr);
  ~ZTextureManagerD3D();
  ZTextureManagerD3D(const ZTextureManagerD3D&) = delete;
  ZTextureManagerD3D& operator=(const ZTextureManagerD3D&) = delete;

  // Id 0 and 2048 (and ids past the table) give the built-in white record; an id above 2048
  // stands for id - 2048. An animated record gives its frame `frame` (a frame past the table
  // gives the record itself). Never null.
  ZTextureRecord* GetTexture(std::uint32_t id, std::uint32_t frame);
  // Releases every texture of the previous scene, then makes the block's textures.
  ZTextureLoadReport LoadTextures(const std::uint8_t* data, std::size_t size);
  void ReleaseAll();
  // Makes the texture of one bitmap (or six cube faces) into `record`; null when none could
  // be made (the record is filled all the same).
  d3d9::BaseTexture* CreateTexture(const ZBitmap* const* bitmaps, ZTextureRecord& record);
  d3d9::BaseTexture* CreateTextureFromBitmap(const ZBitmap& bitmap, ZTextureRecord& record);
  // Reserves the first free id from 1; 0 when every id is in use. The caller gives the
  // record its texture at once (CreateTextureFromBitmap).
  std::uint32_t AllocateId();
  // Converts level 0 of `bitmap` into level 0 of the record's texture, which must be a
  // 32-bit texture at least the bitmap's size (nothing happens otherwise).
  void UpdateTextureFromBitmap(const ZBitmap& bitmap, ZTextureRecord& record);
  void DetectFormats(d3d9::Format displayFormat);
  bool SupportsBumpMapping() const { return m_Formats[kFmtBump] != 0; }
  bool SupportsBumpLuminance() const;
  bool SupportsDXT() const { return m_Formats[kFmtDxt1] != 0; }
  bool IsFormatSupported(int index) const;
  d3d9::Format GetFormat(int index) const { return d3d9::Format(m_Formats[index]); }

  ZTextureRecord& Record(int id) { return m_Records[id]; }
  ZTextureRecord& WhiteRecord() { return m_White; }
  void SetMaxTextureSize(std::uint32_t width, std::uint32_t height) { m_MaxWidth = width, m_MaxHeight = height; }

  ZTextureSettings m_Settings;

 private:
  int LevelSkip(const ZBitmap& bitmap) const;
  d3d9::BaseTexture* CreateConvertedTexture(const ZBitmap& bitmap);
  d3d9::BaseTexture* CreateCompressedTexture(const ZBitmap& bitmap, d3d9::Format format);
  d3d9::BaseTexture* CreateRawTexture(const ZBitmap& bitmap, d3d9::Format format);
  d3d9::BaseTexture* CreateCubeMapTexture(const ZBitmap* const* faces);
  d3d9::BaseTexture* CreateDisplacementTexture(const ZBitmap& bitmap);
  d3d9::BaseTexture* CreateBumpTexture(const ZBitmap& bitmap);

  ZDirect3DDevice* m_pDevice;
  d3d9::Direct3D* m_pDirect3D;
  ZTextureRecord m_Records[kRecords];
  bool m_bReserved[kRecords] = {};  // ids handed out by AllocateId and not yet given a texture
  ZTextureRecord m_White;
  std::uint32_t m_Formats[12] = {};
  std::uint32_t m_MaxWidth = 2048, m_MaxHeight = 2048;
};

// A texture-data block read and checked: the usable entries by slot, with their bitmaps
// (pointing into the block, which must outlive this) and their auxiliary lists.
class ZTextureData {
 public:
  struct Entry {
    int slot = 0;
    ZBitmap* bitmap = nullptr;       // owned
    std::vector<std::uint32_t> list; // cube faces or animation frames (count not included)
    ZBitmap* faces[6] = {};          // cube maps: the six bitmaps, face 0 the entry itself
  };
  ZTextureData() = default;
  ~ZTextureData();
  ZTextureData(const ZTextureData&) = delete;
  ZTextureData& operator=(const ZTextureData&) = delete;

  // Fills the entries; what is refused or left out goes to `report`. An empty block holds
  // no textures.
  void Read(const std::uint8_t* data, std::size_t size, ZTextureLoadReport& report);
  const std::vector<Entry>& Entries() const { return m_Entries; }

 private:
  void Clear();
  ZBitmap* ReadEntry(std::uint32_t slotWord, std::string& error);
  std::vector<Entry> m_Entries;
  std::vector<ZBitmap*> m_Faces;  // face bitmaps read for cube maps (owned)
  const std::uint8_t* m_pData = nullptr;
  std::size_t m_Size = 0;
};

}  // namespace vq
