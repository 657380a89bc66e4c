/*
 * Works out flat directions, turns, animation event spans and level line tests for the movement
 * states derived from it. The direction tests drop the height part of their vectors and normalise
 * what is left through Flat, whose false result means there is no usable direction. Nothing is
 * stored here: player, view and camera are read afresh on each call, and results go back through
 * return values or reference arguments.
 */
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementBaseMove.h"

#include <algorithm>
#include <cmath>

#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace wq3basemove {

constexpr float kEpsilon = 1.0f / 8192.0f;
constexpr float kMinTurnStep = 0.5f;
// The cosine of about half a degree.
constexpr float kAlignedCos = 0.99996f;
constexpr float kCameraCos = 0.0871557f;  // 85 degrees
// The level's collision classes and the segment flags of a level query.
constexpr std::uint32_t kLastClass = 255;
constexpr std::uint32_t kSegmentFlags = 0x200002;

// The result is signed: it comes out negative when the event of `key` lies before the one of key
// 1.
int EventSpan(const Animation::Header* animation, int key) {
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  if (!animation || !db) return 0;
  int it1 = 0, itKey = 0;
  const int first = db->FindEvent(animation->m_EventOffset, 1, &it1);
  const int other = db->FindEvent(animation->m_EventOffset, key, &itKey);
  if (first < 0 || other < 0) return 0;
  return other - first;
}

// The flat, normalised part of `v`; false when it is shorter than epsilon.
bool Flat(ZVec3& out, const ZVec3& v) {
  out = ZVec3{v.x, 0.0f, v.z};
  const float length = ZVec3::Length(out);
  if (!(length > kEpsilon)) return false;
  ZVec3::Scale(out, 1.0f / length);
  return true;
}

}  // namespace wq3basemove

ZWQ3MovementBaseMove::ZWQ3MovementBaseMove(ZVelmor3* player, int movementId)
    : ZMovementBaseMove(player, movementId) {}

// The downcast holds because the constructor takes nothing but a ZVelmor3.
ZVelmor3& ZWQ3MovementBaseMove::GetVelmor() const { return *static_cast<ZVelmor3*>(m_pPlayer); }

void ZWQ3MovementBaseMove::AddHeadHeight(ZVec3& point) const {
  ZMat3 rotation;
  ZVec3 position;
  ZVelmor3& player = GetVelmor();
  player.GetViewTransform(rotation, position);
  ZVec3::AddScaledTo(point, rotation.row1, player.GetHeightOffset());
}

void ZWQ3MovementBaseMove::SubHeadHeight(ZVec3& point) const {
  ZMat3 rotation;
  ZVec3 position;
  ZVelmor3& player = GetVelmor();
  player.GetViewTransform(rotation, position);
  ZVec3::AddScaledTo(point, rotation.row1, -player.GetHeightOffset());
}

bool ZWQ3MovementBaseMove::SegmentHitsLevel(const ZVec3& from, const ZVec3& to) {
  ZVec3 delta;
  ZVec3::Sub(delta, to, from);
  ZCollisionHit hit{};
  return GetCollisionWorld().LineTest(0, from, delta, std::uint8_t(wq3basemove::kSegmentFlags & 0xff), 0,
                                      wq3basemove::kSegmentFlags, wq3basemove::kLastClass, hit);
}

int ZWQ3MovementBaseMove::EventSpan15(const Animation::Header* animation) {
  return wq3basemove::EventSpan(animation, 5);
}

int ZWQ3MovementBaseMove::EventSpan16(const Animation::Header* animation) {
  return wq3basemove::EventSpan(animation, 6);
}

void ZWQ3MovementBaseMove::TurnTowardMovement(ZMat3& rotation, const ZVec3& oldPosition,
                                              const ZVec3& newPosition) const {
  ZVec3 moved;
  ZVec3::Sub(moved, newPosition, oldPosition);
  moved.y = 0.0f;
  // Very short steps give no dependable direction, so the rotation stays as it was. It also means
  // Flat cannot fail on the step below.
  if (ZVec3::Length(moved) < wq3basemove::kMinTurnStep) return;
  ZVec3 step, desired, facing;
  wq3basemove::Flat(step, moved);
  ZVec3 wanted;
  GetVelmor().GetDesiredDirection(wanted);
  // A step within about half a degree of the desired direction leaves the rotation alone. Without
  // a desired direction the test is skipped and he still turns toward the step.
  if (wq3basemove::Flat(desired, wanted) && ZVec3::Dot(step, desired) >= wq3basemove::kAlignedCos) return;
  ZVec3 ahead;
  ZVec3::NegateTo(ahead, rotation.row0);
  if (!wq3basemove::Flat(facing, ahead)) return;
  // Rounding can push the dot product of two unit vectors just past 1, where acos would return
  // NaN.
  const float c = std::clamp(ZVec3::Dot(facing, step), -1.0f, 1.0f);
  // The sign picks the way round. Facing +z with a step along +x gives side 1 and a positive
  // angle, and at 90 degrees the formula below turns +z into +x.
  const float side = facing.z * step.x - facing.x * step.z;  // (facing x step).y
  // At 0.04 seconds a frame he turns 0.4 of the angle, 36 of 90 degrees; from 0.1 seconds on he
  // turns the whole of it.
  float angle = std::acos(c) * std::min(GetFrameTime() * 10.0f, 1.0f);
  if (side < 0.0f) angle = -angle;
  // The facing turned about the up axis by the share of the angle.
  const float ca = std::cos(angle), sa = std::sin(angle);
  ZVec3 turned{facing.x * ca + facing.z * sa, 0.0f, -facing.x * sa + facing.z * ca};
  ZVec3 row0;
  ZVec3::NegateTo(row0, turned);
  ZMat3::SetFromDirection(rotation, &row0, nullptr);
}

bool ZWQ3MovementBaseMove::ApproachTest(const ZVec3& point, float cosLimit, bool skipCamera) const {
  ZVelmor3& player = GetVelmor();
  if (!player.IsMovementFree()) return false;
  ZVec3 wanted, desired;
  player.GetDesiredDirection(wanted);
  if (!wq3basemove::Flat(desired, wanted)) return false;
  ZMat3 rotation;
  ZVec3 position;
  player.GetViewTransform(rotation, position);
  // Without a camera the mode is WQ3CAM_NONE, so the view test below is passed over.
  const std::int32_t mode = player.m_pCamera ? player.m_pCamera->GetCurrentMode() : WQ3CAM_NONE;
  if (!skipCamera && (mode == WQ3CAM_FIRSTPERSON || mode == WQ3CAM_SCOPE)) {
    // The first-person camera looks where the player's view looks.
    ZVec3 ahead, look;
    ZVec3::NegateTo(ahead, rotation.row0);
    if (!wq3basemove::Flat(look, ahead) || ZVec3::Dot(look, desired) < wq3basemove::kCameraCos) return false;
  }
  ZVec3 toPoint, way;
  ZVec3::Sub(toPoint, point, position);
  // A point straight above or below him has no flat direction and counts as not approached.
  if (!wq3basemove::Flat(way, toPoint)) return false;
  // Both vectors are flat units, so the dot product is the cosine of the angle between them: a
  // limit of 0.5 accepts 60 degrees to either side.
  return ZVec3::Dot(way, desired) >= cosLimit;
}

}  // namespace vq
