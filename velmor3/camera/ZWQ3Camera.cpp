/*
 * Runs the game camera as a stack of view modes, whose top entry decides which mode object steers
 * the camera geom. A push, pop or set leaves the old mode through ExitCameraMode, changes the
 * stack, then enters the new top through EnterCameraMode; what one of the two hides or marks for
 * the player, the overlay and the picture-in-picture camera, the other gives back. OnInit resolves
 * the level's links, OnStage1 makes the mode objects and OnStage4 enters the first mode, in that
 * order. After that OnFrameUpdate updates the current object, and GetCameraTransform hands out its
 * view.
 */
#include "velmor3/camera/ZWQ3Camera.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/system/modules/ZRenderModule.h"
#include "velmor3/camera/ZWQ3Camera1stPerson.h"
#include "velmor3/camera/ZWQ3CameraBinocular.h"
#include "velmor3/camera/ZWQ3CameraBullet.h"
#include "velmor3/camera/ZWQ3CameraClass.h"
#include "velmor3/camera/ZWQ3CameraConsole.h"
#include "velmor3/camera/ZWQ3CameraDialog.h"
#include "velmor3/camera/ZWQ3CameraEventCameraClass.h"
#include "velmor3/camera/ZWQ3CameraObservation.h"
#include "velmor3/camera/ZWQ3CameraPositional.h"
#include "velmor3/camera/ZWQ3CameraScope.h"
#include "velmor3/camera/ZWQ3OverlayCameraClass.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/items/ZWQ3WeaponScope.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/zstdlib/containers/CSharedCom.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZGui.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZWQ3Camera, ZCAMERA, WQ3Camera, 1001, 304, &ZWQ3Camera::s_SceneValues);

void LinkWQ3Camera() {}

namespace wq3camera {

// The type id of a level value of 32-bit integers ("ints").
constexpr std::int32_t kLevelIntsType = 2;

// These names must stay the same as the ones SetSceneArray compares with, or a listed value finds
// no target there.
constexpr ZSceneValue kValueRows[] = {
    {"m_pOverlayCamera", ZSceneValueType::kGeoms},
    {"m_pScopeCamera", ZSceneValueType::kGeoms},
};

// Game time counts 1024 ticks a second, so 2560 ticks are 2.5 seconds.
constexpr float kTicksPerSecond = 1024.0f;
constexpr int kMaxDrawnGeoms = 128;
constexpr std::uint32_t kLookAtFilter = 255;
// The peek hole's pitch and yaw limits (10 degrees); the hiding place's pitch (25 degrees) and
// yaw (20 degrees) limits.
constexpr float kPeekHoleLimit = 0.17453292f;
constexpr float kHidingPitchLimit = 0.43633232f;
constexpr float kHidingYawLimit = 0.34906584f;
// Letterbox bar height of the dialog view, as a fraction of the screen: 4:3 and wide screens.
constexpr float kLetterbox = 0.216f;
constexpr float kLetterboxWide = 0.122f;
constexpr std::int32_t kLetterboxViewMode = 4;
// The overlay's jolt when the player fires through the scope.
constexpr float kOverlayKick = 25.0f;
// The screen the scope's rectangles are made for: 4:3.
constexpr float kStandardRatio = 0.75f;
constexpr float kStandardAspect = 1.3333333f;
// The custom sniper rifle's item type: its scope levels pick among all three scope overlays.
constexpr std::int32_t kCustomSniperRifleType = 4;

float GameSeconds() {
  ZSceneServices* scene = FindSceneServices();
  return scene ? float(scene->GetGameTime()) / kTicksPerSecond : 0.0f;
}

// Mode 0 passes here, so SetCameraMode can set the top entry to none, while PushCameraMode has a
// stricter test of its own.
bool IsValidMode(std::int32_t mode) { return mode >= WQ3CAM_NONE && mode <= WQ3CAM_BINOCULARS; }

}  // namespace wq3camera

ZWQ3Camera::ZWQ3Camera() {
  ZSceneServices* scene = FindSceneServices();
  m_nModeExitMsg = scene ? scene->RegisterMessageName("CameraModeExit") : 0;
}

ZWQ3Camera::~ZWQ3Camera() { ReleasePlayerCameraLink(); }

// Runs from OnStop and again from the destructor, so that the game data is not left with a pointer
// to a link inside a camera that is gone.
void ZWQ3Camera::ReleasePlayerCameraLink() {
  if (g_pGameData) g_pGameData->ClearPlayerCamera(&m_PlayerCameraLink);
}

ZCAMERA* ZWQ3Camera::GetCameraGeom() const { return GetOwnerGeom(); }

// The game data may not exist, so the result can be null, and callers test it at each use.
ZOSD* ZWQ3Camera::GetHud() {
  ZWQ3GameData* data = ZWQ3GameData::Get();
  return data ? data->m_pOSD : nullptr;
}

ZGui* ZWQ3Camera::GetGui() {
  ZWQ3GameData* data = ZWQ3GameData::Get();
  return data ? data->m_pGui : nullptr;
}

ZWQ3CameraEventCameraClass* ZWQ3Camera::GetPipCamera() {
  ZWQ3GameData* data = ZWQ3GameData::Get();
  return data ? data->m_pPipCamera : nullptr;
}

ZVelmor3* ZWQ3Camera::GetPlayer() { return ZVelmor3::GetGamePlayer(); }

// The peek hole and the hiding place share one object; SelectModeObject gives it the right limits
// at each entry. The result is also null for a known mode while the mode objects do not exist.
ZWQ3CameraBase* ZWQ3Camera::GetModeObject(std::int32_t mode) const {
  switch (mode) {
    case WQ3CAM_FOLLOW:
      return m_pCameraConsole.get();
    case WQ3CAM_FIRSTPERSON:
      return m_pCamera1stPerson.get();
    case WQ3CAM_SCOPE:
      return m_pCameraScope.get();
    case WQ3CAM_PEEKHOLE:
    case WQ3CAM_HIDINGPLACE:
      return m_pCameraObservation.get();
    case WQ3CAM_BULLET:
      return m_pCameraBullet.get();
    case WQ3CAM_POSITIONAL:
      return m_pCameraPositional.get();
    case WQ3CAM_DIALOG:
      return m_pCameraDialog.get();
    case WQ3CAM_BINOCULARS:
      return m_pCameraBinocular.get();
    default:
      return nullptr;
  }
}

const ZSceneValues ZWQ3Camera::s_SceneValues{wq3camera::kValueRows, std::size(wq3camera::kValueRows)};

// Stores a link as a bare reference, which OnInit later turns into a geom pointer. The first
// element counts and an empty list clears the link; a key that is not one of the two, or elements
// that are no geoms, give false and leave both links as they were.
bool ZWQ3Camera::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  ZGEOMREF* target = sceneprop::Is(stream, key, "m_pOverlayCamera") ? &m_rOverlayCameraLink
                     : sceneprop::Is(stream, key, "m_pScopeCamera") ? &m_rScopeCameraLink
                                                                     : nullptr;
  if (!target) return false;
  std::vector<std::uint32_t> refs;
  ZGEOM* owner = GetOwnerGeom();
  if (!sceneprop::AsGeomRefs(elements, refs, owner ? owner->GetBaseGeom()->GetDisplayName() : "WQ3Camera"))
    return false;
  *target = refs.empty() ? 0 : refs.front();
  return true;
}

// --- Life cycle

void ZWQ3Camera::OnInit() {
  ZBaseCamera::OnInit();
  // The level's links: a geom of another class is refused, with a line that says so.
  if (ZGEOM* overlay = GetGeomFromRef(m_rOverlayCameraLink)) {
    // The class is tested before the static_cast, which checks nothing itself. After a refusal the
    // pointer is not set here, and the overlay methods test it for null.
    if (overlay->IsKindOf<ZWQ3OverlayCameraClass>())
      m_pOverlayCamera = static_cast<ZWQ3OverlayCameraClass*>(overlay);
    else
      Log("WQ3Camera: the overlay camera \"%s\" is no ZWQ3OverlayCameraClass; the views go without their overlay",
          overlay->GetBaseGeom()->GetDisplayName());
  }
  if (ZGEOM* scope = GetGeomFromRef(m_rScopeCameraLink)) {
    if (scope->IsKindOf<ZCAMERA>())
      m_pScopeCamera = static_cast<ZCAMERA*>(scope);
    else
      Log("WQ3Camera: the scope camera \"%s\" is no camera; the scope draws without its centre view",
          scope->GetBaseGeom()->GetDisplayName());
  }
  ZCAMERA* camera = GetCameraGeom();
  if (ZSceneServices* scene = FindSceneServices(); scene && camera)
    scene->SetLevelRef("ScopeCamera", GetRefFromGeom(camera));
  if (ZVelmor3* player = GetPlayer()) {
    player->m_pCamera = this;
    if (g_pGameData) g_pGameData->SetPlayerCamera(&m_PlayerCameraLink);
  }
  if (m_pScopeCamera) m_pScopeCamera->Deactivate();
  if (ZWQ3GameData* data = ZWQ3GameData::Get()) {
    if (ZGEOM* main = data->GetMainCamera(); main && main->IsKindOf<ZWQ3CameraClass>())
      static_cast<ZWQ3CameraClass*>(main)->SetGameCamera(this);
  }
}

void ZWQ3Camera::OnStage1() {
  ZBaseCamera::OnStage1();
  // Without a player no mode objects are made; m_pCurrentMode then finds no object to point to,
  // and the forwarding methods further down test for that.
  if (GetPlayer()) CreateModeObjects();
}

void ZWQ3Camera::OnStage4() {
  ZBaseCamera::OnStage4();
  // A mode that is on the stack already, as after loading a saved game, is entered in full.
  // Otherwise the follow object is started directly and the stack stays at mode 0, so
  // m_pCurrentMode can be set while GetCurrentMode answers WQ3CAM_NONE.
  const std::int32_t top = GetCurrentMode();
  if (top != WQ3CAM_NONE) {
    EnterCameraMode();
    // A saved hide counter already counts the mode's Hide, and entering hides once more.
    if (top == WQ3CAM_SCOPE || top == WQ3CAM_DIALOG || top == WQ3CAM_BINOCULARS) {
      if (ZWQ3CameraEventCameraClass* pip = GetPipCamera()) pip->Unhide();
    }
    return;
  }
  if (m_pCameraConsole) {
    m_pCurrentMode = m_pCameraConsole.get();
    m_bEnabled = true;
    m_pCurrentMode->Enter();
    m_pCurrentMode->Update();
    WriteModeTransform();
  }
}

void ZWQ3Camera::OnStop() {
  // The link is released while the camera is still whole, before the mode objects and the base
  // class are taken down.
  ReleasePlayerCameraLink();
  if (GetPlayer()) DeleteModeObjects();
  ZBaseCamera::OnStop();
}

void ZWQ3Camera::CreateModeObjects() {
  // An object that exists is kept, so a second call neither loses a mode's state nor leaves
  // m_pCurrentMode pointing at a deleted object.
  if (!m_pCameraScope) m_pCameraScope = std::make_unique<ZWQ3CameraScope>(this);
  if (!m_pCamera1stPerson) m_pCamera1stPerson = std::make_unique<ZWQ3Camera1stPerson>(this);
  if (!m_pCameraObservation) m_pCameraObservation = std::make_unique<ZWQ3CameraObservation>(this);
  if (!m_pCameraConsole) m_pCameraConsole = std::make_unique<ZWQ3CameraConsole>(this);
  if (!m_pCameraBullet) m_pCameraBullet = std::make_unique<ZWQ3CameraBullet>(this);
  if (!m_pCameraPositional) m_pCameraPositional = std::make_unique<ZWQ3CameraPositional>(this);
  if (!m_pCameraBinocular) m_pCameraBinocular = std::make_unique<ZWQ3CameraBinocular>(this);
  if (!m_pCameraDialog) m_pCameraDialog = std::make_unique<ZWQ3CameraDialog>(this);
}

void ZWQ3Camera::DeleteModeObjects() {
  // This plain pointer leads into one of the objects deleted below, so it is cleared first.
  m_pCurrentMode = nullptr;
  m_pCameraScope.reset();
  m_pCamera1stPerson.reset();
  m_pCameraObservation.reset();
  m_pCameraConsole.reset();
  m_pCameraBullet.reset();
  m_pCameraPositional.reset();
  m_pCameraBinocular.reset();
  m_pCameraDialog.reset();
}

void ZWQ3Camera::EnableCamera() {
  ZBaseCamera::EnableCamera();
  m_bEnabled = true;
  // Only the mode object is entered again. The stack, the overlay and the heads-up display are
  // left alone, so this is no substitute for EnterCameraMode; DisableCamera is its counterpart.
  if (m_pCurrentMode) m_pCurrentMode->Enter();
}

void ZWQ3Camera::DisableCamera() {
  ZBaseCamera::DisableCamera();
  m_bEnabled = false;
  if (m_pCurrentMode) m_pCurrentMode->Exit();
}

void ZWQ3Camera::OnFrameUpdate() {
  ZBaseCamera::OnFrameUpdate();
  // The value -1 means that no scope or binocular view was left lately. A real leave time is in
  // seconds and is scaled to ticks for the comparison: a view left at 10 s keeps the gui's flag
  // until game time passes (10 + kScopeLeaveDelay) * 1024 ticks.
  if (m_fModeLeaveTime > -1.0f) {
    ZSceneServices* scene = FindSceneServices();
    const EngineTicks now = scene ? scene->GetGameTime() : 0;
    if (float(now) > (m_fModeLeaveTime + kScopeLeaveDelay) * wq3camera::kTicksPerSecond) {
      m_fModeLeaveTime = -1.0f;
      if (ZGui* gui = GetGui()) gui->m_bScopeView = false;
    }
  }
  if (m_bEnabled && m_pCurrentMode) m_pCurrentMode->Update();
}

// --- Mode stack

std::int32_t ZWQ3Camera::PushCameraMode(std::int32_t mode) {
  // Mode 0 is refused as well: an empty entry pushed on top would hide the real modes below it.
  if (mode <= WQ3CAM_NONE || mode > WQ3CAM_BINOCULARS) {
    Log("WQ3Camera: push of the unknown camera mode %d refused", mode);
    return WQ3CAM_NONE;
  }
  ModeChange change(*this);
  // ExitCameraMode reads the top entry to know what to undo, so it has to run before the stack
  // moves.
  ExitCameraMode();
  // Moves from the deep end up, so no entry is overwritten before it is copied: A, B on top
  // becomes A, A, B and then, with C stored, C, A, B. When the stack is full, the deepest entry is
  // lost.
  for (int i = kStackDepth - 1; i > 0; --i) m_eCameraModeStack[i] = m_eCameraModeStack[i - 1];
  m_eCameraModeStack[0] = mode;
  return EnterCameraMode();
}

std::int32_t ZWQ3Camera::PopCameraMode(std::int32_t mode) {
  // WQ3CAM_NONE pops whatever is on top. A named mode is popped only while it is on top; otherwise
  // the stack stays as it is and the caller gets its own argument back, so a late pop cannot
  // remove a mode that somebody else pushed.
  if (mode != WQ3CAM_NONE && mode != GetCurrentMode()) return mode;
  ModeChange change(*this);
  ExitCameraMode();
  for (int i = 0; i < kStackDepth - 1; ++i) m_eCameraModeStack[i] = m_eCameraModeStack[i + 1];
  // The freed bottom entry becomes mode 0, so popping more often than was pushed ends in no mode
  // instead of repeating the last one.
  m_eCameraModeStack[kStackDepth - 1] = WQ3CAM_NONE;
  const std::int32_t entered = EnterCameraMode();
  ZMat3 matrix;
  ZMat3::SetIdentity(matrix);
  ZVec3 position{0.0f, 0.0f, 0.0f};
  ZCAMERA* camera = GetCameraGeom();
  if (m_bEnabled && m_pCurrentMode) {
    // With m_bUseGeomTransform the geom's own transform is the view, and it is read here only to
    // be written back unchanged below.
    if (m_bUseGeomTransform) {
      if (camera) camera->GetWorldTransform(matrix, position);
    } else {
      m_pCurrentMode->GetMatrixAndPosition(matrix, position);
      MarkActorsAtCamera(position);
    }
  }
  // Without an enabled mode object this writes the identity at the origin, as set up above.
  if (camera) camera->SetWorldTransform(matrix, position);
  return entered;
}

std::int32_t ZWQ3Camera::SetCameraMode(std::int32_t mode) {
  if (!wq3camera::IsValidMode(mode)) {
    Log("WQ3Camera: the unknown camera mode %d refused", mode);
    return WQ3CAM_NONE;
  }
  ModeChange change(*this);
  ExitCameraMode();
  // Only the top entry is replaced: with A, B on the stack, setting C gives C, B, and a later pop
  // returns to B and not to A.
  m_eCameraModeStack[0] = mode;
  return EnterCameraMode();
}

void ZWQ3Camera::PushPositionalCamera(const ZVec3& position, const ZVec3& lookAt) {
  // The points are set before the push, because entering the mode updates the object and places
  // the camera geom at once.
  if (m_pCameraPositional) {
    m_pCameraPositional->m_vPos = position;
    m_pCameraPositional->m_vLookAt = lookAt;
  }
  PushCameraMode(WQ3CAM_POSITIONAL);
}

void ZWQ3Camera::PushPositionalCameraOnGeom(ZGEOM* carrier) {
  // A null carrier is stored as 0, which also clears a carrier left from an earlier use.
  if (m_pCameraPositional) m_pCameraPositional->m_rCarrier = carrier ? GetRefFromGeom(carrier) : 0;
  PushCameraMode(WQ3CAM_POSITIONAL);
}

void ZWQ3Camera::WriteModeTransform() {
  ZCAMERA* camera = GetCameraGeom();
  if (!m_pCurrentMode || !camera) return;
  ZMat3 matrix;
  ZVec3 position;
  m_pCurrentMode->GetMatrixAndPosition(matrix, position);
  camera->SetWorldTransform(matrix, position);
}

void ZWQ3Camera::SelectModeObject(std::int32_t mode) {
  // ExitCameraMode does not call the object's own Exit; that happens here, after the angles of the
  // old view have been copied from it.
  if (m_pCurrentMode) m_pCurrentMode->Exit();
  // One object serves both modes, so the limits are set anew at each entry, before Enter and
  // Update run with them.
  if (mode == WQ3CAM_PEEKHOLE || mode == WQ3CAM_HIDINGPLACE) {
    if (m_pCameraObservation) {
      if (mode == WQ3CAM_PEEKHOLE)
        m_pCameraObservation->SetLimits(-wq3camera::kPeekHoleLimit, wq3camera::kPeekHoleLimit,
                                        -wq3camera::kPeekHoleLimit, wq3camera::kPeekHoleLimit);
      else
        m_pCameraObservation->SetLimits(-wq3camera::kHidingPitchLimit, wq3camera::kHidingPitchLimit,
                                        -wq3camera::kHidingYawLimit, wq3camera::kHidingYawLimit);
    }
  }
  // Mode 0 takes no object: the previous one is entered again.
  if (mode != WQ3CAM_NONE) m_pCurrentMode = GetModeObject(mode);
  // Without an object for the mode, the camera geom keeps the transform it had.
  if (!m_pCurrentMode) return;
  // Entering a mode object switches the camera on again, even after DisableCamera.
  m_bEnabled = true;
  m_pCurrentMode->Enter();
  m_pCurrentMode->Update();
  // The geom is placed now and not at the next frame, so whoever reads its transform after the
  // mode change finds the new view.
  WriteModeTransform();
}

std::int32_t ZWQ3Camera::EnterCameraMode() {
  const std::int32_t mode = GetCurrentMode();
  ZOSD* hud = GetHud();
  ZGui* gui = GetGui();
  ZWQ3CameraEventCameraClass* pip = GetPipCamera();
  ZVelmor3* player = GetPlayer();
  // Cleared for each mode, then set again by the scope case alone.
  if (hud) hud->m_bScopeFlag = false;
  switch (mode) {
    case WQ3CAM_FIRSTPERSON:
      if (player) player->EnterFirstPersonView();
      SelectModeObject(mode);
      break;
    case WQ3CAM_SCOPE:
      if (player) {
        player->m_bShown = false;
        // The weapon's rectangle and zoom levels go to the scope object before SelectModeObject
        // enters it further down.
        if (ZItem* weapon = player->GetRightHandItem()) SetupScopeFromWeapon(weapon);
        player->EnterFirstPersonView();
      }
      // Cancels the countdown of a view left a moment ago; otherwise OnFrameUpdate would clear
      // m_bScopeView in the middle of this one.
      m_fModeLeaveTime = -1.0f;
      if (gui) gui->m_bScopeView = true;
      if (hud) hud->m_bScopeFlag = true;
      ShowOverlay(1);
      SelectModeObject(mode);
      if (pip) pip->Hide();
      break;
    case WQ3CAM_PEEKHOLE:
    case WQ3CAM_HIDINGPLACE:
      ShowOverlay(mode == WQ3CAM_PEEKHOLE ? 3 : 4);
      SelectModeObject(mode);
      break;
    case WQ3CAM_DIALOG: {
      std::int32_t wide = 0;
      ZSceneServices* scene = FindSceneServices();
      // A level without the value WideScreen, or with no scene at all, gets the 4:3 bars.
      const bool wideScreen = scene && scene->FindLevelInt("WideScreen", wide) && wide != 0;
      const float bar = wideScreen ? wq3camera::kLetterboxWide : wq3camera::kLetterbox;
      if (ZCAMERA* camera = GetCameraGeom()) {
        // There is a bar above and one below, so the picture keeps 1 - 2 * 0.216 = 0.568 of the
        // screen's height, or 1 - 2 * 0.122 = 0.756 on a wide screen.
        camera->SetViewRect(0.0f, bar, 1.0f, 1.0f - 2.0f * bar);
        camera->m_lViewMode = wq3camera::kLetterboxViewMode;
      }
      SelectModeObject(mode);
      if (pip) pip->Hide();
      break;
    }
    case WQ3CAM_BINOCULARS: {
      if (player) {
        player->m_bShown = false;
        player->EnterFirstPersonView();
      }
      m_fModeLeaveTime = -1.0f;
      if (gui) {
        gui->m_bScopeView = true;
        gui->LockPlayerMenus(false);
      }
      ShowOverlay(2);
      SelectModeObject(mode);
      if (pip) pip->Hide();
      // A saved game in binocular view restores the hands itself.
      ZSceneServices* scene = FindSceneServices();
      const bool loading = scene && !scene->IsSceneLoaded();
      if (player && !loading) {
        // The left-hand item is hidden and its reference kept before the hand is emptied, since
        // afterwards the player can no longer name it. ExitCameraMode gives it back from
        // m_rStashedHandItem.
        if (ZItem* left = player->GetLeftHandItem()) {
          left->SetHidden(true);
          m_rStashedHandItem = GetRefFromGeom(left);
        }
        player->TakeInLeftHand(nullptr, true);
        if (ZItem* right = player->GetRightHandItem()) right->SetHidden(true);
      }
      if (hud) hud->SetHudEnabled(false);
      break;
    }
    default:  // 0, 1, 2, 6, 7
      SelectModeObject(mode);
      break;
  }
  return mode;
}

// Undoes for the player, the gui and the overlay what EnterCameraMode set up, then records the
// view being left and tells the listener. It works from the top of the stack and changes no entry,
// so callers run it before they touch the stack.
void ZWQ3Camera::ExitCameraMode() {
  const std::int32_t mode = GetCurrentMode();
  ZOSD* hud = GetHud();
  ZGui* gui = GetGui();
  ZWQ3CameraEventCameraClass* pip = GetPipCamera();
  ZVelmor3* player = GetPlayer();
  switch (mode) {
    case WQ3CAM_FIRSTPERSON:
      if (player) player->LeaveFirstPersonView();
      break;
    case WQ3CAM_SCOPE:
      HideOverlay();
      if (player) {
        player->m_bShown = true;
        if (ZItem* right = player->GetRightHandItem()) right->SetHidden(false);
        player->LeaveFirstPersonView();
      }
      // Starts the countdown that ends in OnFrameUpdate. The gui's m_bScopeView stays on until
      // then, so going from the scope straight to the binoculars leaves no gap in it.
      m_fModeLeaveTime = wq3camera::GameSeconds();
      if (pip) pip->Unhide();
      break;
    case WQ3CAM_PEEKHOLE:
      HideOverlay();
      if (player) player->LeavePeekHole();
      break;
    case WQ3CAM_HIDINGPLACE:
      HideOverlay();
      if (player) player->LeaveHidingPlace();
      break;
    case WQ3CAM_POSITIONAL:
      // The character that was kept drawn for the animation camera goes back to normal drawing. A
      // positional view without an animation has no such geom.
      if (m_pAnimCameraGeom) StopAnimCamera();
      m_iAnimCameraAnim = 0;
      break;
    case WQ3CAM_DIALOG:
      if (hud) hud->ClearSubtitle();
      if (ZCAMERA* camera = GetCameraGeom()) {
        // Gives back the full screen after the letterbox of the dialog view.
        camera->SetViewRect(0.0f, 0.0f, 1.0f, 1.0f);
        camera->m_lViewMode = 0;
      }
      if (pip) pip->Unhide();
      break;
    case WQ3CAM_BINOCULARS:
      HideOverlay();
      m_fModeLeaveTime = wq3camera::GameSeconds();
      if (pip) pip->Unhide();
      if (player) {
        player->m_bShown = true;
        player->LeaveFirstPersonView();
        // Whatever the left hand holds at the end of the view is disabled and put away first, so
        // that the hand is empty for the stashed item.
        if (ZItem* left = player->GetLeftHandItem()) left->Disable();
        player->TakeInLeftHand(nullptr, true);
        // The item is looked up by reference, as it may have gone during the view; the hand then
        // stays empty.
        if (ZGEOM* stashed = GetGeomFromRef(m_rStashedHandItem)) {
          stashed->SetHidden(false);
          if (stashed->IsKindOf<ZItem>()) player->TakeInLeftHand(static_cast<ZItem*>(stashed), true);
        }
        // Forgotten once it is handed back, so a later binocular view entered with an empty left
        // hand does not bring out this item again.
        m_rStashedHandItem = 0;
        if (ZItem* right = player->GetRightHandItem()) right->SetHidden(false);
      }
      if (hud) hud->SetHudEnabled(true);
      if (gui) gui->UnlockPlayerMenus();
      break;
    default:
      break;
  }
  ZWQ3OldCameraData& old = m_OldCameraData;
  // Taken before the next mode object moves the geom, so the record holds the last view of the
  // mode being left.
  if (ZCAMERA* camera = GetCameraGeom()) camera->GetWorldTransform(old.m_mMat, old.m_vPos);
  if (m_pCurrentMode) {
    old.m_fAngleYaw = m_pCurrentMode->m_fAngleYaw;
    old.m_fAnglePitch = m_pCurrentMode->m_fAnglePitch;
    old.m_fAngleRoll = m_pCurrentMode->m_fAngleRoll;
    old.m_vPoseOffset = m_pCurrentMode->m_vPoseOffset;
  }
  old.m_eCameraMode = mode;
  ComputeLookAtPoint(old.m_vCurrentLookAtPoint);
  // The stack has not moved yet: a listener that asks for the current mode gets the one being
  // left, the same as in the message data.
  if (ZGEOM* listener = GetGeomFromRef(m_pModeExitListener))
    listener->HandleMessage(m_nModeExitMsg, std::uint32_t(mode), GetCameraGeom());
}

void ZWQ3Camera::StopAnimCamera() {
  // The geom's reference is needed to take it off the always-drawn list, so it is cleared only
  // afterwards.
  if (ZCAMERA* camera = GetCameraGeom()) camera->RemoveAlwaysDrawGeom(m_pAnimCameraGeom);
  m_pAnimCameraGeom = 0;
}

// Keeps the cuts sorted by falling frame, the earliest at count - 1. Adding 20 to 30, 10 stops at
// index 1, moves the 10 up and gives 30, 20, 10. A cut on a frame already listed goes behind the
// older one, and a full table refuses the new cut whatever its frame.
bool ZWQ3AnimCameraCuts::Add(float frame, std::int32_t kind) {
  if (count >= kMax) return false;
  int at = 0;
  while (at < count && frames[at] >= frame) ++at;
  // Shifts from the end, so each entry is copied before its place is taken, and moves frames and
  // kinds together to keep the pairs.
  for (int i = count; i > at; --i) {
    frames[i] = frames[i - 1];
    kinds[i] = kinds[i - 1];
  }
  frames[at] = frame;
  kinds[at] = kind;
  ++count;
  return true;
}

void ZWQ3Camera::CollectAnimCameraCuts(const Animation::Header* animation) {
  // Emptied before the early return, so an animation without events does not inherit the cuts of
  // the one before.
  m_AnimCameraCuts.count = 0;
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  if (!animation || !db || !db->HasEvents() || animation->m_EventOffset == -1) return;
  const int count = db->GetEventCount(animation->m_EventOffset);
  const Animation::Event* events = db->GetEvents(animation->m_EventOffset);
  for (int i = 0; i < count; ++i) {
    const std::int32_t kind = events[i].m_nKey;
    // An animation's events can have other keys too; only the two cut kinds concern the camera.
    if (kind != ZWQ3CameraPositional::kCutFollow && kind != ZWQ3CameraPositional::kCutFreeze) continue;
    if (!m_AnimCameraCuts.Add(float(events[i].m_nFrame), kind))
      Log("WQ3Camera: an animation camera cut beyond %d at frame %d ignored", kMaxAnimCameraCuts, events[i].m_nFrame);
  }
}

void ZWQ3Camera::StartAnimCamera(ZGEOM* character, Animation::ActiveAnimation* animation) {
  // Without a linked object or a running animation there is no bone to ride on, so the camera is
  // only carried by the geom. A null character passes through as no carrier.
  if (!character || !character->IsKindOf<ZLNKOBJ>() || !animation) {
    PushPositionalCameraOnGeom(character);
    return;
  }
  m_iAnimCameraAnim = 0;
  CollectAnimCameraCuts(animation->m_pHeader);
  PushPositionalCameraOnGeom(character);
  // The object gets the address of m_AnimCameraCuts and not of a local table, so the cuts outlast
  // this call.
  if (m_pCameraPositional)
    m_pCameraPositional->SetAnimation(ZWQ3CameraPositional::kCameraBone, animation, &m_AnimCameraCuts);
  // Set after the push on purpose: if the camera is positional already, the push first leaves that
  // mode, which sets this id to 0 and removes the always-drawn geom. Set any earlier, the new
  // values would be wiped by the old view's exit.
  m_iAnimCameraAnim = animation->m_iPlayId;
  // The view sits inside the character: he stays drawn however near the camera comes.
  m_pAnimCameraGeom = GetRefFromGeom(character);
  if (ZCAMERA* camera = GetCameraGeom()) camera->AddAlwaysDrawGeom(m_pAnimCameraGeom);
}

// --- Queries and forwarding

bool ZWQ3Camera::GetCameraTransform(ZMat3& matrix, ZVec3& position) {
  // On false the caller's matrix and position are left untouched.
  if (!m_bEnabled || !m_pCurrentMode) return false;
  if (m_bUseGeomTransform) {
    ZCAMERA* camera = GetCameraGeom();
    if (!camera) return false;
    camera->GetWorldTransform(matrix, position);
    return true;
  }
  m_pCurrentMode->GetMatrixAndPosition(matrix, position);
  // Asking for the view also refreshes the actors' marks, so this is more than a plain query. The
  // geom branch above returns without doing so.
  MarkActorsAtCamera(position);
  return true;
}

bool ZWQ3Camera::GetViewDirection(ZVec3& out) const {
  // The follow object started by OnStage4 runs with mode 0 on the stack, and for it the answer is
  // false although an object is there.
  if (GetCurrentMode() == WQ3CAM_NONE || !m_pCurrentMode) return false;
  m_pCurrentMode->GetDirection(out);
  return true;
}

void ZWQ3Camera::UpdateModeInput() {
  if (m_pCurrentMode) m_pCurrentMode->UpdateInput();
}

bool ZWQ3Camera::PushConsoleDistance(float distance) {
  // False stands both for a missing follow object and for a refusal by the object itself.
  return m_pCameraConsole && m_pCameraConsole->PushDistance(distance);
}

bool ZWQ3Camera::PopConsoleDistance() { return m_pCameraConsole && m_pCameraConsole->PopDistance(); }

bool ZWQ3Camera::PushConsoleOffsetScale(float scale) {
  return m_pCameraConsole && m_pCameraConsole->PushOffsetScale(scale);
}

bool ZWQ3Camera::PopConsoleOffsetScale() { return m_pCameraConsole && m_pCameraConsole->PopOffsetScale(); }

void ZWQ3Camera::SetConsoleSoftFollow(bool soft) {
  if (m_pCameraConsole) m_pCameraConsole->SetSoftFollow(soft);
}

bool ZWQ3Camera::GetEyePoint(ZVec3& out) const {
  // The eye point comes from the first-person object whichever mode is current.
  if (!m_pCamera1stPerson) return false;
  m_pCamera1stPerson->GetEyePoint(out);
  return true;
}

void ZWQ3Camera::SetObservationFrame(const ZMat3& matrix, const ZVec3& position) {
  if (m_pCameraObservation) m_pCameraObservation->SetFrame(matrix, position);
}

void ZWQ3Camera::SetDialogActors(ZGEOM* first, ZGEOM* second) {
  if (m_pCameraDialog) m_pCameraDialog->SetActors(first, second);
}

void ZWQ3Camera::SwapDialogActors() {
  if (m_pCameraDialog) m_pCameraDialog->SwapActors();
}

void ZWQ3Camera::SetDialogCameraFrom(const ZVec3& position, const ZVec3& lookAt) {
  if (m_pCameraDialog) m_pCameraDialog->SetFrom(position, lookAt);
}

const ZVec3* ZWQ3Camera::SetPositionalPos(const ZVec3& point) {
  if (!m_pCameraPositional) return nullptr;
  m_pCameraPositional->m_vPos = point;
  // The pointer leads into the mode object and is good only until DeleteModeObjects frees it.
  return &m_pCameraPositional->m_vPos;
}

const ZVec3* ZWQ3Camera::SetPositionalLookAt(const ZVec3& point) {
  if (!m_pCameraPositional) return nullptr;
  m_pCameraPositional->m_vLookAt = point;
  return &m_pCameraPositional->m_vLookAt;
}

void ZWQ3Camera::SetPositionalPosGeom(ZGEOM* geom) {
  if (m_pCameraPositional) m_pCameraPositional->m_rCarrier = geom ? GetRefFromGeom(geom) : 0;
}

void ZWQ3Camera::SetPositionalLookAtGeom(ZGEOM* geom) {
  // A null geom is stored as 0 and so ends an earlier look-at link.
  if (m_pCameraPositional) m_pCameraPositional->m_rLookAtGeom = geom ? GetRefFromGeom(geom) : 0;
}

bool ZWQ3Camera::PushFov(float degrees) {
  ZCAMERA* camera = GetCameraGeom();
  if (!camera) return false;
  // A refused push leaves the view as it was and stores nothing, so its caller must not pop: that
  // pop would take the entry of another push.
  if (m_FovStack.count >= kMaxFov) {
    Log("WQ3Camera: field-of-view push beyond %d entries refused", kMaxFov);
    return false;
  }
  // The present value is saved, not the new one: at 60 degrees, a push of 30 stores 60, and the
  // pop brings 60 back.
  m_FovStack.values[m_FovStack.count++] = camera->GetFov();
  camera->SetFov(degrees);
  return true;
}

bool ZWQ3Camera::PopFov() {
  ZCAMERA* camera = GetCameraGeom();
  if (!camera) return false;
  if (m_FovStack.count <= 0) {
    Log("WQ3Camera: field-of-view pop of an empty stack refused");
    return false;
  }
  camera->SetFov(m_FovStack.values[--m_FovStack.count]);
  return true;
}

// Finds the point the camera looks at with a line test along its view axis: the hit if something
// is struck, otherwise the far end of the line. Without a camera geom the caller's point stays as
// it was.
void ZWQ3Camera::ComputeLookAtPoint(ZVec3& out) const {
  ZCAMERA* camera = GetCameraGeom();
  if (!camera) return;
  ZMat3 matrix;
  ZVec3 start;
  camera->GetWorldTransform(matrix, start);
  ZVec3 delta;
  // The camera looks along its own positive z axis; the rotation turns that reach into a world
  // vector, which the line test takes as an offset from the start.
  ZMat3::RotateVec(delta, ZVec3{0.0f, 0.0f, kLookAheadDistance}, matrix);
  // The player's record hides from the test while its low flag byte is clear.
  ZBaseGeom* playerRecord = nullptr;
  std::uint32_t playerFlags = 0;
  if (ZVelmor3* player = GetPlayer()) {
    playerRecord = player->GetBaseGeom();
    // The low byte is remembered before it is cleared. The code from here to the restoring line
    // must not return early, or the player's record would stay hidden from later tests.
    playerFlags = playerRecord->m_Flags & 0xFFu;
    playerRecord->m_Flags &= ~0xFFu;
  }
  ZCollisionHit hit;
  const bool struck = GetCollisionWorld().LineTest(0, start, delta, 1, int(wq3camera::kLookAtFilter), 1, 1, hit);
  // The byte is 0 after the clearing, so OR puts back the saved bits and leaves the higher flags
  // alone.
  if (playerRecord) playerRecord->m_Flags |= playerFlags;
  if (struck)
    out = hit.point;
  else
    ZVec3::Add(out, start, delta);
}

// Marks the drawn actors whose body the camera stands in, taking the body as an upright cylinder
// over the actor's origin, kActorAtCameraHeight high and kActorAtCameraRadius wide to each side.
void ZWQ3Camera::MarkActorsAtCamera(const ZVec3& position) const {
  ZRenderStackEntry* renderer = g_pSys ? g_pSys->m_pRenderTop : nullptr;
  if (!renderer) return;
  std::uint32_t refs[wq3camera::kMaxDrawnGeoms];
  // Clamped to the table's size, so that a larger count from the renderer cannot lead the loop
  // past the 128 entries.
  const int count = std::min(renderer->GetDrawnGeoms(refs, wq3camera::kMaxDrawnGeoms), wq3camera::kMaxDrawnGeoms);
  for (int i = 0; i < count; ++i) {
    ZGEOM* geom = GetGeomFromRef(refs[i]);
    if (!geom || !geom->IsKindOf<ZWQ3Actor>()) continue;
    auto* actor = static_cast<ZWQ3Actor*>(geom);
    ZMat3 matrix;
    ZVec3 origin;
    geom->GetWorldTransform(matrix, origin);
    const float dx = position.x - origin.x;
    const float dz = position.z - origin.z;
    const bool above = position.y >= origin.y && position.y <= origin.y + kActorAtCameraHeight;
    // Written for false as well as true, which clears the mark once the camera has moved out. An
    // actor that is not among the drawn geoms keeps the mark it had.
    actor->m_bCameraInside = above && std::sqrt(dx * dx + dz * dz) < kActorAtCameraRadius;
  }
}

// The kinds EnterCameraMode asks for are 1 for the scope, 2 for the binoculars, 3 for the peek
// hole and 4 for the hiding place.
void ZWQ3Camera::ShowOverlay(std::int32_t kind) {
  if (!m_pOverlayCamera) return;
  m_pOverlayCamera->Activate();
  m_pOverlayCamera->Enable();
  m_pOverlayCamera->SetOverlay(kind, true);
  ZGEOM* overlay = m_pOverlayCamera->GetCurrentOverlay();
  Log("Camera: the overlay of kind %d shows %s", int(kind), overlay ? overlay->GetBaseGeom()->GetDisplayName() : "nothing");
}

void ZWQ3Camera::HideOverlay() {
  if (!m_pOverlayCamera) return;
  m_pOverlayCamera->Deactivate();
  m_pOverlayCamera->ClearOverlay(true);
}

ZGEOM* ZWQ3Camera::GetScopeOverlayGeom() const {
  // The overlay camera also serves the other covered views, so outside scope mode its current
  // overlay is not a scope's and null is returned.
  if (!m_pOverlayCamera || GetCurrentMode() != WQ3CAM_SCOPE) return nullptr;
  return m_pOverlayCamera->GetCurrentOverlay();
}

void ZWQ3Camera::SetScopeOverlayGeom(ZGEOM* overlay) {
  if (!m_pOverlayCamera || GetCurrentMode() != WQ3CAM_SCOPE) return;
  m_pOverlayCamera->m_rCurrentOverlay = overlay ? GetRefFromGeom(overlay) : 0;
  // The reference and the render root change together; with only one of them set,
  // GetCurrentOverlay and the picture could disagree.
  m_pOverlayCamera->SetRenderRoot(m_pOverlayCamera->m_rCurrentOverlay);
}

void ZWQ3Camera::FollowBullet(ZGEOM* bullet) {
  if (!bullet || !m_pCameraBullet) return;
  // The bullet is set first, since the push enters the mode and updates its object at once.
  m_pCameraBullet->SetBullet(bullet);
  PushCameraMode(WQ3CAM_BULLET);
}

void ZWQ3Camera::AddScopeSway(float amount) {
  if (m_pCameraScope) m_pCameraScope->AddSway(amount);
}

void ZWQ3Camera::KickOverlay() {
  if (m_pOverlayCamera) m_pOverlayCamera->Kick(wq3camera::kOverlayKick);
}

ZGEOM* ZWQ3Camera::FindWeaponScopeOverlay(ZItem* weapon) const {
  ZItemTemplate* templ = weapon ? weapon->GetTemplate() : nullptr;
  ZEventBase* event = templ ? templ->GetEventByName("ZWQ3WeaponScope") : nullptr;
  // A dynamic_cast of null gives null, so the one test below covers a missing weapon, a missing
  // template and a template without the event.
  auto* scope = dynamic_cast<ZWQ3WeaponScope*>(event);
  if (!scope) {
    Log("WQ3Camera: the weapon %s has no scope overlay (its template carries no ZWQ3WeaponScope)",
        weapon ? weapon->GetName() : "(none)");
    return nullptr;
  }
  return scope->GetOverlay(ZWQ3WeaponScope::Overlay(ChooseScopeOverlay(weapon)));
}

// Picks the overlay from a custom weapon's upgrades. A special scope gives the red dot whatever
// the level. For item type 4, level 1 gives kKind1, level 2 gives kKind2 and any other level
// kDefault; for other custom weapons level 2 gives kKind2 and any other level, 0 included, kKind1.
std::int32_t ZWQ3Camera::ChooseScopeOverlay(ZItem* weapon) {
  using wq3camera::kCustomSniperRifleType;
  auto* custom = weapon && weapon->IsKindOf<ZWQ3ItemWeaponCustom>() ? static_cast<ZWQ3ItemWeaponCustom*>(weapon) : nullptr;
  ZWQ3ItemWeaponCustomTemplate* templ = custom ? custom->GetCustomTemplate() : nullptr;
  // A custom weapon made from a plain template has no upgrades to choose by.
  if (!templ) return ZWQ3WeaponScope::kDefault;
  if (templ->HasSpecialScope()) return ZWQ3WeaponScope::kRedDot;
  const std::int32_t level = templ->GetScopeLevel();
  if (custom->GetItemType() == kCustomSniperRifleType) {
    if (level == 1) return ZWQ3WeaponScope::kKind1;
    if (level == 2) return ZWQ3WeaponScope::kKind2;
    return ZWQ3WeaponScope::kDefault;
  }
  return level == 2 ? ZWQ3WeaponScope::kKind2 : ZWQ3WeaponScope::kKind1;
}

float ZWQ3Camera::GetScreenRatio() {
  // Without a usable screen size the 4:3 ratio stands in, which also keeps the division below away
  // from a zero width.
  if (!g_pSys || g_pSys->m_iWidth <= 0 || g_pSys->m_iHeight <= 0) return wq3camera::kStandardRatio;
  // Height over width, the inverse of the usual way to state it: 1024 by 768 gives 0.75 and 1920
  // by 1080 gives 0.5625.
  return float(g_pSys->m_iHeight) / float(g_pSys->m_iWidth);
}

void ZWQ3Camera::SetupScopeFromWeapon(ZItem* weapon) {
  ZGEOM* overlay = FindWeaponScopeOverlay(weapon);
  auto* descriptor = overlay ? dynamic_cast<ZWQ3ScopeDescriptor*>(overlay->GetEventByName("ZWQ3ScopeDescriptor")) : nullptr;
  // Without a descriptor nothing is changed, so the scope object and the overlay camera keep the
  // settings they had.
  if (!descriptor) return;
  if (ZSceneServices* scene = FindSceneServices()) {
    // A level value of the ints type (type 2): the name carries no type prefix to take it from.
    if (CSharedCom* values = scene->GetLevelValues())
      values->SetIntTyped("USECENTER", descriptor->m_bUseCenter ? 1 : 0, wq3camera::kLevelIntsType);
  }
  float rect[4];
  descriptor->GetRectangle(rect);
  const float ratio = GetScreenRatio();
  // The exact comparison works for 4:3 sizes such as 1024 by 768, whose quotient is 0.75 without
  // rounding; the rectangle then passes through untouched.
  if (ratio != wq3camera::kStandardRatio) {
    // The rectangle is drawn for 4:3: on another screen it keeps its shape about its centre.
    const float width = rect[2] / (ratio * wq3camera::kStandardAspect);
    // The left edge is held at 0 and the width is cut where the right edge would pass 1. A centre
    // of 0.7 with a width of 0.8 gives x 0.3 and a right edge of 1.1, so the width becomes 0.7.
    const float x = std::max(0.0f, rect[0] + rect[2] * 0.5f - width * 0.5f);
    rect[0] = x;
    rect[2] = x + width > 1.0f ? 1.0f - x : width;
  }
  if (m_pCameraScope) m_pCameraScope->SetDescriptor(descriptor->m_bUseCenter, rect, descriptor->m_lZoomLevels);
  // Done last, when the scope object has its rectangle; ShowOverlay follows in EnterCameraMode and
  // switches the overlay camera on.
  if (m_pOverlayCamera) m_pOverlayCamera->SetCurrentOverlay(overlay);
}

}  // namespace vq
