/*
 * Turns one list of geoms into a music location: rooms are tagged once, other shapes are polled
 * against the listener. The scene setters supply the list and the id, OnStart sorts the geoms, and
 * OnFrameUpdate compares the listener's state with m_bInside and tells the host about changes. The
 * host is one pointer shared by all music locations.
 */
#include "engine/eventsbase/locations/ZMusicLocations.h"

#include <iterator>

#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/locations/ZMusicLocationHost.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/serializerlib/ZPackedItemReader.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZMusicLocations, ZGEOM, MusicLocationDef, 0, 0x10, &ZMusicLocations::s_SceneValues);

void LinkMusicLocations() {}

namespace music_locations {

constexpr ZSceneValue kRows[] = {{"m_Geoms", ZSceneValueType::kGeoms}, {"m_iLocation", ZSceneValueType::kInt}};

// Not owned: nothing here deletes the host, so whoever installs it must remove it before
// destroying it.
ZMusicLocationHost* s_host = nullptr;

}  // namespace music_locations

ZMusicLocationHost* SetMusicLocationHost(ZMusicLocationHost* host) {
  ZMusicLocationHost* previous = music_locations::s_host;
  music_locations::s_host = host;
  return previous;
}

ZMusicLocationHost* GetMusicLocationHost() { return music_locations::s_host; }

const ZSceneValues ZMusicLocations::s_SceneValues{music_locations::kRows, std::size(music_locations::kRows)};

bool ZMusicLocations::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (!sceneprop::Is(stream, value.key, "m_iLocation")) return false;
  return sceneprop::AsInt(value, m_iLocation);
}

bool ZMusicLocations::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                    const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_Geoms")) return false;
  std::vector<std::uint32_t> refs;
  const ZGEOM* owner = GetOwnerGeom();
  if (!sceneprop::AsGeomRefs(elements, refs, owner ? owner->GetBaseGeom()->GetDisplayName() : "")) return false;
  m_Geoms.assign(refs.begin(), refs.end());
  return true;
}

const RTP::cDescriptor* ZMusicLocations::GetPropertyDescriptor() const {
  using eventsave::Field;
  // m_bInside is saved with the volumes so that a loaded game does not report an entry again for a
  // listener who was already inside.
  static const RTP::cProperty kSaved[] = {
      Field("m_Geoms", &ZMusicLocations::m_Geoms),
      Field("m_iLocation", &ZMusicLocations::m_iLocation),
      Field("m_pVolumes", &ZMusicLocations::m_pVolumes),
      Field("m_bInside", &ZMusicLocations::m_bInside),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

void ZMusicLocations::OnStart() {
  m_pVolumes.clear();
  for (ZGEOMREF ref : m_Geoms) {
    ZGEOM* geom = GetGeomFromRef(ref);
    if (!geom) continue;
    if (geom->IsKindOf<ZROOM>()) {
      // A room needs no polling here, so it is left out of m_pVolumes. A negative id wraps: -1 is
      // stored as 0xFFFFFFFF.
      static_cast<ZROOM*>(geom)->m_lMusicLocation = std::uint32_t(m_iLocation);
    } else {
      m_pVolumes.push_back(ref);
    }
  }
  if (m_pVolumes.empty() || !GetMusicLocationHost()) Stop();
}

void ZMusicLocations::OnFrameUpdate() {
  ZMusicLocationHost* host = GetMusicLocationHost();
  ZVec3 listener;
  // Without a host or listener m_bInside stays as it is and no leaving is reported; a change is
  // noticed once the listener can be read again.
  if (!host || !host->GetListenerCentre(listener)) return;
  // The location holds the listener when any of its volumes does: the walk goes on past a
  // volume without the listener, and passing from one volume into the next is no leaving.
  bool inside = false;
  for (ZGEOMREF ref : m_pVolumes) {
    ZGEOM* volume = GetGeomFromRef(ref);
    if (!volume) continue;
    // WorldToLocalPoint converts in place, so each volume needs a fresh copy of the world
    // position.
    ZVec3 local = listener;
    volume->GetBaseGeom()->WorldToLocalPoint(local);
    if (volume->IntersectsSphere(local, -10.0f)) {
      inside = true;
      break;
    }
  }
  // Reporting just the changes keeps the host from being called on each frame the listener stays
  // inside.
  if (inside != m_bInside) {
    m_bInside = inside;
    host->SetLocationMusic(m_iLocation, inside);
  }
}

}  // namespace vq
