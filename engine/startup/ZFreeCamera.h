// ZFreeCamera: the debug free camera's movement of a camera record, at a speed in units a
// second, by one of five modes (the ini variable "FreeCamMode", 0 when absent), from the debug
// actions bound by default (DebugAlways: Mode1 = a shift key, Mode2 = a control key, Mode3 =
// neither, MoveX / MoveY = the arrow keys, Mode1MoveX / Mode1MoveY / Mode1MoveZ, the mouse
// buttons Mode1MouseL / Mode1MouseM / Mode1MouseR, Turbo unbound). It moves in real time: dt is
// the frame time divided by the time scale.
//   Mode 0: the arrows move (control: sideways and up; neither: ahead; Turbo x7) and, with
//           shift, turn the camera (pitch, roll); without shift left and right turn it.
//   Modes 1 and 2: Mode1MoveX / Y / Z move it in its own frame, the height unturned; mode 2
//           with a velocity that eases in and out.
//   Modes 3 and 4: as mode 1 at S x S x 0.01 a second, mode 3 level with the middle button
//           held, mode 4 up and down with the right and left buttons.
// In every mode the mouse turns the camera (0.006 rad a unit times "FreeCamMouseSensitivity",
// 1 when absent; the elevation kept within 89 degrees) unless the look is frozen, which
// "ToggleAlignment" toggles.
// The camera's world transform is set; the record keeps its parent.
#pragma once

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBaseGeom;

// The debug actions the free camera reads, each -1 .. 1 (buttons 0 or 1).
struct ZFreeCameraInput {
  float mode[5] = {};  // Mode1 .. Mode4 in [1] .. [4]; [0] unused
  float moveX = 0.0f, moveY = 0.0f, turbo = 0.0f;
  float mode1MoveX = 0.0f, mode1MoveY = 0.0f, mode1MoveZ = 0.0f;
  float mouseL = 0.0f, mouseM = 0.0f, mouseR = 0.0f;
  float mouseX = 0.0f, mouseY = 0.0f;  // the first mouse's position (its axes 0 and 1)
  bool toggleAlignment = false;

  // The actions' current values.
  static ZFreeCameraInput Read();
};

class ZFreeCamera {
 public:
  static constexpr int kModes = 5;

  explicit ZFreeCamera(int mode, float mouseSensitivity = 1.0f)
      : m_Mode(mode), m_fMouseSensitivity(mouseSensitivity) {}
  // The mode the ini variable "FreeCamMode" names (its integer value; 0 when absent), and the
  // mouse sensitivity "FreeCamMouseSensitivity" names (1 when absent).
  static int ModeFromSettings();
  static float MouseSensitivityFromSettings();
  int GetMode() const { return m_Mode; }
  bool IsLookFrozen() const { return m_bFrozenLook; }

  // Moves the record by the input at `speed` over `dt` seconds of real time.
  void Move(ZBaseGeom& record, const ZFreeCameraInput& input, float speed, float dt);

 private:
  // The movement of the mode; the mouse look.
  void MoveByMode(ZBaseGeom& record, const ZFreeCameraInput& input, float speed, float dt);
  void Look(ZBaseGeom& record, const ZFreeCameraInput& input);

  int m_Mode;
  float m_fMouseSensitivity;
  ZVec3 m_Velocity{0.0f, 0.0f, 0.0f};  // mode 2
  bool m_bFrozenLook = false;
  bool m_bHaveMouse = false;  // the last mouse position below is known
  float m_LastMouse[2] = {0.0f, 0.0f};
};

}  // namespace vq
