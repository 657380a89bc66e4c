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

namespace {

// The entries of the kinds, found by name once the registry is final (entries never move,
// and no class joins a final registry): the tests run for every evaluated object.
struct ActionClassSlot {
  const char* name;
  const ZGeomClassEntry* entry = nullptr;
  bool found = false;
};
ActionClassSlot g_ActionClassSlots[] = {{"ZIKLNKOBJ"}, {"ZPlayer"}, {"ZCTRLIKLNKOBJ"}, {"ZItem"}};

}  // namespace

bool IsOfClass(const ZGEOM* geom, ActionClass which) {
  if (!geom) return false;
  ActionClassSlot& slot = g_ActionClassSlots[int(which)];
  if (!slot.found) {
    const ZGeomClassRegistry& registry = GetGeomClassRegistry();
    slot.entry = FindGeomClassByName(registry, slot.name);
    if (slot.entry && !slot.entry->registered) slot.entry = nullptr;
    slot.found = registry.finalised;
  }
  return slot.entry && geom->IsKindOf(slot.entry);
}

}  // namespace actionusers

}  // namespace vq
