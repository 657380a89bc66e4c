// Sounds a geom starts: a one-shot at a point of the geom, and sound instances bound to the
// geom. Both go through the sound engine geoms are given (ZGeomSoundEngine); without one they
// do nothing and answer 0.
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsbase/services/ZSceneHooks.h"

namespace vq {

std::uint32_t ZGEOM::PlaySound(const ZMat3* orientation, const ZVec3& localPosition, std::int32_t soundId,
                               std::uint32_t oneShot, std::uint32_t b, std::uint32_t c) {
  ZGeomSoundEngine* engine = FindGeomSoundEngine();
  if (!engine) return 0;
  if (oneShot && !GetSceneHooks().IsSoundMutedAt(m_pBaseGeom)) {
    ZVec3 world = localPosition;
    m_pBaseGeom->LocalToWorldPoint(world);
    engine->PlayOneShot(this, world, oneShot, soundId, b, c);
  }
  if (!soundId) return 0;
  const std::uint32_t instance = engine->CreateInstance(this, soundId, orientation, localPosition);
  if (!instance) return 0;
  ZGEOM* geom = GetGeomFromRef(engine->GetInstanceGeom(instance));
  if (!geom) return 0;
  const ZSoundData* data = engine->FindSoundData(engine->GetInstanceDataIndex(instance));
  if (!data) return 0;
  return engine->BindSoundData(instance, geom, data) ? instance : 0;
}

std::uint32_t ZGEOM::CreateSoundInstance(std::int32_t soundId) {
  ZGeomSoundEngine* engine = FindGeomSoundEngine();
  return engine ? engine->CreateDefaultInstance(soundId) : 0;
}

}  // namespace vq
