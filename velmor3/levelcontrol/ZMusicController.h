// ZMusicController: the level's music controller. What the audio events need of it so far is
// the positional music source: the sound geom that gives the level's music a place. The
// mission's music modes and location music come with the mission controller; until then it
// keeps that one reference.
#pragma once

#include <cstdint>

#include "engine/audio/soundengine/ZMusicControllerBase.h"
#include "engine/enginedata/gamedata/ZGameDataLinks.h"

namespace vq {

class ZMusicController final : public ZMusicControllerBase, public IGameMusicControl {
 public:
  // Registers with the sound engine when there is one.
  explicit ZMusicController(IMusicControllerHost* engine) : ZMusicControllerBase(engine) {}

  void SetPositionalMusicSource(std::uint32_t soundGeom) override { m_rPositionalSource = soundGeom; }
  // A ZGEOMREF, 0 while none was given.
  std::uint32_t GetPositionalMusicSource() const { return m_rPositionalSource; }

 private:
  std::uint32_t m_rPositionalSource = 0;
};

}  // namespace vq
