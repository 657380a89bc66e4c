// The picture-in-picture camera in a saved game: the camera's properties, then the named fields
// "m_pCameraAddAlwaysDrawGeom", "m_eViewPosition", "m_lHiddenCounter", "m_bHidden", the window's
// and the main view's rectangles, "StackSize" and each view record under its member names. A
// stored stack is scene data: one of more than ten views, or a view of an unknown type, is
// refused with a log line (the load fails, the camera keeps the stack it had).
#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "velmor3/camera/ZWQ3CameraEventCameraClass.h"

namespace vq {

namespace wq3eventsave {

void Vec3(ISerializerStream& stream, const char* name, ZVec3& v) {
  stream.SerializeFloatArray(stream.GetKeyId(name), &v.x, 3);
}

// One view record, the same way round for a save and a load.
void Record(ISerializerStream& stream, ZWQ3EventView& view) {
  SerializeKeyedInt(stream, "m_iId", view.m_iId);
  SerializeKeyedUInt(stream, "m_pGeom", view.m_pGeom);
  SerializeKeyedUInt(stream, "m_pGeom2", view.m_pGeom2);
  Vec3(stream, "m_vPosition", view.m_vPosition);
  SerializeKeyedInt(stream, "m_iBoneId", view.m_iBoneId);
  SerializeKeyedInt(stream, "m_eType", view.m_eType);
  SerializeKeyedFloat(stream, "EventActivateTime", view.EventActivateTime);
  SerializeKeyedFloat(stream, "EventDeactivateTime", view.EventDeactivateTime);
  SerializeKeyedFloat(stream, "m_fCurDist", view.m_fCurDist);
  SerializeKeyedFloat(stream, "m_fAnglePitch", view.m_fAnglePitch);
  SerializeKeyedFloat(stream, "m_fAngleYaw", view.m_fAngleYaw);
  SerializeKeyedFloat(stream, "m_fFov", view.m_fFov);
  SerializeKeyedBool(stream, "m_bSecOverlay", view.m_bSecOverlay);
  stream.SerializeFloatArray(stream.GetKeyId("m_mCamera"), view.m_mCamera.Floats(), 9);
  Vec3(stream, "m_vCamera", view.m_vCamera);
  SerializeKeyedInt(stream, "m_eViewPosition", view.m_eViewPosition);
}

void Rectangles(ISerializerStream& stream, std::int32_t* viewport, std::int32_t* mainView) {
  static const char* const kViewport[4] = {"m_lViewportX0", "m_lViewportY0", "m_lViewportX1", "m_lViewportY1"};
  static const char* const kMain[4] = {"m_lMainViewX0", "m_lMainViewY0", "m_lMainViewX1", "m_lMainViewY1"};
  for (int i = 0; i < 4; ++i) SerializeKeyedInt(stream, kViewport[i], viewport[i]);
  for (int i = 0; i < 4; ++i) SerializeKeyedInt(stream, kMain[i], mainView[i]);
}

}  // namespace wq3eventsave

void ZWQ3CameraEventCameraClass::Save(ISerializerStream* stream) {
  ZWQ3CameraClass::Save(stream);
  if (!eventsave::IsSaveGame(stream)) return;
  using namespace wq3eventsave;
  SerializeKeyedUInt(*stream, "m_pCameraAddAlwaysDrawGeom", m_pCameraAddAlwaysDrawGeom);
  SerializeKeyedInt(*stream, "m_eViewPosition", m_eViewPosition);
  SerializeKeyedInt(*stream, "m_lHiddenCounter", m_lHiddenCounter);
  SerializeKeyedBool(*stream, "m_bHidden", m_bHidden);
  Rectangles(*stream, m_aViewport, m_aMainView);
  SerializeKeyedInt(*stream, "StackSize", m_nStackSize);
  for (int i = 0; i < m_nStackSize; ++i) Record(*stream, m_aStack[i]);
}

void ZWQ3CameraEventCameraClass::Load(ISerializerStream* stream) {
  ZWQ3CameraClass::Load(stream);
  if (!eventsave::IsSaveGame(stream)) return;
  using namespace wq3eventsave;
  SerializeKeyedUInt(*stream, "m_pCameraAddAlwaysDrawGeom", m_pCameraAddAlwaysDrawGeom);
  SerializeKeyedInt(*stream, "m_eViewPosition", m_eViewPosition);
  SerializeKeyedInt(*stream, "m_lHiddenCounter", m_lHiddenCounter);
  SerializeKeyedBool(*stream, "m_bHidden", m_bHidden);
  Rectangles(*stream, m_aViewport, m_aMainView);
  std::int32_t count = 0;
  SerializeKeyedInt(*stream, "StackSize", count);
  if (count < 0 || count > kMaxViews || stream->HasError()) {
    Log("ZWQ3CameraEventCameraClass \"%s\": the saved view stack holds %d views, more than %d; the load fails",
        GetName(), int(count), kMaxViews);
    GetGeomBuffer().MarkLoadDamaged();
    return;
  }
  ZWQ3EventView views[kMaxViews];
  for (int i = 0; i < count; ++i) Record(*stream, views[i]);
  for (int i = 0; i < count; ++i) {
    if (views[i].m_eType < kTopDown || views[i].m_eType > kOrbitOrigin || stream->HasError()) {
      Log("ZWQ3CameraEventCameraClass \"%s\": a saved view has the unknown type %d; the load fails", GetName(),
          int(views[i].m_eType));
      GetGeomBuffer().MarkLoadDamaged();
      return;
    }
  }
  m_nStackSize = 0;
  for (int i = 0; i < count; ++i) Insert(views[i]);
  // The camera's always-draw list is not saved: the on-bone views register their geoms again.
  for (int i = 0; i < m_nStackSize; ++i)
    if (m_aStack[i].m_eType == kOnBone) AddAlwaysDrawGeom(m_aStack[i].m_pGeom);
}

}  // namespace vq
