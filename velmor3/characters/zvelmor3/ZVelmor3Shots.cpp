// The player's side of his own shots: a weapon he holds tells him after each shot
// ("WeaponFired", sent by the weapon to its holder), and the weapons control answers it.
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

bool ZVelmor3::HandleMessage(std::uint32_t message, std::uint32_t data, ZGEOM* sender) {
  if (sender && sender->IsKindOf<ZItemWeapon>()) {
    // Only a weapon in his hands is his shot; one he let go of fires for nobody.
    auto* weapon = static_cast<ZItemWeapon*>(sender);
    const std::uint16_t fired = weapon->GetWeaponFiredMessage();
    if (fired != 0 && (message & 0xFFFFu) == fired &&
        (weapon == GetRightHandWeapon() || weapon == GetLeftHandWeapon())) {
      const ZGEOMREF self = GetRefFromGeom(this);
      OnShotFired(weapon);
      if (GetGeomFromRef(self) != this) return false;
    }
  }
  return ZPlayer::HandleMessage(message, data, sender);
}

}  // namespace vq
