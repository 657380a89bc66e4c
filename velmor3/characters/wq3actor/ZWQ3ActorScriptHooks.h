// The game's answers to the script natives' actor questions: the character framework's answers
// (ZActorScriptHooks), plus the flag word of the game's own actor. Installed at start-up by
// LinkGameCharacters, over the framework's hooks (which then stay out).
#pragma once

#include "engine/geomsextend/actor/ZActorScriptHooks.h"

namespace vq {

class ZWQ3ActorScriptHooks final : public ZActorScriptHooks {
 public:
  void SetGameFlag30(ZGEOM* actor, bool on) override;
};

void InstallGameActorScriptHooks();

}  // namespace vq
