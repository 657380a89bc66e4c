// The character framework's answers to object actions (IActionUsers): a controlled IK object
// decides itself whether the player can use an action now and carries actions out itself,
// through ZCTRLIKLNKOBJ::CanUseGeomAction (the action's event handle and three zeros) and
// ZCTRLIKLNKOBJ::UseGeomAction (the handle). A geom that is no controlled IK object can use
// nothing and carries nothing out.
#pragma once

#include "engine/eventsbase/actions/ZActionUsers.h"

namespace vq {

class ZCharacterActionUsers final : public IActionUsers {
 public:
  bool CanUseGeomAction(ZGEOM* player, ZEVENTREF action) override;
  void UseGeomAction(ZGEOM* character, ZEVENTREF action) override;
};

// Installs the framework's answers for the program's life; start-up calls it once.
void InstallCharacterActionUsers();

}  // namespace vq
