// ZMaterialObjectReaderD3D: what the engine shader constants read of the scene around the
// object being drawn, answered from its render entry and the geoms.
//
//   Tween time: the entry's view-space value read as a float, the animation position its
//     tweened meshes draw their key frames at.
//   Projector i: the projector record that the entry's light link i names in the static-shadow
//     block its record samples (projection as stored, colour, world position, texture word),
//     with the link's weight. No projector for an index past the links or a key that names no
//     light region's projector in that block.
//   Owner control word: the control word of the geom an object instance's owner reference
//     names in the scene's geom buffer; 0 for none.
#pragma once

#include <cstdint>

#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"

namespace vq {

class ZBaseGeom;
class ZStaticShadowBlock;

class ZMaterialObjectReaderD3D final : public ZMaterialObjectReader {
 public:
  // The static-shadow block a record samples (FindStaticShadowBlock; another in tests).
  using BlockFinder = const ZStaticShadowBlock* (*)(const ZBaseGeom* record);

  explicit ZMaterialObjectReaderD3D(BlockFinder findBlock);

  float GetTweenTime(const ZRenderEntry& entry) const override;
  bool GetProjector(const ZRenderEntry& entry, std::uint32_t index, ZProjectorLink& out) const override;
  std::uint16_t GetOwnerControlWord(std::uint32_t owner) const override;

 private:
  BlockFinder m_FindBlock;
};

}  // namespace vq
