// ZPhysicsMeshSourceD3D: the renderer's answer to what physics reads and writes of meshes
// (IPhysicsMeshSource). Meshes are read from the prim control's installed prims through the
// accessors their materials make; the meshes a record is drawn with are the editable copies of
// its deforming entry (ZRenderEntryDeformerD3D), found in the entry tables the source is given
// and in the device's draw object while it exists. A record drawn by any other entry is drawn
// from the shared prims, which are not handed out for writing.
#pragma once

#include <vector>

#include "engine/varev/meshes/ZPhysicsMeshSource.h"

namespace vq {

class ZPrimControlWintel;
class ZRenderEntryTable;

class ZPhysicsMeshSourceD3D final : public IPhysicsMeshSource {
 public:
  // Borrows the prim control, which must outlive the source.
  explicit ZPhysicsMeshSourceD3D(ZPrimControlWintel& prims) : m_Prims(prims) {}
  // Entry tables searched for a record's deforming entry (borrowed; removed before they go).
  void AddEntryTable(ZRenderEntryTable* table);
  void RemoveEntryTable(ZRenderEntryTable* table);

  int GetMeshCount(std::uint32_t prim) override;
  std::uint32_t GetMeshFlags(std::uint32_t prim, int index) override;
  ZPrimAccessMesh* OpenMesh(std::uint32_t prim, int index) override;
  ZPrimAccessMesh* GetDrawnMesh(const ZBaseGeom& record, int index) override;

 private:
  // The prim of mesh `index`: a model's sub-prim, or a lone mesh itself; 0 for none.
  std::uint32_t MeshPrim(std::uint32_t prim, int index);

  ZPrimControlWintel& m_Prims;
  std::vector<ZRenderEntryTable*> m_Tables;
};

}  // namespace vq
