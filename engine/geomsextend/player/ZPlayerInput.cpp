// The player's movement input from the named actions (see the header).
#include "engine/geomsextend/player/ZPlayerInput.h"

#include "engine/geomsextend/player/ZMovementFlags.h"
#include "engine/system/input/ZActionHandle.h"

namespace vq {

namespace playerinput {
ZActionHandle s_MoveUp("MoveUp");
ZActionHandle s_MoveDown("MoveDown");
ZActionHandle s_MoveLeft("MoveLeft");
ZActionHandle s_MoveRight("MoveRight");
ZActionHandle s_Run("Run");
ZActionHandle s_Sneak("CrouchSneak");
ZActionHandle s_Turn("TurnHor");
}  // namespace playerinput

std::uint32_t ZPlayerInput::ReadMovementFlags() {
  using namespace playerinput;
  // Built from zero on each call, so a released action's bit is simply absent and Apply then
  // clears it from the player's state.
  std::uint32_t flags = 0;
  const bool up = s_MoveUp.IsActive();
  const bool down = s_MoveDown.IsActive();
  // Run is asked only inside this branch, so Run alone sets no bit; MoveDown with Run gives kRun |
  // kBackward.
  if (up != down) {
    flags |= s_Run.IsActive() ? movement::kRun : movement::kWalk;
    if (down) flags |= movement::kBackward;
  }
  const bool left = s_MoveLeft.IsActive();
  const bool right = s_MoveRight.IsActive();
  if (left != right) flags |= left ? movement::kLeft : movement::kRight;
  // Independent of the walk and run bits, so it can be set while standing still or together with
  // kRun.
  if (s_Sneak.IsActive()) flags |= movement::kSneak;
  const float turn = s_Turn.GetValue();
  // There is no dead zone: a value of 0.01 already sets kTurnRight, and only the sign counts, not
  // the size.
  if (turn < 0.0f) flags |= movement::kTurnLeft;
  if (turn > 0.0f) flags |= movement::kTurnRight;
  return flags;
}

}  // namespace vq
