/*
 * Holds what the camera modes share: view angles, the eased pose offset, the eye point and the way
 * to the game camera. A mode usually asks GetEyePoint for its position, which finds the followed
 * geom and passes the point through the virtual ApplyPoseOffset, so the stance easing advances
 * once per request. Results reach the screen through ApplyToCameraGeom or the matrix a mode
 * returns. Everything depends on the static s_pCamera, and the helpers here test it for null
 * before using it.
 */
#include "velmor3/camera/ZWQ3CameraBase.h"

#include <iterator>

#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3CameraProperties.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementIds.h"

namespace vq {

// Shared by all modes, so the constructor that ran last decides its value; it is null until the
// first mode is made.
ZWQ3Camera* ZWQ3CameraBase::s_pCamera = nullptr;

void ZWQ3CameraBaseFunc::AnglesToDirection(ZVec3& out, float yaw, float pitch, float roll) {
  const ZVec3 forward{0.0f, 0.0f, 1.0f};
  // The roll is applied first, about the axis the start vector lies on, so it leaves the resulting
  // direction unchanged. Zero angles give (0, 0, 1).
  ZVec3::RotateEulerTo(out, forward, ZVec3{-pitch, -yaw, roll});
}

void ZWQ3CameraBaseFunc::GetDirection(ZVec3& out) { AnglesToDirection(out, m_fAngleYaw, m_fAnglePitch, m_fAngleRoll); }

// One body serves both Load and Save, which keeps the keys and their order the same in both
// directions.
static void SerializeAngles(ZWQ3CameraBaseFunc& mode, ISerializerStream* stream) {
  if (stream->Channel() != 1) return;
  SerializeKeyedFloat(*stream, "m_fAngleYaw", mode.m_fAngleYaw);
  SerializeKeyedFloat(*stream, "m_fAnglePitch", mode.m_fAnglePitch);
  SerializeKeyedFloat(*stream, "m_fAngleRoll", mode.m_fAngleRoll);
}

void ZWQ3CameraBaseFunc::Load(ISerializerStream* stream) { SerializeAngles(*this, stream); }

void ZWQ3CameraBaseFunc::Save(ISerializerStream* stream) { SerializeAngles(*this, stream); }

ZWQ3CameraBase::ZWQ3CameraBase(ZWQ3Camera* camera) { s_pCamera = camera; }

ZCAMERA* ZWQ3CameraBase::GetCameraGeom() { return s_pCamera ? s_pCamera->GetOwnerGeom() : nullptr; }

// Must read in the order Save writes: the keyed angles first, then the described properties.
void ZWQ3CameraBase::Load(ISerializerStream* stream) {
  ZWQ3CameraBaseFunc::Load(stream);
  RTP::cBase::Load(stream);
}

void ZWQ3CameraBase::Save(ISerializerStream* stream) {
  ZWQ3CameraBaseFunc::Save(stream);
  RTP::cBase::Save(stream);
}

namespace wq3camerabase {
using namespace wq3cameraprops;
// The angles are inherited from the second base class, yet their offsets are taken relative to
// ZWQ3CameraBase, like that of the pose offset.
const RTP::cProperty kProperties[] = {
    {"m_vPoseOffset", kSave, OffsetOf<ZWQ3CameraBase>(&ZWQ3CameraBase::m_vPoseOffset), Vec3Field, Vec3Field},
    {"m_fAngleYaw", kSave, OffsetOf<ZWQ3CameraBase>(&ZWQ3CameraBase::m_fAngleYaw), FloatField, FloatField},
    {"m_fAnglePitch", kSave, OffsetOf<ZWQ3CameraBase>(&ZWQ3CameraBase::m_fAnglePitch), FloatField, FloatField},
    {"m_fAngleRoll", kSave, OffsetOf<ZWQ3CameraBase>(&ZWQ3CameraBase::m_fAngleRoll), FloatField, FloatField},
};
}  // namespace wq3camerabase

const RTP::cDescriptor* ZWQ3CameraBase::GetPropertyDescriptor() const {
  // The null parent makes this the root of the descriptor chain that derived modes extend.
  static const RTP::cDescriptor descriptor{nullptr, wq3camerabase::kProperties,
                                           int(std::size(wq3camerabase::kProperties))};
  return &descriptor;
}

void ZWQ3CameraBase::ApplyPoseOffset(ZVec3& point) {
  const ZVelmor3* player = GetPlayer();
  if (!player) return;
  const std::int32_t mode = player->GetMovementModeId();
  // In other movement modes the point gets no offset, and the stored one is kept as it stands, so
  // easing later resumes from there.
  if (mode != wq3movement::kPrimaryMove && mode != wq3movement::kHumanShield) return;
  // The human-shield state that lowers the weapon to reload would hold the height at
  // kSneakHeight; until that state exists a held hostage changes nothing here.
  float target;
  // Tested before sneak-walking, so a player who is both gets the lower crouch height.
  if (player->IsCrouched(true)) {
    target = kCrouchHeight;
  } else if (player->IsSneakWalking(true)) {
    target = kSneakHeight;
  } else {
    // Standing up is gradual too: -32 becomes -30.72 after one call.
    if (m_vPoseOffset.x != 0.0f || m_vPoseOffset.y != 0.0f) ZVec3::Scale(m_vPoseOffset, 1.0f - kUprightDecay);
    ZVec3::AddTo(point, m_vPoseOffset);
    return;
  }
  m_vPoseOffset.x *= 1.0f - kPoseRate;
  m_vPoseOffset.z *= 1.0f - kPoseRate;
  // Covers a fortieth of the remaining distance: from 0 toward -32 the height goes to -0.8, then
  // to -1.58.
  m_vPoseOffset.y += (target - m_vPoseOffset.y) * kPoseRate;
  ZVec3::AddTo(point, m_vPoseOffset);
}

void ZWQ3CameraBase::GetEyePoint(ZVec3& out) {
  out = ZVec3{0.0f, 0.0f, 0.0f};
  ZGEOM* follow = s_pCamera ? GetFollowGeom() : nullptr;
  if (!follow) return;
  // A geom of another kind gives its origin as the eye point, and the pose offset is neither
  // applied nor eased. The check is also what makes the static_cast below valid.
  if (!follow->IsKindOf<ZIKLNKOBJ>()) {
    ZMat3 rotation;
    follow->GetWorldTransform(rotation, out);
    return;
  }
  static_cast<ZIKLNKOBJ*>(follow)->GetHeadHeightPoint(out);
  if (s_pCamera->GetCurrentMode() == WQ3CAM_FOLLOW) {
    ZMat3 rotation;
    ZVec3 origin;
    follow->GetWorldTransform(rotation, origin);
    // Lowered along the geom's own up row rather than the world's, so the drop tilts with the
    // geom.
    ZVec3::AddScaledTo(out, rotation.row1, -kFollowEyeDrop);
  }
  // Virtual, so a mode's own easing applies. Two requests for the eye point in one frame ease
  // twice.
  ApplyPoseOffset(out);
}

ZGEOM* ZWQ3CameraBase::GetFollowGeom() const {
  if (s_pCamera) {
    // An unset or unresolved reference falls through to the player.
    if (ZGEOM* geom = GetGeomFromRef(s_pCamera->GetFollowGeom())) return geom;
  }
  return GetPlayer();
}

ZVelmor3* ZWQ3CameraBase::GetPlayer() { return ZVelmor3::GetGamePlayer(); }

void ZWQ3CameraBase::GetLookInput(ZVec2& out) const {
  out = ZVec2{0.0f, 0.0f};
  const ZVelmor3* player = s_pCamera ? GetPlayer() : nullptr;
  if (!player) return;
  out = ZVec2{player->m_fTurnSpeedH, player->m_fTurnSpeedV};
}

// There is no length check here: `from` and `to` have to differ for the direction to mean
// anything.
void ZWQ3CameraBase::LookAt(ZMat3& out, const ZVec3& from, const ZVec3& to) {
  ZVec3 direction;
  ZVec3::Sub(direction, to, from);
  ZMat3::SetFromDirection(out, &direction, nullptr);
}

void ZWQ3CameraBase::ApplyToCameraGeom(const ZMat3& matrix, const ZVec3& position) {
  if (ZCAMERA* camera = GetCameraGeom()) camera->SetWorldTransform(matrix, position);
}

void ZWQ3CameraBase::LookAtFromGeom(const ZVec3& from, const ZVec3& to) {
  ZMat3 matrix;
  LookAt(matrix, from, to);
  ApplyToCameraGeom(matrix, from);
}

}  // namespace vq
