// Flag changes of a record and their side effects: memberships (left before the flags change,
// entered after), light-list ids, dynamic ownership of a subtree, the geom's enabled state,
// and disabled and excluded passed down a group.
#include <vector>

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/lights/ZLightListLink.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZSceneHooks.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq {

namespace {

// Leaving order: spatial index, rooms, then draw lists; entering is the reverse.
constexpr ZGeomMembership kLeaveOrder[kMemberCount] = {kMemberSpatialIndex, kMemberRoomsByBounds,
                                                       kMemberRoomsByAncestry, kMemberStaticDrawLists,
                                                       kMemberDynamicDrawLists};
constexpr ZGeomMembership kEnterOrder[kMemberCount] = {kMemberStaticDrawLists, kMemberDynamicDrawLists,
                                                       kMemberSpatialIndex, kMemberRoomsByBounds,
                                                       kMemberRoomsByAncestry};

bool Out(std::uint32_t set, ZGeomMembership m) { return (set >> m) & 1u; }

// The memberships this layer keeps itself (the tree groups' dynamic index, the rooms' member
// lists) are served first; the subsystems above hear of every change through the hooks.
void ChangeMembership(ZBaseGeom* record, ZGeomMembership m, bool entering, ZSceneHooks& hooks) {
  if (m == kMemberSpatialIndex) {
    if (entering) {
      record->InsertIntoSpatialTree();
    } else {
      record->RemoveFromSpatialTree();
    }
  } else {
    ZROOM::OnRecordMembership(record, m, entering);
  }
  hooks.OnMembershipChanged(record, m, entering);
}

// The child records of a group record, taken before calling out.
std::vector<ZGEOMREF> ChildRefs(const ZBaseGeom* record) {
  std::vector<ZGEOMREF> refs;
  if (!record->m_pGeom || !record->m_pGeom->IsKindOf(&geomclass::ZGROUP)) return refs;
  auto* group = static_cast<ZGROUP*>(record->m_pGeom);
  refs.reserve(std::size_t(group->GetChildCount()));
  for (ZBaseGeom* c = group->GetFirstChild(); c; c = c->GetNextSibling()) refs.push_back(c->GetRef());
  return refs;
}

}  // namespace

std::uint32_t ZBaseGeom::MembershipsOut(std::uint32_t f) {
  const bool dynamic = (f & kGeomDynamic) != 0;
  std::uint32_t out = 0;
  if (f & 0x00242E00u) out |= 1u << kMemberStaticDrawLists;
  if (!(dynamic && !(f & 0x00202E00u))) out |= 1u << kMemberDynamicDrawLists;
  if (!(dynamic && !(f & 0x00200C00u))) out |= 1u << kMemberSpatialIndex;
  if (!(dynamic && !(f & 0x00204C00u))) out |= 1u << kMemberRoomsByAncestry;
  if (!(dynamic && (f & kGeomRoaming) && !(f & 0x00200C00u))) out |= 1u << kMemberRoomsByBounds;
  return out;
}

void ZBaseGeom::LeaveMemberships() {
  const std::uint32_t out = MembershipsOut(m_Flags);
  ZSceneHooks& hooks = GetSceneHooks();
  for (ZGeomMembership m : kLeaveOrder) {
    if (!Out(out, m)) ChangeMembership(this, m, false, hooks);
  }
}

void ZBaseGeom::EnterMemberships() {
  const std::uint32_t out = MembershipsOut(m_Flags);
  ZSceneHooks& hooks = GetSceneHooks();
  for (ZGeomMembership m : kEnterOrder) {
    if (!Out(out, m)) ChangeMembership(this, m, true, hooks);
  }
}

void ZBaseGeom::ChangeFlags(std::uint32_t set, std::uint32_t clear) {
  VQ_ASSERT_MSG((set & clear) == 0, "ChangeFlags: set and clear share a bit");
  if (const std::uint32_t category = set & kGeomCategoryBits) {
    for (ZBaseGeom* p = m_pParent; p; p = p->m_pParent) p->m_Flags |= category;
  }
  set &= ~m_Flags;
  clear &= m_Flags;
  if (!((set | clear) & kGeomMembershipBits)) {
    m_Flags = (m_Flags & ~clear) | set;
    return;
  }
  if ((set & kGeomDynamic) && (m_Flags & kGeomDynamicOwned)) set &= ~kGeomDynamic;
  if ((clear & kGeomDisabled) && m_pParent && (m_Flags & kGeomDisabled) &&
      (m_pParent->m_Flags & kGeomDisabled)) {
    clear &= ~kGeomDisabled;
  }
  if (clear & kGeomDynamic) clear |= m_Flags & kGeomRoaming;

  const std::uint32_t oldFlags = m_Flags;
  const std::uint32_t newFlags = (oldFlags & ~clear) | set;
  const std::uint32_t outOld = MembershipsOut(oldFlags);
  const std::uint32_t outNew = MembershipsOut(newFlags);
  ZSceneHooks& hooks = GetSceneHooks();
  for (ZGeomMembership m : kLeaveOrder) {
    if (!Out(outOld, m) && Out(outNew, m)) ChangeMembership(this, m, false, hooks);
  }
  m_Flags = newFlags;

  // Light-list ids, once the scene is loaded and has a manager.
  ZSceneServices* scene = FindSceneServices();
  if (((set | clear) & kGeomLightListed) && scene && scene->IsSceneLoaded() && hooks.HasLightListManager()) {
    const bool drawable = m_RenderPrim && IsKindOf(&geomclass::ZSTDOBJ);
    const bool light = IsKindOf(&geomclass::ZLIGHT);
    if (drawable || light) {
      if (set & kGeomLightListed) {
        VQ_ASSERT_MSG(!(m_Flags & kGeomUnregistered),
                      "a light list for a record made before its scene loaded");
        VQ_ASSERT_MSG((m_LightWord & kLightListIdMask) == 0, "a light list id given twice");
        m_LightWord |= hooks.AllocLightListId(this) & kLightListIdMask;
        m_Flags |= kGeomLightListChanged;
      } else if (!(m_Flags & kGeomUnregistered)) {
        // A light's pending change counts in the records of its list: withdraw it while the
        // list still exists, or their counters never come back down.
        if (light) SetLightPotentialChange(false);
        hooks.FreeLightListId(this, m_LightWord & kLightListIdMask);
        m_LightWord &= ~kLightListIdMask;
        m_Flags |= kGeomLightListChanged;
      }
    }
  }

  // Dynamic ownership of the subtree below.
  if (set & kGeomDynamic) {
    for (ZGEOMREF ref : ChildRefs(this)) {
      if (ZBaseGeom* child = GetBaseGeomFromRef(ref)) child->PropagateDynamicOwner(this);
    }
    if (ZGROUP* parent = GetParentGroup()) parent->MarkDynamicSubtree();
  } else if (clear & kGeomDynamic) {
    for (ZGEOMREF ref : ChildRefs(this)) {
      if (ZBaseGeom* child = GetBaseGeomFromRef(ref)) child->ClearDynamicOwner();
    }
  }

  for (ZGeomMembership m : kEnterOrder) {
    if (Out(outOld, m) && !Out(outNew, m)) ChangeMembership(this, m, true, hooks);
  }

  // The geom may be deleted by its events while it hears of the change.
  const ZGEOMREF self = GetRef();
  const std::uint32_t changed = (set | clear) & (kGeomDisabled | kGeomExcluded);
  // A record that goes dark changes what its list's records see: the manager marks them. A
  // light tells the manager itself (its pending change withdrawn first) when it hears of it.
  if ((set & kGeomDisabled) && (m_LightWord & kLightListIdMask) && !IsKindOf(&geomclass::ZLIGHT)) {
    if (ZLightListLink* link = FindLightListLink()) link->OnLightChanged(this);
  }
  if (m_pGeom && (changed & kGeomDisabled)) {
    m_pGeom->OnEnabledChanged((clear & kGeomDisabled) != 0);
    if (GetBaseGeomFromRef(self) != this) return;
  }
  if (changed && m_pGeom && m_pGeom->IsKindOf(&geomclass::ZGROUP)) {
    auto* group = static_cast<ZGROUP*>(m_pGeom);
    std::uint32_t down = changed;
    if ((clear & kGeomDisabled) && !group->GroupQuery118()) down &= ~kGeomDisabled;
    const std::uint32_t childSet = set & down;
    const std::uint32_t childClear = clear & down;
    if (childSet | childClear) {
      for (ZGEOMREF ref : ChildRefs(this)) {
        if (ZBaseGeom* child = GetBaseGeomFromRef(ref)) child->ChangeFlags(childSet, childClear);
      }
      if (GetBaseGeomFromRef(self) != this) return;
    }
  }
  if (changed & kGeomExcluded) SetRenderPrim(m_RenderPrim);
}

void ZBaseGeom::SetHiddenSubtree(bool on) {
  SetHidden(on);
  if (!m_pGeom || !m_pGeom->IsKindOf(&geomclass::ZGROUP)) return;
  std::vector<ZGEOMREF> refs;
  ZBaseGeom* r = this;
  for (m_pGeom->NextDescendant(r); r; m_pGeom->NextDescendant(r)) refs.push_back(r->GetRef());
  for (ZGEOMREF ref : refs) {
    if (ZBaseGeom* record = GetBaseGeomFromRef(ref)) record->SetHidden(on);
  }
}

void ZBaseGeom::PropagateDynamicOwner(ZBaseGeom* owner) {
  // A dynamic record owns its own subtree.
  if (m_Flags & kGeomDynamic) return;
  m_Flags |= kGeomDynamicOwned;
  SetDynamicOwner(owner);
  for (ZGEOMREF ref : ChildRefs(this)) {
    if (ZBaseGeom* child = GetBaseGeomFromRef(ref)) child->PropagateDynamicOwner(owner);
  }
}

void ZBaseGeom::ClearDynamicOwner() {
  if (m_Flags & kGeomDynamic) return;
  m_Flags &= ~kGeomDynamicOwned;
  m_RoomListOrOwner = 0;
  for (ZGEOMREF ref : ChildRefs(this)) {
    if (ZBaseGeom* child = GetBaseGeomFromRef(ref)) child->ClearDynamicOwner();
  }
}

}  // namespace vq
