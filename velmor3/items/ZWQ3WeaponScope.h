// The scope data of the level: two data-only events.
//
// ZWQ3WeaponScope ("ZGEOM_ZWQ3WeaponScope", on a weapon template): the overlay geoms of the
// weapon's scope: "m_rScope" for the default view, "m_rScopeKind1" and "m_rScopeKind2" for the
// custom weapons' scope kinds 1 and 2, "m_rRedDot" for a red-dot sight (each one geom
// reference; 0 while none).
//
// ZWQ3ScopeDescriptor ("ZGEOM_ZWQ3ScopeDescriptor", on an overlay geom): how the scope draws:
// "m_fX", "m_fY", "m_fWidth", "m_fHeight" (the magnified centre view's rectangle as fractions of
// the screen; (0, 0, 1, 1) by default), "m_bUseCenter" (the centre view is drawn by a camera
// of its own) and "m_lZoomLevels" (the scope's highest zoom level, 0 for none).
#pragma once

#include <cstdint>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZWQ3WeaponScope final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  enum Overlay { kDefault = 0, kKind1 = 1, kKind2 = 2, kRedDot = 3, kOverlayCount = 4 };

  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;

  // The overlay geom; null when none is given or it has gone.
  ZGEOM* GetOverlay(Overlay which) const;

  ZGEOMREF m_aOverlays[kOverlayCount] = {};
};

class ZWQ3ScopeDescriptor final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;

  // x, y, width, height.
  void GetRectangle(float out[4]) const;

  float m_aRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  bool m_bUseCenter = false;
  std::int32_t m_lZoomLevels = 0;
};

// Keeps the classes' registrations linked into programs that use the scene database.
void LinkWeaponScope();

}  // namespace vq
