/*
 * Runs the scoped first-person view: it narrows the field of view by zoom level, slows the
 * player's turning to match and makes the aim wander. SetDescriptor stores the weapon's settings
 * for Enter, which builds the zoom table, picks the steadiness and applies the current level.
 * Update then raises or decays the sway, looks for a holster request and handles zoom input, while
 * AnglesToDirection adds the sway to the aim. Zooming also writes state that lives elsewhere (the
 * player's turn scales, a static turn factor, a near clip), so Exit has to put these back.
 */
#include "velmor3/camera/ZWQ3CameraScope.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3CameraProperties.h"
#include "velmor3/camera/ZWQ3OverlayCameraClass.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlBase.h"
#include "velmor3/gui/ZGui.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace wq3scope {
using namespace wq3cameraprops;
using C = ZWQ3CameraScope;

template <int N>
void FloatArrayField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  stream->SerializeFloatArray(stream->GetKeyId(p.name), p.Member<float>(object), N);
}

const RTP::cProperty kProperties[] = {
    {"m_aZoomFov", kSave, OffsetOf<C>(&C::m_aZoomFov), FloatArrayField<4>, FloatArrayField<4>},
    {"m_nZoomLevel", kSave, OffsetOf<C>(&C::m_nZoomLevel), IntField, IntField},
    {"m_bUseCenter", kSave, OffsetOf<C>(&C::m_bUseCenter), BoolField, BoolField},
    {"m_aCenterRect", kSave, OffsetOf<C>(&C::m_aCenterRect), FloatArrayField<4>, FloatArrayField<4>},
    {"m_fSavedNearClip", kSave, OffsetOf<C>(&C::m_fSavedNearClip), FloatField, FloatField},
    {"m_fSwayAmplitude", kSave, OffsetOf<C>(&C::m_fSwayAmplitude), FloatField, FloatField},
    {"m_fSwaySpeed", kSave, OffsetOf<C>(&C::m_fSwaySpeed), FloatField, FloatField},
    {"m_fSwayDecay", kSave, OffsetOf<C>(&C::m_fSwayDecay), FloatField, FloatField},
    {"m_fSwayFactor", kSave, OffsetOf<C>(&C::m_fSwayFactor), FloatField, FloatField},
    {"m_nZoomLevelCount", kSave, OffsetOf<C>(&C::m_nZoomLevelCount), IntField, IntField},
    {"m_fLookScale", kSave, OffsetOf<C>(&C::m_fLookScale), FloatField, FloatField},
    {"m_fLastZoomTime", kSave, OffsetOf<C>(&C::m_fLastZoomTime), FloatField, FloatField},
    {"m_fEnterTime", kSave, OffsetOf<C>(&C::m_fEnterTime), FloatField, FloatField},
};

// The zoom table as fractions of the camera's field of view: plain, and with the centre view.
constexpr float kZoomTable[ZWQ3CameraScope::kZoomLevels] = {0.4f, 0.13333334f, 0.06666667f, 0.04f};
constexpr float kCenterZoomTable[ZWQ3CameraScope::kZoomLevels] = {0.2f, 0.1f, 0.057142857f, 0.036363635f};
// The control schemes' zoom turn factor by zoom level; 1.0 beyond.
constexpr float kZoomTurnFactor[ZWQ3CameraScope::kZoomLevels] = {0.5f, 0.4f, 0.3f, 0.2f};
constexpr float kLookScaleRange = 0.75f;
// Sway: yaw and pitch gains, the yaw's frequency against the pitch's.
// How hard turning raises the amplitude, per axis of the look input.
constexpr float kSwayTurnX = 0.4f;
constexpr float kSwayTurnY = 0.53333336f;
// Amplitude limits: standing, and crouch-sneaking (steadier).
constexpr float kSwayMin = 1.0f;
constexpr float kSwayMax = 10.0f;
constexpr float kSneakSwayMin = 0.75f;
constexpr float kSneakSwayMax = 7.5f;
// Steadiness of a weapon without a custom template: sway factor and speed.
constexpr float kPlainSwayFactor = 0.65f;
constexpr float kPlainSwaySpeed = 0.75f;
// The custom pistol (and its pick-up form) is the steadiest: its sway factor and speed.
constexpr std::int32_t kCustomPistolType = 2;
constexpr std::int32_t kCustomPistolPickupType = 3;
constexpr float kPistolSway = 0.3f;
// Other custom weapons sway fully unless their upgrades steady the hold.
constexpr float kSteadySwayFactor = 0.6f;
constexpr float kSteadierSwayFactorScale = 0.33333f;
constexpr float kSteadierSwaySpeedScale = 0.5f;

float GameSeconds() {
  // Ticks of 1/1024 s.
  return float(SceneGameTime()) / 1024.0f;
}

}  // namespace wq3scope

ZWQ3CameraScope::ZWQ3CameraScope(ZWQ3Camera* camera) : ZWQ3Camera1stPerson(camera) {}

const RTP::cDescriptor* ZWQ3CameraScope::GetPropertyDescriptor() const {
  static const RTP::cDescriptor descriptor{ZWQ3Camera1stPerson::GetPropertyDescriptor(), wq3scope::kProperties,
                                           int(std::size(wq3scope::kProperties))};
  return &descriptor;
}

void ZWQ3CameraScope::AnglesToDirection(ZVec3& out, float yaw, float pitch, float roll) {
  // yaw and pitch are by-value parameters, so the sway bends only this one direction and doesn't
  // pile up in the stored angles. The factor counts here and again when the amplitude is raised;
  // at factor 0.3 and amplitude 10 the strength passed on is 3.
  AddHeldViewSway(yaw, pitch, m_fSwaySpeed, m_fSwayFactor * m_fSwayAmplitude);
  ZWQ3Camera1stPerson::AnglesToDirection(out, yaw, pitch, roll);
}

void ZWQ3CameraScope::ClampPitch() { m_fAnglePitch = std::clamp(m_fAnglePitch, -kPitchLimit, kPitchLimit); }

// The limits follow the stance at the moment of the call: an amplitude of 10 drops to 7.5 once the
// player crouch-sneaks. Without a player the standing limits hold.
void ZWQ3CameraScope::ClampSway() {
  using namespace wq3scope;
  const ZVelmor3* player = GetPlayer();
  const bool steady = player && player->IsCrouchSneaking(true);
  m_fSwayAmplitude = std::clamp(m_fSwayAmplitude, steady ? kSneakSwayMin : kSwayMin, steady ? kSneakSwayMax : kSwayMax);
}

void ZWQ3CameraScope::UpdateInput() {
  using namespace wq3scope;
  ZWQ3Camera1stPerson::UpdateInput();
  ZVec2 look;
  GetLookInput(look);
  const ZVec2 reading = ZVelmor3ControlBase::s_vLastTurnReading;
  // The last turn reading decides whether the view shakes, the look input by how much. With factor
  // 1 and a look of (2, 1) the larger of 0.8 and 0.533 is added, so 0.8.
  if (std::fabs(reading.x) > kShakingTurn || std::fabs(reading.y) > kShakingTurn)
    m_fSwayAmplitude += m_fSwayFactor * std::max(std::fabs(look.x * kSwayTurnX), std::fabs(look.y * kSwayTurnY));
  // The decay is applied per call, not per second: at 0.995 an amplitude of 10 needs about 460
  // calls without new shaking to fall to 1. Clamping comes last so that the decay can't end below
  // the floor.
  m_fSwayAmplitude *= m_fSwayDecay;
  ClampSway();
}

void ZWQ3CameraScope::AddSway(float amount) {
  m_fSwayAmplitude += amount * m_fSwayFactor;
  ClampSway();
}

// Only stores the values; Enter uses them to choose the zoom table and place the centre view.
// levelCount is the highest level's index, not a number of levels, so 4 is cut to 3, and 0 or less
// turns the zoom input off.
void ZWQ3CameraScope::SetDescriptor(bool useCentre, const float rect[4], std::int32_t levelCount) {
  m_bUseCenter = useCentre;
  std::copy(rect, rect + 4, m_aCenterRect);
  // Zoom levels beyond the table have no field of view of their own.
  m_nZoomLevelCount = std::clamp(levelCount, 0, kZoomLevels - 1);
}

ZCAMERA* ZWQ3CameraScope::GetZoomCamera() {
  if (m_bUseCenter && s_pCamera && s_pCamera->m_pScopeCamera) return s_pCamera->m_pScopeCamera;
  return GetCameraGeom();
}

void ZWQ3CameraScope::ApplyZoomLevel(std::int32_t level) {
  using namespace wq3scope;
  m_nZoomLevel = std::max(level, 0);
  const int n = std::min(m_nZoomLevel, kZoomLevels - 1);
  ZVelmor3ControlBase::s_fZoomTurnFactor = m_nZoomLevel < kZoomLevels ? kZoomTurnFactor[n] : 1.0f;
  if (ZCAMERA* camera = GetZoomCamera()) {
    // The table holds radians and SetFov takes degrees: from a 60 degree camera, level 1 of the
    // plain table is stored as 0.1396 and set as 8.
    camera->SetFov(m_aZoomFov[n] / kDegToRad);
    camera->SetNearClip(kNearClip);
  }
  // The scale depends on the table's proportions, not on the camera's field of view. With the
  // plain fractions level 1 gives 1 - (0.4 - 0.1333) x 0.75 / 0.36, about 0.44, and level 3 gives
  // 0.25. Without a camera Enter fills the table with zeros; range is then 0 and the scale stays 1
  // instead of dividing by it.
  const float range = m_aZoomFov[0] - m_aZoomFov[kZoomLevels - 1];
  m_fLookScale = range > 0.0f ? 1.0f - std::min(1.0f, (m_aZoomFov[0] - m_aZoomFov[n]) * kLookScaleRange / range) : 1.0f;
  if (ZVelmor3* player = GetPlayer()) {
    player->m_fTurnScaleH = m_fLookScale;
    player->m_fTurnScaleV = m_fLookScale;
  }
}

void ZWQ3CameraScope::TakeSteadiness(ZItem* weapon) {
  using namespace wq3scope;
  ZItemTemplate* templ = weapon ? weapon->GetTemplate() : nullptr;
  if (!templ || !templ->IsKindOf<ZWQ3ItemWeaponCustomTemplate>()) {
    m_fSwayFactor = kPlainSwayFactor;
    m_fSwaySpeed = kPlainSwaySpeed;
    return;
  }
  const auto* custom = static_cast<const ZWQ3ItemWeaponCustomTemplate*>(templ);
  if (custom->GetItemType() == kCustomPistolType || custom->GetItemType() == kCustomPistolPickupType) {
    m_fSwayFactor = kPistolSway;
    m_fSwaySpeed = kPistolSway;
    return;
  }
  // The speed stays as the enter step set it unless the steadier hold slows it.
  m_fSwayFactor = 1.0f;
  if (custom->HasUpgradeFlag(ZWQ3ItemWeaponCustomTemplate::kFlagSteadyHold)) {
    m_fSwayFactor = kSteadySwayFactor;
    m_fSwaySpeed = kPlainSwaySpeed;
  }
  // Scales what the step above left. Both flags give 0.6 x 0.33333 = 0.2 at speed 0.75 x 0.5 =
  // 0.375; this flag alone gives 0.33333 at 0.375.
  if (custom->HasUpgradeFlag(ZWQ3ItemWeaponCustomTemplate::kFlagSteadierHold)) {
    m_fSwayFactor *= kSteadierSwayFactorScale;
    m_fSwaySpeed *= kSteadierSwaySpeedScale;
  }
}

void ZWQ3CameraScope::Enter() {
  using namespace wq3scope;
  // With the zoom on the main camera, a second Enter without an Exit would save the zoomed near
  // clip as the one to restore and compute the table from an already narrowed field of view.
  if (m_bEntered) return;
  ZWQ3Camera1stPerson::Enter();
  ZCAMERA* camera = GetCameraGeom();
  ZVelmor3* player = GetPlayer();
  if (camera) m_fSavedNearClip = camera->m_fNearClip;
  if (player) player->m_bShown = false;
  const float fov = camera ? camera->GetFov() : 0.0f;  // degrees
  const bool centre = m_bUseCenter && s_pCamera && s_pCamera->m_pScopeCamera;
  for (int i = 0; i < kZoomLevels; ++i) m_aZoomFov[i] = fov * (centre ? kCenterZoomTable[i] : kZoomTable[i]) * kDegToRad;
  // These defaults must come before TakeSteadiness, which leaves the speed alone for some custom
  // weapons and scales it for the steadier hold.
  m_fSwayAmplitude = 1.0f;
  m_fSwaySpeed = 0.75f;
  TakeSteadiness(player ? player->GetRightHandItem() : nullptr);
  if (centre) {
    ZCAMERA* scope = s_pCamera->m_pScopeCamera;
    scope->SetViewRect(m_aCenterRect[0], m_aCenterRect[1], m_aCenterRect[2], m_aCenterRect[3]);
    if (camera) scope->SetClearColor(camera->m_lClearColor);
    scope->Activate();
  }
  ApplyZoomLevel(m_nZoomLevel);
  m_fEnterTime = GameSeconds();
}

void ZWQ3CameraScope::Exit() {
  // Taken before the base's Exit, which can change m_bEntered; the steps below undo Enter and must
  // not run without it.
  const bool wasEntered = m_bEntered;
  ZWQ3Camera1stPerson::Exit();
  if (!wasEntered) return;
  ZVelmor3* player = GetPlayer();
  if (player) {
    player->m_bShown = true;
    player->m_fTurnScaleH = 1.0f;
    player->m_fTurnScaleV = 1.0f;
  }
  if (ZCAMERA* camera = GetCameraGeom()) camera->SetNearClip(m_fSavedNearClip);
  if (!player || !player->m_bScopeActive) m_nZoomLevel = 0;
  if (s_pCamera && s_pCamera->m_pScopeCamera) s_pCamera->m_pScopeCamera->Deactivate();
  m_fEnterTime = 0.0f;
  // A leftover request would close the next scope half a second after it opens.
  if (ZWQ3GameData* data = ZWQ3GameData::Get(); data && data->m_pGui) data->m_pGui->m_bScopeHolster = false;
  ZVelmor3ControlBase::s_fZoomTurnFactor = 1.0f;
}

void ZWQ3CameraScope::GetMatrixAndPosition(ZMat3& matrix, ZVec3& position) {
  ZWQ3Camera1stPerson::GetMatrixAndPosition(matrix, position);
  if (s_pCamera && s_pCamera->m_pScopeCamera) s_pCamera->m_pScopeCamera->SetWorldTransform(matrix, position);
}

void ZWQ3CameraScope::Update() {
  UpdateInput();
  CheckHolster();
  // Tested after CheckHolster, which can pop this mode, so that a scope already popped takes no
  // zoom input.
  if (s_pCamera && s_pCamera->GetCurrentMode() == WQ3CAM_SCOPE && s_pCamera->GetCurrentModeObject() == this)
    UpdateZoomInput();
}

void ZWQ3CameraScope::CheckHolster() {
  ZWQ3GameData* data = ZWQ3GameData::Get();
  ZGui* gui = data ? data->m_pGui : nullptr;
  if (!gui || !s_pCamera || m_fEnterTime <= 0.0f) return;
  // An early request isn't lost, as the flag stays set while this delay or a menu holds it back.
  // Entered at 12.0 s with the flag raised at 12.1 s, the scope closes on the first update from
  // 12.5 s.
  if (wq3scope::GameSeconds() < m_fEnterTime + kHolsterDelay) return;
  if (!gui->m_bScopeHolster || gui->IsInMenuMode()) return;
  gui->m_bScopeHolster = false;
  if (ZVelmor3* player = GetPlayer()) player->StopFiring();
  s_pCamera->PopCameraMode(WQ3CAM_SCOPE);
}

void ZWQ3CameraScope::UpdateZoomInput() {
  ZVelmor3* player = GetPlayer();
  if (!player || !player->m_bActive || m_nZoomLevelCount <= 0) return;
  ZWQ3OverlayCameraClass* overlay = s_pCamera ? s_pCamera->m_pOverlayCamera : nullptr;
  const bool shutter = overlay && overlay->HasShutter();
  // m_nZoomLevel already holds the new level here, and input is ignored until the shutter stops.
  // Several updates in phase 1 would merely set the same values again.
  if (shutter && overlay->IsShutterRunning()) {
    // The new level shows while the shutter is closed.
    if (overlay->GetShutterPhase() == 1) ApplyZoomLevel(m_nZoomLevel);
    return;
  }
  std::int32_t level = m_nZoomLevel;
  if (player->m_bCameraZoomIn) {
    if (level < m_nZoomLevelCount) ++level;
  } else if (player->m_bCameraZoomOut) {
    if (level > 0) --level;
  } else if (player->m_bCameraZoom) {
    level = level < m_nZoomLevelCount ? level + 1 : 0;
  }
  if (level == m_nZoomLevel) return;
  if (shutter) {
    // Only the number changes now; the field of view and turn scales follow from the branch above
    // once the shutter reaches phase 1.
    m_nZoomLevel = level;
    overlay->StartShutter();
    return;
  }
  const float now = wq3scope::GameSeconds();
  // A change asked for too soon is dropped, not queued, and doesn't restart the interval.
  if (now < m_fLastZoomTime + kZoomInterval) return;
  m_fLastZoomTime = now;
  ApplyZoomLevel(level);
}

}  // namespace vq
