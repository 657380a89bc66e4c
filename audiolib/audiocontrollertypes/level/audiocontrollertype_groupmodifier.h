// Audio controller type 19, groupmodifier. While the instance plays, a mix group's volume and pitch are
// changed: faded to the modified values, held, and faded back, after which the instance goes.
//
// Record: +4 f32 volume factor; +8 f32 pitch offset (cents); +12 f32 start delay; +16 f32 hold time (0:
// 100,000 s); +20 f32 fade-in time (0: 0.1 s); +24 f32 fade-out time (0: 0.1 s), all seconds; +28
// ZSoundDefinitionId of the group; +32 byte modify volume; +33 byte modify pitch.
#pragma once

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"

namespace vq {

template <>
class ZAudioControllerType<19> final : public TAudioControllerType<19> {
 public:
  class ZUpdater final : public TAudioUpdater<19> {
   public:
    explicit ZUpdater(const IAudioControllerType& type);
    ~ZUpdater() override;
    void OnPlay() override;
    void Update() override;
    void OnStop() override;

   private:
    std::uint8_t* ResolveGroup() const;
    void Restore(std::uint8_t* group);
    void BeginReturn(float hold);
    float m_fVolume = 0.0f;  // current values
    float m_fPitch = 0.0f;
    std::uint16_t m_nMaxMembers = 100;  // the group admits this many while modified
    float m_fSavedVolume = 0.0f;        // the group's own values before the change
    float m_fSavedPitch = 0.0f;
    std::uint32_t m_uSavedThird = 0;  // the 32 bits at the maximum members
    bool m_bSaved = false;            // the saved values were taken
    float m_fTargetVolume = 0.0f;
    float m_fPhaseStart = 0.0f;
    float m_fPhaseEnd = 0.0f;
    float m_fVolumeRate = 0.0f;
    float m_fPitchRate = 0.0f;
    std::int32_t m_iPhase = 0;  // 0 idle, 1 towards the modified values, 2 back
  };

  ZAudioControllerType();
  std::unique_ptr<IAudioControllerType::ZUpdater> CreateUpdater() override;
};

}  // namespace vq
