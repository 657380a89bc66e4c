// What the prim control asks of the rest of the renderer without depending on it: a sink for
// the triangles it collects, the render module's materials (names and records of the legacy
// materials, the material buffer's texture values and use counts) and the current draw's
// render entries. The render module sets the last two while it owns the prim control; unset,
// the queries that need them answer "none" and the updates do nothing.
#pragma once

#include <cstdint>

namespace vq {

class ZBaseGeom;

// Takes collected triangles: each call gives room for one triangle's three corner positions
// (nine floats), or null when the sink is full (the collection stops there).
class IPrimTriangleSink {
 public:
  virtual ~IPrimTriangleSink() = default;
  virtual float* AllocateTriangle() = 0;
};

// What a mesh record (type 8) holds from offset 40 on, by its material: a sub-mesh table, or
// the grid of a scatter field, or a water patch.
enum class ZMeshRecordLayout : std::uint8_t { kSubMeshes, kScatter, kWater };

class IPrimMaterialSource {
 public:
  virtual ~IPrimMaterialSource() = default;
  // The name of legacy material `index` (1 .. 2047); null when there is none.
  virtual const char* GetLegacyMaterialName(std::uint16_t index) const = 0;
  // The render module's record of legacy material `index`; null when there is none.
  virtual const void* GetLegacyMaterial(std::uint16_t index) const = 0;
  // The record layout of the meshes of material `id`.
  virtual ZMeshRecordLayout GetMeshRecordLayout(std::uint16_t id) const {
    (void)id;
    return ZMeshRecordLayout::kSubMeshes;
  }
  // True when material `id` draws a mesh's index blocks as triangle strips, not lists.
  virtual bool DrawsIndexStrips(std::uint16_t id) const {
    (void)id;
    return false;
  }
  // The collision surface value of material `id`'s prims; 1 when there is no such material.
  virtual std::int32_t GetMaterialSurface(std::uint16_t id) const {
    (void)id;
    return 1;
  }
  // The texture value the material buffer reports for material `id`; 0 for none.
  virtual std::uint32_t GetMaterialTextureValue(std::uint16_t id) const = 0;
  // Use counts: every material's count is set to 0, then raised once for each mesh of the
  // prim data that uses it, and lowered for each mesh of a model released by compaction.
  virtual void ResetMaterialUses() = 0;
  virtual void RaiseMaterialUse(std::uint16_t id) = 0;
  virtual void LowerMaterialUse(std::uint16_t id) = 0;
};

class IPrimRenderEntries {
 public:
  virtual ~IPrimRenderEntries() = default;
  // Stores `value` in the view-space field of the entry at `index`; false when the draw holds
  // no entry there.
  virtual bool SetEntryViewSpace(std::uint16_t index, std::uint32_t value) = 0;
  // Updates the entry of `record` (its render entry index is set); returns the draw's answer.
  virtual std::uint32_t UpdateGeomEntry(ZBaseGeom& record, std::uint32_t argument) = 0;
};

}  // namespace vq
