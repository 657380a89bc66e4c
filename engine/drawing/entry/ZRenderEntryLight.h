// ZRenderEntryLight: the entry of a light geom. It joins only the lights list of an entry-list
// set and keeps the light's prim; a light that was switched is relinked in Update.
#pragma once

#include "engine/drawing/entry/ZRenderEntryGeom.h"

namespace vq {

class ZRenderEntryLight : public ZRenderEntryGeom {
 public:
  explicit ZRenderEntryLight(const ZRenderEntryRequest& request);

  void Update() override;
  int GetKind() const override { return kRenderEntryLight; }
  // The address of the entry's light prim reference.
  virtual PrimRef* GetLightPrimField() { return &m_lLightPrim; }

 private:
  PrimRef m_lLightPrim = 0;
};

}  // namespace vq
