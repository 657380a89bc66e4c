/*
 * Drops a repeated ammunition pair: after 12/3, another 12/3 returns early, while 11/3 is stored
 * and logged.
 */
#include "velmor3/gui/ZOSD.h"

#include "common/basic/ZLog.h"

namespace vq {

void ZOSD::SetAmmo(std::int32_t magazine, std::int32_t clips) {
  if (m_bAmmoShown && magazine == m_nAmmoMagazine && clips == m_nAmmoClips) return;
  m_nAmmoMagazine = magazine;
  m_nAmmoClips = clips;
  m_bAmmoShown = true;
  Log("HUD: ammunition %d/%d\n", int(magazine), int(clips));
}

}  // namespace vq
