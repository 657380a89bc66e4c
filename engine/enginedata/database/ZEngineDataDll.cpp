/*
 * Ties the scene database to the module's lifetime: Startup makes one for the system interface's
 * default scene and hands it over, Shutdown puts null in its place, and without g_pSys Startup
 * fails.
 */
#include "engine/enginedata/database/ZEngineDataDll.h"

#include "common/basic/ZMemory.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

ZEngineDataDll::ZEngineDataDll() { SetModule(nullptr, "EngineData"); }

bool ZEngineDataDll::Startup() {
  if (!g_pSys) return false;
  g_pSys->SetEngineDataBase(ZNEW ZEngineDataBase(g_pSys->GetDefaultScene()));
  return true;
}

void ZEngineDataDll::Shutdown() {
  if (g_pSys) g_pSys->SetEngineDataBase(nullptr);
}

void RegisterEngineDataModule() {
  SetEngineDataModuleFactory([]() -> ZEngineDataModule* { return ZNEW ZEngineDataDll(); });
}

}  // namespace vq
