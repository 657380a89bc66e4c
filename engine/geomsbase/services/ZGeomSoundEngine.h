// What geoms ask of the sound engine: one-shot positional sounds, sound instances that play at
// a geom, and the sound data those instances are bound to. The audio subsystem installs one
// object with SetGeomSoundEngine while a sound engine runs; without one, geoms play nothing
// (ZGEOM::PlaySound and ZGEOM::CreateSoundInstance answer 0).
// Instance handles are the sound engine's own; 0 is none.
#pragma once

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
};

// Installs (null removes) the sound engine geoms use; returns the previous one.
ZGeomSoundEngine* SetGeomSoundEngine(ZGeomSoundEngine* engine);
// The installed sound engine, or null while none runs.
ZGeomSoundEngine* FindGeomSoundEngine();

}  // namespace vq
