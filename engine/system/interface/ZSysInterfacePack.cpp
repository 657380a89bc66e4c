/*
 * Adds ownership of the scene database and the packing options to the base interface. The
 * constructor sets the variable store that ReadIniVariables later reads through directly, and the
 * options pass through m_Options before reaching the fields and the file system.
 */
#include "engine/system/interface/ZSysInterfacePack.h"

#include "common/basic/ZMemory.h"

#include "engine/system/modules/ZEngineDataModule.h"
#include "engine/system/config/ZIniOptions.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/system/files/ZSysFile.h"
#include "engine/zstdlib/containers/CGlobalCom.h"

namespace vq {

ZSysInterfacePack::ZSysInterfacePack(void* instance) : ZSysInterface(instance) {
  m_iWidth = 640;
  m_iHeight = 480;
  m_iStartUpperX = -1;
  m_iStartUpperY = -1;
  m_bFullScreen = true;
  m_pRenderTop = nullptr;
  g_pRenderModule = nullptr;
  m_pSoundEngine = nullptr;
  m_pEngineData = nullptr;
  m_Timer.m_lFrameTime = 0;
  m_Timer.m_lPrevFrameTime = 0;
  m_bEngineStarted = false;
  g_pSys = this;
  SetCommandLine("");
  m_TextureExtension = "_pc";
  g_pSharedVariables = &CGlobalCom::Global();
}

ZSysInterfacePack::~ZSysInterfacePack() {
  IEngineDataBase* db = m_pEngineData;
  // The member is cleared before the delete, so code reached through g_pSys meanwhile finds no
  // database instead of a dying one.
  m_pEngineData = nullptr;
  ZDelete(db);
}

void ZSysInterfacePack::SetEngineDataBase(IEngineDataBase* db) {
  IEngineDataBase* old = m_pEngineData;
  m_pEngineData = nullptr;
  // Unlike the base version, the member is null while the old database is deleted.
  if (old && old != db) ZDelete(old);
  m_pEngineData = db;
}

void ZSysInterfacePack::ReadIniVariables() {
  ZSysInterface::ReadIniVariables();
  ReadIniPackLayer(*g_pSharedVariables, m_Options);
  // The base call has already copied the options; this repeats it for what the pack layer changed,
  // and must precede GetProjectPath below.
  ApplyOptions();
  m_PackFolder = m_Options.packFolder;
  m_PackFile = m_Options.packFile;
  if (g_pSysFile) {
    if (m_Options.loadFilter.Length() > 0) g_pSysFile->SetLoadFilter(m_Options.loadFilter.c_str());
    // Archive names are taken relative to the project folder; saves default below it.
    g_pSysFile->SetProjectPath(GetProjectPath());
    g_pSysFile->SetDefaultSavePath(GetSavePath().c_str());
  }
}

}  // namespace vq
