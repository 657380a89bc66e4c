// ZPICOBJ: an object that samples colours from small pictures laid over its box (a picture's
// u runs along the box's x, v along its y). The pictures come as blocks of scene property
// data, kept as the object's own copies: block 0 is the palette, block n + 1 is picture n.
//
// Picture block: u16 width, u16 height (little-endian), then the pixels row by row: 32-bit
// colours 0xAARRGGBB when the object has more than 255 picture colours, else palette indices,
// one a byte, or with 4-bit pixels two a byte (the even x in the high nibble, a row width / 2
// bytes). Palette block: 32-bit colours indexed by palette index from its start, and a second
// table starting twelve words in, indexed by palette index / 4.
//
// The scene gives the palette as "m_Palette" and picture n as "m_Picture<n>", with the settings
// "m_lPictureColors", "m_b4BitPixels" and "m_vPictureScale".
//
// Sampling is bilinear between the four texels around (width x u, height y v); a point off the
// picture gives 0. A picture too short for its size and pixel format, or an index beyond the
// palette, is logged when the object initialises and samples as 0; nothing is read outside a
// block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZPICOBJ : public ZSTDOBJ, public IScenePropertyTarget, public IGeomDescription {
  VQ_GEOM_CLASS(ZPICOBJ)

 public:
  void DescribeSelf(std::string& out) const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key,
                     const std::vector<ZPackedItem>& elements) override;
  static constexpr std::size_t kPictureHeaderBytes = 4;
  static constexpr int kMaxPictures = 256;

  // Copies a palette block (a whole number of 32-bit words); false, logged, otherwise.
  bool SetPaletteBlock(const std::uint8_t* data, std::size_t size);
  // Copies a picture block as picture n (0 to kMaxPictures - 1); false, logged, when shorter
  // than its header or n is out of range.
  bool SetPictureBlock(int n, const std::uint8_t* data, std::size_t size);
  // Logs every picture whose pixels do not fit its block under the object's pixel format.
  void OnInitStage0() override;

  // ZPICOBJ itself samples nothing: 0.
  virtual std::uint32_t SamplePicture(float u, float v, std::uint32_t* out);
  // The local point's place on the record's box as (u, v), then SamplePicture.
  virtual std::uint32_t SampleAtWorldPoint(const ZVec3& point, std::uint32_t* out);
  virtual void SetPictureScale(const ZVec3& scale) { m_vPictureScale = scale; }
  // Each 8-bit channel of a and b as a + (b - a) x t, truncated.
  static std::uint32_t LerpColor(std::uint32_t a, std::uint32_t b, float t);
  // Picture n sampled at (u, v); 0 off the picture or for a missing or short picture. For a
  // palette picture, `second` (when given) receives the colour and the same blend of the
  // second palette table; a 32-bit picture leaves it alone.
  std::uint32_t SampleBilinear(float u, float v, int picture, std::uint32_t* second) const;
  // The indices at (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1) of a palette picture's pixels.
  void GetFourTexels(const std::uint8_t* pixels, int x, int y, int width, std::uint8_t out[4]) const;

  int GetPictureCount() const { return m_pPictures.empty() ? 0 : int(m_pPictures.size()) - 1; }
  // Whether picture n's pixels fit its block under the current settings.
  bool PictureFits(int picture) const;

  ZVec3 m_vPictureScale{1.0f, 1.0f, 1.0f};
  std::uint32_t m_lPictureWord0 = 0;
  std::uint32_t m_lPictureWord1 = 0;
  std::uint8_t m_bPictureByte0 = 0;
  std::uint8_t m_bPictureByte1 = 1;
  std::uint8_t m_b4BitPixels = 0;
  std::uint32_t m_lPictureColors = 0xFFFFFF;           // above 255: 32-bit pictures
  std::vector<std::vector<std::uint8_t>> m_pPictures;  // [0] palette, [n + 1] picture n

 private:
  std::uint8_t Texel(const std::uint8_t* pixels, int x, int y, int width) const;
  bool PaletteEntry(std::size_t word, std::uint32_t& out) const;
};

}  // namespace vq
