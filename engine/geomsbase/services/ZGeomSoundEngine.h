// What geoms ask of the sound engine: one-shot positional sounds, sound instances that play at
// a geom, and the sound data those instances are bound to. The audio subsystem installs one
// object with SetGeomSoundEngine while a sound engine runs; without one, geoms play nothing
// (ZGEOM::PlaySound and ZGEOM::CreateSoundInstance answer 0).
// Instance handles are the sound engine's own; 0 is none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

class ZGEOM;
struct ZMat3;
struct ZSoundData;
struct ZVec3;

class ZGeomSoundEngine {
 public:
  virtual ~ZGeomSoundEngine() = default;

  // Plays a sound once at a world position on behalf of `geom`; `a`, `b` and `c` pass through.
  virtual void PlayOneShot(ZGEOM* geom, const ZVec3& worldPosition, std::uint32_t a, std::int32_t soundId,
                           std::uint32_t b, std::uint32_t c) = 0;
  // A sound instance playing at `geom` (orientation may be null), or 0.
  virtual std::uint32_t CreateInstance(ZGEOM* geom, std::int32_t soundId, const ZMat3* orientation,
                                       const ZVec3& localPosition) = 0;
  // A sound instance with default settings, or 0.
  virtual std::uint32_t CreateDefaultInstance(std::int32_t soundId) = 0;
  // The geom an instance belongs to (0 when none) and the index of its sound data.
  virtual ZGEOMREF GetInstanceGeom(std::uint32_t instance) = 0;
  virtual std::int32_t GetInstanceDataIndex(std::uint32_t instance) = 0;
  // The sound data record of an index, or null.
  virtual const ZSoundData* FindSoundData(std::int32_t dataIndex) = 0;
  // Binds the instance to its geom and data; false when the engine refuses.
  virtual bool BindSoundData(std::uint32_t instance, ZGEOM* geom, const ZSoundData* data) = 0;

  // --- Animation sounds and speech (a sound engine that has none answers "nothing").
  // While set no animation sound starts.
  virtual bool IsSuspended() const { return false; }
  // The instance's flag word as the engine keeps it (0x2 free on stop, 0x8 looping, 0x4000
  // started, ...); false when the instance no longer exists.
  virtual bool GetInstanceFlags(std::uint32_t /*instance*/, std::uint32_t& /*flags*/) const { return false; }
  virtual void ChangeInstanceFlags(std::uint32_t /*instance*/, std::uint32_t /*set*/, std::uint32_t /*clear*/) {}
  // True while the synthesiser plays the instance (it is not waiting, stopping or paused).
  virtual bool IsInstancePlaying(std::uint32_t /*instance*/) const { return false; }
  // Where a starting instance begins, in seconds into its sound.
  virtual void SetInstanceStartOffset(std::uint32_t /*instance*/, float /*seconds*/) {}
  // Releases the instance and returns it to the engine at once.
  virtual void ReleaseInstance(std::uint32_t /*instance*/) {}
  virtual void FadeOutInstance(std::uint32_t /*instance*/, float /*seconds*/) {}
  // Fades the instance from silence up to `volume` (0 to 1) over `seconds`.
  virtual void FadeInInstance(std::uint32_t /*instance*/, float /*seconds*/, float /*volume*/) {}
  // The type field of a sound's data record (type 3 has key-500 events); -1 for none.
  virtual int GetSoundDataType(std::int32_t /*soundId*/) const { return -1; }
  // The speech-data window: lip-sync data must lie inside it. False when the engine has none.
  virtual bool GetSpeechWindow(const std::uint8_t*& /*start*/, std::size_t& /*size*/) const { return false; }
  // The speech data a playing speech instance currently holds, or null.
  virtual const std::uint8_t* GetInstanceSpeechData(std::uint32_t /*instance*/) const { return nullptr; }
  // Adds a character to the geoms the engine follows (its listener and voices), or removes it.
  virtual void TrackGeom(ZGEOM* /*geom*/, bool /*on*/) {}
  // The geom the listener hears from (0: it follows the renderer's main camera), and moving it.
  virtual ZGEOMREF GetListenerGeom() const { return 0; }
  virtual void SetListenerGeom(ZGEOMREF /*geom*/) {}
  // Asks an instance to get ready to play; false when the engine keeps no record of it (then
  // there is nothing to wait for).
  virtual bool PrepareInstance(std::uint32_t /*instance*/) { return false; }
  // A prepared instance is ready (or no longer exists).
  virtual bool IsInstanceReady(std::uint32_t /*instance*/) const { return true; }

  // --- Speech and footsteps (a sound engine that has none answers "nothing").
  // The instance's pitch value p (its pitch factor 1 + p / 1200 for p >= 0, 1 / (1 + |p| / 1200)
  // below); the engine keeps the change from the previous value.
  virtual void SetInstancePitch(std::uint32_t /*instance*/, std::int32_t /*pitch*/) {}
  // The geoms of the start list are told when the instance starts ("MSG_SOUNDNOTIFYSTARTED") and
  // when its first stream page arrives ("MSG_SOUNDMETASTREAMREADY"); those of the stop list when
  // it ends ("MSG_SOUNDNOTIFYSTOPPED"). The message's data is the instance.
  virtual void AddStartNotify(std::uint32_t /*instance*/, ZGEOMREF /*geom*/) {}
  virtual void AddStopNotify(std::uint32_t /*instance*/, ZGEOMREF /*geom*/) {}
  // Empties both notification lists of the instance: nobody is told any more.
  virtual void ReleaseNotifyLists(std::uint32_t /*instance*/) {}
  // The instance's length in seconds (0 when unknown) and its pitch factor (1 unchanged; see
  // SetInstancePitch): lip sync runs over the length, at the pitch's pace.
  virtual float GetInstanceDuration(std::uint32_t /*instance*/) const { return 0.0f; }
  virtual float GetInstancePitchFactor(std::uint32_t /*instance*/) const { return 1.0f; }
  // The sound a sound set makes on a material's sound value (footsteps); 0 when none.
  virtual std::int32_t MapSound(std::int32_t /*soundSet*/, std::int32_t /*materialSound*/) const { return 0; }
  // The sound of a sound list's variation (what a sound-list trigger plays); 0 when none.
  virtual std::int32_t GetSoundListSound(std::uint32_t /*soundList*/, std::int32_t /*variation*/) const { return 0; }

  // --- What level scripts read and set of an instance (a sound engine that has none answers
  // "nothing"; an instance that does not exist reads 0 and takes nothing).
  // The play position in seconds, modulo the instance's length.
  virtual float GetInstancePlayTime(std::uint32_t /*instance*/) const { return 0.0f; }
  // The value the engine gives an instance when it prepares it from its sound (0.3 or more).
  virtual float GetInstanceValue(std::uint32_t /*instance*/) const { return 0.0f; }
  // The instance's volume component 0 (0 to 1; the engine clamps what it is given).
  virtual float GetInstanceVolume(std::uint32_t /*instance*/) const { return 0.0f; }
  virtual void SetInstanceVolume(std::uint32_t /*instance*/, float /*volume*/) {}
  // The instance's percentage byte, 0 to 100.
  virtual void SetInstancePercent(std::uint32_t /*instance*/, std::uint8_t /*percent*/) {}
  // The instance's priority class, 0 to 9 (a higher value is taken as 9): how strongly it
  // holds a voice against other sounds.
  virtual void SetInstancePriorityClass(std::uint32_t /*instance*/, std::uint8_t /*priorityClass*/) {}
  // The instance a sound geom holds; 0 for a geom that is no sound geom.
  virtual std::uint32_t GetSoundObjectInstance(const ZGEOM* /*geom*/) const { return 0; }
};

// Installs (null removes) the sound engine geoms use; returns the previous one.
ZGeomSoundEngine* SetGeomSoundEngine(ZGeomSoundEngine* engine);
// The installed sound engine, or null while none runs.
ZGeomSoundEngine* FindGeomSoundEngine();

}  // namespace vq
