/*
 * Sets up a camera geom from the level's values, switches it on and off by message, and flies it
 * as a free camera from debug keys. OnInit copies clip planes, field of view, fog and background
 * colour to the owner geom, falling back on the defaults in the parameter table. Each frame
 * OnFrameUpdate gathers key states, input and frame time and hands them to StepFreeCamera, which
 * does the flying. OnMessage reaches the same EnableCamera and DisableCamera pair as the free
 * camera does, so whichever acts last decides the owner's controller flag.
 */
#include "engine/camera/ZBaseCamera.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZCameraQueries.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/input/ZActionHandle.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CSharedCom.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

// Class number 1001; initial flags 0x130: per-frame updates, also while paused, and messages.
VQ_ROUTINE_CLASS(ZBaseCamera, ZCAMERA, BaseCamera, 1001, 304);

void LinkBaseCamera() {}

// Each row holds the declaration text, the name looked up and the default as a number. The code
// here takes its fallback from the number alone, so a changed default has to be written in both
// places.
const ZCameraParameter kCameraParameters[] = {
    {"float CameraNear=0.1;", "CameraNear", 0.1f},
    {"float CameraFar=8000;", "CameraFar", 8000.0f},
    {"color CameraBackgroundColor;", "CameraBackgroundColor", 0.0f},
    {"float CameraTargetLen=0;", "CameraTargetLen", 0.0f},
    {"float CameraFOV=67.4;", "CameraFOV", ZBaseCamera::kDefaultFov},
    {"float CameraFogBegin=0.65;", "CameraFogBegin", ZBaseCamera::kDefaultFogBegin},
    {"float CameraFogFull=0.95;", "CameraFogFull", ZBaseCamera::kDefaultFogFull},
    // Read by the renderer, not by the camera.
    {"float PS2_Dot3TurnoffDistance=2000.0;", "PS2_Dot3TurnoffDistance", 2000.0f},
    {"float PS2_SpecularTurnoffDistance=3000.0;", "PS2_SpecularTurnoffDistance", 3000.0f},
    {"bool PS2_EnableStaticShadowSeamsFixup=false;", "PS2_EnableStaticShadowSeamsFixup", 0.0f},
    {"bool PS2_DisableStaticShadowAdditive=false;", "PS2_DisableStaticShadowAdditive", 0.0f},
    {"bool PC_XBOX_EnableDotFadeDropShadows=false;", "PC_XBOX_EnableDotFadeDropShadows", 0.0f},
    {"float StaticShadowSampleHeightLimit=10000;", "StaticShadowSampleHeightLimit", 10000.0f},
};
const int kCameraParameterCount = int(std::size(kCameraParameters));

namespace basecamera {

ZMessageId s_RequestQuality("Camera_RequestQuality");
ZMessageId s_SendQuality("Camera_SendQuality");
ZMessageId s_Activate("MainCameraControl_ActivateCamera");
ZMessageId s_Deactivate("MainCameraControl_DeactivateCamera");
ZMessageId s_Enable("EnableCamera");
ZMessageId s_Disable("DisableCamera");
ZMessageId s_Add("Camera_Add");
ZMessageId s_Remove("Camera_Remove");
ZMessageId s_ResetToBest("MSG_RESETCAMTOBESTPOS");
ZMessageId s_FollowGeom("CamFollowGeom");
ZMessageId s_GetFollowGeom("MainCameraControl_GetFollowGeom");
ZMessageId s_IsFreeCam("MainCameraControl_IsFreeCam");

ZActionHandle s_ToggleFreeCam("ToggleFreeCam");
ZActionHandle s_ToggleGates("ToggleGates");
ZActionHandle s_SubSpeed("SubSpeed");
ZActionHandle s_AddSpeed("AddSpeed");

// Added to the action manager by every base camera as it starts.
constexpr const char* kDebugKeyBindings =
    "DebugKeys={ToggleFreeCam=tap(kb,k);};DebugKeys={ToggleGates=tap(kb,y);ToggleAlignment=tap(kb,v);};";

// The reciprocal of kSpeedUp (1 / 1.4), so one step down undoes one step up: 10 becomes 14, then
// 10 again, unless a speed limit cut a step short.
constexpr float kSpeedDown = 0.71428573f;
constexpr float kSpeedUp = 1.4f;
// The level values' type id for 32-bit integers (a scene's "ints" define).
constexpr std::int32_t kIntsType = 2;

// Null while there is no scene, so callers test the result before use.
CSharedCom* LevelValues() {
  ZSceneServices* scene = FindSceneServices();
  return scene ? scene->GetLevelValues() : nullptr;
}

// The first number of a level value, a float or an integer one; false when the level does not
// define it as a number. A value that is not finite counts as undefined (logged).
bool LevelNumber(const char* name, float& out) {
  CSharedCom* values = LevelValues();
  if (!values) return false;
  const ZComEntry entry = values->Find(name, CSharedCom::EffectiveNameLength(name, 0));
  const ZComType* type = entry ? entry.Type() : nullptr;
  // The size test comes before the copies below, which read four bytes whatever the value's type.
  if (!type || entry.DataSize() < 4) return false;
  float value = 0.0f;
  if (type->kindMask & kComKindFloat) {
    std::memcpy(&value, entry.Data(), sizeof value);
  } else if (type->kindMask & kComKindInt) {
    std::int32_t word = 0;
    std::memcpy(&word, entry.Data(), sizeof word);
    // Integers beyond 2^24 lose their lowest digits in a float.
    value = float(word);
  } else {
    return false;
  }
  // Every failing path leaves `out` as the caller set it; LevelNumberOrDefault and the fog values
  // in OnInit depend on that.
  if (!std::isfinite(value)) {
    Log("BaseCamera: the level value \"%s\" is not a finite number; the camera's default stands", name);
    return false;
  }
  out = value;
  return true;
}

// A level colour (0x00BBGGRR, as the rooms read "CameraBackgroundColor") as 0xRRGGBB.
bool LevelColour(const char* name, std::uint32_t& out) {
  CSharedCom* values = LevelValues();
  if (!values) return false;
  const ZComEntry entry = values->Find(name, CSharedCom::EffectiveNameLength(name, 0));
  const ZComType* type = entry ? entry.Type() : nullptr;
  if (!type || entry.DataSize() < 4 || !(type->kindMask & kComKindInt)) return false;
  std::uint32_t colour = 0;
  std::memcpy(&colour, entry.Data(), sizeof colour);
  // Swaps the lowest and third bytes, keeps the second and drops the top one: 0x00804020 gives
  // 0x200000 | 0x4000 | 0x80 = 0x204080.
  out = (colour & 0xFFu) << 16 | (colour & 0xFF00u) | (colour >> 16 & 0xFFu);
  return true;
}

// The match is exact, case included. A name missing from the table gives 0, which looks the same
// as a declared default of 0.
float DefaultOf(const char* name) {
  for (const ZCameraParameter& p : kCameraParameters)
    if (std::strcmp(p.name, name) == 0) return p.defaultValue;
  return 0.0f;
}

// The level's number, else the declared default.
float LevelNumberOrDefault(const char* name) {
  // The default goes in first because LevelNumber overwrites it only on success; its result can
  // therefore be ignored.
  float value = DefaultOf(name);
  LevelNumber(name, value);
  return value;
}

}  // namespace basecamera

using namespace basecamera;

ZBaseCamera::ZBaseCamera()
    : m_fFreeCamMouseSensitivity(ZFreeCamera::MouseSensitivityFromSettings()),
      m_FreeCamFlight(ZFreeCamera::ModeFromSettings()) {
  // Other events reach the camera control through this level value (the last camera made).
  if (CSharedCom* values = LevelValues(); values && GetRef() != 0)
    values->SetIntTyped("CameraControl", std::int32_t(GetRef()), kIntsType);
}

// The tables are function statics, built on the first call, so the returned pointer stays valid
// afterwards. The descriptor continues from ZEventBase's, which brings in the base fields.
const RTP::cDescriptor* ZBaseCamera::GetPropertyDescriptor() const {
  static const RTP::cProperty kSaved[] = {
      eventsave::Field("m_bCameraEnabled", &ZBaseCamera::m_bCameraEnabled),
      eventsave::Field("m_bMessageEnable", &ZBaseCamera::m_bMessageEnable),
      eventsave::Field("m_bFreeCamFrozenLook", &ZBaseCamera::m_bFreeCamFrozenLook),
      eventsave::Field("m_bFreeCam", &ZBaseCamera::m_bFreeCam),
      eventsave::Field("m_fFreeCamMouseSensitivity", &ZBaseCamera::m_fFreeCamMouseSensitivity),
      eventsave::Field("m_fFreeCamSpeed", &ZBaseCamera::m_fFreeCamSpeed),
      eventsave::Field("m_rFollowGeom", &ZBaseCamera::m_rFollowGeom),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

void ZBaseCamera::OnInit() {
  ZCAMERA* camera = GetOwnerGeom();
  // A level that leaves a value out gets the default its parameter declares; a fog value of 0
  // counts as left out.
  float fogBegin = 0.0f, fogFull = 0.0f;
  LevelNumber("CameraFogBegin", fogBegin);
  LevelNumber("CameraFogFull", fogFull);
  std::uint32_t background = 0;
  // Without a level colour the background stays 0, black.
  LevelColour("CameraBackgroundColor", background);
  camera->SetNearClip(LevelNumberOrDefault("CameraNear"));
  camera->SetFarClip(LevelNumberOrDefault("CameraFar"));
  camera->SetClearColor(background);
  camera->SetViewParam(LevelNumberOrDefault("CameraTargetLen"));
  camera->m_fFogBegin = fogBegin == 0.0f ? kDefaultFogBegin : fogBegin;
  camera->m_fFogFull = fogFull == 0.0f ? kDefaultFogFull : fogFull;
  camera->m_lViewMode = 0;
  // Set directly and not through DisableCamera, so the owner's controller flag is left as it was.
  m_bCameraEnabled = false;
  m_bMessageEnable = false;
  m_bFreeCamFrozenLook = false;
  camera->SetFov(LevelNumberOrDefault("CameraFOV"));
  if (g_pActionManager) g_pActionManager->ParseScript(kDebugKeyBindings);
  m_bFreeCam = false;
}

void ZBaseCamera::OnFrameUpdate() {
  float dt = 0.0f;
  if (g_pSys) {
    // The free camera flies in real time.
    const float scale = g_pSys->GetTimeScale();
    // Dividing by the time scale takes slow motion back out: 0.01 s at scale 0.5 becomes 0.02 s. A
    // scale of 0 or less counts as 1, which avoids a division by zero.
    dt = g_pSys->FrameSeconds() / (scale > 0.0f ? scale : 1.0f);
  }
  const bool toggle = s_ToggleFreeCam.IsActive();
  const bool subSpeed = s_SubSpeed.IsActive();
  const bool addSpeed = s_AddSpeed.IsActive();
  StepFreeCamera(toggle, subSpeed, addSpeed, ZFreeCameraInput::Read(), dt);
  // Flips the flag whether or not the free camera is on.
  if (s_ToggleGates.IsActive()) GetOwnerGeom()->m_lCameraFlags ^= kCameraFlag10000;
}

void ZBaseCamera::StepFreeCamera(bool toggle, bool subSpeed, bool addSpeed, const ZFreeCameraInput& input,
                                 float dt) {
  if (toggle) {
    m_bFreeCam = !m_bFreeCam;
    if (m_bFreeCam) {
      DisableCamera();
      // Done before Look runs further down in this same call, so the flight starts from the
      // present mouse position and not from one kept from an earlier flight.
      m_FreeCamFlight.SetLastMouse(input.mouseX, input.mouseY);
    } else {
      EnableCamera();
    }
  }
  // Speed and alignment keys have no effect while the free camera is off.
  if (!m_bFreeCam) return;
  // Both steps can apply in one call, down first. At kMinSpeed the step down is clamped, so
  // pressing both still raises the speed to 1.4 times the minimum, within kMaxSpeed.
  if (subSpeed) m_fFreeCamSpeed = std::fmax(m_fFreeCamSpeed * kSpeedDown, kMinSpeed);
  if (addSpeed) m_fFreeCamSpeed = std::fmin(m_fFreeCamSpeed * kSpeedUp, kMaxSpeed);
  if (input.toggleAlignment) m_bFreeCamFrozenLook = !m_bFreeCamFrozenLook;
  ZBaseGeom& record = *GetOwnerGeom()->GetBaseGeom();
  m_FreeCamFlight.MoveByMode(record, input, m_fFreeCamSpeed, dt);
  m_FreeCamFlight.Look(record, input, m_bFreeCamFrozenLook, m_fFreeCamMouseSensitivity);
}

// Queries are answered by writing into the payload that `data` resolves to, not through the return
// value, which is 0 in every case. For the follow message `data` is itself the geom reference.
int ZBaseCamera::OnMessage(std::uint16_t message, std::uint32_t data) {
  // Keeps message 0 from matching an id that is itself 0.
  if (message == 0) return 0;
  if (message == s_RequestQuality.Id()) {
    if (const auto* query = ZMessagePayload<ZCameraQualityQuery>::Resolve(data)) query->quality = GetQuality();
  } else if (message == s_Activate.Id()) {
    EnableCamera();
  } else if (message == s_Deactivate.Id()) {
    DisableCamera();
  } else if (message == s_Enable.Id()) {
    // This pair goes through SetMessageEnable and leaves EnableCamera and DisableCamera to the
    // activate pair above.
    SetMessageEnable(true);
  } else if (message == s_Disable.Id()) {
    SetMessageEnable(false);
  } else if (message == s_GetFollowGeom.Id()) {
    if (const auto* query = ZMessagePayload<ZFollowGeomQuery>::Resolve(data)) query->geom = m_rFollowGeom;
  } else if (message == s_FollowGeom.Id()) {
    SetFollowGeom(ZGEOMREF(data));
  } else if (message == s_ResetToBest.Id()) {
    ResetToBestPosition();
  } else if (message == s_IsFreeCam.Id()) {
    if (const auto* query = ZMessagePayload<ZFreeCamQuery>::Resolve(data)) query->freeCam = IsFreeCam() ? 1 : 0;
  }
  return 0;
}

// Sets the state where the toggle key flips it, so repeating a call changes nothing further. It
// also freezes the look on entry and releases it on exit, while the toggle leaves that flag alone.
bool ZBaseCamera::SetFreeCam(bool on) {
  if (on) {
    DisableCamera();
    m_bFreeCamFrozenLook = true;
    m_bFreeCam = true;
  } else {
    EnableCamera();
    m_bFreeCamFrozenLook = false;
    m_bFreeCam = false;
  }
  return m_bFreeCam;
}

// The owner's flag has the opposite sense to m_bCameraEnabled: clear means enabled. The two are
// changed together here and in DisableCamera.
void ZBaseCamera::EnableCamera() {
  GetOwnerGeom()->m_lCameraFlags &= ~kCameraControllerFlag;
  m_bCameraEnabled = true;
}

void ZBaseCamera::DisableCamera() {
  GetOwnerGeom()->m_lCameraFlags |= kCameraControllerFlag;
  m_bCameraEnabled = false;
}

}  // namespace vq
