// ZRenderDraw: the draw object with its render entries.
//
// Every drawn geom has one render entry, found through the 16-bit index (1..32,767, 0 = none)
// kept in its record; geom-less entries are found by an integer key through the frame's keyed
// hash. Every live entry is in the entry list. Entries are made on demand through the render
// entry factories while a view collects them; an entry that no view collected in a frame is
// deleted by the purge after the frame, and its geom gets a new entry when it is seen again.
//
// Render objects are made by the materials, one per prim (shared unless unique), kept in a map
// by prim reference; entries hold instances of them through handles. Released instances wait
// in a pending list of 512 and are deleted in batches, at the latest by the next purge.
//
// Limits that scene content can reach (entries, keyed entries per frame, handles, a
// collection's capacity) are refused with a message: the entry or item is left out.
#pragma once

#include <cstdint>
#include <map>

#include "engine/drawing/draw/ZKeyedEntryHash.h"
#include "engine/drawing/draw/ZRenderDrawBase.h"
#include "engine/drawing/draw/ZRenderHandlePool.h"
#include "engine/zstdlib/containers/ZRefTabAlloc.h"

namespace vq {

class IRenderObjectMaterials;
class ZMaterialDrawContext;
class ZRenderEntryLists;
class ZRenderObject;
class ZRenderObjectInstance;
struct ZVisibleItem;

class ZRenderDraw : public ZRenderDrawBase {
 public:
  static constexpr int kMaxEntries = 32768;
  static constexpr int kMaxPendingDeletes = 512;
  static constexpr int kMaxDependents = 1024;

  // Record flag bits the draw object reads and writes.
  static constexpr std::uint32_t kRecordHasEntry = 0x1000u;
  static constexpr std::uint32_t kRecordNoShadow = 0x2000u;
  static constexpr std::uint32_t kRecordRenderable = 0x10000u;
  static constexpr std::uint32_t kRecordLightingChanged = 0x1000000u;
  static constexpr std::uint32_t kRecordLightSwitched = 0x2000000u;
  static constexpr std::uint32_t kRecordCollecting = 0x10000000u;
  // Geom messages sent to a record that asks for render notifications.
  static constexpr std::uint16_t kMessageEntryRemoved = 2053;

  ZRenderDraw();
  ~ZRenderDraw() override;

  void Init() override;
  void Shutdown() override;
  void ReleaseAllEntries() override;
  int GetCharacterRecords(ZBaseGeom** out, int capacity) const override;
  void RemoveEntryOfGeom(ZBaseGeom* record, bool removeMarks) override;
  bool IsShadowCaster(const ZBaseGeom* record) const override;
  const float* GetEntryBoneMatrices(const ZBaseGeom* record) const override;
  bool IsShadowReceiver(const ZBaseGeom* record) const override;
  void SetEntryTag(ZBaseGeom* record, std::uint32_t tag) override;
  ZRenderHandle* CreateRenderObjectInstance(const std::uint32_t* prim, std::uint32_t value,
                                           ZRenderEntry* argument, bool unique) override;
  int ReleaseRenderObjectInstance(ZRenderHandle* handle) override;
  void PurgeUncollectedEntries() override;

  // The geom's entry, made through the factories when it has none; null when no factory makes
  // one, the made entry is invalid, or the entry list is full (with a message).
  ZRenderEntry* GetOrCreateEntry(ZBaseGeom* record, ZRenderEntry* parent);
  // The keyed entry of the frame's hash, made when the key has none. A keyed entry may be
  // fetched once per frame; the plain fetch is for sprite entries only.
  ZRenderEntry* GetOrCreateKeyedEntry(std::uint32_t key);
  ZRenderEntry* GetOrCreateKeyedEntryWithValue(std::uint32_t key, std::uint32_t value);
  // Turns visible items into entries: each geom once into `out` (at most `capacity`; the rest
  // is refused with a message), then the entries derived from them. Joins `lists` when given.
  // The number of entries written.
  int CollectEntries(ZRenderEntry** out, int capacity, const ZVisibleItem* const* items, int count,
                     ZRenderEntryLists* lists, ZRenderEntry* parent);
  // Geom entries of records whose lighting changed are marked relit.
  void MarkRelitEntries();
  // Lights of list 1 of the set: switched lights are relinked, moved lights reported.
  void UpdateLightLinks(ZRenderEntryLists* lists);
  // Draws the items (sorted so that one material sub-class, and within it one material
  // instance, are adjacent) sub-class by sub-class, pass by pass, run by run.
  static void DrawBatches(ZRenderObjectInstance* const* items, int count, int layer, std::uint32_t argument,
                          ZMaterialDrawContext& context);

  // The keyed hash of the frame being collected (null outside a frame); not owned.
  void SetKeyedEntryHash(ZKeyedEntryHash* hash) { m_pKeyedHash = hash; }
  ZKeyedEntryHash* GetKeyedEntryHash() const { return m_pKeyedHash; }
  // Fills the hash from the live keyed entries; false when the hash is full (with a message).
  bool BuildKeyedEntryHash(ZKeyedEntryHash& hash) const;
  // The level's materials (borrowed; null: no render object is made).
  void SetMaterials(IRenderObjectMaterials* materials) { m_pMaterials = materials; }

  ZRenderEntry* GetEntryAt(int index) const { return index > 0 && index < kMaxEntries ? m_pEntryTable[index] : nullptr; }
  int GetEntryCount() const { return m_iEntryCount; }
  ZRenderEntry* GetEntry(int position) const { return m_pEntries[position]; }
  int GetPendingDeleteCount() const { return m_iPendingCount; }
  int GetRenderObjectCount() const { return int(m_RenderObjects.size()); }
  const ZRenderHandlePool& GetHandlePool() const { return m_Handles; }

 private:
  void AppendEntry(ZRenderEntry* entry);
  void DeletePendingInstances();
  ZRenderEntry* FetchKeyedEntry(std::uint32_t key, bool withValue, std::uint32_t value);
  ZRenderEntry* EntryOf(const ZBaseGeom* record) const;

  ZRenderEntry* m_pEntryTable[kMaxEntries] = {};  // by entry index; slot 0 unused
  ZAllocIndex m_Indices{15};
  int m_iEntryCount = 0;
  ZRenderEntry* m_pEntries[kMaxEntries] = {};  // every live entry, owned, unordered
  std::map<std::uint32_t, ZRenderObject*> m_RenderObjects;  // shared objects by prim, owned
  int m_iPendingCount = 0;
  ZRenderObjectInstance* m_pPending[kMaxPendingDeletes] = {};  // owned
  ZKeyedEntryHash* m_pKeyedHash = nullptr;
  ZRenderHandlePool m_Handles;
  IRenderObjectMaterials* m_pMaterials = nullptr;
};

}  // namespace vq
