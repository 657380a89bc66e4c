// ZWQ3Actor: the game's non-player character on the engine's AI character (ZActor). Every
// character of a level other than the player is one; the registry builds it from scene data and
// the scene database owns it.
//
// This is the least of it: the AI character's behaviour as it stands, plus the game's flag word
// that level scripts write (bit 30). Health, bodies, clothes, speech, perception and elevators
// are not here.
#pragma once

#include <cstdint>

#include "engine/geomsextend/actor/ZActor.h"

namespace vq {

class ZWQ3Actor : public ZActor {
  VQ_GEOM_CLASS(ZWQ3Actor)

 public:
  static constexpr std::int32_t kClassConstant = 0x2003E9;
  static constexpr std::uint32_t kGameFlag30 = 1u << 30;

  void SetGameFlag30(bool on) { m_GameFlags = on ? (m_GameFlags | kGameFlag30) : (m_GameFlags & ~kGameFlag30); }

  std::uint32_t m_GameFlags = 0;
};

}  // namespace vq
