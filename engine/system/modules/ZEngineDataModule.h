// The scene database as the system interface sees it, and the engine-data module that
// creates it at engine start. The scene layer derives its database from IEngineDataBase and
// registers its module factory; until then a stand-in database with no scene runs the
// frames, so the main loop, the clocks and "AutoExit" work before any scene code exists.
// Objects the factories return are allocated with ZNEW; the system interface frees them
// with ZDelete.
#pragma once

#include <string>

#include "engine/zstdlib/core/ZDllBase.h"

namespace vq {

class IEngineDataBase {
 public:
  virtual ~IEngineDataBase() = default;
  // An empty operation the system interface forwards to (`SceneDatabaseHook`).
  virtual void SceneDatabaseHook() {}
  // Opens the database's scene path at once.
  virtual void ReloadScene() {}
  // Runs the world for one frame.
  virtual void Tick(int arg) = 0;
  virtual void CloseScene() {}
  // True while the game is paused: frame time stands still.
  virtual bool IsPaused() const { return false; }
  // Reopens the current scene at once (after the tick counter wrapped).
  virtual void ReopenCurrentScene() {}
  // True while a scene is loaded; a database that loads no scenes never has one.
  virtual bool IsSceneLoaded() const { return false; }
  // Why the last load failed (the scene, the file, what was wrong); empty after a load that
  // succeeded.
  virtual const std::string& LastLoadError() const;
};

class ZEngineDataModule : public ZDllBase {
 public:
  // Creates the scene database and hands it to the system interface (SetEngineDataBase).
  virtual bool Startup() = 0;
  virtual void Shutdown() {}
};

using ZEngineDataModuleFactory = ZEngineDataModule* (*)();

ZEngineDataModuleFactory SetEngineDataModuleFactory(ZEngineDataModuleFactory factory);
// A new engine-data module from the registered factory (the stand-in when none).
ZEngineDataModule* CreateEngineDataModule();

// The scene layer's class registries are finalised when the system interface is constructed
// (base links, then class numbers, then class ids). The scene layer registers that step;
// until it does, there is nothing to finalise. Returns the previous step.
using ZClassRegistryFinaliser = void (*)();
ZClassRegistryFinaliser SetClassRegistryFinaliser(ZClassRegistryFinaliser finaliser);
// Runs the registered step, if any (the system interface's constructor calls it).
void FinaliseClassRegistries();

// The stand-in database's world tick: the auto-exit check of every world tick (game time
// past "AutoExit" prints "\nAutoExit OK!\n" and requests quit).
void RunAutoExitCheck();

}  // namespace vq
