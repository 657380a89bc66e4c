// ZSoundEngineStandIn: the headless sound engine that stands in for the audio subsystem until
// it exists. Nothing is heard: it keeps the instances geoms start (their sound, flags, pitch
// and notification lists) and the one-shots they play, so that what characters ask of sound
// can be run and checked.
//
// Instances are playing (flag 0x100) from their creation. Update "starts" them: each instance
// not yet started becomes active (flag 0x4000) and tells its start-notify geoms
// ("MSG_SOUNDMETASTREAMREADY"). Fades end at once: a fade-out stops the instance, a fade-in
// sets the volume it fades to (and the fade's length is kept). Releasing an
// instance, or FinishInstance (its sound ran out), tells its stop-notify geoms
// ("MSG_SOUNDNOTIFYSTOPPED") and forgets it. The data word of both messages is the instance.
// Footstep sounds come from a mapping (sound set, material sound value) -> sound id that the
// owner fills; an unmapped pair is 0.
// Play positions move only when the owner advances the engine's time (Advance): each playing
// instance moves on and wraps at its sound's length (SetSoundLength; 0 never wraps). An
// instance takes its value from its sound's (SetSoundValue), never below 0.3. Sound geoms do
// not exist yet: SetSoundObject makes a geom answer as one holding an instance.
//
// Installing: the constructor leaves the installed engine alone; Install makes this one the
// geoms' sound engine and the destructor puts the previous one back.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

// A sound's data record as the stand-in keeps it: the sound id and its data type.
struct ZSoundData {
  std::int32_t soundId = 0;
  std::int32_t type = 1;
};

class ZSoundEngineStandIn final : public ZGeomSoundEngine {
 public:
  static constexpr std::uint32_t kFlagPlaying = 0x100;
  static constexpr std::uint32_t kFlagActive = 0x4000;  // set when Update starts the instance
  static constexpr float kMinimumValue = 0.3f;

  struct Instance {
    ZGEOMREF geom = 0;  // 0 for a default instance
    std::int32_t soundId = 0;
    std::uint32_t flags = kFlagPlaying;
    std::int32_t pitch = 0;
    std::int32_t pitchChange = 0;  // the last pitch minus the one before
    bool started = false;
    float position = 0.0f;  // seconds into the sound
    float length = 0.0f;    // seconds; 0 unknown
    float value = kMinimumValue;
    std::uint8_t percent = 0;  // 0 to 100
    float volume = 1.0f;       // component 0, 0 to 1
    float fadeIn = 0.0f;       // seconds of the last fade-in asked for; 0 none
    std::vector<ZGEOMREF> startNotify, stopNotify;
  };
  struct OneShot {
    ZGEOMREF geom = 0;
    ZVec3 position{0.0f, 0.0f, 0.0f};  // world
    std::uint32_t a = 0;
    std::int32_t soundId = 0;
    std::uint32_t b = 0, c = 0;
  };

  ZSoundEngineStandIn() = default;
  ~ZSoundEngineStandIn() override;
  ZSoundEngineStandIn(const ZSoundEngineStandIn&) = delete;
  ZSoundEngineStandIn& operator=(const ZSoundEngineStandIn&) = delete;

  void Install();
  void Uninstall();

  // Starts the instances not started yet (see the file comment).
  void Update();
  // The instance's sound ran out: its stop-notify geoms are told and it is forgotten.
  void FinishInstance(std::uint32_t instance);
  // Moves every playing instance `seconds` on.
  void Advance(float seconds);
  // What instances made from the sound from now on take: its length and its value.
  void SetSoundLength(std::int32_t soundId, float seconds) { m_Lengths[soundId] = seconds; }
  void SetSoundValue(std::int32_t soundId, float value) { m_Values[soundId] = value; }
  // The geom answers as a sound geom holding `instance` (0: as no sound geom).
  void SetSoundObject(ZGEOMREF geom, std::uint32_t instance) { m_SoundObjects[geom] = instance; }
  void SetSoundMapping(std::int32_t soundSet, std::int32_t materialSound, std::int32_t soundId) {
    m_Mapping[{soundSet, materialSound}] = soundId;
  }
  // A sound list's sound for a variation; unset ones are 0.
  void SetSoundListSound(std::uint32_t soundList, std::int32_t variation, std::int32_t soundId) {
    m_SoundLists[{soundList, variation}] = soundId;
  }

  // Null for an instance that does not exist (any more).
  const Instance* FindInstance(std::uint32_t instance) const;
  int GetInstanceCount() const { return int(m_Instances.size()); }
  const std::vector<OneShot>& GetOneShots() const { return m_OneShots; }

  // --- ZGeomSoundEngine
  void PlayOneShot(ZGEOM* geom, const ZVec3& worldPosition, std::uint32_t a, std::int32_t soundId, std::uint32_t b,
                   std::uint32_t c) override;
  std::uint32_t CreateInstance(ZGEOM* geom, std::int32_t soundId, const ZMat3* orientation,
                               const ZVec3& localPosition) override;
  std::uint32_t CreateDefaultInstance(std::int32_t soundId) override;
  ZGEOMREF GetInstanceGeom(std::uint32_t instance) override;
  std::int32_t GetInstanceDataIndex(std::uint32_t instance) override;
  const ZSoundData* FindSoundData(std::int32_t dataIndex) override;
  bool BindSoundData(std::uint32_t instance, ZGEOM* geom, const ZSoundData* data) override;
  bool GetInstanceFlags(std::uint32_t instance, std::uint32_t& flags) const override;
  void ChangeInstanceFlags(std::uint32_t instance, std::uint32_t set, std::uint32_t clear) override;
  void ReleaseInstance(std::uint32_t instance) override;
  void FadeOutInstance(std::uint32_t instance, float seconds) override;
  void FadeInInstance(std::uint32_t instance, float seconds, float volume) override;
  void SetInstancePitch(std::uint32_t instance, std::int32_t pitch) override;
  void AddStartNotify(std::uint32_t instance, ZGEOMREF geom) override;
  void AddStopNotify(std::uint32_t instance, ZGEOMREF geom) override;
  void ReleaseNotifyLists(std::uint32_t instance) override;
  std::int32_t MapSound(std::int32_t soundSet, std::int32_t materialSound) const override;
  std::int32_t GetSoundListSound(std::uint32_t soundList, std::int32_t variation) const override;
  float GetInstancePlayTime(std::uint32_t instance) const override;
  float GetInstanceValue(std::uint32_t instance) const override;
  void SetInstancePercent(std::uint32_t instance, std::uint8_t percent) override;
  float GetInstanceVolume(std::uint32_t instance) const override;
  void SetInstanceVolume(std::uint32_t instance, float volume) override;
  std::uint32_t GetSoundObjectInstance(const ZGEOM* geom) const override;

 private:
  std::uint32_t NewInstance(ZGEOMREF geom, std::int32_t soundId);
  void Stop(std::uint32_t instance);

  std::map<std::uint32_t, Instance> m_Instances;
  std::map<std::int32_t, ZSoundData> m_Data;
  std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> m_Mapping;
  std::map<std::pair<std::uint32_t, std::int32_t>, std::int32_t> m_SoundLists;
  std::map<std::int32_t, float> m_Lengths, m_Values;
  std::map<ZGEOMREF, std::uint32_t> m_SoundObjects;
  std::vector<OneShot> m_OneShots;
  std::uint32_t m_nNext = 1;
  bool m_bInstalled = false;
  ZGeomSoundEngine* m_pPrevious = nullptr;
};

}  // namespace vq
