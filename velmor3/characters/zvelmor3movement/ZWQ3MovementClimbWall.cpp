/*
 * Moves the player over the face of a fence, sideways and diagonally as well as up and down, and
 * takes him on and off it at the ground, the roof and neighbouring guides. IsActive looks for a
 * fence and begins the climb through StartClimb; a ledge begins it through StartFromLedge, and
 * Enter then sets up the player and camera. Move picks the step for the current climb status, and
 * ClimbStep gets its direction from GetMovementInput. SelectAnimation runs after Move, since it
 * turns the distance Move left in m_fClimbed into animation phase. The active guide is shared with
 * the other guide movements, so releasing it or switching it is what ends or hands over a climb.
 * ResolveAnimationIds has to run before a start, because StartClimb refuses one without its
 * animation.
 */
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementClimbWall.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsextend/player/ZMovementFlags.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "velmor3/background/guides/MovementGuideCandidates.h"
#include "velmor3/background/guides/ZWQ3VelmorMovementGuide.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementHugWall.h"

namespace vq {

namespace climbwall {

constexpr float kFramesPerSecond = 25.0f;
// Turns an entry's speed into a step per 1/25 second. A speed of 2 gives a step of 4.8, which
// ClimbStep scales to 120 units per second.
constexpr float kTicksPerFrame = 2.4f;
// Speeds, input directions and strides up to this count as zero, which also keeps the divisions by
// length and stride away from zero.
constexpr float kEpsilon = 1.0f / 8192.0f;
constexpr std::uint32_t kUpInput = 0x1;
// Only read together with kUpInput: both bits mean down, kUpInput alone means up.
constexpr std::uint32_t kBackward = 0x4;
constexpr std::uint32_t kLeftInput = 0x8;
constexpr std::uint32_t kRightInput = 0x10;
// The level's collision categories the probes see: the ground one stands on, or everything.
constexpr std::uint32_t kGroundClasses = 0x3F;
constexpr std::uint32_t kAllClasses = 0xFF;
// Both faces, the rooms and the moving geoms.
constexpr std::uint32_t kSegmentFlags = 0x200002;

// The share (0..1) of the segment from `start` over `delta` at which it meets the level; 1
// for none.
float HitShare(const ZVec3& start, const ZVec3& delta, std::uint32_t classes) {
  // The fraction is clamped so that callers can multiply it by the probe's length without leaving
  // the segment.
  ZCollisionHit hit{};
  if (!GetCollisionWorld().LineTest(0, start, delta, 1, int(classes), kSegmentFlags, 1, hit)) return 1.0f;
  return std::clamp(hit.fraction, 0.0f, 1.0f);
}

// A hit exactly at the far end has share 1 and so counts as no hit. Despite its name, lastClass is
// passed on as the whole class mask.
bool Hits(const ZVec3& start, const ZVec3& delta, std::uint32_t lastClass) {
  return HitShare(start, delta, lastClass) < 1.0f;
}

// Guards the status read from a save. All but three statuses are accepted as one range, so
// reordering the enum changes which saved values pass.
bool IsClimbStatus(std::int32_t s) {
  using W = ZWQ3MovementClimbWall;
  return s == W::kNotClimbing || s == W::kToRoof || s == W::kDismount || (s >= W::kOnFence && s <= W::kFromLedge);
}

// Tests the rows one by one: finite, and of length 1 within 0.01. A row of length 1.005 passes,
// one of 1.02 is refused. The angles between the rows are not looked at.
bool IsRotation(const ZMat3& m) {
  const ZVec3* rows[3] = {&m.row0, &m.row1, &m.row2};
  for (const ZVec3* row : rows)
    if (!ZVec3::IsFinite(*row) || std::fabs(ZVec3::Length(*row) - 1.0f) > 1e-2f) return false;
  return true;
}

}  // namespace climbwall

ZWQ3MovementClimbWall::ZWQ3MovementClimbWall(ZVelmor3* player)
    : ZWQ3MovementBaseMove(player, kMovementId), ZWQ3MovementGuideTools(player) {
  // The target is saved even if he has never come from a roof, and Serialize refuses a matrix
  // whose rows are not of unit length, so it must start as a valid rotation.
  ZMat3::SetIdentity(m_mRoofTarget);
}

// Missing entries are logged and stay null, and the code using them has to cope with that.
// Overlays are filled from index 1 because GetUpperBodyAnimation indexes them by direction status
// and turns kNone away first.
void ZWQ3MovementClimbWall::ResolveAnimationIds() {
  ZVelmor3& player = GetVelmor();
  for (int i = 0; i < kEntryCount; ++i) {
    GetEntry(i).Set(player, LookupAnimationId(kEntryNames[i]));
    m_apEntries[i] = GetEntry(i).m_pAnimation;
    if (!m_apEntries[i]) Log("Player: the fence climb has no animation \"%s\"\n", kEntryNames[i]);
  }
  m_pToRoof = player.GetAnimationByName(kToRoofAnimation);
  if (!m_pToRoof) Log("Player: the fence climb has no animation \"%s\"\n", kToRoofAnimation);
  for (int i = 1; i < 9; ++i) m_apOverlays[i] = player.GetAnimationByName(kOverlayNames[i]);
}

// The share of a one-shot animation that passes in this frame, at 25 animation frames per second:
// 26 frames at a frame time of 0.04 s give 0.04, so it lasts one second. A missing or single-frame
// animation returns 1, which ends its step at once and avoids dividing by zero.
float ZWQ3MovementClimbWall::FrameStep(const Animation::Header* animation) const {
  if (!animation || animation->m_nFrames < 2) return 1.0f;
  return GetFrameTime() * climbwall::kFramesPerSecond / float(animation->m_nFrames - 1);
}

// --- Starting

bool ZWQ3MovementClimbWall::IsActive(const ZMat3&, const ZVec3& position, const ZVec3&) {
  // While a fence is the active guide the state keeps wanting to be current, with no further
  // tests. Past this line the call is no mere query: it can start a climb.
  if (ZWQ3VelmorMovementGuide* active = GetActiveGuide(); active && active->GetKind() == eClimbWall) return true;
  ZVelmor3& player = GetVelmor();
  // The scope view is let through here but refused again for a start from the front, so only a
  // start from the roof can happen in it.
  if (!player.CanStartGuideMovement() && !player.IsInScopeView()) return false;
  if (player.IsReloading()) return false;
  const MovementGuideCandidates* candidates = player.GetGuideFinder();
  if (!candidates) return false;
  ZVec3 feet = position;
  SubHeadHeight(feet);
  ZWQ3VelmorMovementGuide* fence =
      FindNearestMovementGuide(*candidates, feet, eClimbWall, kStartReach, kSearchAngle, nullptr, nullptr);
  if (!fence) return false;
  const ZVec3 local = fence->WorldToLocal(feet);
  // The feet moved straight onto the fence's plane (z = 0), used as the target of the approach
  // test and the end of the clearance probe.
  const ZVec3 onFence = fence->LocalToWorld(ZVec3{local.x, local.y, 0.0f});

  if (local.z < 0.0f) {
    // Behind the fence, on the roof it borders: on its top edge, within its length.
    if (local.x < fence->m_fExtents[0] || local.x > fence->m_fExtents[2]) return false;
    if (std::fabs(local.y - fence->m_fExtents[3]) > kRoofHeightTolerance) return false;
    if (local.z < -kRoofMaxBehind) return false;
    ZVec3 across;
    ZVec3::Sub(across, onFence, feet);
    // Anything of the ground classes between his feet and the fence's plane blocks the start from
    // the roof.
    if (climbwall::Hits(feet, across, climbwall::kGroundClasses)) return false;
    if (!ApproachTest(onFence, kRoofApproachCos, true)) return false;
    return StartClimb(fence, feet, true);
  }

  // From the front he can only start near the fence's bottom edge, not partway up its face.
  if (std::fabs(local.y - fence->m_fExtents[1]) > kFrontHeightTolerance) return false;
  const ZVec3 velocity = player.GetVelocity();
  const bool moving = std::fabs(velocity.x) > climbwall::kEpsilon || std::fabs(velocity.z) > climbwall::kEpsilon;
  // A running player has to be really moving, while one who is not running may start standing
  // still. Only horizontal speed counts. When he is neither running nor moving, the last recorded
  // speed is kept.
  if (player.IsRunning()) {
    m_vVelmorLastSpeed = velocity;
    if (!moving) return false;
  } else if (moving) {
    m_vVelmorLastSpeed = velocity;
  }
  if (player.IsInScopeView() || player.IsBusyWithAction()) return false;
  if (!ApproachTest(onFence, kFrontApproachCos, false)) return false;
  return StartClimb(fence, feet, false);
}

// Returns true only for a start from the roof. A mount from the front returns false although the
// climb has begun: the fence is then the active guide, so the next IsActive answers true. All
// refusals come before any state is changed.
bool ZWQ3MovementClimbWall::StartClimb(ZWQ3VelmorMovementGuide* fence, const ZVec3& feet, bool fromRoof) {
  if (m_eClimbStatus != kNotClimbing) return false;
  ZVelmor3& player = GetVelmor();
  const Animation::Header* animation = m_apEntries[fromRoof ? kEntryRoofToFence : kEntryMount];
  if (!animation) {
    Log("Player: a fence climb on \"%s\" without its animation \"%s\" does not start\n",
        fence->m_pBaseGeom->GetDisplayName(), kEntryNames[fromRoof ? kEntryRoofToFence : kEntryMount]);
    return false;
  }
  // The alignment uses up kFromRoofAlignFrames frames of this animation, so it needs at least one
  // frame more than that.
  if (fromRoof && !(float(animation->m_nFrames - 1) >= kFromRoofAlignFrames)) {
    Log("Player: a fence climb on \"%s\" aligned over %g frames of \"%s\" (%d frames) does not start\n",
        fence->m_pBaseGeom->GetDisplayName(), double(kFromRoofAlignFrames), kEntryNames[kEntryRoofToFence],
        int(animation->m_nFrames));
    return false;
  }
  const ZMat3& frame = fence->GetFrameRotation();
  m_fPhase = 0.0f;
  if (fromRoof) {
    // Aligned a little above the top edge on the roof's side, facing the fence; the animation
    // carries him over from there.
    ZVec3 local = fence->WorldToLocal(feet);
    local.x = std::clamp(local.x, fence->m_fInnerExtents[0], fence->m_fInnerExtents[2]);
    local.y = fence->m_fExtents[3] + kFromRoofAbove;
    local.z = -kFromRoofOut;
    m_vRoofTarget = fence->LocalToWorld(local);
    // He faces along -row 0: toward the fence's front, across its top.
    ZVec3 row0;
    ZVec3::NegateTo(row0, frame.row0);
    ZMat3::SetFromDirection(m_mRoofTarget, &row0, nullptr);
    ZMat3 rotation;
    ZVec3 position;
    player.PlayAnimationDefault(animation, kFromRoofPlayFlags);
    // The rotation and position handed back here are dropped; AdvanceRootMotion below brings him
    // to the roof target instead. The mount from the front works the same way.
    SetActiveGuide(fence, frame, feet, rotation, position);
    player.AdvanceRootMotion(m_mRoofTarget, m_vRoofTarget, kFromRoofAlignFrames);
    m_eClimbStatus = kFromRoof;
  } else {
    // Mounted onto the fence where he stands, facing it at its stand-off distance.
    const ZVec3 onFence = fence->ClampToGuide(feet, true);
    ZMat3 rotation;
    ZVec3 position;
    player.PlayAnimationDefault(animation, kMountPlayFlags);
    SetActiveGuide(fence, frame, onFence, rotation, position);
    // The alignment is spread over the whole mount animation, so he reaches the fence on its last
    // frame.
    player.AdvanceRootMotion(frame, onFence, float(animation->m_nFrames - 1));
    m_eClimbStatus = kOnFence;
    player.PutAwayBoth();
    if (player.IsCarryingSuitcase(false) && m_apEntries[kEntryUpperBodyMount])
      player.PlayAnimationDefault(m_apEntries[kEntryUpperBodyMount], kUpperBodyMountPlayFlags);
    player.m_bMounting = 1;
  }
  // Leave pops one camera mode, so a climb must push exactly one: here for starts through
  // StartClimb, in Enter for a start from a ledge.
  if (player.m_pCamera) player.m_pCamera->PushCameraMode(kConsoleCameraMode);
  player.m_bMovementDone = 0;
  return fromRoof;
}

// Places him on the fence within its climbable range and at its stand-off distance. It leaves the
// camera mode and m_bMovementDone to Enter, which recognises this start by kFromLedge.
bool ZWQ3MovementClimbWall::StartFromLedge(ZWQ3VelmorMovementGuide* fence, const ZMat3&, const ZVec3& position,
                                           ZMat3& newRotation, ZVec3& newPosition) {
  if (!fence || fence->GetKind() != eClimbWall) {
    Log("Player: a climb down from a ledge without a fence below does not start\n");
    return false;
  }
  ZVec3 feet = position;
  SubHeadHeight(feet);
  ZVec3 local = fence->WorldToLocal(feet);
  local.x = std::clamp(local.x, fence->m_fInnerExtents[0], fence->m_fInnerExtents[2]);
  local.y = std::clamp(local.y, fence->m_fExtents[1], fence->m_fInnerExtents[3]);
  local.z = fence->GetStandOffDistance();
  ZVec3 onFence = fence->LocalToWorld(local);
  // The clamping is done for the feet, but the guide is given the view position, so the head
  // height goes back on only after the conversion to world space.
  AddHeadHeight(onFence);
  SetActiveGuide(fence, fence->GetFrameRotation(), onFence, newRotation, newPosition);
  m_eClimbStatus = kFromLedge;
  return true;
}

// --- Entering and leaving

void ZWQ3MovementClimbWall::Enter() {
  // What Enter sets is undone in two places: the guide flag, the movement block and m_bGuided in
  // Reset, the camera and the boid weight in Leave. A new setting here needs its counterpart in
  // one of them.
  ZVelmor3& player = GetVelmor();
  player.ChangeStateFlags(movement::kOnGuide, 0);
  player.PushMovementBlock();
  player.m_bGuided = true;
  if (player.m_pCamera) player.m_pCamera->SetConsoleSoftFollow(true);
  if (!player.IsNotDragging()) player.EndDrag(nullptr);
  player.PutAwayBoth();
  player.m_bMounting = 0;
  player.SetBoidWeight(kClimbBoidWeight);
  // A mount from the front skips this block, as StartClimb has already put it on the fence with
  // phase 0.
  if (m_eClimbStatus == kFromRoof || m_eClimbStatus == kFromLedge) {
    m_fPhase = 0.0f;
    SetReferenceAnimation(nullptr, 0.0f);
    m_iCurrentEntry = kEntryDown;
    m_eMovementStatus = kNone;
    if (m_eClimbStatus == kFromLedge) {
      if (player.m_pCamera) player.m_pCamera->PushCameraMode(kConsoleCameraMode);
      player.m_bMovementDone = 0;
      // From here on a ledge start is treated like a roof start: the first Move only switches it
      // to kOnFence. As nothing was climbed in that frame, the downward cycle is first shown at
      // phase 0.3.
      m_eClimbStatus = kFromRoof;
      m_fPhase = 0.3f;
    }
  }
}

bool ZWQ3MovementClimbWall::Reset(bool) {
  ZVelmor3& player = GetVelmor();
  player.ChangeStateFlags(0, movement::kOnGuide);
  player.PopMovementBlock();
  player.m_bGuided = false;
  m_eClimbStatus = kNotClimbing;
  m_eMovementStatus = kNone;
  // With no entry chosen SelectAnimation gives no animation on the fence, until GetMovementInput
  // picks one.
  m_iCurrentEntry = -1;
  player.UnpauseDualWield();
  return true;
}

void ZWQ3MovementClimbWall::Leave() {
  ZVelmor3& player = GetVelmor();
  if (player.m_pCamera) {
    player.m_pCamera->SetConsoleSoftFollow(false);
    player.m_pCamera->PopCameraMode(0);
  }
  player.m_bMovementDone = 1;
  player.SetBoidWeight(1.0f);
}

// Releasing the guide is what stops IsActive from claiming the player at once. The player's flags
// and the movement block stay set until Reset.
void ZWQ3MovementClimbWall::LetGo() {
  m_eClimbStatus = kNotClimbing;
  m_eMovementStatus = kNone;
  ReleaseActiveGuide();
}

// --- Input

void ZWQ3MovementClimbWall::GetMovementInput(const ZMat3&, const ZVec3&, ZVec3& step, ZVec3& turn) {
  step = ZVec3{0.0f, 0.0f, 0.0f};
  turn = ZVec3{0.0f, 0.0f, 0.0f};
  const ZWQ3VelmorMovementGuide* guide = GetActiveGuide();
  const std::uint32_t flags = GetVelmor().GetStateFlags();
  const bool left = (flags & climbwall::kLeftInput) != 0;
  // Left wins when both side bits are set, so the two never cancel out.
  const bool right = !left && (flags & climbwall::kRightInput) != 0;
  const bool up = (flags & climbwall::kUpInput) && !(flags & climbwall::kBackward);
  const bool down = (flags & climbwall::kUpInput) && (flags & climbwall::kBackward);
  ZVec3 way{0.0f, 0.0f, 0.0f};
  if (guide) {
    // Left is +x in the guide's frame and right is -x; the side-end tests in ClimbStep rely on the
    // same signs.
    const ZVec3 side = guide->LocalDirToWorld(ZVec3{1.0f, 0.0f, 0.0f});
    const ZVec3 upAxis = guide->LocalDirToWorld(ZVec3{0.0f, 1.0f, 0.0f});
    if (left) ZVec3::AddTo(way, side);
    if (right) ZVec3::SubFrom(way, side);
    if (up) ZVec3::AddTo(way, upAxis);
    if (down) ZVec3::SubFrom(way, upAxis);
  }
  if (left) {
    m_eMovementStatus = up ? kLeftUp : down ? kLeftDown : kLeft;
    m_iCurrentEntry = up ? kEntryLeftUp : down ? kEntryLeftDown : kEntryLeft;
  } else if (right) {
    m_eMovementStatus = up ? kRightUp : down ? kRightDown : kRight;
    m_iCurrentEntry = up ? kEntryRightUp : down ? kEntryRightDown : kEntryRight;
  } else if (up || down) {
    m_eMovementStatus = up ? kUp : kDown;
    m_iCurrentEntry = up ? kEntryUp : kEntryDown;
  } else {
    m_eMovementStatus = kNone;
    // Without input the upward entry stays selected. Its phase follows the distance climbed, so he
    // hangs in that pose instead of cycling.
    m_iCurrentEntry = kEntryUp;
  }
  const float length = ZVec3::Length(way);
  // Also the way out when there is no guide: the direction has been recorded, but the step stays
  // zero.
  if (!(length > climbwall::kEpsilon)) return;
  const ZMovementAnim& entry = GetEntry(m_iCurrentEntry);
  const float stepLength = entry.m_pAnimation ? entry.m_fSpeed * climbwall::kTicksPerFrame : 1.0f;
  // Dividing by the length keeps diagonals at the entry's own speed: a step length of 4.8 going
  // left and up becomes about 3.39 along each axis.
  ZVec3::ScaleTo(step, way, stepLength / length);
}

// --- The step

std::uint32_t ZWQ3MovementClimbWall::Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                          ZVec3& newPosition, ZVec3& velocity) {
  // The outputs start as the inputs, so any step that returns early leaves him where he is.
  newRotation = rotation;
  newPosition = position;
  // Cleared every frame, so that a frame without climbing does not advance the cycle by the
  // previous frame's distance.
  m_fClimbed = 0.0f;
  velocity = ZVec3{0.0f, 0.0f, 0.0f};
  if (!GetActiveGuide()) return 0;
  ZVelmor3& player = GetVelmor();
  if (m_eClimbStatus == kFromRoof) {
    m_eClimbStatus = kOnFence;
    return 0;
  }
  // Leaning out needs crouch without the up or down input. The dispatch below reads the new
  // status, so the first lean step runs in this same frame.
  if (m_eClimbStatus == kOnFence && player.IsCrouched(false) && !(player.GetStateFlags() & climbwall::kUpInput)) {
    m_eClimbStatus = kLean;
    SetReferenceAnimation(m_apEntries[kEntryLean], 0.0f);
    m_fPhase = 0.0f;
  }
  if (m_eClimbStatus == kToRoof)
    RoofStep(rotation, position, newRotation, newPosition);
  else if (m_eClimbStatus == kLean || m_eClimbStatus == kDrop)
    LeanStep(rotation, position, newRotation, newPosition);
  else
    ClimbStep(rotation, position, newRotation, newPosition, velocity);
  return 0;
}

void ZWQ3MovementClimbWall::ClimbStep(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                      ZVec3& newPosition, ZVec3& velocity) {
  ZVelmor3& player = GetVelmor();
  ZWQ3VelmorMovementGuide* guide = GetActiveGuide();
  ZVec3 step, turn;
  // Must come before the direction tests below, as it refreshes m_eMovementStatus.
  GetMovementInput(rotation, position, step, turn);
  velocity = step;
  const float dt = GetFrameTime();
  ZVec3 moved = position;
  // The step is per 1/25 second, so a frame time of 0.02 s moves him half of it.
  ZVec3::AddScaledTo(moved, step, dt * climbwall::kFramesPerSecond);
  ZVec3 feet = moved;
  SubHeadHeight(feet);
  ZVec3 local = guide->WorldToLocal(feet);
  const std::int32_t direction = m_eMovementStatus;
  // The range tests rely on the left directions, and likewise the right ones, being consecutive in
  // the enum.
  const bool movingLeft = direction >= kLeft && direction <= kLeftDown;
  const bool movingRight = direction >= kRight && direction <= kRightDown;
  const bool movingDown = direction == kDown || direction == kLeftDown || direction == kRightDown;
  const bool movingUp = direction == kUp || direction == kLeftUp || direction == kRightUp;

  // Past a side end: a neighbouring fence carries on, another guide takes him, else he stops.
  if ((movingRight && local.x < guide->m_fExtents[0]) || (movingLeft && local.x > guide->m_fExtents[2])) {
    const float ahead = movingRight ? -kSideLookAhead : kSideLookAhead;
    // The search starts beyond the side end, in the direction he is moving, so that it looks for
    // the guide that continues there.
    ZWQ3VelmorMovementGuide* next = FindGuide(guide->LocalToWorld(ZVec3{local.x + ahead, local.y, local.z}), kSideReach);
    if (!next) {
      local.x = std::clamp(local.x, guide->m_fExtents[0], guide->m_fExtents[2]);
    } else if (next->GetKind() == eClimbWall) {
      SetActiveGuide(next, rotation, position, newRotation, newPosition);
      guide = next;
      // local belongs to one guide's frame, so it has to be worked out again after a switch,
      // before the bottom and top tests use it.
      local = guide->WorldToLocal(feet);
    } else {
      SetActiveGuide(next, rotation, position, newRotation, newPosition);
      return;
    }
  }

  // Below the bottom: a ladder, pipe or other guide whose range reaches down past his feet
  // takes him; else he dismounts.
  if (movingDown && local.y < guide->m_fExtents[1]) {
    ZVec3 below = feet;
    ZVec3::AddScaledTo(below, guide->LocalDirToWorld(ZVec3{0.0f, 1.0f, 0.0f}), -kBelowLook);
    const MovementGuideCandidates* candidates = player.GetGuideFinder();
    ZWQ3VelmorMovementGuide* other =
        candidates ? FindNearestMovementGuide(*candidates, below, eAnyGuide, kStartReach, kSearchAngle, nullptr, guide)
                   : nullptr;
    if (other && other->GetKind() != eClimbWall && other->WorldToLocal(feet).y >= other->m_fExtents[1]) {
      SetActiveGuide(other, rotation, position, newRotation, newPosition);
      return;
    }
    // A missing animation does not hold him on the fence; he lets go either way.
    if (m_apEntries[kEntryUnMount]) player.PlayAnimationDefault(m_apEntries[kEntryUnMount], kMountPlayFlags);
    m_fPhase = 0.0f;
    LetGo();
    // This frame's step is dropped, as newPosition is still the position passed in, so the
    // reported velocity is zero as well.
    velocity = ZVec3{0.0f, 0.0f, 0.0f};
    return;
  }

  // Above the climbable top: a ledge or a higher fence above takes him, else he climbs over
  // onto the roof when there is room, else he stops at the top.
  if (movingUp && local.y > guide->m_fInnerExtents[3]) {
    ZVec3 above = feet;
    ZVec3::AddScaledTo(above, guide->LocalDirToWorld(ZVec3{0.0f, 1.0f, 0.0f}), kAboveLook);
    ZWQ3VelmorMovementGuide* other = FindGuide(above, kSideReach);
    if (other && other->GetKind() == eLedge) {
      m_fPhase = 0.0f;
      // LetGo has to come first: it releases the shared active guide, and running it afterwards
      // would also drop a guide that the ledge's start had made active.
      LetGo();
      auto* ledge = static_cast<ZWQ3MovementHugWall*>(player.GetHugWallMovement());
      if (ledge) ledge->StartFromFence(other, rotation, position);
      velocity = ZVec3{0.0f, 0.0f, 0.0f};
      return;
    }
    // A higher fence takes him only if its bottom edge is no higher than his feet. If it begins
    // above them he stops at the top, since the roof is tried only when no other guide was found.
    if (other && other->GetKind() == eClimbWall && other->WorldToLocal(feet).y >= other->m_fExtents[1]) {
      SetActiveGuide(other, rotation, position, newRotation, newPosition);
      guide = other;
      local = guide->WorldToLocal(feet);
    } else if (!other && HasRoomOnTop(*guide, guide->LocalToWorld(ZVec3{local.x, guide->m_fInnerExtents[3], local.z}))) {
      // This frame still ends as a climbing step, with him held at the top; RoofStep takes over on
      // the next Move.
      m_eClimbStatus = kToRoof;
      local.y = guide->m_fInnerExtents[3];
      SetReferenceAnimation(m_pToRoof, 0.0f);
      m_fPhase = 0.0f;
    } else {
      local.y = guide->m_fInnerExtents[3];
    }
  }

  // Drawn to the stand-off distance.
  local.z += (guide->GetStandOffDistance() - local.z) * std::min(dt * 10.0f, 1.0f);
  newPosition = guide->LocalToWorld(local);
  AddHeadHeight(newPosition);
  ZVec3 climbed;
  ZVec3::Sub(climbed, newPosition, position);
  // Measured from the real change of position, so clamping at an end slows the cycle, while being
  // drawn to the stand-off distance advances it a little.
  m_fClimbed = ZVec3::Length(climbed);
}

// Probes up, then back over the top, then down. The first two must be clear and the last must hit
// something to stand on. The downward probe ends level with the start of the upward one, so a
// surface lower than that is not found.
bool ZWQ3MovementClimbWall::HasRoomOnTop(const ZWQ3VelmorMovementGuide& fence, const ZVec3& feet) const {
  const ZVec3 up = fence.LocalDirToWorld(ZVec3{0.0f, 1.0f, 0.0f});
  ZVec3 at = feet;
  ZVec3::AddScaledTo(at, up, kRoomProbeRise);
  ZVec3 rise;
  ZVec3::ScaleTo(rise, up, kRoomProbeLength);
  if (climbwall::Hits(at, rise, climbwall::kAllClasses)) return false;
  ZVec3::AddTo(at, rise);
  const ZVec3 across = fence.LocalDirToWorld(ZVec3{0.0f, 0.0f, -kRoomProbeLength});
  if (climbwall::Hits(at, across, climbwall::kAllClasses)) return false;
  ZVec3::AddTo(at, across);
  ZVec3 drop;
  ZVec3::ScaleTo(drop, up, -kRoomProbeLength);
  return climbwall::Hits(at, drop, climbwall::kAllClasses);
}

// Places him where the root motion has him at m_fPhase, so callers advance the phase first. Phase
// 0.5 of a 41-frame animation is frame 20. Without an animation he stays in place.
void ZWQ3MovementClimbWall::FollowAtPhase(const Animation::Header* animation, const ZMat3& rotation,
                                          const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition) {
  newRotation = rotation;
  newPosition = position;
  if (!animation) return;
  ZVec3 displacement;
  FollowReferenceAnimation(animation, float(animation->m_nFrames - 1) * m_fPhase, rotation, position, newRotation,
                           newPosition, displacement, 0);
}

void ZWQ3MovementClimbWall::RoofStep(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                     ZVec3& newPosition) {
  ZVelmor3& player = GetVelmor();
  m_fPhase += FrameStep(m_pToRoof);
  // At the end he keeps his current position; the height was already corrected over the frames
  // before.
  if (!m_pToRoof || m_fPhase >= 1.0f) {
    LetGo();
    return;
  }
  FollowAtPhase(m_pToRoof, rotation, position, newRotation, newPosition);
  const float lastFrame = float(m_pToRoof->m_nFrames - 1);
  const float frame = m_fPhase * lastFrame;
  if (frame < kRoofProbeFrame) return;
  // The roof under him: the height still to go is spread over the frames left.
  const ZVec3 drop{0.0f, -kRoofProbeDepth, 0.0f};
  const float share = climbwall::HitShare(newPosition, drop, climbwall::kAllClasses);
  // With nothing found below, his height comes from the animation alone.
  if (share >= 1.0f) return;
  ZVec3 feet = newPosition;
  SubHeadHeight(feet);
  // The probe started at the view position, so the hit's height is measured down from there and
  // then compared with the feet.
  const float roof = newPosition.y - kRoofProbeDepth * share;
  const float framesLeft = lastFrame - frame;
  const float thisFrame = GetFrameTime() * climbwall::kFramesPerSecond;
  // With the roof 6 above his feet and 3 frames left, a one-frame step raises him by 2. On the
  // last frame the whole rest is taken, which also avoids dividing by zero.
  const float part = framesLeft <= thisFrame ? 1.0f : thisFrame / framesLeft;
  newPosition.y += (roof - feet.y) * part;
  player.SetOnGround(true);
}

void ZWQ3MovementClimbWall::LeanStep(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                     ZVec3& newPosition) {
  ZVelmor3& player = GetVelmor();
  if (m_eClimbStatus == kLean) {
    const float c = FrameStep(m_apEntries[kEntryLean]);
    // Crouch drives the lean on and releasing it plays it backwards, unless the phase is already
    // past kLeanHold.
    if (player.IsCrouched(false) || m_fPhase > kLeanHold)
      m_fPhase += c;
    else
      m_fPhase -= c;
    if (m_fPhase <= 0.0f) {
      m_fPhase = 0.0f;
      m_eClimbStatus = kOnFence;
      return;
    }
    // Half the lean is the point of no return. With a 26-frame animation and a frame time of 0.04
    // s it is reached on the 13th step, at 0.52.
    if (m_fPhase >= 0.5f) {
      ZVec3 feet = position;
      SubHeadHeight(feet);
      const float share = climbwall::HitShare(feet, ZVec3{0.0f, -kLeanGroundProbe, 0.0f}, climbwall::kGroundClasses);
      // The share times the probe's length is the distance from his feet to the ground. Close to
      // it he simply lets go; otherwise the fall animation plays first. A miss gives the full
      // length, so the probe must stay longer than kLeanGroundNear for a miss to count as a drop.
      if (share * kLeanGroundProbe <= kLeanGroundNear) {
        LetGo();
      } else {
        m_eClimbStatus = kDrop;
        m_fPhase = 0.0f;
        SetReferenceAnimation(m_apEntries[kEntryToFall], 0.0f);
      }
      return;
    }
    FollowAtPhase(m_apEntries[kEntryLean], rotation, position, newRotation, newPosition);
    return;
  }
  // Without the fall animation FrameStep returns 1, so the drop ends on its first step.
  m_fPhase += FrameStep(m_apEntries[kEntryToFall]);
  if (m_fPhase >= 1.0f) {
    LetGo();
    return;
  }
  FollowAtPhase(m_apEntries[kEntryToFall], rotation, position, newRotation, newPosition);
}

// --- The animation

float ZWQ3MovementClimbWall::AdvancePhaseWrapped(const ZMovementAnim& entry, float distance, bool wrap) const {
  const float stride = ZVec3::Length(entry.m_vDisplacement);
  float phase = m_fPhase;
  if (stride > climbwall::kEpsilon) phase += distance / stride;
  if (wrap) phase = phase - std::floor(phase);
  return phase;
}

float ZWQ3MovementClimbWall::SelectAnimation(const Animation::Header*& animation, const ZMat3&, const ZVec3&,
                                             const ZMat3&, const ZVec3&, std::uint32_t&) {
  animation = nullptr;
  switch (m_eClimbStatus) {
    case kToRoof:
      animation = m_pToRoof;
      return m_fPhase;
    case kLean:
      animation = m_apEntries[kEntryLean];
      return m_fPhase;
    case kDrop:
      animation = m_apEntries[kEntryToFall];
      return m_fPhase;
    case kOnFence:
      if (m_iCurrentEntry < 0) return 0.0f;
      animation = m_apEntries[m_iCurrentEntry];
      // This advances the stored phase, so calling it twice after one Move would count the same
      // distance twice. The other statuses only report the phase their steps have set.
      m_fPhase = AdvancePhaseWrapped(GetEntry(m_iCurrentEntry), m_fClimbed, true);
      return m_fPhase;
    default:
      return 1.0f;
  }
}

const Animation::Header* ZWQ3MovementClimbWall::GetUpperBodyAnimation() const {
  if (m_eClimbStatus == kToRoof) return nullptr;
  // The range test also protects the overlay array, which is indexed by the direction.
  if (m_eMovementStatus <= kNone || m_eMovementStatus > kRightDown) return nullptr;
  if (!GetVelmor().IsCarryingSuitcase(false)) return nullptr;
  return m_apOverlays[m_eMovementStatus];
}

// --- Saved state

void ZWQ3MovementClimbWall::Load(ISerializerStream* stream) {
  ZWQ3MovementBaseMove::Load(stream);
  ZWQ3MovementGuideTools::Load(stream);
}

// Load reads the two parts in this same order; changing one side alone makes saved games
// unreadable.
void ZWQ3MovementClimbWall::Save(ISerializerStream* stream) {
  ZWQ3MovementBaseMove::Save(stream);
  ZWQ3MovementGuideTools::Save(stream);
}

// Works on copies, so a refused load leaves the climb's own fields as they were. When writing, the
// copies simply carry the current values out.
void ZWQ3MovementClimbWall::Serialize(ISerializerStream* stream) {
  ZMovementBaseMove::Serialize(stream);
  ISerializerStream& s = *stream;
  std::int32_t climb = m_eClimbStatus, direction = m_eMovementStatus;
  ZMat3 target = m_mRoofTarget;
  ZVec3 targetPosition = m_vRoofTarget;
  bool ok = SerializeKeyedInt(s, "m_eClimbStatus", climb);
  // The call stands before "&& ok" so that every key is still processed after an earlier one has
  // failed.
  ok = SerializeKeyedInt(s, "m_eMovementStatus", direction) && ok;
  // Handles the matrix as nine floats in a row starting at row0.x, so its rows must stay
  // contiguous and unpadded.
  ok = SerializeKeyedFloats(s, "m_mRoofTarget", &target.row0.x, 9) && ok;
  ok = SerializeKeyedFloats(s, "m_vRoofTarget", &targetPosition.x, 3) && ok;
  // Writing ends here. A load already refused also stops, so the refusal is not logged a second
  // time.
  if (s.IsWriting() || m_bLoadRefused) return;
  if (!ok || s.HasError() || !climbwall::IsClimbStatus(climb) || direction < kNone || direction > kRightDown ||
      !climbwall::IsRotation(target) || !ZVec3::IsFinite(targetPosition)) {
    Log("Save game: the player's fence climb is damaged; the load fails");
    m_pPlayer->RefuseMovementLoad();
    m_bLoadRefused = true;
    return;
  }
  m_eClimbStatus = climb;
  m_eMovementStatus = direction;
  m_mRoofTarget = target;
  m_vRoofTarget = targetPosition;
}

}  // namespace vq
