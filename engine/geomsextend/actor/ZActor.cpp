/*
 * Builds an actor with its walker, takes it through the init stages and drives it each frame.
 * Construction ties the walker to the scene's path finder and boid list; init stage 0 then places
 * its agent, and the destructor undoes both. OnFrameUpdate decides whether the frame gets a full
 * update, then runs animation, locomotion, action, IK, head and upper-body pose in that order.
 * Setters and messages mostly leave state behind, such as m_Mask1 bits, the actor state or a
 * pending script animation, which a later frame picks up. Navigation is optional, so path-finder
 * calls go through GetPathSystem, which may return null.
 */
#include "engine/geomsextend/actor/ZActor.h"

#include <bit>
#include <cmath>
#include <memory>
#include <string>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/actor/LocomotionStates.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/hands/ZCharacterVision.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/boids/ZBoidList.h"
#include "engine/boids/ZHumanBoid.h"
#include "engine/navigation/ZPathFinderAccess.h"
#include "engine/navigation/pf4/ZInterface.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CSharedCom.h"

namespace vq {

ZGeomClassEntry& ZActor::StaticClassEntry() { return geomclass::ZActor; }

float ZActor::s_fOffscreenStagger = 0.0f;
bool ZActor::s_bFullUpdate = false;

namespace {

// Without a system interface this gives 0.5, the midpoint, so the jitter in OnFrameUpdate becomes
// 0.5 * 0.05 - 0.025 = 0.
float ActorRandomUnit() { return g_pSys ? g_pSys->RandomUnit(__FILE__, __LINE__) : 0.5f; }

}  // namespace

ZActor::ZActor() {
  ZMat3::SetIdentity(m_StartRotation);
  // Gait and program defaults.
  ClearGaitAnimation();
  m_fRecordedCyclePhase = -1.0f;
  m_fStopTarget = -1.0f;
  // The walker, on the scene's path finder and in its boid list, inactive until the actor is
  // placed; its agent is found under the actors' category key.
  const ZPathFinderAccess* access = GetPathFinderAccess();
  PF4::ZInterface* pathFinder = access ? access->GetPathFinder() : nullptr;
  ZBoidList* boids = ZBoidList::Scene();
  m_PathObject.owner = this;
  // The owner and key are filled in before the walker is built, because the walker is handed this
  // agent's address. Without a path finder the key is -1.
  m_PathObject.categoryKey = pathFinder ? access->GetCategoryKey(2) : -1;
  // Reservations share a key of their own (0, which the path finder never hands out): a route's
  // goal keeps clear of other routes' ends, not of the walkers standing near it.
  m_Reservation.owner = this;
  m_Reservation.categoryKey = 0;
  m_pBoid = std::make_unique<ZHumanBoid>(boids ? boids->TakeId() : 0, pathFinder, &m_PathObject, this);
  // The list receives a plain pointer while m_pBoid keeps ownership, so the destructor must take
  // the walker out of the list before the member is freed.
  if (boids) boids->Append(m_pBoid.get());
  m_pBoid->m_eState = ZBoid::kInactive;
  m_Path.SetInterface(pathFinder);
}

ZActor::~ZActor() {
  if (ZBoidList* boids = ZBoidList::Scene()) boids->Remove(m_pBoid.get());
  // A scene unloads its navigation before its geoms: only a path finder still in place is told.
  if (PF4::ZInterface* pathFinder = GetPathSystem()) {
    pathFinder->RemoveAgent(m_PathObject);
    pathFinder->RemoveAgent(m_Reservation);
    // The route's storage is pooled in the path finder, so it is handed back explicitly while that
    // path finder still exists.
    if (HasRoute()) pathFinder->FreePath(m_Path);
  }
}

// ---- placement ----

void ZActor::SetWorldTransform(const ZMat3& matrix, const ZVec3& position) {
  PlaceParentAt(matrix, position);
}

// Keeps the present rotation: it is read back from the parent group and written again with the new
// position. The old position in p is discarded.
void ZActor::SetWorldPosition(const ZVec3& position) {
  ZMat3 m;
  ZVec3 p;
  GetActorTransform(m, p);
  PlaceParentAt(m, position);
}

void ZActor::PlaceAtFacing(const ZVec3& position, const ZVec3& direction) {
  // Dropping y keeps the actor upright: a direction of (3, 4, 0) faces it along (3, 0, 0).
  ZVec3 flat{direction.x, 0.0f, direction.z};
  ZMat3 m;
  ZMat3::SetFromDirection(m, &flat, nullptr);
  SetWorldTransform(m, position);
}

// Reads the parent group's transform, since that is what the placement methods move. The actor's
// own transform serves only when it has no parent.
void ZActor::GetActorTransform(ZMat3& matrix, ZVec3& position) const {
  if (ZGROUP* parent = m_pBaseGeom->GetParentGroup()) {
    parent->m_pBaseGeom->GetWorldTransform(matrix, position);
  } else {
    m_pBaseGeom->GetWorldTransform(matrix, position);
  }
}

ZVec3 ZActor::GetActorPosition() const {
  ZMat3 m;
  ZVec3 p;
  GetActorTransform(m, p);
  return p;
}

// Moves body and walker together, so that the walker does not go on from the old spot. A route is
// then ended as canceled (flag 2) with reason 2, except in a cut sequence, where it is kept.
void ZActor::PlaceAt(const ZMat3& rotation, const ZVec3& position) {
  PlaceParentAt(rotation, position);
  if (m_pBoid) m_pBoid->PlaceAt(position);
  if (!IsInCutSequence() && HasRoute()) StopPath(2, 2);
}

// ---- init stages ----

void ZActor::OnInitStage0() {
  ZLNKWHANDS::OnInitStage0();
  // The base stage can decide that the actor leaves; nothing below may then register it with the
  // sound engine or the path finder.
  if (IsLeavingAfterInitStage()) return;
  m_Mask1 &= ~(kMask1FullBody | kMask1Bit16);
  m_fMoveSpeedMultiplier = 1.0f;
  SetRenderNotify(true);
  m_nVisibleRefs = 0;
  GetActorTransform(m_StartRotation, m_vStartPosition);
  m_pAnimUBHoldRifle = GetAnimationByName("/Weapon/UB_HoldRifle");
  RegisterWithSoundEngine(true);
  // The walker's agent registers where the actor stands (PlaceAt locates it); the reservation
  // starts beside it.
  m_pBoid->PlaceAt(m_vStartPosition);
  if (PF4::ZInterface* pathFinder = GetPathSystem(); pathFinder && m_PathObject.IsRegistered()) {
    // Removing first keeps an earlier registration from lingering. The insert reuses the location
    // of the walker's agent, so it has to follow the PlaceAt above and needs that agent to be
    // registered.
    pathFinder->RemoveAgent(m_Reservation);
    pathFinder->InsertAgent(m_Reservation, m_PathObject.location);
  }
}

void ZActor::OnInitStage1() {
  ZLNKWHANDS::OnInitStage1();
  if (GetPathSystem()) m_Mask1 |= kMask1HasPathService;
  VQ_ASSERT_MSG(ZLIST::s_pTrackLinkObjects, "an actor needs the scene's TrackLinkObjects list");
  m_rTrackLinkList = GetRefFromGeom(ZLIST::s_pTrackLinkObjects);
  // Stays 0 when there are no scene services or no level values, and the player reference is then
  // kept.
  std::int32_t multiplayer = 0;
  ZSceneServices* scene = FindSceneServices();
  if (CSharedCom* values = scene ? scene->GetLevelValues() : nullptr) {
    values->GetIntKind("Multiplayer", &multiplayer, sizeof multiplayer);
  }
  // The game data keeps no player reference of its own: the game sets it with SetPlayerRef.
  if (multiplayer) m_rPlayer = 0;
}

// Returns the walker's path finder only while the scene still has that same one in place. The
// walker's pointer may outlive the navigation, so it is compared here and not followed.
PF4::ZInterface* ZActor::GetPathSystem() const {
  const ZPathFinderAccess* access = GetPathFinderAccess();
  PF4::ZInterface* pathFinder = m_pBoid ? m_pBoid->GetPathFinder() : nullptr;
  return pathFinder && access && access->GetPathFinder() == pathFinder ? pathFinder : nullptr;
}

void ZActor::RemoveReservation() {
  if (PF4::ZInterface* pathFinder = GetPathSystem()) pathFinder->RemoveAgent(m_Reservation);
}

void ZActor::SetBoidWeight(float weight) {
  if (m_pBoid) m_pBoid->m_Weight = weight;
}

void ZActor::SetMoveSpeedMultiplier(float multiplier) {
  // This has to come before the range test, which a NaN would pass because both of its comparisons
  // are false. The limits themselves, 0 and 1000, are accepted.
  VQ_ASSERT_MSG(std::isfinite(multiplier), "an actor's speed multiplier must be a number");
  if (multiplier < 0.0f || multiplier > kMaxMoveSpeedMultiplier) {
    std::string path;
    GetPathName(path, false);
    Log("Actor %s: a speed multiplier of %g is refused (0 .. %g)", path.c_str(), double(multiplier),
        double(kMaxMoveSpeedMultiplier));
    return;
  }
  m_fMoveSpeedMultiplier = multiplier;
}

// ---- states and visibility ----

std::int8_t ZActor::SetActorState(std::int8_t state) {
  // The new state is stored before the side effects, so whatever they call already sees it.
  // Setting the state the actor already has runs its side effects again; Kill guards against that
  // for the dead state.
  const std::int8_t previous = m_ActorState;
  m_ActorState = state;
  switch (state) {
    case kStateDown:
      RegisterWithSoundEngine(false);
      StopAllAnimationSounds();
      // Flag 2 ends the path as canceled, with reason 3; the dead case below does the same.
      StopPath(2, 3);
      CancelAction();
      RemoveReservation();
      break;
    case kStateAlive:
      // Alive actors are not seeables, so an entry left from an earlier death is withdrawn.
      if (ICharacterVision* vision = FindCharacterVision()) vision->RemoveCharacter(*this);
      m_Mask1 |= kMask1AliveFlag;
      break;
    case kStateDead:
      m_Mask1 &= ~kMask1AliveFlag;
      // A body: others may find it.
      if (ICharacterVision* vision = FindCharacterVision()) vision->AddCharacter(*this, ICharacterVision::kKindBody);
      StopAnimations(false);
      StopPath(2, 3);
      CancelAction();
      break;
    default:
      break;
  }
  return previous;
}

void ZActor::Kill() {
  if (!IsDead()) SetActorState(kStateDead);
}

// Every state but down leads to alive, so a dead actor is revived by this call too.
void ZActor::EnsureAliveUnlessDown() {
  if (m_ActorState != kStateDown) SetStateAlive();
}

// The views show and hide the actor; an actor hidden by anything else stays as it is.
void ZActor::AddVisibleRef() {
  // The count is raised before SetHidden(false) runs, because SetHidden snaps the actor to the
  // ground only when a view reference is held.
  if (++m_nVisibleRefs == 1 && m_bHiddenByViews) {
    m_bHiddenByViews = false;
    SetHidden(false);
  }
}

void ZActor::ReleaseVisibleRef() {
  // An unmatched release is dropped, so the count never goes below 0 here.
  if (m_nVisibleRefs <= 0) return;
  // Only the last reference hides the actor: with two views the count goes 2, 1, 0 and the hiding
  // happens at 0. If the record is already hidden, m_bHiddenByViews stays false, and the next view
  // does not reveal what something else hid.
  if (--m_nVisibleRefs == 0 && !(m_pBaseGeom->m_Flags & kRecordKeepHidden)) {
    m_bHiddenByViews = true;
    SetHidden(true);
  }
}

void ZActor::SetHidden(bool on) {
  ZLNKWHANDS::SetHidden(on);
  if (!on && m_nVisibleRefs > 0) SnapToGround(false);
}

void ZActor::SnapToGround(bool force) {
  const Animation::ActiveAnimation* root = GetRootMotionChannel();
  if (root && (root->m_Mode & (linkmode::kGroundWindow | 0x400u))) return;
  // Down and dead actors keep the height they lie at.
  if (m_ActorState == kStateDown || m_ActorState == kStateDead) return;
  ZVec3 p = GetActorPosition();
  UpdateGroundContact(p, force, true);
  if (m_pBones && m_pBones->IsRagdollActive()) p.y += 20.0f;
  SetWorldPosition(p);
}

// ---- messages ----

int ZActor::OnMessage(std::uint32_t message, std::uint32_t data) {
  // The test against 0 keeps message 0 from matching an id that is itself 0. Entering a camera
  // falls through to the base class, while the two view messages end here with 1.
  if (message == charmsg::CAM_ENTERCAMERA.Id() && message != 0) {
    SnapToGround(false);
  } else if (message == charmsg::EnterView.Id() && message != 0) {
    AddVisibleRef();
    return 1;
  } else if (message == charmsg::LeaveView.Id() && message != 0) {
    ReleaseVisibleRef();
    return 1;
  } else if (message == charmsg::PathResponse.Id() && message != 0) {
    VQ_FATAL("PathResponse must not reach an actor");
  }
  // Placed after the view messages so that the reference count stays balanced during a cut
  // sequence; only the remaining messages are withheld from the base class.
  if (IsInCutSequence()) return 0;
  return ZLNKWHANDS::OnMessage(message, data);
}

void ZActor::LoadActionProgram(const std::uint32_t (*elements)[6], int count) {
  // The element's six words travel as one payload handle.
  struct Element {
    std::uint32_t words[6];
  };
  for (int i = 0; i < count; ++i) {
    Element e{};
    for (int w = 0; w < 6; ++w) e.words[w] = elements[i][w];
    // The payload object lasts for one pass of the loop, so a receiver that needs the words later
    // has to copy them while handling the message.
    ZMessagePayload<Element> payload(e);
    HandleMessage(kMsgActionProgramElement, payload.Handle(), this);
  }
}

ZVec3 ZActor::GetEarPosition() {
  ZMat3 rotation;
  ZVec3 ear{0.0f, 0.0f, 0.0f};
  // The bone position comes in the actor's local space and is converted to world space; if the
  // bone cannot be read, the geom's own world position stands in.
  if (GetBoneTransform(GetHeadBone(), rotation, ear)) {
    GetBaseGeom()->LocalToWorldPoint(ear);
  } else {
    GetWorldPosition(ear);
  }
  return ear;
}

int ZActor::GetEarGeoms(ZGEOM** out, int capacity) {
  ZGEOM* list = GetGeomFromRef(ZGEOMREF(GetPathValue()));
  // The path value is tried as a geom reference; anything that is not a group yields no ears.
  // Children without a geom are skipped and take none of the capacity.
  if (!list || !list->IsKindOf<ZGROUP>()) return 0;
  int n = 0;
  for (ZBaseGeom* child = static_cast<ZGROUP*>(list)->GetFirstChild(); child && n < capacity;
       child = child->GetNextSibling())
    if (ZGEOM* geom = child->GetGeom()) out[n++] = geom;
  return n;
}

void ZActor::HearNoises(const ZHeardNoise* noises, int count) {
  // Also protects the allocation below, where a negative count cast to size_t would become a huge
  // size.
  if (count <= 0) return;
  const std::unique_ptr<std::uint32_t[][6]> elements(new std::uint32_t[std::size_t(count)][6]);
  for (int i = 0; i < count; ++i) {
    const ZHeardNoise& h = noises[i];
    std::uint32_t* e = elements[std::size_t(i)];
    // The coordinates travel as raw float bits, not as converted integers: 1.0f is sent as
    // 0x3F800000. The receiver has to cast the bits back.
    e[0] = std::bit_cast<std::uint32_t>(h.position.x);
    e[1] = std::bit_cast<std::uint32_t>(h.position.y);
    e[2] = std::bit_cast<std::uint32_t>(h.position.z);
    e[3] = std::uint32_t(h.type);
    e[4] = h.maker;
    e[5] = h.other;
  }
  LoadActionProgram(elements.get(), count);
}

void ZActor::OnAnimationEnded(Animation::ActiveAnimation* channel, std::uint32_t recordFlags) {
  ZLNKWHANDS::OnAnimationEnded(channel, recordFlags);
  // The base class finishes its own handling first, then the running program's state is told. With
  // program 255 there is no state to tell.
  if (Locomotion::ZState* state = Locomotion::GetState(m_Action0)) state->OnAnimationEnded(*this, channel);
}

void ZActor::UpdateLookAtGeom() {
  if (!HasRoute()) ZLNKWHANDS::UpdateLookAtGeom();
}

bool ZActor::CheckAnimationClearanceAt(const Animation::Header& header, float startFrame, float endFrame,
                                       bool mirror, const ZMat3& worldRotation,
                                       const ZVec3& worldPosition) const {
  // On a special link the answer is false without any sweep being made.
  if (HasRoute() && m_Action0 == kProgramSpecialLink) return false;
  return CheckAnimationClearanceSweep(header, startFrame, endFrame, mirror, worldRotation, worldPosition);
}

// ---- time ----

EngineTicks ZActor::ToRelativeTime(EngineTicks absolute) const {
  // 0 means no time and passes through unchanged in both directions. Otherwise, at game time 4200,
  // absolute 5000 becomes 800 and ToAbsoluteTime turns 800 back into 5000.
  if (absolute == 0) return 0;
  const ZSceneServices* scene = FindSceneServices();
  return absolute - (scene ? scene->GetGameTime() : 0);
}

EngineTicks ZActor::ToAbsoluteTime(EngineTicks relative) const {
  if (relative == 0) return 0;
  const ZSceneServices* scene = FindSceneServices();
  return relative + (scene ? scene->GetGameTime() : 0);
}

float ZActor::FrameSeconds() { return GameFrameSeconds(); }

// ---- script upper-body animations and hold poses ----

std::int32_t ZActor::PlayScriptUBAnim(const Animation::Header* header, float pitch, bool mirrored) {
  // Only records the request; the pose and sound start in UpdateScriptUBAnim, which takes a
  // progress of exactly 0 as the sign to start the sound.
  if (!header || !(header->m_Flags2 & Animation::kFlag2UpperBody)) return 0;
  m_pScriptUBAnimToPlay = header;
  m_nCurrentScriptUBAnimID = NewPlayId();
  m_fScriptUBAnimToPlayPrct = 0.0f;
  m_fScriptUBAnimPitch = pitch;
  SetMask1(kMask1ScriptUBMirror, mirrored);
  return m_nCurrentScriptUBAnimID;
}

std::int32_t ZActor::StopScriptUBAnim() {
  const std::int32_t id = m_nCurrentScriptUBAnimID;
  if (id == 0) return 0;
  if (m_pScriptUBAnimToPlay)
    StopAnimationSound((m_pScriptUBAnimToPlay->m_Flags & Animation::kFlagAim) != 0, id, false);
  HandleMessage(kMsgScriptUBAnimEnded, std::uint32_t(id), this);
  m_Mask1 &= ~(kMask1ScriptUBLoop | kMask1ScriptUBMirror);
  m_pScriptUBAnimToPlay = nullptr;
  m_nCurrentScriptUBAnimID = 0;
  m_fScriptUBAnimPitch = 1.0f;
  return id;
}

void ZActor::UpdateScriptUBAnim(float frameTime) {
  // Needs a pending animation; OnFrameUpdate checks for one before calling.
  const Animation::Header* h = m_pScriptUBAnimToPlay;
  const std::uint32_t flags = (m_Mask1 & kMask1ScriptUBMirror) ? playflags::kMirrored : 0;
  const bool slot0 = (h->m_Flags & Animation::kFlagAim) != 0;
  const float frames = float(h->m_nFrames);
  if (m_fScriptUBAnimToPlayPrct == 0.0f) {
    PlayAnimationSound(std::int32_t(h->m_CharacterWord12), slot0, nullptr, 0.0f, false,
                       m_nCurrentScriptUBAnimID);
  }
  // Progress is a fraction of the whole length, so the frame time is divided by the animation's
  // duration in seconds. The test avoids dividing by zero frames.
  if (frames > 0.0f) m_fScriptUBAnimToPlayPrct += frameTime / (frames * ZActorGaitTable::kSecondsPerFrame);
  if (m_fScriptUBAnimToPlayPrct > 1.0f) {
    if (m_Mask1 & kMask1ScriptUBLoop) {
      // Carries the overshoot into the next loop: 1.04 becomes 0.04, and with 51 frames the sound
      // restarts at 0.04 * 50 = frame 2. If the remainder is exactly 0, the check at the top
      // starts the sound on the next update instead.
      m_fScriptUBAnimToPlayPrct = std::fmod(m_fScriptUBAnimToPlayPrct, 1.0f);
      if (m_fScriptUBAnimToPlayPrct != 0.0f) {
        PlayAnimationSound(std::int32_t(h->m_CharacterWord12), slot0, nullptr,
                           m_fScriptUBAnimToPlayPrct * float(h->m_nFrames - 1), false,
                           m_nCurrentScriptUBAnimID);
      }
    } else {
      const std::int32_t id = m_nCurrentScriptUBAnimID;
      m_fScriptUBAnimToPlayPrct = 0.0f;
      StopAnimationSound(slot0, id, false);
      // Cleared before the message goes out, so a handler can start another animation without it
      // being wiped here.
      m_pScriptUBAnimToPlay = nullptr;
      m_nCurrentScriptUBAnimID = 0;
      HandleMessage(kMsgScriptUBAnimEnded, std::uint32_t(id), this);
    }
  }
  if (m_pScriptUBAnimToPlay) SetPoseFromAnimation(h, m_fScriptUBAnimToPlayPrct, 1.0f, false, flags);
}

const Animation::Header* ZActor::GetWeaponHoldAnimation(ZItem* right, ZItem* left, bool& hold) {
  (void)left;
  if (HasRoute() && m_Action0 == kProgramSpecialLink) return nullptr;
  if (!right || !right->IsKindOf<ZItemWeapon>() || IsAiming()) return nullptr;
  // Written only once the right hand is known to hold a weapon and the actor is not aiming; on the
  // earlier returns the caller's value stands. With false, OnFrameUpdate plays the pose with
  // kPriority2.
  hold = false;
  const ZItemTemplateWeapon* weapon = static_cast<ZItemWeapon*>(right)->GetWeaponTemplate();
  if (!weapon) return nullptr;
  switch (weapon->GetWeaponType()) {
    case WT_SUBMACHINEGUN:
    case WT_RIFLE:
    case WT_PUMPGUN:
    case WT_SHOTGUN:
      return m_pAnimUBHoldRifle;
    default:
      return nullptr;
  }
}

// ---- the frame update ----

void ZActor::UpdateHeadTarget() {
  ZGEOM* target = m_rHeadTarget ? GetGeomFromRef(m_rHeadTarget) : nullptr;
  if (!target || !(m_Mask1 & kMask1FollowHeadTarget)) return;
  ZVec3 world;
  if (target->IsKindOf<ZIKLNKOBJ>()) {
    ZIKLNKOBJ* ik = static_cast<ZIKLNKOBJ*>(target);
    ZMat3 m;
    ZVec3 p;
    ik->m_pBaseGeom->GetWorldTransform(m, p);
    // Default look point, 170 above the target's origin. The head bone is read only for a target
    // in view, so an unrotated one out of view at (100, 0, 50) is looked at in (100, 170, 50).
    ZVec3 local{0.0f, 170.0f, 0.0f};
    if (ik->m_pBaseGeom->m_Flags & kRecordInView) ik->GetBonePosition(ik->GetHeadBone(), local);
    ZMat3::RotateVec(world, local, m);
    ZVec3::AddTo(world, p);
  } else {
    ZMat3 tm;
    target->m_pBaseGeom->GetWorldTransform(tm, world);
  }
  ZMat3 m;
  ZVec3 p;
  m_pBaseGeom->GetWorldTransform(m, p);
  ZVec3 local;
  // LookAtPoint is given the point in the actor's own space, so the position is subtracted first
  // and the rotation undone afterwards.
  ZVec3::Sub(local, world, p);
  ZMat3::InvRotateVec(local, local, m);
  LookAtPoint(local, 1.0f);
}

void ZActor::OnFrameUpdate() {
  ZBaseGeom* record = m_pBaseGeom;
  const float frameTime = FrameSeconds();
  m_fFrameTime = frameTime;
  const bool ragdoll = m_pBones && m_pBones->IsRagdollActive();
  // Has to run before inView is read below: while the ragdoll is active the record is forced into
  // view, and once it ends the request is dropped.
  if (m_Mask1 & kMask1KeepInViewInRagdoll) {
    if (!ragdoll) {
      m_Mask1 &= ~kMask1KeepInViewInRagdoll;
    } else {
      record->m_Flags |= kRecordInView;
    }
  }
  const bool inView = (record->m_Flags & kRecordInView) != 0;

  // Throttle: off screen, a full update about every half second, first updates staggered.
  s_bFullUpdate = false;
  bool first = false;
  if (m_fUpdateInterval == -1.0f) {
    // With a frame of 0.03 s, a stagger of 0.1 and no jitter this gives 0.43. The next frame takes
    // the 0.03 off again, so the second full update comes about 0.4 s after the first.
    m_fUpdateInterval =
        frameTime + kOffscreenInterval - s_fOffscreenStagger + (ActorRandomUnit() * 0.05f - 0.025f);
    s_fOffscreenStagger += kStaggerStep;
    // Ten steps make the half second; the tolerance keeps the float sum from missing it.
    if (s_fOffscreenStagger >= kOffscreenInterval - 0.001f) s_fOffscreenStagger = 0.0f;
    m_fUpdateAccum = 0.0f;
    first = true;
  } else if (m_Mask1 & kMask1FullUpdate) {
    // Runs on the frame after a full update and carries the overshoot over: an interval of 0.40
    // reached at 0.42 leaves -0.02, which becomes 0.48. In view it counts down every frame, so the
    // actor keeps its place in the stagger when it goes off screen.
    m_fUpdateInterval -= m_fUpdateAccum;
    if (m_fUpdateInterval <= 0.0f) m_fUpdateInterval += kOffscreenInterval;
    m_fUpdateAccum = 0.0f;
  }
  // Until here the bit still described the previous frame, which the branch above relies on; from
  // here it is set anew for this one.
  m_Mask1 &= ~kMask1FullUpdate;
  m_fUpdateAccum += frameTime;
  const bool full = inView || first || ragdoll || m_fUpdateAccum >= m_fUpdateInterval;
  if (full) {
    s_bFullUpdate = true;
    m_Mask1 |= kMask1FullUpdate;
  }
  // The vision entry follows a body in motion every frame, throttled or not.
  UpdateVisionEntry();

  auto storeView = [&] {
    m_GaitFlags =
        inView ? std::uint8_t(m_GaitFlags & ~kGaitNotInView) : std::uint8_t(m_GaitFlags | kGaitNotInView);
  };
  // Dead, down and cut-sequence actors are not throttled and skip action, IK, head target and
  // upper-body poses. Since alive is a single state, the game's own state 3 takes this path as
  // well.
  if (IsInCutSequence() || !IsAlive()) {
    ClearActiveFlag20000();
    if (IsAlive()) {
      ZIKLNKOBJ::OnFrameUpdate();
    } else {
      UpdateAnimation(frameTime);
      UpdateLocomotion();
    }
    storeView();
    return;
  }

  if (full) {
    // Steps by all the time gathered since the last full update, so a throttled animation covers
    // the same time in one larger step.
    UpdateAnimation(m_fUpdateAccum);
  } else {
    // No animation step this frame: no root motion either.
    m_RootDeltaPosition = ZVec3{0.0f, 0.0f, 0.0f};
    ZMat3::SetIdentity(m_RootDeltaRotation);
  }
  if (inView) {
    UpdateLocomotion();
  } else {
    UpdateLocomotionThunk();
  }
  // Stored only after locomotion has run, so during that step the gait flag still holds the
  // previous frame's visibility.
  storeView();
  UpdateAction();
  UpdateIK();
  UpdateHeadTarget();

  // Upper-body poses apply only while no action is running, and a script animation takes
  // precedence over the weapon hold.
  if (GetCurrentActionId() == 0) {
    if (m_pScriptUBAnimToPlay) {
      UpdateScriptUBAnim(frameTime);
    } else {
      bool hold = false;
      if (const Animation::Header* pose =
              GetWeaponHoldAnimation(GetRightHandItem(), GetLeftHandItem(), hold)) {
        // The fraction of the gait's cycle phase picks the point in the hold pose, so a phase of
        // 2.25 shows it at 0.25 and the arms keep time with the walk.
        SetPoseFromAnimation(pose, std::fmod(m_Gait.m_fCyclePhase, 1.0f), 1.0f, false,
                             hold ? 0x8100u : playflags::kPriority2);
      }
    }
  }
  m_Mask1 &= ~kMask1Frame10;
}

}  // namespace vq
