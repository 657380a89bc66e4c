// ZWQ3CameraPositional: camera mode 7, the scripted camera of cut scenes and the animation
// camera. It is placed by what is set:
//   - a carrier geom alone: the carrier's own rotation, at the position taken in its frame;
//   - a carrier that is an animated character with the camera bone set (the animation camera):
//     the bone's transform while it follows the bone, frozen at the last one otherwise;
//   - a carrier and a look-at geom: from the position (carrier's frame) toward the look-at point
//     (look-at geom's frame), pulled in toward the look-at point when the level lies between;
//   - a look-at geom alone: from the position (world) toward the look-at point (its frame);
//   - neither: from the position toward the look-at point, both world points.
// The animation camera's cuts (a list of at most five (frame, kind) entries kept by the game
// camera, smallest frame last) switch it: once the driving animation reaches a cut's frame the
// cut is taken: kind 7 starts following the bone, kind 8 freezes the view.
#pragma once

#include <cstdint>

#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3CameraBase.h"
#include "velmor3/camera/ZWQ3CameraColi.h"

namespace vq {

class ZWQ3CameraPositional : public ZWQ3CameraBase {
 public:
  static constexpr std::int32_t kNoBone = 1023;
  static constexpr std::int32_t kCutFollow = 7;
  static constexpr std::int32_t kCutFreeze = 8;
  // The camera bone's number in the standard character skeleton (each carrier's skeleton maps
  // it to one of its own bones).
  static constexpr std::int32_t kCameraBone = 57;

  explicit ZWQ3CameraPositional(ZWQ3Camera* camera);

  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void Update() override {}
  void GetMatrixAndPosition(ZMat3& matrix, ZVec3& position) override;
  void Enter() override {}
  // Carrier, look-at geom, position and look-at point cleared, no bone.
  void Exit() override;

  // The animation camera: the carrier's bone to ride, the animation that drives it and the
  // game camera's cut list (both borrowed).
  void SetAnimation(std::int32_t bone, Animation::ActiveAnimation* animation, ZWQ3AnimCameraCuts* cuts);

  ZGEOMREF m_rCarrier = 0;  // 0: the position is a world point
  ZGEOMREF m_rLookAtGeom = 0;  // 0: the look-at point is a world point
  std::int32_t m_nBone = kNoBone;
  ZVec3 m_vPos{0.0f, 0.0f, 0.0f};
  ZVec3 m_vLookAt{0.0f, 0.0f, 0.0f};
  ZMat3 m_mLastBone{};
  ZVec3 m_vLastBone{0.0f, 0.0f, 0.0f};
  ZWQ3CameraColi m_Coli;
  bool m_bFollowBone = false;
  bool m_bCollide = true;
  Animation::ActiveAnimation* m_pAnimation = nullptr;  // not saved
  ZWQ3AnimCameraCuts* m_pCuts = nullptr;                // not saved

 private:
  void FromTo(ZMat3& matrix, const ZVec3& from, const ZVec3& to);
  void FollowBone(ZGEOM* carrier, ZMat3& matrix, ZVec3& position);
};

}  // namespace vq
