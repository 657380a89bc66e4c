// ZTriangleList: a hidden mesh object that carries the rain of its room. With its own box
// (m_lOwnBox non-zero) it takes its bounds from its own centre and half size, widens its
// group's bounds and, at init stage 0, becomes its room's rain triangle list; each material
// of its rain table gets rain texture id -1 (with a line in the log). Without its own box it
// takes the prim's bounds and is left out of its group's.
//
// Rain table block (scene property data, little-endian): a header of three u32 whose third is
// the entry count (at most 16, one per rain texture id), then 32-byte entries, each with a
// material name of at most 20 bytes (zero-terminated unless it fills them) 12 bytes into the
// entry. The block must be exactly 12 + 32 x count bytes; the names are copied out.
//
// Scene values: "m_lOwnBox", "m_vBoxHalfSize", "m_vBoxCenter" and the block "m_RainTable".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZTriangleList : public ZSTDOBJ, public IScenePropertyTarget, public IGeomDescription {
  VQ_GEOM_CLASS(ZTriangleList)

 public:
  void DescribeSelf(std::string& out) const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key,
                     const std::vector<ZPackedItem>& elements) override;
  static constexpr int kRainTextures = 16;
  static constexpr std::size_t kRainHeaderBytes = 12;
  static constexpr std::size_t kRainEntryBytes = 32;
  static constexpr std::size_t kRainNameOffset = 12;

  // Takes the scene's id of "MSG_EDITORCALCTABLE" (0 without a scene).
  ZTriangleList();
  void UpdateBounds() override;
  // True exactly when the list has no box of its own.
  bool IsExcludedFromBounds() const override { return m_lOwnBox == 0; }
  // Hides the geom; with its own box, registers with its room and resets the rain ids.
  void OnInitStage0() override;
  void CopyFrom(ZGEOM*) override {}
  // Runs init stage 0 again.
  virtual void Reinit() { OnInitStage0(); }

  // Reads a rain table block (see above); false, logged, when refused (no table then).
  bool LoadRainTable(const std::uint8_t* data, std::size_t size);
  bool HasRainTable() const { return m_bHasRainTable; }
  const std::vector<std::string>& GetRainMaterials() const { return m_RainMaterials; }

  std::uint16_t m_nEditorMessage = 0;
  std::uint32_t m_lWord0 = 0;
  float m_fValue0 = 1.0f;
  std::uint32_t m_lWord1 = 0;
  float m_fValue1 = 45.0f;
  std::uint8_t m_bFlags[4] = {1, 0, 1, 0};
  std::uint32_t m_lWord2 = 0;
  std::uint32_t m_lOwnBox = 0;
  ZVec3 m_vBoxHalfSize{1.0f, 1.0f, 1.0f};
  ZVec3 m_vBoxCenter{0.0f, 0.0f, 0.0f};
  std::int32_t m_lRainTextureIds[kRainTextures] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                   -1, -1, -1, -1, -1, -1, -1, -1};

 private:
  bool m_bHasRainTable = false;
  std::vector<std::string> m_RainMaterials;  // the rain table's material names, in order
};

}  // namespace vq
