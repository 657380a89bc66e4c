/*
 * Puts the camera at the player's eyes: look input turns only the pitch held here, while the yaw
 * comes from the player's body transform. Update passes through UpdateInput to ClampPitch, and
 * GetMatrixAndPosition then builds the view from that pitch. Asking for the matrix is not a pure
 * read: it goes through the base's GetEyePoint, which calls back into ApplyPoseOffset and moves
 * m_vPoseOffset one easing step. Enter and Exit pair one push of the field of view with one pop,
 * with m_bEntered as the guard. Derived views change the result through the virtual ClampPitch,
 * GetEyeDrop, GetEyeReach and AnglesToDirection.
 */
#include "velmor3/camera/ZWQ3Camera1stPerson.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/zstdlib/math/ZMath.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3CameraProperties.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementIds.h"

namespace vq {

namespace wq3firstperson {
using namespace wq3cameraprops;
using C = ZWQ3Camera1stPerson;
const RTP::cProperty kProperties[] = {
    {"m_bEntered", kSave, OffsetOf<C>(&C::m_bEntered), BoolField, BoolField},
};
// How close an old pose offset's height must lie to a stance's height to be taken as it.
constexpr float kHeightTolerance = 3.0f;
// Per-call rates of the pose offset: upright, crouch-sneaking crouched, sneaking upright.
constexpr float kUprightShrink = 0.4f;
// Both rates are fractions of the remaining distance: starting at 0 and heading for -55, the
// height goes to -2.75, then to about -5.36.
constexpr float kCrouchRate = 0.05f;
constexpr float kSneakRate = 0.1f;
// The eye moves forward by this much times the sine of the pitch, beyond its reach.
constexpr float kEyeLean = 20.0f;
}  // namespace wq3firstperson

ZWQ3Camera1stPerson::ZWQ3Camera1stPerson(ZWQ3Camera* camera) : ZWQ3CameraBase(camera) {}

const RTP::cDescriptor* ZWQ3Camera1stPerson::GetPropertyDescriptor() const {
  // Built once, on the first call; the parent pointer stays valid because the base's descriptor is
  // a function static too.
  static const RTP::cDescriptor descriptor{ZWQ3CameraBase::GetPropertyDescriptor(), wq3firstperson::kProperties,
                                           int(std::size(wq3firstperson::kProperties))};
  return &descriptor;
}

void ZWQ3Camera1stPerson::GetDirection(ZVec3& out) {
  ZCAMERA* camera = GetCameraGeom();
  if (!camera) {
    // Without a camera geom the direction comes from the mode's own angles instead.
    ZWQ3CameraBase::GetDirection(out);
    return;
  }
  ZMat3 matrix;
  ZVec3 position;
  camera->GetWorldTransform(matrix, position);
  out = matrix.row0;
  ZVec3::Scale(out, -1.0f);
}

void ZWQ3Camera1stPerson::ClampPitch() {
  const ZVelmor3* player = GetPlayer();
  // Only the downward limit changes. Because the clamp runs again on every input update, a pitch
  // of 1.2 is pulled back to about 0.96 at the first update after the obstacle move starts.
  const bool obstacle = player && player->GetMovementModeId() == wq3movement::kPassObstacle;
  m_fAnglePitch = std::clamp(m_fAnglePitch, -kPitchLimit, obstacle ? kObstaclePitchMax : kPitchLimit);
}

void ZWQ3Camera1stPerson::UpdateInput() {
  ZVec2 look;
  GetLookInput(look);
  m_fAnglePitch += look.y * kLookFactor;
  ClampPitch();
}

void ZWQ3Camera1stPerson::ApplyPoseOffset(ZVec3& point) {
  using namespace wq3firstperson;
  const ZVelmor3* player = GetPlayer();
  if (!player || !player->IsCrouchSneaking(true)) {
    // Shrinking is geometric: a height of -55 becomes -33, then -19.8.
    if (m_vPoseOffset.x != 0.0f || m_vPoseOffset.y != 0.0f) ZVec3::Scale(m_vPoseOffset, 1.0f - kUprightShrink);
  } else {
    const bool crouched = player->IsCrouched(true);
    const float rate = crouched ? kCrouchRate : kSneakRate;
    const float target = crouched ? kCrouchEyeHeight : kSneakEyeHeight;
    m_vPoseOffset.x *= 1.0f - rate;
    m_vPoseOffset.z *= 1.0f - rate;
    m_vPoseOffset.y += (target - m_vPoseOffset.y) * rate;
  }
  // The offset is added without being rotated by the body, so its y acts along the same axis as
  // the point's y, whatever way the player faces.
  ZVec3::AddTo(point, m_vPoseOffset);
}

void ZWQ3Camera1stPerson::GetMatrixAndPosition(ZMat3& matrix, ZVec3& position) {
  ZVelmor3* player = GetPlayer();
  if (!player) {
    // Hands back the transform the camera already has; if there is no camera geom either, the
    // outputs keep what the caller put in them.
    if (ZCAMERA* camera = GetCameraGeom()) camera->GetWorldTransform(matrix, position);
    return;
  }
  ZMat3 body;
  ZVec3 origin;
  player->ZGEOM::GetWorldTransform(body, origin);

  ZVec3 view;
  // Yaw is 0 because the body rotation supplies it in the next step. The call is virtual, which is
  // how a derived view can sway the picture without touching m_fAnglePitch.
  AnglesToDirection(view, 0.0f, m_fAnglePitch, 0.0f);
  ZMat3::RotateVec(view, view, body);
  // The angles start from +z, but the player's forward is -z, the way the eye leans below.
  // Reversing the vector also flips its height, so a positive pitch looks down here.
  ZVec3::Scale(view, -1.0f);
  ZMat3::SetFromDirection(matrix, &view, nullptr);

  // Capped on the downward side alone. At 50 degrees with a reach of 15, the eye gains about 9.6
  // in height and moves forward by about 11.5 + 15.3; a negative pitch moves it back instead.
  const float lean = std::min(m_fAnglePitch, kEyePitchLimit);
  const float reach = GetEyeReach();
  ZVec3 eye;
  GetEyePoint(eye);
  // The eye point is taken into the player's own frame, so that the drop, reach and lean follow
  // his facing, and is turned back into the world afterwards.
  ZVec3::Sub(eye, eye, origin);
  ZMat3::InvRotateVec(eye, eye, body);
  ZVec3::AddTo(eye, GetEyeDrop());
  eye.y += reach * std::cos(lean);
  eye.z -= reach * std::sin(lean);
  eye.z -= wq3firstperson::kEyeLean * std::sin(lean);
  ZMat3::RotateVec(position, eye, body);
  ZVec3::AddTo(position, origin);

  // Half the limit, 25 degrees down, gives 12.5. A level or raised view writes nothing here.
  if (lean > 0.0f) player->m_fPelvisBoneOffset = lean / kEyePitchLimit * kMaxPelvisOffset;
}

void ZWQ3Camera1stPerson::Enter() {
  using namespace wq3firstperson;
  if (m_bEntered || !s_pCamera) return;
  // Zeroed before GetMatrixAndPosition is called below, so the eye used for aiming is that of a
  // level view.
  m_fAnglePitch = 0.0f;
  const ZWQ3OldCameraData& old = s_pCamera->m_OldCameraData;
  ZMat3 matrix;
  ZVec3 eye;
  ZVelmor3* player = GetPlayer();
  if (old.m_eCameraMode != WQ3CAM_DIALOG && player) {
    // The player turns on the spot to face the point; the view then pitches toward it.
    ZMat3 body;
    ZVec3 origin;
    player->ZGEOM::GetWorldTransform(body, origin);
    ZVec3 away;
    ZVec3::Sub(away, old.m_vPos, old.m_vCurrentLookAtPoint);
    // Dropping the height leaves a pure heading, so the body turns without tilting. A point
    // straight above or below gives no heading, and the length test then keeps the body as it is.
    away.y = 0.0f;
    if (ZVec3::Length(away) > kSmallLength) {
      ZMat3::SetFromDirection(body, &away, nullptr);
      ZMat3::Orthonormalize(body);
      player->ZGEOM::SetWorldTransform(body, origin);
    }
    // Has to follow the turn, because the eye's position depends on the body's rotation.
    GetMatrixAndPosition(matrix, eye);
    ZVec3 toPoint;
    ZVec3::Sub(toPoint, old.m_vCurrentLookAtPoint, eye);
    if (ZVec3::Length(toPoint) > kSmallLength) {
      ZVec3::Normalize(toPoint);
      // The clamp keeps rounding in the normalized vector from leaving asin's domain. A y of -0.5
      // gives a pitch of about +0.52, 30 degrees down; the view's own limits are applied at the
      // next UpdateInput.
      m_fAnglePitch = -std::asin(std::clamp(toPoint.y, -1.0f, 1.0f));
      m_fAngleYaw = SafeAcos(toPoint.z);
    }
  } else {
    GetMatrixAndPosition(matrix, eye);
  }

  const float oldHeight = old.m_vPoseOffset.y;
  auto near = [&](float height) { return std::fabs(oldHeight - height) <= kHeightTolerance; };
  // The follow view settles at other heights than this one. An old height of -31 lies within 3 of
  // -32, so a crouched sneaker starts at -55 at once; an offset caught midway is taken over and
  // eased by ApplyPoseOffset. After modes other than these two, this object's own offset stays.
  if (old.m_eCameraMode == WQ3CAM_FOLLOW) {
    if (player && player->IsCrouchSneaking(true)) {
      const bool crouched = player->IsCrouched(true);
      if (crouched && near(kCrouchHeight))
        m_vPoseOffset = ZVec3{0.0f, kCrouchEyeHeight, 0.0f};
      else if (!crouched && near(kSneakHeight))
        m_vPoseOffset = ZVec3{0.0f, kSneakEyeHeight, 0.0f};
      else
        m_vPoseOffset = old.m_vPoseOffset;
    } else {
      m_vPoseOffset = near(0.0f) ? ZVec3{0.0f, 0.0f, 0.0f} : old.m_vPoseOffset;
    }
  } else if (old.m_eCameraMode == WQ3CAM_FIRSTPERSON) {
    m_vPoseOffset = old.m_vPoseOffset;
  }
  s_pCamera->PushFov(kFov);
  m_bEntered = true;
}

void ZWQ3Camera1stPerson::Exit() {
  // Only an entered view pushed a field of view: a stray exit pops nobody else's.
  if (m_bEntered && s_pCamera) s_pCamera->PopFov();
  m_bEntered = false;
}

// The nested sine stays within about 0.84, so the pitch moves by at most about 0.017 times the
// gain and the yaw by about 0.0034 times. The differing frequencies keep the two from moving in
// step. The phase is speed times absolute game time, so changing the speed during a view makes the
// sway jump.
void ZWQ3Camera1stPerson::AddHeldViewSway(float& yaw, float& pitch, float speed, float gain) {
  constexpr float kSwayYaw = 0.004f;
  constexpr float kSwayPitch = 0.02f;
  constexpr float kSwayYawFrequency = 1.13f;
  const float t = speed * float(SceneGameTime()) / 1024.0f;
  yaw += std::sin(std::sin(kSwayYawFrequency * t)) * gain * kSwayYaw;
  pitch += std::sin(std::sin(t)) * gain * kSwayPitch;
}

}  // namespace vq
