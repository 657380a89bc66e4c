/*
 * Keeps a scene tree node's children in a doubly linked list and spreads work over the subtree
 * below it. AddChild and RemoveChild do the linking here and, in the same call, keep the child
 * count, light list, bound table, tree group indexes, rooms and dynamic ownership in step. Child
 * groups stay ahead of the other children, and the walks over groups alone depend on that. Calls
 * into a child may delete records, so initialisation, event resets, enabling and cloning first
 * copy references and resolve each one again before use. Messages instead use a kept receiver list
 * for as long as ZSceneChanges reports no change. Bounds are worked out from the bottom up, each
 * group merging its children's boxes.
 */
#include "engine/geomsbase/groups/ZGROUP.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/geomsbase/buffers/ZSceneChanges.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZMessageWalk.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsbase/groups/ZTreeGroup.h"
#include "engine/zstdlib/containers/ZRefTab.h"

namespace vq {

namespace {

constexpr float kEmptyMin = 1e38f;

// Starts inside out, with lo above hi, so the first Add replaces both corners. Add widens all
// three axes together, which is why Empty needs to test x only.
struct Box {
  ZVec3 lo{kEmptyMin, kEmptyMin, kEmptyMin};
  ZVec3 hi{-kEmptyMin, -kEmptyMin, -kEmptyMin};
  bool Empty() const { return lo.x > hi.x; }
  // Takes a centre and a half size. For example, centre (1,0,0) with half size (2,1,1) turns an
  // empty box into lo (-1,-1,-1) and hi (3,1,1).
  void Add(const ZVec3& c, const ZVec3& h) {
    ZVec3 a;
    ZVec3 b;
    ZVec3::Sub(a, c, h);
    ZVec3::Add(b, c, h);
    ZVec3::Min(lo, a);
    ZVec3::Max(hi, b);
  }
  // Inverse of Add: lo (-1,-1,-1) and hi (3,1,1) give centre (1,0,0) and half size (2,1,1).
  // Callers check Empty first, because an empty box would yield a negative half size.
  void CentreAndHalf(ZVec3& c, ZVec3& h) const {
    ZVec3::Add(c, lo, hi);
    ZVec3::Scale(c, 0.5f);
    ZVec3::Sub(h, hi, c);
  }
};

bool IsKind(const ZBaseGeom* record, const ZGeomClassEntry& cls) {
  return record && record->m_pGeom && record->m_pGeom->IsKindOf(&cls);
}

}  // namespace

ZGeomClassEntry& ZGROUP::StaticClassEntry() { return geomclass::ZGROUP; }

ZGROUP::ZGROUP() = default;

ZGROUP::~ZGROUP() {
  // Reads the head of the list afresh each time, since Delete normally unlinks the child. The
  // RemoveChild fallback guarantees that the head moves on and the loop ends.
  while (ZBaseGeom* child = m_pFirstChild) {
    child->Delete();
    // A child whose deletion was already under way elsewhere is only let go here.
    if (m_pFirstChild == child) RemoveChild(child, false);
  }
  // The table goes after the children because RemoveChild still reaches it through RemoveBound.
  // Virtual calls made from this destructor run ZGROUP's own versions, not those of a derived
  // class.
  if (m_pBoundRefs) ZDelete(m_pBoundRefs);
  m_pBoundRefs = nullptr;
}

bool ZGROUP::IsGroupRecord(const ZBaseGeom* record) { return IsKind(record, geomclass::ZGROUP); }

// The children's references in list order, taken before calling out to them.
static std::vector<ZGEOMREF> ChildRefs(const ZGROUP* group) {
  std::vector<ZGEOMREF> refs;
  refs.reserve(std::size_t(group->GetChildCount()));
  // A child record without geom (level geometry) has no handle and takes no messages or copies.
  for (ZBaseGeom* c = group->GetFirstChild(); c; c = c->GetNextSibling()) {
    if (c->GetGeom()) refs.push_back(c->GetRef());
  }
  return refs;
}

// --- Membership

bool ZGROUP::AddChild(ZBaseGeom* record, int /*flag*/) {
  VQ_ASSERT_MSG(record != nullptr, "AddChild of no record");
  // Refusing the group itself and its ancestors keeps the parent chain free of loops; GetDepth and
  // the Mark functions climb that chain until null and would otherwise never end.
  if (m_pBaseGeom->IsInSubtreeOf(record)) {
    Log("Scene: \"%s\" cannot become a child of \"%s\": it is the group or one of its ancestors",
        record->GetDisplayName(), m_pBaseGeom->GetDisplayName());
    return false;
  }
  // This also applies when the record is already a child of this group: it is taken out and linked
  // in again, so its place in the list can change.
  if (record->m_pParent) record->GetParentGroup()->RemoveChild(record, false);
  ZBaseGeom* self = m_pBaseGeom;
  if ((self->m_Flags & kGeomDisabled) && !(record->m_Flags & kGeomDisabled)) {
    // ChangeFlags can call out and cost the record its life, so the reference is resolved again
    // before the pointer is used. At this point the record has not been linked to the new parent.
    const ZGEOMREF ref = record->GetRef();
    record->ChangeFlags(kGeomDisabled, 0);
    if (GetBaseGeomFromRef(ref) != record) return false;
  }
  record->m_pParent = self;
  if (record->GetDrawKind() == kDrawKindLight) {
    bool added = false;
    m_LightList = GetGeomBuffer().AddToRangeList(m_LightList, record, record, &added);
  }
  // Groups go in at the front and everything else at the end. Adding group G1, prim P1, group G2
  // and prim P2 in turn gives G2, G1, P1, P2. ForEachChildGroup131 and FirstDescendant rely on no
  // group ever following a non-group.
  if (IsGroupRecord(record)) {
    record->SetNextSibling(m_pFirstChild);
    record->SetPrevSibling(nullptr);
    if (m_pFirstChild) m_pFirstChild->SetPrevSibling(record);
    m_pFirstChild = record;
    if (!m_pLastChild) m_pLastChild = record;
  } else {
    record->SetPrevSibling(m_pLastChild);
    record->SetNextSibling(nullptr);
    if (m_pLastChild) m_pLastChild->SetNextSibling(record);
    m_pLastChild = record;
    if (!m_pFirstChild) m_pFirstChild = record;
  }
  ++m_lNrChildren;
  ZSceneChanges::Note();
  ZSceneServices* scene = FindSceneServices();
  // A hidden group hides what is put into it, except while a saved game is being restored, when
  // the record keeps the hidden flag it came with.
  if ((self->m_Flags & kGeomHidden) && !(scene && scene->IsRestoringSavedGame())) {
    record->ChangeFlags(kGeomHidden, 0);
  }
  if (IsKind(record, geomclass::ZBOUND)) AddBound(record->GetRef());
  if (ZTreeGroup* tree = ZTreeGroup::TreeGroupOf(self)) tree->RegisterTreeGroupsIn(record);
  if (ZTreeGroup* indexing = ZTreeGroup::IndexingTreeGroupOf(self)) indexing->InsertSubtreeIntoIndex(record);
  ZROOM::OnSubtreeLinked(record, true);
  const bool childGroup = IsGroupRecord(record);
  auto* childAsGroup = childGroup ? static_cast<ZGROUP*>(record->m_pGeom) : nullptr;
  // A child group's own flag already sums up its subtree, so there is no need to walk the subtree
  // here. The same holds for the lights below.
  if ((record->m_Flags & kGeomDynamic) ||
      (childAsGroup && (childAsGroup->m_lGroupFlags & kGroupHasDynamic))) {
    MarkDynamicSubtree();
  }
  if (IsKind(record, geomclass::ZLIGHT) ||
      (childAsGroup && (childAsGroup->m_lGroupFlags & kGroupHasLights))) {
    MarkLightSubtree();
  }
  // The owner handed down is this group if it is dynamic itself, otherwise whichever owner the
  // group already has.
  if (self->IsDynamicOrOwned()) {
    record->PropagateDynamicOwner(self->m_Flags & kGeomDynamic ? self : self->GetDynamicOwner());
  }
  record->EnterMemberships();
  return true;
}

void ZGROUP::RemoveChild(ZBaseGeom* record, bool keepIndexed) {
  VQ_ASSERT_MSG(record && record->m_pParent == m_pBaseGeom, "RemoveChild of a record that is not a child");
  // The indexes, rooms and memberships are told while the record still has its parent and
  // siblings; the links are cut only further down. Keep that order, as these calls are given the
  // record as part of the tree.
  if (!keepIndexed) {
    if (ZTreeGroup* indexing = ZTreeGroup::IndexingTreeGroupOf(m_pBaseGeom))
      indexing->RemoveSubtreeFromIndex(record);
    if (ZTreeGroup* tree = ZTreeGroup::TreeGroupOf(m_pBaseGeom)) tree->UnregisterTreeGroupsIn(record);
  }
  ZROOM::OnSubtreeLinked(record, false);
  record->LeaveMemberships();
  if (m_pBaseGeom->IsDynamicOrOwned()) record->ClearDynamicOwner();
  // The list may be null or may not hold this record, so membership is tested first. The call
  // returns the list to use from then on, which has to be stored back.
  if (m_LightList && GetGeomBuffer().RangeListContains(m_LightList, record)) {
    m_LightList = GetGeomBuffer().RemoveFromRangeList(m_LightList, record, record);
  }
  ZBaseGeom* prev = record->GetPrevSibling();
  ZBaseGeom* next = record->GetNextSibling();
  // A missing neighbour means the record was at that end of the list, so the group's first or last
  // pointer moves instead. Removing an only child sets both to null.
  if (prev) {
    prev->SetNextSibling(next);
  } else {
    m_pFirstChild = next;
  }
  if (next) {
    next->SetPrevSibling(prev);
  } else {
    m_pLastChild = prev;
  }
  record->m_NextSibling = 0;
  record->m_PrevSibling = 0;
  record->m_pParent = nullptr;
  --m_lNrChildren;
  ZSceneChanges::Note();
  if (IsKind(record, geomclass::ZBOUND)) RemoveBound(record->GetRef());
}

ZGEOM* ZGROUP::CreateChildGeom(const char* name, std::int32_t classConstant, int flag) {
  ZBaseGeom* record = GetGeomBuffer().CreateGeom(name, classConstant, nullptr);
  if (!record) return nullptr;
  ZGEOM* geom = record->m_pGeom;
  AddChild(record, flag);
  return geom;
}

ZGEOM* ZGROUP::CreateChildGeomFrom(const char* name, ZGEOM* /*source*/, std::int32_t classConstant,
                                   int flag) {
  return CreateChildGeom(name, classConstant, flag);
}

// The init stages run after the geom has been linked, so they can already see their parent and
// siblings.
ZGEOM* ZGROUP::CreateChildAndInit(const char* name, std::int32_t classConstant, int flag) {
  ZGEOM* geom = CreateChildGeom(name, classConstant, flag);
  return geom && geom->RunInitStages() ? geom : nullptr;
}

// Climbs from this group to the root and sets the bit on every group on the way. RemoveChild does
// not take it back, so a set bit means that the subtree has held a dynamic record, not that it
// still does.
void ZGROUP::MarkDynamicSubtree() {
  for (ZBaseGeom* r = m_pBaseGeom; r; r = r->m_pParent) {
    if (IsGroupRecord(r)) static_cast<ZGROUP*>(r->m_pGeom)->m_lGroupFlags |= kGroupHasDynamic;
  }
}

void ZGROUP::MarkLightSubtree() {
  for (ZBaseGeom* r = m_pBaseGeom; r; r = r->m_pParent) {
    if (IsGroupRecord(r)) static_cast<ZGROUP*>(r->m_pGeom)->m_lGroupFlags |= kGroupHasLights;
  }
}

// The root group gives 1 and a group directly below it gives 2.
int ZGROUP::GetDepth() const {
  int depth = 0;
  for (const ZBaseGeom* r = m_pBaseGeom; r; r = r->m_pParent) ++depth;
  return depth;
}

// --- Bound children

void ZGROUP::AddBound(ZGEOMREF ref) {
  // The table is created with the first bound. IntersectsSphere and DistanceTo treat a null
  // pointer as "no bounds" and then use the child box alone.
  if (!m_pBoundRefs) m_pBoundRefs = ZNEW REFTAB(32, 0);
  if (!m_pBoundRefs->Contains(RefWord(ref))) m_pBoundRefs->Add(RefWord(ref));
}

void ZGROUP::RemoveBound(ZGEOMREF ref) {
  if (!m_pBoundRefs) return;
  m_pBoundRefs->Remove(RefWord(ref));
  // An empty table must not stay behind: the hit tests would see a table, find nothing in it and
  // never fall back to the child box.
  if (m_pBoundRefs->GetCount() == 0) {
    ZDelete(m_pBoundRefs);
    m_pBoundRefs = nullptr;
  }
}

int ZGROUP::GetBoundCount() const { return m_pBoundRefs ? m_pBoundRefs->GetCount() : 0; }

bool ZGROUP::IntersectsSphere(const ZVec3& p, float radius) {
  const ZVec3& c = m_vChildBoxCenter;
  const ZVec3& s = m_vChildBoxSize;
  if (std::fabs(c.x - p.x) > s.x - radius || std::fabs(c.y - p.y) > s.y - radius ||
      std::fabs(c.z - p.z) > s.z - radius) {
    return false;
  }
  if (!m_pBoundRefs) return true;
  // The references are copied out first because RemoveBound, called below for stale ones, changes
  // the table and deletes it once it is empty, which would break a running iteration.
  std::vector<ZGEOMREF> refs;
  RefCursor cursor;
  for (m_pBoundRefs->BeginIteration(cursor); RefWord* w = m_pBoundRefs->NextElement(cursor);)
    refs.push_back(ZGEOMREF(*w));
  for (ZGEOMREF ref : refs) {
    ZGEOM* bound = GetGeomFromRef(ref);
    if (!bound) {
      RemoveBound(ref);
      continue;
    }
    const ZBaseGeom* r = bound->m_pBaseGeom;
    ZVec3 local;
    // Brings the point into the bound's own frame: first subtract its position, then undo its
    // rotation. The radius needs no change because rotation keeps lengths.
    ZVec3::Sub(local, p, r->m_vPosition);
    ZMat3::InvRotateVec(local, local, r->m_mRotation);
    if (bound->IntersectsSphere(local, radius)) return true;
  }
  return false;
}

float ZGROUP::DistanceTo(const ZVec3& p) {
  if (!m_pBoundRefs) {
    const float ex = std::fabs(p.x - m_vChildBoxCenter.x) - m_vChildBoxSize.x;
    const float ey = std::fabs(p.y - m_vChildBoxCenter.y) - m_vChildBoxSize.y;
    const float ez = std::fabs(p.z - m_vChildBoxCenter.z) - m_vChildBoxSize.z;
    float sum = 0.0f;
    int positive = 0;
    float single = 0.0f;
    // Only axes on which the point lies outside the box count. Excesses of 3 on x and 4 on z with
    // y inside give sqrt(9 + 16) = 5; a single positive axis is already the distance and needs no
    // root.
    for (float e : {ex, ey, ez}) {
      if (e >= 0.0f) {
        sum += e * e;
        single = e;
        ++positive;
      }
    }
    if (positive == 0) return ey;
    if (positive == 1) return single;
    return std::sqrt(sum);
  }
  std::vector<ZGEOMREF> refs;
  RefCursor cursor;
  for (m_pBoundRefs->BeginIteration(cursor); RefWord* w = m_pBoundRefs->NextElement(cursor);)
    refs.push_back(ZGEOMREF(*w));
  // Stays at 1e38 if no reference resolves. Those stale references are dropped on the way, the
  // table with the last of them, so the next call measures against the child box.
  float best = 1e38f;
  for (ZGEOMREF ref : refs) {
    ZGEOM* bound = GetGeomFromRef(ref);
    if (!bound) {
      RemoveBound(ref);
      continue;
    }
    const ZBaseGeom* r = bound->m_pBaseGeom;
    ZVec3 local;
    ZVec3::Sub(local, p, r->m_vPosition);
    ZMat3::InvRotateVec(local, local, r->m_mRotation);
    const float d = bound->DistanceTo(local);
    if (d < best) best = d;
  }
  return best;
}

// --- Bounds

void ZGROUP::UpdateBounds() {
  Box own;
  Box children;
  ZBaseGeom* self = m_pBaseGeom;
  // A group without parent whose control bit 0x1 is set starts from a flat square, 5000 by 5000 at
  // height 0. Its own box is then never empty, even without children, while the child box leaves
  // the square out. With nothing else in it the radius is about 3535.5 + 1.
  if (!self->m_pParent && (m_GeomControl & 0x1)) {
    own.lo = ZVec3{-2500.0f, 0.0f, -2500.0f};
    own.hi = ZVec3{2500.0f, 0.0f, 2500.0f};
  }
  for (ZBaseGeom* c = m_pFirstChild; c; c = c->GetNextSibling()) {
    if (c->IsOutsideParentBounds()) continue;
    // The name must match in full and in case. Such a child adds to neither box.
    if (c->m_pName && std::strcmp(c->m_pName, "MOVETOCREATION") == 0) continue;
    ZVec3 centre;
    ZVec3 half;
    if (!c->GetBoxInParent(centre, half)) continue;
    own.Add(centre, half);
    children.Add(centre, half);
  }
  if (own.Empty()) {
    self->SetCenter(ZVec3{0.0f, 0.0f, 0.0f});
    self->SetSize(ZVec3{0.0f, 0.0f, 0.0f});
    self->SetRadius(0.0f);
  } else {
    ZVec3 centre;
    ZVec3 half;
    own.CentreAndHalf(centre, half);
    self->SetCenter(centre);
    self->SetSize(half);
    // The radius is half the box diagonal plus a margin of 1: a half size of (3,4,12) has length
    // 13 and gives 14.
    self->SetRadius(ZVec3::Length(self->m_vSize) + 1.0f);
  }
  if (children.Empty()) {
    m_vChildBoxCenter = ZVec3{0.0f, 0.0f, 0.0f};
    m_vChildBoxSize = ZVec3{0.0f, 0.0f, 0.0f};
  } else {
    children.CentreAndHalf(m_vChildBoxCenter, m_vChildBoxSize);
  }
}

void ZGROUP::ForEachChildGroup131() {
  // Stops at the first child that is not a group, which is enough because AddChild keeps groups in
  // front. Each child group finishes before RecomputeBounds runs here, so this group merges boxes
  // that are already up to date.
  for (ZBaseGeom* c = m_pFirstChild; c && IsGroupRecord(c); c = c->GetNextSibling()) {
    static_cast<ZGROUP*>(c->m_pGeom)->ForEachChildGroup131();
  }
  RecomputeBounds();
}

void ZGROUP::UpdateChildGroupBounds() {
  for (ZBaseGeom* c = m_pFirstChild; c; c = c->GetNextSibling()) {
    if (IsGroupRecord(c)) {
      static_cast<ZGROUP*>(c->m_pGeom)->UpdateChildGroupBounds();
    } else {
      // Unlike ForEachChildGroup131, this also refreshes the children that are not groups, from
      // their prims, before the boxes are merged.
      c->UpdateBoundsFromPrim(false);
    }
  }
  UpdateBounds();
}

void ZGROUP::GetChildrenBox(ZVec3& center, ZVec3& halfSize, bool visibleOnly) {
  Box box;
  for (ZBaseGeom* c = m_pFirstChild; c; c = c->GetNextSibling()) {
    if (c->m_pGeom && c->m_pGeom->IsExcludedFromBounds()) continue;
    // Skipping a hidden or disabled group leaves out its whole subtree, whatever flags the records
    // below it have.
    if (visibleOnly && (c->m_Flags & (kGeomHidden | kGeomDisabled))) continue;
    ZVec3 cc;
    ZVec3 ch;
    if (IsGroupRecord(c)) {
      // The nested result is in the child group's own frame and is moved into this one below. A
      // child group in which nothing counts answers with its stored box, so it still adds to the
      // union.
      static_cast<ZGROUP*>(c->m_pGeom)->GetChildrenBox(cc, ch, visibleOnly);
    } else {
      cc = c->m_vCenter;
      ch = c->m_vSize;
    }
    ZVec3 pc;
    ZVec3 ph;
    // The centre is rotated before the position is added, and the half size grows to enclose the
    // rotated box. Without rotation, centre (1,0,0) and half size (1,2,3) at position (10,0,0) add
    // lo (10,-2,-3) and hi (12,2,3).
    ZMat3::RotateExtents(ph, c->m_mRotation, ch);
    ZMat3::RotateVec(pc, cc, c->m_mRotation);
    ZVec3::AddTo(pc, c->m_vPosition);
    box.Add(pc, ph);
  }
  if (box.Empty()) {
    center = m_pBaseGeom->m_vCenter;
    halfSize = m_pBaseGeom->m_vSize;
  } else {
    box.CentreAndHalf(center, halfSize);
  }
}

void ZGROUP::SetCentredOrigin(bool on) {
  if (((m_lGroupFlags & kGroupCentredOrigin) != 0) == on) return;
  // The test above has shown that the bit differs from `on`, so flipping it gives the wanted
  // state.
  m_lGroupFlags ^= kGroupCentredOrigin;
  ZBaseGeom* self = m_pBaseGeom;
  const ZVec3 position = self->m_vPosition;
  const ZVec3 centre = self->m_vCenter;
  self->SetPosition(centre);
  self->SetCenter(position);
  ZVec3 shift;
  ZVec3::Sub(shift, centre, position);
  for (ZBaseGeom* c = m_pFirstChild; c; c = c->GetNextSibling()) {
    ZVec3 p;
    ZVec3::Sub(p, c->m_vPosition, shift);
    c->SetPosition(p);
  }
}

void ZGROUP::SetOffset(float offset1, float offset2) {
  m_fOffset1 = offset1;
  m_fOffset2 = offset2;
  if (offset1 != 0.0f || offset2 != 0.0f) {
    m_lGroupFlags |= kGroupHasOffset;
  } else {
    m_lGroupFlags &= ~kGroupHasOffset;
  }
}

// --- Walks

// The record after `r`'s subtree in pre-order, climbing no higher than `top`; null at the end.
static ZBaseGeom* NextAfterSubtree(ZBaseGeom* r, const ZBaseGeom* top) {
  // Climbs until some ancestor has a next sibling. The test against `top` comes before the sibling
  // is read, so the walk cannot leak into the siblings of the group it started from.
  for (; r && r != top; r = r->m_pParent)
    if (ZBaseGeom* next = r->GetNextSibling()) return next;
  return nullptr;
}

void ZGROUP::NextDescendant(ZBaseGeom*& record) const {
  ZBaseGeom* r = record;
  if (IsGroupRecord(r)) {
    if (ZBaseGeom* first = static_cast<ZGROUP*>(r->m_pGeom)->m_pFirstChild) {
      record = first;
      return;
    }
  }
  record = NextAfterSubtree(r, m_pBaseGeom);
}

// Steps through the group records of the subtree only, in pre-order. Looking at just the first
// child or the next sibling is enough: if that one is not a group, none after it is, so the walk
// climbs. The record becomes null at the end.
void ZGROUP::FirstDescendant(ZBaseGeom*& record) const {
  ZBaseGeom* r = record;
  if (IsGroupRecord(r)) {
    ZBaseGeom* first = static_cast<ZGROUP*>(r->m_pGeom)->m_pFirstChild;
    if (IsGroupRecord(first)) {
      record = first;
      return;
    }
  }
  while (r && r != m_pBaseGeom) {
    ZBaseGeom* next = r->GetNextSibling();
    if (IsGroupRecord(next)) {
      record = next;
      return;
    }
    r = r->m_pParent;
  }
  record = nullptr;
}

void ZGROUP::NextSkippingChildren(ZBaseGeom*& record) const {
  ZBaseGeom* r = record;
  // A room below the starting group is visited but not entered. The group itself is entered even
  // if it is a room, otherwise a walk started on a room would end at once.
  if (IsGroupRecord(r) && (r == m_pBaseGeom || !IsKind(r, geomclass::ZROOM))) {
    if (ZBaseGeom* first = static_cast<ZGROUP*>(r->m_pGeom)->m_pFirstChild) {
      record = first;
      return;
    }
  }
  record = NextAfterSubtree(r, m_pBaseGeom);
}

bool ZGROUP::RunInitStages() {
  if (!ZGEOM::RunInitStages()) return false;
  // The references are taken after the group's own stages, so children created by those stages are
  // included. A child's result does not affect the one returned here.
  const std::vector<ZGEOMREF> refs = ChildRefs(this);
  for (std::size_t i = refs.size(); i-- > 0;) {
    if (ZBaseGeom* child = GetBaseGeomFromRef(refs[i])) child->CallRunInitStages();
  }
  return true;
}

void ZGROUP::ResetEvents() {
  ZGEOM::ResetEvents();
  // A child record without geom has no events (and no geom to resolve its reference to).
  for (ZGEOMREF ref : ChildRefs(this)) {
    ZBaseGeom* child = GetBaseGeomFromRef(ref);
    if (child && child->m_pGeom) child->m_pGeom->ResetEvents();
  }
}

void ZGROUP::SetControlBit4(bool on) {
  ZGEOM::SetControlBit4(on);
  // Descends by virtual dispatch, each child group passing the call on. The next sibling is read
  // after the call, so an override must not unlink the child it runs on.
  for (ZBaseGeom* c = m_pFirstChild; c; c = c->GetNextSibling()) {
    if (c->m_pGeom) c->m_pGeom->SetControlBit4(on);
  }
}

void ZGROUP::SetEventListBit1(bool on) {
  ZGEOM::SetEventListBit1(on);
  ZBaseGeom* r = m_pBaseGeom;
  for (NextDescendant(r); r; NextDescendant(r)) {
    // The qualified call avoids the group override. NextDescendant already visits the whole
    // subtree, so virtual dispatch would make each nested group walk its own part again.
    if (r->m_pGeom) r->m_pGeom->ZGEOM::SetEventListBit1(on);
  }
}

void ZGROUP::EnableSubtree() {
  m_pBaseGeom->ChangeFlags(0, kGeomDisabled);
  std::vector<ZGEOMREF> refs;
  ZBaseGeom* r = m_pBaseGeom;
  // The whole subtree is listed before any descendant is changed, because ChangeFlags may delete
  // or move records and a live walk would lose its place.
  for (NextDescendant(r); r; NextDescendant(r)) refs.push_back(r->GetRef());
  for (ZGEOMREF ref : refs) {
    if (ZBaseGeom* record = GetBaseGeomFromRef(ref)) record->ChangeFlags(0, kGeomDisabled);
  }
}

// The kept list is moved out, not copied, and fits only the exact change count it was taken at.
// AddChild and RemoveChild call ZSceneChanges::Note, which makes older lists stale.
std::vector<ZGroupReceiver> ZGROUP::TakeReceivers(std::uint64_t now) {
  if (m_nReceiversAt == now) {
    m_nReceiversAt = 0;  // a walk that comes in meanwhile takes its own
    return std::move(m_Receivers);
  }
  std::vector<ZGroupReceiver> receivers;
  receivers.reserve(std::size_t(m_lNrChildren));
  // A child record without geom (level geometry) takes no messages.
  for (ZBaseGeom* c = m_pFirstChild; c; c = c->GetNextSibling()) {
    if (ZGEOM* geom = c->GetGeom()) receivers.push_back(ZGroupReceiver{geom, c->GetRef()});
  }
  return receivers;
}

void ZGROUP::KeepReceivers(std::vector<ZGroupReceiver>&& receivers, std::uint64_t taken) {
  // May replace a list that a nested walk has kept meanwhile. Both were taken at the same scene
  // state, so they hold the same children.
  m_Receivers = std::move(receivers);
  m_nReceiversAt = taken;
}

void ZGROUP::ReportWalkCycle() {
  // Logs once for each group, so a loop that every message runs into does not flood the log.
  if (m_bWalkCycleReported) return;
  m_bWalkCycleReported = true;
  Log("Group \"%s\" is reached again by a message through a list in its own subtree; the message "
      "stops there",
      m_pBaseGeom->GetDisplayName());
}

bool ZGROUP::ReceiveMessage(std::uint32_t message, std::uint32_t data, ZGEOM* sender) {
  const std::uint32_t walk = ZMessageWalk::Current();
  // The group still carries the number of the walk now running, so this message has come back to
  // it from below. Returning here ends what would be endless recursion.
  if (walk != 0 && m_nWalk == walk) {
    ReportWalkCycle();
    return true;
  }
  if (!m_pFirstChild) return HandleMessage(message, data, sender);
  // While the scene stays as it was when the children were taken, their geoms stand and are
  // called directly; after any change each reference is looked up again.
  const std::uint64_t taken = ZSceneChanges::Now();
  std::vector<ZGroupReceiver> children = TakeReceivers(taken);
  const ZGEOMREF self = m_SelfRef;
  // A false result from the group's own handler keeps the message from the children. The list
  // taken above is then dropped and the next message builds a new one.
  if (!HandleMessage(message, data, sender)) return false;
  const std::uint32_t outer = m_nWalk;
  // A message sent from within a walk joins that walk, which lets a group further up recognise it;
  // only an outermost message begins a new one.
  const std::uint32_t mine = walk != 0 ? walk : ZMessageWalk::Begin();
  m_nWalk = mine;
  {
    ZMessageWalk::Scope scope(mine);
    for (const ZGroupReceiver& child : children) {
      // Checked again for each child, since any earlier child may have changed the scene. From
      // then on the stored geom pointers may dangle and only the references are used.
      ZGEOM* geom = ZSceneChanges::Now() == taken ? child.geom : GetGeomFromRef(child.ref);
      if (geom) geom->ReceiveMessage(message, data, sender);
    }
  }
  if (ZSceneChanges::Now() == taken) {
    m_nWalk = outer;
    KeepReceivers(std::move(children), taken);
  } else if (GetGeomFromRef(self) == this) {
    m_nWalk = outer;
  }
  return true;
}

// --- Cloning

ZGEOM* ZGROUP::Clone(ZGROUP* group, const char* name, std::uint32_t deep) {
  // The base call gets 0 for depth because the children are copied by the loop below.
  ZGEOM* clone = ZGEOM::Clone(group, name, 0);
  if (!clone || !deep) return clone;
  const ZGEOMREF cloneRef = GetRefFromGeom(clone);
  for (ZGEOMREF ref : ChildRefs(this)) {
    ZGEOM* child = GetGeomFromRef(ref);
    if (!child) continue;
    // The clone may not have survived its children's copies.
    auto* target = static_cast<ZGROUP*>(GetGeomFromRef(cloneRef));
    if (!target) return nullptr;
    child->Clone(target, child->GetBaseGeom()->GetDisplayName(), deep);
  }
  return GetGeomFromRef(cloneRef);
}

ZGEOM* ZGROUP::CloneFrom(ZGROUP* group, ZGEOM* source, const char* name, std::uint32_t deep) {
  ZGEOM* clone = ZGEOM::CloneFrom(group, source, name, 0);
  if (!clone || !deep) return clone;
  const ZGEOMREF cloneRef = GetRefFromGeom(clone);
  for (ZGEOMREF ref : ChildRefs(this)) {
    ZGEOM* child = GetGeomFromRef(ref);
    if (!child) continue;
    auto* target = static_cast<ZGROUP*>(GetGeomFromRef(cloneRef));
    if (!target) return nullptr;
    // Every level is given the same `source`, not the matching child of it.
    child->CloneFrom(target, source, child->GetBaseGeom()->GetDisplayName(), deep);
  }
  return GetGeomFromRef(cloneRef);
}

ZGEOM* ZGROUP::CloneFromAt(ZGROUP* group, ZGEOM* source, const ZMat3* matrix, const ZVec3* position,
                           const char* name, std::uint32_t deep) {
  ZGEOM* clone = CloneFrom(group, source, name, deep);
  if (!clone) return nullptr;
  if (matrix && position) clone->SetMatrixAndPosition(*matrix, *position);
  // The init stages come last so that they run with the clone already in its final place.
  return clone->RunInitStages() ? clone : nullptr;
}

void ZGROUP::CopyFrom(ZGEOM* other) {
  // For a geom that is not a group only the events are copied.
  if (other->IsKindOf(&geomclass::ZGROUP)) {
    auto* g = static_cast<ZGROUP*>(other);
    m_fOffset1 = g->m_fOffset1;
    m_fOffset2 = g->m_fOffset2;
    m_lGroupFlags = (g->m_lGroupFlags & ~kGroupHiddenFromPath800) | (m_lGroupFlags & kGroupHiddenFromPath800);
  }
  CopyEventsFrom(other);
}

ZGEOM* ZGROUP::FindCounterpart(ZGEOM* geom, ZGROUP*& group) {
  ZBaseGeom* record = geom->GetBaseGeom();
  if (!record->m_pParent) return group;
  // Resolves the parents first, up to the root, which maps to `group`. For a geom B in A below the
  // root, A is looked up by name in `group`, then B in what was found. A missing A is cloned on
  // the way, so B gets a parent there.
  ZGEOM* parent = FindCounterpart(record->m_pParent->m_pGeom, group);
  if (!parent || !parent->IsKindOf(&geomclass::ZGROUP)) return nullptr;
  auto* counterpartParent = static_cast<ZGROUP*>(parent);
  const char* name = record->GetDisplayName();
  // Passing the last hit as start moves on to the next sibling of that name, so a group hidden by
  // 0x800 does not mask a visible one behind it.
  for (ZGEOM* found = counterpartParent->FindByPath(name, nullptr); found;
       found = counterpartParent->FindByPath(name, found->GetBaseGeom())) {
    const bool hidden = found->IsKindOf(&geomclass::ZGROUP) &&
                        (static_cast<ZGROUP*>(found)->m_lGroupFlags & kGroupHiddenFromPath800);
    if (!hidden) return found;
  }
  // Depth 0 copies the geom alone; its children get counterparts when they are asked for
  // themselves.
  return geom->Clone(counterpartParent, nullptr, 0);
}

}  // namespace vq
