// Audio controller type 6, segmentpitch. Between two times after the start the pitch glides to a target.
//
// Record: +4 f32 segment start, +8 f32 segment end (s after the start); +12 i32 target pitch (cents).
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<6> final : public TAudioControllerType<6> {
 public:
  class ZUpdater final : public TAudioUpdater<6> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<6>(type) {}
    void OnPlay() override;
    void Update() override;

   private:
    audioctl::SegmentRamp m_Ramp;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
