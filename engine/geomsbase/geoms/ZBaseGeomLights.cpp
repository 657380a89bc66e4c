// Light lists of a record: recomputing which lights reach a record and which records a light
// reaches, through the collision world's room queries and the scene's light-list manager.
#include <algorithm>
#include <vector>

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/lights/ZGateLight.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/lights/ZLIGHT.h"
#include "engine/geomsbase/lights/ZLightListLink.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq {

namespace {

constexpr int kMaxReachRegions = 128;    // records and groups the reach walk looks at
constexpr int kMaxLightsPerRecord = 12;  // lights a record's list takes
constexpr int kQueryCapacity = 512;      // records a room query returns

std::uint32_t ListId(const ZBaseGeom* record) { return record->m_LightWord & kLightListIdMask; }

std::uint32_t PotentialCount(const ZBaseGeom* record) {
  return (record->m_LightWord >> kLightPotentialShift) & kLightPotentialMask;
}

void SetPotentialCount(ZBaseGeom* record, std::uint32_t count) {
  record->m_LightWord = (record->m_LightWord & ~(kLightPotentialMask << kLightPotentialShift)) |
                        ((count & kLightPotentialMask) << kLightPotentialShift);
}

ZGROUP* SceneRootGroup() {
  ZSceneServices* services = FindSceneServices();
  ZGEOM* root = services ? services->GetRootGeom() : nullptr;
  return root && root->IsKindOf(&geomclass::ZGROUP) ? static_cast<ZGROUP*>(root) : nullptr;
}

// The record standing for a dynamic-owned record in room questions: its owner.
const ZBaseGeom* RoomHolder(const ZBaseGeom* record) {
  if (record->m_Flags & kGeomDynamicOwned) {
    if (const ZBaseGeom* owner = record->GetDynamicOwner()) return owner;
  }
  return record;
}

// The rooms a record's light questions go to: a dynamic record's room list (the scene root
// while empty), a static record's enclosing room (the scene root when none encloses it).
int LightRoomsOf(const ZBaseGeom* record, ZGROUP** out, int capacity) {
  const ZBaseGeom* holder = RoomHolder(record);
  if (holder->m_Flags & kGeomDynamic) {
    ZROOM* rooms[ZBaseGeomRoomList::kMaxRooms];
    const int count = std::min(capacity, ZROOM::GetRoomsOf(holder, rooms, ZBaseGeomRoomList::kMaxRooms));
    for (int i = 0; i < count; ++i) out[i] = rooms[i];
    if (count > 0) return count;
  } else if (ZROOM* room = ZROOM::EnclosingRoomOf(holder)) {
    out[0] = room;
    return 1;
  }
  ZGROUP* root = SceneRootGroup();
  if (!root) return 0;
  out[0] = root;
  return 1;
}

// The record's box as the collision world's queries take it: world rotation, world centre of
// the box and its half size in the record's own axes.
void WorldBoxOf(const ZBaseGeom* record, ZMat3& rotation, ZVec3& centre, ZVec3& halfSize) {
  ZVec3 position;
  record->GetWorldTransform(rotation, position);
  centre = record->m_vCenter;
  record->LocalToWorldPoint(centre);
  halfSize = record->m_vSize;
}

bool IsPlainLight(const ZBaseGeom* record) {
  return record->IsKindOf(&geomclass::ZLIGHT) && !record->IsKindOf(&geomclass::ZENVIRONMENT);
}

// Appends the record to the list unless it is there already or the list is full.
void AddOnce(ZBaseGeom** list, int& count, int capacity, ZBaseGeom* record) {
  if (count >= capacity || std::find(list, list + count, record) != list + count) return;
  list[count++] = record;
}

// Gathers the lights that reach `record` into the manager's input buffer.
class LightGatherer {
 public:
  LightGatherer(ZBaseGeom* record, ZGROUP* room, ZBaseGeom** out, int capacity)
      : m_pRecord(record), m_pRoom(room), m_pOut(out), m_nCapacity(capacity) {}

  // A light found touching the record, with its gate light or clones.
  void Consider(ZBaseGeom* light) {
    if (!Qualifies(light) || !ZBaseGeom::LightReachesRecord(light, m_pRecord)) return;
    AddOnce(m_pOut, m_nCount, m_nCapacity, light);
    auto* geom = static_cast<ZLIGHT*>(light->m_pGeom);
    if (ZGEOM* gate = GetGeomFromRef(geom->GetGateLight())) AddRelated(gate->GetBaseGeom());
    if (ZGateLightData* data = FindGateLightData(geom)) {
      std::vector<ZGEOMREF> clones;
      data->GetCloneRefs(clones);
      for (ZGEOMREF ref : clones) {
        if (ZGEOM* clone = GetGeomFromRef(ref)) AddRelated(clone->GetBaseGeom());
      }
    }
  }

  // Every light below a dynamic group that holds lights.
  void ConsiderSubtree(ZBaseGeom* group) {
    auto* geom = static_cast<ZGROUP*>(group->m_pGeom);
    ZBaseGeom* r = group;
    for (geom->NextDescendant(r); r; geom->NextDescendant(r)) Consider(r);
  }

  int Count() const { return m_nCount; }

 private:
  bool Qualifies(const ZBaseGeom* light) const {
    return light != m_pRecord && !(light->m_Flags & kGeomDisabled) && IsPlainLight(light) &&
           ListId(light) != 0;
  }
  // A gate or clone joins beside its light when it has a list and stands in the same room.
  void AddRelated(ZBaseGeom* light) {
    if (!Qualifies(light)) return;
    ZGROUP* rooms[ZBaseGeomRoomList::kMaxRooms];
    const int count = LightRoomsOf(light, rooms, ZBaseGeomRoomList::kMaxRooms);
    if (std::find(rooms, rooms + count, m_pRoom) == rooms + count) return;
    AddOnce(m_pOut, m_nCount, m_nCapacity, light);
  }

  ZBaseGeom* m_pRecord;
  ZGROUP* m_pRoom;
  ZBaseGeom** m_pOut;
  int m_nCapacity;
  int m_nCount = 0;
};

}  // namespace

ZGROUP* ZBaseGeom::GetLightRoom() const {
  ZGROUP* room = nullptr;
  return LightRoomsOf(this, &room, 1) ? room : nullptr;
}

ZROOM* ZBaseGeom::GetRoom() const {
  const ZBaseGeom* holder = RoomHolder(this);
  if (!(holder->m_Flags & kGeomDynamic)) return ZROOM::EnclosingRoomOf(holder);
  ZROOM* first = nullptr;
  if (ZROOM::GetRoomsOf(holder, &first, 1) == 1) return first;
  ZGROUP* root = SceneRootGroup();
  return root && root->IsKindOf(&geomclass::ZROOM) ? static_cast<ZROOM*>(root) : nullptr;
}

bool ZBaseGeom::LightReachesRecord(const ZBaseGeom* light, const ZBaseGeom* record) {
  if (!light || !record || !light->m_pGeom || !light->m_pGeom->IsKindOf(&geomclass::ZLIGHT)) return false;
  const auto* geom = static_cast<const ZLIGHT*>(light->m_pGeom);
  if (geom->GetLinkedGeomCount() == 0) return true;
  const ZBaseGeom* region = record;
  for (int n = 0; region && n < kMaxReachRegions; ++n) {
    if (region->m_pGeom && geom->ReachesGeom(region->GetRef())) return true;
    // Light passes on to the next group up only through a group that lets it.
    if (n > 0) {
      const ZGROUP* group = region->m_pGeom && region->m_pGeom->IsKindOf(&geomclass::ZGROUP)
                                ? static_cast<const ZGROUP*>(region->m_pGeom)
                                : nullptr;
      if (!group || !group->GetLightReach()) return false;
    }
    region = region->m_pParent;
  }
  return false;
}

void ZBaseGeom::SetLightPotentialChange(bool on) {
  ZLightListLink* link = FindLightListLink();
  const std::uint32_t own = PotentialCount(this);
  if (on == (own != 0)) return;
  if (link && ListId(this)) {
    int count = 0;
    ZBaseGeom** members = link->GetMembers(count, ListId(this));
    for (int i = 0; i < count; ++i) {
      ZBaseGeom* member = members[i];
      const std::uint32_t n = PotentialCount(member);
      if (on) {
        if (n < kLightPotentialMask) SetPotentialCount(member, n + 1);
        member->m_Flags |= kGeomLightListChanged;
      } else if (n != 0) {
        SetPotentialCount(member, n - 1);
      }
    }
  }
  SetPotentialCount(this, on ? 1 : 0);
}

void ZBaseGeom::ResolvePendingLightChanges() {
  VQ_ASSERT_MSG(PotentialCount(this) != 0, "ResolvePendingLightChanges on a record without a pending change");
  ZLightListLink* link = FindLightListLink();
  if (link && ListId(this)) {
    // The manager's buffers serve the calls below: work from a copy of the list.
    int count = 0;
    ZBaseGeom** members = link->GetMembers(count, ListId(this));
    std::vector<ZGEOMREF> lights;
    for (int i = 0; i < count; ++i) {
      if ((members[i]->m_Flags & kGeomLightListToUpdate) && members[i]->m_pGeom)
        lights.push_back(members[i]->GetRef());
    }
    for (ZGEOMREF ref : lights) {
      ZBaseGeom* light = GetBaseGeomFromRef(ref);
      if (!light) continue;
      light->SetLightPotentialChange(false);
      light->UpdateAffectedLightLists();
    }
  }
  SetPotentialCount(this, 0);
}

void ZBaseGeom::UpdateLightList() {
  ZLightListLink* link = FindLightListLink();
  if ((m_Flags & kGeomExcluded) || !link) {
    m_Flags &= ~kGeomLightListToUpdate;
    return;
  }
  if (m_LightWord & kLightListFrozen) {
    m_Flags = (m_Flags | kGeomLightListChanged) & ~kGeomLightListToUpdate;
    return;
  }
  VQ_ASSERT_MSG(ListId(this) != 0, "UpdateLightList on a record without a light list");
  int capacity = 0;
  ZBaseGeom** input = link->GetInputBuffer(capacity);
  ZGROUP* room = GetLightRoom();
  int count = 0;
  if (input && capacity > 0 && room) {
    ZMat3 rotation;
    ZVec3 centre, halfSize;
    WorldBoxOf(this, rotation, centre, halfSize);
    ZBaseGeom* found[kQueryCapacity];
    const int n = std::clamp(
        GetCollisionWorld().QueryRoomRecords(found, kQueryCapacity, room, rotation, centre, halfSize), 0,
        kQueryCapacity);
    LightGatherer gather(this, room, input, capacity);
    for (int i = 0; i < n; ++i) {
      ZBaseGeom* r = found[i];
      if (!r || r == this) continue;
      if (ZGROUP::IsGroupRecord(r)) {
        const auto* group = static_cast<const ZGROUP*>(r->m_pGeom);
        if ((r->m_Flags & kGeomDynamic) && (group->GetGroupFlags() & kGroupHasLights))
          gather.ConsiderSubtree(r);
        continue;
      }
      gather.Consider(r);
    }
    count = gather.Count();
  }
  link->SetLinks(std::min(count, kMaxLightsPerRecord), this);
  m_Flags &= ~kGeomLightListToUpdate;
}

void ZBaseGeom::UpdateAffectedLightLists() {
  if (IsKindOf(&geomclass::ZENVIRONMENT)) return;
  VQ_ASSERT_MSG(PotentialCount(this) == 0, "UpdateAffectedLightLists on a light with a pending change");
  ZLightListLink* link = FindLightListLink();
  if (!link) {
    m_Flags &= ~kGeomLightListToUpdate;
    return;
  }
  if (m_LightWord & kLightListFrozen) {
    m_Flags &= ~kGeomLightListToUpdate;
    link->OnLightChanged(this);
    return;
  }
  if (!ListId(this)) return;
  int capacity = 0;
  ZBaseGeom** input = link->GetInputBuffer(capacity);
  ZGROUP* rooms[ZBaseGeomRoomList::kMaxRooms];
  const int roomCount = LightRoomsOf(this, rooms, ZBaseGeomRoomList::kMaxRooms);
  int count = 0;
  if (input && capacity > 0 && roomCount > 0) {
    ZMat3 rotation;
    ZVec3 centre, halfSize;
    WorldBoxOf(this, rotation, centre, halfSize);
    ZBaseGeom* found[kQueryCapacity];
    auto take = [&](int n) {
      n = std::clamp(n, 0, kQueryCapacity);
      for (int i = 0; i < n; ++i) {
        ZBaseGeom* r = found[i];
        if (!r || r == this || r->IsKindOf(&geomclass::ZLIGHT) || !ListId(r) || !r->m_RenderPrim) continue;
        if (LightReachesRecord(this, r)) AddOnce(input, count, capacity, r);
      }
    };
    ZCollisionBase& world = GetCollisionWorld();
    take(world.QueryBoxRecords(found, kQueryCapacity, rooms, roomCount, rotation, centre, halfSize));
    for (int i = 0; i < roomCount; ++i) {
      take(world.QueryRoomRecords(found, kQueryCapacity, rooms[i], rotation, centre, halfSize));
    }
  }
  link->SetLinks(count, this);
  m_Flags &= ~kGeomLightListToUpdate;
}

}  // namespace vq
