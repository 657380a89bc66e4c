// ZWQ3Camera: the game camera through which the level is seen, with its stack of camera modes
// (the current mode on top): the third-person follow view, first person, scope, peek hole,
// hiding place and the others. The player reads the current mode and replaces and pops modes.
//
// This is a stand-in until the game camera exists: it keeps the stack of mode ids and the view
// direction that whoever drives the view sets; no view follows from it.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZCAMERA;

enum EWQ3CameraMode : std::int32_t {
  WQ3CAM_NONE = 0,
  WQ3CAM_FOLLOW = 1,
  WQ3CAM_FIRSTPERSON = 2,
  WQ3CAM_SCOPE = 3,
  WQ3CAM_PEEKHOLE = 4,
  WQ3CAM_HIDINGPLACE = 5,
  WQ3CAM_BULLET = 6,
  WQ3CAM_POSITIONAL = 7,
  WQ3CAM_DIALOG = 8,
  WQ3CAM_BINOCULARS = 9,
};

// The state of the camera when the last mode was left.
struct ZWQ3OldCameraData {
  ZVec3 m_vPos{0.0f, 0.0f, 0.0f};  // world position of the camera geom
  ZMat3 m_mMat{};                   // world rotation of the camera geom (all zero until a mode is left)
  std::int32_t m_eCameraMode = WQ3CAM_NONE;  // the mode that was left
  float m_fAngleYaw = 0.0f;                  // the left mode object's angles, radians
  float m_fAnglePitch = 0.0f;
  float m_fAngleRoll = 0.0f;
  ZVec3 m_vPoseOffset{0.0f, 0.0f, 0.0f};          // the left mode object's sway offset
  ZVec3 m_vCurrentLookAtPoint{0.0f, 0.0f, 0.0f};  // the world point the camera looked at
};

class ZWQ3Camera {
 public:
  // Written when a mode is left; the mode objects continue from it when they are entered.
  ZWQ3OldCameraData m_OldCameraData;

  static constexpr int kMaxModes = 5;

  // The top mode; WQ3CAM_NONE on an empty stack.
  std::int32_t GetCurrentMode() const { return m_nCount > 0 ? m_aModes[m_nCount - 1] : WQ3CAM_NONE; }
  int GetModeCount() const { return m_nCount; }
  // A push onto a full stack is refused (false).
  bool PushMode(std::int32_t mode) {
    if (m_nCount >= kMaxModes) return false;
    m_aModes[m_nCount++] = mode;
    return true;
  }
  // The top mode becomes `mode` (pushed on an empty stack).
  void ReplaceMode(std::int32_t mode) {
    if (m_nCount == 0)
      PushMode(mode);
    else
      m_aModes[m_nCount - 1] = mode;
  }
  void PopMode() {
    if (m_nCount > 0) --m_nCount;
  }

  // The current mode's view direction (the camera's forward row, world): false, and `out`
  // untouched, without a current mode or before a direction was set.
  bool GetViewDirection(ZVec3& out) const {
    if (GetCurrentMode() == WQ3CAM_NONE || !m_bHasViewDirection) return false;
    out = m_vViewDirection;
    return true;
  }
  void SetViewDirection(const ZVec3& direction) {
    m_vViewDirection = direction;
    m_bHasViewDirection = true;
  }
  // The camera geom the game camera drives (its owner geom); null while it has none.
  ZCAMERA* GetOwnerGeom() const { return m_pOwnerGeom; }
  void SetOwnerGeom(ZCAMERA* geom) { m_pOwnerGeom = geom; }
  // The geom the camera is told to follow ("CamFollowGeom"); 0 for none.
  ZGEOMREF GetFollowGeom() const { return m_rFollowGeom; }
  void SetFollowGeom(ZGEOMREF ref) { m_rFollowGeom = ref; }
  // The current mode's per-frame input hook, where it takes the player's turn rates; the
  // stand-in's modes take nothing.
  void UpdateModeInput() {}

 private:
  std::int32_t m_aModes[kMaxModes] = {};
  int m_nCount = 0;
  ZVec3 m_vViewDirection{0.0f, 0.0f, 0.0f};
  bool m_bHasViewDirection = false;
  ZCAMERA* m_pOwnerGeom = nullptr;
  ZGEOMREF m_rFollowGeom = 0;
};

}  // namespace vq
