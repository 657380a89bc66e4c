/*
 * Holds the draw items of one entry and picks those that match a pass. Items are handles obtained
 * from the host; they sit in a small inline array until they outgrow it, then in a heap array, and
 * each removal gives the handle back to the host. Levels used during a frame gather in the current
 * mask, which the end of the frame compares with the previous one to drop items no longer needed.
 * The base versions of the preparing, updating and rendering calls do nothing, so derived entries
 * supply that behaviour.
 */
#include "engine/drawing/entry/ZRenderEntry.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/basic/ZAssert.h"
#include "engine/drawing/entry/IRenderEntryHost.h"
#include "engine/drawing/entry/ZRenderEntryGeom.h"
#include "engine/drawing/material/ZRenderObject.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"

namespace vq {

ZRenderEntry::ZRenderEntry(const ZRenderEntryRequest& request) : m_pHost(request.m_pHost), m_ppItems(m_pInlineItems) {}

// The entry must have left every list set first. Items go back to the host before the array that
// lists them is freed.
ZRenderEntry::~ZRenderEntry() {
  VQ_ASSERT_MSG(m_nListSets == 0, "a render entry destroyed while it is still in an entry list set");
  m_nListMask = 0;
  ReleaseAllItems();
  FreeItemArray();
}

void ZRenderEntry::PrepareItems(ZLodRequest& request) { (void)request; }

void ZRenderEntry::Update() {}

void ZRenderEntry::RebuildItems() {}

void ZRenderEntry::Render(ZRenderCommandList* commands, ZRenderEntry* requesting, ZViewSpace* viewSpace, IView* view,
                          ZRenderPassContext* context) {
  (void)commands, (void)requesting, (void)viewSpace, (void)view, (void)context;
}

std::uint32_t ZRenderEntry::GetInstanceCount(std::uint32_t argument) const {
  (void)argument;
  return 1;
}

void ZRenderEntry::FillDrawCall(ZEntryDrawCall& call, const ZLodRequest& request) const {
  (void)request;
  call.m_Transform = m_Transform;
}

// Closes the frame: clears the per-frame flags, the changed-transform mark and the environment,
// then moves the current levels to the previous ones. The release has to come before that move
// because it still reads the current mask.
void ZRenderEntry::EndFrame() {
  m_nFlags &= std::uint8_t(~entryflag::kFrameBits);
  m_nState &= std::uint8_t(~entrystate::kTransformChanged);
  m_pEnvironment = nullptr;
  // Levels used last frame but not in this one: previous 3 and current 2 give 1.
  const std::uint8_t dropped = std::uint8_t(m_nPrevLevels & ~m_nCurLevels);
  if (dropped != 0) ReleaseDroppedItems(dropped);
  m_nPrevLevels = m_nCurLevels;
  m_nCurLevels = 0;
}

// Level choice and preparation come first because the tests below depend on the request's level
// mask and on the items they leave. Returns how many items were written, at most the capacity.
int ZRenderEntry::CollectItems(ZRenderItem** out, int capacity, ZLodRequest& request) {
  ComputeLod(request);
  PrepareItems(request);
  if ((m_nCurLevels & request.m_lLevelMask) == 0) return 0;
  const std::uint32_t hidden = GetHiddenBoneMask();
  ZBaseGeom* record = GetBaseGeom();
  ZGEOM* geom = record ? record->GetGeom() : nullptr;
  const bool perItem = (m_nState & entrystate::kPerItemQuery) != 0;
  int n = 0;
  for (int i = 0; i < m_nItems; ++i) {
    ZRenderItem* item = m_ppItems[i];
    if ((item->m_lExclusion & hidden) != 0) continue;
    // In this mode the geom decides per item, and a true answer means skip. Without a geom the
    // item is taken with no level test at all.
    if (perItem) {
      if (geom) {
        const bool skip = request.m_nQuerySelector != 0
                              ? geom->RenderQuery59(item->m_nLodMask)
                              : geom->RenderQuery58(item->m_nLodMask, request.m_nQueryArgument);
        if (skip) continue;
      }
    } else if ((item->m_nLodMask & request.m_lLevelMask) == 0) {
      continue;
    }
    if (n >= capacity) break;  // the caller sized the array too small: the rest is not drawn
    out[n++] = item;
  }
  return n;
}

std::uint32_t ZRenderEntry::GetMeshBoneMask(PrimRef mesh) const {
  (void)mesh;
  return 0;
}

// Default for entries without levels of detail: distance 0 and level bit 1, so only items carrying
// that bit match.
void ZRenderEntry::ComputeLod(ZLodRequest& request) const {
  request.m_lViewLayerOverride = 0;
  request.m_fDistance = 0.0f;
  request.m_lLevelMask = 1;
}

void ZRenderEntry::AddDependents(ZEntryDependents& pairs) { (void)pairs; }

// Returns a single bit so that callers can test it against a mask of wanted classes. Limits are
// inclusive: with thresholds 10 and 20, 10 gives 1, 20 gives 2 and 21 gives 4.
std::uint8_t ZRenderEntry::DetailClass(float value, float first, float second) {
  if (value <= first) return 1;
  if (value <= second) return 2;
  return 4;
}

// Maps the byte to a brightness between 0.15 and 1: 0 gives 0.15, 127 gives 0.575 and 254 gives 1.
// The full value scales to 1.85 and is cut to 1.
float ZRenderEntry::AmbientValue(std::uint8_t ambient) {
  const float scale = ambient == kAmbientFull ? 2.0f : float(ambient) * (1.0f / 254.0f);
  return std::min(1.0f, scale * 0.85f + 0.15f);
}

// Reads the stored bits as a float without converting the number; copying the bytes avoids an
// aliasing violation.
float ZRenderEntry::GetViewSpaceFloat() const {
  float f;
  std::memcpy(&f, &m_lViewSpace, sizeof f);
  return f;
}

// Fills the holder fields of a handle whose instance is already set. Without a host, the material
// flags and thresholds stay 0 and the detail class is 1.
void ZRenderEntry::InitDrawItem(ZRenderItem* item, std::uint8_t levelMask, std::uint8_t layerMask,
                                std::uint8_t dynamic, std::uint32_t exclusion) const {
  item->m_nLodMask = levelMask;
  item->m_nLayerMask = m_nViewLayer != 0 ? m_nViewLayer : layerMask;
  std::uint32_t flags = 0;
  float texture = 0.0f;
  float first = 0.0f, second = 0.0f;
  if (m_pHost) {
    m_pHost->GetMaterialInfo(item->m_pInstance, flags, texture);
    m_pHost->GetDetailThresholds(first, second);
  }
  item->m_nDetail = DetailClass(texture, first, second);
  item->m_nDynamic = dynamic;
  item->m_lExclusion = exclusion;
  const ZBaseGeom* record = GetBaseGeom();
  const std::uint32_t recordFlags = record ? record->GetFlags() : 0;
  // The record can only take material flags away, never add them. An entry with no record reads as
  // flags 0 and loses both bits.
  if ((recordFlags & entryrecord::kRenderable) == 0) flags &= ~4u;
  if ((recordFlags & entryrecord::kItemFlag3) == 0) flags &= ~8u;
  item->m_lFlags = flags;
}

void ZRenderEntry::FreeItemArray() {
  if (m_ppItems != m_pInlineItems) delete[] m_ppItems;
  m_ppItems = m_pInlineItems;
  m_nItemCapacity = kInlineItems;
}

// Builds the new list completely before touching the old one, so a false return leaves the entry
// unchanged. It fails above 65,535 items, the limit of the 16-bit count, or when memory runs out.
// Handles left out of the new list are not released here.
bool ZRenderEntry::ReplaceItems(ZRenderItem* const* items, int keep, ZRenderItem* const* more, int moreCount) {
  const int total = keep + moreCount;
  if (total > 0xFFFF) return false;
  ZRenderItem* inlineCopy[kInlineItems];
  ZRenderItem** target;
  bool heap = false;
  if (total <= kInlineItems) {
    target = inlineCopy;
  } else {
    target = new (std::nothrow) ZRenderItem*[std::size_t(total)];
    if (!target) return false;
    heap = true;
  }
  // `items` may be the current array: copy before it is freed.
  for (int i = 0; i < keep; ++i) target[i] = items[i];
  for (int i = 0; i < moreCount; ++i) target[keep + i] = more[i];
  // Resets the pointer and capacity to the inline array, which is why the heap case sets both
  // again afterwards.
  FreeItemArray();
  if (heap) {
    m_ppItems = target;
    m_nItemCapacity = std::uint16_t(total);
  } else {
    for (int i = 0; i < total; ++i) m_pInlineItems[i] = inlineCopy[i];
  }
  m_nItems = std::uint16_t(total);
  return true;
}

// Takes over the handles whether it succeeds or not: on failure they have already gone back to the
// host, so the caller must not release or use them.
bool ZRenderEntry::AppendItems(ZRenderItem* const* items, int n) {
  for (int i = 0; i < n; ++i) VQ_ASSERT_MSG(items[i] != nullptr, "a null draw item appended");
  if (n <= 0) return true;
  if (m_nItems + n <= m_nItemCapacity) {
    for (int i = 0; i < n; ++i) m_ppItems[m_nItems + i] = items[i];
    m_nItems = std::uint16_t(m_nItems + n);
    return true;
  }
  // Grows to exactly the new total with no spare room, so adding items one at a time beyond the
  // capacity reallocates on each call.
  if (ReplaceItems(m_ppItems, m_nItems, items, n)) return true;
  for (int i = 0; i < n; ++i)
    if (m_pHost) m_pHost->ReleaseRenderObjectInstance(items[i]);
  return false;
}

void ZRenderEntry::ReleaseAllItems() {
  for (int i = 0; i < m_nItems; ++i)
    if (m_pHost) m_pHost->ReleaseRenderObjectInstance(m_ppItems[i]);
  m_nItems = 0;
}

void ZRenderEntry::ReleaseDroppedItems(std::uint8_t dropped) {
  int kept = 0;
  for (int i = 0; i < m_nItems; ++i) {
    ZRenderItem* item = m_ppItems[i];
    // An item goes only if it served a dropped level, serves no level still in use and is not
    // dynamic. With dropped 1 and current 2, an item of mask 1 is released and one of mask 3
    // stays.
    if ((item->m_nLodMask & dropped) != 0 && (item->m_nLodMask & m_nCurLevels) == 0 && item->m_nDynamic == 0) {
      if (m_pHost) m_pHost->ReleaseRenderObjectInstance(item);
      continue;
    }
    m_ppItems[kept++] = item;
  }
  m_nItems = std::uint16_t(kept);
}

// Removes the items that the level-based release leaves alone. Kept items slide down in place and
// hold their order; the array does not shrink.
void ZRenderEntry::ReleaseDynamicItems() {
  int kept = 0;
  for (int i = 0; i < m_nItems; ++i) {
    ZRenderItem* item = m_ppItems[i];
    if (item->m_nDynamic != 0) {
      if (m_pHost) m_pHost->ReleaseRenderObjectInstance(item);
      continue;
    }
    m_ppItems[kept++] = item;
  }
  m_nItems = std::uint16_t(kept);
}

void ZRenderEntry::SetItemSortGroup(std::uint16_t value) {
  for (int i = 0; i < m_nItems; ++i)
    if (m_ppItems[i]->m_pInstance) m_ppItems[i]->m_pInstance->SetSortGroup(value);
}

// Appends the instances of items that pass the flag, detail, hidden-bone, layer and level tests.
// It relies on levels set earlier in the frame and, unlike the collecting call, does not compute
// or prepare anything.
void ZRenderEntry::AppendMatchingItems(ZDrawItemList& out, std::uint32_t levelMask, std::uint32_t flagMask,
                                       std::uint32_t layerMask, std::uint32_t detailMask,
                                       std::uint32_t queryArgument) const {
  if ((m_nCurLevels & levelMask) == 0) return;
  const std::uint32_t hidden = GetHiddenBoneMask();
  const bool perItem = (m_nState & entrystate::kPerItemQuery) != 0;
  ZBaseGeom* record = GetBaseGeom();
  ZGEOM* geom = record ? record->GetGeom() : nullptr;
  for (int i = 0; i < m_nItems; ++i) {
    const ZRenderItem* item = m_ppItems[i];
    if ((item->m_lFlags & flagMask) == 0) continue;
    if ((item->m_nDetail & detailMask) == 0) continue;
    if ((item->m_lExclusion & hidden) != 0) continue;
    // The entry's own layer, when set, replaces the item's. It is read again here, so a change
    // made after the item was initialised still counts.
    const std::uint32_t layers = m_nViewLayer != 0 ? m_nViewLayer : item->m_nLayerMask;
    if ((layerMask & layers) == 0) continue;
    if (!perItem) {
      if ((item->m_nLodMask & levelMask) == 0) continue;
    } else if (geom) {
      const bool veto = (layerMask & 8u) != 0 ? geom->RenderQuery59(item->m_nLodMask)
                                               : geom->RenderQuery58(item->m_nLodMask, queryArgument);
      if (veto) continue;
    }
    out.Append(item->m_pInstance);
  }
}

// Equal ranks fall back to the serial, because std::sort does not keep the order of equal
// elements.
void ZRenderEntry::SortDrawItems(ZRenderObjectInstance** items, int count) {
  std::sort(items, items + count, [](const ZRenderObjectInstance* a, const ZRenderObjectInstance* b) {
    if (a->GetRank() != b->GetRank()) return a->GetRank() < b->GetRank();
    return a->GetSerial() < b->GetSerial();
  });
}

// Compares bytes, not values, so 0.0 against -0.0 counts as a change. The mark is only ever set
// here and lasts until the end of the frame, even if a later call restores the old transform.
void ZRenderEntry::SetTransform(const ZMat3& rotation, const ZVec3& position) {
  ZMatPos next{rotation, position};
  if (std::memcmp(&next, &m_Transform, sizeof next) != 0) m_nState |= entrystate::kTransformChanged;
  m_Transform = next;
}

bool ZRenderEntry::AddLightLink(std::uint32_t key, float weight) {
  if (m_nLightLinks >= kMaxLightLinks) return false;
  m_lLightLinks[m_nLightLinks] = key;
  m_fLightWeights[m_nLightLinks] = weight;
  ++m_nLightLinks;
  return true;
}

void ZRenderEntry::CompactLightLinks() {
  int kept = 0;
  for (int i = 0; i < m_nLightLinks; ++i) {
    if (m_fLightWeights[i] == 0.0f) continue;
    m_lLightLinks[kept] = m_lLightLinks[i];
    m_fLightWeights[kept] = m_fLightWeights[i];
    ++kept;
  }
  m_nLightLinks = kept;
}

}  // namespace vq
