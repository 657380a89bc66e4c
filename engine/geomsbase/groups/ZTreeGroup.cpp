// ZTreeGroup: life, flags and the sub-group lists.
#include "engine/geomsbase/groups/ZTreeGroup.h"

#include <vector>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsbase/spatial/ZOctreeCompiled.h"
#include "engine/geomsbase/spatial/ZQuadTree.h"

namespace vq {

ZGeomClassEntry& ZTreeGroup::StaticClassEntry() { return geomclass::ZTreeGroup; }

// One group's lists: the static-tree groups first, then the dynamic-index groups.
struct ZTreeGroup::Lists {
  // Only the first nStatic and nDynamic slots are in use. Slots behind them are null, since a new
  // block is cleared with Lists{} and RemoveFrom nulls the slot it gives up.
  std::uint16_t nStatic;
  std::uint16_t nDynamic;
  ZTreeGroup* staticGroups[kMaxStaticGroups];
  ZTreeGroup* dynamicGroups[kMaxDynamicGroups];
};

namespace {

// The table of list blocks shared by all tree groups: made with the first block, deleted with
// the last, so a scene without sub-group lists holds none.
struct ListTable {
  // Blocks handed back but still allocated. They are kept as raw memory and reused without a size
  // check, so all callers must ask for the same size, sizeof(Lists).
  std::vector<void*> free;
  // Blocks now held by tree groups; the table goes when this falls to 0.
  int inUse = 0;
};
ListTable* s_pListTable = nullptr;

// The block comes back uninitialised, or with the entries of its last user, so the caller must
// assign Lists{} before reading a count.
void* TakeListBlock(std::size_t bytes) {
  if (!s_pListTable) s_pListTable = ZNEW ListTable;
  ++s_pListTable->inUse;
  if (!s_pListTable->free.empty()) {
    void* block = s_pListTable->free.back();
    s_pListTable->free.pop_back();
    return block;
  }
  return ::operator new(bytes);
}

// The block joins the free list before the count drops, so the last return frees it along with the
// others. With A and B out, returning A leaves inUse at 1 and A waiting for reuse; returning B
// brings it to 0 and both are deleted with the table.
void ReturnListBlock(void* block) {
  VQ_ASSERT_MSG(s_pListTable && s_pListTable->inUse > 0, "a list block returned to no table");
  s_pListTable->free.push_back(block);
  if (--s_pListTable->inUse == 0) {
    for (void* b : s_pListTable->free) ::operator delete(b);
    ZDelete(s_pListTable);
    s_pListTable = nullptr;
  }
}

// Callers rest their static_cast to ZTreeGroup on this check, which also lets a null record or one
// without a geom through as false.
bool IsTreeGroupRecord(const ZBaseGeom* record) {
  return record && record->m_pGeom && record->m_pGeom->IsKindOf(&geomclass::ZTreeGroup);
}

// The tree group above a group: that of its parent group, or none.
ZTreeGroup* TreeGroupAbove(const ZTreeGroup* group) {
  // Starts at the parent, because TreeGroupOf on the group's own record would return the group
  // itself.
  const ZBaseGeom* parent = group->GetBaseGeom()->m_pParent;
  return parent ? ZTreeGroup::TreeGroupOf(parent) : nullptr;
}

// Fills the gap with the last entry, so order is not kept: removing A from [A, B, C] leaves [C, B,
// null] and a count of 2. Code that walks a list while entries leave it would skip some, so it
// should walk a copy.
bool RemoveFrom(ZTreeGroup** entries, std::uint16_t& count, const ZTreeGroup* group) {
  for (int i = 0; i < count; ++i) {
    if (entries[i] != group) continue;
    entries[i] = entries[--count];
    entries[count] = nullptr;
    return true;
  }
  return false;
}

// Asked before a removal that may find nothing, since RemoveStaticEntry and RemoveDynamicEntry
// assert that the entry is there.
bool Holds(ZTreeGroup* const* entries, int count, const ZTreeGroup* group) {
  for (int i = 0; i < count; ++i) {
    if (entries[i] == group) return true;
  }
  return false;
}

}  // namespace

int ZTreeGroup::ListBlocksInUse() { return s_pListTable ? s_pListTable->inUse : 0; }

ZTreeGroup::ZTreeGroup() = default;

ZTreeGroup::~ZTreeGroup() {
  while (ZBaseGeom* child = m_pFirstChild) {
    child->Delete();
    // If Delete left the child linked, it is unlinked here; otherwise the loop would meet the same
    // first child for ever.
    if (m_pFirstChild == child) RemoveChild(child, false);
  }
  // An excluded group is not listed above, so there is nothing to take out. The flags must still
  // be as they were at registration, because they decide which entries the lists above hold.
  if (m_pBaseGeom->m_pParent && !m_bExcludedFromIndex) {
    if (ZTreeGroup* above = TreeGroupAbove(this)) above->UnregisterTreeGroupsIn(m_pBaseGeom);
  }
  FreeStaticTrees();
  FreeDynamicIndex();
  VQ_ASSERT_MSG(m_pLists == nullptr, "a tree group destroyed while it still lists sub-groups");
}

ZTreeGroup* ZTreeGroup::TreeGroupOf(const ZBaseGeom* record) {
  for (const ZBaseGeom* r = record; r; r = r->m_pParent) {
    if (IsTreeGroupRecord(r)) return static_cast<ZTreeGroup*>(r->m_pGeom);
  }
  return nullptr;
}

// Exclusion is tested before the index flag, so an excluded group yields null even if it has an
// index itself. The flag is what counts here, so the group returned may not have built its index
// yet.
ZTreeGroup* ZTreeGroup::IndexingTreeGroupOf(const ZBaseGeom* record) {
  for (const ZBaseGeom* r = record; r; r = r->m_pParent) {
    if (!IsTreeGroupRecord(r)) continue;
    auto* group = static_cast<ZTreeGroup*>(r->m_pGeom);
    if (group->m_bExcludedFromIndex) return nullptr;
    if (group->m_bHasDynamicIndex) return group;
  }
  return nullptr;
}

// Without scene services no group counts as the root.
bool ZTreeGroup::IsSceneRoot() const {
  ZSceneServices* scene = FindSceneServices();
  return scene && scene->GetRootGeom() == this;
}

// --- Sub-group lists

void ZTreeGroup::AddStaticEntry(ZTreeGroup* group) {
  // The stop is tested after the entry is written, so the group that ends the walk lists it too.
  // With root R (static trees) over A (none) over B (static trees), adding B from A puts it in A's
  // list and then in R's, where the walk ends. Nothing looks for duplicates, so a group must not
  // be added twice.
  for (ZTreeGroup* g = this; g; g = TreeGroupAbove(g)) {
    if (!g->m_pLists) {
      g->m_pLists = static_cast<Lists*>(TakeListBlock(sizeof(Lists)));
      *g->m_pLists = Lists{};
    }
    VQ_ASSERT_MSG(g->m_pLists->nStatic < kMaxStaticGroups, "a tree group lists 384 static-tree groups already");
    g->m_pLists->staticGroups[g->m_pLists->nStatic++] = group;
    if (g->m_bExcludedFromIndex || g->m_bHasStaticTrees) break;
  }
}

void ZTreeGroup::RemoveStaticEntry(ZTreeGroup* group) {
  // Follows the same path as AddStaticEntry, which holds only if the flags of the groups on the
  // way are the same as when the entry was added. A changed flag would end the walk too early or
  // run into a list without the entry.
  for (ZTreeGroup* g = this; g; g = TreeGroupAbove(g)) {
    VQ_ASSERT_MSG(g->m_pLists && RemoveFrom(g->m_pLists->staticGroups, g->m_pLists->nStatic, group),
                  "a static-tree group removed from a list that does not hold it");
    g->ReleaseListsIfEmpty();
    if (g->m_bExcludedFromIndex || g->m_bHasStaticTrees) break;
  }
}

void ZTreeGroup::AddDynamicEntry(ZTreeGroup* group) {
  // Works like AddStaticEntry but stops at a group with a dynamic index, so an entry's static and
  // dynamic walks can end at different groups.
  for (ZTreeGroup* g = this; g; g = TreeGroupAbove(g)) {
    if (!g->m_pLists) {
      g->m_pLists = static_cast<Lists*>(TakeListBlock(sizeof(Lists)));
      *g->m_pLists = Lists{};
    }
    VQ_ASSERT_MSG(g->m_pLists->nDynamic < kMaxDynamicGroups, "a tree group lists 32 dynamic-index groups already");
    g->m_pLists->dynamicGroups[g->m_pLists->nDynamic++] = group;
    if (g->m_bExcludedFromIndex || g->m_bHasDynamicIndex) break;
  }
}

void ZTreeGroup::RemoveDynamicEntry(ZTreeGroup* group) {
  for (ZTreeGroup* g = this; g; g = TreeGroupAbove(g)) {
    VQ_ASSERT_MSG(g->m_pLists && RemoveFrom(g->m_pLists->dynamicGroups, g->m_pLists->nDynamic, group),
                  "a dynamic-index group removed from a list that does not hold it");
    g->ReleaseListsIfEmpty();
    if (g->m_bExcludedFromIndex || g->m_bHasDynamicIndex) break;
  }
}

// Both lists share one block, so it goes back only when the two counts are 0.
void ZTreeGroup::ReleaseListsIfEmpty() {
  if (m_pLists && m_pLists->nStatic == 0 && m_pLists->nDynamic == 0) {
    ReturnListBlock(m_pLists);
    m_pLists = nullptr;
  }
}

// The pointer leads into the live block: adding or removing entries changes what it shows, and
// emptying both lists gives the block back.
int ZTreeGroup::GetStaticTreeGroups(ZTreeGroup* const*& out) const {
  out = m_pLists ? m_pLists->staticGroups : nullptr;
  return m_pLists ? m_pLists->nStatic : 0;
}

int ZTreeGroup::GetDynamicIndexGroups(ZTreeGroup* const*& out) const {
  out = m_pLists ? m_pLists->dynamicGroups : nullptr;
  return m_pLists ? m_pLists->nDynamic : 0;
}

void ZTreeGroup::RegisterSubTreeGroup(ZTreeGroup* group) {
  if (group->m_bHasStaticTrees) AddStaticEntry(group);
  if (group->m_bHasDynamicIndex) AddDynamicEntry(group);
}

void ZTreeGroup::UnregisterSubTreeGroup(ZTreeGroup* group) {
  if (m_pLists && Holds(m_pLists->staticGroups, m_pLists->nStatic, group)) RemoveStaticEntry(group);
  // The block is checked again because removing the static entry may have emptied both lists and
  // released it.
  if (m_pLists && Holds(m_pLists->dynamicGroups, m_pLists->nDynamic, group)) RemoveDynamicEntry(group);
}

// A tree group that does not stop the walk (no trees of its own) has its own entries listed
// above it too; they come and go with it, so that a subtree moved or deleted as a whole keeps
// the lists above exact.
void ZTreeGroup::RegisterTreeGroupsIn(ZBaseGeom* record) {
  if (!IsGroupRecord(record)) return;
  if (IsTreeGroupRecord(record)) {
    auto* group = static_cast<ZTreeGroup*>(record->m_pGeom);
    if (group->m_bExcludedFromIndex) return;
    RegisterSubTreeGroup(group);
    if (!group->m_pLists) return;
    // A group with static trees ends the walk of its own entries, so they are not listed above it.
    // Without them its entries must be passed on as well.
    if (!group->m_bHasStaticTrees) {
      std::vector<ZTreeGroup*> entries(group->m_pLists->staticGroups,
                                       group->m_pLists->staticGroups + group->m_pLists->nStatic);
      for (ZTreeGroup* e : entries) AddStaticEntry(e);
    }
    if (group->m_pLists && !group->m_bHasDynamicIndex) {
      std::vector<ZTreeGroup*> entries(group->m_pLists->dynamicGroups,
                                       group->m_pLists->dynamicGroups + group->m_pLists->nDynamic);
      for (ZTreeGroup* e : entries) AddDynamicEntry(e);
    }
    return;
  }
  auto* plain = static_cast<ZGROUP*>(record->m_pGeom);
  // Stops at the first child that is not a group, which relies on group children standing ahead of
  // the others in the sibling list.
  for (ZBaseGeom* c = plain->GetFirstChild(); c && IsGroupRecord(c); c = c->GetNextSibling()) {
    RegisterTreeGroupsIn(c);
  }
}

void ZTreeGroup::UnregisterTreeGroupsIn(ZBaseGeom* record) {
  if (!IsGroupRecord(record)) return;
  if (IsTreeGroupRecord(record)) {
    auto* group = static_cast<ZTreeGroup*>(record->m_pGeom);
    // An excluded group returns here untouched, so it has to be unregistered before its flag is
    // set.
    if (group->m_bExcludedFromIndex) return;
    UnregisterSubTreeGroup(group);
    if (group->m_pLists && !group->m_bHasStaticTrees) {
      std::vector<ZTreeGroup*> entries(group->m_pLists->staticGroups,
                                       group->m_pLists->staticGroups + group->m_pLists->nStatic);
      for (ZTreeGroup* e : entries) UnregisterSubTreeGroup(e);
    }
    if (group->m_pLists && !group->m_bHasDynamicIndex) {
      std::vector<ZTreeGroup*> entries(group->m_pLists->dynamicGroups,
                                       group->m_pLists->dynamicGroups + group->m_pLists->nDynamic);
      // An entry with both flags has already left both lists in the static pass; the Holds check
      // in UnregisterSubTreeGroup makes this second visit harmless.
      for (ZTreeGroup* e : entries) UnregisterSubTreeGroup(e);
    }
    return;
  }
  auto* plain = static_cast<ZGROUP*>(record->m_pGeom);
  for (ZBaseGeom* c = plain->GetFirstChild(); c && IsGroupRecord(c); c = c->GetNextSibling()) {
    UnregisterTreeGroupsIn(c);
  }
}

// --- Flags

void ZTreeGroup::SetHasStaticTrees(bool on) {
  if (m_bHasStaticTrees == on) return;
  ZTreeGroup* above = m_bExcludedFromIndex ? nullptr : TreeGroupAbove(this);
  std::vector<ZTreeGroup*> own;
  // Copied before anything changes; these are the groups to swap with this one in the lists above,
  // while this group's own list stays as it is.
  if (m_pLists) own.assign(m_pLists->staticGroups, m_pLists->staticGroups + m_pLists->nStatic);
  if (on) {
    m_bHasStaticTrees = true;
    if (!above) return;
    // Both walks start at the group above. If that is a root listing E1 and E2 through this group,
    // it ends up listing this group alone; clearing the flag brings E1 and E2 back.
    above->AddStaticEntry(this);
    // This group now stands for the groups it lists.
    for (ZTreeGroup* e : own) above->RemoveStaticEntry(e);
    return;
  }
  FreeStaticTrees();
  m_bHasStaticTrees = false;
  if (!above) return;
  above->RemoveStaticEntry(this);
  for (ZTreeGroup* e : own) above->AddStaticEntry(e);
}

void ZTreeGroup::SetHasDynamicIndex(bool on) {
  // The root test covers clearing as well as setting. Setting the flag does not create the index;
  // BuildDynamicIndex does that later.
  if (m_bHasDynamicIndex == on || !IsSceneRoot()) return;
  ZTreeGroup* above = m_bExcludedFromIndex ? nullptr : TreeGroupAbove(this);
  std::vector<ZTreeGroup*> own;
  if (m_pLists) own.assign(m_pLists->dynamicGroups, m_pLists->dynamicGroups + m_pLists->nDynamic);
  if (on) {
    m_bHasDynamicIndex = true;
    if (!above) return;
    above->AddDynamicEntry(this);
    for (ZTreeGroup* e : own) above->RemoveDynamicEntry(e);
    return;
  }
  FreeDynamicIndex();
  m_bHasDynamicIndex = false;
  if (!above) return;
  above->RemoveDynamicEntry(this);
  for (ZTreeGroup* e : own) above->AddDynamicEntry(e);
}

// Excluding takes the subtree out of the index while this group still leads to it, and only
// then marks the group; including marks it first, so that the records find their way into the
// index again.
void ZTreeGroup::SetExcludedFromIndex(bool on) {
  if (m_bExcludedFromIndex == on) return;
  ZBaseGeom* parent = m_pBaseGeom->m_pParent;
  // Both searches start at the parent, so they find the index and the lists above this group, not
  // its own.
  ZTreeGroup* indexing = parent ? IndexingTreeGroupOf(parent) : nullptr;
  ZTreeGroup* above = parent ? TreeGroupOf(parent) : nullptr;
  if (on) {
    // RemoveSubtreeFromIndex and UnregisterTreeGroupsIn both return at once for an excluded group,
    // so the flag must be set after them. Their counterparts do the same, which is why the flag is
    // cleared first when including.
    if (indexing) indexing->RemoveSubtreeFromIndex(m_pBaseGeom);
    if (above) above->UnregisterTreeGroupsIn(m_pBaseGeom);
    m_bExcludedFromIndex = true;
    return;
  }
  m_bExcludedFromIndex = false;
  if (indexing) indexing->InsertSubtreeIntoIndex(m_pBaseGeom);
  if (above) above->RegisterTreeGroupsIn(m_pBaseGeom);
}

}  // namespace vq
