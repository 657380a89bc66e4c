#include "engine/zwindows/xmlinterface/system/IMenuSystemLinks.h"

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZSoundModule.h"

namespace vq {

namespace {

// What the engine itself offers: the scene database's pause flag, the sound engine module's
// pause and the system's no-mouse switch. Music, interface sounds and the cursor value belong
// to the game; without its links they are left alone.
class ZEngineMenuLinks final : public IMenuSystemLinks {
 public:
  void SetWorldPaused(bool paused) override {
    if (auto* database = g_pSys ? dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase()) : nullptr)
      database->SetPaused(paused);
  }
  void SetSoundPaused(bool paused) override {
    if (ZSoundModule* sound = g_pSys ? g_pSys->GetSoundEngine() : nullptr) sound->SetPaused(paused, true);
  }
  void SetMusicPaused(const char*, bool, float) override {}
  void ReleaseLevelSound(const char*) override {}
  bool PlayInterfaceSound(int) override { return false; }
  void SetCursorValue(float) override {}
  bool IsMouseSwitchOff() const override { return g_pSys && g_pSys->m_bWindowMouseInputDisabled; }
};

ZEngineMenuLinks g_EngineMenuLinks;
IMenuSystemLinks* g_pMenuSystemLinks = nullptr;

}  // namespace

IMenuSystemLinks* SetMenuSystemLinks(IMenuSystemLinks* links) {
  IMenuSystemLinks* previous = g_pMenuSystemLinks;
  g_pMenuSystemLinks = links;
  return previous;
}

IMenuSystemLinks* FindMenuSystemLinks() { return g_pMenuSystemLinks ? g_pMenuSystemLinks : &g_EngineMenuLinks; }

}  // namespace vq
