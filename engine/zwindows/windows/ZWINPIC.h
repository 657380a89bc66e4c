// ZWINPIC: a picture of the window system, a window object whose sprites come ready-made from
// scene data: the picture data block of a prim (ZPictureData.h), given by the scene value
// "PictureSprites" (the prim's handle). The picture keeps its own copy of the sprites, which
// count as static sprites: the window object never frees or reallocates them, and a copy of the
// picture takes a copy of them.
//
// Texture coordinates can be overridden (SetUV: bit 1 of m_nPicFlags, the four values kept in
// m_vUV in the sprite's order u left, u right, v top, v bottom) and flipped (Flip: bit 0
// toggles; the two horizontal, or the two vertical, coordinates of every sprite swap).
// Damaged picture data, or a block drawn through a prim that is not a sprite prim, is refused
// with a message: the picture then draws nothing.
//
// A colour given to a picture goes into every sprite, as for any window object, which flattens
// a picture of several colours into one. A picture that keeps its own colours (KeepOwnColours)
// draws each sprite in the colour its picture data gives it whatever colour it is given; only
// the object's alpha scales theirs, so that it fades with whatever it is shown in.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zwindows/objects/ZWINOBJ.h"
#include "engine/zwindows/windows/ZPictureData.h"

namespace vq {

constexpr std::uint32_t kPicFlipped = 1u << 0;
constexpr std::uint32_t kPicUVOverridden = 1u << 1;

class ZWINPIC : public ZWINOBJ, public IScenePropertyTarget, public IGeomDescription {
  VQ_GEOM_CLASS(ZWINPIC)

 public:
  static constexpr std::int32_t kClassConstant = 0x200046;

  ~ZWINPIC() override;

  // Scene values: "PictureSprites" (the prim of the picture data), "m_nPicWord0", "m_nPicWord1".
  static const ZSceneValues s_SceneValues;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // "sprites=S blocks=B prims=P,..." (the prims the blocks are drawn through).
  void DescribeSelf(std::string& out) const override;
  // Takes the sprites of the scene's picture prim, then the window object's stage.
  void OnInitStage0() override;

  // Scene channel: the two words and the picture's prim ("PictureSprites"); save channel: the
  // flags and the overriding texture coordinates.
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // The window object's layer clamp, then realign, ApplyDrawMode and mark dirty.
  bool PostLoad(ISerializerStream* stream) override;
  // A flipped picture is flipped back; overridden coordinates are exchanged with the stream as
  // "m_v4UVModified" and applied again; when not loading, the colour and the prim flags (the
  // translucent bit forced) are applied again.
  void ResetAfterLoad(ISerializerStream* stream, bool loading) override;
  // Another picture's settings and a copy of its sprites; other window objects as the window
  // object copies them.
  void CopyFrom(ZGEOM* other) override;

  // --- The picture's own operations (in their slot order)
  virtual void SetUV(float uLeft, float uRight, float vTop, float vBottom);
  virtual void Flip(bool vertical);

  // Takes the sprites of the picture data in prim `prim` of the render module's prim control;
  // false (logged, the picture then empty) when there is no such block, the data is damaged or
  // a block's prim is no sprite prim.
  bool SetPicturePrim(std::uint32_t prim);
  // Takes the sprites of picture data already read (tests, tools); false (logged, the picture
  // then empty) when a block's prim is no sprite prim.
  bool SetPicture(ZPictureData picture);
  const ZPictureData& GetPicture() const { return m_Picture; }

  // On: the sprites take their picture data's colours again and keep them through later colour
  // changes (see the file comment); off: the object's colour, as for any window object. Not
  // saved: whoever shows a picture in its own colours says so each time it shows it.
  void KeepOwnColours(bool on);
  bool KeepsOwnColours() const { return m_bOwnColours; }
  // The window object's colour changes, then the own colours again while they are kept.
  void SetRGB(std::uint32_t argb) override;
  void SetColor(std::uint32_t argb, bool withAlpha) override;
  void SetAlpha(std::uint8_t alpha) override;

  std::uint32_t m_nPicWord0 = 0;  // kept for the scene data; the frame reads it as its corner size
  std::uint32_t m_nPicWord1 = 0;
  std::uint32_t m_nPicFlags = 0;  // kPicFlipped, kPicUVOverridden
  float m_vUV[4] = {0.0f, 1.0f, 1.0f, 0.0f};
  std::uint32_t m_nPicturePrim = 0;  // the prim the sprites came from (0: none)

 private:
  // Points the window object's arrays at m_Picture (static sprites), or at nothing.
  void UsePicture();
  void ApplyUV();
  // Each sprite its own colour, its alpha scaled by the object's.
  void ApplyOwnColours();

  ZPictureData m_Picture;
  std::vector<std::uint32_t> m_OwnColours;  // the picture data's sprite colours, as read
  bool m_bOwnColours = false;
};

}  // namespace vq
