/*
 * Runs the player's fall from the moment he leaves the ground to the end of his landing animation.
 * IsActive notices that he is airborne and tracks the highest point reached; Enter then starts the
 * clock and fixes the damage rate. While he falls, GetMovementInput and Move give him limited
 * steering and a damped velocity. SelectAnimation also drives the state: it detects the ground,
 * has Land settle damage and landing kind, and clears m_bActive when the landing is over. A deadly
 * fall is held back as pending damage until the dying animation has played far enough.
 */
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementFall.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace wq3fall {

constexpr float kPi = 3.14159265f;
constexpr float kTicksPerSecond = 1024.0f;
// kSecondsPerFrame is the reciprocal of this, 1/25, so the two must change together.
constexpr float kFramesPerSecond = 25.0f;
constexpr float kSecondsPerFrame = 0.04f;
constexpr float kEpsilon = 1.0f / 8192.0f;
constexpr std::uint32_t kForward = 0x1;
constexpr std::uint32_t kBackward = 0x4;
constexpr std::uint32_t kLeft = 0x8;
constexpr std::uint32_t kRight = 0x10;
constexpr std::uint32_t kTurnLeft = 0x20;
constexpr std::uint32_t kTurnRight = 0x40;

}  // namespace wq3fall

ZWQ3MovementFall::ZWQ3MovementFall(ZVelmor3* player) : ZWQ3MovementBaseMove(player, kMovementId) {}

void ZWQ3MovementFall::ResolveAnimationIds() {
  ZVelmor3& player = GetVelmor();
  m_pFall = player.GetAnimationByName(kFallAnimation);
  m_pHardLanding = player.GetAnimationByName(kHardLandingAnimation);
  m_pSoftLanding = player.GetAnimationByName(kSoftLandingAnimation);
}

// Mode time in whole ticks, fractions cut off: 1.5 seconds gives 1536. The start and landing times
// are saved in these ticks, so they mean something only against the same mode clock.
EngineTicks ZWQ3MovementFall::Now() const { return EngineTicks(GetModeTime() * wq3fall::kTicksPerSecond); }

float ZWQ3MovementFall::SecondsSince(EngineTicks since) const {
  return float(Now() - since) / wq3fall::kTicksPerSecond;
}

// --- Activation

bool ZWQ3MovementFall::IsActive(const ZMat3&, const ZVec3& position, const ZVec3&) {
  // Once entered, the state holds itself, on the ground too, so that the landing animation can
  // finish; SelectAnimation ends it.
  if (m_bActive) {
    // The fall goes on from the state itself: a rise in the air still counts toward its top.
    if (m_bFalling) m_fHighestPoint = std::max(m_fHighestPoint, position.y);
    return true;
  }
  ZVelmor3& player = GetVelmor();
  if (!player.IsOnGround() && !player.IsOnLadderOrPipe()) {
    if (!m_bFalling) {
      m_bFalling = true;
      m_fHighestPoint = position.y;
      m_vStartVelocity = player.GetVelocity();
      m_vStartVelocity.y = 0.0f;
    } else {
      m_fHighestPoint = std::max(m_fHighestPoint, position.y);
    }
    player.m_nStanceFlags |= kStanceFalling;
    if (player.IsFiring()) player.StopFiring();
    player.StopAimIfAiming();
    return true;
  }
  // Reached only when he is supported and the state is no longer active, so the falling stance
  // lasts through the landing animation as well.
  m_bFalling = false;
  player.m_nStanceFlags &= ~kStanceFalling;
  return false;
}

// Ignores its argument and changes nothing: an active fall answers true only while kStateDown is
// set.
bool ZWQ3MovementFall::Reset(bool) {
  if (!m_bActive) return true;
  return (GetVelmor().GetStateFlags() & kStateDown) != 0;
}

void ZWQ3MovementFall::Enter() {
  ZVelmor3& player = GetVelmor();
  // Fixed for the whole fall, so a later change of maximum health does not alter its damage.
  // m_bFalling and the highest point are left alone because IsActive has already set them.
  m_fDamagePerUnit = player.m_fFallDamageFactor * player.m_fMaxHealth * kDamageScale;
  m_tFallStart = Now();
  m_bActive = true;
  m_bLanded = false;
  m_fPendingDamage = 0.0f;
  m_bLethalPending = false;
}

// --- The step

void ZWQ3MovementFall::GetMovementInput(const ZMat3& rotation, const ZVec3&, ZVec3& step, ZVec3& turn) {
  step = ZVec3{0.0f, 0.0f, 0.0f};
  turn = ZVec3{0.0f, 0.0f, 0.0f};
  if (!m_bFalling) return;
  ZVelmor3& player = GetVelmor();
  const std::uint32_t flags = player.GetStateFlags();
  // Degrees to radians, made positive so that the key alone decides the direction; left wins when
  // both turn flags are set.
  const float turnRate = std::fabs(player.m_fBodyTurnRate * wq3fall::kPi / 180.0f);
  if (flags & wq3fall::kTurnLeft)
    turn.y = -turnRate;
  else if (flags & wq3fall::kTurnRight)
    turn.y = turnRate;
  // He faces along -row 0; row 2 is his left.
  ZVec3 way{0.0f, 0.0f, 0.0f};
  if (flags & wq3fall::kLeft)
    ZVec3::AddTo(way, rotation.row2);
  else if (flags & wq3fall::kRight)
    ZVec3::SubFrom(way, rotation.row2);
  // kBackward only reverses the direction here; without kForward it adds nothing.
  if (flags & wq3fall::kForward) {
    if (flags & wq3fall::kBackward)
      ZVec3::AddTo(way, rotation.row0);
    else
      ZVec3::SubFrom(way, rotation.row0);
  }
  const float length = ZVec3::Length(way);
  // With no direction held, or with parts that cancel out, this avoids dividing by zero below.
  // Otherwise the division gives a diagonal, length about 1.41, the same step as a straight move.
  if (!(length > wq3fall::kEpsilon)) return;
  const bool landingChosen = m_bLanded && (m_eLanding == kLandHard || m_eLanding == kLandSoft);
  ZVec3::ScaleTo(step, way, (landingChosen ? kLandedAirStep : kAirStep) / length);
}

std::uint32_t ZWQ3MovementFall::Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                     ZVec3& newPosition, ZVec3& velocity) {
  // kAirDamping is a factor per 1/60 second. A frame of 1/30 second applies it squared, the same
  // as two frames of 1/60, so the slowing does not depend on the frame rate.
  ZVec3::Scale(velocity, std::pow(kAirDamping, GetFrameTime() * 60.0f));
  return ZMovementBase::Move(rotation, position, newRotation, newPosition, velocity);
}

// --- Landing and the animation

void ZWQ3MovementFall::Land(float height) {
  ZVelmor3& player = GetVelmor();
  m_bFalling = false;
  m_bLanded = true;
  m_tLanding = Now();
  // Only the height beyond kHarmlessHeight hurts: 100 units more at 0.5 per unit cost 50.
  const float damage = std::max(0.0f, height - kHarmlessHeight) * m_fDamagePerUnit;
  const float health = player.m_fHealth;
  if (damage > 0.0f) {
    // Ending at exactly zero counts as deadly: 50 damage against 50 health is held back, and
    // SelectAnimation applies it later.
    if (player.m_fHealth - damage > 0.0f) {
      player.ApplyDamage(damage);
      Log("Player: lands hard from %.2f, hurt for %.2f, health %.2f -> %.2f\n", double(height), double(damage),
          double(health), double(player.m_fHealth));
    } else {
      m_fPendingDamage = damage;
      m_bLethalPending = true;
      Log("Player: lands hard from %.2f, hurt for %.2f, which kills him\n", double(height), double(damage));
    }
    m_eLanding = kLandHard;
  } else {
    m_eLanding = height >= kSoftLandingHeight ? kLandSoft : kLandNone;
    if (m_eLanding == kLandSoft) Log("Player: lands softly from %.0f\n", double(height));
  }
  if (height > kFootstepHeight) player.PlayFootstepSound(0);
}

float ZWQ3MovementFall::SelectAnimation(const Animation::Header*& animation, const ZMat3&, const ZVec3&,
                                        const ZMat3&, const ZVec3& newPosition, std::uint32_t&) {
  ZVelmor3& player = GetVelmor();
  animation = nullptr;
  // The height counts from the top of the fall, not from where it began, down to the position
  // after this frame's move. Land clears m_bFalling, so the landing is chosen and shown in this
  // same call.
  if (m_bFalling && player.IsOnGround()) Land(m_fHighestPoint - newPosition.y);

  if (m_bFalling) {
    animation = m_pFall;
    const float frames = m_pFall ? float(m_pFall->m_nFrames) : 0.0f;
    // Holds at the animation's frame count: with 50 frames, one second gives 25 frames and returns
    // 1.0, and from two seconds on it stays at 2.0.
    return std::min(frames, SecondsSince(m_tFallStart) * wq3fall::kFramesPerSecond) * wq3fall::kSecondsPerFrame;
  }
  if (!m_bLanded || !m_bActive) return player.GetMovementPhase();

  switch (m_eLanding) {
    case kLandHard:
      animation = m_pHardLanding;
      break;
    case kLandSoft:
      animation = m_pSoftLanding;
      break;
    case kLandDying:
      animation = player.GetAnimationByName(kDyingAnimation);
      break;
    // A drop too small for a landing animation ends the state at once and keeps the player's
    // current phase.
    default:
      m_bActive = false;
      return player.GetMovementPhase();
  }

  const float seconds = SecondsSince(m_tLanding);
  const float lastFrame = animation ? float(animation->m_nFrames - 1) : 0.0f;
  // The landing phase runs from 0 to 1 over the last frame index: with 26 frames, half a second is
  // 12.5 of 25, so 0.5.
  const float raw = lastFrame > 0.0f ? seconds * wq3fall::kFramesPerSecond / lastFrame : 1.0f;
  if (m_eLanding == kLandDying && m_bLethalPending && seconds * wq3fall::kFramesPerSecond > kDeathFrames) {
    // Cleared before the damage is applied, so it strikes once; the check at the animation's end
    // covers one that finishes before kDeathFrames.
    m_bLethalPending = false;
    player.ApplyDamage(m_fPendingDamage);
  }
  if (raw > 1.0f) {
    if (m_eLanding == kLandDying) {
      if (m_bLethalPending) {
        m_bLethalPending = false;
        player.ApplyDamage(m_fPendingDamage);
      }
      m_bActive = false;
    } else if (m_bLethalPending) {
      // The hard landing has played out with death pending: the dying animation follows, and
      // restarting the landing clock makes it begin at phase 0.
      m_eLanding = kLandDying;
      m_tLanding = Now();
      animation = player.GetAnimationByName(kDyingAnimation);
      return 0.0f;
    } else {
      m_bActive = false;
    }
  }
  return std::min(raw, 1.0f);
}

// --- Saved state

void ZWQ3MovementFall::Serialize(ISerializerStream* stream) {
  ZMovementBaseMove::Serialize(stream);
  ISerializerStream& s = *stream;
  // The stream works on copies, so a damaged save leaves this class's own fields as they were.
  std::int32_t landing = m_eLanding;
  float perUnit = m_fDamagePerUnit, highest = m_fHighestPoint, pending = m_fPendingDamage;
  bool active = m_bActive, falling = m_bFalling, landed = m_bLanded, lethal = m_bLethalPending;
  std::int32_t fallStart = m_tFallStart, landingTime = m_tLanding;
  ZVec3 startVelocity = m_vStartVelocity;
  bool ok = SerializeKeyedInt(s, "m_eLanding", landing);
  // The call stands before "&& ok" so that every key is still processed after one has failed.
  ok = SerializeKeyedFloat(s, "m_fDamagePerUnit", perUnit) && ok;
  ok = SerializeKeyedBool(s, "m_bActive", active) && ok;
  ok = SerializeKeyedBool(s, "m_bFalling", falling) && ok;
  ok = SerializeKeyedBool(s, "m_bLanded", landed) && ok;
  ok = SerializeKeyedFloat(s, "m_fHighestPoint", highest) && ok;
  ok = SerializeKeyedInt(s, "m_tFallStart", fallStart) && ok;
  ok = SerializeKeyedInt(s, "m_tLanding", landingTime) && ok;
  ok = SerializeKeyedFloats(s, "m_vStartVelocity", &startVelocity.x, 3) && ok;
  ok = SerializeKeyedFloat(s, "m_fPendingDamage", pending) && ok;
  ok = SerializeKeyedBool(s, "m_bLethalPending", lethal) && ok;
  if (s.IsWriting() || m_bLoadRefused) return;
  // Non-finite or negative numbers are refused here because they would carry on into the damage
  // and the height of the fall.
  const bool valid = ok && !s.HasError() && landing >= kLandHard && landing <= kLandDying &&
                     std::isfinite(perUnit) && perUnit >= 0.0f && std::isfinite(highest) &&
                     ZVec3::IsFinite(startVelocity) && std::isfinite(pending) && pending >= 0.0f;
  if (!valid) {
    Log("Save game: the player's fall is damaged; the load fails");
    m_pPlayer->RefuseMovementLoad();
    m_bLoadRefused = true;
    return;
  }
  m_eLanding = landing;
  m_fDamagePerUnit = perUnit;
  m_bActive = active;
  m_bFalling = falling;
  m_bLanded = landed;
  m_fHighestPoint = highest;
  m_tFallStart = fallStart;
  m_tLanding = landingTime;
  m_vStartVelocity = startVelocity;
  m_fPendingDamage = pending;
  m_bLethalPending = lethal;
}

}  // namespace vq
