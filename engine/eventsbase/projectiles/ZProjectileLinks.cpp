/*
 * Answers questions about materials, blood and the crowd for projectile code, which asks through
 * GetProjectileLinks and gets either the installed object or a static default. The default finds
 * the material table through g_pSys on each call and keeps no pointer to it between calls. The
 * helpers in the projectile namespace read level values, the clock and the collision world
 * directly, whichever links are installed.
 */
#include "engine/eventsbase/projectiles/ZProjectileLinks.h"

#include <cstring>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/resources/ZMaterialDescriptionDB.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/marks/ZBloodSplatters.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCrowdTarget.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/math/ZLineTest.h"

namespace vq {

static IProjectileLinks s_DefaultProjectileLinks;
static IProjectileLinks* s_pProjectileLinks = nullptr;

// Only the pointer is stored, so the caller must keep the object alive while it is installed. Null
// comes back when the default was answering, and passing that null in again restores the default.
IProjectileLinks* SetProjectileLinks(IProjectileLinks* links) {
  IProjectileLinks* previous = s_pProjectileLinks;
  s_pProjectileLinks = links;
  return previous;
}

IProjectileLinks& GetProjectileLinks() { return s_pProjectileLinks ? *s_pProjectileLinks : s_DefaultProjectileLinks; }

float ZMaterialCell::AsFloat() const {
  // A type 2 cell holds the bits of a float, so they are copied rather than converted: 0x3F800000
  // gives 1.0. Other types are read as signed, so 0xFFFFFFFF gives -1.
  if (type == 2) {
    float f = 0.0f;
    std::memcpy(&f, &word, sizeof f);
    return f;
  }
  return float(std::int32_t(word));
}

static const ZMaterialDescriptionDB* SceneMaterialTable() {
  if (!g_pSys) return nullptr;
  auto* db = dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase());
  return db ? db->GetMaterialDescriptions() : nullptr;
}

bool IProjectileLinks::HasMaterialColumn(const char* column) const {
  const ZMaterialDescriptionDB* table = SceneMaterialTable();
  return table && table->FindProperty(column) >= 0;
}

bool IProjectileLinks::GetMaterialCell(const char* column, std::int32_t material, ZMaterialCell& out) const {
  const ZMaterialDescriptionDB* table = SceneMaterialTable();
  if (!table) return false;
  const int c = table->FindProperty(column);
  // Materials count from 1, so a number equal to the material count is still valid and 0 is not.
  if (c < 0 || material < 1 || material > table->GetMaterialCount()) return false;
  out.type = table->GetPropertyType(c);
  const void* cell = table->GetValue(out.type, material, c);
  if (!cell) return false;
  std::memcpy(&out.word, cell, sizeof out.word);
  return true;
}

bool IProjectileLinks::IsBloodOn() const { return IsBloodEnabled(); }

void IProjectileLinks::PanicAround(ZGEOM* crowd, const ZVec3& point, float radius) {
  if (auto* target = dynamic_cast<ICrowdTarget*>(crowd)) target->Panic(point, radius);
}

bool IProjectileLinks::CrowdLineTest(ZGEOM* crowd, ZLineTest& test) {
  auto* target = dynamic_cast<ICrowdTarget*>(crowd);
  return target && target->LineTest(test);
}

namespace projectile {

ZGEOM* LevelGeom(const char* name) {
  ZSceneServices* scene = FindSceneServices();
  std::int32_t ref = 0;
  if (!scene || !scene->FindLevelInt(name, ref)) return nullptr;
  return GetGeomFromRef(ZGEOMREF(ref));
}

// Categories a shot meets.
constexpr int kSceneLineMode = 6;

// The clock runs at 1024 ticks a second: 1536 ticks give 1.5.
float NowSeconds() { return float(eventvalues::Now()) / 1024.0f; }

bool SceneLineTest(ZLineTest& test, ZBaseGeom** record) {
  ZCollisionHit hit;
  if (record) *record = nullptr;
  if (!GetCollisionWorld().LineTest(0, test.start, test.segment, test.flags, kSceneLineMode, 1, 1, hit)) return false;
  SetLineTestFromHit(test, hit);
  if (record) *record = hit.record;
  return true;
}

}  // namespace projectile
}  // namespace vq
