// ZWQ3WeaponsControl: the player's weapons control, the third mixin of the player character:
// aiming, firing, the aim ray and the aim-target finder.
//
// This is a stand-in until the weapons control exists: it never fires, aims at nothing and
// saves nothing; the player calls it where the weapons control takes its turn in a frame.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ISerializerStream;

namespace Animation {
struct Header;
}

class ZWQ3WeaponsControl {
 public:
  ZWQ3WeaponsControl() = default;
  virtual ~ZWQ3WeaponsControl() = default;
  ZWQ3WeaponsControl(const ZWQ3WeaponsControl&) = delete;
  ZWQ3WeaponsControl& operator=(const ZWQ3WeaponsControl&) = delete;

  virtual void Load(ISerializerStream* stream);
  virtual void Save(ISerializerStream* stream);

  // The frame's aim (before the player moves) and its firing (after).
  void UpdateAim() {}
  void UpdateFiring() {}
  bool IsFiring() const { return false; }
  void StopFiring() {}
  // Game seconds the current weapon action (aim, fire, reload) has run; a pick-up or drop
  // starts it again from 0.
  float m_fActionTime = 0.0f;
  // In game-controller mode the view toggle may belong to the held weapon (its first-person
  // view); the stand-in's never does.
  bool AllowsFirstPersonToggle() const { return false; }
  void ToggleView() {}
  // Adds the held weapon's recoil kick, scaled by the factors, to a turn input; the
  // stand-in's weapons kick nothing.
  void AddRecoilToTurn(ZVec2& turn, float factorH, float factorV) {
    (void)turn;
    (void)factorH;
    (void)factorV;
  }
  // The reload animations of the held weapons (left hand, right hand); the stand-in has none.
  const Animation::Header* GetReloadAnimation() const { return nullptr; }
  const Animation::Header* GetSecondReloadAnimation() const { return nullptr; }
  // The held item's hold style (2 shows the shoot pose mirrored); the stand-in's items have
  // none (0).
  std::int32_t GetHeldItemHoldStyle() const { return 0; }

  // Aiming as the held weapons read it: whether the control aims, whether it aims over a
  // hostage's shoulder, and the aim timer (game seconds, taken once an engine frame).
  bool m_bAiming = false;
  bool m_bShieldAim = false;
  float m_fAimTimer = 0.0f;
  std::int32_t m_nAimTimerTicks = -1;  // the game ticks when the timer was taken; -1 never
};

}  // namespace vq
