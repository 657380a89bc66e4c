// The game-data factory interface and its registration (the game's concrete factory is in
// engine/startup): the scene database asks it for the game's global data object when
// a scene opens and to destroy it when the scene unloads. The game registers one factory
// before the entry point; registering a second is a programming error.
#pragma once

namespace vq {

class ZGameData;  // the game's global data object (its class belongs to the scene layer)

class ZGameDataFactoryBase {
 public:
  virtual ~ZGameDataFactoryBase() = default;
  // Creates the object and publishes it in g_pGameData; a second one while one exists is a
  // programming error. Null when it could not be made.
  virtual ZGameData* CreateGameData() = 0;
  // Destroys the published object, if any, and clears g_pGameData.
  virtual void DestroyGameData() = 0;
};

// Registers the factory; a second registration is a programming error.
void RegisterGameDataFactory(ZGameDataFactoryBase* factory);
// Forgets the registered factory (tests).
void ResetGameDataFactory();

extern ZGameDataFactoryBase* g_pGameDataFactory;
extern ZGameData* g_pGameData;

}  // namespace vq
