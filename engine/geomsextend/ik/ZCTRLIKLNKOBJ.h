// ZCTRLIKLNKOBJ: the IK linked object a movement controller drives, the common base of the
// hand-carrying characters and so of the player and the non-player actors. It adds the
// controller type, the geom the object stands on, the light it receives, the point and
// direction it looks from (vision and the camera read them) and the movement queries its
// subclasses answer.
//
// Positions come from bones only while the object has a render entry: without one its bones
// hold no current pose, and the object's origin and box stand in.
#pragma once

#include <cstdint>

#include "engine/geomsextend/ik/ZIKLNKOBJ.h"

namespace vq {

class ZCTRLIKLNKOBJ : public ZIKLNKOBJ {
  VQ_GEOM_CLASS(ZCTRLIKLNKOBJ)

 public:
  static constexpr std::int32_t kClassConstant = 0x200074;
  // Height of the view point above the head bone, or above the object's own origin when no
  // bone can be had; and above the origin without a render entry.
  static constexpr float kViewAboveHead = 10.0f;
  static constexpr float kViewAboveOrigin = 30.0f;
  static constexpr float kViewWithoutBones = 170.0f;
  // A down object's head position: this far above its pelvis.
  static constexpr float kHeadAbovePelvis = 10.0f;

  ZCTRLIKLNKOBJ() = default;

  // The IK linked object's state, then "m_eController", "m_rContactGeom", "m_fLightReceived".
  void Exchange(ISerializerStream* stream, bool writing) override;

  virtual void SetControllerType(std::int32_t type) { m_eController = type; }
  virtual std::int32_t GetControllerType() const { return m_eController; }
  virtual void SetContactGeom(ZGEOMREF geom) { m_rContactGeom = geom; }
  virtual ZGEOMREF GetContactGeom() const { return m_rContactGeom; }
  // Movement queries; the moving subclasses answer them.
  virtual bool CanUseGeomAction(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) { return false; }
  virtual void UseGeomAction(std::uint32_t) {}
  virtual bool IsRunning() const { return false; }
  virtual bool IsSneaking() const { return false; }
  // Lying on the ground.
  virtual bool IsDown() const { return false; }
  virtual void SetLightReceived(float light) { m_fLightReceived = light; }
  virtual float GetLightReceived() const { return m_fLightReceived; }
  virtual bool ReservedA(std::uint32_t) { return false; }
  // World point and direction the object looks from: the head bone (see the constants), the
  // direction its third row.
  virtual void GetViewPoint(ZVec3& position, ZVec3& direction);
  // World position of the head (the pelvis for a down object of controller type 1); true when
  // a bone gave it.
  virtual bool GetHeadPosition(ZVec3& position);

  std::int32_t m_eController = 1;
  ZGEOMREF m_rContactGeom = 0;  // 0 = none
  float m_fLightReceived = 1.0f;
  // The object's seeable index in the level's vision system, 255 = not registered (the vision
  // system keeps it).
  std::uint8_t m_nVisionIndex = 255;
};

}  // namespace vq
