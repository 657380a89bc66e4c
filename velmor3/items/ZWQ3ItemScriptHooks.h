// The game's answers to the script natives' item questions: the character framework's answers
// (ZItemScriptHooks), plus what only the game's own items know: the additive flags and the use
// count of a game item, the pickup-lock byte of a game item or container, the animations of
// their models and a game weapon's use animation. Installed at start-up by LinkGameItems, over
// the framework's hooks (which then stay out).
#pragma once

#include "engine/geomsextend/items/ZItemScriptHooks.h"

namespace vq {

class ZWQ3ItemScriptHooks final : public ZItemScriptHooks {
 public:
  // The framework's put-down, then a game item's use count goes back to 0.
  void PutDown(ZGEOM* item, const ZVec3& position) override;
  void ClearGameFlags(ZGEOM* item) override;
  std::int32_t PlayModelAnimation(ZGEOM* item, std::int32_t id, std::uint32_t flags, float startFrame,
                                  float endFrame, float speed) override;
  bool PlayUseAnimation(ZGEOM* weapon) override;
  void SetGameFlag(ZGEOM* item, bool on) override;
  bool GetGameFlag(ZGEOM* item) override;
};

void InstallGameItemScriptHooks();

}  // namespace vq
