/*
 * Flies a camera record from debug input: Read samples the actions and the first mouse into one
 * struct, MoveByMode shifts the record by one of five movement schemes, and Look turns it by the
 * mouse difference since the last call. Both read the record's world transform and write it back,
 * so in Move the mouse turn builds on the transform the movement has just set. Between steps the
 * flight keeps the last mouse position, the frozen look and the velocity of mode 2.
 */
#include "engine/camera/ZFreeCamera.h"

#include <cmath>
#include <cstdlib>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/system/config/CConfiguration.h"
#include "engine/system/input/ZActionHandle.h"
#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

namespace freecamera {

ZActionHandle s_Mode1("Mode1"), s_Mode2("Mode2"), s_Mode3("Mode3"), s_Mode4("Mode4");
ZActionHandle s_MoveX("MoveX"), s_MoveY("MoveY"), s_Turbo("Turbo");
ZActionHandle s_Mode1MoveX("Mode1MoveX"), s_Mode1MoveY("Mode1MoveY"), s_Mode1MoveZ("Mode1MoveZ");
ZActionHandle s_MouseL("Mode1MouseL"), s_MouseM("Mode1MouseM"), s_MouseR("Mode1MouseR");
ZActionHandle s_ToggleAlignment("ToggleAlignment");

// With kTurnSensitivity this gives 200 x 0.01 = 2 radians a second at full input.
constexpr float kTurnRate = 200.0f;       // turn units a second at full input
constexpr float kTurnSensitivity = 0.01f;  // radians a turn unit
constexpr float kMouseStill = 1.0f / 8192.0f;  // squared mouse move below which it stays

bool IsZero(const ZVec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

}  // namespace freecamera

ZFreeCameraInput ZFreeCameraInput::Read() {
  using namespace freecamera;
  ZFreeCameraInput in;
  in.mode[1] = s_Mode1.GetValue();
  in.mode[2] = s_Mode2.GetValue();
  in.mode[3] = s_Mode3.GetValue();
  in.mode[4] = s_Mode4.GetValue();
  in.moveX = s_MoveX.GetValue();
  in.moveY = s_MoveY.GetValue();
  in.turbo = s_Turbo.GetValue();
  in.mode1MoveX = s_Mode1MoveX.GetValue();
  in.mode1MoveY = s_Mode1MoveY.GetValue();
  in.mode1MoveZ = s_Mode1MoveZ.GetValue();
  in.mouseL = s_MouseL.GetValue();
  in.mouseM = s_MouseM.GetValue();
  in.mouseR = s_MouseR.GetValue();
  in.toggleAlignment = s_ToggleAlignment.IsActive();
  in.invertVertical = g_UserOptions.invertVertical[0];
  if (g_pSysInput) {
    // With no mouse found both axes stay 0, and Look does not turn for a (0, 0) position.
    const int mouse = g_pSysInput->FindFirstOfClass(kInputMouse);
    if (mouse >= 0) {
      in.mouseX = g_pSysInput->GetAxis(mouse, 0);
      in.mouseY = g_pSysInput->GetAxis(mouse, 1);
    }
  }
  return in;
}

int ZFreeCamera::ModeFromSettings() {
  const char* text = nullptr;
  if (!g_pSys || !g_pSys->GetVariable("FreeCamMode", &text) || !text) return 0;
  // Text that does not start with a number selects mode 0. A number outside 0 to 4 is kept, and
  // MoveByMode then leaves the record alone.
  return std::atoi(text);
}

float ZFreeCamera::MouseSensitivityFromSettings() {
  const char* text = nullptr;
  if (!g_pSys || !g_pSys->GetVariable("FreeCamMouseSensitivity", &text) || !text) return 1.0f;
  return float(std::atof(text));
}

ZVec3 ZFreeCamera::TurnDirection(const ZVec3& direction, float dx, float dy, bool invert) {
  // Yaw 0 is the +z axis and a positive dx turns towards +x: (0, 0, 1) with dx 0.1 becomes about
  // (0.0998, 0, 0.995). The result has unit length whatever the length of the input.
  const float yaw = std::atan2(direction.x, direction.z);
  const float flat = std::sqrt(direction.x * direction.x + direction.z * direction.z);
  float pitch = std::atan2(direction.y, flat) + (invert ? dy : -dy);
  // Stopping short of the vertical keeps a horizontal part in the result, from which the next call
  // recovers the yaw.
  pitch = std::fmax(-kMaxElevation, std::fmin(kMaxElevation, pitch));
  const float turned = yaw + dx;
  return ZVec3{std::cos(pitch) * std::sin(turned), std::sin(pitch), std::cos(pitch) * std::cos(turned)};
}

void ZFreeCamera::Move(ZBaseGeom& record, const ZFreeCameraInput& input, float speed, float dt) {
  // Toggled first, so the look of this same step already obeys the new state.
  if (input.toggleAlignment) m_bFrozenLook = !m_bFrozenLook;
  MoveByMode(record, input, speed, dt);
  Look(record, input, m_bFrozenLook, m_fMouseSensitivity);
}

void ZFreeCamera::SetLastMouse(float x, float y) {
  m_bHaveMouse = true;
  m_LastMouse[0] = x;
  m_LastMouse[1] = y;
}

void ZFreeCamera::Look(ZBaseGeom& record, const ZFreeCameraInput& in, bool frozen, float sensitivity) {
  using namespace freecamera;
  const float dx = in.mouseX - m_LastMouse[0], dy = in.mouseY - m_LastMouse[1];
  const bool known = m_bHaveMouse;
  // Stored before the early return, so mouse travel during a frozen look is dropped and the view
  // does not jump when the look is released.
  SetLastMouse(in.mouseX, in.mouseY);
  if (!known || frozen || (in.mouseX == 0.0f && in.mouseY == 0.0f) || dx * dx + dy * dy <= kMouseStill) return;
  ZMat3 rotation;
  ZVec3 position;
  record.GetWorldTransform(rotation, position);
  const float turn = sensitivity * kMouseTurn;
  // row0 is the camera's forward axis. At sensitivity 1 a move of 10 mouse units turns it 0.06
  // radians, about 3.4 degrees.
  const ZVec3 forward = TurnDirection(rotation.row0, dx * turn, dy * turn, in.invertVertical);
  ZMat3::SetFromDirection(rotation, &forward, nullptr);
  record.SetWorldTransform(rotation, position);
}

void ZFreeCamera::MoveByMode(ZBaseGeom& record, const ZFreeCameraInput& in, float speed, float dt) {
  using namespace freecamera;
  ZMat3 rotation;
  ZVec3 position;
  record.GetWorldTransform(rotation, position);
  ZVec3 move{0.0f, 0.0f, 0.0f};
  switch (m_Mode) {
    case 0: {
      const ZVec3 turn{in.mode[1] * in.moveY * kTurnRate * dt, -in.mode[3] * in.moveX * kTurnRate * dt,
                       in.mode[1] * in.moveX * kTurnRate * dt};
      const float pace = (1.0f + 6.0f * in.turbo) * speed * dt;
      move = ZVec3{in.moveX * (in.mode[2] + in.mode[4]) * pace, in.moveY * in.mode[2] * pace,
                   -in.moveY * (in.mode[3] + in.mode[4]) * pace};
      if (IsZero(turn) && IsZero(move)) return;
      // The extra factor 4 makes speed 100 at dt 0.02 a step of 8 units, or 56 at full turbo. The
      // step follows the rotation from before this step's turn.
      ZVec3 step{move.x * 4.0f, move.y * 4.0f, move.z * 4.0f};
      ZMat3::RotateVec(step, step, rotation);
      ZVec3::AddTo(position, step);
      // Turned from the camera's own +z, so the 89 degree limit bounds the turn of one step, not
      // the elevation in the world.
      ZVec3 forward = TurnDirection(ZVec3{0.0f, 0.0f, 1.0f}, -turn.y * kTurnSensitivity, turn.x * kTurnSensitivity,
                                    in.invertVertical);
      const float roll = turn.z * kTurnSensitivity;
      ZVec3 up{-std::sin(roll), std::cos(roll), 0.0f};
      ZMat3::RotateVec(forward, forward, rotation);
      ZMat3::RotateVec(up, up, rotation);
      ZMat3::SetFromDirection(rotation, &forward, &up);
      record.SetWorldTransform(rotation, position);
      return;
    }
    case 1:
    case 2: {
      const float pace = 2.0f * speed * dt;
      move = ZVec3{in.mode1MoveX * pace, in.mode1MoveY * pace, in.mode1MoveZ * pace};
      // Height input goes straight to world y, and the rise or fall the rotation gives the ahead
      // move is dropped. Looking 60 degrees down, ahead input covers half its pace over the
      // ground.
      const float height = move.y;
      ZMat3::RotateVec(move, move, rotation);
      move.y = height;
      if (m_Mode == 2) {
        // m_Velocity is a distance per step, since move already contains dt. At dt 0.02 a steady
        // move of 4 takes it from 0 to 0.32 and then 0.60; after release each step keeps 0.96 x
        // 0.92, about 88 percent.
        const ZVec3 eased{m_Velocity.x - 2.0f * m_Velocity.x * dt, m_Velocity.y - 2.0f * m_Velocity.y * dt,
                          m_Velocity.z - 2.0f * m_Velocity.z * dt};
        m_Velocity = ZVec3{eased.x + 4.0f * dt * (move.x - eased.x), eased.y + 4.0f * dt * (move.y - eased.y),
                           eased.z + 4.0f * dt * (move.z - eased.z)};
        move = m_Velocity;
      }
      break;
    }
    case 3:
    case 4: {
      // Squaring gives finer control at low speeds: speed 10 flies 1 unit a second, 100 flies 100
      // and 200 flies 400.
      const float pace = speed * speed * dt * 0.01f;
      const float vertical = m_Mode == 4 ? (in.mouseR - in.mouseL) * 0.5f * pace : 0.0f;
      move = ZVec3{in.mode1MoveX * pace, vertical, in.mode1MoveZ * pace};
      ZMat3::RotateVec(move, move, rotation);
      const bool middle = in.mouseM != 0.0f;
      if (m_Mode == 3 && middle) move.y = 0.0f;
      // Without the middle button only the left and right buttons change the height; with it held
      // the camera also climbs and dives along its view.
      if (m_Mode == 4 && !middle) move.y = vertical;
      break;
    }
    default:
      return;
  }
  if (IsZero(move)) return;
  ZVec3::AddTo(position, move);
  record.SetWorldTransform(rotation, position);
}

}  // namespace vq
