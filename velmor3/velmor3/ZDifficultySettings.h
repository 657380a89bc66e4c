// ZDifficultySettings: what the current difficulty sets for the player when a level starts.
// The game data answers it (ZWQ3GameData::GetDifficultySettings); until the difficulty rule
// file is read, every level answers these defaults.
#pragma once

#include <cstdint>

namespace vq {

struct ZDifficultySettings {
  std::int32_t velmorHitpoints = 60;    // "VelmorHitpoints": the player's health and maximum health
  bool autoAim = false;                 // "AutoAim": the player's aim assist runs
  bool headshotsAgainstVelmor = false;  // "HeadshotsAgainstVelmor": head and face take their own multipliers
  // "FallingDamageMultiplier": a fall's damage per unit of height is this x the player's maximum
  // health / 230 (0: falls do no harm).
  float fallingDamageMultiplier = 1.0f;
  // "LockPickTimeMultiplier": how much picking a lock takes (the door's lock scales it by how
  // hard the lock is).
  float lockPickTimeMultiplier = 1.0f;
};

}  // namespace vq
