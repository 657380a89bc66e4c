/*
 * Keeps the installed animation hooks as an unowned pointer; while it is null, callers share an
 * object with the base class's answers.
 */
#include "engine/geomsbase/services/ZAnimationHooks.h"

namespace vq {

static ZAnimationHooks s_NoAnimationHooks;
static ZAnimationHooks* s_pAnimationHooks = nullptr;

ZAnimationHooks* SetAnimationHooks(ZAnimationHooks* hooks) {
  ZAnimationHooks* previous = s_pAnimationHooks;
  s_pAnimationHooks = hooks;
  return previous;
}

ZAnimationHooks& GetAnimationHooks() { return s_pAnimationHooks ? *s_pAnimationHooks : s_NoAnimationHooks; }

}  // namespace vq
