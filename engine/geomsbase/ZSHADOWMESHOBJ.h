// ZSHADOWMESHOBJ: a placeholder standing for another geom's mesh in the shadow drawing. It
// names its source by geom reference and resolves it at init stage 0; it never widens its
// group's bounds.
#pragma once

#include <cstdint>

#include "engine/geomsbase/ZSTDOBJ.h"

namespace vq {

class ZSHADOWMESHOBJ : public ZSTDOBJ {
  VQ_GEOM_CLASS(ZSHADOWMESHOBJ)

 public:
  bool IsExcludedFromBounds() const override { return true; }
  // Resolves the source reference (no source when it does not resolve).
  void OnInitStage0() override;
  bool ShadowQuery118(std::uint32_t, std::uint32_t) { return false; }
  // The source geom; null when there is none or it has been deleted since init.
  ZGEOM* GetSource() const;

  std::uint32_t m_lWord = 0;
  ZGEOMREF m_rSource = 0;
  ZGEOM* m_pSource = nullptr;  // resolved at init stage 0; trusted only while m_rSource resolves to it
};

}  // namespace vq
