// ZFreeCamera: the debug free camera's flight of a camera record, at a speed in units a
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
// 1 when absent; the elevation kept within 89 degrees; the vertical turn reversed when the
// user inverts the vertical axis) unless the look is frozen.
// The camera's world transform is set; the record keeps its parent.
//
// One flight serves both free cameras: the base camera event's (ZBaseCamera, which keeps the
// frozen look and the sensitivity among its saved members and steps the parts below) and the
// preview camera's (the game's event links, through Move, where "ToggleAlignment" freezes the
// look).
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
  bool invertVertical = false;  // the user's vertical mouse axis is reversed

  // The actions' current values.
  static ZFreeCameraInput Read();
};

class ZFreeCamera {
 public:
  static constexpr int kModes = 5;
  static constexpr float kMaxElevation = 1.553343f;  // 89 degrees, radians
  static constexpr float kMouseTurn = 0.006f;        // radians a mouse unit at sensitivity 1

  explicit ZFreeCamera(int mode, float mouseSensitivity = 1.0f)
      : m_Mode(mode), m_fMouseSensitivity(mouseSensitivity) {}
  // The mode the ini variable "FreeCamMode" names (its integer value; 0 when absent), and the
  // mouse sensitivity "FreeCamMouseSensitivity" names (1 when absent).
  static int ModeFromSettings();
  static float MouseSensitivityFromSettings();
  int GetMode() const { return m_Mode; }
  bool IsLookFrozen() const { return m_bFrozenLook; }

  // The preview camera's step: "ToggleAlignment" toggles the frozen look, then the mode's
  // movement at `speed` over `dt` seconds of real time, then the mouse look.
  void Move(ZBaseGeom& record, const ZFreeCameraInput& input, float speed, float dt);

  // The parts, for a camera that keeps its own frozen look and sensitivity:
  // the mode's movement;
  void MoveByMode(ZBaseGeom& record, const ZFreeCameraInput& input, float speed, float dt);
  // the mouse look: unless frozen, a mouse position that is not (0, 0) and lies more than
  // 1/8192 (squared) from the last one turns the camera's forward axis by the difference times
  // sensitivity × 0.006. The position becomes the last one either way; the very first reading
  // only sets it.
  void Look(ZBaseGeom& record, const ZFreeCameraInput& input, bool frozen, float sensitivity);
  // Where the next look measures from.
  void SetLastMouse(float x, float y);

  // A direction turned as the free camera turns one: its elevation changed by -dy (+dy when
  // `invert`), kept within 89 degrees of the horizon, then turned about the vertical axis by
  // dx; both in radians.
  static ZVec3 TurnDirection(const ZVec3& direction, float dx, float dy, bool invert = false);

 private:
  int m_Mode;
  float m_fMouseSensitivity;
  ZVec3 m_Velocity{0.0f, 0.0f, 0.0f};  // mode 2
  bool m_bFrozenLook = false;          // the preview camera's (Move)
  bool m_bHaveMouse = false;           // the last mouse position below is known
  float m_LastMouse[2] = {0.0f, 0.0f};
};

}  // namespace vq
