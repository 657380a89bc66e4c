// ZRenderEntry: the renderer's record of one drawn thing (a scene geom, a camera, a light, a
// room, a keyed sprite batch). The draw object keeps one entry per drawn geom, collects it per
// view and pass, and purges it after a frame in which nobody collected it. An entry owns the
// draw items of its object (ZRenderItem handles of render-object instances), made lazily for
// the levels of detail in use and released at the end of the first frame that no longer uses
// them. It picks the level of detail, gives each draw call its transform and per-object
// values, and joins the per-view entry lists (ZRenderEntryLists) its list mask names.
//
// Invariants: the list-set bits are 0 when an entry is destroyed (it has left every set);
// at most four items live inside the entry, more in a heap block; items are released only
// through the draw object (IRenderEntryHost) that made them.
#pragma once

#include <cstdint>

#include "engine/drawing/entry/ZRenderItem.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class IRenderEntryHost;
class IView;
class ZBaseGeom;
class ZRenderCommandList;
class ZRenderEntry;
class ZRenderPassContext;
class ZViewSpace;

// The value GetKind returns. 4 is not used.
enum ZRenderEntryKind : int {
  kRenderEntrySprite = 0,
  kRenderEntryGeom = 1,  // also the skinned entries
  kRenderEntryCamera = 2,
  kRenderEntryLight = 3,
  kRenderEntryDeformer = 5,
  kRenderEntryRoom = 6,
  kRenderEntryReflector = 7,
  kRenderEntryEnvSampler = 8,
};

// Flag byte.
namespace entryflag {
constexpr std::uint8_t kCollected = 1u << 0;
constexpr std::uint8_t kHasBones = 1u << 1;
constexpr std::uint8_t kKeyed = 1u << 2;
constexpr std::uint8_t kItemsChanged = 1u << 4;     // items or lighting changed
constexpr std::uint8_t kLightingChanged = 1u << 5;  // set with kItemsChanged
constexpr std::uint8_t kIndexed = 1u << 6;
constexpr std::uint8_t kIKObject = 1u << 7;
// Cleared by EndFrame.
constexpr std::uint8_t kFrameBits = kCollected | kItemsChanged | kLightingChanged | kIndexed;
}  // namespace entryflag

// State byte.
namespace entrystate {
constexpr std::uint8_t kTransformChanged = 1u << 0;
constexpr std::uint8_t kPerItemQuery = 1u << 1;  // the geom answers per item whether it is drawn
constexpr std::uint8_t kHasDecals = 1u << 2;     // items are rebuilt with the decal meshes
constexpr std::uint8_t kLatePass = 1u << 3;      // a mesh needing the late pass was added
constexpr std::uint8_t kInvalid = 1u << 4;       // creation failed; the draw object deletes it
constexpr std::uint8_t kStaticLinks = 1u << 5;   // a static entry's light links are filled
}  // namespace entrystate

// List-mask bits: which list of every entry-list set an entry joins.
namespace entrylist {
constexpr std::uint8_t kSkinned = 1u << 0;
constexpr std::uint8_t kLights = 1u << 1;
constexpr std::uint8_t kCustomDraw = 1u << 2;
constexpr std::uint8_t kEnvironment = 1u << 3;  // renders into textures before the scene
constexpr std::uint8_t kShadowMesh = 1u << 4;
}  // namespace entrylist

// View-layer value of a foreground entry.
constexpr std::uint8_t kEntryForegroundLayer = 16;

// What a factory is asked to make an entry for, and the draw object that will own it.
struct ZRenderEntryRequest {
  ZRenderEntry* m_pParent = nullptr;
  ZBaseGeom* m_pRecord = nullptr;
  PrimRef m_lKey = 0;
  IRenderEntryHost* m_pHost = nullptr;
};

// Filled by the pass that collects items; the three results are written by the entry.
struct ZLodRequest {
  float m_fScale = 1.0f;
  ZVec3 m_vViewPosition{0.0f, 0.0f, 0.0f};
  std::uint8_t m_nQuerySelector = 0;
  std::uint8_t m_nQueryArgument = 0;
  float m_fDistance = 0.0f;             // result
  std::uint32_t m_lViewLayerOverride = 0;  // result (0 = none); also read by PrepareItems
  std::uint32_t m_lLevelMask = 0;       // result
  std::uint32_t m_nInstance = 0;        // the instance a draw call is for (skinned entries)
};

// One draw call as FillDrawCall sees it: the view and the mesh it draws (in), the transform
// and per-object values of the entry (out).
struct ZEntryDrawCall {
  ZMat3 m_mViewRotation{};  // in: rows right, up, forward of the view
  ZVec3 m_vViewPosition{0.0f, 0.0f, 0.0f};
  PrimRef m_lPrim = 0;      // in: the mesh drawn
  ZMatPos m_Transform{};    // out
  std::uint32_t m_lTag = 0;
  float m_fAmbient = 1.0f;
  const float* m_pBoneMatrices = nullptr;
  const void* m_pBoneSource = nullptr;
};

// Dependent entries an entry asks the collection to add: {geom record, source entry} pairs.
// Pairs past the capacity are refused and counted.
struct ZEntryDependents {
  static constexpr int kCapacity = 1024;
  struct Pair {
    ZBaseGeom* m_pRecord;
    ZRenderEntry* m_pSource;
  };
  Pair m_Pairs[kCapacity];
  int m_nCount = 0;
  int m_nRefused = 0;

  bool Append(ZBaseGeom* record, ZRenderEntry* source) {
    if (m_nCount >= kCapacity) {
      ++m_nRefused;
      return false;
    }
    m_Pairs[m_nCount++] = {record, source};
    return true;
  }
};

class ZRenderEntry {
 public:
  static constexpr int kMaxLightLinks = 4;
  static constexpr int kInlineItems = 4;
  static constexpr int kMaxItemsPerCall = 512;
  static constexpr std::uint8_t kAmbientFull = 255;

  explicit ZRenderEntry(const ZRenderEntryRequest& request);
  // Releases every item through the draw object; the entry must have left every list set.
  virtual ~ZRenderEntry();
  ZRenderEntry(const ZRenderEntry&) = delete;
  ZRenderEntry& operator=(const ZRenderEntry&) = delete;

  // --- Virtual operations, in slot order
  // Makes the items the request's levels need. Base: nothing.
  virtual void PrepareItems(ZLodRequest& request);
  // Once per frame for every live entry. Base: nothing.
  virtual void Update();
  // Rebuilds the dynamic (decal) items. Base: nothing.
  virtual void RebuildItems();
  // The passes of cameras, lights, reflectors and environment samplers. Base: nothing.
  virtual void Render(ZRenderCommandList* commands, ZRenderEntry* requesting, ZViewSpace* viewSpace, IView* view,
                      ZRenderPassContext* context);
  virtual std::uint32_t GetInstanceCount(std::uint32_t argument) const;
  // Writes the transform and per-object values of one draw call. Base: the transform.
  virtual void FillDrawCall(ZEntryDrawCall& call, const ZLodRequest& request) const;
  // Clears the frame bits, releases the items of the levels that fell out of use, and makes
  // this frame's levels the previous ones.
  virtual void EndFrame();
  // ComputeLod, PrepareItems, then writes the handles of the items to draw (at most
  // `capacity`, the rest refused); the number written.
  virtual int CollectItems(ZRenderItem** out, int capacity, ZLodRequest& request);
  virtual int GetKind() const = 0;
  virtual ZBaseGeom* GetBaseGeom() const { return nullptr; }
  virtual PrimRef GetPrim() const { return 0; }
  virtual std::uint32_t GetHiddenBoneMask() const { return 0; }
  // The distance a skinned entry keeps to the nearest view that drew it this frame, read by
  // the shadow-caster test; kinds that keep none answer 1e38.
  virtual float GetDistance() const { return 1e38f; }
  // Texture projectors on the entry: the projectors its light links name, one a link.
  int GetProjectorCount() const { return m_nLightLinks; }
  // The bone bit of a mesh (a mesh prim) for rigid-bone entries; 0 otherwise.
  virtual std::uint32_t GetMeshBoneMask(PrimRef mesh) const;
  // The two culling planes (eight floats: normal, distance twice) or null.
  virtual const std::uint8_t* GetCullPlanes() const { return nullptr; }
  // Picks the distance, view-layer override and level mask for the request. Base: level 0.
  virtual void ComputeLod(ZLodRequest& request) const;
  virtual void AddDependents(ZEntryDependents& pairs);

  // --- Items
  // Fills the holder fields of a new item from its material and the entry.
  void InitDrawItem(ZRenderItem* item, std::uint8_t levelMask, std::uint8_t layerMask, std::uint8_t dynamic,
                    std::uint32_t exclusion) const;
  // Appends n non-null items; on allocation failure releases them and answers false.
  bool AppendItems(ZRenderItem* const* items, int n);
  // Releases every item (dynamic ones too); the array becomes empty.
  void ReleaseAllItems();
  int GetItemCount() const { return m_nItems; }
  ZRenderItem* GetItem(int i) const { return m_ppItems[i]; }
  // For every item the upper 16 bits of its instance's sort key become `value`.
  void SetItemSortGroup(std::uint16_t value);
  // Appends the instances of the matching items to `out` (see the entries' contract).
  void AppendMatchingItems(ZDrawItemList& out, std::uint32_t levelMask, std::uint32_t flagMask,
                           std::uint32_t layerMask, std::uint32_t detailMask, std::uint32_t queryArgument) const;
  // Sorts instances ascending by sort key, equal keys in the order they were made (serial).
  static void SortDrawItems(ZRenderObjectInstance** items, int count);
  // The detail class (1, 2 or 4) of a texture value against thresholds t1 <= t2.
  static std::uint8_t DetailClass(float value, float first, float second);
  // The value a draw call receives for an ambient byte: min(1, s * 0.85 + 0.15).
  static float AmbientValue(std::uint8_t ambient);

  // --- Transform
  // Copies the transform; sets kTransformChanged when any value differs.
  void SetTransform(const ZMat3& rotation, const ZVec3& position);
  const ZMatPos& GetTransform() const { return m_Transform; }

  // --- Light links: a key names a projector of the static-shadow block the entry's record
  // samples (ZStaticShadowBlock), never 0; weights 0..1.
  int GetLightLinkCount() const { return m_nLightLinks; }
  std::uint32_t GetLightLink(int i) const { return m_lLightLinks[i]; }
  float GetLightWeight(int i) const { return m_fLightWeights[i]; }
  void SetLightWeight(int i, float weight) { m_fLightWeights[i] = weight; }
  // False when the entry already holds four links.
  bool AddLightLink(std::uint32_t key, float weight);
  void ClearLightLinks() { m_nLightLinks = 0; }
  // Drops every link whose weight is 0, keeping the order of the rest.
  void CompactLightLinks();

  // --- Fields
  IRenderEntryHost* GetHost() const { return m_pHost; }
  std::uint8_t GetPrevLevels() const { return m_nPrevLevels; }
  std::uint8_t GetCurLevels() const { return m_nCurLevels; }
  std::uint8_t GetVariant() const { return m_nVariant; }
  void SetVariant(std::uint8_t variant) { m_nVariant = variant; }
  std::uint8_t GetListSetBits() const { return m_nListSets; }
  void SetListSetBits(std::uint8_t bits) { m_nListSets = bits; }
  std::uint8_t GetSpriteViewKey() const { return m_nSpriteViewKey; }
  void SetSpriteViewKey(std::uint8_t key) { m_nSpriteViewKey = key; }
  std::uint8_t GetViewLayerOverride() const { return m_nViewLayer; }
  void SetViewLayerOverride(std::uint8_t layer) { m_nViewLayer = layer; }
  std::uint8_t GetListMask() const { return m_nListMask; }
  void SetListMask(std::uint8_t mask) { m_nListMask = mask; }
  std::uint8_t GetAmbient() const { return m_nAmbient; }
  void SetAmbient(std::uint8_t ambient) { m_nAmbient = ambient; }
  std::uint8_t GetFlags() const { return m_nFlags; }
  void SetFlagBits(std::uint8_t bits) { m_nFlags |= bits; }
  void ClearFlagBits(std::uint8_t bits) { m_nFlags &= std::uint8_t(~bits); }
  std::uint8_t GetState() const { return m_nState; }
  void SetStateBits(std::uint8_t bits) { m_nState |= bits; }
  void ClearStateBits(std::uint8_t bits) { m_nState &= std::uint8_t(~bits); }
  bool IsInvalid() const { return (m_nState & entrystate::kInvalid) != 0; }
  ZBaseGeom* GetEnvironment() const { return m_pEnvironment; }
  void SetEnvironment(ZBaseGeom* environment) { m_pEnvironment = environment; }
  std::int32_t GetUserValue() const { return m_lUserValue; }
  void SetUserValue(std::int32_t value) { m_lUserValue = value; }
  std::uint32_t GetViewSpaceValue() const { return m_lViewSpace; }
  void SetViewSpaceValue(std::uint32_t value) { m_lViewSpace = value; }
  float GetViewSpaceFloat() const;
  std::uint32_t GetKeyOrTag() const { return m_lKey; }
  void SetKeyOrTag(std::uint32_t value) { m_lKey = value; }

 protected:
  // Replaces the item array by `keep` items of `items` (kept first) and `more` new ones;
  // false on allocation failure (the array is unchanged).
  bool ReplaceItems(ZRenderItem* const* items, int keep, ZRenderItem* const* more, int more_count);
  // Releases the non-dynamic items whose level mask meets `dropped` but not the current
  // levels; the others keep their order.
  void ReleaseDroppedItems(std::uint8_t dropped);
  // Releases the dynamic items; the others keep their order.
  void ReleaseDynamicItems();
  void FreeItemArray();

  IRenderEntryHost* m_pHost;
  std::uint32_t m_lLightLinks[kMaxLightLinks] = {};
  std::int32_t m_nLightLinks = 0;
  float m_fLightWeights[kMaxLightLinks] = {};
  std::uint8_t m_nPrevLevels = 0;
  std::uint8_t m_nCurLevels = 0;
  std::uint8_t m_nVariant = 0;
  std::uint8_t m_nListSets = 0;
  std::uint8_t m_nSpriteViewKey = 0;
  std::uint8_t m_nViewLayer = 0;
  std::uint8_t m_nListMask = 0;
  std::uint8_t m_nAmbient = kAmbientFull;
  std::uint8_t m_nFlags = 0;
  std::uint8_t m_nState = 0;
  std::uint16_t m_nItems = 0;
  std::uint16_t m_nItemCapacity = kInlineItems;
  ZRenderItem** m_ppItems;
  ZRenderItem* m_pInlineItems[kInlineItems] = {};
  ZMatPos m_Transform{};
  ZBaseGeom* m_pEnvironment = nullptr;
  void* m_pInstanceBlock = nullptr;  // skinned entries: the shared pose block
  std::int32_t m_lUserValue = 0;
  std::uint32_t m_lViewSpace = 0;
  std::uint32_t m_lKey = 0;
};

}  // namespace vq
