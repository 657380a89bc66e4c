// Script natives over rooms: the room a geom belongs to, and the state and block word level
// scripts keep on a room. A ref that does not resolve, or a geom of the wrong class, answers
// the neutral result.
#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/ScriptInterfaces/natives/ZScriptNativeRefs.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZROOM.h"

namespace vq::scriptnatives {

namespace nativesrooms {

ZROOM* RoomOfGeom(Ref ref) {
  const ZGEOM* geom = ResolveNativeRef(ref);
  return geom ? geom->GetBaseGeom()->GetRoom() : nullptr;
}

ZROOM* ResolveRoom(Ref ref) {
  ZGEOM* geom = ResolveNativeRef(ref);
  return geom && geom->IsKindOf<ZROOM>() ? static_cast<ZROOM*>(geom) : nullptr;
}

}  // namespace nativesrooms

Ref GeomGetRoom(Ref geom) {
  const ZROOM* room = nativesrooms::RoomOfGeom(geom);
  return room ? GetRefFromGeom(room) : 0;
}

std::int32_t GeomGetRoomValue(Ref /*ignored*/, Ref geom) {
  const ZROOM* room = nativesrooms::RoomOfGeom(geom);
  std::int32_t value = 0;
  return room && room->GetRoomBlockWord(value) ? value : 0;
}

bool RoomSetValue(Ref room, std::int32_t value) {
  ZROOM* r = nativesrooms::ResolveRoom(room);
  if (!r) return false;
  r->m_lScriptState = value;
  return true;
}

std::int32_t RoomGetValue(Ref room) {
  const ZROOM* r = nativesrooms::ResolveRoom(room);
  return r ? r->m_lScriptState : -1;
}

bool GeomRoomFlagIs1(Ref geom) {
  const ZROOM* room = nativesrooms::RoomOfGeom(geom);
  return room && room->m_lScriptState == 1;
}

}  // namespace vq::scriptnatives
