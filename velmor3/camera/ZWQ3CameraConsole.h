// ZWQ3CameraConsole: the third-person follow camera (camera mode 1), the game's normal view.
// The camera orbits a pivot near the player's head at the follow distance and looks at it:
//
//   pivot   = the eye point, moved down by the height offset and aside by the side offset (both
//             times the offset scale), blended toward the climb offset while the player climbs,
//             and kept on the near side of the level by a segment test from the eye;
//   camera  = pivot (its height smoothed by a spring that never lags more than 100 below it
//             nor rises above it) + the view direction of (yaw, pitch) × the follow distance,
//             pulled in along that line by the camera collision so it never enters a wall.
//
// Angles are radians (yaw about the up axis, wrapped to [0, 2pi]; pitch positive above the
// pivot); distances are world units. The look input, the spring's stiffness and the step of
// the follow distance apply per frame; the climb blend, the offset scale and the height and
// side offsets move by the frame time.
//
// Player actions change the follow distance and the offset scale through two stacks of at
// most five entries each; the first entry (250 and 1.0) is the constructor's and is never
// popped. A push onto a full stack or a pop of that entry is refused with a log line. The
// stacks persist across mode changes.
//
// Saved (save-game channel), after the base's: the collision tester and the spring (embedded
// objects), the pivot, the climb offset, the height, side, offset scale, follow distance and
// climb blend, the soft-follow and entered flags and both stacks. A stack whose saved count is
// out of range loads as its constructor's single entry, with a log line.
#pragma once

#include <cstdint>

#include "velmor3/camera/ZWQ3CameraBase.h"
#include "velmor3/camera/ZWQ3CameraColi.h"
#include "velmor3/camera/ZWQ3CameraSpring.h"

namespace vq {

class ZWQ3CameraConsole : public ZWQ3CameraBase {
 public:
  static constexpr int kStackCapacity = 5;
  static constexpr float kDefaultDistance = 250.0f;
  static constexpr float kDefaultOffsetScale = 1.0f;
  static constexpr float kCollisionRadius = 15.0f;
  // Look input to angle, per frame.
  static constexpr float kLookFactor = 0.08f;
  // Pitch limits (radians): holding a hostage -55 to 35 degrees, otherwise -60 to 82.
  static constexpr float kHostagePitchMin = -0.95993114f;
  static constexpr float kHostagePitchMax = 0.61086524f;
  static constexpr float kPitchMin = -1.0471976f;
  static constexpr float kPitchMax = 1.43117f;
  // Height and side offsets: normally, and with a weapon in hand or while throwing.
  static constexpr float kHeightOffset = 17.0f;
  static constexpr float kSideOffset = 7.0f;
  static constexpr float kWeaponHeightOffset = -1.0f;
  static constexpr float kWeaponSideOffset = 15.0f;
  static constexpr float kOffsetSpeed = 100.0f;     // units per second
  static constexpr float kClimbBlendRate = 10.0f;   // per second: a full change takes 0.1 s
  static constexpr float kPivotTestExtra = 10.0f;   // the pivot's segment test reaches this far beyond it
  static constexpr float kSoftStiffness = 0.085f;
  static constexpr float kStiffness = 0.5f;
  static constexpr float kMaxHeightLag = 100.0f;    // the smoothed height stays this close below the pivot
  static constexpr float kMaxDistanceStep = 5.0f;   // per call
  // The start pitch behind the follow geom, and the one climbing through a window.
  static constexpr float kBehindPitch = 0.3926991f;
  static constexpr float kWindowPitch = 0.19634955f;
  // A pose offset taken over from the first-person views that lies this close to their eye
  // height becomes the crouched follow height.
  static constexpr float kFirstPersonHeight = -55.0f;
  static constexpr float kFirstPersonHeightTolerance = 3.0f;

  // The climb offsets in the player's frame: climbing (fence, wall scaling, ladder, drain pipe,
  // balcony jump) and on a ledge, the latter also while handing over to a pipe.
  static constexpr ZVec3 kClimbOffset{0.0f, 180.0f, 25.0f};
  static constexpr ZVec3 kLedgeOffset{0.0f, 180.0f, -25.0f};
  static constexpr ZVec3 kLedgeToPipeOffset{0.0f, 180.0f, 0.0f};

  explicit ZWQ3CameraConsole(ZWQ3Camera* camera);

  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void Load(ISerializerStream* stream) override;

  // --- The mode protocol (Update and ApplyPoseOffset are the base's).
  void Update() override {}
  // Nothing without a follow geom. Otherwise the look input, the pivot, the camera position
  // pulled in by the collision; the rotation looks from the camera at the (smoothed) pivot.
  void GetMatrixAndPosition(ZMat3& matrix, ZVec3& position) override;
  // Once per entry (until Exit): start angles chosen by the mode that was left, then the pivot;
  // the spring starts at the pivot unless the left mode was this one.
  void Enter() override;
  void Exit() override { m_bEntered = false; }
  // yaw -= x × 0.08, pitch += y × 0.08, pitch clamped, yaw wrapped.
  void UpdateInput() override;
  // The pivot of the last frame.
  virtual void GetPivot(ZVec3& out) const { out = m_vPivot; }

  // --- Through the game camera.
  // False, with a log line, when the stack is full or only the constructor's entry is left.
  bool PushDistance(float distance);
  bool PopDistance();
  bool PushOffsetScale(float scale);
  bool PopOffsetScale();
  void SetSoftFollow(bool soft) { m_bSoftFollow = soft; }
  float GetTargetDistance() const { return m_aDistanceStack[m_nDistanceCount - 1]; }
  float GetTargetOffsetScale() const { return m_aOffsetScaleStack[m_nOffsetScaleCount - 1]; }

  // --- The steps of a frame, in order (GetMatrixAndPosition runs them).
  void ComputePivot();
  // `pivot` is the pivot with its height smoothed, `camera` the wanted camera position.
  void ComputeCameraPosition(ZVec3& pivot, ZVec3& camera);

  // --- Data, in order (all saved)
  ZWQ3CameraColi m_Coli;
  ZWQ3CameraSpring m_Spring;  // smooths the pivot's height
  ZVec3 m_vPivot{0.0f, 0.0f, 0.0f};
  ZVec3 m_vClimbOffset{0.0f, 0.0f, 0.0f};  // the player's frame: the pivot's target while climbing
  float m_fHeightOffset = kHeightOffset;
  float m_fSideOffset = kSideOffset;
  float m_fOffsetScale = kDefaultOffsetScale;  // eases toward the top of its stack
  float m_fFollowDistance = kDefaultDistance;  // eases toward the top of its stack
  float m_fClimbBlend = 0.0f;                  // 0 to 1
  bool m_bSoftFollow = false;
  bool m_bEntered = false;
  std::int32_t m_nOffsetScaleCount = 1;
  float m_aOffsetScaleStack[kStackCapacity] = {kDefaultOffsetScale};
  std::int32_t m_nDistanceCount = 1;
  float m_aDistanceStack[kStackCapacity] = {kDefaultDistance};

 private:
  // Yaw and pitch that put the camera behind the follow geom (climbing through a window: lower,
  // or turned round when he climbs in from the far side).
  void PlaceBehindFollowGeom();
  // The start angles of the current mission from the camera geom's level camera angles;
  // false when there are none to take.
  bool TakeMissionStartAngles();
};

}  // namespace vq
