/*
 * Owns render entries, their table indices and the pool of draw-item handles that tie them to
 * render-object instances. A record's entry is built by the factory, given an index and found
 * again through the index stored in the record; keyed entries are only listed. Creating a
 * non-unique instance reuses its prim's shared render object and takes a handle, while releasing
 * one returns the handle at once and queues the instance for deletion. The purge closes a frame:
 * it drops entries without the collected flag, then queued instances, then shared objects with no
 * references, and advances the frame stamp.
 */
#include "engine/drawing/entry/ZRenderEntryTable.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/drawing/entry/ZRenderEntryFactory.h"
#include "engine/drawing/entry/ZRenderEntryGeom.h"
#include "engine/drawing/material/ZRenderObject.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"

namespace vq {

ZRenderEntryTable::ZRenderEntryTable() : m_pHandles(new ZRenderItem[kHandles]) {
  m_FreeHandles.reserve(kHandles);
  // Pushed from high to low, so handle 0 lies on top of the stack and a fresh table gives handles
  // out in rising order.
  for (std::uint32_t i = kHandles; i-- > 0;) m_FreeHandles.push_back(std::uint16_t(i));
  m_Entries.reserve(256);
}

// Virtual calls made from here reach this class's versions, so a derived class that needs its own
// BeforeInstanceDeletes to run has to call ReleaseAllEntries in its own destructor; the call here
// then finds nothing left.
ZRenderEntryTable::~ZRenderEntryTable() { ReleaseAllEntries(); }

// --- Entries

std::uint16_t ZRenderEntryTable::AllocIndex() {
  // The index freed last is reused first; the counter grows only when the stack is empty. Index 0
  // means failure: after 32,767 is handed out the counter stands at 32,768 and the next call
  // returns 0.
  if (!m_FreeIndices.empty()) {
    const std::uint16_t index = m_FreeIndices.back();
    m_FreeIndices.pop_back();
    return index;
  }
  if (m_nNextIndex >= kIndexCount) return 0;
  return m_nNextIndex++;
}

void ZRenderEntryTable::FreeIndex(std::uint16_t index) {
  m_pTable[index] = nullptr;
  m_FreeIndices.push_back(index);
}

bool ZRenderEntryTable::AddEntry(ZRenderEntry* entry) {
  if (m_Entries.size() >= kMaxEntries) {
    Log("Render entries: %u entries live already; no more are made this frame\n", unsigned(kMaxEntries));
    return false;
  }
  m_Entries.push_back(entry);
  return true;
}

ZRenderEntry* ZRenderEntryTable::GetOrCreateEntry(ZBaseGeom* record, ZRenderEntry* parent) {
  if (record->m_RenderEntry != 0) return m_pTable[record->m_RenderEntry];
  ZRenderEntry* entry = CreateRenderEntry(ZRenderEntryRequest{parent, record, 0, this});
  if (!entry) return nullptr;
  if (entry->IsInvalid()) {
    delete entry;
    return nullptr;
  }
  // The list size is tested first so that a full list takes no index. If AddEntry still refuses,
  // the index goes back before the entry is deleted.
  const std::uint16_t index = m_Entries.size() < kMaxEntries ? AllocIndex() : 0;
  if (index == 0 || !AddEntry(entry)) {
    if (index != 0) FreeIndex(index);
    Log("Render entries: no entry index is free; %s is not drawn\n", record->GetDisplayName());
    delete entry;
    return nullptr;
  }
  VQ_ASSERT_MSG(entry->GetBaseGeom() == record, "a render entry made for another record");
  entry->SetFlagBits(entryflag::kIndexed);
  m_pTable[index] = entry;
  record->m_RenderEntry = index;
  return entry;
}

ZRenderEntry* ZRenderEntryTable::CreateKeyedEntry(PrimRef key) {
  ZRenderEntry* entry = CreateRenderEntry(ZRenderEntryRequest{nullptr, nullptr, key, this});
  if (!entry) return nullptr;
  if (entry->IsInvalid() || !AddEntry(entry)) {
    delete entry;
    return nullptr;
  }
  return entry;
}

ZRenderEntry* ZRenderEntryTable::GetEntryOfRecord(const ZBaseGeom* record) const {
  return record->m_RenderEntry != 0 ? m_pTable[record->m_RenderEntry] : nullptr;
}

ZRenderEntry* ZRenderEntryTable::GetEntryByIndex(std::uint16_t index) const {
  return index < kIndexCount ? m_pTable[index] : nullptr;
}

void ZRenderEntryTable::RemoveEntryOfGeom(ZBaseGeom* record) {
  const std::uint16_t index = record->m_RenderEntry;
  if (index == 0) return;
  ZRenderEntry* entry = GetEntryByIndex(index);
  // An index this table did not give the record (another draw object's) is not its to free:
  // a deleted record is reported to every draw object of the module.
  if (!entry || entry->GetBaseGeom() != record) return;
  FreeIndex(index);
  record->m_RenderEntry = 0;
  record->m_Flags &= ~entryrecord::kHasRenderEntry;
  // The geom is told after its index and flag are cleared, so a handler that looks at the record
  // already finds it without an entry.
  if (record->WantsRenderNotify()) record->CallGeomMessage(kGeomMessageEntryRemoved, 0, nullptr);
  static_cast<ZRenderEntryGeom*>(entry)->DetachRecord();
}

void ZRenderEntryTable::UnlistAt(std::uint32_t i) {
  // The last entry fills the gap, which avoids shifting the list but does not keep its order.
  m_Entries[i] = m_Entries.back();
  m_Entries.pop_back();
}

void ZRenderEntryTable::PurgeUncollectedEntries() {
  for (std::uint32_t i = 0; i < m_Entries.size();) {
    ZRenderEntry* entry = m_Entries[i];
    if (entry->GetFlags() & entryflag::kCollected) {
      entry->EndFrame();
      ++i;
      continue;
    }
    if (ZBaseGeom* record = entry->GetBaseGeom()) {
      // The index is freed only if its slot still holds this entry; otherwise it belongs to
      // another entry or another table and must stay.
      if (record->m_RenderEntry != 0 && m_pTable[record->m_RenderEntry] == entry) {
        FreeIndex(record->m_RenderEntry);
        record->m_RenderEntry = 0;
      }
    }
    UnlistAt(i);  // the moved entry is examined next
    delete entry;
  }
  // Queued instances go before the reference counts are read, so that objects whose last instances
  // were waiting here can be dropped in the same purge.
  DeletePending();
  for (auto it = m_Objects.begin(); it != m_Objects.end();) {
    if (it->second->GetRefCount() == 0) {
      delete it->second;
      it = m_Objects.erase(it);
    } else {
      ++it;
    }
  }
  ++m_lFrameStamp;
}

void ZRenderEntryTable::ReleaseAllEntries() {
  BeforeInstanceDeletes();
  // Entries go first, then the queue, then the shared objects, so no instance outlives the object
  // it was created from.
  for (ZRenderEntry* entry : m_Entries) {
    if (ZBaseGeom* record = entry->GetBaseGeom()) record->m_RenderEntry = 0;
    delete entry;
  }
  m_Entries.clear();
  DeletePending();
  for (auto& object : m_Objects) delete object.second;
  m_Objects.clear();
  for (ZRenderEntry*& slot : m_pTable) slot = nullptr;
  // The free stack and the counter are reset together; keeping old free indices beside a counter
  // restarted at 1 would hand the same index out twice.
  m_FreeIndices.clear();
  m_nNextIndex = 1;
  VQ_ASSERT_MSG(m_nHandlesUsed == 0, "draw-item handles still in use after every entry was released");
}

bool ZRenderEntryTable::SetEntryViewSpace(std::uint16_t index, std::uint32_t value) {
  ZRenderEntry* entry = GetEntryByIndex(index);
  if (!entry) return false;
  entry->SetViewSpaceValue(value);
  return true;
}

std::uint32_t ZRenderEntryTable::UpdateGeomEntry(ZBaseGeom& record, std::uint32_t argument) {
  (void)argument;
  ZRenderEntry* entry = GetEntryOfRecord(&record);
  // As in RemoveEntryOfGeom, the record's index may come from another draw object, so the entry
  // must name this very record before it is cast and refreshed.
  if (!entry || entry->GetBaseGeom() != &record) return 0;
  return static_cast<ZRenderEntryGeom*>(entry)->RefreshFromRecord() ? 1 : 0;
}

// --- Instances

ZRenderItem* ZRenderEntryTable::CreateRenderObjectInstance(PrimRef prim, ZRenderEntry* entry, ZBaseGeom* record,
                                                           bool unique) {
  (void)record;
  // Tested before anything is made, so running out of handles leaves no object or instance to
  // undo.
  if (m_FreeHandles.empty()) {
    Log("Render entries: all %u draw-item handles are in use; an item is not drawn\n", unsigned(kHandles));
    return nullptr;
  }
  ZRenderObject* object = nullptr;
  if (!unique) {
    const auto found = m_Objects.find(prim);
    if (found != m_Objects.end()) object = found->second;
  }
  bool made = false;
  if (!object) {
    object = MakeRenderObject(prim);
    if (!object) return nullptr;
    made = true;
  }
  ZRenderObjectInstance* instance = object->CreateInstance(0);
  if (!instance) {
    // Only an object made in this call is deleted; one found in the map may have other instances.
    if (made) delete object;
    return nullptr;
  }
  if (made) {
    if (unique) {
      // Not shared: it goes with its one instance.
      object->SetFlags(std::uint16_t(object->GetFlags() | ZRenderObject::kReleaseWhenUnreferenced));
    } else {
      m_Objects.emplace(prim, object);
    }
  }
  instance->SetEntry(entry);
  const std::uint16_t index = m_FreeHandles.back();
  m_FreeHandles.pop_back();
  ++m_nHandlesUsed;
  ZRenderItem& item = m_pHandles[index];
  // A reused handle still carries the previous holder's masks and flags, so the whole record is
  // reset before the new instance is set.
  item = ZRenderItem{};
  item.m_pInstance = instance;
  return &item;
}

void ZRenderEntryTable::ReleaseRenderObjectInstance(ZRenderItem* item) {
  const std::ptrdiff_t index = item - m_pHandles.get();
  VQ_ASSERT_MSG(index >= 0 && index < std::ptrdiff_t(kHandles) && item->m_pInstance,
                "a draw item released that the table did not hand out");
  // A full queue is emptied before the new instance is added: with 512 waiting, the next release
  // deletes those 512 and leaves one pending.
  if (m_nPending == kMaxPending) {
    BeforeInstanceDeletes();
    for (std::uint32_t i = 0; i < m_nPending; ++i) delete m_pPending[i];
    m_nPending = 0;
  }
  m_pPending[m_nPending++] = item->m_pInstance;
  item->m_pInstance = nullptr;
  // The handle is free for reuse from here on, although its former instance may still wait in the
  // queue; the holder must not touch the item again.
  m_FreeHandles.push_back(std::uint16_t(index));
  --m_nHandlesUsed;
}

void ZRenderEntryTable::DeletePending() {
  for (std::uint32_t i = 0; i < m_nPending; ++i) delete m_pPending[i];
  m_nPending = 0;
}

// --- What the draw object answers; the base has no materials, decals or renderer.

ZRenderObject* ZRenderEntryTable::MakeRenderObject(PrimRef prim) {
  (void)prim;
  return nullptr;
}

void ZRenderEntryTable::GetMaterialInfo(const ZRenderObjectInstance* instance, std::uint32_t& renderFlags,
                                        float& textureValue) const {
  (void)instance;
  renderFlags = 0;
  textureValue = 0.0f;
}

void ZRenderEntryTable::GetDetailThresholds(float& first, float& second) const {
  first = 0.0f;
  second = 0.0f;
}

const std::uint8_t* ZRenderEntryTable::GetObjectLodTable() const { return m_LodTable; }

const std::uint8_t* ZRenderEntryTable::GetCharacterLodTable() const { return m_LodTable; }

int ZRenderEntryTable::ListGeomDecalPrims(ZBaseGeom* record, PrimRef* out, int capacity) {
  (void)record, (void)out, (void)capacity;
  return 0;
}

std::uint32_t ZRenderEntryTable::GetFrameStamp() const { return m_lFrameStamp; }

int ZRenderEntryTable::GatherGeomLights(ZBaseGeom* record, ZBaseGeom* environment, const void*& lights) {
  (void)record, (void)environment;
  lights = nullptr;
  return 0;
}

}  // namespace vq
