// ZSHADOWMESHOBJ: a placeholder standing for another geom's mesh in the shadow drawing. It
// names its source by geom reference (from the scene value "m_rSource", the source's path
// below the root) and resolves it at init stage 0; it never widens its group's bounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZSHADOWMESHOBJ : public ZSTDOBJ, public IScenePropertyTarget, public IGeomDescription {
  VQ_GEOM_CLASS(ZSHADOWMESHOBJ)

 public:
  void DescribeSelf(std::string& out) const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  bool IsExcludedFromBounds() const override { return true; }
  // Resolves the source path, then the reference (no source when either does not resolve).
  void OnInitStage0() override;
  // The source geom; null when there is none or it has been deleted since init.
  ZGEOM* GetSource() const;

  std::uint32_t m_lWord = 0;
  ZGEOMREF m_rSource = 0;
  ZGEOM* m_pSource = nullptr;  // resolved at init stage 0; trusted only while m_rSource resolves to it
  std::string m_SourcePath;    // the scene's name for the source, until resolved
};

}  // namespace vq
