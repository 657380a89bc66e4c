/*
 * Draws a scope, binocular or similar overlay with a camera of its own, whose render root is the
 * overlay geom. SetOverlay or SetCurrentOverlay picks the geom, and FindChildren stores refs to
 * its shutter, number displays and borders, with 0 for what it lacks. OnFrameUpdate then drives
 * Step, which places the camera, follows the shutter animation and refreshes the numbers, and
 * which does nothing while no overlay is set. The angles and the zoom come from the game camera's
 * current mode. ClearOverlay drops the refs again.
 */
#include "velmor3/camera/ZWQ3OverlayCameraClass.h"

#include <cmath>
#include <iterator>

#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/math/ZMath.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3Camera1stPerson.h"
#include "velmor3/camera/ZWQ3ScopeNumberDisplay.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/levelcontrol/ZProfileData.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZWQ3OverlayCameraClass(::vq::ZWQ3OverlayCameraClass::kClassConstant,
                                       ZGeomClassInfo("ZWQ3OverlayCameraClass", sizeof(::vq::ZWQ3OverlayCameraClass),
                                                      "ZCAMERA", ::vq::ZWQ3OverlayCameraClass::kClassConstant)
                                           .WithSceneValues(::vq::ZWQ3OverlayCameraClass::s_SceneValues),
                                       &CreateGeomOfClass<::vq::ZWQ3OverlayCameraClass>);
}  // namespace geomclass

ZGeomClassEntry& ZWQ3OverlayCameraClass::StaticClassEntry() { return geomclass::ZWQ3OverlayCameraClass; }

namespace wq3overlay {
// The overlay geoms' value names, by kind - 1.
constexpr const char* kOverlayNames[] = {"m_rScopeOverlay", "m_rBinocularOverlay", "m_rPeekHoleOverlay",
                                         "m_rHidingPlaceOverlay", "m_rPipFrameOverlay"};
constexpr ZSceneValue kValueRows[] = {
    {kOverlayNames[0], ZSceneValueType::kGeoms}, {kOverlayNames[1], ZSceneValueType::kGeoms},
    {kOverlayNames[2], ZSceneValueType::kGeoms}, {kOverlayNames[3], ZSceneValueType::kGeoms},
    {kOverlayNames[4], ZSceneValueType::kGeoms},
};
// Camera flags: no walk of the rooms (0x10000) and no clip planes (0x200000): the camera draws
// its render root, the overlay, whole.
constexpr std::uint32_t kOwnRootFlags = 0x210000u;
// The slide counts as done a little past its length.
constexpr float kSlideDone = 25.000122f;
// The shutter's animation frame at which it is closed (the next phase begins).
constexpr float kShutterStep = 5.0f;
constexpr std::int32_t kLastShutterPhase = 2;
// The binoculars' item type and the upgrade bit that gives them the zoom.
constexpr std::int32_t kBinocularsType = 266;
constexpr std::uint32_t kBinocularZoomUpgrade = 1u << 2;
// The main camera's pick: its filter and how far beyond the near clip it starts.
constexpr std::uint32_t kPickFilter = 18;
constexpr float kPickStart = 25.0f;
constexpr float kUnitsPerMetre = 100.0f;
// The player's record flag his own collision answers to.
constexpr std::uint32_t kPlayerCollisionFlag = 0x2;

ZGEOM* FindChild(ZGEOM* overlay, const char* name) {
  if (!overlay || !overlay->IsKindOf<ZGROUP>()) return nullptr;
  return static_cast<ZGROUP*>(overlay)->FindByPath(name);
}

// Returns 0 for a geom that isn't a number display. GetDistanceDisplay and GetZoomDisplay cast
// without a check and rely on this.
ZGEOMREF DisplayRef(ZGEOM* geom) {
  return geom && geom->IsKindOf<ZWQ3ScopeNumberDisplay>() ? GetRefFromGeom(geom) : 0;
}

// Needs both the binoculars as a selected item in the profile and bit 2 set in their upgrades.
bool BinocularsHaveZoom() {
  std::uint32_t upgrades = 0;
  return ZProfileData::GetSelectedItem(kBinocularsType, &upgrades) && (upgrades & kBinocularZoomUpgrade) != 0;
}
}  // namespace wq3overlay

const ZSceneValues ZWQ3OverlayCameraClass::s_SceneValues{wq3overlay::kValueRows, std::size(wq3overlay::kValueRows)};

// Only the first geom of the list is used, and an empty list clears the overlay. False means an
// unknown key or elements that can't be read as geom refs.
bool ZWQ3OverlayCameraClass::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                           const std::vector<ZPackedItem>& elements) {
  for (int i = 0; i < kOverlayKinds; ++i) {
    if (!sceneprop::Is(stream, key, wq3overlay::kOverlayNames[i])) continue;
    std::vector<std::uint32_t> refs;
    if (!sceneprop::AsGeomRefs(elements, refs, GetBaseGeom()->GetDisplayName())) return false;
    m_aOverlays[i] = refs.empty() ? 0 : refs.front();
    return true;
  }
  return false;
}

ZWQ3OverlayCameraClass::ZWQ3OverlayCameraClass() {
  if (ZSceneServices* scene = FindSceneServices()) {
    m_nFrameNrMsg = scene->RegisterMessageName("MSG_GetMatPosFrameNr");
    m_nActivateMsg = scene->RegisterMessageName("Activate");
  }
  SetViewRect(0.0f, 0.0f, 1.0f, 1.0f);
  // Drawn over the picture of the cameras before it: only the depth is cleared; and it draws
  // its overlay alone (its render root), not the rooms it stands in.
  m_lViewMode = kViewModeOverPicture;
  m_lCameraFlags |= wq3overlay::kOwnRootFlags;
}

void ZWQ3OverlayCameraClass::OnInitStage1() {
  ZCAMERA::OnInitStage1();
  EnableGeomUpdate(0x10);
}

ZWQ3ScopeNumberDisplay* ZWQ3OverlayCameraClass::GetDistanceDisplay() const {
  return static_cast<ZWQ3ScopeNumberDisplay*>(GetGeomFromRef(m_rDistance));
}

ZWQ3ScopeNumberDisplay* ZWQ3OverlayCameraClass::GetZoomDisplay() const {
  return static_cast<ZWQ3ScopeNumberDisplay*>(GetGeomFromRef(m_rZoom));
}

void ZWQ3OverlayCameraClass::SetOverlay(std::int32_t kind, bool mainView) {
  m_fDistance = kStartDistance;
  m_fKick = 0.0f;
  m_fSlide = 0.0f;
  m_nKind = kind;
  m_bOpening = false;
  if (kind == kScope) {
    // The weapon may have chosen the scope's overlay already.
    if (!GetCurrentOverlay()) m_rCurrentOverlay = m_aOverlays[kScope - 1];
    // A level with a non-zero USECENTER starts with the slide at its full length; otherwise
    // m_bOpening lets Step run it up from 0.
    std::int32_t useCentre = 0;
    ZSceneServices* scene = FindSceneServices();
    if (scene && scene->FindLevelInt("USECENTER", useCentre) && useCentre != 0)
      m_fSlide = kSlideLength;
    else
      m_bOpening = true;
  } else if (kind >= kBinoculars && kind <= kPipFrame) {
    m_rCurrentOverlay = m_aOverlays[kind - 1];
  } else {
    m_rCurrentOverlay = m_aOverlays[kScope - 1];
  }
  SetRenderRoot(m_rCurrentOverlay);
  // m_rCurrentOverlay and m_nKind must be set by now, as the search starts at the one and takes
  // ZOOM only for the binocular kind.
  FindChildren();
  // Pass the same mainView to ClearOverlay, which takes the camera out of the render only when it
  // is true.
  if (ZRender* render = mainView ? GetCurrentRender() : nullptr) render->AddCamera(this, kMainViewKey, kMainViewPriority);
}

void ZWQ3OverlayCameraClass::SetCurrentOverlay(ZGEOM* overlay) {
  m_rCurrentOverlay = overlay ? GetRefFromGeom(overlay) : 0;
  if (overlay) {
    overlay->Enable();
    SetRenderRoot(m_rCurrentOverlay);
    FindChildren();
  }
}

void ZWQ3OverlayCameraClass::FindChildren() {
  using namespace wq3overlay;
  ZGEOM* overlay = GetCurrentOverlay();
  ZGEOM* shutter = FindChild(overlay, "shutter");
  if (!shutter) shutter = FindChild(overlay, "frame_shutter");
  m_rShutter = shutter ? GetRefFromGeom(shutter) : 0;
  m_rDistance = DisplayRef(FindChild(overlay, "DISTANCE"));
  // Cleared first because the branches below set it only for binoculars with the zoom upgrade;
  // otherwise a ref from the previous overlay would remain.
  m_rZoom = 0;
  if (m_nKind == kBinoculars) {
    ZGEOM* zoom = FindChild(overlay, "ZOOM");
    if (DisplayRef(zoom)) {
      if (BinocularsHaveZoom()) {
        zoom->Enable();
        m_rZoom = GetRefFromGeom(zoom);
      } else {
        zoom->Disable();
      }
    }
  }
  auto ref = [&](const char* name) {
    ZGEOM* geom = FindChild(overlay, name);
    return geom ? GetRefFromGeom(geom) : ZGEOMREF(0);
  };
  m_rHighlight = ref("Hilights_01");
  m_rBorderSeparator = ref("Border_Seperator");
  m_rBorderTopLeft = ref("Border_TopLeft");
  m_rBorderBottomRight = ref("Border_BottomRight");
  if (ZGEOM* corner = GetGeomFromRef(m_rBorderTopLeft)) corner->SetHidden(true);
  if (ZGEOM* corner = GetGeomFromRef(m_rBorderBottomRight)) corner->SetHidden(true);
}

void ZWQ3OverlayCameraClass::ShowBorderCorners(bool shown) {
  m_bBorderCorners = shown;
  if (ZGEOM* corner = GetGeomFromRef(m_rBorderTopLeft)) corner->SetHidden(!shown);
  if (ZGEOM* corner = GetGeomFromRef(m_rBorderBottomRight)) corner->SetHidden(!shown);
}

void ZWQ3OverlayCameraClass::ClearOverlay(bool mainView) {
  m_rDistance = 0;
  m_rZoom = 0;
  m_rCurrentOverlay = 0;
  m_rShutter = 0;
  m_rHighlight = 0;
  m_rBorderSeparator = 0;
  m_rBorderTopLeft = 0;
  m_rBorderBottomRight = 0;
  m_bShutterRunning = false;
  m_nKind = kNone;
  SetRenderRoot(0);
  if (ZRender* render = mainView ? GetCurrentRender() : nullptr) render->RemoveCamera(this, kMainViewKey);
}

// An amount below kSmallLength becomes the default kick, not no kick, and a new kick replaces the
// one still fading.
void ZWQ3OverlayCameraClass::Kick(float amount) { m_fKick = amount < kSmallLength ? kDefaultKick : amount; }

void ZWQ3OverlayCameraClass::StartShutter() {
  if (ZGEOM* shutter = GetGeomFromRef(m_rShutter)) shutter->HandleMessage(m_nActivateMsg, 0, this);
  // Set even when the overlay has no shutter geom; the next Step then gets no frame number and
  // ends the run.
  m_bShutterRunning = true;
  m_nShutterPhase = 0;
}

void ZWQ3OverlayCameraClass::OnFrameUpdate() {
  // Without the system object the step is 0 s, so the slide and the kick don't advance while the
  // rest of Step still runs.
  const float seconds = g_pSys ? float(g_pSys->FrameTime()) / 1024.0f : 0.0f;
  Step(seconds);
}

void ZWQ3OverlayCameraClass::Step(float seconds) {
  ZGEOM* overlay = GetCurrentOverlay();
  if (!overlay) return;
  if (m_bOpening) {
    m_fSlide = std::min(m_fSlide + seconds * kSlideSpeed, kSlideLength);
    if (m_fSlide + kSmallLength >= wq3overlay::kSlideDone) m_bOpening = false;
  }
  if (m_fKick < kSmallLength)
    m_fKick = 0.0f;
  else
    m_fKick = std::max(0.0f, m_fKick - seconds * kKickReturn);

  ZMat3 rotation;
  ZMat3::SetIdentity(rotation);
  ZVec3 position{0.0f, 0.0f, GetViewDistance()};
  ZWQ3Camera* game = ZWQ3CameraBase::s_pCamera;
  ZWQ3CameraBase* mode = game ? game->GetCurrentModeObject() : nullptr;
  if ((m_nKind == kPeekHole || m_nKind == kHidingPlace) && mode) {
    // The camera circles the overlay with the observation view's angles.
    const float yaw = mode->m_fAngleYaw;
    // For a yaw between 0 and -180 degrees sin(yaw) is negative, and flipping the pitch too keeps
    // the sign of y. Yaw -30 and pitch 20 degrees give y = b x -0.5 x -0.342 = 0.171 b, the same
    // as yaw 30 does.
    const float pitch = yaw < 0.0f ? -mode->m_fAnglePitch : mode->m_fAnglePitch;
    const float b = std::fabs(m_fDistance);
    // The three parts form a vector of length b, so the camera keeps its distance from the overlay
    // at the origin, and the negated fabs holds it off the positive z side.
    position = ZVec3{b * std::sin(yaw) * std::cos(pitch), b * std::sin(yaw) * std::sin(pitch),
                     -std::fabs(b * std::cos(yaw))};
    ZVec3 look;
    ZVec3::NegateTo(look, position);
    ZMat3::SetFromDirection(rotation, &look, nullptr);
  }
  SetWorldTransform(rotation, position);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  // The overlay is put back at the world origin on each step; the camera's position and look
  // direction above are worked out for that spot.
  overlay->SetWorldTransform(identity, ZVec3{0.0f, 0.0f, 0.0f});

  if (m_bShutterRunning) {
    // The shutter writes its frame number through the pointer. If there is no shutter geom, or it
    // leaves the value alone, the -1 stands and ends the run.
    float frame = -1.0f;
    if (ZGEOM* shutter = GetGeomFromRef(m_rShutter)) {
      float* out = &frame;
      ZMessagePayload<float*> payload(out);
      shutter->HandleMessage(m_nFrameNrMsg, payload.Handle(), this);
    }
    // The phase rises by at most one per Step: frames 3, 5.5 and 6 give phases 0, 1 and 2. The
    // scope mode applies its new zoom level during phase 1.
    if (frame < 0.0f)
      m_bShutterRunning = false;
    else if (frame >= wq3overlay::kShutterStep && m_nShutterPhase < wq3overlay::kLastShutterPhase)
      ++m_nShutterPhase;
  }
  UpdateReadouts();
}

void ZWQ3OverlayCameraClass::UpdateReadouts() {
  using namespace wq3overlay;
  ZWQ3Camera* game = ZWQ3CameraBase::s_pCamera;
  if (ZWQ3ScopeNumberDisplay* distance = GetDistanceDisplay()) {
    // Stays the reading when there is no main camera or the pick hits nothing; a hit 2500 units
    // away gives 25.
    float shown = kNoDistance;
    ZCAMERA* main = game ? game->GetCameraGeom() : nullptr;
    if (main) {
      ZBaseGeom* playerRecord = nullptr;
      if (ZVelmor3* player = ZVelmor3::GetGamePlayer()) playerRecord = player->GetBaseGeom();
      const bool hadFlag = playerRecord && (playerRecord->m_Flags & kPlayerCollisionFlag) != 0;
      // Keeps the pick from hitting the player himself. hadFlag makes sure that a flag which was
      // already off isn't switched on afterwards, and no return may be added between here and the
      // restore.
      if (hadFlag) playerRecord->m_Flags &= ~kPlayerCollisionFlag;
      ZCameraPick pick;
      const bool hit = main->MakePickTest(pick, kPickFilter, kPickStart);
      if (hadFlag) playerRecord->m_Flags |= kPlayerCollisionFlag;
      if (hit) {
        ZMat3 rotation;
        ZVec3 eye;
        main->GetWorldTransform(rotation, eye);
        shown = ZVec3::Distance(eye, pick.point) / kUnitsPerMetre;
      }
    }
    distance->SetNumber(shown);
  }
  if (ZWQ3ScopeNumberDisplay* zoom = GetZoomDisplay()) {
    ZWQ3CameraBase* mode = game ? game->GetCurrentModeObject() : nullptr;
    const std::int32_t top = game ? game->GetCurrentMode() : WQ3CAM_NONE;
    // The cast to ZWQ3Camera1stPerson below relies on this test of the top mode. The zoom goes out
    // times ten, so 2.5 is passed as 25, and other modes show 0.
    const bool eyes = top == WQ3CAM_FIRSTPERSON || top == WQ3CAM_SCOPE || top == WQ3CAM_BINOCULARS;
    zoom->SetNumber(eyes && mode ? static_cast<ZWQ3Camera1stPerson*>(mode)->GetZoom() * 10.0f : 0.0f);
  }
}

}  // namespace vq
