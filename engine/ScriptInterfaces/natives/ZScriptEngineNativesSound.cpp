// Script natives over sounds and the level's resources. Sounds go through the geoms' sound
// engine (ZGeomSoundEngine): without one nothing is made and every instance reads 0; an
// instance id the engine no longer knows reads 0 and takes nothing. Resources are the scene
// database's resource collection (the scene's "loc" tree); no database, no resources.
#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/ScriptInterfaces/natives/ZScriptNativeRefs.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq::scriptnatives {

namespace nativessound {

constexpr std::uint32_t kScriptFlag = 0x2;

const ResourceCollection* Resources() {
  auto* database = g_pSys ? dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase()) : nullptr;
  return database ? &database->Resources() : nullptr;
}

// The named entry's object; 0 for a missing name, entry or object.
std::uint32_t ResourceObject(const char* name) {
  const ResourceCollection* resources = Resources();
  if (!resources || !name || !*name) return 0;
  ZResourceEntry entry;
  return resources->FindResource(name, entry) ? entry.GetObject() : 0;
}

// The engine, when it knows the instance.
ZGeomSoundEngine* EngineOf(std::uint32_t instance) {
  ZGeomSoundEngine* engine = FindGeomSoundEngine();
  std::uint32_t flags = 0;
  return engine && instance && engine->GetInstanceFlags(instance, flags) ? engine : nullptr;
}

}  // namespace nativessound

using namespace nativessound;

bool HasResource(const char* name) {
  const ResourceCollection* resources = Resources();
  return resources && name && resources->HasResource(name);
}

std::uint32_t ResourceGetObject(const char* name) { return ResourceObject(name); }

std::uint32_t SoundCreate(std::int32_t soundId) { return ZGEOM::CreateSoundInstance(soundId); }

std::uint32_t GeomPlaySound(Ref geom, std::int32_t soundId) {
  ZGEOM* g = ResolveNativeRef(geom);
  if (!g || !FindGeomSoundEngine()) return 0;
  // The sound is the parent group's, placed where the geom stands in it; a geom without a
  // parent plays it at its own origin.
  ZGEOM* player = g->GetBaseGeom()->GetParentGroup();
  ZMat3 rotation;
  ZVec3 position{0.0f, 0.0f, 0.0f};
  ZMat3::SetIdentity(rotation);
  if (player)
    g->GetBaseGeom()->GetTransform(rotation, position);
  else
    player = g;
  return player->PlaySound(&rotation, position, soundId, 0, 0, 0);
}

std::uint32_t SoundCreateByName(const char* name) {
  const std::uint32_t object = ResourceObject(name);
  return object ? ZGEOM::CreateSoundInstance(std::int32_t(object)) : 0;
}

void SoundAddStopNotify(Ref geom, std::uint32_t instance) {
  ZGeomSoundEngine* engine = EngineOf(instance);
  if (engine && ResolveNativeRef(geom)) engine->AddStopNotify(instance, geom);
}

float SoundGetPlayTime(std::uint32_t instance) {
  ZGeomSoundEngine* engine = EngineOf(instance);
  return engine ? engine->GetInstancePlayTime(instance) : 0.0f;
}

float SoundGetValue(std::uint32_t instance) {
  ZGeomSoundEngine* engine = EngineOf(instance);
  return engine ? engine->GetInstanceValue(instance) : 0.0f;
}

std::int32_t SoundRelease(std::uint32_t instance) {
  ZGeomSoundEngine* engine = EngineOf(instance);
  if (!engine) return 0;
  engine->ReleaseInstance(instance);
  return 1;
}

void SoundSetPercent(std::uint32_t instance, float percent) {
  ZGeomSoundEngine* engine = EngineOf(instance);
  if (!engine) return;
  // Truncated toward zero; NaN fails both tests and stores 0.
  std::uint8_t stored = 0;
  if (percent >= 100.0f)
    stored = 100;
  else if (percent > 0.0f)
    stored = std::uint8_t(percent);
  engine->SetInstancePercent(instance, stored);
}

std::uint32_t SoundObjectGetInstance(Ref soundGeom) {
  const ZGEOM* g = ResolveNativeRef(soundGeom);
  ZGeomSoundEngine* engine = FindGeomSoundEngine();
  return g && engine ? engine->GetSoundObjectInstance(g) : 0;
}

void SoundSetFlag2(std::uint32_t instance, bool on) {
  ZGeomSoundEngine* engine = EngineOf(instance);
  if (!engine) return;
  if (on)
    engine->ChangeInstanceFlags(instance, kScriptFlag, 0);
  else
    engine->ChangeInstanceFlags(instance, 0, kScriptFlag);
}

}  // namespace vq::scriptnatives
