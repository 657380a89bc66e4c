// The host layer's share of the ini options and the saving of the video options. The base and
// pack layers run first; the host keys then fill the window, module and recording fields, and
// a play file (else a record file) starts playback (else recording).
#include "common/basic/ZLog.h"
#include "engine/system/ZIniFile.h"
#include "engine/system/ZIniOptions.h"
#include "engine/system/ZSysInput.h"
#include "engine/system/_wintel/ZSysInterfaceWintel.h"
#include "engine/zstdlib/containers/CGlobalCom.h"

namespace vq {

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
  m_DrawDll = o.drawDll;
  m_ScriptDll = o.scriptDll;
  m_DirectPlayDll = o.directPlayDll;
  m_SoundDll = o.soundDll;
  m_LocaleDll = o.localeDll;
  m_AutoDumpName = o.autoDumpName;
  m_bUseTryCatchMainLoop = o.useTryCatchMainLoop;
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
