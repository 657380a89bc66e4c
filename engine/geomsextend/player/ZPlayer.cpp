// ZPlayer: construction, init stages, controls, dragging, cut sequences, messages, queries and
// persistence (see the header).
#include "engine/geomsextend/player/ZPlayer.h"

#include <cmath>
#include <string>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/geomsbase/buffers/ZMoveModifyRecord.h"
#include "engine/geomsextend/player/ZMovementAnimation.h"
#include "engine/geomsextend/player/ZMovementBase.h"
#include "engine/geomsextend/player/ZMovementBaseMove.h"
#include "engine/geomsextend/player/ZMovementGuide.h"
#include "engine/geomsextend/player/ZMovementStand.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/boids/ZBoidList.h"
#include "engine/boids/ZHumanBoid.h"
#include "engine/navigation/ZPathFinderAccess.h"
#include "engine/navigation/pf4/ZInterface.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSaveGameFlags.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

ZGeomClassEntry& ZPlayer::StaticClassEntry() { return geomclass::ZPlayer; }

std::uint8_t ZPlayer::s_ControlFlag = 0;
bool ZPlayer::s_bInvulnerable = false;

namespace playerbase {

constexpr std::int32_t kListClass = std::int32_t(0x800001au);
constexpr const char* kActionReceiverList = "ActionReceiverList";
constexpr std::int32_t kHeldWeaponState = 8;

// An id of 0 stands for no scene. Senders drop a message with id 0, and OnMessage turns message 0
// away first, so an id left at 0 never matches there.
std::uint16_t MessageId(const char* name) {
  ZSceneServices* scene = FindSceneServices();
  return scene ? scene->RegisterMessageName(name) : 0;
}

// The level's geom published under `name` ("CUI", "rOSD"), or null.
ZGEOM* LevelGeom(const char* name) {
  ZSceneServices* scene = FindSceneServices();
  std::int32_t ref = 0;
  if (!scene || !scene->FindLevelInt(name, ref)) return nullptr;
  return GetGeomFromRef(ZGEOMREF(ref));
}

// Sends the named message to the level's geom of that name, when both exist.
void TellLevelGeom(ZGEOM& sender, const char* geomName, const char* message) {
  ZGEOM* target = LevelGeom(geomName);
  const std::uint16_t id = MessageId(message);
  if (target && id) sender.SendMessageTo(target, id, 0);
}

// The type is written whenever the weapon has a template, even if the answer is false, and left
// alone otherwise.
bool IsHandGun(const ZItemWeapon* weapon, WEAPONTYPE& type) {
  const ZItemTemplateWeapon* t = weapon ? weapon->GetWeaponTemplate() : nullptr;
  if (!t) return false;
  type = t->GetWeaponType();
  return type == WT_PISTOL || type == WT_REVOLVER;
}

}  // namespace playerbase

ZPlayer::ZPlayer() : m_pModeTable(m_Modes.data()) {
  m_WalkerRecord.owner = nullptr;
  ZMat3::SetIdentity(m_ContactRotation);
  ZMat3::SetIdentity(m_CutSequenceRotation);
  ZMat3::SetIdentity(m_Push.startRotation);
  ZMat3::SetIdentity(m_Push.endRotation);
  // These ids are looked up once, here, so a player constructed without a scene keeps them at 0
  // and OnMessage does not react to those messages.
  m_msgDragDeadBody = playerbase::MessageId("DragdeadBody");
  m_msgDestroyDrag = playerbase::MessageId("MSG_DESTROYDRAG");
  m_msgEnableControls = playerbase::MessageId("msg_EnableControls");
  m_msgDisableControls = playerbase::MessageId("msg_DisableControls");
  m_msgMoveModify = playerbase::MessageId("MSG_MOVEMODIFY");
  EndDrag(nullptr);
}

ZPlayer::~ZPlayer() {
  // Whoever asks the game data for its player after this finds none, not a deleted one.
  if (g_pGameData) g_pGameData->RemovePlayer(this);
  DeleteMovementModes();
  // The walker leaves the boid list and the path finder before it is destroyed, since the list was
  // given its raw pointer. GetWalkerPathFinder reads the walker, so the reset has to come last.
  if (ZBoidList* boids = ZBoidList::Scene()) boids->Remove(m_pWalker.get());
  // A scene unloads its navigation before its geoms: only a path finder still in place is told.
  if (PF4::ZInterface* pathFinder = GetWalkerPathFinder()) pathFinder->RemoveAgent(m_WalkerRecord);
  m_pWalker.reset();
}

PF4::ZInterface* ZPlayer::GetWalkerPathFinder() const {
  const ZPathFinderAccess* access = GetPathFinderAccess();
  PF4::ZInterface* pathFinder = m_pWalker ? m_pWalker->GetPathFinder() : nullptr;
  // The walker's pointer is compared, not followed: if the scene has dropped or replaced its path
  // finder, the two differ and the result is null.
  return pathFinder && access && access->GetPathFinder() == pathFinder ? pathFinder : nullptr;
}

// --- Init

void ZPlayer::RegisterWalker() {
  const ZPathFinderAccess* access = GetPathFinderAccess();
  PF4::ZInterface* pathFinder = access ? access->GetPathFinder() : nullptr;
  if (!pathFinder) return;
  m_WalkerRecord.categoryKey = access->GetCategoryKey(1);
  ZVec3 position;
  GetWorldPosition(position);
  ZNavLocation location;
  pathFinder->Locate(position, location);
  pathFinder->InsertAgent(m_WalkerRecord, location);
}

void ZPlayer::OnInitStage0() {
  ZLNKWHANDS::OnInitStage0();
  // A geom that is leaving after the base stage stops here, before m_bInitialised is set and
  // before it gets a walker.
  if (IsLeavingAfterInitStage()) return;
  // The bone pass treats the player's skeleton apart (its first-person spine).
  if (ZBones* bones = GetBones()) bones->m_bIsPlayer = true;
  EnableGeomUpdate(0x10);
  m_pLastAnimation = nullptr;
  m_bInitialised = true;
  // The record gets its owner before RegisterWalker inserts it into the path finder.
  m_WalkerRecord.owner = this;
  RegisterWalker();

  ZMat3 rotation;
  ZVec3 position;
  GetViewTransform(rotation, position);
  // PlaceAt adds the height offset itself, so it comes off here first: with an offset of 90, a
  // view height of 190 goes in as 100 and is raised to 190 again.
  position.y -= m_fHeightOffset;
  PlaceAt(rotation, position);

  if (ZSceneServices* scene = FindSceneServices(); scene && scene->GetRootGeom()) {
    ZGEOM* rootGeom = scene->GetRootGeom();
    if (rootGeom->IsKindOf<ZGROUP>()) {
      ZGROUP* root = static_cast<ZGROUP*>(rootGeom);
      ZGEOM* list = root->FindByPath(playerbase::kActionReceiverList);
      // A missing list is created on the spot; a child of that name that is not a ZLIST is left
      // alone.
      if (!list) list = root->CreateChildGeom(playerbase::kActionReceiverList, playerbase::kListClass, 0);
      if (list && list->IsKindOf<ZLIST>()) static_cast<ZLIST*>(list)->AddRef(m_SelfRef);
    }
  }

  // The walker (id 1000) on the scene's path finder, so that other walkers avoid the player.
  // Their pushes move him whether or not a camera draws him: the same input plays the same run
  // whatever is seen.
  const ZPathFinderAccess* access = GetPathFinderAccess();
  m_pWalker = std::make_unique<ZHumanBoid>(kWalkerId, access ? access->GetPathFinder() : nullptr, &m_WalkerRecord, this);
  m_pWalker->m_bPushedUndrawn = true;
  // The walker is placed and listed under kNoClamp and turned inactive only afterwards, so a step
  // added here has to respect that order.
  m_pWalker->m_eState = ZBoid::kNoClamp;
  ZVec3 at;
  GetWorldPosition(at);
  m_pWalker->PlaceAt(at);
  if (ZBoidList* boids = ZBoidList::Scene()) boids->Append(m_pWalker.get());
  m_pWalker->m_eState = ZBoid::kInactive;
  m_bLastPositionValid = false;
  m_WalkBob.enabled = 1;
  m_WalkBob.value1 = 0.0f;
  m_WalkBob.value2 = 0.2f;
  m_WalkBob.value3 = 0.2f;
}

void ZPlayer::OnInitStage1() {
  ZLNKWHANDS::OnInitStage1();
  // Slot 0 is not visited. The modes have to be registered by now; PreLoad does that through
  // CreateMovementModes.
  for (std::uint32_t id = 1; id <= m_nHighestModeId && id < kMaxModes; ++id)
    if (ZMovementBase* mode = m_Modes[id]) mode->OnInit();
}

void ZPlayer::ResolveAnimationIds() {
  ZLNKWHANDS::ResolveAnimationIds();
  // Runs from the highest id down. The unsigned counter stops at 1, so it does not wrap below 0,
  // and with no mode registered the loop does not start.
  for (std::uint32_t id = std::min<std::uint32_t>(m_nHighestModeId, kMaxModes - 1); id >= 1; --id)
    if (ZMovementBase* mode = m_Modes[id]) mode->ResolveAnimationIds();
}

// --- Movement modes

void ZPlayer::RegisterMovementMode(ZMovementBase* mode) {
  if (!mode) return;
  const std::int32_t id = mode->GetMovementId();
  VQ_ASSERT_MSG(id >= 0 && id < kMaxModes, "movement mode id above 31");
  // The player owns his modes: one registered under an id that has one replaces it, and the
  // old one goes.
  ZMovementBase*& slot = m_Modes[std::size_t(id)];
  // Registering the same object twice must not delete it. A replaced mode that is current is taken
  // out of m_pCurrentMode before it is deleted, or that pointer would dangle.
  if (slot && slot != mode) {
    if (m_pCurrentMode == slot) m_pCurrentMode = nullptr;
    delete slot;
  }
  slot = mode;
  if (std::uint32_t(id) > m_nHighestModeId) m_nHighestModeId = std::uint32_t(id);
}

// Leaves the player without a current mode, so a caller that goes on using him must set one, as
// CreateMovementModes does.
void ZPlayer::DeleteMovementModes() {
  for (ZMovementBase*& mode : m_Modes) {
    delete mode;
    mode = nullptr;
  }
  m_pCurrentMode = nullptr;
  m_nHighestModeId = 0;
}

void ZPlayer::CreateMovementModes() {
  // Starting from an empty table lets this run again on a later load. The order of the four
  // registrations does not matter, as a mode goes to the slot of its own id.
  DeleteMovementModes();
  RegisterMovementMode(CreateAnimationMovement());
  RegisterMovementMode(CreateMoveMovement());
  RegisterMovementMode(CreateStandMovement());
  RegisterMovementMode(CreateGuideMovement());
  SetMovementMode(kModeStand);
}

// The creators hand over ownership: m_Modes keeps the raw pointer, and RegisterMovementMode or
// DeleteMovementModes frees it.
ZMovementBase* ZPlayer::CreateMoveMovement() { return new ZMovementBaseMove(this, kModeMove); }
ZMovementBase* ZPlayer::CreateStandMovement() { return new ZMovementStand(this, kModeStand); }
ZMovementBase* ZPlayer::CreateGuideMovement() { return new ZMovementGuide(this, kModeGuide); }
ZMovementBase* ZPlayer::CreateAnimationMovement() { return new ZMovementAnimation(this, kModeAnimation); }

ZMovementBase* ZPlayer::GetMovementModeById(std::int32_t id) const {
  return id >= 0 && id < kMaxModes ? m_Modes[std::size_t(id)] : nullptr;
}

void ZPlayer::SetMovementMode(std::int32_t id) {
  VQ_ASSERT_MSG(id >= 0 && id < kMaxModes, "movement mode id above 31");
  // An empty slot leaves m_pCurrentMode null. Neither the old mode's Reset nor the new one's Enter
  // is called here.
  m_pCurrentMode = m_pModeTable[id];
}

// 0 stands for no mode; Load finds a saved 0 out of range and picks its fallback.
std::int32_t ZPlayer::GetMovementModeId() const { return m_pCurrentMode ? m_pCurrentMode->GetMovementId() : 0; }

void ZPlayer::ResetMovementCallback(std::uint32_t, std::uint32_t, std::uint32_t) {
  CancelAction();
  if (m_pCurrentMode) m_pCurrentMode->Reset(true);
}

// --- Movement blocks and controls

void ZPlayer::PushMovementBlock() {
  ++m_lMovementBlocks;
  m_bMovementFree = false;
}

void ZPlayer::PopMovementBlock() {
  // Blocks nest: after two pushes the first pop only lowers the count to 1, and the second sets
  // the player free. A pop at a count of 0 changes nothing.
  if (m_lMovementBlocks == 1) m_bMovementFree = true;
  if (m_lMovementBlocks > 0) --m_lMovementBlocks;
}

void ZPlayer::LockControls() {
  // Locks nest, and the CUI geom hears of the first one alone.
  if (m_lControlLocks == 0) playerbase::TellLevelGeom(*this, "CUI", "MSG_CUILOCK");
  ++m_lControlLocks;
  m_bControlsEnabled = false;
  m_StateFlags |= kStateControlsLocked;
}

void ZPlayer::UnlockControls() {
  VQ_ASSERT_MSG(m_lControlLocks >= 1, "controls unlocked without a lock");
  // With two locks held, the first unlock stops here with one left; the last one restores the
  // flags and tells the CUI geom.
  if (--m_lControlLocks > 0) return;
  m_bControlsEnabled = true;
  m_StateFlags &= ~kStateControlsLocked;
  playerbase::TellLevelGeom(*this, "CUI", "MSG_CUIUNLOCK");
}

// --- Transforms

void ZPlayer::GetViewTransform(ZMat3& rotation, ZVec3& position) {
  m_pBaseGeom->GetWorldTransform(rotation, position);
  // The offset runs along the body's own up row, so a tilted player's view point leans with him,
  // whereas PlaceAt raises along the world's y.
  ZVec3 up = rotation.row1;
  ZVec3::Scale(up, m_fHeightOffset);
  ZVec3::Add(position, position, up);
}

void ZPlayer::GetViewTransformAndTarget(ZMat3& rotation, ZVec3& position, ZVec3& halfSize) {
  GetViewTransform(rotation, position);
  halfSize = m_vCollisionHalfSize;
}

void ZPlayer::PlaceAt(const ZMat3& rotation, const ZVec3& position) {
  ZVec3 raised = position;
  raised.y += m_fHeightOffset;
  SetWorldTransform(rotation, raised);
}

bool ZPlayer::GetRootMotionTransform(ZMat3& rotation, ZVec3& position) {
  if (!IsRootMotionActive()) return false;
  rotation = GetRootDeltaRotation();
  position = GetRootDeltaPosition();
  return true;
}

bool ZPlayer::IsRootMotionDriving() const {
  return GetRootMotionChannel() != nullptr && !(GetRootAnimExtraFlag() & 0x20);
}

void ZPlayer::SetContactGeom(ZGEOMREF geom) {
  ZCTRLIKLNKOBJ::SetContactGeom(geom);
  ZMat3 rotation;
  ZVec3 position;
  GetViewTransform(rotation, position);
  SetContactTransform(rotation, position);
}

// --- What the movement modes ask

void ZPlayer::SetCollisionHalfSize(const ZVec3& half) {
  m_vCollisionHalfSize = half;
  // GetViewTransform and PlaceAt use this offset, so a new box also moves the view point and any
  // later placement.
  m_fHeightOffset = half.y;
}

int ZPlayer::GetOtherPlayers(OtherPlayer* out, int capacity) const {
  if (!g_pGameData) return 0;
  int count = 0;
  for (int i = 0; i < ZGameData::kMaxPlayers && count < capacity; ++i) {
    // The cast turns an empty slot or a player of another class into null, which is skipped. The
    // count stops at the caller's capacity.
    auto* other = dynamic_cast<ZPlayer*>(g_pGameData->GetPlayer(i));
    if (!other || other == this || (other->m_pBaseGeom->GetFlags() & kGeomDisabled)) continue;
    ZMat3 rotation;
    ZVec3 position;
    other->GetViewTransform(rotation, position);
    out[count++] = OtherPlayer{position, other->m_vCollisionHalfSize.x, other->m_vCollisionHalfSize.y};
  }
  return count;
}

void ZPlayer::PlaceFootstep(int foot) {
  const ZSceneServices* scene = FindSceneServices();
  // Scene time counts 1/1024 s, so 2560 becomes 2.5 seconds.
  const float now = scene ? float(scene->GetGameTime()) / 1024.0f : 0.0f;
  PlaceFootprint(now, foot == 0 ? GetFootBone1() : GetFootBone2());
  OnFootstep(std::uint32_t(foot));
}

ZAnimSlotId ZPlayer::LookupAnimationId(const char* name) const {
  // Set first, so that -1 comes back if the lookup leaves the id unwritten.
  ZAnimSlotId id = -1;
  ZLNKOBJ::LookupAnimationId(&id, name);
  return id;
}

float ZPlayer::GetEngineFrameTime() const {
  return g_pSys ? ZMovementPlayer::GetEngineFrameTime() : m_fFrameSeconds;
}

void ZPlayer::RefuseMovementLoad() {
  std::string path;
  GetPathName(path, false);
  Log("Scene state: the player %s: a movement mode's saved state is damaged; the load fails", path.c_str());
  GetGeomBuffer().MarkLoadDamaged();
}

// --- Walker

void ZPlayer::SetBoidWeight(float weight) {
  // The walker is made in OnInitStage0, so a weight set earlier is lost.
  if (m_pWalker) m_pWalker->m_Weight = weight;
}

float ZPlayer::GetBoidWeight() const { return m_pWalker ? m_pWalker->m_Weight : 0.0f; }

// --- Dragging

void ZPlayer::EndDrag(ZGEOM* body) {
  // One call can end a drag, start one or do both. While a body is held, the flag and the ref are
  // cleared first, so the inner call for the new body takes the path below and the recursion goes
  // one level deep. A null body just ends the drag.
  if (m_StateFlags & kStateDragging) {
    m_StateFlags &= ~kStateDragging;
    if (ZGEOM* dragged = GetGeomFromRef(m_rDraggedBody))
      if (const std::uint16_t end = playerbase::MessageId("MSG_DRAGEND")) SendMessageTo(dragged, end, 0);
    m_rDraggedBody = 0;
    if (body) EndDrag(body);
    return;
  }
  m_rDraggedBody = 0;
  if (!body || !body->IsKindOf(&geomclass::ZActor)) return;
  GetLeftHandItemKind();
  m_StateFlags |= kStateDragging;
  // The start message carries the player's own ref, the end message 0. m_rDraggedBody is set after
  // sending, so a handler still finds it at 0.
  if (const std::uint16_t start = playerbase::MessageId("MSG_DRAGSTART")) SendMessageTo(body, start, m_SelfRef);
  m_rDraggedBody = GetRefFromGeom(body);
}

// --- Hands and talking

void ZPlayer::TakeInLeftHand(ZItem* item, bool force) {
  // A full hand is only emptied here, by putting away an item of kind 1 or dropping any other, and
  // the new item is not taken: the caller must ask again. With force the hand's content is not
  // looked at, and a null item attaches ref 0.
  if (!force && GetLeftHandItemKind() != 0) {
    DoItemAction(GetLeftHandItemKind() == 1 ? kActPutLeft : kActDropLeft, 0);
    return;
  }
  AttachToLeftHand(item ? GetRefFromGeom(item) : 0);
  if (item) item->SetState(IS_NORMAL, nullptr);
}

void ZPlayer::TakeInRightHand(ZItem* item, bool force) {
  // As with the left hand, an unforced call on a full hand empties it and leaves the new item
  // untaken.
  if (!force && GetRightHandItemKind() != 0) {
    DoItemAction(GetRightHandItemKind() == 1 ? kActPutRight : kActDropRight, 0);
    return;
  }
  AttachToRightHand(item ? GetRefFromGeom(item) : 0);
  if (item) item->SetState(IS_NORMAL, nullptr);
}

void ZPlayer::SetTalking(bool on) {
  // Asked before the base call changes the talking state, so animations stop only when a talk
  // really ends.
  if (!on && IsTalking()) StopAnimations(false);
  ZLNKWHANDS::SetTalking(on);
}

void ZPlayer::UpdateHeldWeapons() {
  // The right hand gets the state without conditions; the left one follows if both hands hold a
  // pistol or revolver.
  SetRightHandItemState(playerbase::kHeldWeaponState);
  WEAPONTYPE left = WT_PISTOL, right = WT_PISTOL;
  if (playerbase::IsHandGun(GetRightHandWeapon(), right) && playerbase::IsHandGun(GetLeftHandWeapon(), left))
    SetLeftHandItemState(playerbase::kHeldWeaponState);
  playerbase::TellLevelGeom(*this, "rOSD", "MSG_UPDATEITEMINFO");
}

// --- Animation

void ZPlayer::OnAnimationEnded(Animation::ActiveAnimation* channel, std::uint32_t recordFlags) {
  ZLNKWHANDS::OnAnimationEnded(channel, recordFlags);
  // The channel index is its distance from the start of the controller's array, so the channel
  // must belong to this player's controller. The mode hears of it if the record carries flag
  // 0x8000000.
  if ((recordFlags & 0x8000000u) && m_pCurrentMode && channel && GetController())
    m_pCurrentMode->OnAnimationEnded(int(channel - GetController()->m_Channels));
}

void ZPlayer::GetUpperBodyPose(ZAnimSlotId (&out)[2], std::uint32_t& playFlags, std::uint32_t value) {
  out[0] = ZAnimSlotId(GetDefaultActionId(value));
  out[1] = -1;
  playFlags = 0;
}

// --- Queries

const char* ZPlayer::GetHitReactionName(const ZHitZoneRecord* hit, std::uint32_t, std::uint32_t) {
  if (!hit) return nullptr;
  // Zones 6 and 9 have a single reaction each, whichever side was hit; an unknown zone gives null,
  // as does a missing record.
  switch (hit->zone) {
    case 0:
    case 4:
    case 5:
      return hit->front ? "HitShoulderLeftFront" : "HitShoulderLeftBack";
    case 1:
    case 2:
    case 3:
      return hit->front ? "HitTorsoFront" : "HitTorsoBack";
    case 6:
      return "HitLegLeftFront";
    case 7:
    case 8:
      return hit->front ? "HitShoulderRightFront" : "HitShoulderRightBack";
    case 9:
      return "HitLegRightFront";
    default:
      return nullptr;
  }
}

ZGEOM* ZPlayer::GetActiveCameraGeom() {
  ZSceneServices* scene = FindSceneServices();
  std::int32_t ref = 0;
  if (!scene || !scene->FindLevelInt("MainCamera", ref)) return nullptr;
  return GetGeomFromRef(ZGEOMREF(ref));
}

// --- Cut sequences

void ZPlayer::OnEnterCutSequence() {
  // Cut sequences nest: only the outermost enter saves and locks, and only its matching leave
  // restores.
  if (m_lCutSequenceNesting++ > 0) return;
  PrepareForCutSequence();
  GetViewTransform(m_CutSequenceRotation, m_vCutSequencePosition);
  m_rCutSequenceAnchor = GetContactGeom();
  // Stored relative to the contact geom, so the player returns to the same spot on it if it moves:
  // 2 units from a lift's origin is still 2 units from it after the lift has risen by 300.
  if (ZGEOM* anchor = GetGeomFromRef(m_rCutSequenceAnchor))
    anchor->m_pBaseGeom->TransformToLocal(m_CutSequenceRotation, m_vCutSequencePosition);
  ZLNKWHANDS::OnEnterCutSequence();
  LockControls();
}

void ZPlayer::OnLeaveCutSequence() {
  if (m_lCutSequenceNesting <= 0) return;
  if (--m_lCutSequenceNesting > 0) return;
  ZLNKWHANDS::OnLeaveCutSequence();
  StopAnimations(false);
  UnlockControls();
  ZMat3 rotation = m_CutSequenceRotation;
  ZVec3 position = m_vCutSequencePosition;
  if (ZGEOM* anchor = GetGeomFromRef(m_rCutSequenceAnchor))
    anchor->m_pBaseGeom->TransformToWorld(rotation, position);
  // The saved position came from GetViewTransform and already holds the height offset; PlaceAt
  // would add it a second time.
  SetWorldTransform(rotation, position);
}

// --- Messages

int ZPlayer::OnMessage(std::uint32_t message, std::uint32_t data) {
  if (!m_bInitialised || message == 0) return 0;
  // Item handling ends a drag: the body is let go before the base class acts on the message.
  if (message == playerbase::MessageId("MSG_DROPITEM") || message == playerbase::MessageId("MSG_USEITEM") ||
      message == playerbase::MessageId("MSG_PICKUPITEM") || message == playerbase::MessageId("MSG_RELOADWEAPON")) {
    EndDrag(nullptr);
    ZLNKWHANDS::OnMessage(message, data);
    return 0;
  }
  if (message == m_msgDragDeadBody) {
    // A ref that finds no actor just ends the current drag; one that finds an actor starts a new
    // drag after it.
    EndDrag(GetGeomFromRef(ZGEOMREF(data)));
    return 0;
  }
  if (message == m_msgDestroyDrag) {
    // Fetched before EndDrag, which clears the ref. The body's whole parent group is deleted, not
    // just the body.
    ZGEOM* body = GetGeomFromRef(m_rDraggedBody);
    EndDrag(nullptr);
    if (body)
      if (ZGROUP* group = body->m_pBaseGeom->GetParentGroup()) ZGEOM::DeleteGeom(group);
    return 0;
  }
  if (message == m_msgEnableControls) {
    UnlockControls();
    return 0;
  }
  if (message == m_msgDisableControls) {
    LockControls();
    return 0;
  }
  if (message == m_msgMoveModify) {
    if (m_StateFlags & kStateDown) return 0;
    // The payload holds a pointer to the record, so both the payload and the pointer in it are
    // checked before use.
    ZMoveModifyRecord* const* push = ZMessagePayload<ZMoveModifyRecord*>::Resolve(data);
    if (push && *push) OnMoveModify(**push);
    return 0;
  }
  ZLNKWHANDS::OnMessage(message, data);
  return 0;
}

// --- Persistence

void ZPlayer::PreLoad(ISerializerStream* stream) {
  ZLNKWHANDS::PreLoad(stream);
  // Channel 1 carries the modes' own saved state, so that pass keeps the modes it finds;
  // rebuilding them would throw away what they hold.
  if (stream->Channel() == 1) return;
  SetControllerType(0);
  CreateMovementModes();
}

bool ZPlayer::PostLoad(ISerializerStream* stream) {
  bool ok = ZLNKWHANDS::PostLoad(stream);
  if (g_pGameData) g_pGameData->SetPlayer(this, m_lPlayerIndex);
  m_pBaseGeom->ChangeFlags(0, 0x2);
  if (ZGROUP* group = m_pBaseGeom->GetParentGroup()) group->m_pBaseGeom->ChangeFlags(0, 0x2);
  m_pLastAnimation = nullptr;
  // A failure is noted rather than returned at once, so every mode still gets its PostLoad;
  // ResolveLoad follows the same rule.
  for (ZMovementBase* mode : m_Modes)
    if (mode && !mode->PostLoad(stream)) ok = false;
  return ok;
}

bool ZPlayer::ResolveLoad(std::uint32_t channelMask, int pass) {
  bool ok = ZLNKWHANDS::ResolveLoad(channelMask, pass);
  for (ZMovementBase* mode : m_Modes)
    if (mode && !mode->ResolveLoad(channelMask, pass)) ok = false;
  return ok;
}

void ZPlayer::Exchange(ISerializerStream* stream, bool writing) {
  ZLNKWHANDS::Exchange(stream, writing);
  for (ZMovementBase* mode : m_Modes)
    if (mode) mode->Exchange(stream, writing);
}

void ZPlayer::Save(ISerializerStream* stream) {
  // Load reads in the same order: mode id, speed if the stream flag says so, the modes' states,
  // then the base data. Change both together.
  if (stream->Channel() == 1) {
    std::int32_t id = GetMovementModeId();
    SerializeKeyedInt(*stream, "ActiveMovementType", id);
    if (stream->Flags() & kSaveGamePlayerSpeed) SerializeKeyedFloat(*stream, "m_fSpeed", m_fSpeed);
    for (ZMovementBase* mode : m_Modes)
      if (mode) mode->Save(stream);
  }
  ZLNKWHANDS::Save(stream);
}

void ZPlayer::Load(ISerializerStream* stream) {
  if (stream->Channel() == 1) {
    std::int32_t id = 0;
    bool read = SerializeKeyedInt(*stream, "ActiveMovementType", id);
    // A game saved before the speed was kept keeps the player's own (0 at the start).
    float speed = m_fSpeed;
    // The call stands before the && so that the speed is read even if the id failed, which keeps
    // the stream in step for the modes.
    if (stream->Flags() & kSaveGamePlayerSpeed) read = SerializeKeyedFloat(*stream, "m_fSpeed", speed) && read;
    for (ZMovementBase* mode : m_Modes)
      if (mode) mode->Load(stream);
    // Checked after the modes have loaded, so an error they leave in the stream counts too. This
    // path returns without the base Load.
    if (!read || stream->HasError()) {
      std::string path;
      GetPathName(path, false);
      Log("Scene state: the player %s: its saved movement mode is damaged; the load fails", path.c_str());
      GetGeomBuffer().MarkLoadDamaged();
      return;
    }
    // A save that names a mode the player does not have goes on in the move mode (the stand
    // without one) rather than leaving the player without a mode to move in.
    if (id < 1 || id >= kMaxModes || !m_pModeTable[id]) {
      const std::int32_t fallback = m_pModeTable[kModeMove] ? kModeMove : kModeStand;
      std::string path;
      GetPathName(path, false);
      Log("Scene state: the player %s: its saved movement mode %d is not one of its modes; it goes on in mode %d",
          path.c_str(), int(id), int(fallback));
      id = fallback;
    }
    // A saved speed of -3, infinity or NaN fails this test and leaves m_fSpeed as it was, while
    // the load goes on.
    if (std::isfinite(speed) && speed >= 0.0f) {
      m_fSpeed = speed;
    } else {
      std::string path;
      GetPathName(path, false);
      Log("Scene state: the player %s: its saved speed %g is out of range; it keeps %g", path.c_str(), double(speed),
          double(m_fSpeed));
    }
    SetMovementMode(id);
  }
  ZLNKWHANDS::Load(stream);
}

void ZPlayer::CopyFrom(ZGEOM* other) {
  ZLNKWHANDS::CopyFrom(other);
  // The index names the slot in which PostLoad registers the player with the game data; it is
  // copied only from another player.
  if (other && other->IsKindOf<ZPlayer>()) m_lPlayerIndex = static_cast<ZPlayer*>(other)->m_lPlayerIndex;
  m_pBaseGeom->ChangeFlags(0, 0x2);
  if (ZGROUP* group = m_pBaseGeom->GetParentGroup()) group->m_pBaseGeom->ChangeFlags(0, 0x2);
}

}  // namespace vq
