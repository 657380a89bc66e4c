// The game camera in a saved game: the base camera's members and the camera's own properties
// (geoms as references), then on save-game streams the named fields: the eight mode objects
// embedded, m_OldCameraData, the mode stack, and the field-of-view stack (whose entries the
// modes pop when they are left, so that a game saved in first person restores the view's width
// when it is left after loading). A stored mode stack is scene data: one of another length or
// holding an unknown mode id is refused with a log line (the load then fails and the camera
// keeps the stack it had); so is a field-of-view stack of more than five entries.
#include <algorithm>
#include <iterator>
#include <memory>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3Camera1stPerson.h"
#include "velmor3/camera/ZWQ3CameraBinocular.h"
#include "velmor3/camera/ZWQ3CameraBullet.h"
#include "velmor3/camera/ZWQ3CameraConsole.h"
#include "velmor3/camera/ZWQ3CameraDialog.h"
#include "velmor3/camera/ZWQ3CameraObservation.h"
#include "velmor3/camera/ZWQ3CameraPositional.h"
#include "velmor3/camera/ZWQ3CameraScope.h"

namespace vq {

namespace wq3camerasave {

ZSerializerKey s_Scope("m_pCameraScope");
ZSerializerKey s_1stPerson("m_pCamera1stPerson");
ZSerializerKey s_Console("m_pCameraConsole");
ZSerializerKey s_Observation("m_pCameraObservation");
ZSerializerKey s_Bullet("m_pCameraBullet");
ZSerializerKey s_Positional("m_pCameraPositional");
ZSerializerKey s_Dialog("m_pCameraDialog");
ZSerializerKey s_Binocular("m_pCameraBinocular");
ZSerializerKey s_OldPos("m_OldCameraData.m_vPos");
ZSerializerKey s_OldMat("m_OldCameraData.m_mMat");
ZSerializerKey s_OldPoseOffset("m_OldCameraData.m_vPoseOffset");
ZSerializerKey s_OldLookAt("m_OldCameraData.m_vCurrentLookAtPoint");
ZSerializerKey s_ModeStack("m_eCameraModeStack");
ZSerializerKey s_FovValues("m_FovStack.values");

// The longest stored mode stack read through (and refused) rather than taken as damage.
constexpr std::int32_t kMaxStoredStack = 64;

// A mode object as an embedded object. A missing one (no player when the camera started) is
// written and read as a mode object as it is made (a loading camera without a player makes
// none, as it started without them).
template <typename Mode>
void ModeObject(ISerializerStream* stream, ZSerializerKey& key, Mode* object, ZWQ3Camera* owner) {
  std::unique_ptr<Mode> fresh;
  if (!object) {
    fresh = std::make_unique<Mode>(owner);
    object = fresh.get();
  }
  stream->BeginField(key.Id(stream), kFieldObject);
  stream->SerializeObject(*object);
  stream->EndField(kFieldObject);
}

}  // namespace wq3camerasave

const RTP::cDescriptor* ZWQ3Camera::GetPropertyDescriptor() const {
  using eventsave::Field;
  static const RTP::cProperty kSaved[] = {
      Field("m_bEnabled", &ZWQ3Camera::m_bEnabled),
      Field("m_bUseGeomTransform", &ZWQ3Camera::m_bUseGeomTransform),
      Field("m_iAnimCameraAnim", &ZWQ3Camera::m_iAnimCameraAnim),
      Field("m_rStashedHandItem", &ZWQ3Camera::m_rStashedHandItem),
      Field("m_pModeExitListener", &ZWQ3Camera::m_pModeExitListener),
      Field("m_pAnimCameraGeom", &ZWQ3Camera::m_pAnimCameraGeom),
      Field("m_fModeLeaveTime", &ZWQ3Camera::m_fModeLeaveTime),
  };
  static const RTP::cDescriptor kDescriptor{ZBaseCamera::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

// The mode objects and the old camera data, the same way round for a save and a load.
void ZWQ3Camera::ExchangeModesAndOldData(ISerializerStream* stream) {
  using namespace wq3camerasave;
  ModeObject(stream, s_Scope, m_pCameraScope.get(), this);
  ModeObject(stream, s_1stPerson, m_pCamera1stPerson.get(), this);
  ModeObject(stream, s_Console, m_pCameraConsole.get(), this);
  ModeObject(stream, s_Observation, m_pCameraObservation.get(), this);
  ModeObject(stream, s_Bullet, m_pCameraBullet.get(), this);
  ModeObject(stream, s_Positional, m_pCameraPositional.get(), this);
  ModeObject(stream, s_Dialog, m_pCameraDialog.get(), this);
  ModeObject(stream, s_Binocular, m_pCameraBinocular.get(), this);
  ZWQ3OldCameraData& old = m_OldCameraData;
  stream->SerializeFloatArray(s_OldPos.Id(stream), &old.m_vPos.x, 3);
  stream->SerializeFloatArray(s_OldMat.Id(stream), old.m_mMat.Floats(), 9);
  SerializeKeyedInt(*stream, "m_OldCameraData.m_eCameraMode", old.m_eCameraMode);
  SerializeKeyedFloat(*stream, "m_OldCameraData.m_fAngleYaw", old.m_fAngleYaw);
  SerializeKeyedFloat(*stream, "m_OldCameraData.m_fAnglePitch", old.m_fAnglePitch);
  SerializeKeyedFloat(*stream, "m_OldCameraData.m_fAngleRoll", old.m_fAngleRoll);
  stream->SerializeFloatArray(s_OldPoseOffset.Id(stream), &old.m_vPoseOffset.x, 3);
  stream->SerializeFloatArray(s_OldLookAt.Id(stream), &old.m_vCurrentLookAtPoint.x, 3);
}

void ZWQ3Camera::Save(ISerializerStream* stream) {
  ZBaseCamera::Save(stream);
  if (!eventsave::IsSaveGame(stream)) return;
  if (!m_pCameraScope || !m_pCamera1stPerson || !m_pCameraConsole || !m_pCameraObservation || !m_pCameraBullet ||
      !m_pCameraPositional || !m_pCameraDialog || !m_pCameraBinocular)
    Log("WQ3Camera: saved without its camera modes (no player when it started): as they are made");
  ExchangeModesAndOldData(stream);
  using namespace wq3camerasave;
  const std::int32_t key = s_ModeStack.Id(stream);
  stream->BeginArray(key, kStackDepth);
  for (std::int32_t& mode : m_eCameraModeStack) {
    stream->BeginField(key, kFieldInt);
    stream->SerializeInt(mode);
    stream->EndField(kFieldInt);
  }
  stream->EndArray();
  SerializeKeyedInt(*stream, "m_FovStack.count", m_FovStack.count);
  stream->SerializeFloatArray(s_FovValues.Id(stream), m_FovStack.values, kMaxFov);
}

void ZWQ3Camera::Load(ISerializerStream* stream) {
  ZBaseCamera::Load(stream);
  if (!eventsave::IsSaveGame(stream)) return;
  // A saved camera is loaded before it starts, when its stage 1 has not made the modes yet;
  // without a player it makes none, as it started without them, and reads them as it wrote
  // them.
  if (GetPlayer()) CreateModeObjects();
  ExchangeModesAndOldData(stream);
  using namespace wq3camerasave;

  const std::int32_t key = s_ModeStack.Id(stream);
  const std::int32_t stored = stream->BeginArray(key, kStackDepth);
  if (stored < 0 || stored > kMaxStoredStack) {
    Log("WQ3Camera: the saved camera mode stack is damaged (%d entries); the load fails", stored);
    GetGeomBuffer().MarkLoadDamaged();
    return;
  }
  std::int32_t modes[kMaxStoredStack] = {};
  for (std::int32_t i = 0; i < stored; ++i) {
    stream->BeginField(key, kFieldInt);
    stream->SerializeInt(modes[i]);
    stream->EndField(kFieldInt);
  }
  stream->EndArray();
  bool known = true;
  for (std::int32_t i = 0; i < stored; ++i) known = known && modes[i] >= WQ3CAM_NONE && modes[i] <= WQ3CAM_BINOCULARS;
  if (stored != kStackDepth || !known || stream->HasError()) {
    Log("WQ3Camera: the saved camera mode stack (%d entries) is longer or shorter than %d or names an unknown "
        "mode; the load fails",
        stored, kStackDepth);
    GetGeomBuffer().MarkLoadDamaged();
    return;
  }
  std::copy(modes, modes + kStackDepth, m_eCameraModeStack);

  std::int32_t fovCount = 0;
  float fovValues[kMaxFov] = {};
  SerializeKeyedInt(*stream, "m_FovStack.count", fovCount);
  stream->SerializeFloatArray(s_FovValues.Id(stream), fovValues, kMaxFov);
  if (fovCount < 0 || fovCount > kMaxFov || stream->HasError()) {
    Log("WQ3Camera: the saved field-of-view stack holds %d entries, more than %d; the load fails", fovCount, kMaxFov);
    GetGeomBuffer().MarkLoadDamaged();
    return;
  }
  m_FovStack.count = fovCount;
  std::copy(fovValues, fovValues + kMaxFov, m_FovStack.values);
}

}  // namespace vq
