/*
 * Turns a block of material data into ranked material instances and answers queries about them.
 * SetData copies the block; Build then reads the table, makes the classes, lets them make the
 * materials and ranks the result, each step using the one before. Classes and instances point into
 * the block, so Unload has to run before the block is replaced or freed. Failures gather in
 * m_Issues and leave the slot null, which the queries check for.
 */
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialBufferD3D.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "common/basic/ZAssert.h"
#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZFactoryRegistry.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialClassD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialInstanceD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialResourceD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialSubClassD3D.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZRenderMaterialClassStandardD3D.h"
#include "engine/drawing/material/ZMaterialKeys.h"

namespace vq {

using namespace material_key;

ZRenderMaterialBufferD3D::ZRenderMaterialBufferD3D() { LinkBuiltInMaterialClasses(); }

ZRenderMaterialBufferD3D::~ZRenderMaterialBufferD3D() {
  Unload();
  Release();
}

const std::uint8_t* ZRenderMaterialBufferD3D::Resolve(std::uint32_t offset) const { return m_Data.Resolve(offset); }

// `data` must not point into the block held so far: Release frees that one before the copy. m_Data
// takes its pointer last, once the storage no longer moves.
void ZRenderMaterialBufferD3D::SetData(const std::uint8_t* data, std::uint32_t size, std::uint32_t capacity) {
  Unload();
  Release();
  m_Block.reserve(std::max(size, capacity));
  m_Block.assign(data, data + size);
  m_Data = ZRenderMaterialData(m_Block.data(), size);
}

void ZRenderMaterialBufferD3D::Release() {
  // The materials point into the block.
  Unload();
  std::vector<std::uint8_t>().swap(m_Block);
  m_Data = ZRenderMaterialData(nullptr, 0);
  m_Issues.clear();
}

// A second call without an Unload between does no work and repeats the first result from the kept
// m_Issues.
bool ZRenderMaterialBufferD3D::Build() {
  if (m_Block.empty() || m_bBuilt) return m_Issues.empty();
  m_Issues.clear();
  // Set before the read, so a refused table also counts as built: later calls return false from
  // its issue, and Unload clears the state.
  m_bBuilt = true;
  std::string refused;
  if (!m_Table.Read(m_Block.data(), m_Data.Size(), refused)) {
    m_Issues.push_back({false, 0, refused});
    return false;
  }
  for (const ZMaterialTableD3D::Issue& issue : m_Table.Issues())
    m_Issues.push_back({issue.isClass, issue.slot, issue.error});
  BuildClasses();
  BuildMaterials();
  Rank();
  return m_Issues.empty();
}

// One run collects an issue for each class that fails. A class enters m_pClasses only after Setup
// succeeds; until then `created` destroys it on `continue`.
bool ZRenderMaterialBufferD3D::BuildClasses() {
  const ZFactoryRegistry& registry = GetMaterialFactoryRegistry();
  for (const ZMaterialTableD3D::Class& c : m_Table.Classes()) {
    const ZMaterialClassRegistration* registration = registry.Find(c.name.c_str());
    if (!registration) {
      m_Issues.push_back({true, c.index, "\"" + c.name + "\" is not a registered material class"});
      continue;
    }
    std::unique_ptr<ZRenderMaterialClassD3D> created(registration->create(*registration));
    if (!created) {
      m_Issues.push_back({true, c.index, "material class \"" + c.name + "\" could not be made"});
      continue;
    }
    std::string error;
    if (!created->Setup(ZRenderMaterialParam(&m_Data, c.root), c.index, m_pResource, error)) {
      m_Issues.push_back({true, c.index, error});
      continue;
    }
    m_pClasses[c.index] = std::move(created);
  }
  m_nClassCount = m_Table.ClassEntries();
  return true;
}

void ZRenderMaterialBufferD3D::BuildMaterials() {
  const std::uint32_t n = m_Table.MaterialEntries();
  for (const ZMaterialTableD3D::Material& m : m_Table.Materials()) {
    // Null covers an index outside 1 to kMaxClasses as well as a class that failed, so one refused
    // class gives an issue for each material that names it.
    ZRenderMaterialClassD3D* owner = GetClass(m.classIndex);
    if (!owner) {
      m_Issues.push_back({false, m.id, "its class " + std::to_string(m.classIndex) + " was refused"});
      continue;
    }
    ZRenderMaterialRecord record;
    record.id = std::uint16_t(m.id);
    record.offset = m.offset;
    record.classIndex = m.classIndex;
    record.value = m.value;
    record.sortKey = m.sortKey;
    record.objectType = m.objectType;
    record.subType = m.subType;
    record.surface = m.surface;
    record.root = ZRenderMaterialParam(&m_Data, m.root);
    std::string error;
    ZRenderMaterialInstance* made = owner->CreateMaterial(record, error);
    // The pointer comes from new and is owned here, so it is deleted when an error comes with it.
    // Null without an error means nothing fits: the slot stays empty and no issue is added.
    if (!error.empty()) {
      delete made;
      m_Issues.push_back({false, m.id, error});
    } else if (made) {
      auto* instance = dynamic_cast<ZRenderMaterialInstanceD3D*>(made);
      VQ_ASSERT_MSG(instance, "a material class made an instance of another renderer");
      m_pMaterials[m.id].reset(instance);
    }
    // Runs for failed and unfitted materials too, but not for those whose class was refused. With
    // n = 200, id 100 reports 0.25 + 0.1 * 0.5 = 0.30.
    if (m_Progress) m_Progress(0.25f + 0.1f * float(m.id) / float(n));
  }
  m_nMaterialCount = n;
}

void ZRenderMaterialBufferD3D::Rank() {
  m_Ranked.clear();
  for (std::uint32_t id = 1; id <= kMaxMaterials; ++id)
    if (m_pMaterials[id]) m_Ranked.push_back(m_pMaterials[id].get());
  // Equal keys may take either order; the id keeps the order the same from run to run.
  auto key = [](const ZRenderMaterialInstanceD3D* m) {
    return std::make_tuple(m->GetMaterialRecord().sortKey, m->GetMaterialRecord().classIndex,
                           m->GetSubClass()->GetIndex(), m->GetId());
  };
  std::sort(m_Ranked.begin(), m_Ranked.end(), [&](auto* a, auto* b) { return key(a) < key(b); });
  // Ranks ascend with the sort key, so the last write to each boundary is the highest rank that
  // qualifies. Keys 10, 15, 40, 95, 120 get ranks 0 to 4, giving boundary 1 = 1 and boundary 2 =
  // 3.
  m_lBoundary1 = m_lBoundary2 = 0;
  for (std::uint32_t rank = 0; rank < m_Ranked.size(); ++rank) {
    m_Ranked[rank]->SetRank(std::uint16_t(rank));
    const std::uint32_t sortKey = m_Ranked[rank]->GetMaterialRecord().sortKey;
    if (sortKey <= kGroup1SortKey) m_lBoundary1 = rank;
    if (sortKey <= kGroup2SortKey) m_lBoundary2 = rank;
  }
}

// The raw pointers in m_Ranked go first, then the instances, which refer to sub-classes, then the
// classes that own those, and last the resource's layers. Block, table and issues stay, so Build
// can start again from the same data.
void ZRenderMaterialBufferD3D::Unload() {
  if (!m_bBuilt) return;
  m_Ranked.clear();
  for (auto& material : m_pMaterials) material.reset();
  for (auto& c : m_pClasses) c.reset();
  if (m_pResource) m_pResource->ReleaseAll();
  m_nClassCount = m_nMaterialCount = 0;
  m_lBoundary1 = m_lBoundary2 = 0;
  m_bBuilt = false;
}

ZRenderMaterialClassD3D* ZRenderMaterialBufferD3D::GetClass(std::uint32_t index) const {
  return index >= 1 && index <= kMaxClasses ? m_pClasses[index].get() : nullptr;
}

ZRenderMaterialInstanceD3D* ZRenderMaterialBufferD3D::GetMaterialD3D(std::uint32_t id) const {
  return id <= kMaxMaterials ? m_pMaterials[id].get() : nullptr;
}

ZRenderMaterialInstance* ZRenderMaterialBufferD3D::GetMaterial(std::uint32_t id) const { return GetMaterialD3D(id); }

std::uint32_t ZRenderMaterialBufferD3D::FindSpriteMaterial(std::uint32_t subType) const {
  for (std::uint32_t id = 1; id <= kMaxMaterials; ++id) {
    const ZRenderMaterialInstanceD3D* m = m_pMaterials[id].get();
    if (m && m->GetSubClass()->GetObjectType() == ZRenderMaterialRecord::kObjectSprites &&
        m->GetSubClass()->GetSubType() == subType)
      return id;
  }
  return 0;
}

// Takes the first texture binder of that name, layer by layer, skipping layers without passes. The
// result 0 covers an unknown material, a null name and no match alike.
std::uint32_t ZRenderMaterialBufferD3D::FindTextureBinderValue(std::uint32_t id, const char* name) const {
  const ZRenderMaterialInstanceD3D* m = GetMaterialD3D(id);
  if (!m || !name) return 0;
  const ZRenderMaterialSubClass* sub = m->GetSubClass();
  for (int layer = 0; layer < ZRenderMaterialSubClass::kLayers; ++layer) {
    const ZRenderMaterialLayer* l = sub->GetLayer(layer);
    const ZRenderBinderListPair* pair = m->GetBinderPair(layer);
    if (!l || !pair || l->GetPassCount() == 0) continue;
    for (std::uint32_t i = 0; i < pair->material.Count(); ++i) {
      const ZRenderBinder* binder = pair->material.Get(i);
      if (binder->GetKind() != ZRenderBinder::kTexture || !binder->HasName(name)) continue;
      if (const auto* texture = dynamic_cast<const ZRenderBinderTexture*>(binder)) return texture->GetValue();
    }
  }
  return 0;
}

// Reads the material's parameter lists instead of its built binders. Ids come out in list order
// with duplicates kept, and the scan stops at `capacity` without telling that more were left.
int ZRenderMaterialBufferD3D::GetTextureIds(std::uint32_t id, std::int32_t* out, int capacity) const {
  const ZRenderMaterialInstanceD3D* m = GetMaterialD3D(id);
  if (!m) return 0;
  const ZRenderMaterialParam& root = m->GetRootParam();
  int count = 0;
  for (std::uint32_t i = 0; i < root.GetCount() && count < capacity; ++i) {
    const ZRenderMaterialParam bind = root.GetItem(i);
    if (bind.GetName() != kBIND) continue;
    for (std::uint32_t j = 0; j < bind.GetCount() && count < capacity; ++j) {
      const ZRenderMaterialParam def = bind.GetItem(j);
      ZRenderMaterialParam item;
      std::uint32_t enabled = 0, texture = 0;
      if (def.GetName() != kTEXT || !def.FindListItem(kENAB, item) || !item.GetUInt(0, enabled) || !enabled)
        continue;
      if (def.FindListItem(kTXID, item) && item.GetUInt(0, texture)) out[count++] = std::int32_t(texture);
    }
  }
  return count;
}

int ZRenderMaterialBufferD3D::GetMaxAnimationFrames(std::uint32_t id) const {
  std::int32_t ids[kMaxAnimationTextures];
  const int count = GetTextureIds(id, ids, kMaxAnimationTextures);
  ZTextureManagerD3D* textures = m_pTextures;
  if (!textures) return 0;
  int most = 0;
  for (int i = 0; i < count; ++i) {
    // The cast in GetTextureIds can turn a large uint32 into a negative id, which this test drops
    // along with 0 before Record is asked.
    if (ids[i] <= 0 || ids[i] >= ZTextureManagerD3D::kRecords) continue;
    // The first word of a frame table is taken as its frame count: tables starting with 4 and 12
    // give 12, and a texture without a table adds nothing.
    const std::uint32_t* frames = textures->Record(ids[i]).frameTable;
    if (frames && int(frames[0]) > most) most = int(frames[0]);
  }
  return most;
}

ZPrimAccess* ZRenderMaterialBufferD3D::CreatePrimAccess(std::uint16_t materialId, PrimRef prim) {
  ZRenderMaterialInstanceD3D* m = GetMaterialD3D(materialId);
  return m ? m->GetSubClass()->CreatePrimAccess(prim) : nullptr;
}

// Build gives slot 0 to a refused block, so that text stands alone. Three issues led by material
// 12 without its BIND read "material 12: missing item BIND (and 2 more)".
std::string ZRenderMaterialBufferD3D::DescribeIssues() const {
  if (m_Issues.empty()) return {};
  const Issue& first = m_Issues.front();
  std::string text = first.slot == 0 ? first.error
                                     : std::string(first.isClass ? "class " : "material ") +
                                           std::to_string(first.slot) + ": " + first.error;
  if (m_Issues.size() > 1) text += " (and " + std::to_string(m_Issues.size() - 1) + " more)";
  return text;
}

}  // namespace vq
