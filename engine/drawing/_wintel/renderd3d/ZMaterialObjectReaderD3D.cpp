#include "engine/drawing/_wintel/renderd3d/ZMaterialObjectReaderD3D.h"

#include <cmath>

#include "engine/drawing/entry/ZRenderEntry.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "platform/d3dx9/D3dx9Math.h"

namespace vq {

namespace material_object_reader_d3d {

namespace pd = primdata;

// World to the light's view: rows of the rotation are its axes (ZMat3: forward, up, right).
d3d9::Matrix LightView(const ZMat3& r, const ZVec3& p) {
  d3d9::Matrix v;
  const ZVec3 axes[3] = {r.row2, r.row1, r.row0};  // right, up, forward
  for (int column = 0; column < 3; ++column) {
    v.m[0][column] = axes[column].x;
    v.m[1][column] = axes[column].y;
    v.m[2][column] = axes[column].z;
    v.m[3][column] = -ZVec3::Dot(axes[column], p);
  }
  v.m[3][3] = 1.0f;
  return v;
}

}  // namespace material_object_reader_d3d

using namespace material_object_reader_d3d;

float ZMaterialObjectReaderD3D::GetTweenTime(const ZRenderEntry& entry) const { return entry.GetViewSpaceFloat(); }

bool ZMaterialObjectReaderD3D::GetProjector(const ZRenderEntry& entry, std::uint32_t index,
                                            ZProjectorLink& out) const {
  if (index >= std::uint32_t(entry.GetLightLinkCount())) return false;
  const ZBaseGeom* light = entry.GetLightLink(int(index));
  if (!light || !m_pPrims) return false;
  const ZPrimView prim = m_pPrims->View(light->m_RenderPrim);
  if (!prim.Has(0, pd::light::kProjectorSize) || prim.U16(pd::kType) != pd::kTypeLight ||
      prim.U8(pd::light::kKind) != pd::light::kKindProjector)
    return false;
  const float range = prim.F32(pd::light::kRange);
  const float cone = prim.F32(pd::light::kOuter);
  ZMat3 rotation;
  ZVec3 position;
  light->GetWorldTransform(rotation, position);
  d3d9::Matrix projection;
  if (!d3dx9::MatrixPerspectiveFovLH(&projection, 2.0f * cone, 1.0f, kProjectorNear, range)) return false;
  d3d9::Matrix bias = d3dx9::MatrixIdentity();
  bias.m[0][0] = 0.5f;
  bias.m[1][1] = -0.5f;
  bias.m[3][0] = 0.5f;
  bias.m[3][1] = 0.5f;
  d3d9::Matrix m = LightView(rotation, position);
  d3dx9::MatrixMultiply(&m, m, projection);
  d3dx9::MatrixMultiply(&out.projection, m, bias);
  const std::uint32_t colour = prim.U32(pd::light::kColour);
  out.colour[0] = float((colour >> 16) & 0xFF) / 255.0f;
  out.colour[1] = float((colour >> 8) & 0xFF) / 255.0f;
  out.colour[2] = float(colour & 0xFF) / 255.0f;
  out.position = position;
  out.textureWord = prim.U32(pd::light::kProjector);
  out.weight = entry.GetLightWeight(int(index));
  return true;
}

std::uint16_t ZMaterialObjectReaderD3D::GetOwnerControlWord(std::uint32_t owner) const {
  const ZBaseGeom* geom = owner ? GetBaseGeomFromRef(owner) : nullptr;
  return geom ? geom->GetControlWord() : 0;
}

}  // namespace vq
