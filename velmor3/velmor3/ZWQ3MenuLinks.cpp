/*
 * Carries the menu system's requests to the engine objects behind g_pSys, looked up afresh on each
 * call, so a pause request made while its target is absent does nothing. World and sound pause
 * separately: pausing one leaves the other running.
 */
#include "velmor3/velmor3/ZWQ3MenuLinks.h"

#include "common/basic/ZLog.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/audio/soundengine/ZSoundTrigger.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZSoundModule.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

void ZWQ3MenuLinks::SetWorldPaused(bool paused) {
  auto* database = g_pSys ? dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase()) : nullptr;
  // The pause is a state, not a count: after two pause requests, one resume ends it. Repeated
  // requests stop here, before the log.
  if (!database || database->IsPaused() == paused) return;
  database->SetPaused(paused);
  Log(paused ? "Menu: the world pauses" : "Menu: the world goes on");
}

void ZWQ3MenuLinks::SetSoundPaused(bool paused) {
  ZSoundModule* sound = g_pSys ? g_pSys->GetSoundEngine() : nullptr;
  if (!sound || sound->IsPaused() == paused) return;
  sound->SetPaused(paused, true);
  Log(paused ? "Menu: the sound pauses" : "Menu: the sound goes on");
}

void ZWQ3MenuLinks::SetMusicPaused(const char*, bool, float) {}

void ZWQ3MenuLinks::ReleaseLevelSound(const char*) {}

bool ZWQ3MenuLinks::PlayInterfaceSound(int index) {
  ZSoundTrigger* list = m_Game.GetInterfaceSoundList(ZWQ3GameData::kMenuSoundList);
  if (!list) return false;
  list->Reset();
  // The sound plays while the world's sounds are paused.
  if (ZSoundInstance* sound = list->Play(index)) sound->m_uFlags &= ~std::uint32_t(ZSoundInstance::kPaused);
  list->Reset();
  // True means only that a list is set, even when Play returned no sound for the index.
  return true;
}

bool ZWQ3MenuLinks::IsMouseSwitchOff() const { return g_pSys && g_pSys->m_bWindowMouseInputDisabled; }

}  // namespace vq
