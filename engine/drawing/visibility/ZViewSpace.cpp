// View space: planes, set-up from a camera view, the portal walk and the group-tree cull.
#include "engine/drawing/visibility/ZViewSpace.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/math/ZCameraView.h"

namespace vq {

// Which of the camera view's flag bytes say that rooms are walked and that planes are used.
constexpr int kViewFlagRooms = 2;
constexpr int kViewFlagPlanes = 3;

// Each kind logs once: its bit stays set in m_Warned, which BeginFrame does not clear, so a limit
// hit in every frame does not flood the log.
void ZViewSpace::Warn(Warning which, const char* text) {
  if (m_Warned & which) return;
  m_Warned |= which;
  Log("Visibility: %s", text);
}

std::uint32_t ZViewSpace::FrameNumber() const { return g_pSys ? g_pSys->m_lRenderFrameCount : 0; }

void ZViewSpace::BeginFrame() {
  for (ZRoomVisit& v : m_Visits) v = ZRoomVisit{};
  m_nVisits = 0;
  m_nFrustums = 0;
  m_Queue.clear();
  ReleaseCache();
  for (bool& active : m_PlaneActive) active = false;
  m_pRoot = nullptr;
  m_bRoomMode = true;
  m_bPortalWalk = true;
}

void ZViewSpace::Setup(const ZCameraView& view) {
  VQ_ASSERT_MSG(view.planeCount >= 0 && view.planeCount <= kMaxPlanes, "more camera planes than a view space holds");
  ZPlane world[kMaxClipPlanes];
  const int count = view.PlanesToWorld(world, kMaxClipPlanes);
  // Slots from count up are switched off but keep their old plane values. A view that gives 6
  // planes turns on slots 0 to 5 and leaves 6 to 11 for SetPlane and SetPlaneActive, which
  // therefore have to come after Setup.
  for (int i = 0; i < kMaxPlanes; ++i) {
    if (i < count) m_Planes[i] = world[i];
    m_PlaneActive[i] = i < count;
  }
  m_vEye = view.position;
  m_vRoomSearchPoint = view.position;
  if (view.flags[kViewFlagRooms]) {
    m_bRoomMode = true;
    m_pRoot = nullptr;
  } else {
    m_bRoomMode = false;
    m_pRoot = view.renderRoot ? GetGeomFromRef(view.renderRoot) : nullptr;
    if (!m_pRoot) {
      ZSceneServices* services = FindSceneServices();
      m_pRoot = services ? services->GetRootGeom() : nullptr;
    }
  }
  if (!view.flags[kViewFlagPlanes]) {
    m_bRoomMode = false;
    for (bool& active : m_PlaneActive) active = false;
  }
}

void ZViewSpace::SetPlane(int slot, const ZPlane& plane) {
  VQ_ASSERT_MSG(slot >= 0 && slot < kMaxPlanes, "a view-space plane slot above 11");
  m_Planes[slot] = plane;
}

bool ZViewSpace::SetPlaneActive(int slot, bool active) {
  VQ_ASSERT_MSG(slot >= 0 && slot < kMaxPlanes, "a view-space plane slot above 11");
  const bool previous = m_PlaneActive[slot];
  m_PlaneActive[slot] = active;
  return previous;
}

const ZPlane& ZViewSpace::GetPlane(int slot) const {
  VQ_ASSERT_MSG(slot >= 0 && slot < kMaxPlanes, "a view-space plane slot above 11");
  return m_Planes[slot];
}

bool ZViewSpace::IsPlaneActive(int slot) const {
  VQ_ASSERT_MSG(slot >= 0 && slot < kMaxPlanes, "a view-space plane slot above 11");
  return m_PlaneActive[slot];
}

int ZViewSpace::GatherActivePlanes(ZPlane out[kMaxPlanes]) const {
  int n = 0;
  for (int i = 0; i < kMaxPlanes; ++i) {
    if (!m_PlaneActive[i]) continue;
    out[n] = m_Planes[i];
    // Moves the origin to the eye. With normal (1,0,0), d -10 and the eye at x 4, d becomes -6:
    // the boundary at world x 10 lies 6 from the eye.
    out[n].d += ZVec3::Dot(m_Planes[i].normal, m_vEye);
    ++n;
  }
  return n;
}

// Checks that the rooms have already let go of their records but does not clear m_pVisit itself.
// The records are reused by the next walk, so a pointer left in a room would lead to another
// room's visit.
void ZViewSpace::ResetWalk() {
  for (int i = 0; i < m_nVisits; ++i) {
    VQ_ASSERT_MSG(!m_Visits[i].room || m_Visits[i].room->m_pVisit == nullptr, "a room kept its visit record");
  }
  m_nVisits = 0;
  m_nFrustums = 0;
  m_Queue.clear();
}

// The room's own m_pVisit serves as the lookup, so a room reached through several portals gathers
// its frustums in one record. Null means the list is full, and callers must then drop the room.
ZRoomVisit* ZViewSpace::VisitOf(ZROOM* room) {
  if (room->m_pVisit) return room->m_pVisit;
  if (m_nVisits >= kMaxVisits) {
    Warn(kWarnVisits, "more rooms seen than the walk records; the rest are left out");
    return nullptr;
  }
  ZRoomVisit* visit = &m_Visits[m_nVisits++];
  *visit = ZRoomVisit{room, 0, nullptr};
  room->m_pVisit = visit;
  room->m_lLastVisibleFrame = FrameNumber();
  return visit;
}

// Works in two passes: the first hands frustums through the portals to the neighbouring rooms and
// queues them, the second walks the queue recursively. Lists run newest first, so the frustums
// from newest up to `stop` are the ones this room has not yet passed on.
void ZViewSpace::WalkRoom(ZRoomVisit* visit, ZPortalFrustum* stop, bool onStackAfter, const ZPlane* planes,
                          int planeCount) {
  ZROOM* room = visit->room;
  ZMat3 rotation;
  ZVec3 position;
  room->GetBaseGeom()->GetWorldTransform(rotation, position);
  // All rooms on the stack share one queue. Each call appends behind its caller's entries and cuts
  // back to this base before it returns, so the caller's loop finds its own range unchanged.
  const std::size_t queueBase = m_Queue.size();
  ZBaseGeom* previousTarget = nullptr;
  // A start room holds no frustum because the eye is inside it, so its portals are bounded by
  // their own outlines alone.
  const bool startRoom = visit->newest == nullptr;
  for (std::uint32_t p = 0; p < room->GetPortalCount(); ++p) {
    const ZRoomPortal* portal = room->GetPortal(p);
    if ((portal->flags & 0x1) || !(portal->flags & ZRoomPortal::kHasTarget)) continue;
    ZBaseGeom* targetRecord = GetBaseGeomFromRef(portal->target);
    if (!targetRecord || !targetRecord->IsKindOf(&geomclass::ZROOM)) continue;
    auto* target = static_cast<ZROOM*>(targetRecord->m_pGeom);
    if (target->m_bOnWalkStack) continue;
    ZVec3 corners[4];
    if (!PortalVisible(rotation, position, portal->corners, m_vEye, planes, planeCount, corners)) continue;

    // The frustums this portal gives go to the end of the pool, then into the target room.
    const int first = m_nFrustums;
    bool full = false;
    if (startRoom) {
      if (m_nFrustums < kMaxFrustums) MakePortalFrustum(corners, m_Frustums[m_nFrustums++]);
      else full = true;
    } else {
      for (ZPortalFrustum* f = visit->newest; f && f != stop; f = f->next) {
        if (m_nFrustums >= kMaxFrustums) {
          full = true;
          break;
        }
        // The slot is claimed only when something of the portal remains; otherwise the next clip
        // overwrites it.
        if (ClipPortalFrustum(*f, corners, m_Frustums[m_nFrustums])) ++m_nFrustums;
      }
    }
    if (full) Warn(kWarnFrustums, "more portal frustums than the walk holds; rooms behind them are left out");
    if (m_nFrustums == first) continue;
    ZRoomVisit* targetVisit = VisitOf(target);
    if (!targetVisit) {
      // No room has linked these frustums yet, so their slots can go back to the pool.
      m_nFrustums = first;
      continue;
    }
    // The old head becomes the queued walk's stop. If the target held A and this portal adds B and
    // C, the list reads C, B, A and the walk passes on only C and B.
    ZPortalFrustum* before = targetVisit->newest;
    for (int i = first; i < m_nFrustums; ++i) {
      m_Frustums[i].next = targetVisit->newest;
      targetVisit->newest = &m_Frustums[i];
      ++targetVisit->frustumCount;
    }
    if (targetVisit->newest == before) continue;
    // Consecutive portals into the same room share one queue entry: the walk starts from the
    // newest frustum, so the first entry's stop covers the later portals too.
    if (targetRecord != previousTarget) {
      if (m_Queue.size() - queueBase >= std::size_t(kMaxQueuedPerRoom)) {
        Warn(kWarnQueue, "a room leads through more portals than the walk queues; the rest are not followed");
      } else {
        m_Queue.push_back(QueuedWalk{targetVisit, before});
      }
    }
    previousTarget = targetRecord;
  }
  room->m_bOnWalkStack = true;
  for (std::size_t q = queueBase; q < m_Queue.size(); ++q) {
    // Copied, since the recursive call may grow the vector and move its elements.
    const QueuedWalk walk = m_Queue[q];
    // Catches a portal that leads back into this same room, which was not yet marked while the
    // portals were being read.
    if (walk.visit->room->m_bOnWalkStack) continue;
    WalkRoom(walk.visit, walk.stop, false, planes, planeCount);
  }
  m_Queue.resize(queueBase);
  room->m_bOnWalkStack = onStackAfter;
}

void ZViewSpace::Walk() {
  ResetWalk();
  ZPlane planes[kMaxPlanes];
  const int planeCount = GatherActivePlanes(planes);
  if (m_bRoomMode) {
    ZROOM* starts[kMaxStartRooms];
    const int startCount = GetCollisionWorld().FindRoomsAtPoint(m_vRoomSearchPoint, starts, kMaxStartRooms);
    int walked = 0;
    ZRoomVisit* visits[kMaxStartRooms];
    // Every start room is marked before the first walk and stays marked through all of them, so no
    // walk enters one from outside or gives it a frustum.
    for (int i = 0; i < startCount; ++i) {
      ZRoomVisit* visit = VisitOf(starts[i]);
      if (!visit) continue;
      visits[walked++] = visit;
      starts[i]->m_bOnWalkStack = true;
    }
    if (m_bPortalWalk) {
      for (int i = 0; i < walked; ++i) WalkRoom(visits[i], nullptr, true, planes, planeCount);
    }
    for (int i = 0; i < walked; ++i) {
      visits[i]->room->m_bOnWalkStack = false;
      visits[i]->newest = nullptr;
      visits[i]->frustumCount = 0;
    }
    return;
  }
  if (!m_pRoot || !m_pRoot->GetBaseGeom()->IsKindOf(&geomclass::ZROOM)) return;
  // The group cull compares world-space centres, so the eye shift is taken out again: the d of -6
  // from an eye at x 4 returns to -10.
  ZPlane world[kMaxPlanes];
  for (int i = 0; i < planeCount; ++i) {
    world[i] = planes[i];
    world[i].d -= ZVec3::Dot(planes[i].normal, m_vEye);
  }
  CullGroupTree(m_pRoot->GetBaseGeom(), world, planeCount);
}

// Records each room it reaches and descends through child groups. The group passed in is not
// tested itself; a rejected child takes its whole subtree with it, as does a room that gets no
// visit record.
void ZViewSpace::CullGroupTree(ZBaseGeom* group, const ZPlane* worldPlanes, int planeCount) {
  if (group->IsKindOf(&geomclass::ZROOM) && !VisitOf(static_cast<ZROOM*>(group->m_pGeom))) return;
  for (ZBaseGeom* c = static_cast<ZGROUP*>(group->m_pGeom)->GetFirstChild(); c; c = c->GetNextSibling()) {
    if (!ZGROUP::IsGroupRecord(c) || (c->m_Flags & kLeftOutFlags)) continue;
    const std::uint32_t groupFlags = static_cast<ZGROUP*>(c->m_pGeom)->GetGroupFlags();
    if (groupFlags & kGroupNotDrawn) continue;
    // The flag exempts only this group from the sphere test; its child groups are still tested on
    // their own.
    bool enter = (groupFlags & kGroupNeverCulled) != 0;
    if (!enter) {
      ZVec3 centre = c->m_vCenter;
      c->LocalToWorldPoint(centre);
      enter = true;
      for (int i = 0; i < planeCount && enter; ++i) {
        // A centre 3 units outside a plane still enters with radius 5 but not with radius 2. With
        // no planes every group tested here enters.
        enter = ZVec3::Dot(worldPlanes[i].normal, centre) + worldPlanes[i].d <= c->m_fRadius;
      }
    }
    if (enter) CullGroupTree(c, worldPlanes, planeCount);
  }
}

}  // namespace vq
