// Factories through which higher layers plug their modules into the system interface (the
// default module of each kind, and render and sound modules under the names "DrawDll" and
// "SoundDll" select), and the stand-ins used until they do: a headless render module
// without windows, a silent sound engine, an offline online platform and an engine-data
// module whose database has no scene but still runs the per-frame auto-exit check.
#include <cstdio>
#include <string>
#include <vector>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/system/modules/ZEngineDataModule.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/system/modules/ZNetPlatform.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/system/modules/ZSoundModule.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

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

const char kHeadlessName[] = "Headless";
const char kSilentName[] = "Silent";

class HeadlessRenderModule final : public ZRenderModule {
 public:
  HeadlessRenderModule() { SetModule(nullptr, kHeadlessName); }
};

// Nothing is heard: a video's sound is taken and dropped like every other sound.
class SilentSoundModule final : public ZSoundModule {
 public:
  SilentSoundModule() { SetModule(nullptr, kSilentName); }
  bool BeginMovieSound(int rate, int channels, int volume) override {
    (void)volume;
    // Each Begin overwrites the flag, so a refused one also closes a stream opened before. A rate
    // of 44100 with 2 channels opens; a rate of 0 or 3 channels does not.
    m_bMovieOpen = rate > 0 && (channels == 1 || channels == 2);
    return m_bMovieOpen;
  }
  bool QueueMovieSound(const std::int16_t* samples, std::size_t count) override {
    // An empty block may come with a null pointer; a null pointer with a count above 0 is refused.
    return m_bMovieOpen && (samples || count == 0);
  }
  void EndMovieSound() override { m_bMovieOpen = false; }

 private:
  bool m_bMovieOpen = false;
};

class OfflineNetPlatform final : public ZNetPlatform {};

// Named factories of one kind of module.
template <class Factory>
struct NamedModules {
  std::vector<std::pair<std::string, Factory>> entries;

  // Linear, case-blind search that answers null for an unknown name. Null can stand for that
  // because Add refuses null factories.
  Factory Find(const char* name) const {
    for (const auto& [entry, factory] : entries)
      if (CompareNoCase(entry.c_str(), name) == 0) return factory;
    return nullptr;
  }
  bool Add(const char* kind, const char* builtIn, const char* name, Factory factory) {
    // The null and empty tests come first because the comparisons read the name. The built-in name
    // is refused here since the lookups answer it themselves before searching the table. The first
    // registration of a name wins.
    if (!name || !*name || !factory || CompareNoCase(name, builtIn) == 0 || Find(name)) {
      Log("System: the %s module name \"%s\" is empty or taken; not registered", kind, name ? name : "");
      return false;
    }
    // The entry holds its own copy of the name, so the caller's text need not outlive the call.
    entries.emplace_back(name, factory);
    return true;
  }
};

// A local static is constructed on the first call, so a registration made during another file's
// static initialisation still finds a ready table.
NamedModules<ZRenderModuleFactory>& RenderModules() {
  static NamedModules<ZRenderModuleFactory> modules;
  return modules;
}

NamedModules<ZSoundModuleFactory>& SoundModules() {
  static NamedModules<ZSoundModuleFactory> modules;
  return modules;
}

// A database without a scene: every frame only checks the auto-exit time.
class EmptyEngineDataBase final : public IEngineDataBase {
 public:
  void Tick(int) override { RunAutoExitCheck(); }
};

class EmptyEngineDataModule final : public ZEngineDataModule {
 public:
  EmptyEngineDataModule() { SetModule(nullptr, "EngineData"); }
  bool Startup() override {
    if (!g_pSys) return false;
    g_pSys->SetEngineDataBase(ZNEW EmptyEngineDataBase());
    return true;
  }
};

}  // namespace

const std::string& IEngineDataBase::LastLoadError() const {
  static const std::string kNoScenes = "this scene database loads no scenes";
  return kNoScenes;
}

void ZRenderModule::Emergency() {
  if (!g_pSys) return;
  // Goes from the top renderer, the newest, down the m_pBelow links. The walk itself allocates
  // nothing and takes no lock, as the fatal-fault path demands.
  for (ZRenderStackEntry* w = g_pSys->m_pRenderTop; w; w = w->m_pBelow) w->Emergency();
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

ZSoundModule* CreateSoundModule() { return s_soundFactory ? s_soundFactory() : ZNEW SilentSoundModule(); }

bool RegisterRenderModule(const char* name, ZRenderModuleFactory factory) {
  return RenderModules().Add("render", kHeadlessName, name, factory);
}

bool IsRenderModuleName(const char* name) {
  // The built-in name needs its own test because Add keeps it out of the table.
  return !name || !*name || CompareNoCase(name, kHeadlessName) == 0 || RenderModules().Find(name);
}

ZRenderModule* CreateRenderModule(const char* name) {
  if (!name || !*name) return CreateD3DDll();
  if (CompareNoCase(name, kHeadlessName) == 0) return ZNEW HeadlessRenderModule();
  ZRenderModuleFactory factory = RenderModules().Find(name);
  return factory ? factory() : nullptr;
}

bool RegisterSoundModule(const char* name, ZSoundModuleFactory factory) {
  return SoundModules().Add("sound", kSilentName, name, factory);
}

bool IsSoundModuleName(const char* name) {
  return !name || !*name || CompareNoCase(name, kSilentName) == 0 || SoundModules().Find(name);
}

ZSoundModule* CreateSoundModule(const char* name) {
  // This calls the overload without arguments, which uses the default factory; a named module
  // bypasses it.
  if (!name || !*name) return CreateSoundModule();
  if (CompareNoCase(name, kSilentName) == 0) return ZNEW SilentSoundModule();
  ZSoundModuleFactory factory = SoundModules().Find(name);
  return factory ? factory() : nullptr;
}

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

void FinaliseClassRegistries() {
  if (s_classRegistryFinaliser) s_classRegistryFinaliser();
}

void RunAutoExitCheck() {
  ZSysInterface* sys = g_pSys;
  // Zero means no auto-exit is set.
  if (!sys || sys->m_fAutoExit == 0.0f) return;
  // The setting is scaled by 1024 to compare it with game ticks: 2.5 becomes 2560, and the exit
  // comes at the first check that sees 2561 or more.
  if (static_cast<std::int32_t>(sys->m_fAutoExit * 1024.0f) < sys->GameTicks()) {
    std::fputs("\nAutoExit OK!\n", stdout);
    std::fflush(stdout);
    // Cleared so that later frames before the quit takes effect neither print nor request it
    // again.
    sys->m_fAutoExit = 0.0f;
    sys->RequestQuit();
  }
}

void RegisterGameDataFactory(ZGameDataFactoryBase* factory) {
  // A second factory needs ResetGameDataFactory first; the assertion requires the slot to be
  // empty.
  VQ_ASSERT_MSG(g_pGameDataFactory == nullptr, "game-data factory registered twice");
  g_pGameDataFactory = factory;
}

void ResetGameDataFactory() { g_pGameDataFactory = nullptr; }

}  // namespace vq
