#include "engine/drawing/draw/ZRenderDraw.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/drawing/draw/IRenderObjectMaterials.h"
#include "engine/drawing/material/ZRenderMaterialInstance.h"
#include "engine/drawing/material/ZRenderMaterialSubClass.h"
#include "engine/drawing/material/ZRenderObject.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimRefs.h"

namespace vq {

ZRenderDraw::ZRenderDraw() = default;

ZRenderDraw::~ZRenderDraw() {
  ReleaseAllEntries();
}

void ZRenderDraw::Init() { ZRenderDrawBase::Init(); }

void ZRenderDraw::Shutdown() { ZRenderDrawBase::Shutdown(); }

void ZRenderDraw::DeletePendingInstances() {
  for (int i = 0; i < m_iPendingCount; ++i) {
    delete m_pPending[i];
    m_pPending[i] = nullptr;
  }
  m_iPendingCount = 0;
}

ZRenderHandle* ZRenderDraw::CreateRenderObjectInstance(const std::uint32_t* prim, std::uint32_t value,
                                                       ZRenderEntry* argument, bool unique) {
  if (!prim) return nullptr;
  const PrimRef ref = *prim;
  ZRenderObject* object = nullptr;
  bool made = false;
  if (!unique) {
    auto found = m_RenderObjects.find(ref);
    if (found != m_RenderObjects.end()) object = found->second;
  }
  if (!object) {
    const std::uint8_t* header = ResolvePrimRef(ref);
    if (!header || !m_pMaterials) return nullptr;
    const std::uint16_t type = LoadLE16(header + primdata::kType);
    const std::uint16_t materialId = type == primdata::kTypeSprite ? m_pMaterials->FindSpriteMaterial(header)
                                                                    : LoadLE16(header + primdata::kMaterialId);
    ZRenderMaterialInstance* material = m_pMaterials->GetMaterial(materialId);
    if (!material) return nullptr;
    object = material->CreateRenderObject(ref);
    if (!object) return nullptr;
    made = true;
    if (unique)
      object->SetFlags(object->GetFlags() | ZRenderObject::kReleaseWhenUnreferenced);
    else
      m_RenderObjects.emplace(ref, object);
  }
  ZRenderObjectInstance* instance = object->CreateInstance(value);
  if (!instance) {
    // A unique object no instance holds would never be deleted; a shared one goes at the purge.
    if (made && unique) delete object;
    return nullptr;
  }
  instance->SetEntry(argument);
  ZRenderHandle* handle = m_Handles.Take(instance);
  if (!handle) {
    Log("render objects: all %d instance handles are in use; an instance is left out", ZRenderHandlePool::kRecords);
    delete instance;
    return nullptr;
  }
  return handle;
}

int ZRenderDraw::ReleaseRenderObjectInstance(ZRenderHandle* handle) {
  if (m_iPendingCount == kMaxPendingDeletes) {
    BeforeInstanceDeletes();
    DeletePendingInstances();
  }
  m_pPending[m_iPendingCount++] = handle->instance;
  return m_Handles.Give(handle);
}

void ZRenderDraw::DrawBatches(ZRenderObjectInstance* const* items, int count, int layer, std::uint32_t argument,
                              ZMaterialDrawContext& context) {
  auto materialOf = [](const ZRenderObjectInstance* item) -> ZRenderMaterialInstance* {
    const ZRenderObject* object = item ? item->GetObject() : nullptr;
    return object ? object->GetMaterial() : nullptr;
  };
  int start = 0;
  while (start < count) {
    ZRenderMaterialInstance* first = materialOf(items[start]);
    ZRenderMaterialSubClass* subClass = first ? first->GetSubClass() : nullptr;
    VQ_ASSERT_MSG(subClass != nullptr, "a draw item without a material");
    auto belongs = [&](int i) {
      ZRenderMaterialInstance* material = materialOf(items[i]);
      return material && material->GetSubClass() == subClass;
    };
    const int passes = subClass->BeginLayer(layer, argument);
    int end = start + 1;
    while (end < count && belongs(end)) ++end;
    for (int pass = 0; pass < passes; ++pass) {
      subClass->BeginPass(pass, argument);
      int run = start;
      for (int i = start + 1; i <= end; ++i) {
        if (i < end && materialOf(items[i]) == materialOf(items[run])) continue;
        ZRenderMaterialInstance* material = materialOf(items[run]);
        material->ApplyMaterialBinders(argument);
        material->DrawObjects(const_cast<ZRenderObjectInstance**>(items + run), i - run, context);
        material->InstanceHook();
        run = i;
      }
      subClass->EndPass();
    }
    subClass->EndLayer();
    start = end;
  }
}

// --- render entries: the entry interface lands separately

void ZRenderDraw::ReleaseAllEntries() {
  BeforeInstanceDeletes();
  ZRenderDrawBase::ReleaseAllEntries();
  DeletePendingInstances();
  for (auto& [prim, object] : m_RenderObjects) delete object;
  m_RenderObjects.clear();
}

int ZRenderDraw::GetCharacterRecords(ZBaseGeom** out, int capacity) const {
  (void)out, (void)capacity;
  return 0;
}
void ZRenderDraw::RemoveEntryOfGeom(ZBaseGeom* record, bool removeMarks) { (void)record, (void)removeMarks; }
bool ZRenderDraw::IsShadowCaster(const ZBaseGeom* record) const {
  (void)record;
  return false;
}
const float* ZRenderDraw::GetEntryBoneMatrices(const ZBaseGeom* record) const {
  (void)record;
  return nullptr;
}
bool ZRenderDraw::IsShadowReceiver(const ZBaseGeom* record) const {
  (void)record;
  return false;
}
void ZRenderDraw::SetEntryTag(ZBaseGeom* record, std::uint32_t tag) { (void)record, (void)tag; }
void ZRenderDraw::PurgeUncollectedEntries() {
  DeletePendingInstances();
  for (auto it = m_RenderObjects.begin(); it != m_RenderObjects.end();) {
    if (it->second->GetRefCount() == 0) {
      delete it->second;
      it = m_RenderObjects.erase(it);
    } else {
      ++it;
    }
  }
}
ZRenderEntry* ZRenderDraw::GetOrCreateEntry(ZBaseGeom* record, ZRenderEntry* parent) {
  (void)record, (void)parent;
  return nullptr;
}
ZRenderEntry* ZRenderDraw::GetOrCreateKeyedEntry(std::uint32_t key) { return FetchKeyedEntry(key, false, 0); }
ZRenderEntry* ZRenderDraw::GetOrCreateKeyedEntryWithValue(std::uint32_t key, std::uint32_t value) {
  return FetchKeyedEntry(key, true, value);
}
ZRenderEntry* ZRenderDraw::FetchKeyedEntry(std::uint32_t key, bool withValue, std::uint32_t value) {
  (void)key, (void)withValue, (void)value;
  return nullptr;
}
int ZRenderDraw::CollectEntries(ZRenderEntry** out, int capacity, const ZVisibleItem* const* items, int count,
                                ZRenderEntryLists* lists, ZRenderEntry* parent) {
  (void)out, (void)capacity, (void)items, (void)count, (void)lists, (void)parent;
  return 0;
}
void ZRenderDraw::MarkRelitEntries() {}
void ZRenderDraw::UpdateLightLinks(ZRenderEntryLists* lists) { (void)lists; }
bool ZRenderDraw::BuildKeyedEntryHash(ZKeyedEntryHash& hash) const {
  hash.Reset();
  return true;
}
void ZRenderDraw::AppendEntry(ZRenderEntry* entry) { (void)entry; }
ZRenderEntry* ZRenderDraw::EntryOf(const ZBaseGeom* record) const {
  (void)record;
  return nullptr;
}

}  // namespace vq
