/*
 * Runs one close-combat blow from button press to damage. Begin caches the start time, the weapon
 * and the loop timing; Update then poses the draw-back while fire is held and, on the first frame
 * without it, sweeps the hit segment once and turns to a lined-up kill, a strike or a miss. A
 * strike is finished by frame callbacks, through OnAnimationEvent, so the target, hit point and
 * direction the sweep leaves in the members must survive until then. The best fraction links the
 * two halves: it ranks targets in the sweep and later sets the hit frame. The animation setters
 * have to run before Begin.
 */
#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorActionCloseCombatHit.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/zstdlib/math/ZLineTest.h"
#include "velmor3/background/crowds/ZHFlow.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/ZDamageInfo.h"
#include "velmor3/characters/zvelmor3actions/closecombat/ZMeleeSweep.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementKillTargetAnimLineup.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

// Pool slots have a fixed size, so a new member that makes the action too large stops the build
// here.
static_assert(sizeof(ZVelmorActionCloseCombatHit) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

namespace closecombathit {

// Size of the stack array the sweep collects nearby characters in; raising it costs stack and bone
// tests per blow.
constexpr int kMaxSweepCandidates = 16;
constexpr float kCrouchDrop = 65.0f;
constexpr float kStanceShift = 40.0f;
constexpr std::int32_t kStanceBit2 = 0x4;
// Body points of the line tests between player and target, over their origins.
constexpr float kBodyPointHeight = 100.0f;
// Lower than the body points used for reach: while a kill plays, the space between the two is
// tested at this height.
constexpr float kLineupSpaceHeight = 50.0f;
// Frame seconds of the animations.
constexpr float kFrameSeconds = 0.04f;

// Looks up a level variable by name; 0 stands for both a missing scene and a missing variable.
ZGEOMREF LevelRef(const char* name) {
  ZSceneServices* scene = FindSceneServices();
  std::int32_t ref = 0;
  if (!scene || !scene->FindLevelInt(name, ref)) return 0;
  return ZGEOMREF(ref);
}

// Frame of the first event with this key, searched from the start of the animation's events. It
// gives -1 without an animation or a database, so two failed lookups subtract to a span of 0,
// which Begin handles.
float EventFrame(const Animation::Header* anim, int key) {
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  if (!anim || !db) return -1.0f;
  int it = 0;
  return float(db->FindEvent(anim->m_EventOffset, key, &it));
}

// Takes a point from the geom's space to world space, in place. The rotation must come before the
// origin is added, or the origin would be rotated too.
void Transform(ZGEOM& geom, ZVec3& point) {
  ZMat3 rotation;
  ZVec3 origin;
  geom.GetBaseGeom()->GetWorldTransform(rotation, origin);
  ZVec3::RotateByMat3(point, rotation);
  ZVec3::Add(point, point, origin);
}

// The height runs along the geom's own y axis, so the point tilts with a geom that is not upright.
ZVec3 BodyPoint(ZGEOM& geom, float height) {
  ZVec3 point{0.0f, height, 0.0f};
  Transform(geom, point);
  return point;
}

std::string NameOf(ZGEOM& geom) {
  std::string name;
  geom.GetBaseGeom()->GetPathName(name, false);
  return name;
}

// Whether a level line test meets anything but the player and the target. Their records are
// left out by clearing their category bits for the test, so the test asks for records that
// share a category bit: asked for every flag bit, the high flag bits any record carries
// (dynamic, render flags) would keep the target in, and a blow would be blocked by the very
// character it is aimed at.
constexpr std::uint32_t kCategoryBits = 0xFFu;
// Both records are altered for the duration of the test and must get their bits back on every way
// out; an early return between the clearing and the restoring would leave the characters without
// collision. A null target is accepted, and then just the player is left out.
bool LineBlocked(ZVelmor3& player, ZGEOM* target, const ZVec3& from, const ZVec3& to) {
  ZVec3 delta;
  ZVec3::Sub(delta, to, from);
  ZBaseGeom* own = player.GetBaseGeom();
  ZBaseGeom* other = target ? target->GetBaseGeom() : nullptr;
  const std::uint32_t ownFlags = own->m_Flags & 0xFFu;
  const std::uint32_t otherFlags = other ? other->m_Flags & 0xFFu : 0;
  own->m_Flags &= ~0xFFu;  // a record with a clear low flag byte collides with nothing
  if (other) other->m_Flags &= ~0xFFu;
  ZCollisionHit hit;
  const bool struck = GetCollisionWorld().LineTest(0, from, delta, 1, int(kCategoryBits), 1, 1, hit);
  // OR is enough to restore the low byte because it was cleared above; the higher bits were not
  // touched.
  own->m_Flags |= ownFlags;
  if (other) other->m_Flags |= otherFlags;
  return struck && hit.fraction < 1.0f;
}

}  // namespace closecombathit

using namespace closecombathit;

// The row is kept by reference, not copied, so it has to outlive the action.
ZVelmorActionCloseCombatHit::ZVelmorActionCloseCombatHit(const ChargeHitWeaponRow& row, ZVelmor3* player)
    : ZVelmorAction(row.id, player), m_Row(row) {}

void ZVelmorActionCloseCombatHit::SetTightenAnimations(const Animation::Header* third, const Animation::Header* first) {
  m_aTighten[0] = third;
  m_aTighten[1] = first;
}

void ZVelmorActionCloseCombatHit::SetStrikeAnimations(const Animation::Header* third, const Animation::Header* first) {
  m_aStrike[0] = third;
  m_aStrike[1] = first;
}

void ZVelmorActionCloseCombatHit::SetMissAnimations(const Animation::Header* third, const Animation::Header* first) {
  m_aMiss[0] = third;
  m_aMiss[1] = first;
}

// Asked anew on each call, so the getters below follow a camera change during the blow. Without a
// player it falls back to the third-person entry.
int ZVelmorActionCloseCombatHit::ViewIndex() const { return m_pPlayer && m_pPlayer->IsInFirstPersonCamera() ? 1 : 0; }

const Animation::Header* ZVelmorActionCloseCombatHit::GetTightenAnimation() const { return m_aTighten[ViewIndex()]; }
const Animation::Header* ZVelmorActionCloseCombatHit::GetStrikeAnimation() const { return m_aStrike[ViewIndex()]; }
const Animation::Header* ZVelmorActionCloseCombatHit::GetMissAnimation() const { return m_aMiss[ViewIndex()]; }

void ZVelmorActionCloseCombatHit::GetHitSegment(ZVec3& start, ZVec3& end, float& radius) const {
  start = m_Row.segmentStart;
  end = m_Row.segmentEnd;
  radius = m_Row.radius;
}

// Linear in the fraction: with scale 10 and offset 4, a hit halfway along the segment (0.5) lands
// at frame 9. When the sweep met nobody and the aimed candidate is taken instead, the fraction is
// still 1 and the frame is scale + offset, here 14.
float ZVelmorActionCloseCombatHit::GetHitFrame() const {
  return m_fBestFraction * m_Row.hitFrameScale + m_Row.hitFrameOffset;
}

// A row without a first-person loop uses its third-person one in both views.
const Animation::Header* ZVelmorActionCloseCombatHit::GetLoopAnimation() const {
  const char* name = m_Row.loop[ViewIndex()] ? m_Row.loop[ViewIndex()] : m_Row.loop[0];
  return name && m_pPlayer ? m_pPlayer->FindStarterAnimation(name) : nullptr;
}

// Works in the player's space. As he faces -z, adding to z draws the segment back towards him.
// Crouching takes precedence, so the two shifts do not add up.
void ZVelmorActionCloseCombatHit::AdjustSegmentForPosture(ZVec3& start, ZVec3& end) const {
  if (m_pPlayer->IsCrouched(false)) {
    start.y -= kCrouchDrop;
    end.y -= kCrouchDrop;
  } else if (m_pPlayer->m_nStanceFlags & kStanceBit2) {
    start.z += kStanceShift;
    end.z += kStanceShift;
  }
}

bool ZVelmorActionCloseCombatHit::IsValidTarget(ZGEOM* character) const {
  if (!character || !character->IsKindOf<ZWQ3Actor>()) return false;
  auto* actor = static_cast<ZWQ3Actor*>(character);
  if (ZVelmor3::IsSitting(actor) && !AcceptsSittingTarget()) return false;
  ZMat3 own, theirs;
  ZVec3 p, q;
  m_pPlayer->GetBaseGeom()->GetWorldTransform(own, p);
  actor->GetBaseGeom()->GetWorldTransform(theirs, q);
  // Both face their -z: the dot product of the z rows is that of the facings.
  if (ZVec3::Dot(own.row2, theirs.row2) <= GetFacingLimit()) return false;
  return SceneGameTime() - m_pPlayer->m_ttLastAttackTime > kAttackPause;
}

// A false return means the blow does not start. The third-person entries are required because they
// serve as the default view.
bool ZVelmorActionCloseCombatHit::Begin() {
  if (!m_aTighten[0] || !m_aStrike[0] || !m_aMiss[0]) {
    Log("Player action %s: its animations are not all given; the blow does not start", GetName());
    return false;
  }
  m_tStart = SceneGameTime();
  const Animation::Header* tighten = GetTightenAnimation();
  // Counted in frame steps, not frames: 21 frames make a length of 20, which Update turns into 0.8
  // seconds.
  m_fTightenLength = float(tighten->m_nFrames - 1);
  // Held as a reference from here on, so the damage and the line-up name the weapon that was in
  // hand at the start.
  m_rWeapon = GetRefFromGeom(m_pPlayer->GetRightHandWeapon());
  if (const Animation::Header* loop = GetLoopAnimation()) {
    const float span = EventFrame(loop, 2) - EventFrame(loop, 1);
    // The distance between events 1 and 2 as a share of the loop. Events at frames 5 and 20 of a
    // 31-frame loop give 15 / 30 = 0.5. Without a usable span the phase is 1, so the loop is held
    // at its end.
    m_fStrikeReadyPhase = span > 0.0f && loop->m_nFrames > 1 ? span / float(loop->m_nFrames - 1) : 1.0f;
  }
  m_rCrowd = LevelRef("rCrowd");
  return true;
}

// Shows the loop at the current phase, then advances it for the next frame. With the target in
// reach the phase stops at the ready point; once he leaves reach it runs on, and past the end it
// starts over and drops the state back to charging.
void ZVelmorActionCloseCombatHit::UpdateLoopPose() {
  const Animation::Header* loop = GetLoopAnimation();
  if (!loop) return;
  m_pPlayer->SetPoseFromAnimation(loop, m_fLoopPhase, loop->m_fBlendIn * kFrameSeconds, false,
                                  ZVelmor3::kHoldPoseBlendFlags);
  const float last = float(std::max(loop->m_nFrames - 1, 1));
  // The loop plays at 25 frames a second, matching kFrameSeconds. For 51 frames, a 0.02 s engine
  // frame adds 0.02 * 25 / 50 = 0.01, so a full pass takes 2 seconds. The max above avoids
  // dividing by 0 for a one-frame loop.
  m_fLoopPhase += m_pPlayer->GetEngineFrameTime() * 25.0f / last;
  const bool held = (m_pPlayer->GetButtons() & ZWQ3WeaponsControl::kFireHeld) != 0;
  if (held && m_bTargetInReach) {
    m_fLoopPhase = std::min(m_fLoopPhase, m_fStrikeReadyPhase);
  } else if (m_fLoopPhase > 1.0f) {
    m_fLoopPhase = 0.0f;
    m_eState = kCharging;
  }
}

// The flag is cleared before the checks, so a candidate that fails leaves no reach from an earlier
// frame. Being in reach also requires IsValidTarget, including its pause since the last attack.
bool ZVelmorActionCloseCombatHit::UpdateReach(ZGEOM* candidate) {
  m_rCandidate = GetRefFromGeom(candidate);
  m_bTargetInReach = false;
  if (!candidate || (m_pPlayer->GetStateFlags() & kStateRiding) || !IsValidTarget(candidate)) return false;
  m_bTargetInReach = LineClear(*candidate);
  return m_bTargetInReach;
}

bool ZVelmorActionCloseCombatHit::LineClear(ZGEOM& target) const {
  return !LineBlocked(*m_pPlayer, &target, BodyPoint(*m_pPlayer, kBodyPointHeight), BodyPoint(target, kBodyPointHeight));
}

// A null point means the player's own position. Nothing happens unless the level's crowd reference
// leads to a ZHFlow.
void ZVelmorActionCloseCombatHit::AlertCrowd(const ZVec3* point) const {
  ZGEOM* crowd = GetGeomFromRef(m_rCrowd);
  if (!crowd || !crowd->IsKindOf<ZHFlow>()) return;
  ZVec3 at;
  if (point)
    at = *point;
  else
    m_pPlayer->GetWorldPosition(at);
  static_cast<ZHFlow*>(crowd)->Panic(at, kCrowdRadius);
}

// Used on a miss, where the sweep over characters found nobody to strike: parallel lines ahead of
// the player are tried against the crowd, and the first that hits sets off the panic at its hit
// point.
void ZVelmorActionCloseCombatHit::ProbeCrowd() const {
  ZGEOM* crowd = GetGeomFromRef(m_rCrowd);
  if (!crowd || !crowd->IsKindOf<ZHFlow>()) return;
  auto* flow = static_cast<ZHFlow*>(crowd);
  // Straight ahead first, then 10 to 50 units to either side.
  const float offsets[] = {0.0f, 10.0f, -10.0f, 20.0f, -20.0f, 30.0f, -30.0f, 40.0f, -40.0f, 50.0f, -50.0f};
  for (float d : offsets) {
    ZVec3 from{d, kBodyPointHeight, 0.0f};
    ZVec3 to{d, kBodyPointHeight, -kCrowdProbeAhead};
    Transform(*m_pPlayer, from);
    Transform(*m_pPlayer, to);
    ZLineTest test;
    test.start = from;
    ZVec3::Sub(test.segment, to, from);
    if (flow->LineQuery(test)) {
      AlertCrowd(&test.hitPoint);
      return;
    }
  }
}

// Narrows down by a box, then tests the segment against each character's bones. It improves on
// m_fBestFraction and does not reset it, so the caller must set the starting value.
ZActor* ZVelmorActionCloseCombatHit::Sweep(const ZVec3& start, const ZVec3& end, float radius) {
  ZVec3 centre{(start.x + end.x) * 0.5f, (start.y + end.y) * 0.5f, (start.z + end.z) * 0.5f};
  // Half the segment's extent plus the radius on each world axis: a segment from x 0 to 100 with
  // radius 40 gives a half width of 90 around x 50.
  ZVec3 half{std::fabs(end.x - start.x) * 0.5f + radius, std::fabs(end.y - start.y) * 0.5f + radius,
             std::fabs(end.z - start.z) * 0.5f + radius};
  ZMat3 axes;
  ZMat3::SetIdentity(axes);
  ZGEOM* found[kMaxSweepCandidates];
  const int count = FindNearbyCharacters(found, found + kMaxSweepCandidates, centre, axes, half);
  ZActor* last = nullptr;
  ZVec3 joints[ZSkeletonPrim::kMaxBones];
  for (int i = 0; i < count; ++i) {
    ZGEOM* geom = found[i];
    if (geom == m_pPlayer || !geom->IsKindOf<ZActor>()) continue;
    auto* actor = static_cast<ZActor*>(geom);
    const ZSkeletonPrim* skeleton = actor->GetSkeleton();
    const float* records = skeleton ? ZBones::GetBoneMatrices(actor->GetBones(), *actor) : nullptr;
    if (!records) continue;
    // Taking the smaller count keeps both the bone records and the definitions, which the hit bone
    // indexes later, within bounds.
    const int bones = std::min<int>(int(skeleton->definitions.size()),
                                    actor->GetBones() ? actor->GetBoneCount() : int(skeleton->definitions.size()));
    // Each bone record is 12 floats with the position in the last three, so bone 2 is read from
    // 33, 34 and 35. These positions are in the character's space.
    for (int b = 0; b < bones; ++b) joints[b] = ZVec3{records[12 * b + 9], records[12 * b + 10], records[12 * b + 11]};
    // The segment in the character's space.
    ZMat3 rotation;
    ZVec3 origin;
    actor->GetBaseGeom()->GetWorldTransform(rotation, origin);
    ZVec3 a, b;
    // The reverse of Transform: subtract the origin first, then rotate back. Moving two points is
    // cheaper than moving all the joints to world space.
    ZVec3::Sub(a, start, origin);
    ZVec3::Sub(b, end, origin);
    ZVec3::InvRotateByMat3(a, rotation);
    ZVec3::InvRotateByMat3(b, rotation);
    MeleeBoneHit hit;
    if (!SweepSegmentThroughBones(a, b, radius, joints, skeleton->parents.data(), bones, 2.0f, hit)) continue;
    last = actor;
    // On a tie the character found first stays the target. Starting from 1, a contact exactly at
    // the segment's end does not select a target, though it is still returned as the last one met.
    if (hit.fraction >= m_fBestFraction) continue;
    m_fBestFraction = hit.fraction;
    m_rTarget = GetRefFromGeom(actor);
    m_nHitZone = skeleton->definitions[std::size_t(hit.bone)].hitZone;
    m_vHitPoint = hit.bonePoint;
    Transform(*actor, m_vHitPoint);
    ZVec3::Sub(m_vHitDirection, m_vHitPoint, start);
    // A hit point exactly at the segment's start has no direction; normalizing it would divide by
    // zero.
    if (ZVec3::Length(m_vHitDirection) > 0.0f) ZVec3::Normalize(m_vHitDirection);
  }
  return last;
}

// Called while the action runs; false ends it. The kill and the running animation are dealt with
// first, so the release code below is not entered again for a blow already decided.
bool ZVelmorActionCloseCombatHit::Update() {
  ZVelmor3& player = *m_pPlayer;
  if (m_eState == kLinedUpKill) {
    auto* lineup = static_cast<ZWQ3MovementKillTargetAnimLineup*>(player.GetKillLineupMovement());
    if (!lineup || !lineup->IsLineupActive()) return false;
    ZGEOM* victim = GetGeomFromRef(lineup->GetVictim());
    if (!victim) return false;
    return !LineBlocked(player, victim, BodyPoint(player, kLineupSpaceHeight), BodyPoint(*victim, kLineupSpaceHeight));
  }
  // The channel test also covers a miss, whose state is not listed here: its animation keeps the
  // action alive.
  if (m_eState == kStriking || m_eState == kHitLanded || m_pStrikeChannel) return true;

  ZGEOM* candidate = player.GetCloseCombatCandidate();
  // Refreshed before the input is looked at, so the frame of the release decides on current reach.
  UpdateReach(candidate);
  const bool held = (player.GetButtons() & ZWQ3WeaponsControl::kFireHeld) != 0;
  if (held && (m_eState == kCharging || m_eState == kCharged)) {
    if (player.IsInClimbingMovement()) return false;
    // Charged outlasts the loss of reach; the loop's wrap-around resets it. Without a loop the
    // tighten pose below serves both states.
    if (m_eState == kCharging && m_bTargetInReach) m_eState = kCharged;
    if (m_eState == kCharged && GetLoopAnimation()) {
      UpdateLoopPose();
      return true;
    }
    const Animation::Header* tighten = GetTightenAnimation();
    const float seconds = float(SceneGameTime() - m_tStart) / 1024.0f;
    const float length = m_fTightenLength * kFrameSeconds;
    // Time runs at 1024 ticks a second. With a length of 0.8 s, 0.4 s of holding shows the pose at
    // 0.5; from 0.8 s on it stays at 1. A length of 0 goes straight to the final pose.
    const float phase = length > 0.0f ? std::min(1.0f, seconds / length) : 1.0f;
    player.SetPoseFromAnimation(tighten, phase, tighten->m_fBlendIn * kFrameSeconds, false, 0);
    return true;
  }

  // Released: the blow.
  ZVec3 start, end;
  float radius = 40.0f;
  GetHitSegment(start, end, radius);
  // Must precede the transforms: the shifts are along the player's axes, and applied afterwards
  // they would follow the world's.
  AdjustSegmentForPosture(start, end);
  Transform(player, start);
  Transform(player, end);
  // Opens the whole segment to the sweep; a lower value left from before would hide targets beyond
  // it.
  m_fBestFraction = 1.0f;
  m_rTarget = 0;
  Sweep(start, end, radius);
  ZGEOM* target = GetGeomFromRef(m_rTarget);
  const auto aliveHuman = [](ZGEOM* geom) {
    if (!geom || !geom->IsKindOf<ZActor>()) return false;
    const auto* actor = static_cast<const ZActor*>(geom);
    // An actor that is not a ZWQ3Actor has no species to check and counts as human.
    const bool human = !geom->IsKindOf<ZWQ3Actor>() || static_cast<const ZWQ3Actor*>(geom)->m_eActorSpecies == 0;
    return actor->GetActorState() == ZActor::kStateAlive && human;
  };
  if (!target) {
    if (m_bTargetInReach && aliveHuman(candidate)) {
      target = candidate;
      m_rTarget = GetRefFromGeom(candidate);
      // No bone of his met the segment, so the sweep left no hit point: the blow meets his body
      // point (else the hit would be recorded at the world's origin, and his blood with it).
      m_vHitPoint = BodyPoint(*candidate, kBodyPointHeight);
      ZVec3::Sub(m_vHitDirection, m_vHitPoint, start);
      if (const float length = ZVec3::Length(m_vHitDirection); length > 1e-6f)
        ZVec3::Scale(m_vHitDirection, 1.0f / length);
    } else {
      m_bTargetInReach = false;
      return Miss();
    }
  }
  // The sweep tests bones alone, so level geometry between the two is ruled out here.
  if (!LineClear(*target)) return Miss();
  if (!target->IsKindOf<ZActor>()) return Miss();
  if (ZWQ3LevelControl* level = CurrentLevelControl()) {
    // Asked before the crowd is alerted or an animation starts, so a refused blow has no effects
    // to undo.
    if (!level->AllowCloseCombatHit(GetGeomFromRef(m_rWeapon), target)) {
      m_eState = kMissed;
      return false;
    }
  }
  // Reach was tested for the candidate, so the struck target must be that same character; a
  // bystander the segment met first gets an ordinary strike. A seated ZWQ3Actor skips the check
  // for space in front of or behind the player.
  const bool killable = m_bTargetInReach && aliveHuman(target) && !(player.GetStateFlags() & kStateRiding) &&
                        (ZVelmor3::IsSitting(target->IsKindOf<ZWQ3Actor>() ? static_cast<ZWQ3Actor*>(target) : nullptr) ||
                         !player.IsBlockedFrontOrBack(false)) &&
                        target == candidate;
  // When the line-up does not start, for instance because the row names no kill animation, the
  // blow goes on as a strike.
  if (killable && StartLinedUpKill(static_cast<ZActor*>(target))) {
    m_eState = kLinedUpKill;
    AlertCrowd(nullptr);
    return true;
  }
  AlertCrowd(nullptr);
  return Strike();
}

bool ZVelmorActionCloseCombatHit::Strike() {
  ZVelmor3& player = *m_pPlayer;
  const Animation::Header* strike = GetStrikeAnimation();
  m_pStrikeChannel = PlayAnimation(strike, 0.0f, -1.0f);
  player.SetStateFlags(player.GetStateFlags() | kStateStrike);
  m_bStrikeStarted = true;
  // Has to be set before OnAnimationEvent can run, since that delivers damage in this state alone.
  m_eState = kStriking;
  if (!m_pStrikeChannel) {
    // Nothing to time the blow by: it lands at once and the action ends.
    OnAnimationEvent();
    return false;
  }
  const float frame = GetHitFrame();
  if (ZGEOM* target = GetGeomFromRef(m_rTarget))
    Log("Player: %s strikes %s (zone %d) at frame %.1f", GetName(), NameOf(*target).c_str(), int(m_nHitZone),
        double(frame));
  // The first callback times the hit, the second the last frame, which is index 30 for a 31-frame
  // animation.
  AddFrameCallback(frame, 0);
  AddFrameCallback(float(strike->m_nFrames - 1), 1);
  return true;
}

// Returns whether the action goes on: false at once for a weapon that plays no miss, or when the
// animation gets no channel.
bool ZVelmorActionCloseCombatHit::Miss() {
  if (!PlaysMiss()) {
    m_eState = kMissed;
    return false;
  }
  ProbeCrowd();
  m_eState = kMissed;
  const Animation::Header* miss = GetMissAnimation();
  m_pStrikeChannel = PlayAnimation(miss, 0.0f, -1.0f);
  if (!m_pStrikeChannel) return false;
  AddFrameCallback(float(miss->m_nFrames - 1), 1);
  return true;
}

bool ZVelmorActionCloseCombatHit::OnAnimationEvent() {
  // Lets the damage out once: the state changes to hit landed before TakeDamage is called, so a
  // later event, or one raised from within that call, stops here.
  if (m_eState != kStriking) return false;
  ZGEOM* target = GetGeomFromRef(m_rTarget);
  if (!target || !target->IsKindOf<ZWQ3Actor>()) {
    Log("Player: %s lands on nobody: the character it struck is gone", GetName());
    return false;
  }
  ZDamageInfo damage;
  damage.Init(GetDamageKind(), GetRefFromGeom(m_pPlayer));
  m_pPlayer->GetWorldPosition(damage.m_Hit.start);
  // The segment field carries the unit direction of the blow, not the swept segment, and the start
  // is the player's position.
  damage.m_Hit.segment = m_vHitDirection;
  damage.m_Hit.hitPoint = m_vHitPoint;
  damage.m_Hit.hitGeom = m_rTarget;
  damage.m_fAmount = GetDamageAmount();
  damage.m_rWeapon = m_rWeapon;
  m_eState = kHitLanded;
  static_cast<ZWQ3Actor*>(target)->TakeDamage(damage);
  const Animation::ActiveAnimation* channel = m_pStrikeChannel;
  // True while the strike still has frames to play; without a channel it is false.
  return channel && channel->m_pHeader && channel->m_fFrame < channel->m_fEndFrame;
}

void ZVelmorActionCloseCombatHit::OnEnd() {
  // The flag ties the clearing to Strike, so ending a miss or a kill leaves the bit as it was.
  if (m_bStrikeStarted) m_pPlayer->SetStateFlags(m_pPlayer->GetStateFlags() & ~kStateStrike);
}

// All settings are written before StartLineup. The target is recorded even when the start then
// fails; on that path Update strikes the same character, so the reference stays right.
bool ZVelmorActionCloseCombatHit::StartLineupWith(ZActor* victim, const Animation::Header* playerAnim,
                                                  const Animation::Header* victimAnim, float offset,
                                                  std::int32_t killType, std::int32_t second, const ZVec3& approach) {
  auto* lineup = static_cast<ZWQ3MovementKillTargetAnimLineup*>(m_pPlayer->GetKillLineupMovement());
  if (!lineup || !victim) return false;
  m_rTarget = GetRefFromGeom(victim);
  lineup->SetReferenceRotationIdentity();
  lineup->SetTargetOffset(ZVec3{0.0f, 0.0f, offset});
  lineup->m_bAlign = true;
  lineup->m_eKillType = killType;
  lineup->m_nSecondParam = second;
  lineup->m_vApproach = approach;
  lineup->m_bRun = true;
  return lineup->StartLineup(GetGeomFromRef(m_rWeapon), victim, playerAnim, victimAnim, killType);
}

bool ZVelmorActionCloseCombatHit::StartLinedUpKill(ZActor* victim) {
  // A row without a kill animation opts out of lined-up kills; the false result sends Update on to
  // the strike.
  if (!m_Row.killAnim || !victim) return false;
  return StartLineupWith(victim, m_pPlayer->FindStarterAnimation(m_Row.killAnim),
                         victim->GetAnimationByName(m_Row.victimAnim), m_Row.killOffset, m_Row.killType,
                         m_Row.killSecond, m_Row.approach);
}

}  // namespace vq
