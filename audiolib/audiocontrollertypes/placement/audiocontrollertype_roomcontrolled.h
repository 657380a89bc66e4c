// Audio controller type 30, roomcontrolled. The sound of a room kind (outside or inside) heard from a room of
// the other kind, through the nearest open portal into such a room: louder and less muffled the nearer it is.
//
// Record: +4 byte room selection (non-zero: the outside).
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<30> final : public TAudioControllerType<30> {
 public:
  class ZUpdater final : public TAudioUpdater<30> {
   public:
    explicit ZUpdater(const IAudioControllerType& type) : TAudioUpdater<30>(type) {}
    void OnPlay() override;
    void Update() override;

    // What a portal of that opening lets through to a listener at that squared distance from
    // its centre: nothing beyond 1,100 units; nearer, the opening times a closeness that
    // rises to 0.967 at the portal, less 0.15 above 0.15. Never below 0: a listener just inside
    // the reach, where the closeness turns negative, hears nothing rather than a negative volume.
    static float PortalFactor(float opening, float distanceSq);

   private:
    float Factor() const;
    std::int16_t m_iPitchOffset = 0;  // cents added to the pitch
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
