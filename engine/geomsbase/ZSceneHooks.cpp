/*
 * Holds the installed scene hooks, with a default object standing in, so GetSceneHooks returns a
 * usable reference when none are set.
 */
#include "engine/geomsbase/ZSceneHooks.h"

namespace vq {

static ZSceneHooks s_NoHooks;
static ZSceneHooks* s_pSceneHooks = nullptr;

ZSceneHooks* SetSceneHooks(ZSceneHooks* hooks) {
  ZSceneHooks* previous = s_pSceneHooks;
  s_pSceneHooks = hooks;
  return previous;
}

ZSceneHooks& GetSceneHooks() { return s_pSceneHooks ? *s_pSceneHooks : s_NoHooks; }

}  // namespace vq
