// Audio controller type 7, segmentvolume. Between two times after the start volume component 0 glides to a
// target.
//
// Record: +4 f32 segment start, +8 f32 segment end (s after the start); +12 f32 target volume (0 to 1).
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<7> final : public TAudioControllerType<7> {
 public:
  class ZUpdater final : public TAudioUpdater<7> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<7>(type) {}
    void OnPlay() override;
    void Update() override;

   private:
    audioctl::SegmentRamp m_Ramp;
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
