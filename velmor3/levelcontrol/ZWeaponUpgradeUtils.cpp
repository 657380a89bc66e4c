/*
 * Scans an inventory entry's upgrade bits upward from a per-instance cursor, handing out one id
 * per call.
 */
#include "velmor3/levelcontrol/ZWeaponUpgradeUtils.h"

#include "velmor3/levelcontrol/ZProfileData.h"

namespace vq {

bool ZWeaponUpgradeUtils::NextEquippedUpgrade(std::int32_t weaponType, std::int32_t& id, bool restart) {
  if (restart) m_nCursor = 0;
  ZProfileData::InventoryEntry entry;
  if (!ZProfileData::FindItem(weaponType, &entry)) return false;
  // Bit n stands for upgrade id n, so id 33 is bit 1 of upgrades[1].
  const std::uint64_t equipped = std::uint64_t(entry.upgrades[0]) | std::uint64_t(entry.upgrades[1]) << 32;
  for (std::int32_t next = m_nCursor + 1; next <= kLastUpgrade; ++next) {
    if ((equipped >> next & 1u) == 0) continue;
    m_nCursor = id = next;
    return true;
  }
  // Leaves `id` as the caller passed it.
  return false;
}

}  // namespace vq
