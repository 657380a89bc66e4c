// Audio controller type 16, game_activateuponactorsstate. The sound plays while the actors in its room
// satisfy a count.
//
// Record: +4 byte comparison (0 fewer than, 1 as many as, 2 more than); +5 byte count; +6 byte actor
// selection (0 down or dead, 1 others without the game's flag, 2 others with it).
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<16> final : public TAudioControllerType<16> {
 public:
  class ZUpdater final : public TAudioUpdater<16> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<16>(type) {}
    void OnPlayBegin() override;
    void Update() override;

   private:
    bool Condition() const;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
