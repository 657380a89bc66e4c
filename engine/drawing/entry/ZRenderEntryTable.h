// ZRenderEntryTable: the draw object's store of render entries and of the render-object
// instances behind their draw items.
//
// Entries: every live entry is in the entry list; an entry of a geom also has a table index
// (1..32,767) kept in the geom's record, so finding it is one table access. The purge after a
// frame deletes every entry that was not collected and lets the collected ones end their
// frame. Instances: render objects are shared per prim (unless unique) and handed out as
// ZRenderItem handles from a pool of 4,096; a released instance waits in the pending list and
// is deleted in batches of 512 (after BeforeInstanceDeletes), at the latest by the next purge.
//
// Limits that scene content can reach are refused with a message, not asserted: a 32,768th
// entry, an exhausted handle pool. The table also answers the prim control's entry calls.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/drawing/entry/IRenderEntryHost.h"
#include "engine/drawing/entry/ZRenderEntry.h"
#include "engine/drawing/prim/ZPrimControlLinks.h"

namespace vq {

class ZRenderObject;

class ZRenderEntryTable : public IRenderEntryHost, public IPrimRenderEntries {
 public:
  static constexpr std::uint32_t kIndexCount = 0x8000;  // index 0 unused
  static constexpr std::uint32_t kMaxEntries = 0x8000;
  static constexpr std::uint32_t kMaxPending = 512;
  static constexpr std::uint32_t kHandles = 4096;

  ZRenderEntryTable();
  ~ZRenderEntryTable() override;
  ZRenderEntryTable(const ZRenderEntryTable&) = delete;
  ZRenderEntryTable& operator=(const ZRenderEntryTable&) = delete;

  // --- Entries
  // The record's entry, made through the factory list when it has none. Null when no
  // factory makes one, the new entry is invalid (it is deleted), or the table is full.
  ZRenderEntry* GetOrCreateEntry(ZBaseGeom* record, ZRenderEntry* parent);
  // Makes an entry without a table index (a keyed entry) and lists it; null as above.
  ZRenderEntry* CreateKeyedEntry(PrimRef key);
  // Lists an entry made elsewhere (it gets no index); false when the list is full.
  bool AddEntry(ZRenderEntry* entry);
  // Detaches the record from its entry (index freed, has-entry flag cleared, the geom told);
  // the entry stays listed until the purge.
  void RemoveEntryOfGeom(ZBaseGeom* record);
  // Collected entries end their frame; the others are deleted. Then pending instances are
  // deleted and render objects without instances are dropped.
  void PurgeUncollectedEntries();
  // Deletes every entry, every pending instance and every render object.
  void ReleaseAllEntries();
  ZRenderEntry* GetEntryOfRecord(const ZBaseGeom* record) const;
  std::uint32_t GetEntryCount() const { return std::uint32_t(m_Entries.size()); }
  ZRenderEntry* GetListedEntry(std::uint32_t i) const { return m_Entries[i]; }

  // --- Instances
  ZRenderItem* CreateRenderObjectInstance(PrimRef prim, ZRenderEntry* entry, ZBaseGeom* record,
                                          bool unique) override;
  void ReleaseRenderObjectInstance(ZRenderItem* item) override;
  std::uint32_t GetPendingCount() const { return m_nPending; }
  std::uint32_t GetHandlesInUse() const { return m_nHandlesUsed; }
  std::uint32_t GetRenderObjectCount() const { return std::uint32_t(m_Objects.size()); }

  // --- IPrimRenderEntries: what the prim control asks of the entries
  // Stores the value in the view-space field of the entry at `index`; false without one.
  bool SetEntryViewSpace(std::uint16_t index, std::uint32_t value) override;
  // The record's entry takes the record's current prim (its items are made again); 1 when
  // the record has a geom entry, else 0. The argument is not used.
  std::uint32_t UpdateGeomEntry(ZBaseGeom& record, std::uint32_t argument) override;

  // --- IRenderEntryHost
  ZRenderEntry* GetEntryByIndex(std::uint16_t index) const override;
  void GetMaterialInfo(const ZRenderObjectInstance* instance, std::uint32_t& renderFlags,
                       float& textureValue) const override;
  void GetDetailThresholds(float& first, float& second) const override;
  const std::uint8_t* GetObjectLodTable() const override;
  const std::uint8_t* GetCharacterLodTable() const override;
  int ListGeomDecalPrims(ZBaseGeom* record, PrimRef* out, int capacity) override;
  std::uint32_t GetFrameStamp() const override;
  int GatherGeomLights(ZBaseGeom* record, ZBaseGeom* environment, const void*& lights) override;

 protected:
  // The render object that draws `prim`, made by its material; null when there is none.
  // Base: none.
  virtual ZRenderObject* MakeRenderObject(PrimRef prim);
  // Called before a batch of pending instances is deleted. Base: nothing.
  virtual void BeforeInstanceDeletes() {}

 private:
  void DeletePending();
  void UnlistAt(std::uint32_t i);
  std::uint16_t AllocIndex();
  void FreeIndex(std::uint16_t index);

  ZRenderEntry* m_pTable[kIndexCount] = {};
  std::vector<std::uint16_t> m_FreeIndices;  // stack of free indices
  std::uint16_t m_nNextIndex = 1;
  std::vector<ZRenderEntry*> m_Entries;
  std::map<PrimRef, ZRenderObject*> m_Objects;
  ZRenderObjectInstance* m_pPending[kMaxPending] = {};
  std::uint32_t m_nPending = 0;
  std::unique_ptr<ZRenderItem[]> m_pHandles;
  std::vector<std::uint16_t> m_FreeHandles;
  std::uint32_t m_nHandlesUsed = 0;
  std::uint8_t m_LodTable[256] = {};
  std::uint32_t m_lFrameStamp = 0;
};

}  // namespace vq
