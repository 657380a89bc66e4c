/*
 * Keeps tables of references to geoms and resolves them again at the moment of use, so a deleted
 * geom drops out of a walk without the table being told. Messages and sphere tests run over a copy
 * of the table, with a walking flag that stops a walk coming back to the same list. New members
 * pass a reachability test first, also when a scene or a saved game fills the list. The path group
 * uses the same copy and save helpers, but deletes the geoms in its table.
 */
#include "engine/geomsbase/groups/ZLIST.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/zstdlib/containers/ZRefTab.h"

namespace vq {

ZGeomClassEntry& ZLIST::StaticClassEntry() { return geomclass::ZLIST; }
ZGeomClassEntry& ZPATHGROUP::StaticClassEntry() { return geomclass::ZPATHGROUP; }

ZLIST* ZLIST::s_pTrackLinkObjects = nullptr;

namespace {

// The members' references, taken before calling out to them (a member may change the list).
std::vector<ZGEOMREF> Members(REFTAB* refs) {
  // A null table gives an empty vector, so callers need no test for a list that never had a
  // member. References are copied as they stand, stale ones included.
  std::vector<ZGEOMREF> out;
  if (!refs) return out;
  out.reserve(std::size_t(refs->GetCount()));
  for (int i = 0; i < refs->GetCount(); ++i) out.push_back(ZGEOMREF(refs->GetAt(i)));
  return out;
}

ZSerializerKey s_ListREFs("ListREFs");
ZSerializerKey s_OwnedREFs("OwnedREFs");

// Whether a message sent to `from` comes to `list`: `from` is the list, a group above it, or a
// list or a group holding a list whose members lead there. `seen` keeps a cycle already
// present from being walked for ever.
bool LeadsTo(ZGEOM* from, const ZGEOM* list, std::vector<const ZGEOM*>& seen) {
  if (!from) return false;
  if (from == list) return true;
  for (const ZGEOM* g : seen)
    if (g == from) return false;
  // Marked before going deeper, so lists A and B that hold each other end at the second visit to
  // A.
  seen.push_back(from);
  if (from->IsKindOf(&geomclass::ZLIST)) {
    ZLIST* inner = static_cast<ZLIST*>(from);
    for (int i = 0; i < inner->GetCount(); ++i)
      if (LeadsTo(GetGeomFromRef(inner->GetRefAt(i)), list, seen)) return true;
    return false;
  }
  if (!from->IsKindOf(&geomclass::ZGROUP)) return false;
  for (const ZBaseGeom* up = list->GetBaseGeom()->m_pParent; up; up = up->m_pParent)
    if (up == from->GetBaseGeom()) return true;
  const ZGROUP* group = static_cast<ZGROUP*>(from);
  ZBaseGeom* record = group->GetBaseGeom();
  // NextDescendant moves record on in place and leaves it null at the end. Only lists matter below
  // the group, since a list can lead out of the subtree to the target.
  for (group->NextDescendant(record); record; group->NextDescendant(record)) {
    ZGEOM* geom = record->m_pGeom;
    if (geom && geom->IsKindOf(&geomclass::ZLIST) && LeadsTo(geom, list, seen)) return true;
  }
  return false;
}

// A table's references in a saved game: a count, then the references. Only the references that
// still name a geom are written: a load keeps only those, and a state loaded back must save as
// it was saved. On loading, false (the load marked failed, logged) for a count that does not
// fit the scene, and false when writing.
bool ExchangeRefs(ISerializerStream* stream, ZSerializerKey& key, bool writing, std::vector<std::uint32_t>& refs,
                  const char* owner) {
  if (writing) std::erase_if(refs, [](std::uint32_t ref) { return GetGeomFromRef(ref) == nullptr; });
  std::int32_t count = writing ? std::int32_t(refs.size()) : 0;
  stream->SerializeCount(key.Id(stream), count);
  // The count is checked before resize, so a damaged one cannot ask for a huge or negative size.
  if (!writing && (count < 0 || std::uint32_t(count) > GetGeomBuffer().RecordCapacity() || stream->HasError())) {
    Log("Scene state: the reference count of \"%s\" is damaged (%d); the load fails", owner, count);
    GetGeomBuffer().MarkLoadDamaged();
    return false;
  }
  refs.resize(std::size_t(count), 0);
  SerializeU32Array(stream, key.Id(stream), refs.data(), count);
  return !writing;
}

}  // namespace

ZLIST::ZLIST() { RegisterIfTrackLink(); }

ZLIST::~ZLIST() {
  // Another list of that name may have registered later; only the list that is registered clears
  // the pointer.
  if (s_pTrackLinkObjects == this) s_pTrackLinkObjects = nullptr;
  if (m_pRefs) ZDelete(m_pRefs);
  m_pRefs = nullptr;
}

// The record may not be attached yet when the constructor calls this, so PostLoad calls it again.
// The name is compared with case, and the last list to register wins.
void ZLIST::RegisterIfTrackLink() {
  const char* name = m_pBaseGeom ? m_pBaseGeom->GetName() : nullptr;
  if (name && std::strcmp(name, kTrackLinkName) == 0) s_pTrackLinkObjects = this;
}

namespace {

const char* RoutineShortName(const char* routine) {
  const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), routine);
  return entry ? entry->info.shortName : nullptr;
}

}  // namespace

// A list with routines 0 and 2 answers 1 + 4 = 5. Events are looked up by short name, while the
// table holds full names.
std::uint32_t ZLIST::CarriedTrackLinkRoutines() {
  ZLIST* list = s_pTrackLinkObjects;
  std::uint32_t carried = 0;
  for (std::size_t i = 0; list && i < std::size(kTrackLinkRoutines); ++i) {
    const char* name = RoutineShortName(kTrackLinkRoutines[i]);
    if (name && list->GetEventByName(name)) carried |= 1u << i;
  }
  return carried;
}

void ZLIST::RestockTrackLinkRoutines(std::uint32_t carried) {
  ZLIST* list = s_pTrackLinkObjects;
  if (!list) return;
  const ZGEOMREF ref = GetRefFromGeom(list);
  for (std::size_t i = 0; i < std::size(kTrackLinkRoutines); ++i) {
    // AddEvent in an earlier round may have deleted the list, so it is resolved again before use.
    if (GetGeomFromRef(ref) != list) return;
    const char* name = RoutineShortName(kTrackLinkRoutines[i]);
    // With carried = 5 and only routine 0 still on the list, just routine 2 is made again.
    if (!(carried & (1u << i)) || !name || list->GetEventByName(name)) continue;
    Log("Scene state: the list \"%s\" lost its routine %s in the load; it is made again", kTrackLinkName,
        kTrackLinkRoutines[i]);
    list->AddEvent(kTrackLinkRoutines[i]);
  }
}

bool ZLIST::PostLoad(ISerializerStream* /*stream*/) {
  RegisterIfTrackLink();
  return true;
}

void ZLIST::UpdateBounds() {
  m_pBaseGeom->m_vCenter = {0.0f, 0.0f, 0.0f};
  m_pBaseGeom->m_vSize = {0.0f, 0.0f, 0.0f};
  m_pBaseGeom->m_fRadius = 0.0f;
}

void ZLIST::ReportCycle() {
  if (m_bCycleReported) return;
  m_bCycleReported = true;
  Log("List \"%s\" is reached again through its own members; the walk stops there",
      m_pBaseGeom->GetDisplayName());
}

bool ZLIST::ReceiveMessage(std::uint32_t message, std::uint32_t data, ZGEOM* sender) {
  if (m_bWalking) {
    // The message has been here already on this walk.
    ReportCycle();
    return true;
  }
  const ZGEOMREF self = GetRefFromGeom(this);
  // False from the list's own handling stops the message here; the members do not get it.
  if (!HandleMessage(message, data, sender)) return false;
  // Handling the message may delete the list, and m_bWalking below would then be written to freed
  // memory.
  if (GetGeomFromRef(self) != this) return false;
  m_bWalking = true;
  for (ZGEOMREF ref : Members(m_pRefs)) {
    if (ZGEOM* member = GetGeomFromRef(ref)) member->ReceiveMessage(message, data, sender);
  }
  if (GetGeomFromRef(self) == this) m_bWalking = false;  // unless a member deleted the list
  return true;
}

bool ZLIST::IntersectsSphere(const ZVec3& center, float radius) {
  if (m_bWalking) {
    ReportCycle();
    // The outer walk is already testing this list's members, so false here leaves the answer to
    // it.
    return false;
  }
  const ZGEOMREF self = GetRefFromGeom(this);
  m_bWalking = true;
  bool hit = false;
  for (ZGEOMREF ref : Members(m_pRefs)) {
    ZGEOM* member = GetGeomFromRef(ref);
    hit = member && member->IntersectsSphere(center, radius);
    if (hit) break;
  }
  if (GetGeomFromRef(self) == this) m_bWalking = false;
  return hit;
}

void ZLIST::SendToAll(std::uint32_t message, std::uint32_t data) {
  // Calls HandleMessage, so the member walk in ReceiveMessage is not started for a member that is
  // a list. The loop runs on the copy and touches no field of the list afterwards.
  for (ZGEOMREF ref : Members(m_pRefs)) {
    if (ZGEOM* member = GetGeomFromRef(ref)) member->HandleMessage(message, data, nullptr);
  }
}

bool ZLIST::IsReachedFrom(ZGEOM* geom) const {
  // Fresh for each question: a geom left in it from an earlier search would be passed over as
  // leading nowhere.
  std::vector<const ZGEOM*> seen;
  return LeadsTo(geom, this, seen);
}

void ZLIST::AddRef(ZGEOMREF ref) {
  if (m_pRefs && m_pRefs->Contains(RefWord(ref))) return;
  if (ZGEOM* geom = GetGeomFromRef(ref); geom && IsReachedFrom(geom)) {
    Log("List \"%s\": \"%s\" is not taken as a member; messages to it would come back to the list",
        m_pBaseGeom->GetDisplayName(), geom->GetBaseGeom()->GetDisplayName());
    return;
  }
  if (!m_pRefs) m_pRefs = ZNEW REFTAB(32, 0);
  m_pRefs->Add(RefWord(ref));
}

void ZLIST::RemoveRef(ZGEOMREF ref) {
  if (m_pRefs) m_pRefs->Remove(RefWord(ref));
}

ZGEOMREF ZLIST::GetRefAt(int index) const {
  if (!m_pRefs || index < 0 || index >= m_pRefs->GetCount()) return 0;
  return ZGEOMREF(m_pRefs->GetAt(index));
}

void ZLIST::DescribeSelf(std::string& out) const {
  int live = 0;
  for (ZGEOMREF ref : Members(m_pRefs)) live += GetGeomFromRef(ref) != nullptr;
  out += "members=" + std::to_string(live);
}

// Counts stale references too, unlike DescribeSelf, so it matches the index range of GetRefAt.
int ZLIST::GetCount() const { return m_pRefs ? m_pRefs->GetCount() : 0; }

void ZLIST::GetRefs(REFTAB& out) const {
  for (ZGEOMREF ref : Members(m_pRefs)) out.Add(RefWord(ref));
}

void ZLIST::SetRefs(REFTAB& refs) {
  // Copied before the old table is deleted, so refs may be that very table.
  const std::vector<ZGEOMREF> given = Members(&refs);
  if (m_pRefs) ZDelete(m_pRefs);
  m_pRefs = ZNEW REFTAB(32, 0);
  for (ZGEOMREF ref : given) {
    // AddRef would store a reference that names no geom, so such ones are dropped here; it also
    // drops repeats and members that lead back.
    if (GetGeomFromRef(ref)) AddRef(ref);
  }
}

// "m_pRefs": the members as geom paths below the root (paths that name no geom are logged and
// left out).
bool ZLIST::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_pRefs")) return false;
  std::vector<std::uint32_t> found;
  if (!sceneprop::AsGeomRefs(elements, found, m_pBaseGeom->GetDisplayName())) return false;
  REFTAB refs(32, 0);
  for (std::uint32_t ref : found) refs.Add(RefWord(ref));
  SetRefs(refs);
  return true;
}

bool ZLIST::SetSceneProperty(ISerializerStream& /*stream*/, const ZPackedItem& /*value*/) { return false; }

void ZLIST::Exchange(ISerializerStream* stream, bool writing) {
  ZGEOM::Exchange(stream, writing);
  if (stream->Channel() != 1) return;
  std::vector<std::uint32_t> refs = Members(m_pRefs);
  if (!ExchangeRefs(stream, s_ListREFs, writing, refs, m_pBaseGeom->GetDisplayName())) return;
  REFTAB saved(32, 0);
  for (std::uint32_t ref : refs) saved.Add(RefWord(ref));
  SetRefs(saved);
}

// --- ZPATHGROUP

ZPATHGROUP::ZPATHGROUP() : m_pOwnedGeoms(ZNEW REFTAB(8, 0)) {}

ZPATHGROUP::~ZPATHGROUP() {
  // Runs while the table still exists, since ClearOwnedGeoms uses it without a null test. In a
  // destructor the call reaches this class's version, not an override further down.
  ClearOwnedGeoms();
  ZDelete(m_pOwnedGeoms);
  m_pOwnedGeoms = nullptr;
}

void ZPATHGROUP::OnInitStage0() { SetHidden(true); }

void ZPATHGROUP::Exchange(ISerializerStream* stream, bool writing) {
  ZGROUP::Exchange(stream, writing);
  if (stream->Channel() != 1) return;
  std::vector<std::uint32_t> refs = Members(m_pOwnedGeoms);
  if (!ExchangeRefs(stream, s_OwnedREFs, writing, refs, m_pBaseGeom->GetDisplayName())) return;
  // Clears the table only: geoms owned before the load are no longer owned, but are not deleted
  // here.
  m_pOwnedGeoms->Clear();
  for (std::uint32_t ref : refs)
    if (GetGeomFromRef(ref)) AddOwnedGeom(ref);
}

void ZPATHGROUP::ClearOwnedGeoms() {
  const std::vector<ZGEOMREF> owned = Members(m_pOwnedGeoms);
  // Emptied before the first deletion, so code that runs during a deletion does not find geoms
  // here that are going away.
  m_pOwnedGeoms->Clear();
  for (ZGEOMREF ref : owned) DeleteGeom(GetGeomFromRef(ref));
}

void ZPATHGROUP::AddOwnedGeom(ZGEOMREF ref) {
  if (!m_pOwnedGeoms->Contains(RefWord(ref))) m_pOwnedGeoms->Add(RefWord(ref));
}

int ZPATHGROUP::GetOwnedGeomCount() const { return m_pOwnedGeoms->GetCount(); }

static constexpr ZSceneValue kListValueRows[] = {{"m_pRefs", ZSceneValueType::kGeoms}};
const ZSceneValues ZLIST::s_SceneValues{kListValueRows, std::size(kListValueRows)};

}  // namespace vq
