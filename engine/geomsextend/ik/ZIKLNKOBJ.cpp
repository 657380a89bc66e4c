// ZIKLNKOBJ: life, init stages, the frame, cut sequences, the head target and look-at, turning,
// the action dispatcher and the saved state. Bones, pose packing, eyes, hit zones, foot dust
// and the move-speed query are in ZIKLNKOBJBones.cpp.
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/actions/ZLnkAction.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

namespace iklinkedobject {

// Record flags the object's parent subtree loses at init stage 0.
constexpr std::uint32_t kInitClearedFlags = 0x2001d;
// The look-at record's flag word for the head target: narrow limits with head and neck as
// one rotation (mode 2), aimed from the posed head.
constexpr std::uint32_t kLookAtHeadFlags = 2 | ZLnkAnimController::kLookAtHeadFrame;
// Stops the build if the combined flag word changes, for instance because kLookAtHeadFrame moves
// to another bit.
static_assert(kLookAtHeadFlags == 34);
// A speed of 1 passed to LookAtPoint is stored as 5.
constexpr float kLookAtSpeedScale = 5.0f;
// Has to exceed the fall rate, because both apply in a frame that aims the head. The net gain is 4
// per second, so a steadily held target reaches full strength in about a quarter of a second.
constexpr float kHeadTargetRise = 8.0f;    // per second, LookAtPoint
constexpr float kHeadTargetFall = 4.0f;    // per second, ApplyHeadTarget
constexpr float kLookAtWeightRise = 2.0f;  // per second
// Measured head height: the head bone's height plus this.
constexpr float kHeadHeightAboveBone = 40.0f;

// Returns the shared character list, creating it under the scene's root group if needed. Null when
// there is no scene, the root is no group, or the list could not be made or did not survive its
// init stages.
ZLIST* FindOrMakeTrackList() {
  if (ZLIST::s_pTrackLinkObjects) return ZLIST::s_pTrackLinkObjects;
  ZSceneServices* scene = FindSceneServices();
  ZGEOM* root = scene ? scene->GetRootGeom() : nullptr;
  if (!root || !root->IsKindOf<ZGROUP>()) return nullptr;
  ZGEOM* made = static_cast<ZGROUP*>(root)->CreateChildGeom(ZLIST::kTrackLinkName,
                                                            ZLIST::StaticClassEntry().classConstant, 1);
  if (!made || !made->IsKindOf<ZLIST>()) return nullptr;
  // Kept because the init stages may remove the new geom. The pointer is returned only if this ref
  // still resolves after them.
  const ZGEOMREF ref = GetRefFromGeom(made);
  // The scene's list of characters, made on first use with its routines.
  for (const char* routine : ZLIST::kTrackLinkRoutines) made->AddEvent(routine);
  if (!made->RunInitStages() || !GetGeomFromRef(ref)) return nullptr;
  return static_cast<ZLIST*>(made);
}

}  // namespace iklinkedobject

using namespace iklinkedobject;

ZGeomClassEntry& ZIKLNKOBJ::StaticClassEntry() { return geomclass::ZIKLNKOBJ; }

// --- Life

ZIKLNKOBJ::ZIKLNKOBJ() : m_pDispatcher(&m_Dispatcher), m_Dispatcher(this) {}

ZIKLNKOBJ::~ZIKLNKOBJ() {
  // An installed dispatcher first, then (as a member) the embedded one.
  m_pDispatcher = &m_Dispatcher;
  // By now m_pDispatcher points at the embedded dispatcher, so code that reaches for it during
  // this destruction does not get the one being destroyed.
  m_pInstalledDispatcher.reset();
}

// Takes ownership of the dispatcher; null goes back to the embedded one. Init stage 0 also selects
// the embedded one, so a dispatcher meant to stay in use has to be installed after that stage.
void ZIKLNKOBJ::InstallDispatcher(std::unique_ptr<ZActionDispatcher> dispatcher) {
  m_pInstalledDispatcher = std::move(dispatcher);
  m_pDispatcher = m_pInstalledDispatcher ? m_pInstalledDispatcher.get() : &m_Dispatcher;
}

// --- Init and the frame

void ZIKLNKOBJ::OnInitStage0() {
  ZBaseGeom* parent = m_pBaseGeom->m_pParent;
  if (parent) {
    parent->ChangeFlags(0, kInitClearedFlags);
    if (ZGEOM* group = parent->GetGeom()) {
      // The cursor of the walk: NextDescendant moves it on, and null ends the loop.
      ZBaseGeom* record = parent;
      for (group->NextDescendant(record); record; group->NextDescendant(record))
        record->ChangeFlags(0, kInitClearedFlags);
    }
  }
  ZLNKOBJ::OnInitStage0();
  // The base stage can decide that the object leaves; nothing more may be set up for it then.
  if (IsLeavingAfterInitStage()) return;

  // The object's own placement moves to its parent group: the character is the group.
  parent = m_pBaseGeom->m_pParent;
  if (parent && parent->GetGeom()) {
    ZMat3 objectRotation;
    ZVec3 objectPosition;
    m_pBaseGeom->GetTransform(objectRotation, objectPosition);
    ZMat3 parentRotation;
    ZVec3 parentPosition;
    parent->GetTransform(parentRotation, parentPosition);
    // Combines both transforms so that the object keeps its place in the world. With an unturned
    // parent at (100, 0, 0) and the object at (5, 0, 0) in it, the parent goes to (105, 0, 0).
    ZMat3 rotation = objectRotation;
    ZMat3::RotateRowsByMat3(rotation, parentRotation);
    ZVec3 position;
    ZMat3::RotateVec(position, objectPosition, parentRotation);
    ZVec3::AddTo(position, parentPosition);
    parent->GetGeom()->SetMatrixAndPosition(rotation, position);
    // The parent now carries the whole placement, so the object's own is cleared; otherwise its
    // offset would count twice.
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    SetMatrixAndPosition(identity, ZVec3{0.0f, 0.0f, 0.0f});
  }

  // Without a list the object goes unlisted and init carries on.
  if (ZLIST* list = FindOrMakeTrackList()) list->AddGeom(this);

  // Measured in the rest pose: no frame has posed the bones yet.
  const ZSkeletonPrim* skeleton = GetSkeleton();
  const int headBone = GetHeadBone();
  if (skeleton && m_pBones && headBone >= 0) {
    // The rest pose is composed into a buffer of its own, one record per bone, so the object's
    // current pose is not disturbed. A head bone at height 130 gives a head height of 170; without
    // a skeleton, bones or head bone the old value stays.
    std::vector<float> rest(std::size_t(skeleton->BoneCount()) * Animation::kBoneRecordFloats, 0.0f);
    ZBones::ComposeDefaultPose(*skeleton, rest.data());
    ZMat3 rotation;
    ZVec3 head;
    if (m_pBones->GetBoneTransform(rotation, head, unsigned(headBone), *this, rest.data()))
      m_fHeadHeight = head.y + kHeadHeightAboveBone;
  }
  m_pDispatcher = &m_Dispatcher;
}

void ZIKLNKOBJ::OnInitStage1() {
  ZLNKOBJ::OnInitStage1();
  ResolveAnimationIds();
}

void ZIKLNKOBJ::OnFrameUpdate() {
  const EngineTicks now = GetSceneServices().GetGameTime();
  // A negative last tick means no frame has run yet, and the first frame counts as 0 s. After that
  // 1024 ticks are one second: a step of 256 gives 0.25 s.
  m_fIKFrameSeconds = m_LastIKTicks < 0 ? 0.0f : float(now - m_LastIKTicks) / 1024.0f;
  // If the clock has gone back, the step is 0; a negative one would run the blends in reverse.
  if (m_fIKFrameSeconds < 0.0f) m_fIKFrameSeconds = 0.0f;
  m_LastIKTicks = now;
  // Runs before the base class's frame, so that the look-at record and the aim override are
  // already written when that starts.
  UpdateIK();
  ZLNKOBJ::OnFrameUpdate();
}

// The order matters: the head target is raised by KeepHeadOnFollowedGeom before ApplyHeadTarget
// hands it to the bones and lets it decay.
void ZIKLNKOBJ::UpdateIK() {
  UpdateLookAtGeom();
  KeepHeadOnFollowedGeom();
  ApplyHeadTarget();
}

void ZIKLNKOBJ::KeepHeadOnFollowedGeom() {
  if (!(m_Active & kActiveFollowGeom) || m_bFacingDisabled) return;
  ZGEOM* followed = GetGeomFromRef(m_HeadTarget.GetGeom());
  if (!followed) return;
  // The followed geom's origin goes to world space and from there into this object's space, which
  // is what LookAtPoint expects.
  ZVec3 point{0.0f, 0.0f, 0.0f};
  followed->GetBaseGeom()->LocalToWorldPoint(point);
  m_pBaseGeom->WorldToLocalPoint(point);
  LookAtPoint(point, 1.0f);
}

void ZIKLNKOBJ::OnAnimationEnded(Animation::ActiveAnimation* channel, std::uint32_t recordFlags) {
  (void)recordFlags;
  m_pDispatcher->OnAnimationEnded(channel);
}

// --- Cut sequences

void ZIKLNKOBJ::OnEnterCutSequence() {
  // The whole word is stored, but leaving restores only kActiveState20000, so other flags changed
  // during the sequence keep their new values. Enter and leave must pair up: a second enter would
  // store the bit already cleared.
  m_lPushedActive = std::int32_t(m_Active);
  m_Active &= ~kActiveState20000;
  SetInCutSequence(true);
  OnCutSequenceStateChanged();
}

void ZIKLNKOBJ::OnLeaveCutSequence() {
  if (std::uint32_t(m_lPushedActive) & kActiveState20000) {
    m_Active |= kActiveState20000;
  } else {
    m_Active &= ~kActiveState20000;
  }
  SetInCutSequence(false);
  OnCutSequenceStateChanged();
}

// --- State

void ZIKLNKOBJ::ResetState() {
  // The action is cancelled first, while the head target and the flags it may rely on still stand.
  CancelAction();
  OnResetState();
  m_HeadTarget.Reset();
  // Also drops kActiveFollowGeom, in keeping with the head target just reset.
  m_Active = 0;
}

bool ZIKLNKOBJ::SetRagdoll(bool on, int mode, bool dragged) {
  if (!m_pBones) return false;
  const bool changed = m_pBones->SetRagdoll(*this, on, mode, dragged);
  // Animations stop only on a real change, in either direction; repeating the current state leaves
  // them playing.
  if (changed) StopAnimations(false);
  return changed;
}

void ZIKLNKOBJ::ChangeModel(ZGEOM* geom) {
  ZLNKOBJ::ChangeModel(geom);
  OnSkeletonChanged(true);
}

// --- Head target and look-at

void ZIKLNKOBJ::LookAtPoint(const ZVec3& point, float speed) {
  // The point arrives in the object's space and is kept that way for the bones' aim override. The
  // controller's look-at record gets the same point in world space. The controller must exist, as
  // it is used without a test.
  m_vHeadTarget = point;
  m_fHeadTargetPrc = std::min(1.0f, m_fHeadTargetPrc + kHeadTargetRise * m_fIKFrameSeconds);
  float* record = m_pController->m_Records[ZLnkAnimController::kLookAtRecord];
  ZVec3 world = point;
  m_pBaseGeom->LocalToWorldPoint(world);
  record[0] = world.x;
  record[1] = world.y;
  record[2] = world.z;
  const std::uint32_t flags = kLookAtHeadFlags;
  // The slot is a float but holds integer bits. A plain assignment would convert 34 to 34.0f,
  // whose bits are a different flag word.
  std::memcpy(&record[ZLnkAnimController::kLookAtFlags], &flags, sizeof flags);
  record[ZLnkAnimController::kLookAtSpeed] = speed * kLookAtSpeedScale;
  float& weight = record[ZLnkAnimController::kLookAtWeight];
  // Climbs from 0 to 1 in half a second of calls on successive frames.
  weight = std::min(1.0f, weight + kLookAtWeightRise * m_fIKFrameSeconds);
}

void ZIKLNKOBJ::ResetLookAtWeight() {
  // The next LookAtPoint fades in from nothing instead of carrying on at the weight reached
  // before.
  m_pController->m_Records[ZLnkAnimController::kLookAtRecord][ZLnkAnimController::kLookAtWeight] = 0.0f;
}

void ZIKLNKOBJ::ApplyHeadTarget() {
  // During a cut sequence the bones get no new aim, though the strength below keeps decaying.
  if (!IsInCutSequence() && m_pBones) m_pBones->SetAimOverride(m_fHeadTargetPrc, m_vHeadTarget);
  // The head returns by itself once LookAtPoint is no longer called: at 0.05 s a frame it loses
  // 0.2 each time, so full strength is gone after five frames.
  m_fHeadTargetPrc = std::max(0.0f, m_fHeadTargetPrc - kHeadTargetFall * m_fIKFrameSeconds);
}

void ZIKLNKOBJ::StartLookAtGeom(ZGEOMREF geom, float seconds, Callback callback) {
  if (m_bFacingDisabled) return;
  const bool blendingIn = !m_HeadTarget.IsBlendingOut();
  // Already looking at this geom: nothing restarts, and the callback passed in is dropped.
  if (blendingIn && m_HeadTarget.GetGeom() == geom) return;
  // When the head is already following another geom, only the target is exchanged and the blend
  // goes on as it is. Otherwise a new blend-in starts.
  const bool following = blendingIn && m_HeadTarget.GetGeom() != 0;
  m_HeadTarget.SetTarget(nullptr, nullptr, geom);
  m_HeadTarget.SetCallback(callback);
  if (!following) m_HeadTarget.StartBlend(seconds, false);
  m_Active |= kActiveFollowGeom;
}

bool ZIKLNKOBJ::StopLookAtGeom(std::uint32_t ignored, Callback callback) {
  (void)ignored;
  // The result tells whether looking is disabled, not whether something was stopped.
  if (m_bFacingDisabled) return m_bFacingDisabled;
  m_Active &= ~kActiveFollowGeom;
  m_HeadTarget.BlendOut(*this, 0.0f, callback);
  UpdateLookAtGeom();
  return m_bFacingDisabled;
}

void ZIKLNKOBJ::DisableLookAt() {
  // Must come before the flag is set: StopLookAtGeom returns early on a disabled object and would
  // leave kActiveFollowGeom on.
  StopLookAtGeom(0, nullptr);
  m_bFacingDisabled = true;
}

int ZIKLNKOBJ::GetIKCallbackId(Callback callback) const {
  // A save needs a number in place of the function pointer. Callbacks other than this one become
  // -1, which GetIKCallbackById turns into null, so a new callback has to be added to both
  // methods.
  return callback == &ZIKTargetOwner::OnActionEventThunk ? kIKCallbackActionEvent : -1;
}

ZIKTargetOwner::Callback ZIKLNKOBJ::GetIKCallbackById(int id) const {
  return id == kIKCallbackActionEvent ? &ZIKTargetOwner::OnActionEventThunk : nullptr;
}

// --- Turning

void ZIKLNKOBJ::TurnToFace(const ZVec3& point) {
  ZVec3 origin{0.0f, 0.0f, 0.0f};
  m_pBaseGeom->LocalToWorldPoint(origin);
  ZVec3 away;
  // Points from the target to the object because characters face their local -z, which puts +z at
  // their back. For an object at the origin and a target at (0, 50, -10), this gives (0, -50, 10).
  ZVec3::Sub(away, origin, point);
  // Dropping the height keeps the character upright: the example becomes (0, 0, 10), a turn about
  // the vertical only.
  away.y = 0.0f;
  ZMat3 rotation;
  ZMat3::SetFromDirection(rotation, &away, nullptr);
  PlaceAt(rotation, origin);
}

void ZIKLNKOBJ::UpdateLookAtGeom() {
  // While a channel drives the root motion no further turn is started; otherwise a turn under way
  // would be restarted in every frame.
  if (!(m_Active & kActiveFollowGeom) || GetRootMotionChannel()) return;
  ZGEOM* followed = GetGeomFromRef(m_HeadTarget.GetGeom());
  if (!followed) return;
  ZVec3 v{0.0f, 0.0f, 0.0f};
  followed->GetBaseGeom()->LocalToWorldPoint(v);
  m_pBaseGeom->WorldToLocalPoint(v);
  v.y = 0.0f;
  ZVec3::Normalize(v);
  const char* turn = nullptr;
  // After normalizing, -v.z is the cosine of the angle between the facing direction and the
  // target. Beyond 120 degrees the half turn plays, from 60 to 120 the quarter turn, and closer
  // than that the head alone follows.
  if (-v.z < -0.5f) {
    turn = kTurn180;
  } else if (-v.z < 0.5f) {
    turn = kTurn90;
  } else {
    return;
  }
  const Animation::Header* header = GetAnimationByName(turn);
  if (!header) return;
  // A target on the negative x side plays the mirrored turn. At local (-3, 0, 0) the cosine is 0
  // and x is negative, so it is the quarter turn, mirrored.
  PlayAnimationDefault(header, playflags::kStopSameKind | (v.x <= 0.0f ? playflags::kMirrored : 0u));
}

// --- Actions

ZActionDispatcher* ZIKLNKOBJ::GetActionDispatcher() {
  m_pDispatcher = &m_Dispatcher;
  return m_pDispatcher;
}

void ZIKLNKOBJ::StartAction(ZLnkAction* action) {
  VQ_ASSERT_MSG(action != nullptr, "ZIKLNKOBJ::StartAction: no action");
  VQ_ASSERT_MSG(m_pDispatcher->GetCurrentAction() == nullptr, "ZIKLNKOBJ::StartAction: an action is running");
  m_pDispatcher->StartAction(action);
}

void ZIKLNKOBJ::CancelAction() { m_pDispatcher->CancelAction(); }

void ZIKLNKOBJ::UpdateAction() { m_pDispatcher->Update(); }

void ZIKLNKOBJ::OnActionEvent() { m_pDispatcher->OnAnimationEvent(); }

bool ZIKLNKOBJ::OnActionAnimEvent(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
  // Ends in the same dispatcher call as OnActionEvent, so the action is not told which of the two
  // paths an event took.
  m_pDispatcher->OnAnimationEvent();
  return true;
}

// No action types are known at this level; a subclass that has some must override this.
ZLnkAction* ZIKLNKOBJ::CreateAction(std::int32_t) { return nullptr; }

std::int32_t ZIKLNKOBJ::GetCurrentActionId() const {
  const ZLnkAction* action = GetCurrentAction();
  // 0 stands for no action, so a real action should not use it as its id.
  return action ? action->GetActionId() : 0;
}

ZLnkAction* ZIKLNKOBJ::GetCurrentAction() const { return m_pDispatcher->GetCurrentAction(); }

bool ZIKLNKOBJ::OnActionAnimEventThunk(ZGEOM* target, Animation::ActiveAnimation*, float, float,
                                       std::uint32_t) {
  // The callback receives a plain geom, so its kind is tested before the cast. A target of another
  // kind is ignored.
  if (target && target->IsKindOf<ZIKLNKOBJ>()) static_cast<ZIKLNKOBJ*>(target)->OnActionAnimEvent(0, 0, 0, 0);
  return true;
}

void* ZIKLNKOBJ::GetCallbackById(int id) const {
  // This id is matched before the base class is asked, so it must differ from the ids used there.
  if (id == kCallbackActionAnimEvent) return Animation::ToGeomCallback(&ZIKLNKOBJ::OnActionAnimEventThunk);
  return ZLNKOBJ::GetCallbackById(id);
}

// --- Saved state

void ZIKLNKOBJ::Exchange(ISerializerStream* stream, bool writing) {
  ZLNKOBJ::Exchange(stream, writing);
  if (!writing && !GetGeomBuffer().LastLoadSucceeded()) return;  // the linked object's part failed
  ISerializerStream& s = *stream;
  // The flags travel as a signed integer and are cast back after loading, which keeps the bits.
  std::int32_t active = std::int32_t(m_Active);
  bool ok = SerializeKeyedInt(s, "m_Active", active);
  // As in the lines below, the call comes before the && so that a failed key does not keep the
  // later ones from being exchanged.
  ok = SerializeKeyedBool(s, "m_bRunning", m_bRunning) && ok;
  ok = SerializeKeyedBool(s, "m_bFacingDisabled", m_bFacingDisabled) && ok;
  ok = SerializeKeyedInt(s, "m_lPushedActive", m_lPushedActive) && ok;
  ok = SerializeKeyedUInt(s, "m_pFootDustTemplate", m_pFootDustTemplate) && ok;
  ok = SerializeKeyedUInt(s, "m_pFootPrints", m_pFootPrints) && ok;
  ok = m_HeadTarget.Serialize(s, *this, writing) && ok;
  // No result is taken here; a bad vector shows up in the finite test or in HasError below.
  s.SerializeFloatArray(s.GetKeyId("m_vHeadTarget"), &m_vHeadTarget.x, 3);
  ok = SerializeKeyedFloat(s, "m_fHeadTargetPrc", m_fHeadTargetPrc) && ok;
  ok = SerializeKeyedFloat(s, "m_fHeadHeight", m_fHeadHeight) && ok;
  // The action follows the linked object's own state, which is exchanged first. References such as
  // a channel index are resolved against that object.
  ok = m_pDispatcher->Serialize(s, writing) && ok;
  if (writing) return;
  m_Active = std::uint32_t(active);
  const bool finite = std::isfinite(m_vHeadTarget.x) && std::isfinite(m_vHeadTarget.y) &&
                      std::isfinite(m_vHeadTarget.z) && std::isfinite(m_fHeadTargetPrc) &&
                      std::isfinite(m_fHeadHeight);
  // The loaded values stay in the members; marking the buffer is what makes the load as a whole
  // fail.
  if (!ok || !finite || s.HasError()) {
    std::string path;
    GetPathName(path, false);
    Log("Scene state: the IK linked object %s: its head target or action is damaged; the load fails",
        path.c_str());
    GetGeomBuffer().MarkLoadDamaged();
  }
}

}  // namespace vq
