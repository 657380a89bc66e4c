// What object actions ask of the characters that use them. The kinds are told by the geom
// class registry, by class name, so this layer needs no code of the character framework:
// a character that can stand in an object's range is a "ZIKLNKOBJ", the player a "ZPlayer", a
// character that carries actions out itself a "ZCTRLIKLNKOBJ", an item a "ZItem" (a name that
// is not registered answers false).
//
// The two decisions a character makes itself come through IActionUsers, which the character
// framework installs: whether the player can use an action now, and carrying an action out.
// The action is passed as its event handle. Without an installed one no player can use an
// action and nobody carries one out.
#pragma once

#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

class ZGEOM;

class IActionUsers {
 public:
  virtual ~IActionUsers() = default;
  // The player's own test (ZCTRLIKLNKOBJ::CanUseGeomAction with the action and three zeros).
  virtual bool CanUseGeomAction(ZGEOM* player, ZEVENTREF action) = 0;
  // A controlled character carries the action out (ZCTRLIKLNKOBJ::UseGeomAction).
  virtual void UseGeomAction(ZGEOM* character, ZEVENTREF action) = 0;
};

// Installs (or with null removes) the users' answers; returns the previous ones.
IActionUsers* SetActionUsers(IActionUsers* users);
IActionUsers* GetActionUsers();

namespace actionusers {

// The kinds the actions ask about, by the name of their class.
enum class ActionClass { kCharacter, kPlayer, kControlled, kItem };

// Whether the geom is of one of the kinds above or derives from it; the class is looked up
// once the registry is final.
bool IsOfClass(const ZGEOM* geom, ActionClass which);
inline bool IsCharacter(const ZGEOM* geom) { return IsOfClass(geom, ActionClass::kCharacter); }
inline bool IsPlayer(const ZGEOM* geom) { return IsOfClass(geom, ActionClass::kPlayer); }
inline bool IsControlled(const ZGEOM* geom) { return IsOfClass(geom, ActionClass::kControlled); }
inline bool IsItem(const ZGEOM* geom) { return IsOfClass(geom, ActionClass::kItem); }

}  // namespace actionusers

}  // namespace vq
