/*
 * Answers projectile queries by checking the class of the given geom, casting it and passing the
 * question to the weapon template or linked object. The three queries that take a weapon item
 * share one helper that steps from item to template. No state is kept between calls.
 */
#include "engine/geomsextend/items/ZWeaponProjectileLinks.h"

#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"

namespace vq {

// The weapon item's template, or null.
static ZItemTemplateWeapon* WeaponTemplateOf(ZGEOM* weapon) {
  return weapon && weapon->IsKindOf<ZItemWeapon>() ? static_cast<ZItemWeapon*>(weapon)->GetWeaponTemplate() : nullptr;
}

ZGEOMREF ZWeaponProjectileLinks::GetWeaponTemplate(ZGEOM* weapon) const {
  ZItemTemplateWeapon* templ = WeaponTemplateOf(weapon);
  return templ ? GetRefFromGeom(templ) : 0;
}

std::uint32_t ZWeaponProjectileLinks::GetWeaponSoundList(ZGEOM* weaponTemplate) const {
  return weaponTemplate && weaponTemplate->IsKindOf<ZItemTemplateWeapon>()
             ? static_cast<ZItemTemplateWeapon*>(weaponTemplate)->m_SoundList
             : 0;
}

bool ZWeaponProjectileLinks::GetWeaponDamage(ZGEOM* weapon, float distance, float& damage) const {
  ZItemTemplateWeapon* templ = WeaponTemplateOf(weapon);
  // On false, damage keeps whatever the caller had in it. Past this check the cast below holds,
  // because the helper finds a template only for a ZItemWeapon.
  if (!templ) return false;
  damage = templ->GetDamageAtDistance(static_cast<ZItemWeapon*>(weapon), distance);
  return true;
}

bool ZWeaponProjectileLinks::GetWeaponImpactForce(ZGEOM* weapon, float distance, float& force) const {
  ZItemTemplateWeapon* templ = WeaponTemplateOf(weapon);
  if (!templ) return false;
  force = templ->GetImpactForceAtDistance(distance);
  return true;
}

float ZWeaponProjectileLinks::GetBoneVolume(ZGEOM* character, int channel) const {
  if (!character || !character->IsKindOf<ZLNKOBJ>()) return 0.0f;
  auto* body = static_cast<ZLNKOBJ*>(character);
  const int bone = body->GetChannelBone(channel);
  // Bone 0 is a valid index; only a negative one means no bone.
  return bone >= 0 ? body->GetBoneVolume(bone) : 0.0f;
}

}  // namespace vq
