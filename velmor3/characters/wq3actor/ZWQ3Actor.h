// ZWQ3Actor: the game's non-player character on the engine's AI character (ZActor). Every
// character of a level other than the player is one; the registry builds it from scene data and
// the scene database owns it.
//
// This is the least of it: the AI character's behaviour as it stands, the game's flag word that
// level scripts write (bit 30), and its first reaction to what it hears: a shot turns its head
// toward the one who fired, and it says so. Health, bodies, clothes, speech, the rest of
// perception and elevators are not here.
#pragma once

#include <cstdint>

#include "engine/geomsextend/actor/ZActor.h"

namespace vq {

class ZWQ3Actor : public ZActor {
  VQ_GEOM_CLASS(ZWQ3Actor)

 public:
  static constexpr std::int32_t kClassConstant = 0x2003E9;
  static constexpr std::uint32_t kGameFlag30 = 1u << 30;

  // The noise kind of a shot in the game's noise-event table.
  static constexpr std::uint32_t kNoiseShot = 1;
  // Seconds the head takes to turn onto the shooter.
  static constexpr float kTurnToNoiseSeconds = 0.5f;

  void SetGameFlag30(bool on) { m_GameFlags = on ? (m_GameFlags | kGameFlag30) : (m_GameFlags & ~kGameFlag30); }

  // The heard noises (six words each: position x, y, z as float bits, kind, maker, other):
  // a shot by someone turns the head toward the shooter, logged; then the elements go to the
  // character's scripts as the base sends them.
  void LoadActionProgram(const std::uint32_t (*elements)[6], int count) override;

  std::uint32_t m_GameFlags = 0;
  // The game camera stands inside the actor (beside his origin, up to his height): the actor
  // is drawn for a camera inside him. Set and cleared by the game camera every frame.
  bool m_bCameraInside = false;
};

}  // namespace vq
