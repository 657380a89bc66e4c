// ZPrimMaterialsD3D: the render module's materials as the prim control asks about them, over
// the class and material tables of a scene's material data (borrowed from their owner, the
// material buffer or a tool). A legacy material index names the material of the same id: its
// "NAME" is the name and its table record the record. The scatter and water classes' meshes
// keep records of their own (ZMeshRecordLayout). With a material buffer, a material's texture
// value is its rank in the buffer's draw order (what the draw lists hold against the buffer's
// two boundaries); without one there is none.
//
// Use counts: one per material id, counted by the prim control over the meshes of the prim
// data. When compaction lowers a material's count to 0, each texture the buffer lists for it
// (its enabled "TEXT" binders) is released (ReleaseMaterialTexture: the list of released ids
// is kept; the texture manager drops nothing yet).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZMaterialTableD3D.h"
#include "engine/drawing/material/ZRenderMaterialParam.h"
#include "engine/drawing/prim/ZPrimControlLinks.h"

namespace vq {

class ZRenderMaterialBuffer;

class ZPrimMaterialsD3D final : public IPrimMaterialSource {
 public:
  // `table` and `data` describe the same material data and must outlive this object; `buffer`
  // (may be null) answers texture ids and ranks.
  ZPrimMaterialsD3D(const ZMaterialTableD3D& table, const ZRenderMaterialData& data, const ZRenderMaterialBuffer* buffer)
      : m_Table(table), m_Data(data), m_pBuffer(buffer) {}
  ZPrimMaterialsD3D(const ZPrimMaterialsD3D&) = delete;
  ZPrimMaterialsD3D& operator=(const ZPrimMaterialsD3D&) = delete;

  // New material data: every count goes back to 0 and the released textures are forgotten.
  void Reset();
  std::uint32_t GetUseCount(std::uint16_t id) const { return id < m_Uses.size() ? m_Uses[id] : 0; }
  // The texture ids released since the material data was set, in order.
  const std::vector<std::int32_t>& ReleasedTextures() const { return m_ReleasedTextures; }

  // IPrimMaterialSource
  const char* GetLegacyMaterialName(std::uint16_t index) const override;
  const void* GetLegacyMaterial(std::uint16_t index) const override;
  ZMeshRecordLayout GetMeshRecordLayout(std::uint16_t id) const override;
  bool DrawsIndexStrips(std::uint16_t id) const override;
  std::uint32_t GetMaterialTextureValue(std::uint16_t id) const override;
  std::int32_t GetMaterialSurface(std::uint16_t id) const override;
  void ResetMaterialUses() override;
  void RaiseMaterialUse(std::uint16_t id) override;
  void LowerMaterialUse(std::uint16_t id) override;

 private:
  const ZMaterialTableD3D::Material* Find(std::uint16_t id) const;
  void ReleaseMaterialTexture(std::int32_t textureId) { m_ReleasedTextures.push_back(textureId); }

  const ZMaterialTableD3D& m_Table;
  const ZRenderMaterialData& m_Data;
  const ZRenderMaterialBuffer* m_pBuffer;
  std::vector<std::uint32_t> m_Uses = std::vector<std::uint32_t>(ZMaterialTableD3D::kMaxMaterials + 1, 0);
  std::vector<std::int32_t> m_ReleasedTextures;
};

}  // namespace vq
