/*
 * Runs a second camera whose picture slides in over part of the screen while a stack of requested
 * views is not empty. AddView checks a request, fills in its type's defaults, inserts it and shows
 * the top of the stack. Each frame Step lets Frame place the camera for that top view, then
 * UpdateWindow moves the window and ApplyWindow passes the rectangle to the main camera, the
 * overlay camera and the HUD. A view that Frame reports as over goes through RemoveView, which
 * shows the next one or deactivates the camera. m_fActivationTime and m_fSlide describe the same
 * slide and must be changed together.
 */
#include "velmor3/camera/ZWQ3CameraEventCameraClass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/draw/IDraw.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/system/config/CConfiguration.h"
#include "engine/system/interface/ZSysInterface.h"
#include "velmor3/camera/ZWQ3OverlayCameraClass.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZProfileData.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZWQ3CameraEventCameraClass(
    ::vq::ZWQ3CameraEventCameraClass::kClassConstant,
    ZGeomClassInfo("ZWQ3CameraEventCameraClass", sizeof(::vq::ZWQ3CameraEventCameraClass), "ZWQ3CameraClass",
                   ::vq::ZWQ3CameraEventCameraClass::kClassConstant),
    &CreateGeomOfClass<::vq::ZWQ3CameraEventCameraClass>);
}  // namespace geomclass

ZGeomClassEntry& ZWQ3CameraEventCameraClass::StaticClassEntry() { return geomclass::ZWQ3CameraEventCameraClass; }

namespace wq3eventcam {
constexpr const char* kOptionName = "PipCamEnabled";
constexpr const char* kQuietMission = "M00";
constexpr float kStraightDown = 1.5707964f;  // pitch, radians
constexpr float kTicksPerSecond = 1024.0f;
constexpr float kDegrees = 57.29578f;  // per radian
constexpr float kMaxFramesPerSecond = 65535.0f;
// At the start of the slide a third of the screen times 0 would be an empty window; this floor
// keeps ten pixels of it in sight.
constexpr float kMinSlideEdge = 10.0f;  // pixels of the window shown at once
constexpr float kResumedSlide = 0.9f;   // a window showing an older view again slides this far back
constexpr float kOverlayPriority = 1200.0f;
constexpr float kTopDownDistance = 200.0f;  // units
constexpr float kViewDistance = 150.0f;
constexpr float kExplosionDistance = 250.0f;
constexpr float kCloseUpFov = 25.0f;  // degrees
constexpr float kTopDownFov = 100.0f;
// Seconds a view of these types lasts.
constexpr float kExplosionSeconds = 4.0f;
constexpr float kFallSeconds = 10.0f;
constexpr float kCloseUpSeconds = 10.0f;

ZWQ3GameData* GameData() { return ZWQ3GameData::Get(); }
ZOSD* Hud() {
  ZWQ3GameData* data = GameData();
  return data ? data->m_pOSD : nullptr;
}

// The main camera's class part that keeps a viewport; null without one.
ZWQ3CameraClassBase* MainCamera() {
  ZWQ3GameData* data = GameData();
  ZGEOM* geom = data ? data->GetMainCamera() : nullptr;
  // The registry lists the camera classes under ZCAMERA: the type is the C++ one.
  return dynamic_cast<ZWQ3CameraClassBase*>(geom);
}

// Adds up the threat of the player's targeters that still exist and are ZLNKWHANDS; stale
// references and other kinds add nothing. Without game data the sum is 0, which IsRefused reads as
// no threat.
float Threat() {
  ZWQ3GameData* data = GameData();
  if (!data) return 0.0f;
  float sum = 0.0f;
  for (ZGEOMREF ref : data->m_PlayerTargeters) {
    ZGEOM* geom = GetGeomFromRef(ref);
    if (geom && geom->IsKindOf<ZLNKWHANDS>()) sum += static_cast<ZLNKWHANDS*>(geom)->GetThreatValue();
  }
  return sum;
}

}  // namespace wq3eventcam

// --- Life

ZWQ3CameraEventCameraClass::ZWQ3CameraEventCameraClass() {
  // The event camera never is the level's main camera, whatever the level named it.
  if (IsMainCamera()) {
    m_lCameraFlags &= ~kCameraMainCamera;
    if (ZWQ3GameData* data = wq3eventcam::GameData(); data && data->GetMainCamera() == this)
      data->SetMainCamera(nullptr);
  }
  // Off until a view is shown.
  m_lCameraFlags &= ~kCameraActive;
  CConfiguration* settings = g_pSys ? g_pSys->GetConfiguration() : nullptr;
  m_bEnabled = settings ? settings->GetBool(wq3eventcam::kOptionName, true) : true;
  // The first camera made takes the slot and a later one leaves it alone; the destructor empties
  // it only when it still names the object being destroyed.
  if (ZWQ3GameData* data = wq3eventcam::GameData(); data && !data->m_pPipCamera) {
    data->m_pPipCamera = this;
    data->SetPictureInPicture(&m_Link);
  }
  for (ZWQ3EventView& view : m_aStack) ZMat3::SetIdentity(view.m_mCamera);
}

ZWQ3CameraEventCameraClass::~ZWQ3CameraEventCameraClass() {
  if (ZWQ3GameData* data = wq3eventcam::GameData(); data && data->m_pPipCamera == this) data->m_pPipCamera = nullptr;
  // m_Link is a member that refers back to this camera, so the game data must let go of its
  // address before the member is gone.
  if (g_pGameData) g_pGameData->ClearPictureInPicture(&m_Link);
}

const RTP::cDescriptor* ZWQ3CameraEventCameraClass::GetPropertyDescriptor() const {
  using eventsave::Field;
  // Both tables are static, so the returned pointer stays valid after the call. The entry count
  // comes from the array, so a new field needs only its own line.
  static const RTP::cProperty kSaved[] = {
      Field("m_bActive", &ZWQ3CameraEventCameraClass::m_bActive),
      Field("m_bEnabled", &ZWQ3CameraEventCameraClass::m_bEnabled),
      Field("m_iNextId", &ZWQ3CameraEventCameraClass::m_iNextId),
      Field("m_fActivationTime", &ZWQ3CameraEventCameraClass::m_fActivationTime),
      Field("m_rOverlayCamera", &ZWQ3CameraEventCameraClass::m_rOverlayCamera),
      Field("m_aWindow", &ZWQ3CameraEventCameraClass::m_aWindow),
      Field("m_fSlide", &ZWQ3CameraEventCameraClass::m_fSlide),
      Field("m_bSecOverlay", &ZWQ3CameraEventCameraClass::m_bSecOverlay),
  };
  static const RTP::cDescriptor kDescriptor{ZWQ3CameraClass::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

void ZWQ3CameraEventCameraClass::OnInitStage1() {
  // The camera part's stage only: the main camera's views are not this camera's to make.
  ZWQ3CameraClassBase::OnInitStage1();
  Deactivate();
  SetFarClip(kFarClip);
}

void ZWQ3CameraEventCameraClass::OnInitStage4() {
  ZWQ3CameraClass::OnInitStage4();
  if (m_bActive) ApplyWindow();
}

// --- Time and screen

float ZWQ3CameraEventCameraClass::Now() {
  ZSceneServices* scene = FindSceneServices();
  return scene ? float(scene->GetGameTime()) / wq3eventcam::kTicksPerSecond : 0.0f;
}

float ZWQ3CameraEventCameraClass::FrameSeconds() { return g_pSys ? g_pSys->FrameSeconds() : 0.0f; }

int ZWQ3CameraEventCameraClass::ScreenWidth() {
  ZRender* render = GetCurrentRender();
  return render ? render->GetScreenWidth() : 0;
}

int ZWQ3CameraEventCameraClass::ScreenHeight() {
  ZRender* render = GetCurrentRender();
  return render ? render->GetScreenHeight() : 0;
}

// Resolves the reference on each call and checks the type before the cast, so a deleted or
// different geom gives null; callers test for that and go on without the overlay.
ZWQ3OverlayCameraClass* ZWQ3CameraEventCameraClass::GetOverlayCamera() const {
  ZGEOM* geom = GetGeomFromRef(m_rOverlayCamera);
  return geom && geom->IsKindOf<ZWQ3OverlayCameraClass>() ? static_cast<ZWQ3OverlayCameraClass*>(geom) : nullptr;
}

// --- Views of the renderer

IView* ZWQ3CameraEventCameraClass::GetWindowView() const {
  ZRender* render = GetCurrentRender();
  IView* view = render ? render->FindView(kViewKey) : nullptr;
  return view && view->GetKey() == kViewKey ? view : nullptr;
}

bool ZWQ3CameraEventCameraClass::SetupViews() {
  ZRender* render = GetCurrentRender();
  IDraw* draw = render ? render->GetDraw() : nullptr;
  if (!draw) return false;
  if (!draw->IsInitialised()) draw->Init();
  // The window's view holds its cameras itself rather than through the renderer's camera list,
  // which puts every listed camera into the main view when the renderer starts its views
  // again; a view lost that way is made again on the next frame that shows the window.
  IView* view = GetWindowView();
  if (!view) {
    view = render->CreateView(kViewKey, true);
    if (!view) return false;
  }
  // HasCamera is asked first because this runs on each activation, with a view that may already
  // hold the camera. A hidden window's view goes without it until Unhide.
  if (!m_bHidden && !view->HasCamera(GetBaseGeom())) view->AddCamera(this);
  if (ZWQ3OverlayCameraClass* overlay = GetOverlayCamera(); overlay && !view->HasCamera(overlay->GetBaseGeom())) {
    overlay->m_lRenderPriority = std::int32_t(wq3eventcam::kOverlayPriority);
    view->AddCamera(overlay);
  }
  const float width = float(render->GetScreenWidth()), height = float(render->GetScreenHeight());
  if (width <= 0.0f || height <= 0.0f) return true;
  // On a 1280 by 720 screen this gives x 768 to 1230 and y 50 to 288, a window of 462 by 238
  // pixels. It is a starting rectangle: while the slide runs UpdateWindow replaces it.
  const float x0 = 0.6f * width, y0 = 50.0f, x1 = width - 50.0f, y1 = 0.4f * height;
  m_aWindow[0] = x0;
  m_aWindow[1] = y0;
  m_aWindow[2] = x1 - x0;
  m_aWindow[3] = y1 - y0;
  // The fixed 50 pixel margins can use up a small screen: at a width of 120, x0 is 72 and x1 is
  // 70, a negative width that must not reach SetViewport.
  if (m_aWindow[2] > 0.0f && m_aWindow[3] > 0.0f) SetViewport(x0, y0, m_aWindow[2], m_aWindow[3]);
  return true;
}

// --- Requests

bool ZWQ3CameraEventCameraClass::IsRefused(ZGEOM* geom, std::int32_t type) const {
  using namespace wq3eventcam;
  const float frame = FrameSeconds();
  // The rate is rounded before it is compared: a frame of 0.0405 s is 24.7, rounded to 25, and
  // passes, while 0.041 s gives 24.4, rounded to 24, and is refused. A frame time of 0 counts as
  // the highest rate.
  const float fps = frame > 0.0f ? std::min(std::round(1.0f / frame), kMaxFramesPerSecond) : kMaxFramesPerSecond;
  const ZVelmor3* player = ZVelmor3::GetGamePlayer();
  bool refused = Threat() > 0.0f || !m_bEnabled || (player && player->m_pHostage);
  const char* mission = ZProfileData::GetCurrentMissionName();
  const bool quiet = mission && std::strcmp(mission, kQuietMission) == 0;
  // In the quiet mission the frame rate is not tested and no notice appears, but a threat, the
  // option and a hostage still refuse the view.
  if (!quiet) {
    refused = refused || fps < kMinFramesPerSecond;
    if (refused) {
      if (ZOSD* hud = Hud()) hud->ShowEventNotice();
    }
  }
  if (refused) return true;
  // An explosion in the room the camera is in is seen without a window.
  if (type == kExplosion && geom && geom->IsKindOf<ZWQ3ItemBomb>()) {
    const ZROOM* here = ZROOM::EnclosingRoomOf(GetBaseGeom());
    if (here && here == ZROOM::EnclosingRoomOf(geom->GetBaseGeom())) return true;
  }
  return false;
}

std::int32_t ZWQ3CameraEventCameraClass::AddView(ZGEOM* geom, std::int32_t type, const Animation::Header* animation,
                                                 ZGEOM* geom2, const ZVec3* point, std::int32_t viewPosition) {
  if (type == kTopDown && !geom) geom = geom2;
  if (type < kTopDown || type > kOrbitOrigin || !geom) return 0;
  if ((type == kTopDown || type == kGeomToGeom) && !geom2) return 0;
  if (type == kTopDown && !geom2->IsKindOf<ZIKLNKOBJ>()) return 0;
  if (IsRefused(geom, type)) return 0;
  if (m_nStackSize >= kMaxViews) {
    Log("ZWQ3CameraEventCameraClass: %d views are stacked; a request of type %d is refused", kMaxViews, int(type));
    return 0;
  }
  if (m_bHidden) {
    if (ZOSD* hud = wq3eventcam::Hud()) hud->ShowEventNotice();
  }
  ZWQ3EventView view;
  view.m_iId = m_iNextId++;
  view.m_eType = type;
  view.m_pGeom = GetRefFromGeom(geom);
  view.m_pGeom2 = geom2 ? GetRefFromGeom(geom2) : 0;
  if (point) view.m_vPosition = *point;
  view.m_eViewPosition = viewPosition;
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  // The bone is recorded only when the database is there and the animation has a track for it;
  // otherwise an on-bone view follows the geom's own transform.
  view.m_iBoneId = animation && db && animation->HasBoneTrack(db, kBoneCamera) ? kBoneCamera : kBoneNone;
  // Activation comes before ShowView, which updates the window only when m_bActive is set. An
  // on-bone view is left to Step, so its window opens with the next frame update.
  if (!m_bActive && type != kOnBone) Activate();
  SetViewDefaults(view);
  Insert(view);
  ShowView(m_aStack[0]);
  return view.m_iId;
}

void ZWQ3CameraEventCameraClass::SetViewDefaults(ZWQ3EventView& view) {
  using namespace wq3eventcam;
  SetFov(GetDefaultFov() * kDegrees);
  view.m_fFov = GetDefaultFov() * kDegrees;
  view.m_bSecOverlay = false;
  view.EventActivateTime = Now();
  ZMat3::SetIdentity(view.m_mCamera);
  // A zero vector marks the top-down camera as not yet placed; TopDownFraming computes it on first
  // use and keeps it afterwards.
  view.m_vCamera = ZVec3{0.0f, 0.0f, 0.0f};
  std::int32_t position = kPositionRight;
  switch (view.m_eType) {
    case kTopDown:
      view.m_fCurDist = kTopDownDistance;
      view.m_fAnglePitch = kStraightDown;
      view.m_fAngleYaw = 0.0f;
      view.m_fFov = kTopDownFov;
      position = kPositionBottom;
      break;
    case kFace:
    case kBehindHead:
      view.m_fCurDist = kViewDistance;
      break;
    case kOrbit:
      view.m_fCurDist = kViewDistance;
      view.m_fAnglePitch = kStraightDown;
      view.m_fAngleYaw = 0.0f;
      break;
    case kOnBone:
      // The camera rides the geom's own bone: the geom stays drawn wherever the walk stands.
      m_pCameraAddAlwaysDrawGeom = view.m_pGeom;
      AddAlwaysDrawGeom(view.m_pGeom);
      break;
    case kExplosion:
      view.m_fCurDist = kExplosionDistance;
      // The end is a point in game time, not a countdown: a view started at 20.0 ends at 24.0 even
      // if it spent that time beneath others or hidden.
      view.EventDeactivateTime = view.EventActivateTime + kExplosionSeconds;
      break;
    case kFallingObject:
      view.EventDeactivateTime = view.EventActivateTime + kFallSeconds;
      break;
    case kCloseUp:
      view.EventDeactivateTime = view.EventActivateTime + kCloseUpSeconds;
      view.m_fFov = kCloseUpFov;
      view.m_bSecOverlay = true;
      break;
    default:  // 6, 7, 11
      view.m_fCurDist = kViewDistance;
      view.m_fAnglePitch = 0.0f;
      view.m_fAngleYaw = 0.0f;
      break;
  }
  // Only 1 and 2 are accepted from the caller; another value, such as 0, gives way to the type's
  // own side: the bottom for top-down, the right for the rest.
  if (view.m_eViewPosition != kPositionRight && view.m_eViewPosition != kPositionBottom)
    view.m_eViewPosition = position;
}

void ZWQ3CameraEventCameraClass::Insert(const ZWQ3EventView& view) {
  // Newest (highest id) first.
  int at = 0;
  while (at < m_nStackSize && m_aStack[at].m_iId > view.m_iId) ++at;
  // Moves entries from the end backwards, so none is overwritten before it is copied: with ids 7
  // and 5 stacked, id 6 goes to index 1 and 5 moves to index 2. The array needs a free slot, which
  // AddView checks.
  for (int i = m_nStackSize; i > at; --i) m_aStack[i] = m_aStack[i - 1];
  m_aStack[at] = view;
  ++m_nStackSize;
}

void ZWQ3CameraEventCameraClass::ShowView(ZWQ3EventView& view) {
  m_lCameraFlags &= ~kCloseUpFlag;
  m_eViewPosition = view.m_eViewPosition;
  if (ZWQ3OverlayCameraClass* overlay = GetOverlayCamera()) overlay->m_bSeparatorVertical = m_eViewPosition == kPositionRight;
  SetFov(view.m_fFov);
  m_bSecOverlay = view.m_bSecOverlay;
  if (view.m_eType == kCloseUp) m_lCameraFlags |= kCloseUpFlag;
  // Zero seconds places the camera at once without advancing any easing. A view that is already
  // over stays stacked here and Step removes it later, so the stack does not change under
  // RemoveView, which also calls this.
  if (!Frame(view, 0.0f)) return;
  if (m_bActive) UpdateWindow();
}

void ZWQ3CameraEventCameraClass::RemoveView(std::int32_t id) {
  if (id == 0) return;
  int at = 0;
  while (at < m_nStackSize && m_aStack[at].m_iId != id) ++at;
  if (at == m_nStackSize) return;
  const std::int32_t type = m_aStack[at].m_eType;
  const ZGEOMREF geom = m_aStack[at].m_pGeom;
  for (int i = at; i + 1 < m_nStackSize; ++i) m_aStack[i] = m_aStack[i + 1];
  --m_nStackSize;
  // Comes after the count has dropped, so the search in ReleaseAlwaysDrawn sees only the views
  // that stay.
  if (type == kOnBone) ReleaseAlwaysDrawn(geom);
  if (type == kCloseUp) {
    if (ZOSD* hud = wq3eventcam::Hud()) hud->SetPipFrame(-1, 0, 0, 0);
    m_bSecOverlay = false;
    m_lCameraFlags &= ~kCloseUpFlag;
  }
  // These two types have their own field of view, so the default is put back; if another view is
  // left, ShowView then sets that view's angle.
  if (type == kTopDown || type == kCloseUp) {
    SetFov(GetDefaultFov() * wq3eventcam::kDegrees);
  }
  if (m_nStackSize > 0) {
    if (m_fSlide >= 1.0f) {
      // The slide's clock goes back with it, or the next frame would finish it at once.
      m_fSlide = wq3eventcam::kResumedSlide;
      // 0.9 of 0.125 s is 0.1125 s, so UpdateWindow finds the slide at 0.9 and needs another
      // 0.0125 s to finish it.
      m_fActivationTime = Now() - wq3eventcam::kResumedSlide * kSlideSeconds;
    }
    ShowView(m_aStack[0]);
  } else {
    Deactivate();
  }
}

void ZWQ3CameraEventCameraClass::ReleaseAlwaysDrawn(ZGEOMREF geom) {
  // Another stacked view on the same geom keeps it drawn.
  ZGEOMREF remaining = 0;
  for (int i = 0; i < m_nStackSize; ++i) {
    if (m_aStack[i].m_eType != kOnBone) continue;
    if (m_aStack[i].m_pGeom == geom) return;
    if (!remaining) remaining = m_aStack[i].m_pGeom;
  }
  RemoveAlwaysDrawGeom(geom);
  if (m_pCameraAddAlwaysDrawGeom == geom) m_pCameraAddAlwaysDrawGeom = remaining;
}

void ZWQ3CameraEventCameraClass::RemoveAllViews() {
  // Ids are copied first because each RemoveView shifts the stack. Going one by one runs each
  // type's own cleanup, and the last removal deactivates the camera.
  std::int32_t ids[kMaxViews];
  const int count = m_nStackSize;
  for (int i = 0; i < count; ++i) ids[i] = m_aStack[i].m_iId;
  for (int i = 0; i < count; ++i) RemoveView(ids[i]);
}

void ZWQ3CameraEventCameraClass::SetPipCamEnabled(bool on) {
  // Affects new requests only: views already stacked run on. The choice is also written to the
  // setting the constructor reads.
  m_bEnabled = on;
  if (CConfiguration* settings = g_pSys ? g_pSys->GetConfiguration() : nullptr)
    settings->SetBool(wq3eventcam::kOptionName, on);
}

// --- Activation and hiding

void ZWQ3CameraEventCameraClass::ShowOverlayFrame() {
  ZWQ3OverlayCameraClass* overlay = GetOverlayCamera();
  if (!overlay) return;
  overlay->Activate();
  overlay->Enable();
  overlay->SetOverlay(ZWQ3OverlayCameraClass::kPipFrame);
}

void ZWQ3CameraEventCameraClass::Activate() {
  ZWQ3CameraClass::Activate();
  EnableGeomUpdate(0x10);
  m_bActive = true;
  m_fActivationTime = Now();
  m_fSlide = 0.0f;
  SetupViews();
  if (!m_bHidden) ShowOverlayFrame();
}

void ZWQ3CameraEventCameraClass::Deactivate() {
  m_aMainView[0] = m_aMainView[1] = m_aMainView[2] = m_aMainView[3] = 0;
  ApplyMainView(true);
  ZWQ3CameraClass::Deactivate();
  DisableGeomUpdate(0x10);
  m_bActive = false;
  // The overlay camera is shared with the scope and the other lens views: only the window's
  // own frame is taken away.
  ZWQ3OverlayCameraClass* overlay = GetOverlayCamera();
  if (overlay && ZVelmor3::GetGamePlayer() && overlay->m_nKind == ZWQ3OverlayCameraClass::kPipFrame) {
    overlay->Deactivate();
    overlay->ClearOverlay();
  }
  if (ZOSD* hud = wq3eventcam::Hud()) hud->SetPipFrame(-1, 0, 0, 0);
}

void ZWQ3CameraEventCameraClass::Hide() {
  // Two Hide calls leave -2; the first Unhide makes it -1 and changes nothing, the second reaches
  // 0 and shows the window. Each Hide therefore needs its own Unhide.
  if (--m_lHiddenCounter != -1) return;
  m_bHidden = true;
  // The window's view draws nothing of this camera while hidden, active or not.
  if (IView* view = GetWindowView(); view && view->HasCamera(GetBaseGeom())) view->RemoveCamera(this);
  if (!m_bActive) return;
  // Only the main camera's viewport changes; m_aMainView keeps its share, and Unhide calls
  // ApplyWindow to give the main view that part again.
  ApplyMainView(true);
  ZWQ3OverlayCameraClass* overlay = GetOverlayCamera();
  if (overlay && overlay->m_nKind == ZWQ3OverlayCameraClass::kPipFrame) {
    overlay->Deactivate();
    overlay->ClearOverlay();
  }
  if (ZOSD* hud = wq3eventcam::Hud()) hud->SetPipFrame(-1, 0, 0, 0);
}

void ZWQ3CameraEventCameraClass::Unhide() {
  if (++m_lHiddenCounter != 0) return;
  m_bHidden = false;
  // m_bHidden is already false here, so an inactive camera needs nothing more: SetupViews adds it
  // to the view when it is next activated.
  if (!m_bActive) return;
  if (IView* view = GetWindowView(); view && !view->HasCamera(GetBaseGeom())) view->AddCamera(this);
  ShowOverlayFrame();
  ApplyWindow();
}

// --- The window

void ZWQ3CameraEventCameraClass::ApplyMainView(bool fullScreen) {
  const int width = ScreenWidth(), height = ScreenHeight();
  if (width <= 0 || height <= 0) return;
  const bool whole = fullScreen || m_aMainView[2] <= 0 || m_aMainView[3] <= 0;
  const int x1 = whole ? width : m_aMainView[2], y1 = whole ? height : m_aMainView[3];
  if (ZWQ3CameraClassBase* main = wq3eventcam::MainCamera()) {
    main->SetViewport(0.0f, 0.0f, float(x1), float(y1));
    return;
  }
  // A game without its game data (the tools) has no main camera on record: the renderer's
  // main view is sized directly.
  ZRender* render = GetCurrentRender();
  IDraw* draw = render ? render->GetDraw() : nullptr;
  for (int i = 0; draw && i < draw->GetViewCount(); ++i) {
    IView* view = draw->GetView(i);
    if (view && view->GetKey() == kMainViewKey && view->GetRenderer() == render) {
      view->SetViewport(ZViewRect{0, 0, std::uint32_t(x1), std::uint32_t(y1)});
      return;
    }
  }
}

void ZWQ3CameraEventCameraClass::ApplyWindow() {
  // Whole pixels; the far edges rounded, so that a window reaching the screen's edge ends there.
  const float x = m_aWindow[0], y = m_aWindow[1], w = m_aWindow[2], h = m_aWindow[3];
  // Near edges are cut and far edges rounded: on a screen 1366 pixels wide a finished right-hand
  // window starts at 910.67 and becomes 910 to 1366.
  m_aViewport[0] = std::int32_t(x);
  m_aViewport[1] = std::int32_t(y);
  m_aViewport[2] = std::int32_t(std::lround(x + w));
  m_aViewport[3] = std::int32_t(std::lround(y + h));
  // The view may have gone with the renderer's views.
  if (!GetWindowView()) SetupViews();
  SetViewport(float(m_aViewport[0]), float(m_aViewport[1]), float(m_aViewport[2] - m_aViewport[0]),
              float(m_aViewport[3] - m_aViewport[1]));
  m_aMainView[0] = 0;
  m_aMainView[1] = 0;
  // A window whose left edge is 0 spans the width, so its right edge is the main view's width. On
  // 1366 by 768, a right-hand window starting at 910 leaves 910 by 768, and a bottom one starting
  // at 512 leaves 1366 by 512.
  m_aMainView[2] = m_aViewport[0] != 0 ? m_aViewport[0] : m_aViewport[2];
  m_aMainView[3] = m_aViewport[1] != 0 ? m_aViewport[1] : m_aViewport[3];
  if (!m_bHidden) ApplyMainView(false);
  if (ZWQ3OverlayCameraClass* overlay = GetOverlayCamera())
    overlay->SetViewport(m_aViewport[0], m_aViewport[1], m_aViewport[2], m_aViewport[3]);
  if (ZOSD* hud = wq3eventcam::Hud()) {
    if (m_bSecOverlay && !m_bHidden)
      hud->SetPipFrame(m_aViewport[0], m_aViewport[1], m_aViewport[2], m_aViewport[3]);
    else
      hud->SetPipFrame(-1, 0, 0, 0);
  }
}

void ZWQ3CameraEventCameraClass::UpdateWindow() {
  using namespace wq3eventcam;
  const float width = float(ScreenWidth()), height = float(ScreenHeight());
  if (width <= 0.0f || height <= 0.0f) return;
  const float t = Now() - m_fActivationTime;
  ZWQ3OverlayCameraClass* overlay = GetOverlayCamera();
  if (m_fSlide < 1.0f) {
    // Progress follows the clock, not the number of frames: 0.0625 s gives 0.5, and on a screen
    // 1280 wide the window then shows 213 pixels. At 1 it covers a third of the screen.
    m_fSlide = std::min(1.0f, t / kSlideSeconds);
    if (m_eViewPosition == kPositionBottom) {
      const float top = height - std::max(m_fSlide * height / 3.0f, kMinSlideEdge);
      m_aWindow[0] = 0.0f;
      m_aWindow[1] = top;
      m_aWindow[2] = width;
      m_aWindow[3] = height - top;
    } else {
      const float left = width - std::max(m_fSlide * width / 3.0f, kMinSlideEdge);
      m_aWindow[0] = left;
      m_aWindow[1] = 0.0f;
      m_aWindow[2] = width - left;
      m_aWindow[3] = height;
    }
    if (overlay) {
      overlay->ShowBorderCorners(true);
      overlay->SetBorderCornerOffset(m_aWindow[2], m_aWindow[3]);
    }
  } else if (overlay) {
    const float shrink = t - kSlideSeconds;
    if (shrink < kBorderSeconds) {
      // After the slide the offset along the longer side runs down to nothing: 0.125 s into the
      // 0.25 s the factor is 0.5, so a 1280 by 256 window gets 640 by 256. The max keeps the
      // factor from exceeding 1.
      const float left = 1.0f - std::max(0.0f, shrink) / kBorderSeconds;
      if (m_aWindow[2] >= m_aWindow[3])
        overlay->SetBorderCornerOffset(m_aWindow[2] * left, m_aWindow[3]);
      else
        overlay->SetBorderCornerOffset(m_aWindow[2], m_aWindow[3] * left);
    } else {
      overlay->ShowBorderCorners(false);
    }
  }
  ApplyWindow();
}

// --- Per frame

void ZWQ3CameraEventCameraClass::OnFrameUpdate() { Step(FrameSeconds()); }

void ZWQ3CameraEventCameraClass::Step(float seconds) {
  if (m_nStackSize == 0) return;
  if (D3DState().resetting) {
    Deactivate();
    return;
  }
  ZWQ3EventView& view = m_aStack[0];
  // An on-bone view is activated here, before Frame and UpdateWindow, so its window starts to
  // slide in the same step.
  if (!m_bActive && view.m_eType == kOnBone) Activate();
  if (!Frame(view, seconds)) {
    // Removal shifts the stack, after which view refers to another entry. The step ends here for
    // that reason; RemoveView has already shown the next view or deactivated the camera.
    RemoveView(view.m_iId);
    return;
  }
  if (m_bActive) UpdateWindow();
}

}  // namespace vq
