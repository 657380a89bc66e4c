#include "engine/drawing/lighting/ZShadowGatherer.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "engine/drawing/draw/IDraw.h"
#include "engine/drawing/entry/ZRenderEntry.h"
#include "engine/drawing/entry/ZRenderEntryGeom.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/lights/ZENVIRONMENT.h"
#include "engine/geomsbase/lights/ZLIGHT.h"
#include "engine/geomsbase/lights/ZLightListLink.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsextend/ik/ZCTRLIKLNKOBJ.h"
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

// --- Reading

ZShadowListReader::ZShadowListReader(const ZShadowSlot* buffer) : m_pStart(buffer), m_pCursor(buffer) {
  VQ_ASSERT_MSG(buffer, "a shadow list read from no buffer");
  m_pCursor = buffer + shadowlist::kHeaderSlots;
}

ZShadowGroup ZShadowListReader::ReadGroup() {
  const ZShadowSlot* group = m_pCursor;
  m_pCursor += shadowlist::kGroupSlots;
  return ZShadowGroup{group[0].record, group[1].end, int(group[2].count)};
}

ZShadowSubject ZShadowListReader::ReadSubject() {
  const ZShadowSlot* subject = m_pCursor;
  m_pCursor += shadowlist::kSubjectSlots;
  return ZShadowSubject{subject[0].record, int(subject[1].count)};
}

const ZShadowSlot* ZShadowListReader::ReadReceivers(int count) {
  const ZShadowSlot* receivers = m_pCursor;
  m_pCursor += count;
  return receivers;
}

namespace shadow_gather {

// A record answers the class test through its geom.
template <class T>
T* GeomAs(const ZBaseGeom* record) {
  ZGEOM* geom = record ? record->GetGeom() : nullptr;
  return geom && geom->IsKindOf<T>() ? static_cast<T*>(geom) : nullptr;
}

bool IsReceiverRecord(const IDraw& draw, const ZBaseGeom* record) {
  constexpr std::uint32_t kNeeded = entryrecord::kItemFlag3 | entryrecord::kHasRenderEntry;
  return (record->m_Flags & kNeeded) == kNeeded && draw.IsShadowReceiver(record);
}

// A point of the record's box frame (local, centred on its box) in world space, and back.
ZVec3 LocalToWorld(const ZMat3& rotation, const ZVec3& origin, const ZVec3& local) {
  ZVec3 out;
  ZMat3::RotateVec(out, local, rotation);
  ZVec3::AddTo(out, origin);
  return out;
}

ZVec3 WorldToBox(const ZMat3& rotation, const ZVec3& origin, const ZVec3& centre, const ZVec3& world) {
  ZVec3 relative, local;
  ZVec3::Sub(relative, world, origin);
  ZMat3::InvRotateVec(local, relative, rotation);
  ZVec3::Sub(local, local, centre);
  return local;
}

// The cone of a spot light or projector as five planes through the light's position (side
// planes and the back plane), normals in world space pointing into the cone.
struct Cone {
  ZVec3 position;
  ZVec3 normals[5];
  int count = 0;

  // Whether the box (centre, half extents along the world axes x, y, z) lies outside a plane.
  bool Excludes(const ZVec3& centre, const ZVec3 axes[3], const ZVec3& half) const {
    ZVec3 toLight;
    ZVec3::Sub(toLight, position, centre);
    for (int i = 0; i < count; ++i) {
      const ZVec3& n = normals[i];
      const float reach = std::fabs(half.x * ZVec3::Dot(n, axes[0])) + std::fabs(half.y * ZVec3::Dot(n, axes[1])) +
                          std::fabs(half.z * ZVec3::Dot(n, axes[2]));
      if (ZVec3::Dot(n, toLight) + reach < 0.0f) return true;
    }
    return false;
  }
};

// The cone of a light whose prim is a spot light (kind 0) or a projector (kind 2); false for
// every other light.
bool BuildCone(Cone& cone, const ZBaseGeom& light) {
  const std::uint8_t* prim = light.m_RenderPrim ? ResolvePrimRef(light.m_RenderPrim) : nullptr;
  if (!prim || LoadLE16(prim + primdata::kType) != primdata::kTypeLight) return false;
  const std::uint8_t kind = prim[primdata::light::kKind];
  if (kind != primdata::light::kKindCone && kind != primdata::light::kKindProjector) return false;
  ZMat3 rotation;
  light.GetWorldTransform(rotation, cone.position);
  const float t = std::tan(LoadLEFloat(prim + primdata::light::kOuter));
  float sx = t, sy = t;
  if (kind == primdata::light::kKindProjector) {
    // The projector parameter holds its aspect; 1 when it holds none.
    float aspect = LoadLEFloat(prim + primdata::light::kProjector);
    if (!(aspect > 0.0f) || !std::isfinite(aspect)) aspect = 1.0f;
    sx = t * std::sqrt(aspect);
    sy = t / std::sqrt(aspect);
  }
  // Scaling the edges by the range changes no plane, so the unit-depth edges serve.
  const ZVec3 e1{-sx, -sy, 1.0f}, e2{-sx, sy, 1.0f}, e3{sx, sy, 1.0f}, e4{sx, -sy, 1.0f};
  const ZVec3* pairs[4][2] = {{&e1, &e2}, {&e3, &e4}, {&e2, &e3}, {&e4, &e1}};
  cone.count = 0;
  for (const auto& pair : pairs) {
    ZVec3 local;
    ZVec3::Cross(local, *pair[0], *pair[1]);
    ZVec3::Normalize(local);
    ZMat3::RotateVec(cone.normals[cone.count++], local, rotation);
  }
  ZVec3::ScaleTo(cone.normals[cone.count++], rotation.row0, -1.0f);
  return true;
}

// Whether the character's box, narrowed to half its width and depth, reaches into the cone.
bool InCone(const Cone& cone, const ZBaseGeom& record) {
  ZMat3 rotation;
  ZVec3 origin;
  record.GetWorldTransform(rotation, origin);
  const ZVec3 centre = LocalToWorld(rotation, origin, record.m_vCenter);
  const ZVec3 axes[3] = {rotation.row2, rotation.row1, rotation.row0};
  const ZVec3 half{0.5f * record.m_vSize.x, record.m_vSize.y, 0.5f * record.m_vSize.z};
  return !cone.Excludes(centre, axes, half);
}

// The point 1000 units further from the light than `p`, along the ray from the light.
ZVec3 Swept(const ZVec3& p, const ZVec3& light) {
  constexpr float kSweep = 1000.0f;
  ZVec3 direction, out;
  ZVec3::Sub(direction, p, light);
  ZVec3::Normalize(direction);
  ZVec3::AddScaled(out, p, direction, kSweep);
  return out;
}

// Whether the quad the caster's bottom-to-top segment sweeps away from the light meets the
// receiver's box enlarged by 1.2.
bool ShadowMeets(const ZBaseGeom& receiver, const ZVec3& bottom, const ZVec3& top, const ZVec3& bottomFar,
                 const ZVec3& topFar) {
  constexpr float kGrow = 1.2f;
  ZMat3 rotation;
  ZVec3 origin;
  receiver.GetWorldTransform(rotation, origin);
  const ZVec3& centre = receiver.m_vCenter;
  const ZVec3 b = WorldToBox(rotation, origin, centre, bottom);
  const ZVec3 t = WorldToBox(rotation, origin, centre, top);
  const ZVec3 bf = WorldToBox(rotation, origin, centre, bottomFar);
  const ZVec3 tf = WorldToBox(rotation, origin, centre, topFar);
  ZVec3 half;
  ZVec3::ScaleTo(half, receiver.m_vSize, kGrow);
  return TriBoxOverlap(half, b, t, tf) || TriBoxOverlap(half, b, tf, bf);
}

// Below this |forward.y| the environment light is taken as horizontal: its query box would
// reach without end along the light, so it casts no drop shadow.
constexpr float kMinEnvironmentSlope = 1.0e-3f;

}  // namespace shadow_gather

ZBaseGeom* ShadowRoomOwner(ZBaseGeom* record) {
  ZBaseGeom* owner = (record->m_Flags & kGeomDynamic) ? record : record->GetDynamicOwner();
  if (!owner || !(owner->m_Flags & kGeomDynamic) || (owner->m_Flags & kGeomDynamicOwned)) return nullptr;
  return owner;
}

bool FindEnvironmentShadowLights(ZROOM* room, ZBaseGeom*& light, ZBaseGeom*& enabler) {
  light = enabler = nullptr;
  ZBaseGeom* record = room ? room->m_pEnvironment : nullptr;
  auto* environment = shadow_gather::GeomAs<ZENVIRONMENT>(record);
  if (!environment) return false;
  // The room's environment gives the direction; its first character environment (the
  // environment itself when it has none) switches the drop shadows on and off.
  ZENVIRONMENT* character = environment->GetCharEnvA();
  light = record;
  enabler = character ? character->GetBaseGeom() : record;
  return enabler != nullptr;
}

// --- Writing

ZShadowGatherer::ZShadowGatherer(const IDraw& draw, int shadowDetail) : m_Draw(draw), m_iShadowDetail(shadowDetail) {}

void ZShadowGatherer::BeginList(ZShadowSlot* buffer, std::size_t slots) {
  VQ_ASSERT_MSG(buffer && slots >= shadowlist::kHeaderSlots, "a shadow list without room for its header");
  m_pStart = buffer;
  m_pStart[0].count = 0;
  m_pCursor = buffer + shadowlist::kHeaderSlots;
  m_pEnd = buffer + slots;
  m_pGroup = m_pSubject = nullptr;
  m_nGroups = 0;
}

int ZShadowGatherer::EndList() {
  m_pStart[0].count = std::uint64_t(m_nGroups);
  return m_nGroups;
}

bool ZShadowGatherer::BeginCasterGroup(ZBaseGeom* source) {
  m_pSubject = nullptr;
  if (!HasRoom(shadowlist::kGroupSlots)) {
    m_pGroup = nullptr;
    return false;
  }
  m_pGroup = m_pCursor;
  m_pGroup[0].record = source;
  m_pGroup[1].end = nullptr;
  m_pGroup[2].count = 0;
  m_pCursor += shadowlist::kGroupSlots;
  ++m_nGroups;
  return true;
}

bool ZShadowGatherer::BeginSubject(ZBaseGeom* record) {
  VQ_ASSERT_MSG(m_pGroup, "a shadow subject outside a caster group");
  m_pSubject = nullptr;
  if (!HasRoom(shadowlist::kSubjectSlots)) return false;
  ++m_pGroup[2].count;
  m_pSubject = m_pCursor;
  m_pSubject[0].record = record;
  m_pSubject[1].count = 0;
  m_pCursor += shadowlist::kSubjectSlots;
  return true;
}

void ZShadowGatherer::AddReceiver(ZBaseGeom* record) {
  VQ_ASSERT_MSG(m_pSubject, "a shadow receiver outside a subject");
  if (m_pCursor >= m_pEnd) return;
  m_pCursor->record = record;
  ++m_pCursor;
  ++m_pSubject[1].count;
}

void ZShadowGatherer::EndCasterGroup() {
  if (!m_pGroup) return;
  if (m_pGroup[2].count > 0) {
    m_pGroup[1].end = m_pCursor;
  } else {
    m_pCursor = m_pGroup;
    --m_nGroups;
  }
  m_pGroup = m_pSubject = nullptr;
}

// --- Candidates

void ZShadowGatherer::AddCasterCandidate(ZBaseGeom* record) {
  m_pCasters[m_nCasters] = record;
  if (m_nCasters < kMaxCasters) ++m_nCasters;
}

void ZShadowGatherer::AddReceiverCandidate(ZBaseGeom* record) {
  m_pReceivers[m_nReceivers] = record;
  if (m_nReceivers < kMaxReceivers) ++m_nReceivers;
}

// --- Gathering

void ZShadowGatherer::GatherLightShadows(ZLightListLink& ranges, ZBaseGeom* light) {
  using namespace shadow_gather;
  constexpr std::uint32_t kLightOffBits = 0x3u;
  auto* lightGeom = GeomAs<ZLIGHT>(light);
  if (!lightGeom || !(light->m_Flags & entryrecord::kHasRenderEntry) || (lightGeom->m_lLightFlags & kLightOffBits) ||
      !(light->m_Flags & entryrecord::kRenderable))
    return;
  const std::uint32_t id = light->m_LightWord & kLightListIdMask;
  if (id == 0) return;

  int inRange = 0;
  ZBaseGeom** geoms = ranges.GetMembers(inRange, id);
  m_nCasters = m_nReceivers = 0;
  Cone cone;
  const bool coned = BuildCone(cone, *light);
  for (int i = 0; i < inRange; ++i) {
    ZBaseGeom* record = geoms[i];
    if (!record) continue;
    if ((record->m_Flags & entryrecord::kRenderable) && GeomAs<ZIKLNKOBJ>(record)) {
      const auto* controlled = GeomAs<ZCTRLIKLNKOBJ>(record);
      const bool playerHeld = m_iShadowDetail == 1 && controlled && controlled->GetControllerType() != 0;
      if (!playerHeld) {
        if (coned && !InCone(cone, *record)) continue;
        AddCasterCandidate(record);
      }
    }
    if (IsReceiverRecord(m_Draw, record)) AddReceiverCandidate(record);
  }

  if (!BeginCasterGroup(light)) return;
  ZMat3 lightRotation;
  ZVec3 lightPosition;
  light->GetWorldTransform(lightRotation, lightPosition);
  for (int c = 0; c < m_nCasters; ++c) {
    ZBaseGeom* caster = m_pCasters[c];
    if (!m_Draw.IsShadowCaster(caster)) continue;
    ZMat3 rotation;
    ZVec3 origin;
    caster->GetWorldTransform(rotation, origin);
    const ZVec3& centre = caster->m_vCenter;
    const float halfY = caster->m_vSize.y;
    const ZVec3 bottom = LocalToWorld(rotation, origin, ZVec3{centre.x, centre.y - halfY, centre.z});
    const ZVec3 top = LocalToWorld(rotation, origin, ZVec3{centre.x, centre.y + halfY, centre.z});
    if (!BeginSubject(caster)) continue;
    const ZVec3 bottomFar = Swept(bottom, lightPosition);
    const ZVec3 topFar = Swept(top, lightPosition);
    for (int r = 0; r < m_nReceivers; ++r)
      if (ShadowMeets(*m_pReceivers[r], bottom, top, bottomFar, topFar)) AddReceiver(m_pReceivers[r]);
  }
  EndCasterGroup();
}

void ZShadowGatherer::GatherEnvironmentShadows(const ZRenderEntryLists::List& entries) {
  using namespace shadow_gather;
  ZBaseGeom* found[kMaxQueryRecords];
  for (std::uint32_t i = 0; i < entries.m_nCount; ++i) {
    ZBaseGeom* record = entries.m_pEntries[i] ? entries.m_pEntries[i]->GetBaseGeom() : nullptr;
    if (!record || !GeomAs<ZIKLNKOBJ>(record)) continue;
    // A character whose entry went, or that the draw object does not let cast, casts nothing.
    if (record->m_RenderEntry == 0 || !m_Draw.IsShadowCaster(record) ||
        !(record->m_Flags & entryrecord::kHasRenderEntry))
      continue;
    ZMat3 rotation;
    ZVec3 origin;
    record->GetWorldTransform(rotation, origin);
    const ZVec3 centre = LocalToWorld(rotation, origin, record->m_vCenter);
    const ZVec3& half = record->m_vSize;

    ZBaseGeom* owner = ShadowRoomOwner(record);
    ZROOM* rooms[ZBaseGeomRoomList::kMaxRooms];
    const int roomCount = owner ? ZROOM::GetRoomsOf(owner, rooms, ZBaseGeomRoomList::kMaxRooms) : 0;
    if (roomCount == 0) continue;
    ZBaseGeom* light = nullptr;
    ZBaseGeom* enabler = nullptr;
    if (!FindEnvironmentShadowLights(rooms[0], light, enabler) || !(enabler->m_Flags & entryrecord::kRenderable))
      continue;

    if (!BeginCasterGroup(light)) continue;
    if (!BeginSubject(record)) {
      EndCasterGroup();
      continue;
    }
    ZMat3 lightRotation;
    ZVec3 lightPosition;
    light->GetWorldTransform(lightRotation, lightPosition);
    const ZVec3& forward = lightRotation.row0;
    if (std::fabs(forward.y) >= kMinEnvironmentSlope) {
      const float k = 1.6f * half.z / std::fabs(forward.y);
      ZVec3 boxCentre;
      ZVec3::AddScaled(boxCentre, centre, forward, k - 50.0f);
      const ZVec3 boxHalf{half.x, half.y, k};
      for (int r = 0; r < roomCount; ++r) {
        const int n = GetCollisionWorld().QueryRoomRecords(found, kMaxQueryRecords, rooms[r], lightRotation,
                                                            boxCentre, boxHalf);
        for (int j = 0; j < n; ++j)
          if (found[j] && IsReceiverRecord(m_Draw, found[j])) AddReceiver(found[j]);
      }
    }
    // A character whose shadow reaches nothing is no subject.
    if (m_pSubject[1].count == 0) {
      m_pCursor = m_pSubject;
      --m_pGroup[2].count;
      m_pSubject = nullptr;
    }
    EndCasterGroup();
  }
}

// --- The triangle-box test

namespace shadow_gather {

// Whether `axis` separates the triangle from the box: the triangle's projection lies wholly
// beyond the box's projected radius on one side. A zero axis separates nothing.
bool Separates(const ZVec3& axis, const ZVec3& half, const ZVec3& t0, const ZVec3& t1, const ZVec3& t2) {
  const float p0 = ZVec3::Dot(axis, t0), p1 = ZVec3::Dot(axis, t1), p2 = ZVec3::Dot(axis, t2);
  const float lo = std::min({p0, p1, p2}), hi = std::max({p0, p1, p2});
  const float radius = half.x * std::fabs(axis.x) + half.y * std::fabs(axis.y) + half.z * std::fabs(axis.z);
  return lo > radius || hi < -radius;
}

}  // namespace shadow_gather

bool TriBoxOverlap(const ZVec3& half, const ZVec3& t0, const ZVec3& t1, const ZVec3& t2) {
  using shadow_gather::Separates;
  ZVec3 edges[3];
  ZVec3::Sub(edges[0], t1, t0);
  ZVec3::Sub(edges[1], t2, t1);
  ZVec3::Sub(edges[2], t0, t2);
  const ZVec3 boxAxes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  // The nine cross products of the edges with the box axes.
  for (const ZVec3& edge : edges)
    for (const ZVec3& boxAxis : boxAxes) {
      ZVec3 axis;
      ZVec3::Cross(axis, edge, boxAxis);
      if (Separates(axis, half, t0, t1, t2)) return false;
    }
  // The box's own axes against the triangle's extent.
  for (const ZVec3& boxAxis : boxAxes)
    if (Separates(boxAxis, half, t0, t1, t2)) return false;
  // The triangle's plane against the box.
  ZVec3 normal;
  ZVec3::Cross(normal, edges[0], edges[1]);
  const float d = -ZVec3::Dot(normal, t0);
  ZVec3 nearest, farthest;
  const float h[3] = {half.x, half.y, half.z};
  const float n[3] = {normal.x, normal.y, normal.z};
  float lo[3], hi[3];
  for (int q = 0; q < 3; ++q) {
    lo[q] = n[q] > 0.0f ? -h[q] : h[q];
    hi[q] = -lo[q];
  }
  nearest = ZVec3{lo[0], lo[1], lo[2]};
  farthest = ZVec3{hi[0], hi[1], hi[2]};
  if (ZVec3::Dot(normal, nearest) + d > 0.0f) return false;
  return ZVec3::Dot(normal, farthest) + d >= 0.0f;
}

}  // namespace vq
