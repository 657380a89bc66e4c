// ZVelmorActionDestroyDualWeapons (id 0x10000037): dissolves the player's pistol pair of a
// weapon template, keeping its first or its second instance; it ends as it begins.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZVelmorActionDestroyDualWeapons : public ZVelmorAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000037;

  ZVelmorActionDestroyDualWeapons(ZVelmor3* player, ZGEOMREF weaponTemplate, bool keepFirst)
      : ZVelmorAction(kActionId, player), m_rWeaponTemplate(weaponTemplate), m_bKeepFirst(keepFirst) {}

  // The template must be a weapon template (programming error otherwise). Done at once.
  bool Begin() override;
  const char* GetName() const override { return "ZVelmorActionDestroyDualWeapons"; }

  ZGEOMREF m_rWeaponTemplate;
  std::uint8_t m_bKeepFirst;
};

static_assert(sizeof(ZVelmorActionDestroyDualWeapons) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
