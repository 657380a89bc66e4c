// ZTreeGroup: the dynamic index of moving records and the queries over it.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZTreeGroup.h"
#include "engine/geomsbase/spatial/ZQuadTree.h"
#include "engine/zstdlib/math/ZGeomQuery.h"
#include "engine/zstdlib/math/ZLineTest.h"

namespace vq {

namespace {

// Segment tests skip records with these flags; the excluded flag matters only when a subtree is
// filed in the index.
constexpr std::uint32_t kHiddenOrDisabled = kGeomDisabled | kGeomHidden;
constexpr std::uint32_t kOutOfIndex = kGeomExcluded | kGeomDisabled | kGeomHidden;

ZQuadTreeItem* ItemOf(const ZBaseGeom* record) { return static_cast<ZQuadTreeItem*>(record->m_pSpatialItem); }

void SetItem(ZBaseGeom* record, ZQuadTreeItem* item) { record->m_pSpatialItem = item; }

// The nearest tree group at or above the record that holds an index, excluded or not: where
// an item made earlier must be taken out again.
ZTreeGroup* HolderOf(const ZBaseGeom* record) {
  for (const ZBaseGeom* r = record; r; r = r->m_pParent) {
    if (r->m_pGeom && r->m_pGeom->IsKindOf(&geomclass::ZTreeGroup)) {
      auto* group = static_cast<ZTreeGroup*>(r->m_pGeom);
      // Looks at the index pointer, not the flag, and walks on past excluded groups, unlike
      // IndexingTreeGroupOf. A null record simply gives null.
      if (group->GetDynamicIndex()) return group;
    }
  }
  return nullptr;
}

}  // namespace

// --- The record's side

ZTreeGroup* ZBaseGeom::GetTreeGroup() const { return ZTreeGroup::TreeGroupOf(this); }
ZTreeGroup* ZBaseGeom::GetOwningTreeGroup() const { return ZTreeGroup::IndexingTreeGroupOf(this); }

void ZBaseGeom::InsertIntoSpatialTree() {
  // A record that already has an item is left alone, so repeated calls do not file it twice.
  // Hidden and disabled flags are not checked here; InsertSubtreeIntoIndex does that before
  // calling.
  if (m_pSpatialItem || !(m_Flags & kGeomDynamic) || !(m_Flags & kGeomCategoryBits) || !m_pParent) return;
  // The search begins at the parent, so a tree group's own record goes into an index above it, not
  // into its own.
  ZTreeGroup* group = m_pParent->GetOwningTreeGroup();
  // The flag can be on before the index is built. The record is then left without an item, and
  // BuildDynamicIndex files it when it walks the subtree.
  if (!group || !group->GetDynamicIndex()) return;
  SetItem(this, group->InsertDynamic(this));
}

void ZBaseGeom::RemoveFromSpatialTree() {
  if (!m_pSpatialItem) return;
  // Uses the holder rather than the indexing group, so an item can still be found after a group in
  // between has been excluded.
  ZTreeGroup* group = HolderOf(m_pParent);
  VQ_ASSERT_MSG(group != nullptr, "an indexed record with no index above it");
  if (group) group->RemoveDynamic(this);
  m_pSpatialItem = nullptr;
}

void ZBaseGeom::UpdateInSpatialTree() {
  if (!m_pSpatialItem) return;
  if (ZTreeGroup* group = HolderOf(m_pParent)) group->UpdateDynamic(this);
}

// --- Index maintenance

// Boxes come from scene data: a coordinate past the float range becomes the largest float
// (the box then lies outside the index's grid), and a box with a coordinate that is not a
// number lies wholly at the far corner, so that the index never sees an unusable box.
static void BoundBox(ZVec3& min, ZVec3& max) {
  const float v[6] = {min.x, min.y, min.z, max.x, max.y, max.z};
  for (float f : v) {
    // NaN has to be caught before the clamp: it fails both of std::clamp's comparisons and would
    // come back unchanged.
    if (std::isnan(f)) {
      min = max = ZVec3{FLT_MAX, FLT_MAX, FLT_MAX};
      return;
    }
  }
  auto bound = [](float& f) { f = std::clamp(f, -FLT_MAX, FLT_MAX); };
  bound(min.x), bound(min.y), bound(min.z), bound(max.x), bound(max.y), bound(max.z);
}

bool ZTreeGroup::IndexBox(const ZBaseGeom* record, ZVec3& min, ZVec3& max) const {
  // The centre goes from the record's space to the world and on into this group's space, and the
  // rotation is brought into the same space. m_vSize holds half sizes, so a centre x of 10 with a
  // turned extent of 4 spans 6 to 14.
  ZVec3 centre = record->m_vCenter;
  record->LocalToWorldPoint(centre);
  m_pBaseGeom->WorldToLocalPoint(centre);
  ZMat3 rotation;
  ZVec3 origin;
  record->GetWorldTransform(rotation, origin);
  m_pBaseGeom->RotateToLocal(rotation);
  ZVec3 extents;
  ZMat3::RotateExtents(extents, rotation, record->m_vSize);
  ZVec3::Sub(min, centre, extents);
  ZVec3::Add(max, centre, extents);
  BoundBox(min, max);
  return true;
}

ZQuadTreeItem* ZTreeGroup::InsertDynamic(ZBaseGeom* record) {
  VQ_ASSERT_MSG(m_bHasDynamicIndex && m_pDynamicIndex, "InsertDynamic on a group without a dynamic index");
  VQ_ASSERT_MSG(record->m_Flags & kGeomCategoryBits, "indexing a record without a category bit");
  ZVec3 min, max;
  IndexBox(record, min, max);
  // The index stores the record's reference, not its pointer, and queries resolve it again. The
  // new item is only returned; the caller must keep it in m_pSpatialItem, or the record can be
  // neither moved nor removed.
  return m_pDynamicIndex->InsertBox(min, max, record->GetRef());
}

void ZTreeGroup::UpdateDynamic(ZBaseGeom* record) {
  VQ_ASSERT_MSG(record->m_Flags & kGeomDynamic, "UpdateDynamic of a record that is not dynamic");
  if (!m_pDynamicIndex || !record->m_pSpatialItem) return;
  ZVec3 min, max;
  IndexBox(record, min, max);
  // The item stays the same one, so the record's m_pSpatialItem is not written.
  m_pDynamicIndex->MoveBox(ItemOf(record), min, max);
}

void ZTreeGroup::RemoveDynamic(ZBaseGeom* record) {
  if (!record->m_pSpatialItem) return;
  VQ_ASSERT_MSG(m_pDynamicIndex != nullptr, "RemoveDynamic on a group without a dynamic index");
  if (m_pDynamicIndex) m_pDynamicIndex->Remove(ItemOf(record));
  record->m_pSpatialItem = nullptr;
}

void ZTreeGroup::InsertSubtreeIntoIndex(ZBaseGeom* record) {
  // Without an index there is nothing to file into, so calls made while the scene is still being
  // put together end here.
  if (!m_pDynamicIndex) return;  // the index is built once the scene's records are in place
  if (IsGroupRecord(record)) {
    if (record->m_pGeom->IsKindOf(&geomclass::ZTreeGroup)) {
      auto* group = static_cast<ZTreeGroup*>(record->m_pGeom);
      if (group->m_bExcludedFromIndex) return;
      // The nested group's own record is skipped together with its children, because the return
      // comes before the insertion below. The test against this lets the walk start at this
      // group's own record.
      if (group->m_bHasDynamicIndex && group != this) return;
    }
    for (ZBaseGeom* c = static_cast<ZGROUP*>(record->m_pGeom)->GetFirstChild(); c; c = c->GetNextSibling()) {
      InsertSubtreeIntoIndex(c);
    }
  }
  // A group's hidden or disabled flag keeps out only its own record; its children have been
  // visited by now and are judged by their own flags. The starting group's record is left out
  // because it would belong to an index above.
  if (record != m_pBaseGeom && (record->m_Flags & kGeomDynamic) && !(record->m_Flags & kOutOfIndex)) {
    record->InsertIntoSpatialTree();
  }
}

void ZTreeGroup::RemoveSubtreeFromIndex(ZBaseGeom* record) {
  if (IsGroupRecord(record)) {
    if (record->m_pGeom->IsKindOf(&geomclass::ZTreeGroup)) {
      auto* group = static_cast<ZTreeGroup*>(record->m_pGeom);
      if (group->m_bExcludedFromIndex) return;
      if (group->m_bHasDynamicIndex && group != this) return;
    }
    for (ZBaseGeom* c = static_cast<ZGROUP*>(record->m_pGeom)->GetFirstChild(); c; c = c->GetNextSibling()) {
      RemoveSubtreeFromIndex(c);
    }
  }
  // Only the item counts here, not the flags: a record hidden or disabled after it was filed must
  // still be taken out.
  if (record != m_pBaseGeom && record->m_pSpatialItem) record->RemoveFromSpatialTree();
}

void ZTreeGroup::ComputeIndexBounds(ZVec3& centre, float& extent) const {
  ZVec3 lo, hi;
  // Starts from the group's own box and grows it to take in lights and event-widened records,
  // whose boxes may reach past it.
  ZVec3::Sub(lo, m_pBaseGeom->m_vCenter, m_pBaseGeom->m_vSize);
  ZVec3::Add(hi, m_pBaseGeom->m_vCenter, m_pBaseGeom->m_vSize);
  for (ZBaseGeom* r = m_pBaseGeom; r; NextDescendant(r)) {
    if (r == m_pBaseGeom) continue;
    const bool light = r->m_pGeom && r->m_pGeom->IsKindOf(&geomclass::ZLIGHT);
    if (!light && !(r->m_Flags & kGeomEventsWidenBox)) continue;
    ZVec3 min, max;
    IndexBox(r, min, max);
    lo = {std::min(lo.x, min.x), std::min(lo.y, min.y), std::min(lo.z, min.z)};
    hi = {std::max(hi.x, max.x), std::max(hi.y, max.y), std::max(hi.z, max.z)};
  }
  // The margin of 0.1 on each side keeps the outermost boxes off the very edge.
  lo = {lo.x - 0.1f, lo.y - 0.1f, lo.z - 0.1f};
  hi = {hi.x + 0.1f, hi.y + 0.1f, hi.z + 0.1f};
  centre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
  // One half size serves all axes, so the longest decides: half sizes of 300, 1200 and 80 give
  // 1200.
  extent = std::max({(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f});
}

void ZTreeGroup::BuildDynamicIndex() {
  VQ_ASSERT_MSG(m_bHasDynamicIndex && !m_pDynamicIndex, "BuildDynamicIndex without the flag or a second time");
  if (!m_bHasDynamicIndex || m_pDynamicIndex) return;
  // The pointer must be set before the subtree is walked, since InsertSubtreeIntoIndex and
  // InsertIntoSpatialTree both do nothing without an index.
  m_pDynamicIndex = ZNEW ZQuadTree(kIndexNodes);
  ZVec3 centre;
  float extent = 0.0f;
  ComputeIndexBounds(centre, extent);
  // Small scenes still get a minimum extent. A root that needs only 1200 is raised to 5000, which
  // gives a scale of 32000 / 5000 = 6.4.
  extent = std::max(extent, IsSceneRoot() ? kRootMinExtent : kGroupMinExtent);
  // Far-flung records in the scene data cannot widen the grid past its coarsest scale; they
  // fall outside it instead.
  constexpr float kMaxExtent = 32000.0f / (ZQuadTree::kMinScale * 2.0f);
  // Written as a negated comparison so that a NaN extent is caught too. At the cap the scale comes
  // to twice kMinScale.
  if (!(extent <= kMaxExtent)) extent = kMaxExtent;
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z)) centre = ZVec3{0, 0, 0};
  // Origin and scale are set while the index is still empty, before any box is placed by them.
  m_pDynamicIndex->SetOrigin(centre);
  m_pDynamicIndex->SetScale(32000.0f / extent);
  InsertSubtreeIntoIndex(m_pBaseGeom);
  ZTreeGroup* const* groups = nullptr;
  const int count = GetDynamicIndexGroups(groups);
  for (int i = 0; i < count; ++i) {
    // Groups that already have an index are passed over, as a second build would trip the assert
    // at the top.
    if (groups[i]->m_bHasDynamicIndex && !groups[i]->m_pDynamicIndex) groups[i]->BuildDynamicIndex();
  }
}

void ZTreeGroup::FreeDynamicIndex() {
  if (!m_pDynamicIndex) return;
  // Records still holding items of this index forget them.
  m_pDynamicIndex->ForEachItem([](std::uint32_t ref) {
    // The items die with the index, so records must drop their pointers first or a later update or
    // removal would use freed memory. A reference that no longer resolves is skipped. The flag
    // stays on, so the index can be built again.
    if (ZBaseGeom* r = GetBaseGeomFromRef(ref)) r->m_pSpatialItem = nullptr;
  });
  ZDelete(m_pDynamicIndex);
  m_pDynamicIndex = nullptr;
}

void ZTreeGroup::OnInitStage0() {
  if (!m_pDynamicIndex) return;
  // References are gathered first because the loop below removes and inserts items, which must not
  // happen while ForEachItem is walking them.
  std::vector<ZGEOMREF> refs;
  refs.reserve(m_pDynamicIndex->Count());
  m_pDynamicIndex->ForEachItem([&refs](std::uint32_t ref) { refs.push_back(ref); });
  for (ZGEOMREF ref : refs) {
    ZBaseGeom* record = GetBaseGeomFromRef(ref);
    if (!record || !record->m_pSpatialItem) continue;
    RemoveDynamic(record);
    // InsertDynamic makes a new item, so the pointer cleared by RemoveDynamic has to be filled
    // again here.
    SetItem(record, InsertDynamic(record));
  }
}

// --- Segment tests

bool ZTreeGroup::TestSegmentAgainstRecord(ZCollisionHit& hit, ZBaseGeom* record, const ZVec3& start,
                                          const ZVec3& delta, std::uint32_t mask, const ZGeomClassFilter* filter,
                                          std::uint8_t flags) {
  ZVec3 s = start, d = delta;
  // Only the copies are converted; start and delta stay as given for the children, the collision
  // mesh and the hit point. Fractions along the segment mean the same in either space, so t can be
  // compared with hit.fraction.
  record->WorldToLocal(s, d);
  ZVec3 lo, hi;
  ZVec3::Sub(lo, record->m_vCenter, record->m_vSize);
  ZVec3::Add(hi, record->m_vCenter, record->m_vSize);
  float t = 1.0f;
  // A box entered no earlier than the best hit so far cannot hold a nearer one, so hits found
  // early save work on later records. For a group this drops the whole subtree.
  if (!IntersectSegmentBox(lo, hi, s, d, &t) || !(t < hit.fraction)) return false;
  if (IsGroupRecord(record)) {
    bool any = false;
    for (ZBaseGeom* c = static_cast<ZGROUP*>(record->m_pGeom)->GetFirstChild(); c; c = c->GetNextSibling()) {
      // The mask and the class filter are not applied to a group below the top, only to the
      // leaves, so a child needs just some category bit to be visited.
      if ((c->m_Flags & kHiddenOrDisabled) || !(c->m_Flags & kGeomCategoryBits)) continue;
      // The call stands left of the || so that it runs even after a hit; a later child may be
      // nearer.
      any = TestSegmentAgainstRecord(hit, c, start, delta, mask, filter, flags) || any;
    }
    return any;
  }
  if (!(record->m_Flags & mask)) return false;
  if (filter && record->m_pGeom && !filter->Accepts(record->m_pGeom->GetClassInfo())) return false;
  // A jointed object (a linked object) is tested against its own parts, not a collision mesh.
  float fraction = hit.fraction;
  std::uint32_t part = 0;
  if (record->m_pGeom && record->m_pGeom->TestSegmentParts(fraction, s, d, part)) {
    // The object has answered for itself, and part 0 means that it was missed. The collision mesh
    // is not tried after that.
    if (part == 0) return false;
    hit.fraction = fraction;
    hit.bone = part;
    // The point is worked out from the segment as passed in, not from the record's local copy.
    hit.point = ZVec3{start.x + delta.x * fraction, start.y + delta.y * fraction, start.z + delta.z * fraction};
  } else if (!GetCollisionWorld().LineTestRecord(record, start, delta, flags, mask, hit)) {
    return false;
  }
  hit.prim = record->m_RenderPrim;
  hit.record = record;
  return true;
}

// The index is asked for the box spanned by the segment s..s + d, taken as given in this
// group's space; each candidate is tested against the segment start..start + delta.
bool ZTreeGroup::QueryAndTest(ZCollisionHit& hit, const ZVec3& s, const ZVec3& d, const ZVec3& start,
                              const ZVec3& delta, std::uint8_t flags, std::uint32_t mask,
                              const ZGeomClassFilter* filter) {
  ZVec3 e;
  ZVec3::Add(e, s, d);
  // A delta may be negative, so the corners are sorted per axis: s = (2, 5, 0) and d = (-3, 1, 0)
  // give lo = (-1, 5, 0) and hi = (2, 6, 0). A slanting segment fills little of this box, so many
  // candidates drop out at their own box test.
  const ZVec3 lo{std::min(s.x, e.x), std::min(s.y, e.y), std::min(s.z, e.z)};
  const ZVec3 hi{std::max(s.x, e.x), std::max(s.y, e.y), std::max(s.z, e.z)};
  ZBaseGeom* candidates[kMaxCandidates];
  int count = 0;
  m_pDynamicIndex->QueryBox(lo, hi, [&](std::uint32_t ref) {
    ZBaseGeom* record = GetBaseGeomFromRef(ref);
    if (!record || !(record->m_Flags & mask) || (record->m_Flags & kHiddenOrDisabled)) return;
    // Candidates beyond kMaxCandidates (2048) are not tested; the order in which the index reports
    // them decides which ones those are.
    if (count < kMaxCandidates) candidates[count++] = record;
  });
  bool any = false;
  for (int i = 0; i < count; ++i) {
    any = TestSegmentAgainstRecord(hit, candidates[i], start, delta, mask, filter, flags) || any;
  }
  return any;
}

bool ZTreeGroup::LineTestDynamic(ZCollisionHit& hit, const ZVec3& start, const ZVec3& delta, std::uint8_t flags,
                                 std::uint32_t mask, const ZGeomClassFilter* filter) {
  // A disabled group returns before its listed groups are asked, so they are passed over as well.
  if (!m_pDynamicIndex || (m_pBaseGeom->m_Flags & kGeomDisabled)) return false;
  ZVec3 s = start, d = delta;
  m_pBaseGeom->WorldToLocal(s, d);
  bool any = QueryAndTest(hit, s, d, start, delta, flags, mask, filter);
  ZTreeGroup* const* groups = nullptr;
  const int count = GetDynamicIndexGroups(groups);
  // The groups get the original segment and the same hit, so each converts to its own space and
  // only a nearer hit replaces the one found so far.
  for (int i = 0; i < count; ++i) any = groups[i]->LineTestDynamic(hit, start, delta, flags, mask, filter) || any;
  return any;
}

// The segment is used as it stands, for the index query and the record tests alike: callers
// that already hold it in this group's space (or the root's, which is the world) save the
// conversion.
bool ZTreeGroup::LineTestDynamicDirect(ZCollisionHit& hit, const ZVec3& start, const ZVec3& delta,
                                       std::uint8_t flags, std::uint32_t mask, const ZGeomClassFilter* filter) {
  // Unlike LineTestDynamic, this does not look at the group's disabled flag.
  if (!m_pDynamicIndex) return false;
  return QueryAndTest(hit, start, delta, start, delta, flags, mask, filter);
}

bool ZTreeGroup::LineTestWorld(ZLineTest& test, std::uint32_t first, int mode, std::uint32_t flag,
                               std::uint32_t last) {
  VQ_ASSERT_MSG(IsSceneRoot(), "LineTestWorld on a group that is not the scene root");
  if (m_pBaseGeom->m_Flags & kGeomDisabled) return false;
  ZCollisionHit hit;
  if (!GetCollisionWorld().LineTest(first, test.start, test.segment, test.flags, mode, flag, last, hit)) return false;
  // The test is written only on a hit; on a miss the caller's values stay as they were.
  SetLineTestFromHit(test, hit);
  return true;
}

int ZTreeGroup::ForEachGeomInBox(std::uint32_t first, ZGeomVisitor& visitor, const ZMat3& rotation,
                                 const ZVec3& centre, const ZVec3& halfSize, std::uint32_t mask, std::uint32_t last) {
  VQ_ASSERT_MSG(IsSceneRoot(), "ForEachGeomInBox on a group that is not the scene root");
  // Called before the collection, so the visitor is started even when no geom is found.
  visitor.Begin();
  ZMat3 worldRotation = rotation;
  m_pBaseGeom->RotateToWorld(worldRotation);
  ZVec3 worldCentre = centre;
  m_pBaseGeom->LocalToWorldPoint(worldCentre);
  ZGEOMREF refs[kMaxCandidates];
  // The count is capped at the buffer size so that the loop cannot read past refs, whatever number
  // the collision world reports.
  const int count = std::min(
      kMaxCandidates,
      GetCollisionWorld().CollectGeomsInBox(refs, kMaxCandidates, first, worldRotation, worldCentre, halfSize, mask, last));
  int result = 0;
  for (int i = 0; i < count; ++i) {
    // References that no longer resolve are skipped and leave the result alone. With no visit at
    // all the result is 0.
    if (ZBaseGeom* record = GetBaseGeomFromRef(refs[i])) result = visitor.Visit(record);
  }
  return result;
}

}  // namespace vq
