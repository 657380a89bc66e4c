/*
 * Eases the owner's stored speed fraction towards walk or run, choosing the target afresh on each
 * call from the player's state and stance flags; a drag leaves both fraction and target as they
 * are.
 */
#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlMouseBase.h"

#include "engine/system/interface/ZSysInterface.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movementcontrol/ZWQ3MovementControl.h"

namespace vq {

namespace mousespeed {
constexpr float kRiseRate = 3.0f;
constexpr float kFallRate = 8.0f;
}  // namespace mousespeed

void ZVelmor3ControlMouseBase::UpdateSpeed() {
  ZVelmor3& player = Player();
  const std::uint32_t state = player.GetStateFlags();
  if (state & ZPlayer::kStateDragging) return;
  const std::int32_t stance = player.m_nStanceFlags;
  const bool crouched = (stance & 0x800) || (stance & 0x180000);
  // Stance 0x100000 is enough by itself; 0x800 also needs a bit of the 0x1E01F group, which takes
  // in the direction bits the schemes set; 0x80000 alone gives no run.
  const bool sneakMoving =
      (crouched && (state & 0x1E01Fu) && !(stance & 0x80000)) || (stance & 0x100000);
  // The engine variable, not the input action: a system set up for a game controller never
  // runs on the mouse's terms.
  const bool controllerSystem = g_pSys && g_pSys->GetVariable("UseGameController");
  const bool run = !controllerSystem && ((IsRunAllowed() && !crouched) || sneakMoving);
  m_fRunTarget = run ? 1.0f : 0.0f;
  const float current = m_pOwner->m_fMovementSpeedPrc;
  // At 0.02 s a rise from 0 adds 0.06, the next step 0.94 x 0.06; a gap within kEpsilon is closed
  // whole. A long frame overshoots, and the clamp in SetMovementSpeedPrc then holds the result at
  // the target.
  float d = m_fRunTarget - current;
  if (d > kEpsilon)
    d *= player.GetEngineFrameTime() * mousespeed::kRiseRate;
  else if (d < -kEpsilon)
    d *= player.GetEngineFrameTime() * mousespeed::kFallRate;
  m_pOwner->SetMovementSpeedPrc(current + d);
}

}  // namespace vq
