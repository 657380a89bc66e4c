// The game's side of the scene events' links (IEventGameLinks), installed for the run of the
// game. The player camera's mode stack is the game data's player camera (a cut sequence's
// camera pushes its mode there and pops it at its end); without one the mode is -1 and pushes
// and pops do nothing. Cut sequences hide and show the game data's picture-in-picture view the
// same way. The game's player class does not answer the links yet and there is no
// on-screen display: the links name no player geom and no render camera, and a subtitle goes
// to the log
// ("Subtitle: \"TEXT\" for 2.00 s"); with the player's subtitles option off it is not shown
// (false; the log says so). Free cameras (a preview camera's) fly with the debug
// free-camera controls (ZFreeCamera, in the mode "FreeCamMode" names).
#pragma once

#include <string>

#include "engine/eventsbase/services/ZEventGameLinks.h"
#include "engine/camera/ZFreeCamera.h"

namespace vq {

class ZGameEventLinks final : public IEventGameLinks {
 public:
  ZGameEventLinks();   // installs itself
  ~ZGameEventLinks() override;  // puts the links it replaced back

  ZGEOMREF GetPlayerGeom(int) const override { return 0; }
  ZGEOMREF GetRenderCamera() const override { return 0; }
  // Moves the record with the debug free-camera controls over this frame's time.
  bool MoveFreeCamera(ZBaseGeom* record, float speed) override;
  int GetPlayerCameraMode() const override;
  void PushPlayerCameraMode(int mode) override;
  // Pops whatever mode is on top, as the links' callers expect.
  void PopPlayerCameraMode() override;
  // The game data's picture-in-picture view hides or shows (counted); nothing without one.
  void SetPictureInPictureHidden(bool hidden) override;
  bool ShowSubtitle(const char* text, float seconds, bool active) override;
  void ClearSubtitle() override;

  const std::string& GetSubtitle() const { return m_Subtitle; }

 private:
  IEventGameLinks* m_pPrevious = nullptr;
  ZFreeCamera m_FreeCamera{ZFreeCamera::ModeFromSettings(), ZFreeCamera::MouseSensitivityFromSettings()};
  std::string m_Subtitle;  // the text shown; empty when none
};

}  // namespace vq
