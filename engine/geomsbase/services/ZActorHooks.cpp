/*
 * Holds one pointer to the installed actor hooks, which it does not own, and falls back to a
 * do-nothing object while it is null.
 */
#include "engine/geomsbase/services/ZActorHooks.h"

namespace vq {

namespace actorhooks {
ZActorHooks s_NoActorHooks;
ZActorHooks* s_pActorHooks = nullptr;
}  // namespace actorhooks

ZActorHooks* SetActorHooks(ZActorHooks* hooks) {
  ZActorHooks* previous = actorhooks::s_pActorHooks;
  actorhooks::s_pActorHooks = hooks;
  return previous;
}

ZActorHooks& GetActorHooks() {
  return actorhooks::s_pActorHooks ? *actorhooks::s_pActorHooks : actorhooks::s_NoActorHooks;
}

}  // namespace vq
