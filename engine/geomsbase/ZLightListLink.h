// What a light asks of the scene's light-list user (the object that keeps, for every lit
// record, the lights that reach it): whether a light and a record are linked, that a light
// changed, and that a light withdraws its pending change. The light-list user installs itself
// with SetLightListLink while a scene has one; without it a light asks nobody.
#pragma once

namespace vq {

class ZBaseGeom;

class ZLightListLink {
 public:
  virtual ~ZLightListLink() = default;
  // True when the two records are linked; a consistency check whose answer lights ignore.
  virtual bool AreLinked(ZBaseGeom* light, ZBaseGeom* record) = 0;
  // The light's enabled state or parameters changed: its lit records are to be updated.
  virtual void OnLightChanged(ZBaseGeom* light) = 0;
  // The light's pending change is withdrawn (its potential change counter returns to 0).
  virtual void ClearPotentialChange(ZBaseGeom* light) = 0;
};

// Installs (null removes) the scene's light-list user; returns the previous one.
ZLightListLink* SetLightListLink(ZLightListLink* link);
// The installed one, or null.
ZLightListLink* FindLightListLink();

}  // namespace vq
