// Room for a case animation: before the player kneels to open or pack a sniper or flight case
// he needs a clear patch of floor behind him. The search tries eight directions around him,
// behind first; when the first clear one is not behind (or behind-right) he is turned so that
// his back is towards it, with the controls locked until EndGuidedTurn.
//
// A direction is clear when four horizontal lines across the patch (three at ankle height, one
// at knee height) meet nothing; the patch is kCaseWidth wide and reaches kCaseDepth (sniper
// case kSniperCaseDepth) out from his feet.
#include <cstdint>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace velmor3caseroom {

constexpr float kCaseWidth = 40.0f;
constexpr float kCaseDepth = 60.0f;
constexpr float kSniperCaseDepth = 55.0f;
constexpr float kLowLine = 7.0f;
constexpr float kHighLine = 32.0f;
// The ground probe: from this far above his origin, this far down.
constexpr float kGroundProbeAbove = 10.0f;
constexpr float kGroundProbeLength = 20.0f;
constexpr float kDiagonal = 0.70710678f;
// The directions in search order as (sideways, front-back) of his frame: behind (+z) first,
// then round by his right (+x).
constexpr float kDirections[ZVelmor3::kCaseDirections][2] = {
    {0.0f, 1.0f},        {kDiagonal, kDiagonal},   {1.0f, 0.0f},  {kDiagonal, -kDiagonal},
    {0.0f, -1.0f},       {-kDiagonal, -kDiagonal}, {-1.0f, 0.0f}, {-kDiagonal, kDiagonal},
};
// Directions from this index on turn him by his right; the others by his left.
constexpr int kFirstRightTurn = 5;
// Directions before this index need no turn.
constexpr int kFirstTurned = 2;

// A segment with the player's own record left out; true when it meets something.
bool Blocked(ZVelmor3& player, const ZVec3& start, const ZVec3& end) {
  ZVec3 delta;
  ZVec3::Sub(delta, end, start);
  ZBaseGeom* own = player.GetBaseGeom();
  const std::uint32_t ownFlags = own->m_Flags & 0xFFu;
  own->m_Flags &= ~0xFFu;  // a record with a clear low flag byte collides with nothing
  ZCollisionHit hit;
  const bool struck = GetCollisionWorld().LineTest(0, start, delta, 1, -1, 1, 1, hit);
  own->m_Flags |= ownFlags;
  return struck && hit.fraction < 1.0f;
}

}  // namespace velmor3caseroom

using namespace velmor3caseroom;

bool ZVelmor3::IsCaseDirectionClear(const ZVec3& origin, const ZVec3& out, float depth) {
  // Across the patch: sideways is the horizontal perpendicular of `out`.
  const ZVec3 side{-out.z, 0.0f, out.x};
  const float half = kCaseWidth * 0.5f;
  const struct {
    float height, across;  // across: the line's distance from the patch's near edge
  } kLines[] = {{kLowLine, depth * 0.25f}, {kLowLine, depth * 0.5f}, {kLowLine, depth}, {kHighLine, depth * 0.5f}};
  for (const auto& line : kLines) {
    ZVec3 centre = origin;
    centre.y += line.height;
    ZVec3::AddScaledTo(centre, out, line.across);
    ZVec3 a = centre, b = centre;
    ZVec3::AddScaledTo(a, side, -half);
    ZVec3::AddScaledTo(b, side, half);
    if (Blocked(*this, a, b)) return false;
  }
  return true;
}

bool ZVelmor3::MakeRoomForCase(bool sniperCase, bool worldAxes) {
  m_nCaseDirection = -1;
  if (IsInteractionBlocked() || m_rElevator != 0 || !IsOnGround() || (GetStateFlags() & kStateMovingGeomMask))
    return false;
  ZMat3 rotation;
  ZVec3 origin;
  m_pBaseGeom->GetWorldTransform(rotation, origin);
  const ZVec3 above{origin.x, origin.y + kGroundProbeAbove, origin.z};
  const ZVec3 below{origin.x, origin.y + kGroundProbeAbove - kGroundProbeLength, origin.z};
  if (!Blocked(*this, above, below)) return false;

  const float depth = sniperCase ? kSniperCaseDepth : kCaseDepth;
  if (worldAxes) ZMat3::SetIdentity(rotation);
  int found = -1;
  ZVec3 out;
  for (int i = 0; i < kCaseDirections && found < 0; ++i) {
    ZVec3 local{kDirections[i][0], 0.0f, kDirections[i][1]};
    ZVec3::RotateByMat3(local, rotation);
    local.y = 0.0f;
    if (ZVec3::Normalize(local) <= 0.0f) continue;
    if (IsCaseDirectionClear(origin, local, depth)) {
      found = i;
      out = local;
    }
  }
  if (found < 0) return worldAxes ? false : MakeRoomForCase(sniperCase, true);
  m_nCaseDirection = found;

  // His back towards the patch: the rotation's forward row (his back, +z) along it.
  const ZVec3 up{0.0f, 1.0f, 0.0f};
  ZMat3 facing;
  ZMat3::SetFromDirection(facing, &out, &up);
  if (m_bRifleCasePlacementPending) {
    PlaceParentAt(facing, origin);
    return true;
  }
  if (found < kFirstTurned && !worldAxes) {
    m_bGuidedTurnActive = true;
    m_bGuidedTurnKeepsControls = true;
    return true;
  }
  m_pGuidedTurnAnimation = found >= kFirstRightTurn ? "/Turn/Right_90" : "/Turn/Left_90";
  m_GuidedTurnTarget = facing;
  LockControls();
  m_bGuidedTurnActive = true;
  m_bGuidedTurnKeepsControls = false;
  // The guide-to-transform state turns him when it is registered.
  if (GetMovementModeById(kModeGuideToTransform)) SetMovementMode(kModeGuideToTransform);
  return true;
}

void ZVelmor3::EndGuidedTurn() {
  if (!m_bGuidedTurnActive) return;
  m_bGuidedTurnActive = false;
  m_pGuidedTurnAnimation = nullptr;
  StopAnimations(false);
  if (GetMovementModeId() == kModeGuideToTransform) SetMovementMode(kModeMove);
  if (!m_bGuidedTurnKeepsControls) UnlockControls();
  m_bGuidedTurnKeepsControls = false;
}

}  // namespace vq
