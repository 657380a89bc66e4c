/*
 * Turns a pass's visible items into render entries and draws finished item lists in batches of one
 * material sub-class. CollectEntries gets an entry per geom from the table, writes it to the
 * caller's array and then appends the geoms attached to it. Geom-less drawings go through
 * FetchKeyedEntry, which reuses live entries by key from the hash that BuildKeyedEntryHash fills,
 * so the hash has to be built before the fetches. Both paths set the collected bit, which keeps an
 * entry through PurgeUncollectedEntries.
 */
#include "engine/drawing/draw/ZRenderDraw.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/drawing/entry/ZRenderEntryLists.h"
#include "engine/drawing/entry/ZVisibleItem.h"
#include "engine/drawing/lighting/ZGatherLights.h"
#include "engine/drawing/lighting/ZStaticShadowSampling.h"
#include "engine/drawing/material/ZRenderMaterialBuffer.h"
#include "engine/drawing/material/ZRenderMaterialInstance.h"
#include "engine/drawing/material/ZRenderMaterialSubClass.h"
#include "engine/drawing/material/ZRenderObject.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/drawing/entry/ZRenderEntryBones.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/lights/ZLIGHT.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"

namespace vq {

ZRenderDraw::ZRenderDraw() = default;

ZRenderDraw::~ZRenderDraw() {
  // Skinned entries belong to their characters and may outlive the draw object.
  for (ZRenderEntryBones* entry : m_BonesEntries) entry->SetDraw(nullptr);
}

// --- Render objects

ZRenderObject* ZRenderDraw::Table::MakeRenderObject(PrimRef prim) {
  const std::uint8_t* header = ResolvePrimRef(prim);
  if (!header || !m_pMaterials) return nullptr;
  const std::uint16_t type = LoadLE16(header + primdata::kType);
  // A sprite prim draws with the first sprite material of its kind.
  const std::uint32_t materialId = type == primdata::kTypeSprite
                                       ? m_pMaterials->FindSpriteMaterial(LoadLE32(header + primdata::sprite::kKind))
                                       : LoadLE16(header + primdata::kMaterialId);
  ZRenderMaterialInstance* material = m_pMaterials->GetMaterial(materialId);
  return material ? material->CreateRenderObject(prim) : nullptr;
}

// Each link of the chain from instance to object to material may be null; both values are then 0.
// The float is the material's rank.
void ZRenderDraw::Table::GetMaterialInfo(const ZRenderObjectInstance* instance, std::uint32_t& renderFlags,
                                        float& textureValue) const {
  const ZRenderObject* object = instance ? instance->GetObject() : nullptr;
  const ZRenderMaterialInstance* material = object ? object->GetMaterial() : nullptr;
  renderFlags = material ? material->GetLayerMask() : 0;
  textureValue = material ? float(material->GetRank()) : 0.0f;
}

void ZRenderDraw::Table::GetDetailThresholds(float& first, float& second) const {
  first = m_pMaterials ? float(m_pMaterials->GetBoundary1()) : 0.0f;
  second = m_pMaterials ? float(m_pMaterials->GetBoundary2()) : 0.0f;
}

const std::uint8_t* ZRenderDraw::Table::GetObjectLodTable() const {
  const ZRender* render = GetCurrentRender();
  return render ? render->GetObjectLodTable() : ZRenderEntryTable::GetObjectLodTable();
}

const std::uint8_t* ZRenderDraw::Table::GetCharacterLodTable() const {
  const ZRender* render = GetCurrentRender();
  return render ? render->GetCharacterLodTable() : ZRenderEntryTable::GetCharacterLodTable();
}

// The lights are gathered into the table's own array and the caller gets a pointer to it, so the
// next call replaces them. The environment counts as an extra light only when its geom is a
// ZLIGHT.
int ZRenderDraw::Table::GatherGeomLights(ZBaseGeom* record, ZBaseGeom* environment, const void*& lights) {
  ZGEOM* geom = environment ? environment->GetGeom() : nullptr;
  ZLIGHT* extra = geom && geom->IsKindOf<ZLIGHT>() ? static_cast<ZLIGHT*>(geom) : nullptr;
  lights = m_Lights;
  return vq::GatherGeomLights(m_Lights, record, extra);
}

ZRenderItem* ZRenderDraw::CreateRenderObjectInstance(std::uint32_t prim, ZRenderEntry* entry, ZBaseGeom* record,
                                                     bool unique) {
  return m_Table.CreateRenderObjectInstance(prim, entry, record, unique);
}

void ZRenderDraw::ReleaseRenderObjectInstance(ZRenderItem* item) { m_Table.ReleaseRenderObjectInstance(item); }

// --- Entries

void ZRenderDraw::ReleaseAllEntries() {
  ZRenderDrawBase::ReleaseAllEntries();
  m_Table.ReleaseAllEntries();
}

void ZRenderDraw::PurgeUncollectedEntries() { m_Table.PurgeUncollectedEntries(); }

ZRenderEntry* ZRenderDraw::GetOrCreateEntry(ZBaseGeom* record, ZRenderEntry* parent) {
  return m_Table.GetOrCreateEntry(record, parent);
}

void ZRenderDraw::RemoveEntryOfGeom(ZBaseGeom* record, bool removeMarks) {
  if (!record) return;
  // Decals go only on request, so a caller can drop the entry and keep the geom's marks.
  if (removeMarks) m_Decals.RemoveGeomDecals(record);
  m_Table.RemoveEntryOfGeom(record);
}

void ZRenderDraw::MarkDecalsChanged(ZBaseGeom* record) {
  if (ZRenderEntry* entry = record ? GetEntryOf(record) : nullptr) entry->SetStateBits(entrystate::kHasDecals);
}

void ZRenderDraw::Shutdown() {
  ZRenderDrawBase::Shutdown();
  m_Decals.ForgetAll();
}

int ZRenderDraw::GetCharacterRecords(ZBaseGeom** out, int capacity) const {
  int count = 0;
  // A result equal to the capacity may mean that more such entries exist, since the walk stops
  // there silently.
  for (std::uint32_t i = 0; i < m_Table.GetEntryCount() && count < capacity; ++i) {
    const ZRenderEntry* entry = m_Table.GetListedEntry(i);
    if (entry->GetFlags() & entryflag::kIKObject) out[count++] = entry->GetBaseGeom();
  }
  return count;
}

// Linked objects cast and other geoms receive, so no geom passes both this test and
// IsShadowReceiver. A caster must also be renderable and have an entry whose stored distance is at
// most kShadowCasterDistance.
bool ZRenderDraw::IsShadowCaster(const ZBaseGeom* record) const {
  const ZRenderEntry* entry = record ? GetEntryOf(record) : nullptr;
  if (!entry || (record->m_Flags & kRecordNoShadow) || !(record->m_Flags & kRecordRenderable)) return false;
  return record->IsKindOf(&ZLNKOBJ::StaticClassEntry()) && entry->GetDistance() <= kShadowCasterDistance;
}

bool ZRenderDraw::IsShadowReceiver(const ZBaseGeom* record) const {
  const ZRenderEntry* entry = record ? GetEntryOf(record) : nullptr;
  if (!entry || (record->m_Flags & kRecordNoShadow)) return false;
  return !record->IsKindOf(&ZLNKOBJ::StaticClassEntry());
}

const float* ZRenderDraw::GetEntryBoneMatrices(const ZBaseGeom* record) const {
  const ZRenderEntry* entry = record ? GetEntryOf(record) : nullptr;
  if (!entry || !(entry->GetFlags() & entryflag::kHasBones)) return nullptr;
  // A whole draw call is filled in just to read one pointer from it. The matrices are not copied,
  // so the pointer is of use only while they stay where they are.
  ZEntryDrawCall call;
  ZLodRequest request;
  entry->FillDrawCall(call, request);
  return call.m_pBoneMatrices;
}

void ZRenderDraw::SetEntryTag(ZBaseGeom* record, std::uint32_t tag) {
  if (ZRenderEntry* entry = record ? GetEntryOf(record) : nullptr) entry->SetKeyOrTag(tag);
}

void ZRenderDraw::GatherLinkedObjectLights(ZBaseGeom* record, void* argument) {
  VQ_ASSERT_MSG(record && record->IsKindOf(&ZLNKOBJ::StaticClassEntry()), "lights gathered for a non-linked object");
  if (ZRenderEntry* entry = GetEntryOf(record)) GatherEntryLights(entry, argument);
}

void ZRenderDraw::MarkRelitEntries() {
  for (std::uint32_t i = 0; i < m_Table.GetEntryCount(); ++i) {
    ZRenderEntry* entry = m_Table.GetListedEntry(i);
    const ZBaseGeom* record = entry->GetBaseGeom();
    if (entry->GetKind() == kRenderEntryGeom && record && (record->m_Flags & kRecordLightingChanged))
      entry->SetFlagBits(entryflag::kItemsChanged | entryflag::kLightingChanged);
  }
}

// --- Keyed entries

bool ZRenderDraw::BuildKeyedEntryHash(ZKeyedEntryHash& hash) const {
  hash.Reset();
  for (std::uint32_t i = 0; i < m_Table.GetEntryCount(); ++i) {
    ZRenderEntry* entry = m_Table.GetListedEntry(i);
    if (!(entry->GetFlags() & entryflag::kKeyed)) continue;
    // Insertion is at the bucket's front, so of two entries with one key the later listed is taken
    // first. When the table is full, the hash keeps what went in before.
    if (!hash.Insert(entry->GetKeyOrTag(), entry)) {
      Log("draw: more than %d keyed entries live; the rest are made anew when drawn\n", ZKeyedEntryHash::kNodes);
      return false;
    }
  }
  return true;
}

ZRenderEntry* ZRenderDraw::GetOrCreateKeyedEntry(std::uint32_t key) { return FetchKeyedEntry(key, false, 0); }

ZRenderEntry* ZRenderDraw::GetOrCreateKeyedEntryWithValue(std::uint32_t key, std::uint32_t value) {
  return FetchKeyedEntry(key, true, value);
}

ZRenderEntry* ZRenderDraw::FetchKeyedEntry(std::uint32_t key, bool withValue, std::uint32_t value) {
  // Take removes the entry from the hash, so a second fetch of the key cannot return the same
  // entry. Without a hash, or on a miss, a new entry is made, and it is not put into the hash
  // here.
  ZRenderEntry* entry = m_pKeyedHash ? m_pKeyedHash->Take(key) : nullptr;
  if (!entry) {
    entry = m_Table.CreateKeyedEntry(key);
    if (!entry) return nullptr;
  } else if (!withValue) {
    VQ_ASSERT_MSG(entry->GetKeyOrTag() == key, "a keyed entry found under another key");
  }
  VQ_ASSERT_MSG(!(entry->GetFlags() & entryflag::kCollected), "a keyed entry fetched twice in one frame");
  VQ_ASSERT_MSG(withValue || entry->GetKind() == kRenderEntrySprite, "a plain keyed fetch of a non-sprite entry");
  // The collected bit keeps the entry through the purge, and the keyed bit lets the next
  // BuildKeyedEntryHash find it again.
  entry->SetFlagBits(entryflag::kCollected | entryflag::kKeyed);
  if (withValue) entry->SetUserValue(std::int32_t(value));
  ZLodRequest frame{};
  entry->PrepareItems(frame);
  return entry;
}

// --- Collection

bool ZRenderDraw::Emit(ZRenderEntry** out, int capacity, int& written, ZRenderEntry* entry) {
  if (written >= capacity) {
    Log("draw: a pass sees more than %d entries; the rest are not drawn\n", capacity);
    return false;
  }
  out[written++] = entry;
  return true;
}

// Items come first, attached geoms after them. With room for two and items of geoms A, B, A, C the
// output is A, B: the second A can only replace the environment, and C is refused. The result is
// the number written.
int ZRenderDraw::CollectEntries(ZRenderEntry** out, int capacity, const ZVisibleItem* const* items, int count,
                                ZRenderEntryLists* lists, ZRenderEntry* parent) {
  int written = 0;
  bool refused = false;
  ZEntryDependents dependents;
  for (int i = 0; i < count; ++i) {
    const ZVisibleItem& item = *items[i];
    ZBaseGeom* record = item.m_pRecord;
    if (record->m_Flags & kRecordCollecting) {
      // The geom is in the output already: a second item only changes its environment.
      ZRenderEntry* entry = GetEntryOf(record);
      if (entry && item.m_pEnvironment) entry->SetEnvironment(item.m_pEnvironment);
      continue;
    }
    ZRenderEntry* entry = GetOrCreateEntry(record, parent);
    if (!entry) continue;
    record->m_Flags |= kRecordCollecting;
    // After one refusal the remaining items still get entries and marks, but Emit is not called
    // again, which keeps its message to one per call.
    if (refused) continue;
    if (!Emit(out, capacity, written, entry)) {
      refused = true;
      continue;
    }
    // The first item to collect the entry places it; an entry that is collected already keeps its
    // transform.
    if (!(entry->GetFlags() & entryflag::kCollected)) {
      entry->SetFlagBits(entryflag::kCollected);
      entry->SetTransform(item.m_mRotation, item.m_vPosition);
    }
    // A static geom never moves: the light regions where it stands are its links for good.
    if (!(entry->GetState() & entrystate::kStaticLinks) && IsStaticLinkEntry(*entry)) {
      // Runs after the transform is set, because the regions are looked up at the entry's
      // position. The state bit below keeps it from running again.
      FillStaticLightLinks(*entry, GetStaticShadowFinder()(record), entry->GetTransform().pos);
      entry->SetStateBits(entrystate::kStaticLinks);
    }
    if (item.m_pEnvironment) entry->SetEnvironment(item.m_pEnvironment);
    entry->AddDependents(dependents);
    if (lists) lists->AddEntry(entry);
  }
  // The marks hold for this call only. One left set would make the next call take the geom for
  // already written and skip it.
  for (int i = 0; i < count; ++i) items[i]->m_pRecord->m_Flags &= ~kRecordCollecting;
  if (dependents.m_nRefused > 0)
    Log("draw: more than %d attached geoms in one pass; the rest are not drawn\n", ZEntryDependents::kCapacity);

  // Attached geoms are added only when no item was refused. AddDependents is not called for them,
  // so the list does not grow while it is walked.
  for (int i = 0; i < dependents.m_nCount && !refused; ++i) {
    const ZEntryDependents::Pair& pair = dependents.m_Pairs[i];
    ZRenderEntry* entry = GetOrCreateEntry(pair.m_pRecord, parent);
    if (!entry) continue;
    if (!Emit(out, capacity, written, entry)) break;
    entry->SetFlagBits(entryflag::kCollected);
    ZRenderEntry* source = pair.m_pSource;
    VQ_ASSERT_MSG(source->GetKind() == kRenderEntryGeom, "an attached geom derived from a non-geom entry");
    if (source->GetEnvironment()) entry->SetEnvironment(source->GetEnvironment());
    // An attached geom stands where its source stands, except a deformer, whose transform is left
    // alone here.
    if (entry->GetKind() != kRenderEntryDeformer) {
      entry->SetTransform(source->GetTransform().rot, source->GetTransform().pos);
      if (auto* geom = dynamic_cast<ZRenderEntryGeom*>(entry)) geom->SetOwnerRecord(source->GetBaseGeom());
    }
    if (lists) lists->AddEntry(entry);
  }
  return written;
}

// --- Drawing

void ZRenderDraw::DrawBatches(ZRenderObjectInstance* const* items, int count, int layer, std::uint32_t argument,
                              ZMaterialDrawContext& context) {
  auto materialOf = [](const ZRenderObjectInstance* item) -> ZRenderMaterialInstance* {
    const ZRenderObject* object = item ? item->GetObject() : nullptr;
    return object ? object->GetMaterial() : nullptr;
  };
  int start = 0;
  // Items of one sub-class should be adjacent, as ZDrawItemSorter leaves them, or the layer is
  // begun again for each stretch. Materials A, A, B of one sub-class and C of another make two
  // groups; the first draws a run of two and a run of one in each pass.
  while (start < count) {
    ZRenderMaterialInstance* first = materialOf(items[start]);
    if (!first) {
      // An item without a material has nothing to draw with.
      ++start;
      continue;
    }
    ZRenderMaterialSubClass* subClass = first->GetSubClass();
    // The group: the items of this sub-class from start on.
    int end = start + 1;
    // An item without a material also ends the group; the outer loop then steps over it.
    while (end < count) {
      const ZRenderMaterialInstance* material = materialOf(items[end]);
      if (!material || material->GetSubClass() != subClass) break;
      ++end;
    }
    const int passes = subClass->BeginLayer(layer, argument);
    for (int pass = 0; pass < passes; ++pass) {
      subClass->BeginPass(pass, argument);
      int run = start;
      // The index goes up to end itself so that the last run is drawn too; the test i < end comes
      // first, so items[end] is not read.
      for (int i = start + 1; i <= end; ++i) {
        if (i < end && materialOf(items[i]) == materialOf(items[run])) continue;
        ZRenderMaterialInstance* material = materialOf(items[run]);
        material->ApplyMaterialBinders(context);
        material->DrawObjects(items + run, i - run, context);
        material->InstanceHook();
        run = i;
      }
      subClass->EndPass();
    }
    subClass->EndLayer();
    start = end;
  }
}

}  // namespace vq
