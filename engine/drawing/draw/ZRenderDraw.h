// ZRenderDraw: the draw object with its render entries.
//
// The entries and the render-object instances behind their draw items live in the draw
// object's entry table: one entry per drawn geom, found through the index in its record, and
// geom-less keyed entries found by key through the frame's keyed hash. Collection turns a
// view's visible items into entries (made on demand through the entry factories) and marks
// them collected; the purge after the frame deletes what no view collected. Render objects are
// made by the level's materials, one per prim unless unique.
//
// Limits that scene content can reach (a collection's capacity, keyed entries per frame, and
// the table's own) are refused with a message: the entry or item is left out.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/drawing/decals/ZDecalMarkController.h"
#include "engine/drawing/draw/ZKeyedEntryHash.h"
#include "engine/drawing/draw/ZRenderDrawBase.h"
#include "engine/drawing/entry/ZRenderEntryTable.h"
#include "engine/drawing/lighting/ZLightRecord.h"
#include "engine/drawing/lighting/ZLightingBatch.h"
#include "engine/geomsextend/animation/linked/ZLinkedRenderer.h"

namespace vq {

class ZMaterialDrawContext;
class ZBones;
class ZGEOM;
class ZPrimControlBase;
class ZRenderEntryBones;
class ZRenderMaterialBuffer;
class ZRenderEntryLists;
class ZRenderObjectInstance;
class ZStaticShadowBlock;
struct ZVisibleItem;

class ZRenderDraw : public ZRenderDrawBase, public ZLinkedRenderer, public IDecalEntryHost {
 public:
  // Record flag bits the draw object reads and writes.
  static constexpr std::uint32_t kRecordNoShadow = 0x2000u;
  static constexpr std::uint32_t kRecordRenderable = 0x10000u;
  static constexpr std::uint32_t kRecordLightingChanged = 0x1000000u;
  static constexpr std::uint32_t kRecordCollecting = 0x10000000u;  // inside one CollectEntries
  // A skinned entry farther than this casts no shadow.
  static constexpr float kShadowCasterDistance = 2000.0f;

  ZRenderDraw();
  ~ZRenderDraw() override;

  void ReleaseAllEntries() override;
  int GetCharacterRecords(ZBaseGeom** out, int capacity) const override;
  void RemoveEntryOfGeom(ZBaseGeom* record, bool removeMarks) override;
  bool IsShadowCaster(const ZBaseGeom* record) const override;
  const float* GetEntryBoneMatrices(const ZBaseGeom* record) const override;
  bool IsShadowReceiver(const ZBaseGeom* record) const override;
  void SetEntryTag(ZBaseGeom* record, std::uint32_t tag) override;
  ZRenderItem* CreateRenderObjectInstance(std::uint32_t prim, ZRenderEntry* entry, ZBaseGeom* record,
                                          bool unique) override;
  void ReleaseRenderObjectInstance(ZRenderItem* item) override;
  void PurgeUncollectedEntries() override;
  void GatherLinkedObjectLights(ZBaseGeom* record, void* argument) override;

  // The geom's entry, made through the factories when it has none; null when none is made.
  ZRenderEntry* GetOrCreateEntry(ZBaseGeom* record, ZRenderEntry* parent);
  // The keyed entry for the key, from the frame's hash or made new. A keyed entry may be
  // fetched once per frame; the plain fetch is for sprite entries only.
  ZRenderEntry* GetOrCreateKeyedEntry(std::uint32_t key);
  ZRenderEntry* GetOrCreateKeyedEntryWithValue(std::uint32_t key, std::uint32_t value);
  // Turns visible items into entries: each geom once into `out`, then the entries derived from
  // them; entries past `capacity` are refused with a message. Adds them to `lists` when given.
  // The number of entries written.
  int CollectEntries(ZRenderEntry** out, int capacity, const ZVisibleItem* const* items, int count,
                     ZRenderEntryLists* lists, ZRenderEntry* parent);
  // Geom entries of records whose lighting changed are marked relit.
  void MarkRelitEntries();
  // Draws the items (sorted so that one material sub-class, and within it one material
  // instance, are adjacent) sub-class by sub-class, pass by pass, run by run.
  // `argument` goes to the sub-class's layer and pass calls, `context` to the material calls.
  static void DrawBatches(ZRenderObjectInstance* const* items, int count, int layer, std::uint32_t argument,
                          ZMaterialDrawContext& context);

  // The keyed hash of the frame being collected (null outside a frame); not owned.
  void SetKeyedEntryHash(ZKeyedEntryHash* hash) { m_pKeyedHash = hash; }
  ZKeyedEntryHash* GetKeyedEntryHash() const { return m_pKeyedHash; }
  // Empties the hash and fills it with the live keyed entries; false when it is full (the
  // entries left out are made anew when fetched).
  bool BuildKeyedEntryHash(ZKeyedEntryHash& hash) const;
  // The level's materials (borrowed; null: no render object is made).
  void SetMaterials(ZRenderMaterialBuffer* materials) { m_Table.m_pMaterials = materials; }

  // --- Skinned linked objects (ZRenderDrawSkeleton.cpp)
  // Excluded geom records are updated after every other character.
  static constexpr std::uint32_t kRecordExcluded = 0x200000u;
  // Attached geoms whose records hold any of these are not placed: alone, and inside a group.
  static constexpr std::uint32_t kAttachedSkipFlags = 0x2800u;
  static constexpr std::uint32_t kAttachedGroupSkipFlags = 0x2C00u;

  // A skinned entry for a linked object's controller, bound to the bone resources the prims
  // (SetBonePrims) give for its prim; null without them. The draw object updates it each frame
  // while both live.
  std::unique_ptr<ILinkedRenderEntry> CreateBonesEntry(ZLnkAnimController& controller, std::uint32_t prim,
                                                       const ZSkeletonPrim& skeleton,
                                                       std::uint8_t detailLevel) override;
  // The prim control whose bone resources skinned entries bind to (borrowed; null: none).
  void SetBonePrims(const ZPrimControlBase* prims) { m_pBonePrims = prims; }
  int GetBonesEntryCount() const { return int(m_BonesEntries.size()); }
  // The frame's skeleton update over every live skinned entry, in the order they were made:
  // `frameTime` in seconds since the last drawn frame, `ticks` the engine ticks now (1/1024 s),
  // `frameNumber` the drawn frame's number. Returns the characters whose bone pass ran.
  int UpdateLinkedObjects(float frameTime, std::int32_t ticks, int frameNumber);
  // The most static-shadow light links a skinned entry held in the last update (0..4).
  int GetMostLightLinks() const { return m_nMostLightLinks; }
  // Where a character's record finds the static-shadow block it samples; null (the default):
  // FindStaticShadowBlock, the scene's.
  using StaticShadowFinder = const ZStaticShadowBlock* (*)(const ZBaseGeom* record);
  void SetStaticShadowFinder(StaticShadowFinder find) { m_FindStaticShadows = find; }
  // The finder in use: the one set, else FindStaticShadowBlock.
  StaticShadowFinder GetStaticShadowFinder() const;
  // The draw object whose GatherEntryLights the skeleton update asks for each character's
  // lights (borrowed; null, the default: this one). A module that draws on a device hands its
  // device draw object here, whose light entries and shader quality the lights depend on.
  void SetLightGatherer(IDraw* gatherer) { m_pLightGatherer = gatherer; }
  // The skeleton update of the skinned list (list 0) of a frame's entry lists: the characters
  // whose records are not excluded as one batch, then each excluded one as a batch of its own.
  void UpdateSkinnedEntries(const ZRenderEntryLists& lists);
  // Skeletons, then each entry's static lighting (its ambient byte and light links from the
  // static shadows where it stands), its lights (into its bone-matrix source), then its
  // skinning matrices. Attached entries copy the ambient byte and links while their skeleton is
  // posed, so they follow the character's a frame later.
  void UpdateSkinnedEntryBatch(ZRenderEntryBones* const* entries, int count);
  // The first player's skeleton, then every other non-player's, in order; further players
  // are not updated.
  void UpdateSkeletons(ZRenderEntryBones* const* entries, int count);
  // One character's pose, then its attachments. A character its controller animates (or that
  // has a channel pose, a ragdoll in use or a scale) runs the bone pass, after the level of
  // detail has picked its active bones; one nothing animates has the pose it holds finished,
  // unless it is a link base or holds a ragdoll out of use.
  void UpdateSkeleton(ZRenderEntryBones& entry);
  // Places the geoms hung on the character's bones (and their entries in this draw object's
  // table). An attachment whose geom is gone is removed. Unless `attachmentsOnly`, then the
  // character's linked geoms: their physics linkages follow it and their entries (a group's
  // drawn records) take their world transforms, the character's ambient value and
  // environment, and its light links (a single geom) or ownership (a deformer).
  void AttachChildrenToBones(ZRenderEntryBones& entry, bool attachmentsOnly);
  // The target's light links become the source's.
  static void CopyLightLinks(ZRenderEntry& target, const ZRenderEntry& source);
  // The entry leaves the skinned set (its destructor calls it).
  void ForgetBonesEntry(ZRenderEntryBones* entry);

  ZRenderEntryTable& GetEntryTable() { return m_Table; }
  const ZRenderEntryTable& GetEntryTable() const { return m_Table; }
  ZRenderEntry* GetEntryOf(const ZBaseGeom* record) const { return m_Table.GetEntryOfRecord(record); }

  // The decals and bone marks of the scene; the draw object's entries draw their meshes.
  ZDecalMarkController& GetDecals() { return m_Decals; }
  // The record's entry, when it has one, rebuilds its decal items.
  void MarkDecalsChanged(ZBaseGeom* record) override;
  // Every decal and mark goes (the draw object shuts down).
  void Shutdown() override;

 private:
  // The table makes render objects through the level's materials, answers the entries'
  // material questions from them (an item's flags are its material's layer mask, its detail
  // value the material's rank against the buffer's draw-group boundaries), takes the
  // level-of-detail tables of the current renderer, and lets the draw object know before it
  // deletes a batch of instances.
  class Table final : public ZRenderEntryTable {
   public:
    explicit Table(ZRenderDraw& owner) : m_Owner(owner) {}
    ZRenderMaterialBuffer* m_pMaterials = nullptr;

    void GetMaterialInfo(const ZRenderObjectInstance* instance, std::uint32_t& renderFlags,
                         float& textureValue) const override;
    void GetDetailThresholds(float& first, float& second) const override;
    const std::uint8_t* GetObjectLodTable() const override;
    const std::uint8_t* GetCharacterLodTable() const override;
    // The record's lights (its environment first when that is a light) into the table's
    // light block.
    int GatherGeomLights(ZBaseGeom* record, ZBaseGeom* environment, const void*& lights) override;

   protected:
    ZRenderObject* MakeRenderObject(PrimRef prim) override;
    void BeforeInstanceDeletes() override { m_Owner.BeforeInstanceDeletes(); }
    int ListGeomDecalPrims(ZBaseGeom* record, PrimRef* out, int capacity) override {
      return m_Owner.m_Decals.ListGeomDecalPrims(record, out, capacity);
    }
    ZBoneMarkPool* GetBoneMarkPool() override { return &m_Owner.m_Decals.BoneMarks(); }

   private:
    ZRenderDraw& m_Owner;
    ZLightRecord m_Lights[ZLightingBatch::kMaxLights];
  };

  ZRenderEntry* FetchKeyedEntry(std::uint32_t key, bool withValue, std::uint32_t value);
  bool Emit(ZRenderEntry** out, int capacity, int& written, ZRenderEntry* entry);

  bool IsLiveBonesEntry(const ZRenderEntryBones* entry) const;
  // The drawn records of a group hung on a bone at (rotation, position); records of an item
  // held in a container are placed in the container's frame.
  void PlaceAttachedGroup(ZRenderEntryBones& entry, ZGEOM& group, const ZMat3& rotation, const ZVec3& position);
  void PlaceLinkedGeoms(ZRenderEntryBones& entry, ZBones& bones);

  ZDecalMarkController m_Decals{this};
  Table m_Table{*this};
  ZKeyedEntryHash* m_pKeyedHash = nullptr;
  const ZPrimControlBase* m_pBonePrims = nullptr;
  std::vector<ZRenderEntryBones*> m_BonesEntries;  // live skinned entries, oldest first
  // The frame the skeleton update runs in.
  float m_fSkeletonFrameTime = 0.0f;
  std::int32_t m_lSkeletonTicks = 0;
  int m_nSkeletonFrame = 0;
  int m_nSkeletonsPosed = 0;  // bone passes run in the current update
  int m_nMostLightLinks = 0;  // the most light links a skinned entry holds this update
  StaticShadowFinder m_FindStaticShadows = nullptr;
  IDraw* m_pLightGatherer = nullptr;
};

}  // namespace vq
