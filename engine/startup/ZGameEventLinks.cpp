/*
 * Answers the scene events' requests to the game: subtitles, free cameras, the player camera's
 * mode and picture-in-picture. Camera and view requests are forwarded to the global game data,
 * looked up afresh on each call, so they do nothing while there is no game data object. Subtitles
 * are held here as text and reported to the log.
 */
#include "engine/startup/ZGameEventLinks.h"

#include "common/basic/ZLog.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/system/config/CConfiguration.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

ZGameEventLinks::ZGameEventLinks() : m_pPrevious(SetEventGameLinks(this)) {}

// Restores the earlier links unconditionally, so nested instances must be destroyed in reverse
// order of creation.
ZGameEventLinks::~ZGameEventLinks() { SetEventGameLinks(m_pPrevious); }

bool ZGameEventLinks::ShowSubtitle(const char* text, float seconds, bool active) {
  if (!g_UserOptions.subtitles) {
    Log("Subtitle: \"%s\" not shown: subtitles are off", text ? text : "");
    m_Subtitle.clear();
    return false;
  }
  m_Subtitle = text ? text : "";
  // The flag changes only the log line; the text is stored and true returned either way.
  if (active) {
    Log("Subtitle: \"%s\" for %.2f s", m_Subtitle.c_str(), double(seconds));
  } else {
    Log("Subtitle: \"%s\"", m_Subtitle.c_str());
  }
  return true;
}

bool ZGameEventLinks::MoveFreeCamera(ZBaseGeom* record, float speed) {
  if (!record) return false;
  // The free camera flies in real time: the frame's game time without the time scale.
  float dt = 0.0f;
  if (g_pSys) {
    const float scale = g_pSys->GetTimeScale();
    // At time scale 0.5 a frame of 0.01 s gives 0.02 s; a scale of zero or less divides by 1
    // instead.
    dt = g_pSys->FrameSeconds() / (scale > 0.0f ? scale : 1.0f);
  }
  m_FreeCamera.Move(*record, ZFreeCameraInput::Read(), speed, dt);
  return true;
}

static IGamePlayerCamera* PlayerCamera() { return g_pGameData ? g_pGameData->GetPlayerCamera() : nullptr; }

int ZGameEventLinks::GetPlayerCameraMode() const {
  const IGamePlayerCamera* camera = PlayerCamera();
  return camera ? camera->GetPlayerCameraMode() : -1;
}

void ZGameEventLinks::PushPlayerCameraMode(int mode) {
  if (IGamePlayerCamera* camera = PlayerCamera()) camera->PushPlayerCameraMode(mode);
}

void ZGameEventLinks::PopPlayerCameraMode() {
  if (IGamePlayerCamera* camera = PlayerCamera()) camera->PopPlayerCameraMode(0);
}

void ZGameEventLinks::SetPictureInPictureHidden(bool hidden) {
  IGamePictureInPicture* view = g_pGameData ? g_pGameData->GetPictureInPicture() : nullptr;
  if (!view) return;
  if (hidden)
    view->HidePictureInPicture();
  else
    view->ShowPictureInPicture();
}

void ZGameEventLinks::ClearSubtitle() {
  if (m_Subtitle.empty()) return;
  Log("Subtitle: cleared");
  m_Subtitle.clear();
}

}  // namespace vq
