/*
 * Moves the player through a window opening in stages, each a value of m_eStatus. IsActive looks
 * for a guide, lets ChooseClimb fix the animation and the target transform, and records the start,
 * so it has to succeed before Enter, which reads those values. Enter picks the first stage and
 * takes over the camera, the HUD flag and, from a ledge, the movement block. Move and
 * SelectAnimation then advance the stages frame by frame until the climbing animation ends and the
 * status returns to idle. Leave and Reset divide between them what has to be given back. Start and
 * target are stored as feet positions, and Move adds the height offset again.
 */
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementClimbThroughWindow.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "velmor3/background/guides/MovementGuideCandidates.h"
#include "velmor3/background/guides/ZWQ3VelmorMovementGuide.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace climbwindow {

// Shortest flat length that still counts as a direction, and the flat speed above which he counts
// as moving.
constexpr float kEpsilon = 1.0f / 8192.0f;
// Turns frame time into animation phase: a 26-frame animation has 25 intervals, so a frame time of
// 0.04 advances it by 0.04.
constexpr float kFramesPerSecond = 25.0f;

// False means that hardly anything is left once the height is dropped, as with (0, 5, 0). Callers
// must then refuse or use a direction of their own.
bool FlatUnit(ZVec3& out, const ZVec3& v) {
  out = ZVec3{v.x, 0.0f, v.z};
  return ZVec3::Normalize(out) > kEpsilon;
}

// A rotation facing the flat direction (his forward is his local -z).
void FacingRotation(ZMat3& out, const ZVec3& facing) {
  ZVec3 back;
  // Negated because FacingOf reads the facing back as minus row 0.
  ZVec3::NegateTo(back, facing);
  ZMat3::SetFromDirection(out, &back, nullptr);
  ZMat3::Orthonormalize(out);
}

// His facing (flat) in a rotation.
ZVec3 FacingOf(const ZMat3& rotation) {
  ZVec3 ahead, flat;
  ZVec3::NegateTo(ahead, rotation.row0);
  // Looking straight up or down leaves no flat part; the fixed direction keeps the result a unit
  // vector, which FlatAngle needs.
  if (!FlatUnit(flat, ahead)) flat = ZVec3{0.0f, 0.0f, -1.0f};
  return flat;
}

// The flat direction `facing` turned about the up axis by `angle` (radians).
ZVec3 TurnFlat(const ZVec3& facing, float angle) {
  // A positive angle takes (0, 0, -1) toward (-1, 0, 0): at 90 degrees c is 0 and s is 1, so x
  // becomes -1 and z 0. FlatAngle uses the same sign, so its result can be passed in directly.
  const float c = std::cos(angle), s = std::sin(angle);
  return ZVec3{facing.x * c + facing.z * s, 0.0f, -facing.x * s + facing.z * c};
}

// The signed angle about the up axis from the flat direction `from` to `to`.
float FlatAngle(const ZVec3& from, const ZVec3& to) {
  // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN.
  const float c = std::clamp(ZVec3::Dot(from, to), -1.0f, 1.0f);
  // The sign tells the side to turn to. For exactly opposite directions it is 0, which yields plus
  // pi.
  const float side = from.z * to.x - from.x * to.z;
  const float angle = std::acos(c);
  return side < 0.0f ? -angle : angle;
}

}  // namespace climbwindow

// The order must match the Anim enum, because one index serves this table and m_apAnimations.
const char* const ZWQ3MovementClimbThroughWindow::kAnimations[kAnimCount] = {
    "/Climb/WindowIn", "/Climb/PassObstacle_100_Right_Walk", "/Climb/Window_Low", "/Climb/WindowIn_180"};

ZWQ3MovementClimbThroughWindow::ZWQ3MovementClimbThroughWindow(ZVelmor3* player)
    : ZWQ3MovementBaseMove(player, kMovementId), ZWQ3MovementGuideTools(player) {
  // The matrices have no initializer in the class, and Serialize writes them even if no climb has
  // run.
  ZMat3::SetIdentity(m_mStart);
  ZMat3::SetIdentity(m_mTarget);
}

void ZWQ3MovementClimbThroughWindow::ResolveAnimationIds() {
  // A null entry counts as a missing animation: ChooseClimb and IsActive refuse a climb that needs
  // it.
  for (int i = 0; i < kAnimCount; ++i) m_apAnimations[i] = GetVelmor().GetAnimationByName(kAnimations[i]);
}

const char* ZWQ3MovementClimbThroughWindow::GetChosenAnimationName() const {
  // The test of m_pChosen keeps a null choice from matching an entry that was not found.
  for (int i = 0; i < kAnimCount; ++i)
    if (m_pChosen && m_apAnimations[i] == m_pChosen) return kAnimations[i];
  return "";
}

void ZWQ3MovementClimbThroughWindow::SetTraversal(bool on) {
  if (ZOSD* hud = CurrentHud()) hud->SetTraversalFlag(on);
}

// --- Activation

bool ZWQ3MovementClimbThroughWindow::ChooseClimb(const ZWQ3VelmorMovementGuide& guide, const ZVec3& feet,
                                                 float side) {
  const ZVec3& half = guide.m_vBoxHalfSize;
  const ZVec3 local = guide.WorldToLocal(feet);
  // With a half height of 60 the sill is at -120. Feet at -140 are 20 below it and take the low
  // climb; feet at -170 are 50 below it and do not.
  const float sill = -2.0f * half.y;  // the frame's origin is the top of the opening
  int chosen = kWindowIn;
  float out = half.z + kOut;
  float along = 0.0f;
  m_bMirrored = false;
  if (sill - local.y <= kLowSill) {
    chosen = kWindowLow;
    // Measured from the window's plane, so it replaces the distance built on the box's half depth
    // instead of adding to it.
    out = kLowOut;
  } else if (half.x > kWideHalf) {
    const float toward = local.x < 0.0f ? -1.0f : 1.0f;
    const ZVec3 from = guide.LocalToWorld(ZVec3{0.0f, sill + kSillProbeHeight, 0.0f});
    // A direction and length from the start point, not an end point, hence LocalDirToWorld.
    const ZVec3 reach = guide.LocalDirToWorld(ZVec3{toward * (half.x + kLedgeMargin), 0.0f, 0.0f});
    ZCollisionHit hit{};
    const bool sillThere = GetCollisionWorld().LineTest(0, from, reach, 1, -1, 1, kLastSillClass, hit);
    // In a window of half width 80, a player at local x 10 passes through from 20 further out even
    // if the line hits the sill.
    if (!sillThere || std::fabs(local.x) < kNearMiddle) {
      chosen = kPassThrough;
      out += kOut;
    } else {
      // At local x -30 in the same window, with the sill hit, the approach point moves to x -20
      // and the climb is mirrored.
      along = toward * kShift;
      m_bMirrored = toward < 0.0f;
    }
  }
  m_pChosen = m_apAnimations[chosen];
  if (!m_pChosen) {
    Log("Player: the window climb's animation \"%s\" is not in his animation set; the climb does not start\n",
        kAnimations[chosen]);
    return false;
  }
  // He is aligned where he stands in height: on the floor before the window, or hanging.
  m_vTarget = guide.LocalToWorld(ZVec3{along, local.y, side * out});
  // On side +1 he faces local -z, on side -1 local +z: through the opening and away from where he
  // stands.
  climbwindow::FacingRotation(m_mTarget, guide.LocalDirToWorld(ZVec3{0.0f, 0.0f, -side}));
  return true;
}

bool ZWQ3MovementClimbThroughWindow::IsActive(const ZMat3& rotation, const ZVec3& position, const ZVec3&) {
  ZVelmor3& player = GetVelmor();
  // The end of the climbing animation may not have been reported (a stop, a load).
  if (m_eStatus == kClimbing && !player.IsActiveAnimationId(m_iPlayId)) m_eStatus = kIdle;
  // Once begun, the climb stays wanted whatever the input, until its status is idle again.
  if (m_eStatus != kIdle) return true;
  if (!player.CanStartGuideMovement() || player.IsReloading() || player.IsBusyWithAction()) return false;
  const bool fromLedge = player.GetMovementModeId() == kLedgeId;
  if (!fromLedge) {
    // A look at his speed, not a record of it (see the box climbs).
    const ZVec3 speed = player.GetVelocity();
    // Height is left out, so a player who only falls or rises does not count as moving.
    if (!(std::hypot(speed.x, speed.z) > climbwindow::kEpsilon)) return false;
  }
  const MovementGuideCandidates* candidates = player.GetGuideFinder();
  if (!candidates) return false;
  ZWQ3VelmorMovementGuide* guide =
      FindNearestMovementGuide(*candidates, position, eWindow, kReach, kSearchAngle, nullptr, nullptr);
  if (!guide) return false;
  ZVec3 feet = position;
  SubHeadHeight(feet);
  const ZVec3 local = guide->WorldToLocal(feet);
  // Feet exactly in the window's plane count as the positive side, so the side is never 0.
  const float side = local.z < 0.0f ? -1.0f : 1.0f;
  const ZVec3 into = guide->LocalDirToWorld(ZVec3{0.0f, 0.0f, -side});
  if (fromLedge) {
    // Hanging, he does not move into it: he pushes into it within the window's width.
    ZVec3 wanted, desired;
    player.GetDesiredDirection(wanted);
    if (std::fabs(local.x) > guide->m_vBoxHalfSize.x + kLedgeMargin) return false;
    // No input gives no flat direction and refuses the climb, so merely hanging beside a window
    // does not start it.
    if (!climbwindow::FlatUnit(desired, wanted) || ZVec3::Dot(desired, into) < kMoveCos) return false;
  } else if (!IsMovingToward(into, kMoveCos)) {
    return false;
  }
  // The animation checks come before SetActiveGuide, so a refusal leaves the active guide as it
  // was.
  if (!ChooseClimb(*guide, feet, side)) return false;
  if (fromLedge && !m_apAnimations[kWindowIn180]) {
    Log("Player: the window climb's animation \"%s\" is not in his animation set; the climb does not start\n",
        kAnimations[kWindowIn180]);
    return false;
  }
  // The transform SetActiveGuide returns is not used; Move makes its own way from m_vStart to
  // m_vTarget.
  ZMat3 unusedRotation;
  ZVec3 unusedPosition;
  SetActiveGuide(guide, rotation, position, unusedRotation, unusedPosition);
  // Kept so that Leave can tell this window from a guide another climb has made active since.
  m_rGuide = GetRefFromGeom(guide);
  m_bFromLedge = fromLedge;
  m_mStart = rotation;
  m_vStart = feet;
  m_fAlign = 0.0f;
  // Zero means no climbing animation has been played yet, so OnAnimationEnded cannot take the end
  // of an earlier one for this climb's.
  m_iPlayId = 0;
  return true;
}

// --- Entering and leaving

void ZWQ3MovementClimbThroughWindow::Enter() {
  ZVelmor3& player = GetVelmor();
  ZWQ3VelmorMovementGuide* guide = GetActiveGuide();
  // Checked before anything is taken over, so a start refused here leaves no camera, block or flag
  // to give back.
  if (!guide || guide->GetKind() != eWindow) {
    Log("Player: a window climb without its movement guide does not start\n");
    m_eStatus = kIdle;
    return;
  }
  m_eStatus = m_bFromLedge ? kTurning : kAligning;
  SetPhase(0.0f);
  // Only the turn is driven by phase as a reference animation; the climb itself is played on a
  // channel when the alignment is done.
  if (m_bFromLedge) SetReferenceAnimation(m_apAnimations[kWindowIn180], 0.0f);
  player.m_bMovementDone = 0;
  player.EndDrag(nullptr);
  player.SetBoidWeight(kBoidWeight);
  player.PauseDualWield();
  player.m_nClimbHoldPose = player.IsCarryingSuitcase(false) ? 0 : (m_bMirrored ? 2 : 1);
  player.m_bArrivedFromWindow = 0;
  player.m_bWindowFromOtherSide = m_bMirrored ? 1 : 0;
  // Records whether this climb pushed a block, so that ReleaseBlock pops only its own.
  m_bBlockPushed = false;
  if (m_bFromLedge && player.IsMovementFree()) {
    player.PushMovementBlock();
    m_bBlockPushed = true;
  }
  // The camera looks at the window from beyond it.
  m_bCameraPushed = false;
  if (ZWQ3Camera* camera = player.m_pCamera) {
    if (m_bFromLedge) camera->PopCameraMode(WQ3CAM_FOLLOW);
    const ZVec3 local = guide->WorldToLocal(m_vStart);
    // The sign opposite to his own side: a start at local z 60 puts the eye at local z -175.
    const float far = local.z < 0.0f ? 1.0f : -1.0f;
    ZVec3 lookAt = guide->GetFrameOrigin();
    lookAt.y += kCameraRise;
    ZVec3 eye = guide->LocalToWorld(ZVec3{0.0f, 0.0f, far * kCameraBeyond});
    eye.y += kCameraRise;
    camera->PushPositionalCamera(eye, lookAt);
    m_bCameraPushed = true;
  }
  SetTraversal(true);
}

// May be called repeatedly: once the flag is cleared, further calls pop nothing.
void ZWQ3MovementClimbThroughWindow::ReleaseBlock() {
  if (m_bBlockPushed) GetVelmor().PopMovementBlock();
  m_bBlockPushed = false;
}

// Leaves status, block, guide and camera alone, which Leave handles. The hold pose -1 lies outside
// the values 0 to 2 that Enter sets.
bool ZWQ3MovementClimbThroughWindow::Reset(bool) {
  ZVelmor3& player = GetVelmor();
  player.UnpauseDualWield();
  m_bMirrored = false;
  player.m_nClimbHoldPose = -1;
  SetTraversal(false);
  return true;
}

void ZWQ3MovementClimbThroughWindow::Leave() {
  ZVelmor3& player = GetVelmor();
  m_eStatus = kIdle;
  ReleaseBlock();
  player.SetBoidWeight(1.0f);
  // The climb lets its own window go; another climb may have made its own guide active
  // meanwhile, and then no ledge is looked for.
  ZWQ3VelmorMovementGuide* active = GetActiveGuide();
  // Having no active guide also counts as his own case, so a ledge is still looked for.
  const bool own = !active || GetRefFromGeom(active) == m_rGuide;
  // The window must be let go before the ledge below is made active, or the release would drop the
  // ledge instead.
  if (active && own) ReleaseActiveGuide();
  m_rGuide = 0;
  // A ledge beyond the window takes him on.
  ZVec3 centre;
  ZMat3 rotation;
  // Read afresh, since the climb has carried him away from the place where it began.
  player.GetViewTransform(rotation, centre);
  if (const MovementGuideCandidates* candidates = own ? player.GetGuideFinder() : nullptr) {
    if (ZWQ3VelmorMovementGuide* ledge = FindNearestMovementGuide(*candidates, centre, eLedge, kLedgeReach,
                                                                  kSearchAngle, nullptr, nullptr)) {
      ZMat3 unusedRotation;
      ZVec3 unusedPosition;
      SetActiveGuide(ledge, rotation, centre, unusedRotation, unusedPosition);
      player.m_bArrivedFromWindow = 1;
    }
  }
  if (m_bCameraPushed && player.m_pCamera) player.m_pCamera->PopCameraMode(0);
  m_bCameraPushed = false;
  player.m_bMovementDone = 1;
}

// --- Step

std::uint32_t ZWQ3MovementClimbThroughWindow::Move(const ZMat3& rotation, const ZVec3& position,
                                                   ZMat3& newRotation, ZVec3& newPosition, ZVec3& velocity) {
  newRotation = rotation;
  newPosition = position;
  velocity = ZVec3{0.0f, 0.0f, 0.0f};
  if (!GetActiveGuide()) return 0;
  ZVelmor3& player = GetVelmor();
  const float height = player.GetHeightOffset();
  ZVec3 feet{0.0f, 0.0f, 0.0f};
  if (m_eStatus == kAligning) {
    // At 8 per second the alignment takes an eighth of a second: with a frame time of 0.04 it goes
    // 0.32, 0.64, 0.96, 1. The cap makes the last step land exactly on the target.
    m_fAlign = std::min(m_fAlign + GetFrameTime() * kAlignRate, 1.0f);
    ZVec3::Lerp(feet, m_vStart, m_vTarget, m_fAlign);
    ZMat3::Interpolate(newRotation, m_mStart, m_mTarget, m_fAlign);
    ZMat3::Orthonormalize(newRotation);
    newPosition = ZVec3{feet.x, feet.y + height, feet.z};
    if (m_fAlign >= 1.0f) {
      // The climb starts in the frame that puts him on the approach point, so its root motion sets
      // out from there.
      m_eStatus = kClimbing;
      Animation::ActiveAnimation* channel =
          player.PlayAnimationDefault(m_pChosen, m_bMirrored ? kMirroredPlayFlags : kPlayFlags);
      m_iPlayId = channel ? channel->m_iPlayId : 0;
      if (!channel) {
        Log("Player: the window climb's animation \"%s\" cannot be played; the climb ends\n",
            GetChosenAnimationName());
        m_eStatus = kIdle;
      }
      // Coming from the floor, the block is asked for only now; from a ledge Enter has already
      // asked for it.
      if (player.IsMovementFree()) {
        player.PushMovementBlock();
        m_bBlockPushed = true;
      }
    }
  } else if (m_eStatus == kTurning) {
    // SelectAnimation advances this phase, so slide, turn and animation keep in step.
    const float phase = GetPhase();
    ZVec3::Lerp(feet, m_vStart, m_vTarget, phase);
    newPosition = ZVec3{feet.x, feet.y + height, feet.z};
    const ZVec3 from = climbwindow::FacingOf(m_mStart);
    // Turning by an angle gives even a half turn a definite way round: 180 degrees is trimmed to
    // just below pi, and phase 0.5 has him turned about 90.
    const float angle =
        std::clamp(climbwindow::FlatAngle(from, climbwindow::FacingOf(m_mTarget)), -kMaxTurn, kMaxTurn);
    climbwindow::FacingRotation(newRotation, climbwindow::TurnFlat(from, angle * phase));
  } else if (m_eStatus == kClimbing) {
    ApplyRootMotion(rotation, position, newRotation, newPosition);
  }
  // The displacement of this step, not divided by the frame time.
  ZVec3::Sub(velocity, newPosition, position);
  return 0;
}

float ZWQ3MovementClimbThroughWindow::SelectAnimation(const Animation::Header*& animation, const ZMat3&,
                                                      const ZVec3&, const ZMat3&, const ZVec3&,
                                                      std::uint32_t& flags) {
  flags = 0;
  animation = nullptr;
  const Animation::Header* turn = m_apAnimations[kWindowIn180];
  // No animation is returned outside the turn. Fewer than two frames would make the divisor below
  // zero.
  if (m_eStatus != kTurning || !turn || turn->m_nFrames < 2) return 0.0f;
  animation = turn;
  float phase = GetPhase() + GetFrameTime() * climbwindow::kFramesPerSecond / float(turn->m_nFrames - 1);
  if (phase >= 1.0f) {
    // Turned round: now the climb itself, from where the turn left him.
    phase = 1.0f;
    // The turn need not have brought him quite to the target, so the alignment begins again at 0
    // from his present place.
    m_eStatus = kAligning;
    m_fAlign = 0.0f;
    ZMat3 rotation;
    ZVec3 centre;
    GetVelmor().GetViewTransform(rotation, centre);
    m_mStart = rotation;
    m_vStart = centre;
    SubHeadHeight(m_vStart);
  }
  SetPhase(phase);
  return phase;
}

void ZWQ3MovementClimbThroughWindow::OnAnimationEnded(int channel) {
  ZVelmor3& player = GetVelmor();
  if (channel < 0 || channel >= ZLnkAnimController::kChannels || !player.GetController()) return;
  const Animation::ActiveAnimation* ended = player.GetChannel(channel);
  if (ended->m_pHeader == m_apAnimations[kWindowIn180]) {
    if (m_eStatus == kTurning) m_eStatus = kAligning;
    return;
  }
  // Compared by play id and not by animation, so an earlier play of the same animation cannot end
  // this climb.
  if (m_eStatus == kClimbing && m_iPlayId != 0 && ended->m_iPlayId == m_iPlayId) m_eStatus = kIdle;
}

// --- Saved state

void ZWQ3MovementClimbThroughWindow::Serialize(ISerializerStream* stream) {
  ZMovementBaseMove::Serialize(stream);
  ISerializerStream& s = *stream;
  // Loading fills these copies, and the members change only after the checks, so damaged data does
  // not reach them.
  std::int32_t status = m_eStatus, playId = m_iPlayId;
  ZMat3 start = m_mStart, target = m_mTarget;
  ZVec3 startFeet = m_vStart, targetFeet = m_vTarget;
  float align = m_fAlign;
  bool mirrored = m_bMirrored, fromLedge = m_bFromLedge, block = m_bBlockPushed;
  bool ok = SerializeKeyedInt(s, "m_eStatus", status);
  // The call stands before \"&& ok\", so each key is still processed after an earlier one has
  // failed.
  ok = SerializeKeyedInt(s, "m_iPlayId", playId) && ok;
  // Where the alignment runs from and to, so that a climb saved on its way goes on.
  ok = SerializeKeyedFloats(s, "m_mStart", start.Floats(), 9) && ok;
  ok = SerializeKeyedFloats(s, "m_vStart", &startFeet.x, 3) && ok;
  ok = SerializeKeyedFloats(s, "m_mTarget", target.Floats(), 9) && ok;
  ok = SerializeKeyedFloats(s, "m_vTarget", &targetFeet.x, 3) && ok;
  ok = SerializeKeyedFloat(s, "m_fAlign", align) && ok;
  ok = SerializeKeyedBool(s, "m_bMirrored", mirrored) && ok;
  ok = SerializeKeyedBool(s, "m_bFromLedge", fromLedge) && ok;
  ok = SerializeKeyedBool(s, "m_bBlockPushed", block) && ok;
  if (s.IsWriting()) {
    ZWQ3MovementGuideTools::Save(stream);
    return;
  }
  // Must come before GetActiveGuide is asked below, since the window's reference is not saved but
  // taken from the active guide.
  ZWQ3MovementGuideTools::Load(stream);
  if (m_bLoadRefused) return;
  // The negated range test for the alignment also refuses NaN.
  if (!ok || s.HasError() || status < kIdle || status > kClimbing || playId < 0 ||
      !ZVec3::IsFinite(startFeet) || !ZVec3::IsFinite(targetFeet) || !(align >= 0.0f && align <= 1.0f)) {
    Log("Save game: the player's window climb is damaged; the load fails");
    m_pPlayer->RefuseMovementLoad();
    m_bLoadRefused = true;
    return;
  }
  m_eStatus = status;
  m_iPlayId = playId;
  ZWQ3VelmorMovementGuide* active = GetActiveGuide();
  m_rGuide = status != kIdle && active ? GetRefFromGeom(active) : 0;
  m_mStart = start;
  m_mTarget = target;
  m_vStart = startFeet;
  m_vTarget = targetFeet;
  m_fAlign = align;
  m_bMirrored = mirrored;
  m_bFromLedge = fromLedge;
  m_bBlockPushed = block;
  // The camera's saved stack holds the view a running climb pushed.
  m_bCameraPushed = status != kIdle;
}

}  // namespace vq
