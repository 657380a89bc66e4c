// Script natives that send a geom a named message and read its answer from the record sent.
// A ref that does not resolve sends nothing and answers the neutral result.
#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/ScriptInterfaces/natives/ZScriptNativeRefs.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq::scriptnatives {

namespace nativesmessages {

// The name is registered at every call, as the scene may have been made since the last.
template <class Record>
void SendRecord(ZGEOM& geom, const char* name, const ZMessagePayload<Record>& payload) {
  const std::uint16_t message = GetSceneServices().RegisterMessageName(name);
  geom.HandleMessage(message, payload.Handle(), nullptr);
}

}  // namespace nativesmessages

using namespace nativesmessages;

std::int32_t SendFriskAccessDenied(Ref geom, std::int32_t value) {
  ZGEOM* g = ResolveNativeRef(geom);
  if (!g) return 0;
  ZFriskAccessDeniedRecord record;
  record.value = value;
  ZMessagePayload<ZFriskAccessDeniedRecord> payload(record);
  SendRecord(*g, "FriskAccessDenied", payload);
  return ZMessagePayload<ZFriskAccessDeniedRecord>::Resolve(payload.Handle())->result;
}

std::int32_t QueryDoorStatus(Ref geom) {
  ZGEOM* g = ResolveNativeRef(geom);
  if (!g) return -1;
  ZMessagePayload<ZDoorStatusRecord> payload(ZDoorStatusRecord{});
  SendRecord(*g, "DoorStatus", payload);
  return ZMessagePayload<ZDoorStatusRecord>::Resolve(payload.Handle())->status;
}

bool PhysicsRelease(Ref geom, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  ZGEOM* g = ResolveNativeRef(geom);
  if (!g) return false;
  ZPhysicsReleaseRecord record;
  record.a = a;
  record.b = b;
  record.c = c;
  record.d = d;
  ZMessagePayload<ZPhysicsReleaseRecord> payload(record);
  SendRecord(*g, "Release", payload);
  return true;
}

bool PhysicsSetVelocity(Ref geom, float ax, float ay, float az, float vx, float vy, float vz) {
  ZGEOM* g = ResolveNativeRef(geom);
  if (!g) return false;
  ZPhysicsVelocityRecord record;
  ZMat3::SetIdentity(record.rotation);
  ZMat3::RotateEuler(record.rotation,
                     ZVec3{ax * kNativeDegreesToRadians, ay * kNativeDegreesToRadians, az * kNativeDegreesToRadians});
  record.velocity = ZVec3{vx, vy, vz};
  ZMessagePayload<ZPhysicsVelocityRecord> payload(record);
  SendRecord(*g, "SetVelocity", payload);
  return true;
}

}  // namespace vq::scriptnatives
