// ZWeaponUpgradeUtils: reads a weapon's upgrades from the profile's inventory. The least of it:
// the walk over the upgrades the profile has equipped on a weapon type, upgrade ids 1 to
// kLastUpgrade in rising order, each an instance's own walk.
#pragma once

#include <cstdint>

namespace vq {

class ZWeaponUpgradeUtils {
 public:
  static constexpr std::int32_t kLastUpgrade = 46;

  // The next equipped upgrade of the profile's entry of `weaponType` above the walk's last one
  // (`restart`: from the start) into `id`; false when none is left or the profile holds no
  // entry of the type.
  bool NextEquippedUpgrade(std::int32_t weaponType, std::int32_t& id, bool restart);

 private:
  std::int32_t m_nCursor = 0;  // the last id handed out; 0 before the first
};

}  // namespace vq
