// What geoms, characters, vehicles, physics and level scripts ask of sound
// (ZGeomSoundEngine), served by the sound engine's own operations. The engine owns one and
// installs it with SetGeomSoundEngine when it starts (ZDllSound::Init); it puts the previous
// one back when it shuts down or goes. Installs nest: the engine started last stops first.
//
// Instances are the engine's, named by their handles; a handle that no longer resolves does
// nothing and reads 0. The flag word geoms read and change is the instance's own (the bits of
// ZSoundInstance::Flag). The geom's one-shot is a gameplay noise for the characters that hear
// (ZDllSound::PostSoundEvent: the geom as source, `a` as the noise type, `b` the maker and `c`
// the other geom, both as references); the sound itself plays as the instance PlaySound makes.
// The sound data of an instance is the definition record of its requested sound. The speech
// window is the 32 KB of stream pages that follow the synthesiser's reply records.
//
// A sound instance made under a group is a one-shot sound geom's (ISoundOwnerGeom: a geom of
// the class named kSoundGeomClass, a child of the group at the local position), which leaves
// the scene when the engine releases its instance; the instance's geom is then the sound geom.
// Where none can be made the instance plays at the geom itself.
//
// Not served, so answering "nothing" as the interface's defaults do: the suspend query and
// preparing an instance ahead of its start.
#pragma once

#include "engine/geomsbase/services/ZGeomSoundEngine.h"

namespace vq {

class ZDllSound;
class ZSoundInstance;

class ZDllSoundGeoms final : public ZGeomSoundEngine {
 public:
  explicit ZDllSoundGeoms(ZDllSound& engine) : m_Engine(engine) {}
  ~ZDllSoundGeoms() override { Uninstall(); }
  ZDllSoundGeoms(const ZDllSoundGeoms&) = delete;
  ZDllSoundGeoms& operator=(const ZDllSoundGeoms&) = delete;

  // Makes this the geoms' sound engine (again nothing while installed).
  void Install();
  // Puts back the one installed before, when this one is still the installed one.
  void Uninstall();
  bool IsInstalled() const { return m_bInstalled; }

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
  bool IsInstancePlaying(std::uint32_t instance) const override;
  void SetInstanceStartOffset(std::uint32_t instance, float seconds) override;
  void ReleaseInstance(std::uint32_t instance) override;
  void FadeOutInstance(std::uint32_t instance, float seconds) override;
  void FadeInInstance(std::uint32_t instance, float seconds, float volume) override;
  int GetSoundDataType(std::int32_t soundId) const override;
  bool GetSpeechWindow(const std::uint8_t*& start, std::size_t& size) const override;
  const std::uint8_t* GetInstanceSpeechData(std::uint32_t instance) const override;
  // Characters register with the engine's hearing.
  void TrackGeom(ZGEOM* geom, bool on) override;
  // The listener's geom is the engine's first camera.
  ZGEOMREF GetListenerGeom() const override;
  void SetListenerGeom(ZGEOMREF geom) override;

  void SetInstancePitch(std::uint32_t instance, std::int32_t pitch) override;
  void AddStartNotify(std::uint32_t instance, ZGEOMREF geom) override;
  void AddStopNotify(std::uint32_t instance, ZGEOMREF geom) override;
  void ReleaseNotifyLists(std::uint32_t instance) override;
  float GetInstanceDuration(std::uint32_t instance) const override;
  float GetInstancePitchFactor(std::uint32_t instance) const override;
  std::int32_t MapSound(std::int32_t soundSet, std::int32_t materialSound) const override;
  std::int32_t GetSoundListSound(std::uint32_t soundList, std::int32_t variation) const override;

  float GetInstancePlayTime(std::uint32_t instance) const override;
  // The time the engine gave the instance to play when it started it.
  float GetInstanceValue(std::uint32_t instance) const override;
  float GetInstanceVolume(std::uint32_t instance) const override;
  void SetInstanceVolume(std::uint32_t instance, float volume) override;
  // The instance's base volume.
  void SetInstancePercent(std::uint32_t instance, std::uint8_t percent) override;
  void SetInstancePriorityClass(std::uint32_t instance, std::uint8_t priorityClass) override;
  std::uint32_t GetSoundObjectInstance(const ZGEOM* geom) const override;

  // The geom class of one-shot sound geoms.
  static constexpr const char* kSoundGeomClass = "ZSNDOBJ";

 private:
  ZSoundInstance* Find(std::uint32_t instance) const;
  // The started instance of a new sound geom under `geom`, or 0 (nothing left behind).
  std::uint32_t PlayFromSoundGeom(ZGEOM* geom, std::int32_t soundId, const ZMat3* orientation,
                                  const ZVec3& localPosition);

  ZDllSound& m_Engine;
  ZGeomSoundEngine* m_pPrevious = nullptr;
  bool m_bInstalled = false;
};

}  // namespace vq
