/*
 * Keeps one pointer to the installed hooks and falls back to a shared default object, so callers
 * need no null test.
 */
#include "engine/geomsbase/services/ZVehicleHooks.h"

namespace vq {

static ZVehicleHooks s_NoVehicleHooks;
static ZVehicleHooks* s_pVehicleHooks = nullptr;

ZVehicleHooks* SetVehicleHooks(ZVehicleHooks* hooks) {
  ZVehicleHooks* previous = s_pVehicleHooks;
  s_pVehicleHooks = hooks;
  return previous;
}

ZVehicleHooks& GetVehicleHooks() { return s_pVehicleHooks ? *s_pVehicleHooks : s_NoVehicleHooks; }

}  // namespace vq
