// ZMusicController: the level's music controller. What the audio events need of it so far is
// the positional music source: the sound geom that gives the level's music a place. Of the
// music itself it plays one track: the sound the level names as its music, started when the
// level starts, heard the same wherever the listener stands, looping as its sound says. The
// mission's queues, modes, fades and location music come with the mission controller.
//
// The controller owns the instance it started and stops it when it goes; it must go before the
// sound engine it was made with.
#pragma once

#include <cstdint>

#include "engine/audio/soundengine/ZMusicControllerBase.h"
#include "engine/enginedata/gamedata/ZGameDataLinks.h"

namespace vq {

class ZSoundDllBase;
class ZEngineDataBase;

class ZMusicController final : public ZMusicControllerBase, public IGameMusicControl {
 public:
  // The level value that names the level's music (a sound).
  static constexpr const char* kLevelMusicValue = "LevelMusic";

  // Registers with the sound engine when there is one (null: none, and nothing plays).
  explicit ZMusicController(ZSoundDllBase* engine);
  ~ZMusicController() override;

  void SetPositionalMusicSource(std::uint32_t soundGeom) override { m_rPositionalSource = soundGeom; }
  // A ZGEOMREF, 0 while none was given.
  std::uint32_t GetPositionalMusicSource() const { return m_rPositionalSource; }

  // Stops the current track and plays `sound` (a sound definition id) as the music: an instance
  // without a place, at full volume. False (nothing plays) without a sound engine or when the
  // engine makes or starts no instance of it.
  bool PlayTrack(std::uint32_t sound);
  // Stops the current track; nothing when none plays.
  void Stop();
  // The playing track's instance handle, 0 when none was started.
  std::uint32_t GetTrackInstance() const { return m_hTrack; }

  // The level's start: plays the sound the level value "LevelMusic" names. False when the level
  // names none (a level may have no music) or it does not play.
  bool StartLevelMusic(const ZEngineDataBase& database);

 private:
  ZSoundDllBase* m_pSound;
  std::uint32_t m_rPositionalSource = 0;
  std::uint32_t m_hTrack = 0;
};

}  // namespace vq
