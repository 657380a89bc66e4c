// Audio controller type 17, game_activateuponintensity. The sound plays while the game's intensity level
// matches.
//
// Record: +4 byte level; +5 byte exact-match flag (clear: the level or below); +6 byte the result of the last
// test, written into the record (shared by every instance of the definition).
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<17> final : public TAudioControllerType<17> {
 public:
  class ZUpdater final : public TAudioUpdater<17> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<17>(type) {}
    void OnPlay() override;
    void Update() override;

   private:
    bool Evaluate();
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
