/*
 * Hands the script side one static hook object, which passes a flag change on to a ZWQ3Actor and
 * ignores a null or other geom.
 */
#include "velmor3/characters/wq3actor/ZWQ3ActorScriptHooks.h"

#include "velmor3/characters/wq3actor/ZWQ3Actor.h"

namespace vq {

namespace wq3actorhooks {
ZWQ3ActorScriptHooks s_GameActorHooks;
}  // namespace wq3actorhooks

void InstallGameActorScriptHooks() { SetActorHooks(&wq3actorhooks::s_GameActorHooks); }

void ZWQ3ActorScriptHooks::SetGameFlag30(ZGEOM* geom, bool on) {
  if (geom && geom->IsKindOf<ZWQ3Actor>()) static_cast<ZWQ3Actor*>(geom)->SetGameFlag30(on);
}

}  // namespace vq
