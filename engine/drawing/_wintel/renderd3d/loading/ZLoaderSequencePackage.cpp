/*
 * Turns a loading sequence's archive into a script and a list of pictures made of placed texture
 * tiles. The archive reader finds three entries by the end of their names, unpacks the geom data
 * and hands it to Read with the prim data; the texture bytes go back to the caller as they are.
 * Read finds the settings object in the geom table, follows its offset to the script in the prim
 * data, then walks the picture table stored right behind that text. Offsets and counts from the
 * data are checked before they are followed, and a failed check ends the read with an error text.
 */
#include "engine/drawing/_wintel/renderd3d/loading/ZLoaderSequencePackage.h"

#include <cmath>
#include <cstring>

#include "engine/drawing/prim/ZPrimData.h"
#include "engine/enginedata/package/ZScenePackedFile.h"
#include "engine/zstdlib/files/ZFileZip.h"

namespace vq {

namespace {

// Assembles a little-endian word byte by byte, so `p` needs no alignment; the caller must have
// checked that four bytes are there.
std::uint32_t Word(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

float Float(const std::uint8_t* p) {
  const std::uint32_t w = Word(p);
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

// Rounds up to a multiple of four: 5 gives 8, 8 stays 8.
std::size_t Pad4(std::size_t n) { return (n + 3) & ~std::size_t(3); }

// The zero-terminated text at `at`: false when no zero ends it inside the block.
bool Text(const std::uint8_t* data, std::size_t size, std::size_t at, std::string& out) {
  // Also keeps `size - at` below from wrapping.
  if (at >= size) return false;
  const void* end = std::memchr(data + at, 0, size - at);
  if (!end) return false;
  out.assign(reinterpret_cast<const char*>(data + at), static_cast<const std::uint8_t*>(end) - (data + at));
  return true;
}

// Whether `name` ends with `tail`, letters compared without case.
bool EndsWithNoCase(const std::string& name, const char* tail) {
  const std::size_t n = std::strlen(tail);
  if (name.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char a = name[name.size() - n + i], b = tail[i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// The prim data's handle table, read from its header: where a handle's record lies.
struct HandleTable {
  std::size_t at = 0;
  std::uint32_t count = 0;
};

// What a tile's prim reference names: a sprite's texture id, no sprite (skipped), or damage.
enum class TilePrim { kSprite, kNoSprite, kBroken };

TilePrim ResolveTilePrim(const std::uint8_t* prm, std::size_t prmSize, const HandleTable& handles, PrimRef ref,
                         std::uint32_t& texture) {
  using namespace primdata;
  if (ref == 0) return TilePrim::kNoSprite;
  // A direct reference lives only in memory: a file that holds one is damaged.
  if (IsDirectRef(ref) || ref >= handles.count) return TilePrim::kBroken;
  // In range because `ref` is below the count and Read has checked that the whole table fits.
  const std::uint8_t* record = prm + handles.at + std::size_t(ref) * kHandleRecordSize;
  const std::uint32_t offset = Word(record + kRecordOffset), size = Word(record + kRecordSize);
  // Tested before the range check, so a dead handle's leftover offset is skipped and not taken for
  // damage.
  if (Word(record + kRecordRefs) == 0) return TilePrim::kNoSprite;  // a dead handle
  if (offset > prmSize || size > prmSize - offset) return TilePrim::kBroken;
  // A record too short for a sprite counts as another kind of prim, not as damage.
  if (size < sprite::kRecordSize) return TilePrim::kNoSprite;
  const std::uint8_t* prim = prm + offset;
  if ((std::uint32_t(prim[kType]) | std::uint32_t(prim[kType + 1]) << 8) != kTypeSprite) return TilePrim::kNoSprite;
  texture = (std::uint32_t(prim[sprite::kTextureId]) | std::uint32_t(prim[sprite::kTextureId + 1]) << 8) &
            kLegacyMaterialMask;
  return TilePrim::kSprite;
}

}  // namespace

bool ZLoaderSequencePackage::Read(const std::uint8_t* gms, std::size_t gmsSize, const std::uint8_t* prm,
                                  std::size_t prmSize, std::string& error) {
  script.clear();
  pictures.clear();
  // Empties both results, so a failed read never leaves half a sequence behind.
  const auto fail = [&](const std::string& what) {
    script.clear();
    pictures.clear();
    error = what;
    return false;
  };
  // The settings object among the geom records.
  if (!gms || gmsSize < 4) return fail("the geom data is shorter than its header");
  const std::size_t table = Word(gms);
  if (table % 4 != 0 || table > gmsSize - 4) return fail("the geom table lies outside the geom data");
  const std::uint32_t count = Word(gms + table);
  // Dividing the room left avoids overflow in count × 8: 100 bytes with the table at 20 leave 76,
  // so at most 9 entries.
  if (count > (gmsSize - table - 4) / 8) return fail("the geom table's count runs past the geom data");
  std::size_t scriptAt = 0;
  bool found = false;
  for (std::uint32_t i = 0; i < count && !found; ++i) {
    // The low 24 bits of an entry's first word give the record's place in 4-byte units: 0x01000010
    // gives 0x10 × 4 = byte 64.
    const std::size_t record = std::size_t(Word(gms + table + 4 + 8 * std::size_t(i)) & 0xFFFFFFu) * 4;
    if (record + 24 > gmsSize) return fail("geom " + std::to_string(i) + "'s record lies outside the geom data");
    if (Word(gms + record + 20) != kSetupClassId) continue;
    // This offset counts from the start of the prim data, not the geom data.
    scriptAt = Word(gms + record + 12);
    found = true;
  }
  if (!found) return fail("the geom data holds no sequence settings object");
  // The prim data's header: the handle table must lie inside it.
  if (!prm || prmSize < primdata::kHeaderSize) return fail("the prim data is shorter than its header");
  HandleTable handles{Word(prm + primdata::kHeaderRecordTable), Word(prm + primdata::kHeaderHandleCount)};
  if (handles.count == 0 || handles.count > primdata::kHandleTableSize || handles.at > prmSize ||
      std::size_t(handles.count) * primdata::kHandleRecordSize > prmSize - handles.at)
    return fail("the prim data's handle table lies outside it");
  // The script.
  if (!Text(prm, prmSize, scriptAt, script)) return fail("the script text does not end inside the prim data");
  // Skips the closing zero, then aligns the offset itself, not the length: a 6-letter script at
  // 100 ends at 107, so the table starts at 108.
  std::size_t at = Pad4(scriptAt + script.size() + 1);
  // Padding can carry `at` past the end, so that is tested before the subtraction.
  const auto need = [&](std::size_t bytes) { return at <= prmSize && bytes <= prmSize - at; };
  // The picture table.
  if (!need(4)) return fail("the picture table lies outside the prim data");
  const std::uint32_t pictureCount = Word(prm + at);
  at += 4;
  if (pictureCount > kMaxPictures) return fail("the picture table holds more than " + std::to_string(kMaxPictures) + " pictures");
  std::size_t tiles = 0;
  for (std::uint32_t p = 0; p < pictureCount; ++p) {
    Picture picture;
    if (!Text(prm, prmSize, at, picture.name)) return fail("picture " + std::to_string(p) + "'s name does not end inside the prim data");
    at = Pad4(at + picture.name.size() + 1);
    if (!need(8)) return fail("picture " + std::to_string(p) + "'s entry runs past the prim data");
    const std::uint32_t block = Word(prm + at);
    const std::uint32_t records = Word(prm + at + 4);
    at += 8;
    // `tiles` sums the records of the pictures so far, skipped ones included, and never passes the
    // limit, so the subtraction cannot wrap.
    if (records > kMaxTiles - tiles || !need(std::size_t(records) * 4))
      return fail("picture " + std::to_string(p) + "'s tile count runs past the prim data");
    // All bits set stands for no placement block, allowed only for a picture without records.
    if (block == 0xFFFFFFFFu && records != 0) return fail("picture " + std::to_string(p) + " has tiles but no placements");
    if (records != 0 && (block % 4 != 0 || block > prmSize || std::size_t(records) * kPlacementBytes > prmSize - block))
      return fail("picture " + std::to_string(p) + "'s placements lie outside the prim data");
    for (std::uint32_t r = 0; r < records; ++r) {
      std::uint32_t texture = 0;
      // Reference r belongs to placement r, so a skipped record still uses up its placement.
      const TilePrim prim = ResolveTilePrim(prm, prmSize, handles, Word(prm + at + 4 * std::size_t(r)), texture);
      if (prim == TilePrim::kBroken)
        return fail("picture " + std::to_string(p) + "'s record " + std::to_string(r) + " names no prim of the prim data");
      if (prim == TilePrim::kNoSprite) continue;
      const std::uint8_t* placement = prm + block + std::size_t(r) * kPlacementBytes;
      const float cx = Float(placement), cy = Float(placement + 4);
      const float w = Float(placement + 28), h = Float(placement + 32);
      // From centre to corner, with y flipped: centre (100, -50) and size 64 × 32 give x = 100 -
      // 32 = 68 and y = 50 - 16 = 34.
      const float x = cx - w * 0.5f, y = -cy - h * 0.5f;
      // NaN would pass the magnitude tests, hence the finite test; the bound keeps the integer
      // conversion, which drops the fraction, defined.
      if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e6f || std::fabs(y) > 1e6f)
        return fail("picture " + std::to_string(p) + " places a tile out of range");
      picture.tiles.push_back({texture, std::int32_t(x), std::int32_t(y)});
    }
    at += std::size_t(records) * 4;
    tiles += records;
    pictures.push_back(std::move(picture));
  }
  return true;
}

// Exact, case-sensitive match; the first of two equal names wins. The pointer lasts only until the
// next Read, which clears the list.
const ZLoaderSequencePackage::Picture* ZLoaderSequencePackage::Find(const char* name) const {
  for (const Picture& p : pictures)
    if (p.name == name) return &p;
  return nullptr;
}

// `out` stays untouched until the final Read, while `textures` may already be filled when a later
// step fails.
bool ReadLoaderSequenceArchive(const char* path, ZLoaderSequencePackage& out, std::vector<std::uint8_t>& textures,
                               std::string& error) {
  FsZip_t zip;
  if (!zip.Open(path, 5)) {
    error = "no archive";
    return false;
  }
  std::vector<std::string> names;
  zip.ListFiles(names);
  const auto entry = [&](const char* tail, std::vector<std::uint8_t>& bytes) {
    // Matching only the ending accepts names with a folder in front; the first match in listing
    // order is read.
    for (const std::string& name : names)
      if (EndsWithNoCase(name, tail)) return zip.ReadWhole(name.c_str(), bytes);
    return false;
  };
  std::vector<std::uint8_t> packed, prm;
  if (!entry("Loader_Sequence.GMS", packed) || !entry("Loader_Sequence.PRM", prm) ||
      !entry("Loader_Sequence.TEX", textures)) {
    error = "an entry is missing or unreadable";
    return false;
  }
  if (textures.size() > ZLoaderSequencePackage::kMaxTextureBytes) {
    error = "the texture data does not fit the loading screen's buffer";
    return false;
  }
  ZSceneBlock gms;
  if (!UnpackSceneFile(packed.data(), packed.size(), gms, error)) return false;
  // The local buffers may go after this call, since Read copies texts and numbers and keeps no
  // pointers into them.
  return out.Read(gms.Data(), gms.Size(), prm.data(), prm.size(), error);
}

}  // namespace vq
