// The engine-data module: created by the system interface when the engine starts, it makes
// the scene database with the scene to open first (the current scene path, else the default
// scene) and hands it to the system interface, which owns it from then on.
#pragma once

#include "engine/system/modules/ZEngineDataModule.h"

namespace vq {

class ZEngineDataDll final : public ZEngineDataModule {
 public:
  ZEngineDataDll();
  bool Startup() override;
  void Shutdown() override;
};

// Registers the module's factory with the system interface (once, at program start).
void RegisterEngineDataModule();

}  // namespace vq
