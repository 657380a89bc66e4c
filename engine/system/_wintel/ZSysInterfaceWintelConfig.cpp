// The host layer's share of the ini options and the saving of the video options. The base and
// pack layers run first; the host keys then fill the window, module and recording fields, and
// a play file (else a record file) starts playback (else recording).
#include "common/basic/ZLog.h"
#include "engine/system/config/ZIniFile.h"
#include "engine/system/config/ZIniOptions.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/system/modules/ZSoundModule.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/_wintel/ZSysInterfaceWintel.h"
#include "engine/zstdlib/containers/CGlobalCom.h"

namespace vq {

// Modules are built in and chosen by name; a name none of them has keeps the default.
static MYSTR KnownModuleName(const char* key, const char* name, bool known) {
  if (known) return MYSTR(name);
  Log("System: %s \"%.100s\" names no built-in module; the default one is used", key, name);
  return MYSTR();
}

void ZSysInterfaceWintel::ReadIniVariables() {
  ZSysInterfacePack::ReadIniVariables();
  if (!g_pSharedVariables) g_pSharedVariables = &CGlobalCom::Global();
  ReadIniHostLayer(*g_pSharedVariables, m_Options);
  ApplyOptions();
  const ZIniOptions& o = m_Options;
  m_PackFolder = o.packFolder;
  m_PackFile = o.packFile;
  m_TextureExtension = o.textureExtension;
  m_bCaptureMouse = o.captureMouse;
  m_DrawDll = KnownModuleName("DrawDll", o.drawDll.c_str(), IsRenderModuleName(o.drawDll.c_str()));
  m_ScriptDll = o.scriptDll;
  m_DirectPlayDll = o.directPlayDll;
  m_SoundDll = KnownModuleName("SoundDll", o.soundDll.c_str(), IsSoundModuleName(o.soundDll.c_str()));
  m_LocaleDll = o.localeDll;
  m_AutoDumpName = o.autoDumpName;
  m_bUseTryCatchMainLoop = o.useTryCatchMainLoop;
  m_bFramePacing = o.framePacing;
  if (o.gamepadMode && g_pSysInput) {
    g_pSysInput->SetOptions(g_pSysInput->GetOptions() | ZSysInput::kOptionControllerLayout);
  }
  m_Recorder.StartFromSettings(o.recordFile.c_str(), o.playFile.c_str(), o.saveRecordRuntime);
}

// Saved into the ini file the command line named (the one in use), through a temporary file.
bool ZSysInterfaceWintel::WriteVideoOptions() {
  ZVideoOptions video;
  video.fullScreen = m_bFullScreen;
  video.width = m_iWidth;
  video.height = m_iHeight;
  video.drawDll = m_DrawDll.c_str();
  video.colorDepth = m_iColorDepth;
  video.shadowDetail = m_iShadowDetail;
  video.textureResolution = m_iTextureResolution;
  return vq::WriteVideoOptions(m_IniFileName.c_str(), video, GetVariable("DisableOptions"));
}

}  // namespace vq
