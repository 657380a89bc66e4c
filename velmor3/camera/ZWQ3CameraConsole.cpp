/*
 * Computes a third-person view that orbits a pivot near the player's eye. For each view,
 * GetMatrixAndPosition runs a fixed chain: input turns the angles, ComputePivot places the pivot
 * with them, ComputeCameraPosition smooths its height and backs away from it, and m_Coli shortens
 * that distance where the level is in the way. Offsets, blend and follow distance are members that
 * ease toward their targets from call to call. Enter picks the starting angles by the mode that
 * was left, then prepares the pivot and spring. Two small stacks hold temporary distances and
 * offset scales above a first entry that is not popped.
 */
#include "velmor3/camera/ZWQ3CameraConsole.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/actions/ZLnkAction.h"
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/zstdlib/math/ZMath.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3CameraProperties.h"
#include "velmor3/camera/ZWQ3LevelCamAngles.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementIds.h"
#include "velmor3/levelcontrol/ZProfileData.h"

namespace vq {

namespace wq3console {

constexpr std::int32_t kThrowActionId = 0x10000004;
// The ledge movement's status while it hands the player over to a pipe.
constexpr std::int32_t kLedgeStatusToPipe = 9;
// The player's geom-record flag that his own collision answers to.
constexpr std::uint32_t kPlayerCollisionFlag = 0x2;
constexpr std::uint32_t kLevelMask = 255;

// `value` moved toward `target` by at most `step`, without passing it.
float MoveToward(float value, float target, float step) {
  // Expects a step of 0 or more. From 0 toward 1, a step of 0.25 gives 0.25 and a step of 3 gives
  // 1.
  if (value < target) return std::min(value + step, target);
  return std::max(value - step, target);
}

bool IsHoldingWeapon(ZVelmor3& player) { return player.GetRightHandWeapon() || player.GetLeftHandWeapon(); }

bool IsThrowRunning(const ZVelmor3& player) {
  const ZLnkActionQueue* queue = player.GetActionQueue();
  const ZLnkAction* action = queue ? queue->GetCurrentAction() : nullptr;
  return action && action->GetActionId() == kThrowActionId;
}

// The ledge movement's status; the ledge state keeps none of its own yet.
std::int32_t LedgeStatus(const ZVelmor3& /*player*/) { return 0; }

void ObjectField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ZSerializable& member = *p.Member<ZSerializable>(object);
  // EndField is called even when BeginField finds no field, so the two calls stay paired.
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldObject)) stream->SerializeObject(member);
  stream->EndField(kFieldObject);
}

template <int N>
void FloatArrayField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  // Handles all N floats whatever the stack's count is, so entries above the count are stored too.
  stream->SerializeFloatArray(stream->GetKeyId(p.name), p.Member<float>(object), N);
}

}  // namespace wq3console

// The radius is not among the properties ZWQ3CameraColi saves, so it has to be set here.
ZWQ3CameraConsole::ZWQ3CameraConsole(ZWQ3Camera* camera) : ZWQ3CameraBase(camera) { m_Coli.m_fRadius = kCollisionRadius; }

namespace wq3console {
using namespace wq3cameraprops;
using C = ZWQ3CameraConsole;
constexpr int N = ZWQ3CameraConsole::kStackCapacity;
// The eased values are saved along with the stacks, so a loaded view goes on from the middle of a
// move instead of starting it again.
const RTP::cProperty kProperties[] = {
    {"m_Coli", kSave, OffsetOf<C>(&C::m_Coli), ObjectField, ObjectField},
    {"m_Spring", kSave, OffsetOf<C>(&C::m_Spring), ObjectField, ObjectField},
    {"m_vPivot", kSave, OffsetOf<C>(&C::m_vPivot), Vec3Field, Vec3Field},
    {"m_vClimbOffset", kSave, OffsetOf<C>(&C::m_vClimbOffset), Vec3Field, Vec3Field},
    {"m_fHeightOffset", kSave, OffsetOf<C>(&C::m_fHeightOffset), FloatField, FloatField},
    {"m_fSideOffset", kSave, OffsetOf<C>(&C::m_fSideOffset), FloatField, FloatField},
    {"m_fOffsetScale", kSave, OffsetOf<C>(&C::m_fOffsetScale), FloatField, FloatField},
    {"m_fFollowDistance", kSave, OffsetOf<C>(&C::m_fFollowDistance), FloatField, FloatField},
    {"m_fClimbBlend", kSave, OffsetOf<C>(&C::m_fClimbBlend), FloatField, FloatField},
    {"m_bSoftFollow", kSave, OffsetOf<C>(&C::m_bSoftFollow), BoolField, BoolField},
    {"m_bEntered", kSave, OffsetOf<C>(&C::m_bEntered), BoolField, BoolField},
    {"m_nOffsetScaleCount", kSave, OffsetOf<C>(&C::m_nOffsetScaleCount), IntField, IntField},
    {"m_aOffsetScaleStack", kSave, OffsetOf<C>(&C::m_aOffsetScaleStack), FloatArrayField<N>, FloatArrayField<N>},
    {"m_nDistanceCount", kSave, OffsetOf<C>(&C::m_nDistanceCount), IntField, IntField},
    {"m_aDistanceStack", kSave, OffsetOf<C>(&C::m_aDistanceStack), FloatArrayField<N>, FloatArrayField<N>},
};
}  // namespace wq3console

const RTP::cDescriptor* ZWQ3CameraConsole::GetPropertyDescriptor() const {
  static const RTP::cDescriptor descriptor{ZWQ3CameraBase::GetPropertyDescriptor(), wq3console::kProperties,
                                           int(std::size(wq3console::kProperties))};
  return &descriptor;
}

void ZWQ3CameraConsole::Load(ISerializerStream* stream) {
  // Runs first because the checks below look at the counts as loaded. A count of 0 or 6, for
  // example, becomes 1 with the default value in entry 0.
  ZWQ3CameraBase::Load(stream);
  // A count outside 1..5 would index past the stack; such a stack starts over.
  if (m_nOffsetScaleCount < 1 || m_nOffsetScaleCount > kStackCapacity) {
    Log("ZWQ3CameraConsole: saved offset-scale stack of %d entries; loads as its first entry\n",
        int(m_nOffsetScaleCount));
    m_nOffsetScaleCount = 1;
    m_aOffsetScaleStack[0] = kDefaultOffsetScale;
  }
  if (m_nDistanceCount < 1 || m_nDistanceCount > kStackCapacity) {
    Log("ZWQ3CameraConsole: saved distance stack of %d entries; loads as its first entry\n", int(m_nDistanceCount));
    m_nDistanceCount = 1;
    m_aDistanceStack[0] = kDefaultDistance;
  }
}

// --- Stacks

static bool PushEntry(std::int32_t& count, float* stack, float value, const char* what) {
  // A refused push adds nothing, so the caller must not pop for it: that pop would remove an entry
  // belonging to someone else. Pops name no value, so pushes and pops have to nest.
  if (count >= ZWQ3CameraConsole::kStackCapacity) {
    Log("ZWQ3CameraConsole: %s stack full (%d entries); push of %g refused\n", what, int(count), double(value));
    return false;
  }
  stack[count++] = value;
  return true;
}

static bool PopEntry(std::int32_t& count, const char* what) {
  // Entry 0 is the value used when nothing is pushed, so the count stays at 1 or more.
  if (count <= 1) {
    Log("ZWQ3CameraConsole: pop of the %s stack's first entry refused\n", what);
    return false;
  }
  --count;
  return true;
}

bool ZWQ3CameraConsole::PushDistance(float distance) {
  return PushEntry(m_nDistanceCount, m_aDistanceStack, distance, "distance");
}
bool ZWQ3CameraConsole::PopDistance() { return PopEntry(m_nDistanceCount, "distance"); }
bool ZWQ3CameraConsole::PushOffsetScale(float scale) {
  return PushEntry(m_nOffsetScaleCount, m_aOffsetScaleStack, scale, "offset-scale");
}
bool ZWQ3CameraConsole::PopOffsetScale() { return PopEntry(m_nOffsetScaleCount, "offset-scale"); }

// --- A frame

void ZWQ3CameraConsole::UpdateInput() {
  ZVec2 look;
  GetLookInput(look);
  m_fAngleYaw -= look.x * kLookFactor;
  m_fAnglePitch += look.y * kLookFactor;
  const ZVelmor3* player = GetPlayer();
  const bool hostage = player && player->m_pHostage;
  m_fAnglePitch = hostage ? std::clamp(m_fAnglePitch, kHostagePitchMin, kHostagePitchMax)
                          : std::clamp(m_fAnglePitch, kPitchMin, kPitchMax);
  // One turn is added or taken off at most, which is enough while a single look input turns less
  // than a full circle. A yaw of 6.4 becomes about 0.117.
  if (m_fAngleYaw > kTwoPi) m_fAngleYaw -= kTwoPi;
  if (m_fAngleYaw < 0.0f) m_fAngleYaw += kTwoPi;
}

// Eases the offsets, builds the wanted pivot from the eye point and then pulls it back if the
// level lies between. Without a player the frame time is 0, so every eased value holds still. The
// side offset uses the yaw, so the angles must be up to date before the call.
void ZWQ3CameraConsole::ComputePivot() {
  ZVelmor3* player = GetPlayer();
  const float dt = player ? player->GetEngineFrameTime() : 0.0f;

  // 1-3. The climb offset and its blend, the offset in world.
  float blendTarget = 0.0f;
  const std::int32_t mode = player ? player->GetMovementModeId() : 0;
  switch (mode) {
    case wq3movement::kClimbWall:
    case wq3movement::kScaleWall:
    case wq3movement::kClimbLadder:
    case wq3movement::kClimbDrainPipe:
    case wq3movement::kJumpBalcony:
      m_vClimbOffset = kClimbOffset;
      blendTarget = 1.0f;
      break;
    case wq3movement::kHugWall:
      m_vClimbOffset = wq3console::LedgeStatus(*player) == wq3console::kLedgeStatusToPipe ? kLedgeToPipeOffset
                                                                                          : kLedgeOffset;
      blendTarget = 1.0f;
      break;
    default:
      break;
  }
  // Other movement modes leave m_vClimbOffset as it was and only lower the blend target, so the
  // pivot glides away from the last climb point instead of jumping.
  m_fClimbBlend = wq3console::MoveToward(m_fClimbBlend, blendTarget, kClimbBlendRate * dt);
  ZVec3 climbWorld{0.0f, 0.0f, 0.0f};
  if (player) {
    ZMat3 rotation;
    ZVec3 origin;
    // The qualified call runs ZGEOM's own version and bypasses virtual dispatch.
    player->ZGEOM::GetWorldTransform(rotation, origin);
    ZMat3::RotateVec(climbWorld, m_vClimbOffset, rotation);
    ZVec3::AddTo(climbWorld, origin);
  }

  // 4-5. Offset scale, height and side offsets.
  const float scaleTarget = GetTargetOffsetScale();
  // The step shrinks with the gap, so the scale eases out: with a gap of 1 and a frame of 0.1
  // seconds it moves 0.2, with 0.8 left it moves 0.16. From half a second per frame it lands on
  // the target.
  m_fOffsetScale = wq3console::MoveToward(m_fOffsetScale, scaleTarget, dt * std::fabs(scaleTarget - m_fOffsetScale) * 2.0f);
  // A running throw counts as armed even with both hands empty, so the offsets do not swing back
  // in the middle of it.
  const bool armed = player && (wq3console::IsHoldingWeapon(*player) || wq3console::IsThrowRunning(*player));
  m_fHeightOffset = wq3console::MoveToward(m_fHeightOffset, armed ? kWeaponHeightOffset : kHeightOffset, kOffsetSpeed * dt);
  m_fSideOffset = wq3console::MoveToward(m_fSideOffset, armed ? kWeaponSideOffset : kSideOffset, kOffsetSpeed * dt);

  // 6-8. The eye point, offset beside and below it, blended toward the climb offset.
  ZVec3 eye;
  GetEyePoint(eye);
  const float side = m_fSideOffset * m_fOffsetScale;
  ZVec3 target{eye.x - std::cos(m_fAngleYaw) * side, eye.y - m_fHeightOffset * m_fOffsetScale,
               eye.z - std::sin(m_fAngleYaw) * side};
  ApplyPoseOffset(target);
  ZVec3 toClimb;
  ZVec3::Sub(toClimb, climbWorld, target);
  // At blend 0 the target stays beside the eye, at 1 it is the climb point, and at 0.25 it has
  // gone a quarter of the way.
  ZVec3::AddScaledTo(target, toClimb, m_fClimbBlend);

  // 9. Keep the pivot on the eye's side of the level, a little short of what it hits.
  ZVec3 direction;
  ZVec3::Sub(direction, target, eye);
  const float length = ZVec3::Normalize(direction);
  if (length > kSmallLength) {
    // The test reaches past the target, so a wall just behind it pulls the pivot back as well. Say
    // the length is 40 and the extra 5: a hit at fraction 0.6 of the 45 is 27 from the eye, and
    // the pivot goes to 22.
    const float reach = length + kPivotTestExtra;
    ZVec3 segment;
    ZVec3::ScaleTo(segment, direction, reach);
    ZBaseGeom* record = player ? player->GetBaseGeom() : nullptr;
    const bool cleared = record && (record->GetFlags() & wq3console::kPlayerCollisionFlag);
    // The player's own collision is switched off so that the line from his eye does not hit him.
    // It must come back right after the test, and only if it was on before.
    if (cleared) record->ChangeFlags(0, wq3console::kPlayerCollisionFlag);
    ZCollisionHit hit{};
    const bool blocked = GetCollisionWorld().LineTest(0, eye, segment, 1, int(wq3console::kLevelMask), 1, 1, hit);
    if (cleared) record->ChangeFlags(wq3console::kPlayerCollisionFlag, 0);
    if (blocked) ZVec3::AddScaled(target, eye, direction, reach * hit.fraction - kPivotTestExtra);
  }
  m_vPivot = target;
}

void ZWQ3CameraConsole::ComputeCameraPosition(ZVec3& pivot, ZVec3& camera) {
  pivot = m_vPivot;
  // Set on each call, so a change of m_bSoftFollow takes effect with the next view.
  m_Spring.m_fStiffness = m_bSoftFollow ? kSoftStiffness : kStiffness;
  m_Spring.m_fDamping = 0.0f;
  ZVec3 smoothed = pivot;
  m_Spring.Update(smoothed);
  // The spring smooths the height only, never more than kMaxHeightLag below the pivot and
  // never above it; x and z follow the player at once.
  if (smoothed.y < pivot.y - kMaxHeightLag) {
    smoothed.y = pivot.y - kMaxHeightLag;
    // The limit is written back into the spring too, so that its next update starts from the
    // height shown and not from one further behind.
    m_Spring.m_vPosition.y = smoothed.y;
  } else if (smoothed.y > pivot.y) {
    // A falling pivot is therefore followed at once, while a rising one is followed with a lag.
    smoothed.y = pivot.y;
    m_Spring.m_vPosition.y = smoothed.y;
  }
  pivot.y = smoothed.y;

  ZVec3 direction;
  AnglesToDirection(direction, m_fAngleYaw, m_fAnglePitch, 0.0f);
  const float target = GetTargetDistance();
  // The step is relative to the distance, so it slows down near the target; at distance 0 it
  // is the largest step.
  const float gap = std::fabs(target - m_fFollowDistance);
  // The test for 0 also avoids a division by zero. At distance 200 with target 300 the step is 2 x
  // 100 / 200 = 1, unless kMaxDistanceStep is smaller.
  const float step = m_fFollowDistance > 0.0f ? std::min(kMaxDistanceStep, 2.0f * gap / m_fFollowDistance)
                                              : kMaxDistanceStep;
  m_fFollowDistance = wq3console::MoveToward(m_fFollowDistance, target, step);
  ZVec3::AddScaled(camera, pivot, direction, m_fFollowDistance);
}

void ZWQ3CameraConsole::GetMatrixAndPosition(ZMat3& matrix, ZVec3& position) {
  // Without a follow geom both outputs are left untouched, so the caller must have filled them
  // beforehand.
  if (!GetFollowGeom()) return;
  UpdateInput();
  ComputePivot();
  ZVec3 pivot, camera;
  ComputeCameraPosition(pivot, camera);
  if (m_Coli.Collide(pivot, camera)) {
    ZVec3 away;
    ZVec3::Sub(away, camera, pivot);
    ZVec3::Normalize(away);
    // Only this view's position is pulled in. m_fFollowDistance keeps its value, so the camera is
    // back at its full distance as soon as the rays are clear.
    ZVec3::AddScaled(camera, pivot, away, m_Coli.GetPulledInDistance());
  }
  position = camera;
  ZVec3 look;
  ZVec3::Sub(look, pivot, camera);
  ZMat3::SetFromDirection(matrix, &look, nullptr);
}

// --- Entering

void ZWQ3CameraConsole::PlaceBehindFollowGeom() {
  // The pitch is set before the check, so it changes even without a follow geom, while the yaw
  // then stays as it was.
  m_fAnglePitch = kBehindPitch;
  ZGEOM* follow = GetFollowGeom();
  if (!follow) return;
  ZMat3 rotation;
  ZVec3 origin;
  follow->GetWorldTransform(rotation, origin);
  const ZVec3& f = rotation.row0;
  m_fAngleYaw = Angle2D(f.z, -f.x);
  ZVelmor3* player = GetPlayer();
  if (!player || player->GetMovementModeId() != wq3movement::kClimbThroughWindow) return;
  // Climbing through a window: from its far side the camera starts the other way round,
  // otherwise lower behind him.
  if (player->m_bWindowFromOtherSide) {
    // Both arguments are negated, which turns the yaw by half a circle. The player's flag is used
    // up here, so it affects one entry only.
    m_fAngleYaw = Angle2D(-f.z, f.x);
    player->m_bWindowFromOtherSide = 0;
  } else {
    m_fAnglePitch = kWindowPitch;
  }
}

// Changes the angles only when it returns true, so the caller can fall back on another placement.
// The entry holds degrees: a yaw of 90 is stored as about 1.571.
bool ZWQ3CameraConsole::TakeMissionStartAngles() {
  ZCAMERA* camera = GetCameraGeom();
  auto* angles = camera ? dynamic_cast<ZWQ3LevelCamAngles*>(camera->GetEventByName("ZWQ3LevelCamAngles")) : nullptr;
  if (!angles) return false;
  const ZWQ3LevelCamAngles::Entry* entry = angles->FindEntry(ZProfileData::GetCurrentMissionName());
  if (!entry || !entry->bEnabled) return false;
  m_fAnglePitch = entry->fPitch * kDegToRad;
  m_fAngleYaw = entry->fYaw * kDegToRad;
  return true;
}

void ZWQ3CameraConsole::Enter() {
  // m_bEntered is saved, so entering again after a load keeps the loaded angles and pivot instead
  // of choosing new ones.
  if (m_bEntered) return;
  const ZWQ3OldCameraData* old = s_pCamera ? &s_pCamera->m_OldCameraData : nullptr;
  // Without old camera data the mode counts as none, so the branches below that read through old
  // are reached only when it is not null.
  const std::int32_t left = old ? old->m_eCameraMode : WQ3CAM_NONE;
  ZVelmor3* player = GetPlayer();
  switch (left) {
    case WQ3CAM_NONE:
      if (player) {
        player->m_fTurnSpeedH = 0.0f;
        player->m_fTurnSpeedV = 0.0f;
      }
      if (!TakeMissionStartAngles()) PlaceBehindFollowGeom();
      break;
    case WQ3CAM_HIDINGPLACE:
    case WQ3CAM_POSITIONAL:
    case WQ3CAM_DIALOG:
      PlaceBehindFollowGeom();
      break;
    case WQ3CAM_FOLLOW:
      m_fAngleYaw = old->m_fAngleYaw;
      m_fAnglePitch = old->m_fAnglePitch;
      m_fAngleRoll = old->m_fAngleRoll;
      break;
    default: {
      if (player) player->FacePoint(old->m_vCurrentLookAtPoint);
      ZVec3 d;
      ZVec3::Sub(d, old->m_vCurrentLookAtPoint, m_vPivot);
      ZVec3::Normalize(d);
      // Rounding can leave a normalised component slightly beyond 1, where asin gives NaN, so the
      // ends are handled apart. A d.y of 0.5 gives a pitch of about -0.524. UpdateInput clamps the
      // result before the next view.
      m_fAnglePitch = d.y >= 1.0f ? -kHalfPi : d.y <= -1.0f ? kHalfPi : -std::asin(d.y);
      m_fAngleYaw = Angle2D(-d.z, d.x);
      break;
    }
  }
  if (left == WQ3CAM_FIRSTPERSON || left == WQ3CAM_SCOPE || left == WQ3CAM_BINOCULARS) {
    // The pose offset carries over from the first-person views. A crouched player whose offset is
    // still near the first-person height gets the crouch height instead.
    m_vPoseOffset = old->m_vPoseOffset;
    if (player && player->IsCrouched(true) &&
        std::fabs(m_vPoseOffset.y - kFirstPersonHeight) <= kFirstPersonHeightTolerance)
      m_vPoseOffset.y = ZWQ3CameraBase::kCrouchHeight;
  }
  // Comes after the angles are chosen, because the side offset depends on the yaw.
  ComputePivot();
  // The spring starts on the new pivot, so the height does not drift in from wherever this mode
  // was last used. Coming from the follow camera, the spring keeps its state.
  if (left != WQ3CAM_FOLLOW) {
    m_Spring.m_vPosition = m_vPivot;
    m_Spring.ResetTime();
  }
  m_bEntered = true;
}

}  // namespace vq
