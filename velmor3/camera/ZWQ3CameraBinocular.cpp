/*
 * Runs the binocular view on top of the first-person one, adding zoom, hand sway and slower
 * turning at high magnification. Enter derives the zoom limits from the current field of view and
 * hides the player; Update then reads the input, handles a holster request and lets UpdateZoom
 * move the field of view. ApplyZoom is the one place that carries m_fCurrentFov over to the camera
 * and the player's turn scales, so a change to that field takes effect when it is called. Exit
 * undoes what Enter changed on the player, camera and display.
 */
#include "velmor3/camera/ZWQ3CameraBinocular.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/zstdlib/math/ZMath.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3CameraProperties.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZGui.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/levelcontrol/ZProfileData.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace wq3binocular {
using namespace wq3cameraprops;
using C = ZWQ3CameraBinocular;
// The saved near clip is included because Exit writes it back to the camera, which also has to
// work for a view restored from a save.
const RTP::cProperty kProperties[] = {
    {"m_bUseCenter", kSave, OffsetOf<C>(&C::m_bUseCenter), BoolField, BoolField},
    {"m_fSwayAmplitude", kSave, OffsetOf<C>(&C::m_fSwayAmplitude), FloatField, FloatField},
    {"m_fSwaySpeed", kSave, OffsetOf<C>(&C::m_fSwaySpeed), FloatField, FloatField},
    {"m_fSwayDecay", kSave, OffsetOf<C>(&C::m_fSwayDecay), FloatField, FloatField},
    {"m_fSwayFactor", kSave, OffsetOf<C>(&C::m_fSwayFactor), FloatField, FloatField},
    {"m_fSavedNearClip", kSave, OffsetOf<C>(&C::m_fSavedNearClip), FloatField, FloatField},
    {"m_nZoomAvailable", kSave, OffsetOf<C>(&C::m_nZoomAvailable), IntField, IntField},
    {"m_fBaseFov", kSave, OffsetOf<C>(&C::m_fBaseFov), FloatField, FloatField},
    {"m_fCurrentFov", kSave, OffsetOf<C>(&C::m_fCurrentFov), FloatField, FloatField},
    {"m_fNarrowestFov", kSave, OffsetOf<C>(&C::m_fNarrowestFov), FloatField, FloatField},
    {"m_fWidestFov", kSave, OffsetOf<C>(&C::m_fWidestFov), FloatField, FloatField},
    {"m_fZoomVelocity", kSave, OffsetOf<C>(&C::m_fZoomVelocity), FloatField, FloatField},
    {"m_fEnterTime", kSave, OffsetOf<C>(&C::m_fEnterTime), FloatField, FloatField},
};
// With a base of 80 degrees the view runs from 40 degrees, a zoom of 2, down to about 1.78, a zoom
// of 45.
constexpr float kNarrowest = 0.022222223f;  // of the base field of view
constexpr float kWidest = 0.5f;
// Share of the turning speed lost at full zoom, which leaves 0.05 of it.
constexpr float kLookScaleRange = 0.95f;
constexpr float kVelocityStep = 0.5f;
// In radians; keeps the zoom moving near the narrow end, where the distance to the limit alone
// would bring its speed close to zero.
constexpr float kZoomBias = 0.1f;
constexpr float kSwayFactor = 0.05f;
// The lower bound keeps the view swaying even without look input. With the factor 0.05, the gain
// passed to the sway runs from 0.1 to 0.6.
constexpr float kSwayMin = 2.0f;
constexpr float kSwayMax = 12.0f;
constexpr float kSwayTurnX = 0.6666667f;
constexpr float kSwayTurnY = 0.8888889f;

float GameSeconds() { return float(SceneGameTime()) / 1024.0f; }
}  // namespace wq3binocular

ZWQ3CameraBinocular::ZWQ3CameraBinocular(ZWQ3Camera* camera) : ZWQ3Camera1stPerson(camera) {}

const RTP::cDescriptor* ZWQ3CameraBinocular::GetPropertyDescriptor() const {
  static const RTP::cDescriptor descriptor{ZWQ3Camera1stPerson::GetPropertyDescriptor(), wq3binocular::kProperties,
                                           int(std::size(wq3binocular::kProperties))};
  return &descriptor;
}

void ZWQ3CameraBinocular::AnglesToDirection(ZVec3& out, float yaw, float pitch, float roll) {
  // Changes the by-value copies, so the sway shows in the view but does not build up in the stored
  // angles.
  AddHeldViewSway(yaw, pitch, m_fSwaySpeed, m_fSwayFactor * m_fSwayAmplitude);
  ZWQ3Camera1stPerson::AnglesToDirection(out, yaw, pitch, roll);
}

// Unlike the parent's clamp, this one keeps the same limits while the player passes an obstacle.
void ZWQ3CameraBinocular::ClampPitch() { m_fAnglePitch = std::clamp(m_fAnglePitch, -kPitchLimit, kPitchLimit); }

void ZWQ3CameraBinocular::UpdateInput() {
  using namespace wq3binocular;
  // Updates the pitch first; its clamp is virtual and lands in this class's ClampPitch.
  ZWQ3Camera1stPerson::UpdateInput();
  ZVec2 look;
  GetLookInput(look);
  // The stronger of the two weighted look axes feeds the amplitude, and the decay is applied to
  // the sum. Enter starts at 1, so the first update already lifts it to the minimum of 2.
  m_fSwayAmplitude =
      m_fSwayDecay * (m_fSwayAmplitude + m_fSwayFactor * std::max(std::fabs(look.x * kSwayTurnX), std::fabs(look.y * kSwayTurnY)));
  m_fSwayAmplitude = std::clamp(m_fSwayAmplitude, kSwayMin, kSwayMax);
}

// Base 80 over current 40 degrees gives 2. The test avoids dividing by zero when no field of view
// was available.
float ZWQ3CameraBinocular::GetZoom() const { return m_fCurrentFov > 0.0f ? m_fBaseFov / m_fCurrentFov : 0.0f; }

ZCAMERA* ZWQ3CameraBinocular::GetZoomCamera() {
  if (m_bUseCenter && s_pCamera && s_pCamera->m_pScopeCamera) return s_pCamera->m_pScopeCamera;
  return GetCameraGeom();
}

void ZWQ3CameraBinocular::ApplyZoom() {
  using namespace wq3binocular;
  if (ZCAMERA* camera = GetZoomCamera()) {
    // The fields hold radians, while the camera takes degrees.
    camera->SetFov(m_fCurrentFov / kDegToRad);
    camera->SetNearClip(kNearClip);
  }
  const float range = m_fWidestFov - m_fNarrowestFov;
  // Falls linearly from 1 at the widest view to 0.05 at the narrowest; halfway it is 0.525. An
  // empty range, as when Enter found no camera, gives 1 instead of a division by zero.
  const float scale = range > 0.0f ? 1.0f - std::min(1.0f, (m_fWidestFov - m_fCurrentFov) * kLookScaleRange / range) : 1.0f;
  if (ZVelmor3* player = GetPlayer()) {
    player->m_fTurnScaleH = scale;
    player->m_fTurnScaleV = scale;
  }
}

void ZWQ3CameraBinocular::Enter() {
  using namespace wq3binocular;
  // Needed besides the parent's own check, which returns from the parent's Enter alone: a repeated
  // call would otherwise save the zoomed near clip over the original.
  if (m_bEntered) return;
  ZWQ3Camera1stPerson::Enter();
  ZCAMERA* camera = GetCameraGeom();
  ZVelmor3* player = GetPlayer();
  // Has to be read before ApplyZoom sets its own near clip.
  if (camera) m_fSavedNearClip = camera->m_fNearClip;
  if (player) player->m_bShown = false;
  // Read after the parent's Enter has pushed its field of view, so the zoom limits are fractions
  // of what the camera reports from then on.
  m_fBaseFov = camera ? camera->GetFov() * kDegToRad : 0.0f;
  m_fZoomVelocity = 0.0f;
  m_fNarrowestFov = m_fBaseFov * kNarrowest;
  m_fWidestFov = m_fBaseFov * kWidest;
  m_fCurrentFov = m_fWidestFov;
  ApplyZoom();
  m_fSwayAmplitude = 1.0f;
  m_fSwaySpeed = 1.0f;
  std::uint32_t upgrades = 0;
  // Zoom takes both a selected item of this type and its upgrade bit; with 0 the view stays at its
  // widest.
  m_nZoomAvailable = ZProfileData::GetSelectedItem(kBinocularsType, &upgrades) && (upgrades & kZoomUpgrade) ? 3 : 0;
  m_fSwayFactor = kSwayFactor;
  if (m_bUseCenter && s_pCamera && s_pCamera->m_pScopeCamera) {
    ZCAMERA* scope = s_pCamera->m_pScopeCamera;
    scope->SetViewRect(m_aCenterRect[0], m_aCenterRect[1], m_aCenterRect[2], m_aCenterRect[3]);
    scope->Activate();
  }
  if (ZWQ3GameData* data = ZWQ3GameData::Get(); data && data->m_pOSD) data->m_pOSD->m_bScopeFlag = true;
  // Starts the delay before Update accepts a holster request; Exit sets it to 0, which switches
  // that check off.
  m_fEnterTime = GameSeconds();
}

void ZWQ3CameraBinocular::Exit() {
  // Remembered first because the parent's Exit clears m_bEntered. Without it, a stray exit would
  // show the player and reset his turn scales.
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
  if (s_pCamera && s_pCamera->m_pScopeCamera) s_pCamera->m_pScopeCamera->Deactivate();
  if (ZWQ3GameData* data = ZWQ3GameData::Get()) {
    if (data->m_pOSD) data->m_pOSD->m_bScopeFlag = false;
    if (data->m_pGui) data->m_pGui->m_bScopeHolster = false;
  }
  m_fCurrentFov = m_fWidestFov;
  m_fZoomVelocity = 0.0f;
  m_fEnterTime = 0.0f;
}

void ZWQ3CameraBinocular::Update() {
  UpdateInput();
  ZWQ3GameData* data = ZWQ3GameData::Get();
  ZGui* gui = data ? data->m_pGui : nullptr;
  if (gui && s_pCamera && m_fEnterTime > 0.0f && wq3binocular::GameSeconds() >= m_fEnterTime + kHolsterDelay &&
      gui->m_bScopeHolster && !gui->IsInMenuMode()) {
    // Cleared before the pop, so one request leaves the view once. The return then keeps the zoom
    // from running for a mode that has just been popped.
    gui->m_bScopeHolster = false;
    s_pCamera->PopCameraMode(WQ3CAM_BINOCULARS);
    return;
  }
  if (s_pCamera && s_pCamera->GetCurrentMode() == WQ3CAM_BINOCULARS && m_nZoomAvailable != 0) {
    const ZVelmor3* player = GetPlayer();
    UpdateZoom(player ? player->GetEngineFrameTime() : 0.0f);
  }
}

void ZWQ3CameraBinocular::UpdateZoom(float seconds) {
  using namespace wq3binocular;
  const ZVelmor3* player = GetPlayer();
  if (!player || !player->m_bActive || m_nZoomAvailable == 0) return;
  // A negative velocity narrows the view. Two calls with the flag set bring it from 0 to full
  // speed, and it is kept when neither flag is set, so the zoom runs on until a limit or the
  // opposite input stops it.
  if (player->m_bCameraZoomIn && m_fCurrentFov > m_fNarrowestFov)
    m_fZoomVelocity = std::max(m_fZoomVelocity - kVelocityStep, -1.0f);
  else if (player->m_bCameraZoomOut && m_fCurrentFov < m_fWidestFov)
    m_fZoomVelocity = std::min(m_fZoomVelocity + kVelocityStep, 1.0f);
  if (m_fZoomVelocity == 0.0f) return;
  // The speed shrinks with the distance to the narrow limit, so magnification grows evenly rather
  // than in a rush. From 0.698 with a limit of 0.031, velocity -1 and 0.1 seconds, the step is
  // -0.0767, giving about 0.621.
  m_fCurrentFov += m_fZoomVelocity * (m_fCurrentFov - m_fNarrowestFov + kZoomBias) * seconds;
  if (m_fCurrentFov >= m_fWidestFov || m_fCurrentFov <= m_fNarrowestFov) {
    m_fCurrentFov = std::clamp(m_fCurrentFov, m_fNarrowestFov, m_fWidestFov);
    // Stopping at the limit lets later calls return early until a zoom flag starts it again.
    m_fZoomVelocity = 0.0f;
  }
  ApplyZoom();
}

}  // namespace vq
