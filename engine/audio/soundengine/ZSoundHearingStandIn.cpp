/*
 * Keeps the geoms that listen for noises as a duplicate-free list of references in arrival order,
 * and carries that list through a save. Adding and loading apply the same limit and duplicate
 * check.
 */
#include "engine/audio/soundengine/ZSoundHearingStandIn.h"

#include <algorithm>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

void ZSoundHearingStandIn::AddListener(ZGEOM* geom) {
  const ZGEOMREF ref = GetRefFromGeom(geom);
  if (ref == 0 || std::find(m_Listeners.begin(), m_Listeners.end(), ref) != m_Listeners.end()) return;
  // Further listeners are dropped silently, so a list built here never writes a count that loading
  // would refuse.
  if (int(m_Listeners.size()) >= kMaxListeners) return;
  m_Listeners.push_back(ref);
}

void ZSoundHearingStandIn::RemoveListener(ZGEOM* geom) {
  const ZGEOMREF ref = GetRefFromGeom(geom);
  m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), ref), m_Listeners.end());
}

bool ZSoundHearingStandIn::Serialize(ISerializerStream& stream) {
  std::int32_t count = std::int32_t(m_Listeners.size());
  if (!SerializeKeyedInt(stream, "ActorCount", count)) return false;
  if (stream.IsWriting()) {
    for (ZGEOMREF& ref : m_Listeners) SerializeKeyedUInt(stream, "Actor", ref);
    return !stream.HasError();
  }
  // The count is checked before the list is cleared, so a refused count leaves the present
  // listeners in place; a failed read later leaves a partly loaded list.
  if (count < 0 || count > kMaxListeners) {
    Log("Sound save: %d hearing listeners where at most %d fit", count, kMaxListeners);
    return false;
  }
  m_Listeners.clear();
  for (std::int32_t i = 0; i < count; ++i) {
    ZGEOMREF ref = 0;
    if (!SerializeKeyedUInt(stream, "Actor", ref)) return false;
    if (GetGeomFromRef(ref) && std::find(m_Listeners.begin(), m_Listeners.end(), ref) == m_Listeners.end())
      m_Listeners.push_back(ref);
  }
  return !stream.HasError();
}

}  // namespace vq
