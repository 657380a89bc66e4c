// The system interface's command line, ini variables and option fields: the engine command
// line names the ini file, whose lines go into the global variable store; the option layers
// then read the keys they know and the result is copied into the interface's fields.
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/system/config/ZCommandLine.h"
#include "engine/system/config/ZIniFile.h"
#include "engine/system/config/ZIniOptions.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CGlobalCom.h"

namespace vq {

namespace {

constexpr std::int32_t kTextValueType = 12;  // a `str` value of the variable store

CSharedCom& Variables() {
  if (!g_pSharedVariables) g_pSharedVariables = &CGlobalCom::Global();
  return *g_pSharedVariables;
}

}  // namespace

void ZSysInterface::SetVariable(const char* name, const char* value) {
  if (!name || !*name) return;
  Variables().SetCharDataTyped(name, value ? value : "", kTextValueType);
}

// Variables are stored with their terminator as part of the name, so the lookup length is
// the text length + 1 (length 0 asks for exactly that).
bool ZSysInterface::DeleteVariable(const char* name) {
  if (!name) return false;
  return Variables().Remove(name, 0);
}

bool ZSysInterface::GetVariable(const char* name, const char** text) {
  if (!name) return false;
  const char* value = Variables().GetString(name);
  if (!value) return false;
  if (text) *text = value;
  return true;
}

bool ZSysInterface::ProcessCommandLine(const char* text) {
  ZCommandLineResult result = ParseCommandLine(text);
  m_IniFileName = result.iniName;
  if (m_IniFileName.Length() > 0) ReadIniFile(m_IniFileName.c_str(), Variables());
  return true;
}

void ZSysInterface::ReadIniVariables() {
  MYSTR documents = GetUserDocumentsPath();
  ZIniEnvironment env;
  env.documentsPath = documents.c_str();
  env.gameTitle = m_GameTitle.c_str();
  ReadIniBaseLayer(Variables(), m_Options, env);
  ApplyOptions();
}

void ZSysInterface::ApplyOptions() {
  const ZIniOptions& o = m_Options;
  m_fAutoExit = o.autoExit;
  m_SettingsFileName = o.configFile;
  m_DefaultScene = o.defaultScene;
  m_iHeroControlMode = o.heroControlMode;
  m_LocaleFile = o.localeFile;
  m_MasterProject = o.masterProject;
  m_ProjectPath = o.projectPath;
  m_ProjectFile = o.projectFile;
  if (o.viewerMode != 0) m_iViewerMode = o.viewerMode;
  m_ScenesFolder = o.scenesPath;
  m_TexturePath = o.texturePath;
  m_iTextureResolution = o.textureResolution;
  m_iTextureResolution2 = o.textureResolution2;
  m_LevelListFile = o.levelListFile;
  m_bPackingEnabled = o.packingEnabled;
  m_bSimpleRepack = o.simpleRepack;
  m_iColorDepth = o.colorDepth;
  m_iWidth = o.width;
  m_iHeight = o.height;
  m_iShadowDetail = o.shadowDetail;
  m_iStartUpperX = o.startUpperX;
  m_iStartUpperY = o.startUpperY;
  m_ScriptIfDll = o.scriptIfDll;
  m_bWindowCursor = o.windowCursor;
  m_bFullScreen = o.fullScreen;
  // A switch nobody asked otherwise keeps what the options give.
  m_iNewWidth = m_iWidth;
  m_iNewHeight = m_iHeight;
  m_iNewColorDepth = m_iColorDepth;
  m_bNewFullScreen = m_bFullScreen;
}

}  // namespace vq
