// The character and item framework's answers to what projectiles ask: a weapon item's
// template, its sound list, its damage at a distance (from the loaded ammunition) and its impact
// force there, and the volume of a linked object's bone. Everything else keeps the base's answer (no characters, crowd or light
// switches) until the game's side exists. The start-up installs it for the run.
#pragma once

#include "engine/eventsbase/projectiles/ZProjectileLinks.h"

namespace vq {

class ZWeaponProjectileLinks final : public IProjectileLinks {
 public:
  // The ZItemWeapon's template; 0 for anything else.
  ZGEOMREF GetWeaponTemplate(ZGEOM* weapon) const override;
  // The ZItemTemplateWeapon's m_SoundList; 0 for anything else.
  std::uint32_t GetWeaponSoundList(ZGEOM* weaponTemplate) const override;
  // ZItemTemplateWeapon::GetDamageAtDistance for a weapon item with a template; false
  // otherwise.
  bool GetWeaponDamage(ZGEOM* weapon, float distance, float& damage) const override;
  // ZItemTemplateWeapon::GetImpactForceAtDistance for a weapon item with a template; false
  // otherwise.
  bool GetWeaponImpactForce(ZGEOM* weapon, float distance, float& force) const override;
  // The volume of the linked object's bone at a standard channel; 0 when it has none.
  float GetBoneVolume(ZGEOM* character, int channel) const override;
};

}  // namespace vq
