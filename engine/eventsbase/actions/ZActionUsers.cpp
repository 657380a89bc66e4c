#include "engine/eventsbase/actions/ZActionUsers.h"

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZGEOM.h"

namespace vq {

namespace {
IActionUsers* g_pActionUsers = nullptr;
}  // namespace

IActionUsers* SetActionUsers(IActionUsers* users) {
  IActionUsers* previous = g_pActionUsers;
  g_pActionUsers = users;
  return previous;
}

IActionUsers* GetActionUsers() { return g_pActionUsers; }

namespace actionusers {

bool IsOfClass(const ZGEOM* geom, const char* className) {
  if (!geom) return false;
  const ZGeomClassEntry* entry = FindGeomClassByName(GetGeomClassRegistry(), className);
  return entry && entry->registered && geom->IsKindOf(entry);
}

}  // namespace actionusers

}  // namespace vq
