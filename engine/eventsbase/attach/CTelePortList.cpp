/*
 * Steps one geom through the members of a list, wrapping at both ends. OnInit publishes the
 * event's handle in the scene's level values, GetLevelTeleportList resolves it from there, and
 * OnStop withdraws it. The handle and not a pointer is shared, so a reader has to resolve it on
 * each use. TeleportNext keeps its place in m_iCurrent, which is also saved.
 */
#include "engine/eventsbase/attach/CTelePortList.h"

#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/zstdlib/containers/CSharedCom.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(CTelePortList, ZLIST, TeleportList, 0, 0x10, &CTelePortList::s_SceneValues);

void LinkTeleportList() {}

namespace teleportlist {
CSharedCom* LevelValues() {
  ZSceneServices* scene = FindSceneServices();
  return scene ? scene->GetLevelValues() : nullptr;
}

// The returned kind has to equal the size of a 32-bit integer, so an entry of another kind counts
// as no list. Missing level values give 0 as well.
ZEVENTREF PublishedRef(CSharedCom* values) {
  std::int32_t value = 0;
  return values && values->GetIntKind(CTelePortList::kLevelValue, &value) == sizeof value ? ZEVENTREF(value) : 0;
}

// The ZLNKOBJ test is needed besides the class name because TeleportNext casts to that type
// without a further check. The geom must not be null.
bool IsPlayer(const ZGEOM* geom) {
  const ZGeomClassEntry* player = FindGeomClassByName(GetGeomClassRegistry(), "ZPlayer");
  return player && geom->IsKindOf(player) && geom->IsKindOf<ZLNKOBJ>();
}
}  // namespace teleportlist

static constexpr ZSceneValue kCTelePortListValueRows[] = {
    {"m_iReserved", ZSceneValueType::kInt},
    {"m_rTeleportGeom", ZSceneValueType::kGeoms},
};
const ZSceneValues CTelePortList::s_SceneValues{kCTelePortListValueRows, std::size(kCTelePortListValueRows)};

bool CTelePortList::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  return sceneprop::Is(stream, value.key, "m_iReserved") && sceneprop::AsInt(value, m_iReserved);
}

bool CTelePortList::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                  const std::vector<ZPackedItem>& elements) {
  return sceneprop::Is(stream, key, "m_rTeleportGeom") &&
         eventvalues::AsGeomRef(elements, m_rTeleportGeom, "TeleportList");
}

const RTP::cDescriptor* CTelePortList::GetPropertyDescriptor() const {
  using eventsave::Field;
  static const RTP::cProperty kSaved[] = {
      Field("m_iCurrent", &CTelePortList::m_iCurrent),
      Field("m_iReserved", &CTelePortList::m_iReserved),
      Field("m_rTeleportGeom", &CTelePortList::m_rTeleportGeom),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

void CTelePortList::OnInit() {
  m_iCurrent = 0;
  CSharedCom* values = teleportlist::LevelValues();
  // Running out of room is only logged: the list still works for a caller that holds it, but this
  // call has not made it available to GetLevelTeleportList.
  if (values && !values->SetInt(kLevelValue, std::int32_t(GetRef())))
    Log("TeleportList: the level values have no room for \"%s\"", kLevelValue);
}

void CTelePortList::OnStop() {
  CSharedCom* values = teleportlist::LevelValues();
  // Another list may have published itself since, and its handle must survive this one's stop.
  if (values && teleportlist::PublishedRef(values) == GetRef()) values->Remove(kLevelValue, 0);
}

void CTelePortList::TeleportNext(std::int32_t step) {
  ZLIST* list = GetOwnerGeom();
  const std::int64_t n = list ? list->GetCount() : 0;
  if (n <= 0) return;
  // In 64 bits and from an index already inside the list: a saved index past the end, or a
  // step near the limits of its type, cannot reach outside the table.
  const std::int64_t current = std::int64_t(m_iCurrent) % n;
  // In C++ the remainder keeps the sign of the step, so it lies between -(n-1) and n-1, and adding
  // n keeps the sum from going negative. With n = 5, current 1 and step -3 this is (5 + 1 - 3) % 5
  // = 3.
  const std::int64_t next = (n + current + std::int64_t(step) % n) % n;
  // Stored before the geoms are resolved, so a destination that no longer exists is stepped over
  // by the next call and does not block the list.
  m_iCurrent = std::uint32_t(next);
  ZGEOM* destination = GetGeomFromRef(list->GetRefAt(int(next)));
  ZGEOM* moved = GetGeomFromRef(m_rTeleportGeom);
  if (!destination || !moved) return;
  ZMat3 rotation;
  ZVec3 position;
  destination->GetWorldTransform(rotation, position);
  if (teleportlist::IsPlayer(moved)) {
    static_cast<ZLNKOBJ*>(moved)->PlaceAt(rotation, position);
  } else {
    // A character's own SetWorldTransform overrides the geom's.
    moved->SetWorldTransform(rotation, position);
  }
}

// The cast is checked because the level value is just a number: a handle that leads to another
// type of event gives null.
CTelePortList* GetLevelTeleportList() {
  const ZEVENTREF ref = teleportlist::PublishedRef(teleportlist::LevelValues());
  return ref ? dynamic_cast<CTelePortList*>(GetEventFromRef(ref)) : nullptr;
}

}  // namespace vq
