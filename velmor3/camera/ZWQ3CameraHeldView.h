// ZWQ3CameraHeldView: a camera mode whose own view is not built yet (the dialog view) holds the
// view where the last mode left it: its transform is the camera geom's when it is entered (the
// transform the game camera keeps in m_OldCameraData), its angles those of the left mode. The
// mode stack's enter and exit steps run around it as around any mode.
#pragma once

#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3CameraBase.h"

namespace vq {

class ZWQ3CameraHeldView : public ZWQ3CameraBase {
 public:
  explicit ZWQ3CameraHeldView(ZWQ3Camera* owner) : ZWQ3CameraBase(owner) { ZMat3::SetIdentity(m_mHeld); }

  void Update() override {}
  void GetMatrixAndPosition(ZMat3& matrix, ZVec3& position) override {
    matrix = m_mHeld;
    position = m_vHeld;
  }
  // Takes over the camera geom's transform and the left mode's angles.
  void Enter() override {
    if (ZCAMERA* camera = GetCameraGeom()) camera->GetWorldTransform(m_mHeld, m_vHeld);
    const ZWQ3OldCameraData& old = s_pCamera->m_OldCameraData;
    m_fAngleYaw = old.m_fAngleYaw;
    m_fAnglePitch = old.m_fAnglePitch;
    m_fAngleRoll = old.m_fAngleRoll;
  }

 protected:
  ZMat3 m_mHeld;
  ZVec3 m_vHeld{0.0f, 0.0f, 0.0f};
};

}  // namespace vq
