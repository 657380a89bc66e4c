/*
 * Answers the shader-constant questions about one drawn object by reading its render entry, the
 * static-shadow block its record samples, and the scene's geoms. Nothing is cached, so each call
 * reads the current state.
 */
#include "engine/drawing/_wintel/renderd3d/ZMaterialObjectReaderD3D.h"

#include <cstring>

#include "engine/drawing/entry/ZRenderEntry.h"
#include "engine/drawing/lighting/ZStaticShadowSampling.h"
#include "engine/enginedata/resources/ZStaticShadowBlock.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"

namespace vq {

ZMaterialObjectReaderD3D::ZMaterialObjectReaderD3D(BlockFinder findBlock) : m_FindBlock(findBlock) {}

float ZMaterialObjectReaderD3D::GetTweenTime(const ZRenderEntry& entry) const { return entry.GetViewSpaceFloat(); }

bool ZMaterialObjectReaderD3D::GetProjector(const ZRenderEntry& entry, std::uint32_t index,
                                            ZProjectorLink& out) const {
  // A reader built with a null finder has no projector for any link. On each false return `out` is
  // left as it was.
  if (index >= std::uint32_t(entry.GetLightLinkCount()) || !m_FindBlock) return false;
  ZStaticShadowProjector projector;
  if (!ReadLinkProjector(m_FindBlock(entry.GetBaseGeom()), entry, int(index), projector)) return false;
  // The matrix is copied byte for byte, so the build stops if the two layouts differ in size.
  static_assert(sizeof out.projection == sizeof projector.projection);
  std::memcpy(&out.projection, projector.projection, sizeof projector.projection);
  for (int i = 0; i < 3; ++i) out.colour[i] = projector.colour[i];
  out.position = projector.position;
  out.textureWord = projector.textureWord;
  out.weight = entry.GetLightWeight(int(index));
  return true;
}

std::uint16_t ZMaterialObjectReaderD3D::GetOwnerControlWord(std::uint32_t owner) const {
  // Owner 0 means no geom and is not looked up.
  const ZBaseGeom* geom = owner ? GetBaseGeomFromRef(owner) : nullptr;
  return geom ? geom->GetControlWord() : 0;
}

}  // namespace vq
