/*
 * Splits up the player's dual-wield pair of one weapon template. All the work happens inside
 * Begin, which returns false on success and on refusal alike, so no callback or later update is
 * involved.
 */
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionDestroyDualWeapons.h"

#include "common/basic/ZAssert.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

bool ZVelmorActionDestroyDualWeapons::Begin() {
  ZGEOM* templ = GetGeomFromRef(m_rWeaponTemplate);
  VQ_ASSERT_MSG(templ && templ->IsKindOf<ZItemTemplateWeapon>(),
                "ZVelmorActionDestroyDualWeapons: the template is no weapon template");
  if (!templ || !templ->IsKindOf<ZItemTemplateWeapon>() || !m_pPlayer) return false;
  m_pPlayer->DetachDualWeaponPair(m_rWeaponTemplate, m_bKeepFirst != 0);
  return false;
}

}  // namespace vq
