/*
 * Stores palette and picture blocks from scene data and blends colours out of them.
 * SetSceneProperty passes blobs to SetPaletteBlock and SetPictureBlock, which check only the outer
 * shape of a block. Whether the pixels fit depends on the colour count and the 4-bit flag, so
 * PictureFits tests that at init and again for each sample. SampleBilinear then reads four texels,
 * looks indices up through PaletteEntry where needed, and blends with LerpColor.
 * SampleAtWorldPoint goes through the virtual SamplePicture, which gives 0 unless a subclass
 * overrides it.
 */
#include "engine/geomsbase/kinds/ZPICOBJ.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"

namespace vq {

namespace {

// Counted in 32-bit words, so the second table starts at byte 48 of the palette block.
constexpr std::size_t kSecondTableWord = 12;

std::string PicObjPath(const ZGEOM* geom) {
  std::string path;
  geom->GetPathName(path, false);
  return path;
}

}  // namespace

ZGeomClassEntry& ZPICOBJ::StaticClassEntry() { return geomclass::ZPICOBJ; }

bool ZPICOBJ::SetPaletteBlock(const std::uint8_t* data, std::size_t size) {
  if (!data || size % 4 != 0) {
    Log("Picture object %s: palette block of %zu bytes refused (not whole colours)", PicObjPath(this).c_str(),
        size);
    return false;
  }
  // Entry 0 belongs to the palette whether it arrives before or after the pictures.
  if (m_pPictures.empty()) m_pPictures.emplace_back();
  m_pPictures[0].assign(data, data + size);
  return true;
}

bool ZPICOBJ::SetPictureBlock(int n, const std::uint8_t* data, std::size_t size) {
  if (n < 0 || n >= kMaxPictures || !data || size < kPictureHeaderBytes) {
    Log("Picture object %s: picture %d block of %zu bytes refused", PicObjPath(this).c_str(), n, size);
    return false;
  }
  // Picture 3 needs five entries: the palette, pictures 0 to 2 (empty until given) and itself. The
  // list only grows, so a lower number arriving later leaves the higher ones in place.
  if (m_pPictures.size() < std::size_t(n) + 2) m_pPictures.resize(std::size_t(n) + 2);
  m_pPictures[std::size_t(n) + 1].assign(data, data + size);
  return true;
}

bool ZPICOBJ::PictureFits(int picture) const {
  if (picture < 0 || picture >= GetPictureCount()) return false;
  const std::vector<std::uint8_t>& block = m_pPictures[std::size_t(picture) + 1];
  if (block.size() < kPictureHeaderBytes) return false;  // a number the scene skipped
  const std::size_t width = LoadLE16(block.data()), height = LoadLE16(block.data() + 2);
  if (width == 0 || height == 0) return false;
  // One past the last byte sampling may read.
  std::size_t needed;
  // An 8 by 4 picture needs 128 bytes as 32-bit colours, 32 as byte indices, and 4 x 3 + 3 + 1 =
  // 16 with 4-bit pixels.
  if (m_lPictureColors > 255) {
    needed = width * height * 4;
  } else if (m_b4BitPixels) {
    needed = (width / 2) * (height - 1) + (width - 1) / 2 + 1;
  } else {
    needed = width * height;
  }
  return block.size() - kPictureHeaderBytes >= needed;
}

void ZPICOBJ::OnInitStage0() {
  ZSTDOBJ::OnInitStage0();
  for (int n = 0; n < GetPictureCount(); ++n) {
    // A misfit is only reported here. The block stays stored, and SampleBilinear turns it away by
    // the same test.
    if (!PictureFits(n))
      Log("Picture object %s: picture %d is too short for its size; it samples as 0", PicObjPath(this).c_str(),
          n);
  }
}

std::uint32_t ZPICOBJ::SamplePicture(float /*u*/, float /*v*/, std::uint32_t* /*out*/) { return 0; }

std::uint32_t ZPICOBJ::SampleAtWorldPoint(const ZVec3& point, std::uint32_t* out) {
  ZVec3 local = point;
  m_pBaseGeom->WorldToLocalPoint(local);
  const ZVec3& h = m_pBaseGeom->GetSize();
  // Local x runs from -h.x to h.x across the box. With h.x = 10, x = -10 gives u = 0, x = 5 gives
  // 0.75 and x = 10 gives 1, which SampleBilinear already counts as off the picture.
  const float u = (local.x + h.x) / (2.0f * h.x);
  const float v = (local.y + h.y) / (2.0f * h.y);
  return SamplePicture(u, v, out);
}

std::uint32_t ZPICOBJ::LerpColor(std::uint32_t a, std::uint32_t b, float t) {
  std::uint32_t out = 0;
  // Each channel is blended on its own, so nothing carries into its neighbour. Going from 10 to 20
  // at t = 0.25 gives 12.5, stored as 12; the clamp matters when t lies outside 0 to 1.
  for (int shift = 0; shift < 32; shift += 8) {
    const float ca = float((a >> shift) & 0xFFu), cb = float((b >> shift) & 0xFFu);
    const float c = ca + (cb - ca) * t;
    const std::int32_t v = std::clamp(std::int32_t(c), 0, 255);
    out |= std::uint32_t(v) << shift;
  }
  return out;
}

std::uint8_t ZPICOBJ::Texel(const std::uint8_t* pixels, int x, int y, int width) const {
  if (m_b4BitPixels) {
    // Texels 4 and 5 share byte 2 of their row: 4 is the high nibble, 5 the low one.
    const std::uint8_t b = pixels[std::size_t(y) * std::size_t(width / 2) + std::size_t(x / 2)];
    return (x & 1) ? std::uint8_t(b & 0x0F) : std::uint8_t(b >> 4);
  }
  return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
}

// Reads one texel to the right and one row down without a bounds check, so the caller must keep x
// + 1 below the width and y + 1 below the height.
void ZPICOBJ::GetFourTexels(const std::uint8_t* pixels, int x, int y, int width, std::uint8_t out[4]) const {
  out[0] = Texel(pixels, x, y, width);
  out[1] = Texel(pixels, x + 1, y, width);
  out[2] = Texel(pixels, x, y + 1, width);
  out[3] = Texel(pixels, x + 1, y + 1, width);
}

bool ZPICOBJ::PaletteEntry(std::size_t word, std::uint32_t& out) const {
  // A palette that was never given shows up as an empty list or an empty entry 0, and both fail
  // here.
  if (m_pPictures.empty() || word >= m_pPictures[0].size() / 4) return false;
  out = LoadLE32(m_pPictures[0].data() + word * 4);
  return true;
}

std::uint32_t ZPICOBJ::SampleBilinear(float u, float v, int picture, std::uint32_t* second) const {
  if (!PictureFits(picture)) return 0;
  const std::vector<std::uint8_t>& block = m_pPictures[std::size_t(picture) + 1];
  const int width = LoadLE16(block.data()), height = LoadLE16(block.data() + 2);
  const float x = float(width) * u, y = float(height) * v;
  // The negated form also catches NaN coordinates, which fail the comparisons. The upper edge is
  // outside: with width 8, u = 1 gives x = 8.
  if (!(x >= 0.0f && y >= 0.0f && x < float(width) && y < float(height))) return 0;
  const float fx = x - std::floor(x), fy = y - std::floor(y);
  // Two texels on each axis; a picture one texel wide or high repeats its only one.
  const int x0 = std::min(int(x), std::max(width - 2, 0)), y0 = std::min(int(y), std::max(height - 2, 0));
  // With width 8, x0 is at most 6 and x0 + dx at most 7, so the second texel stays inside the row.
  const int dx = width > 1 ? 1 : 0, dy = height > 1 ? 1 : 0;
  const std::uint8_t* pixels = block.data() + kPictureHeaderBytes;
  if (m_lPictureColors > 255) {
    auto colour = [&](int px, int py) {
      return LoadLE32(pixels + (std::size_t(py) * std::size_t(width) + std::size_t(px)) * 4);
    };
    const std::uint32_t top = LerpColor(colour(x0, y0), colour(x0 + dx, y0), fx);
    const std::uint32_t bottom = LerpColor(colour(x0, y0 + dy), colour(x0 + dx, y0 + dy), fx);
    return LerpColor(top, bottom, fy);
  }
  std::uint8_t index[4];
  if (dx && dy) {
    GetFourTexels(pixels, x0, y0, width, index);
  } else {
    index[0] = Texel(pixels, x0, y0, width);
    index[1] = Texel(pixels, x0 + dx, y0, width);
    index[2] = Texel(pixels, x0, y0 + dy, width);
    index[3] = Texel(pixels, x0 + dx, y0 + dy, width);
  }
  std::uint32_t c[4] = {}, s[4] = {};
  // Index 7 reads word 7 for the colour and word 12 + 7 / 4 = 13 for the second table. One missing
  // entry makes the whole sample 0 and leaves the caller's second untouched, as it is written only
  // after the loop.
  for (int i = 0; i < 4; ++i) {
    if (!PaletteEntry(index[i], c[i])) return 0;
    if (second && !PaletteEntry(kSecondTableWord + index[i] / 4u, s[i])) return 0;
  }
  const std::uint32_t result = LerpColor(LerpColor(c[0], c[1], fx), LerpColor(c[2], c[3], fx), fy);
  if (second) {
    second[0] = result;
    second[1] = LerpColor(LerpColor(s[0], s[1], fx), LerpColor(s[2], s[3], fx), fy);
  }
  return result;
}

static constexpr ZSceneValue kZPICOBJValueRows[] = {
    {"m_lPictureColors", ZSceneValueType::kInt},
    {"m_b4BitPixels", ZSceneValueType::kInt},
    {"m_Palette", ZSceneValueType::kBlob},
    {"m_Picture", ZSceneValueType::kBlob, ZPICOBJ::kMaxPictures},
    {"m_vPictureScale", ZSceneValueType::kVec3},
};
const ZSceneValues ZPICOBJ::s_SceneValues{kZPICOBJValueRows, std::size(kZPICOBJValueRows)};

// "m_lPictureColors", "m_b4BitPixels", "m_Palette" (the palette block) and "m_Picture<n>".
bool ZPICOBJ::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  std::int32_t v = 0;
  // For a blob the text holds raw bytes that may include zeros, so its length is taken from
  // size().
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(value.text.data());
  if (sceneprop::Is(stream, value.key, "m_lPictureColors") && sceneprop::AsInt(value, v)) {
    m_lPictureColors = std::uint32_t(v);
  } else if (sceneprop::Is(stream, value.key, "m_b4BitPixels") && sceneprop::AsInt(value, v)) {
    m_b4BitPixels = v ? 1 : 0;
  } else if (sceneprop::Is(stream, value.key, "m_Palette") && value.kind == ZPackedItem::kBlob) {
    // The result is dropped: a refused block is logged by the setter, and the value still counts
    // as taken.
    SetPaletteBlock(bytes, value.text.size());
  } else if (value.kind == ZPackedItem::kBlob &&
             (v = sceneprop::NumberedKey(stream, value.key, "m_Picture", kMaxPictures)) >= 0) {
    SetPictureBlock(v, bytes, value.text.size());
  } else {
    return false;
  }
  return true;
}

// "m_vPictureScale".
bool ZPICOBJ::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                            const std::vector<ZPackedItem>& elements) {
  return sceneprop::Is(stream, key, "m_vPictureScale") && sceneprop::AsVec3(elements, m_vPictureScale);
}

void ZPICOBJ::DescribeSelf(std::string& out) const {
  out += "pictures=" + std::to_string(GetPictureCount()) + " colours=" + std::to_string(m_lPictureColors);
}

}  // namespace vq
