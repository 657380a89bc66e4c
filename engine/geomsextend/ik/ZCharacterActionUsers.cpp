/*
 * Passes object actions on to the character that is to perform them, after checking that the geom
 * is of the controlled kind. Null and other geoms are answered with false or ignored.
 */
#include "engine/geomsextend/ik/ZCharacterActionUsers.h"

#include "engine/geomsextend/ik/ZCTRLIKLNKOBJ.h"

namespace vq {

namespace {
ZCTRLIKLNKOBJ* AsControlled(ZGEOM* geom) {
  return geom && geom->IsKindOf<ZCTRLIKLNKOBJ>() ? static_cast<ZCTRLIKLNKOBJ*>(geom) : nullptr;
}
}  // namespace

bool ZCharacterActionUsers::CanUseGeomAction(ZGEOM* player, ZEVENTREF action) {
  ZCTRLIKLNKOBJ* character = AsControlled(player);
  return character && character->CanUseGeomAction(action, 0, 0, 0);
}

void ZCharacterActionUsers::UseGeomAction(ZGEOM* character, ZEVENTREF action) {
  if (ZCTRLIKLNKOBJ* controlled = AsControlled(character)) controlled->UseGeomAction(action);
}

void InstallCharacterActionUsers() {
  // Static because only its address is handed over, so it must outlive this call.
  static ZCharacterActionUsers users;
  SetActionUsers(&users);
}

}  // namespace vq
