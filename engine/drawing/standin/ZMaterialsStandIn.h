// ZMaterialsStandIn: the scene's material data as the headless render module keeps it until
// the material buffer lands. It reads the class and material tables (ZMaterialTableD3D),
// installs the mesh accessors each material makes (ZPrimAccessMaterialsD3D, the prim access
// materials while it holds data), and answers the prim control's material questions: a
// legacy material index names the material of the same id (its "NAME" is the name, its table
// record the record), and there is no texture value yet (no material is built, so none has
// a rank). The scatter and water classes' meshes keep their own records (ZMeshRecordLayout).
//
// Use counts: one per material id, counted by the prim control over the meshes of the prim
// data. When compaction lowers a material's count to 0, each texture its enabled "TEXT"
// binder definitions name is released (ReleaseMaterialTexture: the module keeps the list of
// released ids; no texture is dropped yet).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZMaterialTableD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZPrimAccessMaterialsD3D.h"
#include "engine/drawing/prim/ZPrimControlLinks.h"

namespace vq {

class ZMaterialsStandIn final : public IPrimMaterialSource {
 public:
  ZMaterialsStandIn() = default;
  ~ZMaterialsStandIn() override;
  ZMaterialsStandIn(const ZMaterialsStandIn&) = delete;
  ZMaterialsStandIn& operator=(const ZMaterialsStandIn&) = delete;

  // Takes a copy of the scene's material data; false (no materials, logged, and `refused`
  // set when given) when the data is refused.
  bool Load(const std::uint8_t* data, std::size_t size, std::string* refused = nullptr);
  // Drops the data and the accessors.
  void Clear();
  const ZMaterialTableD3D& Table() const { return m_Table; }
  std::uint32_t GetUseCount(std::uint16_t id) const { return id < m_Uses.size() ? m_Uses[id] : 0; }
  // The texture ids released since the data was loaded, in order.
  const std::vector<std::int32_t>& ReleasedTextures() const { return m_ReleasedTextures; }

  // IPrimMaterialSource
  const char* GetLegacyMaterialName(std::uint16_t index) const override;
  const void* GetLegacyMaterial(std::uint16_t index) const override;
  std::uint32_t GetMaterialTextureValue(std::uint16_t id) const override;
  // Scatter and water meshes by their material's class ("ScatterMaterial", "WaterSurface").
  ZMeshRecordLayout GetMeshRecordLayout(std::uint16_t id) const override;
  void ResetMaterialUses() override;
  void RaiseMaterialUse(std::uint16_t id) override;
  void LowerMaterialUse(std::uint16_t id) override;

 private:
  const ZMaterialTableD3D::Material* Find(std::uint16_t id) const;
  void ReleaseMaterialTexture(std::int32_t textureId) { m_ReleasedTextures.push_back(textureId); }

  std::vector<std::uint8_t> m_Bytes;
  ZMaterialTableD3D m_Table;
  ZPrimAccessMaterialsD3D m_Access;
  IPrimAccessMaterials* m_pPreviousAccess = nullptr;
  bool m_bInstalled = false;
  std::vector<std::uint32_t> m_Uses = std::vector<std::uint32_t>(ZMaterialTableD3D::kMaxMaterials + 1, 0);
  std::vector<std::int32_t> m_ReleasedTextures;
};

}  // namespace vq
