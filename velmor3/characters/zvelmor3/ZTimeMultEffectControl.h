// ZTimeMultEffectControl: the player's slow-motion effect, which the bullet camera starts when
// its dramatic view begins and stops when it ends. Starting needs the class-wide switch
// s_bTimeMultEnabled, which the game leaves off: the effect then stays inactive and the game
// clock's scale untouched, and stopping it sets the scale back to m_fRestoreScale (1.0 until an
// effect has started or a saved game said otherwise).
//
// With the switch on, the scale eases from the one in use to the target over the ramp-in and
// back over the ramp-out, when the effect ends. Times are game ticks (1/1024
// s); scales are multiples of real time (0 to the timer's maximum).
//
// The effect is the player's, saved with him (save-game channel) through its own Load and Save.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/serializerlib/RTPProperties.h"

namespace vq {

class ZTimeMultEffectControl : public RTP::cBase {
 public:
  ZTimeMultEffectControl();

  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // The saved fields; a scale that is no number or out of the timer's range loads as 1.0.
  void Load(ISerializerStream* stream) override;

  // Refused (nothing changes) while the switch is off, and for a target or ramp that is not a
  // number, a negative ramp or a target out of the timer's range (with a log line).
  void Start(float targetScale, float rampInSeconds, float rampOutSeconds);
  // Every frame; nothing while inactive.
  void Update();
  // Inactive from now on; the scale to go back to.
  float Stop();
  bool IsActive() const { return m_bActive != 0; }

  static bool s_bTimeMultEnabled;

  // Saved, in order.
  float m_fRestoreScale = 1.0f;  // the clock's scale to return to
  float m_fTargetScale = 1.0f;   // the scale to reach
  float m_fCurrentScale = 1.0f;
  EngineTicks m_tStart = 0;
  EngineTicks m_tRampEnd = 0;  // the target is reached
  EngineTicks m_tEnd = 0;      // back at m_fRestoreScale
  std::uint8_t m_bActive = 0;
};

}  // namespace vq
