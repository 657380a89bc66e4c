/*
 * Answers questions about materials by id and counts how often each is in use. Names, mesh layouts
 * and surfaces come from the parsed table m_Table, while ranks and texture ids come from the
 * instances in m_pBuffer, which may be null. When a material's count falls back to 0, its textures
 * are released.
 */
#include "engine/drawing/_wintel/renderd3d/material/ZPrimMaterialsD3D.h"

#include <algorithm>

#include "engine/drawing/_wintel/renderd3d/materials/ZRenderMaterialClassOldD3D.h"
#include "engine/drawing/material/ZRenderMaterialBuffer.h"
#include "engine/drawing/material/ZRenderMaterialInstance.h"

namespace vq {

// Counts return to 0 without passing through LowerMaterialUse, so no texture is released here.
void ZPrimMaterialsD3D::Reset() {
  ResetMaterialUses();
  m_ReleasedTextures.clear();
}

// A linear search over the table; the first material with the id is returned, as a pointer into
// the table.
const ZMaterialTableD3D::Material* ZPrimMaterialsD3D::Find(std::uint16_t id) const {
  for (const ZMaterialTableD3D::Material& m : m_Table.Materials())
    if (m.id == id) return &m;
  return nullptr;
}

const char* ZPrimMaterialsD3D::GetLegacyMaterialName(std::uint16_t index) const {
  const ZMaterialTableD3D::Material* m = Find(index);
  ZRenderMaterialParam name;
  if (!m || !ZRenderMaterialParam(&m_Data, m->root).FindListItem(MakeFourCC("NAME"), name)) return nullptr;
  return name.GetString();
}

const void* ZPrimMaterialsD3D::GetLegacyMaterial(std::uint16_t index) const { return Find(index); }

ZMeshRecordLayout ZPrimMaterialsD3D::GetMeshRecordLayout(std::uint16_t id) const {
  const ZMaterialTableD3D::Material* m = Find(id);
  const ZMaterialTableD3D::Class* c = m ? m_Table.FindClass(m->classIndex) : nullptr;
  if (c && c->name == "ScatterMaterial") return ZMeshRecordLayout::kScatter;
  if (c && c->name == "WaterSurface") return ZMeshRecordLayout::kWater;
  // An unknown id, a missing class and any other class name all end here.
  return ZMeshRecordLayout::kSubMeshes;
}

bool ZPrimMaterialsD3D::DrawsIndexStrips(std::uint16_t id) const {
  // The old material's weighted meshes are drawn as strips.
  const ZMaterialTableD3D::Material* m = Find(id);
  const ZMaterialTableD3D::Class* c = m ? m_Table.FindClass(m->classIndex) : nullptr;
  return c && c->name == ZRenderMaterialClassOldD3D::kRegisteredName && m->subType == ZRenderMaterialClassOldD3D::kSubTypeWeighted;
}

std::uint32_t ZPrimMaterialsD3D::GetMaterialTextureValue(std::uint16_t id) const {
  const ZRenderMaterialInstance* material = m_pBuffer ? m_pBuffer->GetMaterial(id) : nullptr;
  return material ? material->GetRank() : 0;
}

std::int32_t ZPrimMaterialsD3D::GetMaterialSurface(std::uint16_t id) const {
  const ZMaterialTableD3D::Material* m = Find(id);
  // An id not in the table is given surface 1.
  return m ? std::int32_t(m->surface) : 1;
}

void ZPrimMaterialsD3D::ResetMaterialUses() { std::fill(m_Uses.begin(), m_Uses.end(), 0); }

void ZPrimMaterialsD3D::RaiseMaterialUse(std::uint16_t id) {
  // An id beyond the array is ignored here and in LowerMaterialUse alike.
  if (id < m_Uses.size()) ++m_Uses[id];
}

// The zero test comes before the decrement, so a count cannot wrap. Going from 2 to 1 returns
// early; going from 1 to 0 continues to the textures, provided there is a buffer.
void ZPrimMaterialsD3D::LowerMaterialUse(std::uint16_t id) {
  // A count already at 0 stays there: its textures went when it got there.
  if (id >= m_Uses.size() || m_Uses[id] == 0 || --m_Uses[id] != 0 || !m_pBuffer) return;
  constexpr int kMaxTextures = 64;
  std::int32_t textures[kMaxTextures];
  const int n = m_pBuffer->GetTextureIds(id, textures, kMaxTextures);
  for (int i = 0; i < n; ++i) ReleaseMaterialTexture(textures[i]);
}

}  // namespace vq
