// The item framework's answers to the script natives' item questions (ZItemHooks): holders and
// states of ZItem geoms. Installed when the first item is made (an installed set stays).
#pragma once

#include "engine/geomsbase/services/ZItemHooks.h"

namespace vq {

class ZItemScriptHooks final : public ZItemHooks {
 public:
  bool SetHolder(ZGEOM* holder, ZGEOM* item) override;
  std::uint32_t GetHolder(ZGEOM* item) override;
  // A state that is not one ITEMSTATE bit, or one a weapon does not take (IS_ACTIVATE2,
  // IS_LASTITEM), is logged and ignored: it comes from a level's script.
  void SetState(ZGEOM* item, std::int32_t state) override;
  std::int32_t GetState(ZGEOM* item) override;
};

void InstallItemScriptHooks();

}  // namespace vq
