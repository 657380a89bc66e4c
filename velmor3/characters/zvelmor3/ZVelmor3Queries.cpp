// The small questions other parts of the game ask the player (is he busy, reloading, may he
// toggle the view, may damage interrupt him) and the small services he offers them (the
// forced transform, cancelling his actions, the drag leash, the room to fall forward, his
// render queries).
//
// "Runs" means the action is running or waits in his queue; "the current action" is the one
// running now.
#include <cmath>
#include <cstdint>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/actions/ZAction.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsextend/ik/ZCTRLIKLNKOBJ.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZGui.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace velmor3queries {

constexpr std::int32_t kActPickLock = 0x10000005;
constexpr std::int32_t kActThrow = 0x10000004;
constexpr std::int32_t kActPlayer7 = 0x10000007;
// Player actions during which he counts as busy (besides the item actions 3 to 11).
constexpr std::int32_t kBusyActions[] = {0x1000001E, 0x1000001F, 0x10000020, 0x10000021, 0x1000000F};
constexpr std::int32_t kCloseCombatActions[] = {0x10000006, 0x10000010, 0x10000011, 0x10000015,
                                                0x10000016, 0x10000017, 0x10000040, 0x10000045};
// Player actions damage does not interrupt.
constexpr std::int32_t kUninterruptibleActions[] = {0x10000009, 0x10000014, 0x1000001A,
                                                    0x1000001B, 0x10000022, 0x10000044};
// Offer operation that stands for no operation besides 0.
constexpr std::int32_t kNoOperation = -12;

// Falling forward: the body lands on these points of the player's frame (sideways, front-back;
// front is -z), probed from 50 above his origin 75 down.
constexpr float kFallPoints[5][2] = {{60.0f, 0.0f}, {30.0f, -140.0f}, {-30.0f, -140.0f}, {-60.0f, 0.0f},
                                     {0.0f, -70.0f}};
constexpr float kFallProbeHeight = 50.0f;
constexpr float kFallProbeDepth = 75.0f;
constexpr float kFallGroundTolerance = 10.0f;

template <std::size_t N>
bool IsOneOf(std::int32_t id, const std::int32_t (&ids)[N]) {
  for (std::int32_t candidate : ids)
    if (candidate == id) return true;
  return false;
}

// The segment with the player's own record left out of the world; true when it hits
// something, `hit` then holding the hit.
bool SegmentHits(ZVelmor3& player, const ZVec3& start, const ZVec3& end, ZCollisionHit& hit) {
  ZVec3 delta;
  ZVec3::Sub(delta, end, start);
  ZBaseGeom* own = player.GetBaseGeom();
  const std::uint32_t ownFlags = own->m_Flags & 0xFFu;
  own->m_Flags &= ~0xFFu;  // a record with a clear low flag byte collides with nothing
  hit = ZCollisionHit{};
  const bool struck = GetCollisionWorld().LineTest(0, start, delta, 1, -1, 1, 1, hit);
  own->m_Flags |= ownFlags;
  return struck && hit.fraction < 1.0f;
}

}  // namespace velmor3queries

using namespace velmor3queries;

bool ZVelmor3::IsHumanShieldAiming() { return m_pHostage != nullptr && m_bShieldAim; }

bool ZVelmor3::IsValidInteractionTarget(ZGEOM* geom) {
  if (!geom || !geom->IsKindOf<ZWQ3Actor>()) return false;
  return static_cast<ZWQ3Actor*>(geom)->m_nInteractionBlock == 0;
}

bool ZVelmor3::IsPickLockRunning() const { return IsActionActive(kActPickLock); }

bool ZVelmor3::IsBusyWithAction() const {
  for (std::int32_t id = kActPickupLeft; id <= kActSwap; ++id)
    if (IsActionActive(id)) return true;
  for (std::int32_t id : kBusyActions)
    if (IsActionActive(id)) return true;
  return false;
}

bool ZVelmor3::IsThrowRunning() const { return GetCurrentActionId() == kActThrow; }

bool ZVelmor3::IsPlayerAction7Running() const { return GetCurrentActionId() == kActPlayer7; }

bool ZVelmor3::IsCloseCombatActionRunning() const { return IsOneOf(GetCurrentActionId(), kCloseCombatActions); }

bool ZVelmor3::IsReloadActionRunning() const {
  const std::int32_t id = GetCurrentActionId();
  return id == kActReloadLeft || id == kActReloadRight;
}

bool ZVelmor3::IsStartingToMove() const {
  if (!IsGameControllerMode()) return !m_bIsInMotion && (GetStateFlags() & kStateInMotion) != 0;
  // Newest first: a frame with movement right after one without.
  for (int i = 0; i + 1 < kHistoryLength; ++i)
    if ((m_aStateHistory[i] & kStateInMotion) && !(m_aStateHistory[i + 1] & kStateInMotion)) return true;
  return false;
}

bool ZVelmor3::IsSitting(const ZWQ3Actor* actor) {
  return actor && (actor->m_eBodyPosition == 1 || actor->m_eBodyPosition == 2);
}

bool ZVelmor3::CanDamageInterrupt() {
  const std::int32_t id = GetCurrentActionId();
  if (id == 0) {
    const std::int32_t mode = GetMovementModeId();
    return !(mode == 10 || (mode >= 12 && mode <= 15) || mode == kModeLadder || mode == kModeDrainPipe);
  }
  if (id == kActPickLock) {
    GetActionDispatcher()->CancelAction();
    return true;
  }
  return !IsOneOf(id, kUninterruptibleActions);
}

std::int32_t ZVelmor3::UseOfferedAction(ZAction* offer) {
  if (!offer) return 0;
  const std::int32_t operation = std::int32_t(offer->m_eType);
  if (operation == 0 || operation == kNoOperation) return 0;
  return UseGeomAction(offer) ? 1 : 0;
}

void ZVelmor3::SetForcedTransform(const ZMat3& rotation, const ZVec3& position) {
  m_bHasForcedTransform = true;
  m_ForcedTransform.rotation = rotation;
  m_ForcedTransform.position = position;
}

void ZVelmor3::CancelQueuedActions() {
  if (m_pActionQueue) m_pActionQueue->Clear();
}

bool ZVelmor3::HasRoomToFallForward() {
  ZMat3 rotation;
  ZVec3 origin;
  m_pBaseGeom->GetWorldTransform(rotation, origin);
  ZVec3 points[5];
  for (int i = 0; i < 5; ++i) {
    // Sideways along the right row, front-back along the forward row.
    ZVec3 local{kFallPoints[i][0], kFallProbeHeight, kFallPoints[i][1]};
    ZVec3::RotateByMat3(local, rotation);
    ZVec3::Add(points[i], origin, local);
  }
  ZCollisionHit hit;
  for (const ZVec3& point : points) {
    const ZVec3 below{point.x, point.y - kFallProbeDepth, point.z};
    if (!SegmentHits(*this, point, below, hit)) return false;
    if (std::fabs(hit.point.y - origin.y) > kFallGroundTolerance) return false;
  }
  // Nothing stands between where the body lands: from the first point to the third and from
  // the second to the fourth.
  if (SegmentHits(*this, points[0], points[2], hit)) return false;
  if (SegmentHits(*this, points[1], points[3], hit)) return false;
  return true;
}

void ZVelmor3::CheckDragDistance() {
  if (!(GetStateFlags() & kStateDragging)) return;
  ZGEOM* body = GetGeomFromRef(GetDraggedBody());
  if (!body) return;
  // The body is dragged by its upper part: its head bone where it has a skeleton.
  ZVec3 held;
  if (body->IsKindOf<ZCTRLIKLNKOBJ>())
    static_cast<ZCTRLIKLNKOBJ*>(body)->GetHeadPosition(held);
  else
    body->GetWorldPosition(held);
  ZVec3 origin;
  GetWorldPosition(origin);
  const ZWQ3GameData* game = ZWQ3GameData::Get();
  const bool menu = game && game->m_pGui && game->m_pGui->IsInMenuMode();
  const float leash = menu ? kDragLeashMenu : kDragLeash;
  if (ZVec3::DistanceSq(held, origin) > leash * leash) EndDrag(nullptr);
}

bool ZVelmor3::RenderQuery58(std::uint32_t levelMask, std::uint32_t argument) {
  if (!m_bShown) return true;
  if (!m_bFirstPersonPrepared) return (levelMask & 0x1u) == 0;
  if (argument) return (levelMask & 0x80u) == 0;
  return RenderQuery59(levelMask);
}

bool ZVelmor3::RenderQuery59(std::uint32_t levelMask) {
  if (m_nStanceFlags & kStanceHidden) return true;
  return (levelMask & 0x1u) == 0;
}

}  // namespace vq
