// The game's game-data factory: registered before the entry point, it makes the game data
// object the scene database asks for when a scene opens and destroys it when the scene
// unloads. The game supplies the object's construction through SetGameDataConstructor;
// until it does, no game data object is made (CreateGameData returns null).
#pragma once

#include "engine/system/modules/ZGameDataFactoryBase.h"

namespace vq {

class ZGameDataFactory final : public ZGameDataFactoryBase {
 public:
  ZGameData* CreateGameData() override;
  void DestroyGameData() override;
};

using ZGameDataCreateFn = ZGameData* (*)();
using ZGameDataDestroyFn = void (*)(ZGameData* data);
void SetGameDataConstructor(ZGameDataCreateFn create, ZGameDataDestroyFn destroy);
// True once the game supplied its construction.
bool HasGameDataConstructor();

// The factory instance registered at static initialisation.
ZGameDataFactory& GetGameDataFactory();

}  // namespace vq
