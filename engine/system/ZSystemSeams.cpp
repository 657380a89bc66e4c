// Factories through which higher layers plug their modules into the system interface, and
// the stand-ins used until they do: a headless render module without windows, a silent
// sound engine, an offline online platform and an engine-data module whose database has no
// scene but still runs the per-frame auto-exit check.
#include <cstdio>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/system/ZEngineDataModule.h"
#include "engine/system/ZGameDataFactoryBase.h"
#include "engine/system/ZNetPlatform.h"
#include "engine/system/ZRenderModule.h"
#include "engine/system/ZSoundModule.h"
#include "engine/system/ZSysInterface.h"

namespace vq {

// These pointers start null and own nothing by themselves. RegisterGameDataFactory and
// ResetGameDataFactory below write g_pGameDataFactory; the Create functions return their module to
// the caller and leave these globals alone.
ZRenderModule* g_pRenderModule = nullptr;
ZNetPlatform* g_pNetPlatform = nullptr;
ZGameDataFactoryBase* g_pGameDataFactory = nullptr;
ZGameData* g_pGameData = nullptr;

namespace {

ZRenderModuleFactory s_renderFactory = nullptr;
ZSoundModuleFactory s_soundFactory = nullptr;
ZNetPlatformFactory s_netFactory = nullptr;
ZEngineDataModuleFactory s_engineDataFactory = nullptr;
ZClassRegistryFinaliser s_classRegistryFinaliser = nullptr;

class HeadlessRenderModule final : public ZRenderModule {
 public:
  HeadlessRenderModule() { SetModule(nullptr, "Headless"); }
};

class SilentSoundModule final : public ZDllSoundWintel {
 public:
  SilentSoundModule() { SetModule(nullptr, "Silent"); }
};

class OfflineNetPlatform final : public ZNetPlatform {};

// A database without a scene: every frame only checks the auto-exit time.
class EmptyEngineDataBase final : public IEngineDataBase {
 public:
  void Tick(int) override { RunAutoExitCheck(); }
};

class EmptyEngineDataModule final : public ZEngineDataModule {
 public:
  EmptyEngineDataModule() { SetModule(nullptr, "EngineData"); }
  // Needs the system interface to exist already, since the database is handed to it; without one,
  // startup reports failure and allocates nothing.
  bool Startup() override {
    if (!g_pSys) return false;
    g_pSys->SetEngineDataBase(ZNEW EmptyEngineDataBase());
    return true;
  }
};

}  // namespace

void ZRenderModule::Emergency() {
  if (!g_pSys) return;
  // The link to the next window is read after the current window's Emergency returns, so that call
  // must not destroy its own window.
  for (ZRenderWintel* w = g_pSys->m_pRenderWindows; w; w = w->m_pNext) w->Emergency();
}

ZRenderModuleFactory SetRenderModuleFactory(ZRenderModuleFactory factory) {
  ZRenderModuleFactory previous = s_renderFactory;
  s_renderFactory = factory;
  return previous;
}

ZRenderModule* CreateD3DDll() { return s_renderFactory ? s_renderFactory() : ZNEW HeadlessRenderModule(); }

ZSoundModuleFactory SetSoundModuleFactory(ZSoundModuleFactory factory) {
  ZSoundModuleFactory previous = s_soundFactory;
  s_soundFactory = factory;
  return previous;
}

ZDllSoundWintel* CreateSoundModule() { return s_soundFactory ? s_soundFactory() : ZNEW SilentSoundModule(); }

ZNetPlatformFactory SetNetPlatformFactory(ZNetPlatformFactory factory) {
  ZNetPlatformFactory previous = s_netFactory;
  s_netFactory = factory;
  return previous;
}

ZNetPlatform* CreateNetPlatform() { return s_netFactory ? s_netFactory() : new OfflineNetPlatform(); }

ZEngineDataModuleFactory SetEngineDataModuleFactory(ZEngineDataModuleFactory factory) {
  ZEngineDataModuleFactory previous = s_engineDataFactory;
  s_engineDataFactory = factory;
  return previous;
}

ZEngineDataModule* CreateEngineDataModule() {
  return s_engineDataFactory ? s_engineDataFactory() : ZNEW EmptyEngineDataModule();
}

ZClassRegistryFinaliser SetClassRegistryFinaliser(ZClassRegistryFinaliser finaliser) {
  ZClassRegistryFinaliser previous = s_classRegistryFinaliser;
  s_classRegistryFinaliser = finaliser;
  return previous;
}

// Without a finaliser this does nothing. The pointer is kept after the call, so calling again runs
// the finaliser again.
void FinaliseClassRegistries() {
  if (s_classRegistryFinaliser) s_classRegistryFinaliser();
}

void RunAutoExitCheck() {
  ZSysInterface* sys = g_pSys;
  if (!sys || sys->m_fAutoExit == 0.0f) return;
  // The limit is scaled by 1024 to compare it with game ticks: a limit of 2.5 becomes 2560, and
  // the first check that sees tick 2561 or later quits.
  if (static_cast<std::int32_t>(sys->m_fAutoExit * 1024.0f) < sys->GameTicks()) {
    std::fputs("\nAutoExit OK!\n", stdout);
    std::fflush(stdout);
    // Zero means no limit, so clearing it before the quit request makes later ticks return early,
    // and the message and the request happen once.
    sys->m_fAutoExit = 0.0f;
    sys->RequestQuit();
  }
}

void RegisterGameDataFactory(ZGameDataFactoryBase* factory) {
  // A second registration is only accepted after ResetGameDataFactory has cleared the first.
  VQ_ASSERT_MSG(g_pGameDataFactory == nullptr, "game-data factory registered twice");
  g_pGameDataFactory = factory;
}

void ResetGameDataFactory() { g_pGameDataFactory = nullptr; }

}  // namespace vq
