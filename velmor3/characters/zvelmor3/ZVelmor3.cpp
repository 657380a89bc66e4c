/*
 * Drives the player through construction, the init stages, each frame and saved games, and leaves
 * movement, weapons and input to the control classes he is built from. The constructor makes the
 * helpers and the action queue, and the init stages add what needs the scene. OnFrameUpdate is one
 * fixed sequence: input and aim first, then the base update with his movement, then whatever is
 * derived from his new position and state, and last the copies the next frame compares with. Save
 * and Load make the same calls in the same order, so a change to one needs the same change in the
 * other.
 */
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

#include <cmath>
#include <memory>
#include <string>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/hands/ZCharacterVision.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/player/ZMovementFlags.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/camera/ZBaseCamera.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/wq3actor/ZWQ3ActorScriptHooks.h"
#include "velmor3/background/crowds/ZHFlow.h"
#include "velmor3/background/guides/MovementGuideCandidates.h"
#include "velmor3/background/guides/ZWQ3VelmorMovementGuide.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZTimeMultEffectControl.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuide.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementPrimaryMove.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace geomclass {

// In this namespace the plain name ZVelmor3 is this entry, so the class has to be written
// ::vq::ZVelmor3. The scene values are those of ZLNKWHANDS; the player adds none of his own here.
ZGeomClassEntry ZVelmor3(::vq::ZVelmor3::kClassConstant,
                         ZGeomClassInfo("ZVelmor3", sizeof(::vq::ZVelmor3), "ZPlayer", ::vq::ZVelmor3::kClassConstant)
                             .WithSceneValues(::vq::ZLNKWHANDS::s_SceneValues),
                         &CreateGeomOfClass<::vq::ZVelmor3>);

}  // namespace geomclass

ZGeomClassEntry& ZVelmor3::StaticClassEntry() { return geomclass::ZVelmor3; }

void LinkGameCharacters() {
  LinkCharacterRegistrations();
  LinkBaseCamera();
  ZWQ3Actor::StaticClassEntry();
  InstallGameActorScriptHooks();
  LinkGameItems();
  LinkCrowdClasses();
  ZWQ3VelmorMovementGuide::StaticClassEntry();
  InstallPlacingStarters();
}


// The queue is current from the start, so a saved game loaded before the init stages meets
// the same dispatcher that wrote it.
const char* const ZVelmor3::kMessageNames[kMessageCount] = {
    "ProjectileHit", "BiteAttack", "DoorLocked", "MSG_OPERATEOBJECT", "MSG_RELOADWEAPON", "CanOperateObject",
    "Action_GetActionList", "MSG_REQUESTKEYHOLEPOS", "MSG_PICKLOCKREQUEST", "GetCombineWithItem", "CombineItems",
    "RequestDeltaY", "ForceDie", "ActivateObject", "Grab", "Release"};
std::uint16_t ZVelmor3::s_msgVelmorAboutToDie = 0;

namespace velmor3player {

std::uint16_t MessageId(const char* name) {
  // Without scene services the id is 0, and it is not looked up again later: the constructor
  // stores what it gets.
  ZSceneServices* scene = FindSceneServices();
  return scene ? scene->RegisterMessageName(name) : 0;
}

// Player actions during which the view stays as it is.
constexpr std::int32_t kViewHoldingActions[] = {0x10000001, 0x10000002, 0x10000004, 0x10000005, 0x1000000A,
                                                0x10000012, 0x10000013, 0x10000014, 0x1000001A, 0x1000001B,
                                                0x10000044};

}  // namespace velmor3player

ZVelmor3::ZVelmor3()
    : ZWQ3MovementControl(this),
      m_pAimAssist(std::make_unique<ZWQ3AimTargetFinder>()),
      m_pGuideFinder(std::make_unique<MovementGuideCandidates>()) {
  ZWQ3WeaponsControl::Init(this);
  m_pTimeMultEffect = std::make_unique<ZTimeMultEffectControl>();
  GetActionDispatcher();
  // An id is stored at the index of its name, so the order of kMessageNames is also the order of
  // m_aMessageIds; a name put in the middle shifts the ids after it.
  for (int i = 0; i < kMessageCount; ++i) m_aMessageIds[i] = velmor3player::MessageId(kMessageNames[i]);
  // Static, so each newly built player sets it again for the whole class.
  s_msgVelmorAboutToDie = velmor3player::MessageId("VelmorAboutToDie");
  m_vAimOffset = ZVec3{-35.0f, -10.0f, 4.0f};
  m_bHideHandsLayer = 0;
  m_fHealth = kInitialHealth;
  m_fMaxHealth = kInitialHealth;
}

// A near death the scene ends in gives its lock of the clock's scale back.
ZVelmor3::~ZVelmor3() { ReleaseNearDeathTimeLock(); }

bool ZVelmor3::AddCombineEntry(std::int32_t firstType, std::int32_t secondType, ZGEOMREF group) {
  // The limit guards the fixed array. Pairs are not compared with those held, so the same two
  // types added twice take two places.
  if (m_nCombineEntries >= kMaxCombineEntries) {
    Log("Player: %d combination entries are held already; the one of types %d and %d is refused\n",
        kMaxCombineEntries, int(firstType), int(secondType));
    return false;
  }
  m_aCombineEntries[m_nCombineEntries++] = CombineEntry{firstType, secondType, group};
  return true;
}

ZVelmor3* ZVelmor3::GetGamePlayer() {
  IGamePlayer* player = g_pGameData ? g_pGameData->GetPlayer(0) : nullptr;
  // The cast gives null for no player as well as for a player of another class, so callers have to
  // test the result.
  return dynamic_cast<ZVelmor3*>(player);
}

void ZVelmor3::OnInitStage0() {
  ZPlayer::OnInitStage0();
  // The base stage can decide that he leaves the scene; the lookups below are then skipped.
  if (IsLeavingAfterInitStage()) return;
  // The queue exists since the constructor; this call makes m_pDispatcher point to it again,
  // whatever the base stage left there.
  GetActionDispatcher();
  m_rSelf = GetRefFromGeom(this);
  SelectNormalControlScheme();
  FindDefaultOutfit();
  ShareViewWithSoundEngine();
  ResolveHitAnimations();
  FindBackdropRoom();
  m_vLastZoneCheckPos = ZVec3{kNoZoneCheck, kNoZoneCheck, kNoZoneCheck};
}

ZActionDispatcher* ZVelmor3::GetActionDispatcher() {
  if (!m_pActionQueue) {
    auto queue = std::make_unique<ZLnkActionQueue>(this);
    // The plain pointer is taken before the move, which empties the unique_ptr; InstallDispatcher
    // receives the ownership and m_pActionQueue only refers to the queue.
    m_pActionQueue = queue.get();
    InstallDispatcher(std::move(queue));
  }
  m_pDispatcher = m_pActionQueue;
  return m_pActionQueue;
}

void ZVelmor3::StartAction(ZLnkAction* action) {
  VQ_ASSERT_MSG(action != nullptr, "ZVelmor3::StartAction: no action");
  // Only queued here: the action begins in a later Update of the queue, once those ahead of it
  // have ended.
  if (action) GetActionDispatcher()->StartAction(action);
}

void ZVelmor3::OnInitStage3() {
  ZPlayer::OnInitStage3();
  // The guards may see him from now on, unless he starts in a hiding place.
  if (!(m_nStanceFlags & kStanceHidden))
    if (ICharacterVision* vision = FindCharacterVision()) vision->AddCharacter(*this, ICharacterVision::kKindPlayer);
  if (g_pSys && g_pSys->GetVariable("DisableAutoCrouch")) m_bAutoCrouch = false;
  FindTie();
  m_pBaseGeom->ChangeFlags(0x3000000u, 0);
  const ZSceneServices* scene = FindSceneServices();
  // Skipped while a saved game is being restored. With no scene services at all he is equipped, as
  // at a fresh start.
  if (!scene || !scene->IsRestoringSavedGame()) EquipFromProfile();
}

bool ZVelmor3::IsInteractionBlocked() const {
  return IsTalking() || (m_pBaseGeom->GetFlags() & kGeomHidden) != 0;
}

bool ZVelmor3::CanToggleFirstPerson() const {
  if (m_pHostage || IsInClimbingMovement()) return false;
  // HasQueuedAction also counts waiting actions, so the view is held from the moment such an
  // action is queued, not just while it runs.
  if (m_pActionQueue)
    for (std::int32_t id : velmor3player::kViewHoldingActions)
      if (m_pActionQueue->HasQueuedAction(id)) return false;
  return true;
}

void ZVelmor3::UpdateViewToggle() {
  if (!m_bActive || !m_bToggleCamera || !m_bViewToggleAllowed || IsInteractionBlocked()) return;
  // Comes before either way of changing the view, so he does not go on firing through the change,
  // and it happens even when no change follows.
  if (IsFiring()) StopFiring();
  // This way needs him in the plain move mode with nothing queued. If a condition fails, control
  // falls through to the camera's own two modes below.
  if (IsGameControllerMode() && AllowsFirstPersonToggle() && GetMovementModeId() == kModeMove &&
      GetActionQueue()->GetQueuedCount() == 0) {
    ToggleView();
    return;
  }
  if (!m_pCamera) return;
  // CanToggleFirstPerson is asked only on the way into first person. The way back is open even
  // with a hostage or a held view, so he cannot get stuck there.
  if (m_pCamera->GetCurrentMode() == WQ3CAM_FOLLOW && CanToggleFirstPerson())
    m_pCamera->SetCameraMode(WQ3CAM_FIRSTPERSON);
  else if (m_pCamera->GetCurrentMode() == WQ3CAM_FIRSTPERSON)
    m_pCamera->SetCameraMode(WQ3CAM_FOLLOW);
}

void ZVelmor3::UpdateForcedDragPosition(std::int32_t now) {
  // A time of 0 means that no forced position is being timed. One forced at 10.0 is given up after
  // 10.2, and the time itself is kept until after 10.5, so for the last 0.3 the time is set while
  // m_bDragPosForced is already false.
  if (m_fDragPosForcedTime == 0.0f) return;
  if (m_bDragPosForced && IsTimeAfter(now, m_fDragPosForcedTime + 0.2f)) {
    m_bDragPosForced = false;
    m_vForcedDragPos = ZVec3{0.0f, 0.0f, 0.0f};
  }
  if (IsTimeAfter(now, m_fDragPosForcedTime + 0.5f)) m_fDragPosForcedTime = 0.0f;
}

void ZVelmor3::UpdateBoidWeight() {
  if (!GetWalker()) return;
  if (m_bBoidWeightSuppressed) {
    const float weight = GetBoidWeight();
    // The test for 0 keeps the saved weight from being overwritten. A weight of 0.8 is saved and
    // set to 0; the next frames read 0 and leave the 0.8 alone, and the first frame without
    // suppression gives it back and clears the saved value.
    if (weight != 0.0f) {
      m_fSavedBoidWeight = weight;
      SetBoidWeight(0.0f);
    }
  } else if (m_fSavedBoidWeight != 0.0f) {
    SetBoidWeight(m_fSavedBoidWeight);
    m_fSavedBoidWeight = 0.0f;
  }
}

void ZVelmor3::UpdateStatusFlags() {
  const std::uint32_t state = GetStateFlags();
  const std::int32_t stance = m_nStanceFlags;
  const std::int32_t mode = GetMovementModeId();
  m_bIsInMotion = (state & kStateInMotion) != 0;
  m_bIsWalking = IsMoving();
  m_bIsRunning = IsRunning();
  m_bIsCrouching = (stance & (kStanceCrouch | kStanceCrouchMove)) != 0;
  // A crouched move is never counted as sneaking here, though it does count as crouch-sneaking
  // below. kStanceSneak without it sets both flags.
  m_bIsSneaking = !(stance & kStanceCrouchMove) && ((state & kStateSneaking) || (stance & kStanceSneak));
  m_bIsCrouchSneaking = (stance & (kStanceCrouchSneak | kStanceCrouchMove | kStanceSneak)) != 0;
  m_bIsOnLadder = mode == kModeLadder;
  m_bIsOnDrainPipe = mode == kModeDrainPipe;
  m_bIsOnGuide = m_bIsOnLadder || m_bIsOnDrainPipe;
}

void ZVelmor3::OnFrameUpdate() {
  const ZSceneServices* scene = FindSceneServices();
  const std::int32_t now = scene ? std::int32_t(scene->GetGameTime()) : 0;
  // Until the init stages are through only the base runs, since the steps below use what those
  // stages find.
  if (!IsInitialised()) {
    ZPlayer::OnFrameUpdate();
    return;
  }

  ++m_nFrameUpdates;
  UpdateForcedDragPosition(now);
  UpdateNearDeath();
  UpdateElevatorHatch();
  UpdateBoidWeight();
  if (!CurrentHudWithMenus()) CycleInventory();  // the HUD's menus cycle it otherwise
  m_pItemToShow = nullptr;
  m_pTimeMultEffect->Update();
  if (m_bAimAssistActive) {
    // The finder searches what the current renderer drew through the game camera.
    ZRenderStackEntry* view = g_pSys ? g_pSys->m_pRenderTop : nullptr;
    ZCAMERA* eye = m_pCamera ? m_pCamera->GetOwnerGeom() : nullptr;
    // Retried each frame while aim assist is active, until both a render view and a camera exist.
    // Update is called even before that.
    if (!m_pAimAssist->IsEnabled() && view && eye) m_pAimAssist->Init(view, eye);
    ZWQ3AimTargetFinder::Context context;
    context.player = GetRefFromGeom(this);
    context.hostage = m_pHostage ? GetRefFromGeom(m_pHostage) : 0;
    context.aimedGeom = GetAimRay().GetAimedGeom();
    m_pAimAssist->Update(context);
  }

  // Read ahead of the base update, so his movement in this frame can already follow this frame's
  // input.
  ReadInput(now, IsInteractionBlocked());
  UpdateDropAndThrowInput();
  UpdateViewToggle();
  UpdateAim();
  UpdateNearestActors();
  m_rActorInFront = FindGround(ZVec3{0.0f, 0.0f, -70.0f}, ZVec3{30.0f, 60.0f, 80.0f});
  UpdateSmoothedPosition();
  UpdateGuideFinder();

  ZVec3 before;
  // Only the distance covered inside the base update counts towards his velocity; a change of
  // place elsewhere in the frame does not.
  GetWorldPosition(before);
  ZPlayer::OnFrameUpdate();
  // After the base update, so the camera is placed for where he now stands and not for where he
  // was a frame ago.
  UpdateCameraView();

  ZVec3 moved;
  GetWorldPosition(moved);
  ZVec3::SubFrom(moved, before);
  const float frameTime = GetEngineFrameTime();
  // A move of 4 units in a frame time of 0.02 gives 200. With a frame time of 0 there is no
  // division and the last velocity stays.
  if (frameTime > 0.0f) ZVec3::ScaleTo(m_vVelocity, moved, 1.0f / frameTime);

  UpdateFiring();
  UpdateTemporaryHealth(frameTime);
  UpdateIK();
  // Cleared only when both halves are set; a single one is kept for a later frame.
  if (m_RequestPair[0] && m_RequestPair[1]) m_RequestPair[0] = m_RequestPair[1] = 0;
  UpdateOfferedAction();
  UpdateExposure();
  // What the NPCs that see him perceive: sent to them whenever it changes.
  UpdateSeenStateFlags();
  if (m_nSeenFlags1 != m_nSentSeenFlags1 || m_nSeenFlags2 != m_nSentSeenFlags2) SendSeenStateToSeers();
  UpdateSecurityZone();
  CheckDragDistance();

  // Copied after the steps above, which can therefore still compare with the last frame. Moved
  // further up, the copies would equal the present values and hide a change.
  m_bWasHidden = (m_pBaseGeom->GetFlags() & kGeomHidden) != 0;
  m_nPrevStanceFlags = m_nStanceFlags;
  m_nPrevStateFlags = GetStateFlags();
  UpdateStatusFlags();
  if (m_nVisionIndex != 255) {
    if (ICharacterVision* vision = FindCharacterVision()) vision->UpdateCharacter(*this);
  }
  UpdateBodyTrail();

  UpdateUseItemRequest();
  UpdateTie();
  // The last step can go below zero: 0.01 less a frame of 0.03 leaves -0.02, and the countdown
  // then stops. Readers should test for more than 0; CheckLoadedFields turns a saved negative into
  // 0.
  if (m_fInjectingTime > 0.0f) m_fInjectingTime -= GetEngineFrameTime();
  // These two flags last until the end of the frame in which they are set.
  m_bItemStoredRight = false;
  m_bItemStoredLeft = false;
}

void ZVelmor3::UpdateGuideFinder() {
  ZMat3 rotation;
  ZVec3 centre, feet;
  // Called for the feet alone: the rotation it fills in is overwritten by the view's on the next
  // line, so the order of the two calls matters.
  m_pBaseGeom->GetWorldTransform(rotation, feet);
  GetViewTransform(rotation, centre);
  ZVec3 facing;
  ZVec3::NegateTo(facing, rotation.row0);
  m_pGuideFinder->Build(MovementGuideCandidates::FindList(), centre, feet.y, facing, GetMovementModeId());
}

void ZVelmor3::UpdateCameraView() {
  if (!m_pCamera) return;
  ZMat3 matrix;
  // When the camera has no transform to give, its geom stays where it was.
  ZVec3 position;
  if (ZCAMERA* geom = m_pCamera->GetOwnerGeom(); geom && m_pCamera->GetCameraTransform(matrix, position))
    geom->SetWorldTransform(matrix, position);
}

ZMovementBase* ZVelmor3::CreateMoveMovement() { return new ZWQ3MovementPrimaryMove(this); }

ZMovementBase* ZVelmor3::CreateGuideMovement() { return new ZWQ3MovementGuide(this); }

bool ZVelmor3::IsMoving() const {
  // Steps to either side count as moving, so UpdateStatusFlags reports them as walking too.
  return (GetStateFlags() & (movement::kWalk | movement::kLeft | movement::kRight)) != 0;
}

// --- Persistence

void ZVelmor3::SerializeOwnFields(ISerializerStream* stream) {
  // The same calls write when saving and read into the members when loading, so a field added here
  // is covered both ways.
  ISerializerStream& s = *stream;
  SerializeKeyedBool(s, "m_bChangingClothes", m_bChangingClothes);
  SerializeKeyedBool(s, "m_bChangingClothesAllowed", m_bChangingClothesAllowed);
  SerializeKeyedBool(s, "m_bSneaking", m_bSneaking);
  SerializeKeyedBool(s, "m_bStrangulating", m_bStrangulating);
  SerializeKeyedBool(s, "m_bInjecting", m_bInjecting);
  SerializeKeyedBool(s, "m_bPunching", m_bPunching);
  SerializeKeyedBool(s, "m_bPushing", m_bPushing);
  SerializeKeyedBool(s, "m_bClimbingHatch", m_bClimbingHatch);
  SerializeKeyedFloat(s, "m_fInjectingTime", m_fInjectingTime);
  SerializeKeyedBool(s, "m_bLockPicking", m_bLockPicking);
  SerializeKeyedBool(s, "m_bNightVisionEnabled", m_bNightVisionEnabled);
  SerializeKeyedBool(s, "m_bBinocularsEnabled", m_bBinocularsEnabled);
  SerializeKeyedBool(s, "m_bFacingEnabled", m_bFacingEnabled);
  SerializeKeyedBool(s, "m_bIsInMotion", m_bIsInMotion);
  SerializeKeyedBool(s, "m_bIsWalking", m_bIsWalking);
  SerializeKeyedBool(s, "m_bIsRunning", m_bIsRunning);
  SerializeKeyedBool(s, "m_bIsCrouching", m_bIsCrouching);
  SerializeKeyedBool(s, "m_bIsSneaking", m_bIsSneaking);
  SerializeKeyedBool(s, "m_bIsCrouchSneaking", m_bIsCrouchSneaking);
  SerializeKeyedBool(s, "m_bIsOnLadder", m_bIsOnLadder);
  SerializeKeyedBool(s, "m_bIsOnDrainPipe", m_bIsOnDrainPipe);
  SerializeKeyedBool(s, "m_bIsOnGuide", m_bIsOnGuide);
  SerializeKeyedBool(s, "m_bForceCrouch", m_bForceCrouch);
  SerializeKeyedBool(s, "m_bDragPosForced", m_bDragPosForced);
  SerializeKeyedInt(s, "m_eRoomZone", m_eRoomZone);
  SerializeKeyedInt(s, "m_eCustomZone", m_eCustomZone);
  // A geom reference is saved as its 32-bit value, the scene's geom id.
  std::int32_t rail = std::int32_t(m_RailInfo.pRailGeom);
  SerializeKeyedInt(s, "m_RailInfo.pRailGeom", rail);
  // Changes nothing when saving; when loading it carries the value read into the local back to the
  // member.
  m_RailInfo.pRailGeom = ZGEOMREF(rail);
  // Each vector goes out as three floats starting at x, which relies on x, y and z lying next to
  // each other in ZVec3.
  s.SerializeFloatArray(s.GetKeyId("m_RailInfo.vP1"), &m_RailInfo.vP1.x, 3);
  s.SerializeFloatArray(s.GetKeyId("m_RailInfo.vP2"), &m_RailInfo.vP2.x, 3);
  s.SerializeFloatArray(s.GetKeyId("m_RailInfo.vP3"), &m_RailInfo.vP3.x, 3);
  s.SerializeFloatArray(s.GetKeyId("m_RailInfo.vColiPt"), &m_RailInfo.vColiPt.x, 3);
}

void ZVelmor3::SerializeTimeMultEffect(ISerializerStream* stream) {
  // The constructor has made the effect, so a load fills the existing object and needs no null
  // test.
  if (stream->BeginField(stream->GetKeyId("m_pTimeMultEffect"), kFieldObject)) stream->SerializeObject(*m_pTimeMultEffect);
  stream->EndField(kFieldObject);
}

void ZVelmor3::CheckLoadedFields() {
  std::string path;
  auto report = [&](const char* field, double value) {
    // The path is looked up at the first bad field and reused for the others; a sound save never
    // needs it.
    if (path.empty()) GetPathName(path, false);
    Log("Scene state: the player %s: its saved %s %g is out of range; it loads as its default", path.c_str(), field,
        value);
  };
  // A NaN fails every comparison, so !(x >= 0) catches it together with negatives, and isfinite
  // catches infinity.
  if (!(m_fInjectingTime >= 0.0f) || !std::isfinite(m_fInjectingTime)) {
    report("m_fInjectingTime", double(m_fInjectingTime));
    m_fInjectingTime = 0.0f;
  }
  if (m_eRoomZone < 0) {
    report("m_eRoomZone", double(m_eRoomZone));
    m_eRoomZone = 0;
  }
  if (m_eCustomZone < 0) {
    report("m_eCustomZone", double(m_eCustomZone));
    m_eCustomZone = 0;
  }
  // A negative time is accepted here; only a NaN or an infinity is replaced.
  if (!std::isfinite(m_fCutSeqTime)) {
    report("m_fCutSeqTime", double(m_fCutSeqTime));
    m_fCutSeqTime = 0.0f;
  }
}

void ZVelmor3::Save(ISerializerStream* stream) {
  ZPlayer::Save(stream);
  // The base has its part in every channel, the player's own data only in channel 1.
  if (stream->Channel() != 1) return;
  SerializeOwnFields(stream);
  ZWQ3MovementControl::Save(stream);
  ZWQ3InputControl::Save(stream);
  ZWQ3WeaponsControl::Save(stream);
  SerializeTimeMultEffect(stream);
  // The callback itself is not written, only whether there was one; Load installs it anew when
  // this is true.
  bool aimCallback = HasAimTargetCallback();
  SerializeKeyedBool(*stream, "hasAimTargetCallBack", aimCallback);
}

void ZVelmor3::Load(ISerializerStream* stream) {
  ZPlayer::Load(stream);
  if (stream->Channel() != 1) return;
  SerializeOwnFields(stream);
  ZWQ3MovementControl::Load(stream);
  ZWQ3InputControl::Load(stream);
  ZWQ3WeaponsControl::Load(stream);
  SerializeTimeMultEffect(stream);
  bool aimCallback = false;
  SerializeKeyedBool(*stream, "hasAimTargetCallBack", aimCallback);
  if (aimCallback) InstallAimTargetCallback();
  // Last, because it also checks m_fCutSeqTime, which SerializeOwnFields does not read.
  CheckLoadedFields();
}

void ZVelmor3::FacePoint(const ZVec3& point) {
  ZMat3 rotation;
  ZVec3 origin;
  ZGEOM::GetWorldTransform(rotation, origin);
  // The height is left out so that he turns about the vertical axis and stays upright. From the
  // origin, a point at (0, 5, 10) gives (0, 0, -10), the direction away from it.
  ZVec3 back{origin.x - point.x, 0.0f, origin.z - point.z};
  // A point at his own place, or straight above or below him, gives no direction to turn to, so he
  // keeps the one he has.
  if (ZVec3::LengthSq(back) < kSmallLength * kSmallLength) return;
  const ZVec3 up{0.0f, 1.0f, 0.0f};
  ZMat3::SetFromDirection(rotation, &back, &up);
  ZGEOM::SetWorldTransform(rotation, origin);
}

}  // namespace vq
