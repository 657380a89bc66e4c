/*
 * Gives physics two ways to a mesh: by prim, through a newly made accessor, or by record, through
 * the editable copy its deforming entry draws with. Prim lookups go through MeshPrim, which takes
 * its range from GetMeshCount. Record lookups walk the added entry tables first and the device's
 * draw object last.
 */
#include "engine/drawing/_wintel/renderd3d/ZPhysicsMeshSourceD3D.h"

#include <algorithm>

#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryD3D.h"
#include "engine/drawing/entry/ZRenderEntryTable.h"
#include "engine/drawing/prim/ZPrimAccessMaterials.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"

namespace vq {

using namespace primdata;

void ZPhysicsMeshSourceD3D::AddEntryTable(ZRenderEntryTable* table) {
  // Null and a table already present are ignored, so adding twice still needs one removal.
  if (table && std::find(m_Tables.begin(), m_Tables.end(), table) == m_Tables.end()) m_Tables.push_back(table);
}

void ZPhysicsMeshSourceD3D::RemoveEntryTable(ZRenderEntryTable* table) { std::erase(m_Tables, table); }

int ZPhysicsMeshSourceD3D::GetMeshCount(std::uint32_t prim) {
  if (prim == 0) return 0;
  const ZPrimView v = m_Prims.View(prim);
  if (v.Type() == kTypeMesh) return 1;
  if (v.Type() != kTypeModel) return 0;
  // The count as far as the model's list of sub-prims holds it.
  const ZPrimView list = m_Prims.View(v.U32(model::kSubPrims));
  // A count of 5 with a 12-byte list gives 3, as each sub-prim reference takes 4 bytes.
  return int(std::min<std::uint32_t>(v.U32(model::kSubPrimCount), list.size / 4));
}

// A sub-prim is not checked here to be a mesh; GetMeshFlags and OpenMesh test the type of what
// they get.
std::uint32_t ZPhysicsMeshSourceD3D::MeshPrim(std::uint32_t prim, int index) {
  if (index < 0 || index >= GetMeshCount(prim)) return 0;
  return m_Prims.View(prim).Type() == kTypeMesh ? prim : m_Prims.GetChainElement(prim, std::uint32_t(index));
}

std::uint32_t ZPhysicsMeshSourceD3D::GetMeshFlags(std::uint32_t prim, int index) {
  const ZPrimView record = m_Prims.View(MeshPrim(prim, index));
  return record.Type() == kTypeMesh ? record.U32(mesh::kFlags) : 0;
}

ZPrimAccessMesh* ZPhysicsMeshSourceD3D::OpenMesh(std::uint32_t prim, int index) {
  PrimRef ref = MeshPrim(prim, index);
  if (m_Prims.View(ref).Type() != kTypeMesh) return nullptr;
  ZPrimAccess* access = CreatePrimAccess(&ref);
  auto* meshAccess = dynamic_cast<ZPrimAccessMesh*>(access);
  // An accessor of another kind is released here, or its reference would leak. A mesh accessor
  // goes out unreleased, for the caller to release.
  if (!meshAccess && access) access->Release();
  return meshAccess;
}

// Returns the entry's own pointer without taking a reference, unlike OpenMesh.
ZPrimAccessMesh* ZPhysicsMeshSourceD3D::GetDrawnMesh(const ZBaseGeom& record, int index) {
  if (record.m_RenderEntry == 0 || index < 0) return nullptr;
  auto search = [&](const ZRenderEntryTable& table) -> ZPrimAccessMesh* {
    // An index of this table may belong to a record of another table: the entry must be the
    // record's own.
    ZRenderEntry* entry = table.GetEntryByIndex(record.m_RenderEntry);
    // The cast also turns a missing entry into null, so one test covers both cases.
    auto* deformer = dynamic_cast<ZRenderEntryDeformerD3D*>(entry);
    if (!deformer || deformer->GetBaseGeom() != &record) return nullptr;
    const std::vector<ZPrimAccessMesh*>& copies = deformer->GetMeshCopies();
    return std::size_t(index) < copies.size() ? copies[std::size_t(index)] : nullptr;
  };
  for (const ZRenderEntryTable* table : m_Tables)
    if (ZPrimAccessMesh* mesh = search(*table)) return mesh;
  if (ZD3DSharedResources* shared = ZD3DSharedResources::Get()) return search(shared->Draw().GetEntryTable());
  return nullptr;
}

}  // namespace vq
