/*
 * Keeps one pointer to the installed item hooks, not owned here, with a static default object
 * standing in for null.
 */
#include "engine/geomsbase/services/ZItemHooks.h"

namespace vq {

static ZItemHooks s_NoItemHooks;
static ZItemHooks* s_pItemHooks = nullptr;

ZItemHooks* SetItemHooks(ZItemHooks* hooks) {
  ZItemHooks* previous = s_pItemHooks;
  s_pItemHooks = hooks;
  return previous;
}

ZItemHooks& GetItemHooks() { return s_pItemHooks ? *s_pItemHooks : s_NoItemHooks; }

}  // namespace vq
