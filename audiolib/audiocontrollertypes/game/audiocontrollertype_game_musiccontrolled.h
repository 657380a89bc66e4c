// Audio controller type 32, game_musiccontrolled. The sound plays in the music modes that allow it, from a
// random place in its sample.
//
// Record: +4, +5, +6 bytes: play in music mode 0, 2 and 1 (0: silent in that mode).
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<32> final : public TAudioControllerType<32> {
 public:
  class ZUpdater final : public TAudioUpdater<32> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<32>(type) {}
    void OnPlay() override;
    void Update() override;

   private:
    bool IsSilenced() const;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
