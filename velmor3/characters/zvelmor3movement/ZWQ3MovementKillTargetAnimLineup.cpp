/*
 * Runs a close kill in which the player's animation and the victim's are played against each
 * other. StartLineup checks the victim and the room, reads the timing frames from the player's
 * animation and raises the active flag; Enter then starts both characters. Each Move places the
 * player, turns the victim, fires the timed voice, blood and speech, and advances one phase that
 * SelectAnimation hands back. Move only marks the victim's reaction as pending, and the next
 * IsActive carries it out. Leave completes the kill or knock-out while the interruptible flag is
 * still up, then resets the state for the next line-up.
 */
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementKillTargetAnimLineup.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/ZDamageInfo.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace killlineup {

using Lineup = ZWQ3MovementKillTargetAnimLineup;

ZMessageId MSG_DAMAGE("MSG_DAMAGE");
ZMessageId MSG_DEACTIVATEPIANOWIRE("MSG_DEACTIVATEPIANOWIRE");

// The player's state bit while he is in a kill.
constexpr std::uint32_t kStateInKill = 0x20000;
// Bit 2 of the victim's flag byte: held in a special pose.
constexpr std::uint8_t kPoseBit = 0x04;
// Just under 1, so that a finished animation is still posed inside [0, 1).
constexpr float kLastPhase = 0.9998779f;
constexpr float kRoomPelvisReach = 45.0f;
constexpr float kRoomForward = 50.0f;
// A phase, not a frame count: with 101 frames it ends at frame 10.
constexpr float kTypeOneWindow = 0.1f;
// The cosine of one degree; a victim turned closer than that is left as he is.
constexpr float kVictimAlignedCos = 0.9998477f;
constexpr float kFullTurn = 6.2831853f;  // radians
// Without a skeleton, the head and the pelvis stand this high over the origin.
constexpr float kHeadHeight = 160.0f;
constexpr float kPelvisHeight = 90.0f;
// Standard bone channels of the head and the pelvis, and the player's bones the pins hang on
// (pelvis, left and right hands).
constexpr int kChannelPelvis = 2;
constexpr int kChannelHead = 7;
// Entry i holds ragdoll particle i + 1, so the order here decides which particle hangs on which
// bone.
constexpr int kPinChannels[3] = {2, 20, 25};

// The first frame of the animation's event of `key`; `fallback` when it has none.
float EventFrame(const Animation::Header* anim, int key, float fallback) {
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  if (!anim || !db) return fallback;
  int it = 0;
  // A negative frame means that no such event was found. Callers thus get a usable frame even for
  // an animation without events.
  const int frame = db->FindEvent(anim->m_EventOffset, key, &it);
  return frame < 0 ? fallback : float(frame);
}

// Takes a point in the geom's own space and changes it in place. The rotation has to come before
// the origin is added, or the origin would be turned as well.
void ToWorld(ZGEOM& geom, ZVec3& point) {
  ZMat3 rotation;
  ZVec3 origin;
  geom.GetBaseGeom()->GetWorldTransform(rotation, origin);
  ZVec3::RotateByMat3(point, rotation);
  ZVec3::Add(point, point, origin);
}

// A bone's world position and its forward row; the fallback height over the origin when the
// character has no such bone.
void BoneWorld(ZActor& actor, int channel, float fallbackHeight, ZVec3& position, ZVec3& forward) {
  ZMat3 matrix;
  ZVec3 local{0.0f, fallbackHeight, 0.0f};
  ZMat3::SetIdentity(matrix);
  if (!actor.GetChannelBoneTransform(channel, matrix, local)) {
    // Both outputs are set again after a failed lookup, so nothing the call may have left in them
    // is used.
    local = ZVec3{0.0f, fallbackHeight, 0.0f};
    ZMat3::SetIdentity(matrix);
  }
  position = local;
  ToWorld(actor, position);
  ZMat3 rotation;
  ZVec3 origin;
  actor.GetBaseGeom()->GetWorldTransform(rotation, origin);
  // A direction, so it is only rotated; adding the origin as for the position would spoil it.
  forward = matrix.row0;
  ZVec3::RotateByMat3(forward, rotation);
}

// Gives 0 both for no item and for an item of neither kind, so Leave may call it without checking
// the item first.
std::int32_t ItemTypeOf(ZGEOM* item) {
  if (!item) return 0;
  if (item->IsKindOf<ZWQ3Item>()) return static_cast<ZWQ3Item*>(item)->GetItemType();
  if (item->IsKindOf<ZWQ3ItemWeapon>()) return static_cast<ZWQ3ItemWeapon*>(item)->GetItemType();
  return 0;
}

// A level line test that leaves the player's and the victim's own records out (the room test
// runs through the victim's body). They are left out by clearing their category bits, so the
// test asks for records that share a category bit: asked for every flag bit, the high flag
// bits a character's record carries would keep the victim in and he would never have room.
constexpr std::uint32_t kCategoryBits = 0xFFu;
bool Blocked(ZGEOM& player, ZGEOM& victim, const ZVec3& from, const ZVec3& to) {
  ZVec3 delta;
  ZVec3::Sub(delta, to, from);
  ZBaseGeom* records[2] = {player.GetBaseGeom(), victim.GetBaseGeom()};
  std::uint32_t flags[2];
  for (int i = 0; i < 2; ++i) {
    // Only the low byte is saved and cleared; the higher flags stay untouched. There must be no
    // return between here and the loop that puts the bytes back, or both characters would stay out
    // of collision.
    flags[i] = records[i]->m_Flags & 0xFFu;
    records[i]->m_Flags &= ~0xFFu;  // a record with a clear low flag byte collides with nothing
  }
  ZCollisionHit hit;
  const bool struck = GetCollisionWorld().LineTest(0, from, delta, 1, int(kCategoryBits), 1, 1, hit);
  for (int i = 0; i < 2; ++i) records[i]->m_Flags |= flags[i];
  // A hit at the very end of the line, fraction 1, does not count as blocked.
  return struck && hit.fraction < 1.0f;
}

std::string NameOf(ZGEOM& geom) {
  std::string name;
  geom.GetBaseGeom()->GetPathName(name, false);
  return name;
}

}  // namespace killlineup

using namespace killlineup;

ZWQ3MovementKillTargetAnimLineup::ZWQ3MovementKillTargetAnimLineup(ZVelmor3* player)
    : ZWQ3MovementBaseMove(player, kMovementId) {}

void ZWQ3MovementKillTargetAnimLineup::SetReferenceRotationIdentity() { ZMat3::SetIdentity(m_ReferenceRotation); }

// The offset is in the victim's own space; Move turns it by his current rotation, so the place
// follows him. Until this has been called Move makes no approach.
void ZWQ3MovementKillTargetAnimLineup::SetTargetOffset(const ZVec3& offset) {
  m_vTargetOffset = offset;
  m_bTargetSet = true;
}

// Lines may be added in any order of frames, since Move looks through the whole list each step.
// Leave empties the list.
void ZWQ3MovementKillTargetAnimLineup::AddTimedLine(float frame, std::int32_t sound, std::int32_t variant) {
  if (m_nLines >= kMaxTimedLines) {
    Log("Kill line-up: more than %d timed lines; the line at frame %.0f is left out", kMaxTimedLines, double(frame));
    return;
  }
  m_aLines[m_nLines++] = TimedLine{frame, sound, variant, false};
}

// Looked up from the reference at each use rather than kept as a pointer. The result is null when
// the reference gives no actor, and callers have to check it.
ZActor* ZWQ3MovementKillTargetAnimLineup::Victim() const {
  ZGEOM* geom = GetGeomFromRef(m_rVictim);
  return geom && geom->IsKindOf<ZActor>() ? static_cast<ZActor*>(geom) : nullptr;
}

float ZWQ3MovementKillTargetAnimLineup::CurrentFrame() const {
  // The last frame is the count less one, held to at least 1 so that Move never divides by zero.
  // With 51 frames, phase 0.5 is frame 25.
  const float last = m_pPlayerAnim ? float(std::max(m_pPlayerAnim->m_nFrames - 1, 1)) : 1.0f;
  return m_fPhase * last;
}

// Makes up to three line tests: from the head to a point beside the pelvis, along the way the
// pelvis went since the last call, and ahead of the pelvis. The first one blocked settles the
// answer. `first` leaves out the middle test, which needs an earlier pelvis position.
bool ZWQ3MovementKillTargetAnimLineup::VictimHasRoom(bool first) {
  ZActor* victim = Victim();
  if (!victim) return false;
  ZVec3 head, headForward, pelvis, pelvisForward;
  BoneWorld(*victim, kChannelHead, kHeadHeight, head, headForward);
  BoneWorld(*victim, kChannelPelvis, kPelvisHeight, pelvis, pelvisForward);
  ZMat3 rotation;
  ZVec3 origin;
  victim->GetBaseGeom()->GetWorldTransform(rotation, origin);
  // Measured along the victim's own Z axis and turned into the world before it is added to the
  // pelvis.
  ZVec3 alongZ{0.0f, 0.0f, kRoomPelvisReach};
  ZVec3::RotateByMat3(alongZ, rotation);
  ZVec3 reach;
  ZVec3::Add(reach, pelvis, alongZ);
  ZVelmor3& player = GetVelmor();
  bool room = !Blocked(player, *victim, head, reach);
  ZVec3 moved;
  ZVec3::Sub(moved, pelvis, m_vLastPelvis);
  // A pelvis that has hardly moved is not tested, which avoids a line of almost no length.
  if (room && !first && m_bPelvisKnown && ZVec3::Length(moved) > 0.01f) room = !Blocked(player, *victim, m_vLastPelvis, pelvis);
  if (room) {
    ZVec3 ahead = pelvis;
    ZVec3::AddScaledTo(ahead, pelvisForward, kRoomForward);
    room = !Blocked(player, *victim, pelvis, ahead);
  }
  // Stored even when there is no room, so the next call measures from this step and not from an
  // older one.
  m_vLastPelvis = pelvis;
  m_bPelvisKnown = true;
  return room;
}

// Returns false without raising the active flag when it refuses. A refusal also drops pending
// blood, so that blood set up for this kill cannot show in a later one.
bool ZWQ3MovementKillTargetAnimLineup::StartLineup(ZGEOM* item, ZGEOM* victim, const Animation::Header* playerAnim,
                                                   const Animation::Header* victimAnim, std::int32_t killType) {
  if (!victim || !victim->IsKindOf<ZActor>() || !playerAnim) {
    Log("Kill line-up: no victim or no animation for the player; nothing starts");
    m_bBloodPending = false;
    return false;
  }
  m_rVictim = GetRefFromGeom(victim);
  m_rItem = GetRefFromGeom(item);
  m_pPlayerAnim = playerAnim;
  m_pVictimAnim = victimAnim;
  m_eKillType = killType;
  // Forgets the pelvis of an earlier victim; otherwise the path test could run from one victim to
  // another.
  m_bPelvisKnown = false;
  // Only the plain kill needs room to start. The reference is already set here because
  // VictimHasRoom finds the victim through it, and it is cleared again on refusal.
  if (killType == kKillPlain && !VictimHasRoom(true)) {
    Log("Kill line-up: no room around %s; the kill does not start", NameOf(*victim).c_str());
    m_rVictim = 0;
    m_bBloodPending = false;
    return false;
  }
  m_fWindowFrames = EventFrame(playerAnim, 14, 5.0f);
  m_fVoiceFrame = EventFrame(playerAnim, 9, 1.0f);
  // Event 15 is preferred, then event 5, then frame 5.
  m_fBloodFrame = EventFrame(playerAnim, 15, EventFrame(playerAnim, 5, 5.0f));
  m_bVoiceDone = false;
  m_fNextBloodFrame = m_fBloodFrame;
  m_bReactionTriggered = false;
  m_bReactionPending = false;
  // The camera is asked for only when it is wanted, and the answer is kept so that Leave ends only
  // a camera that did begin.
  m_bCameraBegun = m_bForcedCamera && GetVelmor().BeginForcedConsoleCamera();
  // The pins of the pinned kinds are timed from this moment in game time, not from the animation's
  // phase.
  m_tStart = SceneGameTime();
  m_bActive = true;
  return true;
}

// The pending reaction runs before the answer is given. A reaction marked in the same step that
// ended the line-up is therefore still carried out, provided this is asked before Leave clears it.
bool ZWQ3MovementKillTargetAnimLineup::IsActive(const ZMat3&, const ZVec3&, const ZVec3&) {
  if (m_bReactionPending) RunReaction();
  return m_bActive;
}

// Works at most once in a line-up, and not at all once the interruptible flag is down. The
// triggered flag goes up before the victim is told, so that Move can tell a fall caused here from
// one caused by something else.
void ZWQ3MovementKillTargetAnimLineup::RunReaction() {
  m_bReactionPending = false;
  if (m_bReactionTriggered || !m_bInterruptible) return;
  m_bReactionTriggered = true;
  ZActor* victim = Victim();
  if (!victim) return;
  victim->StopAnimations(false);
  if (victim->IsKindOf<ZWQ3Actor>()) victim->HandleMessage(m_bLethal ? kMsgKilled : kMsgKnockedOut, 0, nullptr);
}

void ZWQ3MovementKillTargetAnimLineup::Enter() {
  ZVelmor3& player = GetVelmor();
  player.SetBoidWeight(2.0f);
  m_fPhase = 0.0f;
  // Larger than any real distance, so the first approach step cannot count as making no progress.
  m_fClosest = 1e38f;
  SetReferenceAnimation(m_pPlayerAnim, 0.0f);
  player.SetStateFlags(player.GetStateFlags() | kStateInKill);
  ZActor* victim = Victim();
  if (!victim) return;
  victim->StopAnimations(false);
  if (m_bInterruptible || m_bLethal) victim->HandleMessage(kMsgInterruptible, 0, nullptr);
  victim->HandleMessage(kMsgHeld, 0, nullptr);
  float startFrame = 0.0f;
  if (m_eKillType == kKillSpecialPose && victim->IsKindOf<ZWQ3Actor>()) {
    static_cast<ZWQ3Actor*>(victim)->m_nFlagByte |= kPoseBit;
  }
  if (m_pVictimAnim) {
    // The id is kept so that Move notices when this very animation has stopped; there 0 means that
    // nothing is watched.
    m_iActiveAnimSequenceId =
        victim->PlayAnimationGetId(m_pVictimAnim, playflags::kStopSameKind, startFrame, -1.0f, 1.0f);
  }
}

// Called with true on each step of the pin time, so the pins follow the player's bones as he
// moves. Does nothing when the victim has no bones.
void ZWQ3MovementKillTargetAnimLineup::PinVictim(bool pin) {
  ZActor* victim = Victim();
  ZBones* bones = victim ? victim->GetBones() : nullptr;
  if (!bones) return;
  if (!pin) {
    for (int particle = 1; particle <= 3; ++particle) bones->UnpinRagdollParticle(particle);
    m_bPinned = false;
    return;
  }
  // The ragdoll is switched on at the first pin only; later calls just move the pins.
  if (!m_bPinned) victim->SetRagdoll(true, 0, false);
  ZVelmor3& player = GetVelmor();
  for (int i = 0; i < 3; ++i) {
    ZMat3 matrix;
    ZVec3 at{0.0f, kPelvisHeight, 0.0f};
    if (!player.GetChannelBoneTransform(kPinChannels[i], matrix, at)) at = ZVec3{0.0f, kPelvisHeight, 0.0f};
    // The drop is taken in the player's own space, so it has to come before the change to world
    // space.
    at.y -= kPinDrop;
    ToWorld(player, at);
    bones->PinRagdollParticle(i + 1, at);
  }
  m_bPinned = true;
}

std::uint32_t ZWQ3MovementKillTargetAnimLineup::Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                                     ZVec3& newPosition, ZVec3& velocity) {
  newRotation = rotation;
  newPosition = position;
  velocity = ZVec3{0.0f, 0.0f, 0.0f};
  ZActor* victim = Victim();
  if (!m_bActive) return 0;
  if (!victim || victim->IsDown() || victim->IsDead()) {
    // Down through the line-up's own reaction: it ends and completes. Down or gone through
    // something else: it ends without completing (no second death, no count).
    if (!victim || !m_bReactionTriggered) {
      Log("Kill line-up: the victim is %s; the line-up ends", victim ? "down already" : "gone");
      m_bInterruptible = false;
    }
    m_bActive = false;
    return 0;
  }
  const float dt = GetFrameTime();
  // Taken before the phase advances, so the first step works with frame 0 and all the rules below
  // share one frame.
  const float frame = CurrentFrame();
  auto* wq3 = victim->IsKindOf<ZWQ3Actor>() ? static_cast<ZWQ3Actor*>(victim) : nullptr;

  if (!m_bVoiceDone && frame >= m_fVoiceFrame) {
    m_bVoiceDone = true;
    if (wq3) wq3->SayDeathSound();
  }
  if (m_bBloodPending && frame >= m_fNextBloodFrame) RunBlood(*victim);
  for (int i = 0; i < m_nLines; ++i) {
    TimedLine& line = m_aLines[i];
    // Compares with "reached" rather than "equal", so a line whose frame was skipped by a long
    // step is still spoken, once.
    if (line.spoken || frame < line.frame) continue;
    line.spoken = true;
    if (wq3) wq3->Speak(line.sound, line.variant);
  }

  // The approach to the target transform inside the window.
  const bool inWindow = frame <= m_fWindowFrames &&
                        ((m_eKillType == kKillPlain && frame >= m_fWindowFrames * 0.5f) || m_eKillType == kKillSpecialPose ||
                         (m_eKillType != kKillPlain && m_eKillType != kKillSpecialPose));
  // A plain kill approaches only in the second half of the window, after the victim's turn: with a
  // window of 10, from frame 5 to 10. The other kinds approach from frame 0.
  if (inWindow && m_bTargetSet) {
    ZMat3 victimRotation;
    ZVec3 target;
    victim->GetBaseGeom()->GetWorldTransform(victimRotation, target);
    ZVec3 offset = m_vTargetOffset;
    ZVec3::RotateByMat3(offset, victimRotation);
    ZVec3::Add(target, target, offset);
    ZVec3 gap;
    ZVec3::Sub(gap, target, position);
    const float distance = ZVec3::Length(gap);
    if (distance > 1.0f) {
      // The share of the gap closed is capped at 1 so he cannot overshoot. A step of 0.005 s
      // closes half of it; one of 0.01 s or longer closes it all.
      ZVec3::AddScaledTo(newPosition, gap, std::min(dt * 100.0f, 1.0f));
      // Works out as frame over window: at frame 4 of 10 the rotation goes 0.4 of the way to the
      // victim's.
      const float blend = m_fWindowFrames > 0.0f ? 1.0f - (m_fWindowFrames - frame) / m_fWindowFrames : 1.0f;
      const float t = std::clamp(blend, 0.0f, 1.0f);
      ZVec3* rows[3] = {&newRotation.row0, &newRotation.row1, &newRotation.row2};
      const ZVec3* targetRows[3] = {&victimRotation.row0, &victimRotation.row1, &victimRotation.row2};
      for (int r = 0; r < 3; ++r) {
        ZVec3& row = *rows[r];
        row.x += (targetRows[r]->x - row.x) * t;
        row.y += (targetRows[r]->y - row.y) * t;
        row.z += (targetRows[r]->z - row.z) * t;
      }
      // Rows blended one by one are no longer at right angles or of unit length, so the matrix
      // must be rebuilt before use.
      ZMat3::Orthonormalize(newRotation);
    }
    // Gives up only when he is still too far away and no nearer than his best distance so far;
    // standing still counts as no progress.
    if (m_bMayAbort && distance > kAbortDistance && distance >= m_fClosest) {
      Log("Kill line-up: the player cannot reach his place at %s; the line-up ends", NameOf(*victim).c_str());
      // The pose bit set in Enter is taken back, as the victim is released here without a kill.
      if (wq3 && m_eKillType == kKillSpecialPose) wq3->m_nFlagByte &= std::uint8_t(~kPoseBit);
      SendCharacterMessage2353(victim);
      m_bInterruptible = false;  // nothing completes: the victim was let go
      m_bActive = false;
      return 0;
    }
    m_fClosest = std::min(m_fClosest, distance);
  }

  // Up to half the window the victim turns to face the player's way.
  if (m_bAlign && m_eKillType != kKillSpecialPose && frame <= m_fWindowFrames * 0.5f) {
    ZMat3 victimRotation;
    ZVec3 victimPosition;
    victim->GetBaseGeom()->GetWorldTransform(victimRotation, victimPosition);
    if (ZVec3::Dot(victimRotation.row2, newRotation.row2) < kVictimAlignedCos) {
      // A step of 0.04 s turns him about a quarter of the remaining way, so the turn slows as he
      // comes into line.
      const float t = std::min(dt * kFullTurn, 1.0f);
      ZVec3* rows[3] = {&victimRotation.row0, &victimRotation.row1, &victimRotation.row2};
      const ZVec3* target[3] = {&newRotation.row0, &newRotation.row1, &newRotation.row2};
      for (int r = 0; r < 3; ++r) {
        rows[r]->x += (target[r]->x - rows[r]->x) * t;
        rows[r]->y += (target[r]->y - rows[r]->y) * t;
        rows[r]->z += (target[r]->z - rows[r]->z) * t;
      }
      ZMat3::Orthonormalize(victimRotation);
      victim->GetBaseGeom()->SetWorldTransform(victimRotation, victimPosition);
    }
  }

  // The timed rules.
  const EngineTicks now = SceneGameTime();
  // A plain line-up reacts when the room around the victim goes (or his animation ends, below),
  // never at the end of its window: the victim plays his half through.
  if (m_eKillType == kKillPlain) {
    if (!m_bReactionTriggered && !VictimHasRoom(false)) {
      // When room is lost this early the kill changes kind and the player's animation starts again
      // from the beginning. Later on, the phase simply runs on. The reaction is marked either way.
      if (m_fPhase < kTypeOneWindow) {
        m_eKillType = kKillContinued;
        m_fPhase = 0.0f;
      }
      m_bReactionPending = true;
    }
  } else if (m_eKillType == kKillPinned2 || m_eKillType == kKillPinned3) {
    // Before kPinFrom nothing is pinned. Once past kPinUntil the pins are released a single time,
    // because PinVictim clears its own flag.
    const EngineTicks since = now - m_tStart;
    if (since >= kPinFrom && since <= kPinUntil)
      PinVictim(true);
    else if (m_bPinned && since > kPinUntil)
      PinVictim(false);
  } else if (frame >= m_fWindowFrames) {
    // Set again on each later step; RunReaction's own flag keeps the victim from reacting twice.
    m_bReactionPending = true;
  }
  // Holds for each kind of kill: once the victim's animation is over or replaced, he must react
  // now.
  if (m_iActiveAnimSequenceId != 0 && !victim->IsActiveAnimationId(m_iActiveAnimSequenceId)) m_bReactionPending = true;

  // The player's animation.
  const float last = m_pPlayerAnim ? float(std::max(m_pPlayerAnim->m_nFrames - 1, 1)) : 1.0f;
  // The animation runs at 25 frames a second: with 51 frames, a step of 0.04 s adds 0.02, and the
  // whole takes two seconds.
  m_fPhase += dt * 25.0f / last;
  if (m_fPhase >= 1.0f) {
    m_fPhase = kLastPhase;
    m_bActive = false;
  }
  return 0;
}

float ZWQ3MovementKillTargetAnimLineup::SelectAnimation(const Animation::Header*& animation, const ZMat3&,
                                                        const ZVec3&, const ZMat3&, const ZVec3&,
                                                        std::uint32_t& flags) {
  animation = m_pPlayerAnim;
  flags = 0;
  return m_fPhase;
}

// The kill is completed first, while the victim, item and flags are still known; the resets come
// last.
void ZWQ3MovementKillTargetAnimLineup::Leave() {
  ZVelmor3& player = GetVelmor();
  ZActor* victim = Victim();
  ZGEOM* item = GetGeomFromRef(m_rItem);
  const std::int32_t itemType = ItemTypeOf(item);
  auto* wq3 = victim && victim->IsKindOf<ZWQ3Actor>() ? static_cast<ZWQ3Actor*>(victim) : nullptr;
  // Move lowers this flag when the victim was lost or let go, and then nothing is sent or counted
  // here.
  if (m_bInterruptible && victim) {
    ZWQ3LevelControl* level = CurrentLevelControl();
    if (!m_bLethal) {
      victim->HandleMessage(kMsgKnockedOut, 0, nullptr);
      if (level) level->CountKnockOut(victim);
    } else {
      ZDamageInfo damage;
      damage.Init(ZDamageInfo::kKindSyringe, GetRefFromGeom(&player));
      damage.m_rWeapon = m_rItem;
      ZMessagePayload<ZDamageInfo> payload(damage);
      // The damage goes out before the killed message, so the victim has the weapon and the
      // player's reference first. An id of 0 sends nothing.
      if (MSG_DAMAGE.Id()) player.SendMessageTo(victim, MSG_DAMAGE.Id(), payload.Handle());
      victim->HandleMessage(kMsgKilled, 0, nullptr);
      if (level) {
        level->CountKill(victim);
        level->RecordKillWeapon(itemType);
      }
    }
  }
  if (victim) {
    const bool posed = wq3 && (wq3->m_nFlagByte & kPoseBit);
    const std::int8_t state = victim->GetActorState();
    // A victim held in the special pose keeps his animation, and so does one already down or dead.
    if (!posed && state != ZActor::kStateDown && state != ZActor::kStateDead) victim->StopAnimations(false);
  }
  player.SetStateFlags(player.GetStateFlags() & ~kStateInKill);
  player.StopAnimations(false);
  player.SetBoidWeight(1.0f);
  if (victim && m_eKillType != kKillPlain && m_eKillType != kKillSpecialPose && victim->GetBones()) {
    // PinVictim finds the victim through m_rVictim, so that reference must not be cleared before
    // this point.
    PinVictim(false);
    victim->SetRagdoll(true, 0, false);
  }
  if (itemType == kItemFibreWire && MSG_DEACTIVATEPIANOWIRE.Id())
    player.SendMessageTo(&player, MSG_DEACTIVATEPIANOWIRE.Id(), m_rItem);
  player.ClearCloseCombatFlags();
  // StartLineup does not set this flag, so it has to be raised again here or the next kill would
  // not complete.
  m_bInterruptible = true;
  m_bStun = false;
  m_bBloodPending = false;
  m_bActive = false;
  m_bReactionTriggered = false;
  m_bReactionPending = false;
  m_fPhase = 0.0f;
  if (m_bCameraBegun) player.EndForcedConsoleCamera();
  m_bCameraBegun = false;
  m_nLines = 0;
  m_rVictim = 0;
}

// Call it before StartLineup, which may drop the request if it refuses. Move runs the blood once
// the frame is reached.
void ZWQ3MovementKillTargetAnimLineup::SetBloodPending(std::int32_t bone, std::int32_t strength) {
  m_bBloodPending = true;
  m_nBloodBone = bone;
  m_nBloodStrength = strength;
}

void ZWQ3MovementKillTargetAnimLineup::RunBlood(ZActor& victim) {
  ZGEOM* item = GetGeomFromRef(m_rItem);
  // No item, or one that is not a weapon, leaves this null; RunBlood then takes the branch that
  // swaps the weapon.
  const ZItemTemplate* held = item && item->IsKindOf<ZWQ3ItemWeapon>() ? static_cast<ZItem*>(item)->GetTemplate() : nullptr;
  const auto* templ = dynamic_cast<const ZWQ3ItemTemplateWeapon*>(held);
  if (templ && templ->m_lHoldClass == kSplatterHoldClass) {
    if (victim.IsKindOf<ZWQ3Actor>()) static_cast<ZWQ3Actor&>(victim).SpawnBloodSplatter(m_nBloodBone, m_nBloodStrength);
    // Strength 3 splatters again every kBloodRepeatFrames until the next one would fall beyond the
    // span. The early return leaves the request pending for it.
    if (m_nBloodStrength == 3 && m_fNextBloodFrame + kBloodRepeatFrames <= m_fBloodFrame + kBloodRepeatSpan) {
      m_fNextBloodFrame += kBloodRepeatFrames;
      return;
    }
  } else {
    GetVelmor().SwapToUsedWeaponVariant();
  }
  m_bBloodPending = false;
}

void ZWQ3MovementKillTargetAnimLineup::Serialize(ISerializerStream* stream) {
  ZMovementBaseMove::Serialize(stream);
  ISerializerStream& s = *stream;
  // Read into locals first, so that damaged values never reach the members.
  std::int32_t killType = m_eKillType;
  std::int32_t playId = m_iActiveAnimSequenceId;
  bool ok = SerializeKeyedInt(s, "m_eKillType", killType);
  // The call stands before `&& ok` so that the second value is read or written even if the first
  // failed.
  ok = SerializeKeyedInt(s, "m_iActiveAnimSequenceId", playId) && ok;
  if (s.IsWriting() || m_bLoadRefused) return;
  // Neither value may be negative. A failed read, a stream error or a negative value refuses the
  // whole load, and the flag keeps this from being done twice.
  if (!ok || s.HasError() || killType < 0 || playId < 0) {
    Log("Save game: the player's kill line-up is damaged; the load fails");
    m_pPlayer->RefuseMovementLoad();
    m_bLoadRefused = true;
    return;
  }
  m_eKillType = killType;
  m_iActiveAnimSequenceId = playId;
}

}  // namespace vq
