// What the scene events of this layer ask of the game above them: the geom of a player, the
// camera the render window shows and the debug free-camera controls. The game installs its
// answer at start-up; without one there is no player and no camera (both 0), and no free
// camera moves anything.
#pragma once

#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

class ZBaseGeom;

class IEventGameLinks {
 public:
  virtual ~IEventGameLinks() = default;
  // The geom of player `index` (0 to 3), 0 when there is none.
  virtual ZGEOMREF GetPlayerGeom(int index) const = 0;
  // The camera the render window currently shows, 0 when none.
  virtual ZGEOMREF GetRenderCamera() const = 0;
  // Moves a camera's record with the debug free-camera controls at `speed` units a second;
  // false when the game has no free camera.
  virtual bool MoveFreeCamera(ZBaseGeom* /*record*/, float /*speed*/) { return false; }
  // The mode of the player character's camera (-1 while there is none), and pushing a mode
  // onto its stack or popping the top one.
  virtual int GetPlayerCameraMode() const { return -1; }
  virtual void PushPlayerCameraMode(int /*mode*/) {}
  virtual void PopPlayerCameraMode() {}
  // The player character's sequence lock: while set, cut sequences wait in their queue.
  virtual bool IsPlayerSequenceLocked() const { return false; }
  // The player's movement block (counted), and ending a body drag.
  virtual void PushPlayerMovementBlock() {}
  virtual void PopPlayerMovementBlock() {}
  virtual void EndPlayerDrag() {}
  // Hides or shows the game's picture-in-picture camera view, when there is one. Counted: a
  // caller shows it once for every time it hid it.
  virtual void SetPictureInPictureHidden(bool /*hidden*/) {}
  // The on-screen display's subtitle: a text key (null for none) shown for `seconds` (0: the
  // display's own default), and its subtitle-active flag; false without an on-screen display.
  virtual bool ShowSubtitle(const char* /*text*/, float /*seconds*/, bool /*active*/) { return false; }
  virtual void ClearSubtitle() {}
};

// Installs (or with null removes) the links; returns the previous ones.
IEventGameLinks* SetEventGameLinks(IEventGameLinks* links);
ZGEOMREF GetPlayerGeomRef(int index);
ZGEOMREF GetRenderCameraRef();
// False without links or without a free camera.
bool MoveFreeCamera(ZBaseGeom* record, float speed);
// The installed links, or null.
IEventGameLinks* FindEventGameLinks();

}  // namespace vq
