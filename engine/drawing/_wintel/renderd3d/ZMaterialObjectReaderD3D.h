// ZMaterialObjectReaderD3D: what the engine shader constants read of the scene around the
// object being drawn, answered from its render entry and the geoms.
//
//   Tween time: the entry's view-space value read as a float, the animation position its
//     tweened meshes draw their key frames at.
//   Projector i: the entry's light link i when its record's prim (resolved through the prim
//     control the reader is given) is a projector light (light kind 2, ZPrimData.h): the light's colour (each channel / 255), its world position, its
//     projector parameter as the texture word (low 16 bits the texture id, bit 31 wrap U,
//     bit 30 wrap V), the link's weight, and as the projection the light's world-to-texture
//     transform: world to the light's view (the light at the eye, looking along its forward
//     axis, its up axis up), a square perspective of twice its outer cone angle from 5 to its
//     range, and the bias from -1..1 to texture coordinates (x right, y down). No projector
//     for any other record, an index past the links, or a light whose cone or range makes no
//     projection.
//   Owner control word: the control word of the geom an object instance's owner reference
//     names in the scene's geom buffer; 0 for none.
#pragma once

#include <cstdint>

#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"

namespace vq {

class ZPrimControlWintel;

class ZMaterialObjectReaderD3D final : public ZMaterialObjectReader {
 public:
  static constexpr float kProjectorNear = 5.0f;

  // `prims` (borrowed; null: no projectors) resolves the lights' prims.
  explicit ZMaterialObjectReaderD3D(const ZPrimControlWintel* prims) : m_pPrims(prims) {}

  float GetTweenTime(const ZRenderEntry& entry) const override;
  bool GetProjector(const ZRenderEntry& entry, std::uint32_t index, ZProjectorLink& out) const override;
  std::uint16_t GetOwnerControlWord(std::uint32_t owner) const override;

 private:
  const ZPrimControlWintel* m_pPrims;
};

}  // namespace vq
