// Audio controller type 29, randompositioned. The instance's owner geom moves to a random place round the
// listener's camera after each play: on each axis at least the base distance away, at most base plus the
// extent.
//
// Record: +4 f32 base distance; +8, +12, +16 f32 extents along x, y, z (all metres).
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

template <>
class ZAudioControllerType<29> final : public TAudioControllerType<29> {
 public:
  class ZUpdater final : public TAudioUpdater<29> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<29>(type) {}
    void OnPlay() override;
    void Update() override;

   private:
    bool Reposition();
    bool m_bWasPlaying = false;
    float m_fBase = 0.0f;               // units
    ZVec3 m_vExtent{0.0f, 0.0f, 0.0f};  // units
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
