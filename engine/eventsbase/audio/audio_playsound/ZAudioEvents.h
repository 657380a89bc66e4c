// Events that connect level data to the audio layer:
//   ZAudio_AttachToGeom ("ZGEOM_Audio_AttachToGeom", "Audio_AttachToGeom"): at initialisation
//     plays its sound where its geom stands, through the room of the geom's parent; the sound
//     is not kept.
//   ZAudio_PlaySound ("ZGEOM_Audio_PlaySound", "Audio_PlaySound"): on its activate message
//     plays its sound at its geom (through the geom's parent group), on its deactivate message
//     fades it out over 0.2 s; a second activate fades the first sound out while the new one
//     starts.
//   ZAudio_Definitions ("ZGEOM_Audio_Definitions", "Audio_Definitions"): lends the game data
//     the level's global sound list and its interface sound list, each where the game data has
//     none yet, and takes back what it lent when it goes.
//   ZAudio_Set3DMusic ("ZSNDOBJ_Audio_Set3DMusic", "Audio_Set3DMusic"): makes its sound geom
//     the level's positional music source.
//   ZAudioSourceGroup ("ZSNDOBJ_Audio_GroupSources", "Audio_GroupSources"): links the
//     instances of a list of sound geoms into one group that starts together.
//
// Scene data is outside input: a sound or list id that names no such record of the level's
// sound definitions is logged and treated as none; a geom path that names no geom, or a geom
// that is no sound geom where one is needed, is logged and left out.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/soundengine/ZSoundTrigger.h"
#include "engine/audio/soundgeom/ZSNDOBJ.h"
#include "engine/enginedata/gamedata/ZGameDataLinks.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

// Scene value "m_SoundId" (a sound of the level's definitions). Saved: the sound.
class ZAudio_AttachToGeom final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  ~ZAudio_AttachToGeom() override = default;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;
  void OnInit() override;
  void CopyFrom(const ZEventBase* source) override;

  std::uint32_t m_SoundId = 0;
};

// Scene values "m_SoundId", "m_ActivateMessage" and "m_DeactivateMessage" (message names;
// "Activate" and "Deactivate" unless given). Saved: the sound, the two messages and the
// playing instance's handle.
class ZAudio_PlaySound final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  static constexpr float kStopFadeSeconds = 0.2f;

  ZAudio_PlaySound();
  // Fades the playing sound out.
  ~ZAudio_PlaySound() override;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;
  // The sound and the messages; not the playing instance.
  void CopyFrom(const ZEventBase* source) override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;

  // The playing sound, when its handle still resolves, frees itself when it ends and fades out
  // over kStopFadeSeconds; the handle is forgotten either way.
  void StopPlaying();

  std::uint32_t m_SoundId = 0;
  std::uint16_t m_ActivateMessage = 0;
  std::uint16_t m_DeactivateMessage = 0;
  std::uint32_t m_hPlaying = 0;
};

// The interface sound list the game data plays its menu and HUD cues from: a sound trigger
// that the game data switches on when it makes it the active list.
class ZInterfaceSoundList final : public ZSoundTrigger, public IInterfaceSoundList {
 public:
  void SetEnabled(bool enabled) override { m_bEnabled = enabled; }
  bool IsEnabled() const { return m_bEnabled; }

 private:
  bool m_bEnabled = false;
};

// Scene values "m_GlobalSoundList" and "m_InterfaceSoundList" (list ids of the level's sound
// definitions; scene only). Saved, for each trigger: its guard, next allowed start and last
// started instance.
class ZAudio_Definitions final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  // Takes back from the game data whichever of its two lists the game data still holds.
  ~ZAudio_Definitions() override;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;
  // The game data takes the global list when it has none, and the interface list when it has
  // no active one.
  void OnInit() override;

  ZSoundTrigger m_GlobalList;
  ZInterfaceSoundList m_InterfaceList;
};

// No values. At initialisation the level controller's music control (when the game data has
// both) takes the owner as its positional music source, and the owner's instance stays when
// it stops.
class ZAudio_Set3DMusic final : public CBaseEvent<ZSNDOBJ> {
 public:
  void OnInit() override;
};

// Scene values "m_bFlag" (kept and copied, not read) and "m_SoundGeoms" (sound geoms). Saved:
// the flag and the list.
class ZAudioSourceGroup final : public CBaseEvent<ZSNDOBJ>, public IScenePropertyTarget {
 public:
  ~ZAudioSourceGroup() override = default;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  // With a sound engine: the listed sound geoms' instances are linked into one group.
  void OnInit() override;
  void CopyFrom(const ZEventBase* source) override;

  bool m_bFlag = false;
  std::vector<ZGEOMREF> m_SoundGeoms;
};

// The events join the routine class registry of a program that calls this.
void LinkAudioEvents();

}  // namespace vq
