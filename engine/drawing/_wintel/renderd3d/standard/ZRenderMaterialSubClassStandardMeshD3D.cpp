// The mesh sub-class of the Standard material (sub types Standard and Tweened): its device
// state per layer and the merged batches of small static meshes.
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessStandardMeshD3D.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZRenderMaterialClassStandardD3D.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZRenderObjectStandardMeshD3D.h"
#include "engine/drawing/material/ZRenderMaterialInstance.h"
#include "engine/drawing/material/ZRenderMaterialRecord.h"

namespace vq {

namespace standard_subclass_d3d {

// The downcast is unchecked. It holds because CreateRenderObject of this sub-class makes only
// ZRenderObjectStandardMeshD3D, whose CreateInstance makes only this instance type; an instance of
// another kind in the list would be undefined behaviour.
ZRenderObjectInstanceStandardMeshD3D& AsStandard(ZRenderObjectInstance* object) {
  return static_cast<ZRenderObjectInstanceStandardMeshD3D&>(*object);
}

}  // namespace standard_subclass_d3d

using namespace standard_subclass_d3d;

ZRenderMaterialSubClassStandardMeshD3D::ZRenderMaterialSubClassStandardMeshD3D(const char* name,
                                                                               ZRenderMaterialClassStandardD3D* owner,
                                                                               std::uint16_t subType,
                                                                               std::uint32_t value)
    : ZRenderMaterialSubClassD3D(name, owner, ZRenderMaterialRecord::kObjectMesh, subType, 0, value) {}

// The constructor takes only a ZRenderMaterialClassStandardD3D as owner, so the static cast of the
// framework's class pointer holds.
ZRenderMaterialClassStandardD3D* ZRenderMaterialSubClassStandardMeshD3D::GetStandardClass() const {
  return static_cast<ZRenderMaterialClassStandardD3D*>(GetClass());
}

int ZRenderMaterialSubClassStandardMeshD3D::BeginLayer(int index, std::uint32_t argument) {
  const int passes = ZRenderMaterialSubClassD3D::BeginLayer(index, argument);
  if (passes) BindMeshState();
  return passes;
}

void ZRenderMaterialSubClassStandardMeshD3D::EndLayer() {
  ZRenderMaterialSubClassD3D::EndLayer();
  m_bDeclarationBound = false;
}

// Whatever sets another declaration or index buffer during the layer has to clear the flag, as
// DrawMerged does. Otherwise this returns early and the next shared mesh is drawn with state that
// does not fit its vertices.
void ZRenderMaterialSubClassStandardMeshD3D::BindMeshState() {
  if (m_bDeclarationBound) return;
  GetStandardClass()->BindStaticIndices(GetSubType() == ZRenderMaterialClassStandardD3D::kSubTypeTweened
                                            ? ZStandardDeclaration::Tweened
                                            : ZStandardDeclaration::Shared);
  m_bDeclarationBound = true;
}

ZRenderObject* ZRenderMaterialSubClassStandardMeshD3D::CreateRenderObject(PrimRef prim,
                                                                         ZRenderMaterialInstance& instance) {
  return new ZRenderObjectStandardMeshD3D(*GetStandardClass(), &instance, prim, GetSubType());
}

ZPrimAccess* ZRenderMaterialSubClassStandardMeshD3D::CreatePrimAccess(PrimRef prim) {
  return ZPrimAccessStandardMeshD3D::Create(prim);
}

// Sorts the instances into two lists and draws the merged ones first. Each list keeps the caller's
// order, but the order between the two kinds is lost. Tweened objects skip the sorting because an
// object merges only under sub type Standard.
int ZRenderMaterialSubClassStandardMeshD3D::DrawObjects(ZRenderMaterialInstance& instance,
                                                        ZRenderObjectInstance* const* objects, int count,
                                                        ZMaterialDrawContext& context) {
  if (GetSubType() == ZRenderMaterialClassStandardD3D::kSubTypeTweened) {
    BindMeshState();
    return ZRenderMaterialSubClassD3D::DrawObjects(instance, objects, count, context);
  }
  std::vector<ZRenderObjectInstance*> merged, shared;
  for (int i = 0; i < count; ++i) {
    ZRenderObjectInstanceStandardMeshD3D& object = AsStandard(objects[i]);
    // A merged instance keeps its whole vertices in this range and a shared one its second stream,
    // so with an empty range there is nothing to draw from.
    if (object.GetLighting().IsEmpty()) continue;
    (object.IsMerged() ? merged : shared).push_back(objects[i]);
  }
  if (!merged.empty()) DrawMerged(instance, merged.data(), int(merged.size()), context);
  if (!shared.empty()) {
    // DrawMerged leaves its own declaration and indices on the device and the flag false. With
    // both kinds in one call, the shared mesh state is therefore bound again here.
    if (!m_bDeclarationBound) BindMeshState();
    ZRenderMaterialSubClassD3D::DrawObjects(instance, shared.data(), int(shared.size()), context);
  }
  // Skipped instances are counted too: 10 given with 2 lacking lighting still returns 10.
  return count;
}

void ZRenderMaterialSubClassStandardMeshD3D::DrawMerged(ZRenderMaterialInstance& instance,
                                                       ZRenderObjectInstance* const* merged, int count,
                                                       ZMaterialDrawContext& context) {
  ZRenderMaterialClassStandardD3D& owner = *GetStandardClass();
  ZDirect3DDevice* device = owner.GetDevice();
  ZD3DSharedResources* shared = owner.GetShared();
  // Cleared before the early return below, so the flag is false on every way out. At worst that
  // costs one redundant bind.
  m_bDeclarationBound = false;
  if (!device || !shared || !shared->StaticVertices() || !shared->DynamicIndices32()) return;
  // Has to be the stride the instance constructor allocated with, because the vertex numbers below
  // come from dividing by it.
  const std::uint32_t stride = standard_vertex::MergedStride(owner.IsHighQualityLighting());
  ZD3DDynamicBuffer& indices = *shared->DynamicIndices32();
  device->SetVertexDeclaration(owner.GetDeclaration(ZStandardDeclaration::Merged));
  device->SetIndices(static_cast<d3d9::IndexBuffer*>(indices.GetBuffer()));
  // Writers such as UpdateColours lock the static buffer and leave it so; Unlock ends that and
  // yields the buffer to bind. The stream starts at byte 0, so indices count vertices from the
  // start of the whole buffer.
  device->SetStreamSource(0, static_cast<d3d9::VertexBuffer*>(shared->StaticVertices()->Unlock()), 0, stride);

  // One preparation and one set of object binders for every batch: the vertices are in world
  // space already.
  ZRenderObjectInstance& first = *merged[0];
  // The current part source is read by exchange: the setter hands back the source it replaces, and
  // the next line puts it back.
  const ZMaterialPartSource* parts = SetMaterialPartSource(nullptr);
  SetMaterialPartSource(parts);
  context.m_lPartIndex = 0;
  if (parts) parts->PreparePart(first, 0, context);
  // WriteMerged has already applied each instance's transform, so any other matrix here would move
  // the vertices twice.
  context.m_ObjectTransform = ZMaterialDrawContext::Identity();
  context.m_pCurrentObject = &first;
  ZRenderMaterialLayer* layer = GetLayer(GetCurrentLayer());
  ZRenderBinderListPair* pair = instance.GetBinderPair(GetCurrentLayer());
  if (layer && pair) layer->ApplyObjectBinders(instance, *pair, first, context);

  // Four bytes per 32-bit index: a buffer of 65536 bytes holds 16384 indices.
  const std::uint32_t capacity = indices.Size() / 4;
  int at = 0;
  while (at < count) {
    // A mesh whose indices alone fill the buffer cannot be batched: it is left out.
    if (AsStandard(merged[at]).GetStandardObject().GetIndexTotal() > capacity) {
      Log("Standard material: a merged mesh of %u indices does not fit the index buffer; not drawn\n",
                    AsStandard(merged[at]).GetStandardObject().GetIndexTotal());
      ++at;
      continue;
    }
    // Takes instances until the next would overflow the buffer. With a capacity of 1000 and meshes
    // of 400, 500 and 300 indices, the first batch takes two (900) and the third opens the next.
    // The check above ensures that at least one fits, so `end` passes `at` and the outer loop
    // advances.
    std::uint32_t total = 0;
    int end = at;
    while (end < count) {
      const std::uint32_t n = AsStandard(merged[end]).GetStandardObject().GetIndexTotal();
      if (total + n > capacity) break;
      total += n;
      ++end;
    }
    std::uint32_t firstIndex = 0;
    // A batch without indices, or one whose lock fails, is skipped whole; moving `at` to `end`
    // keeps the loop from retrying it for ever.
    auto* out = total ? static_cast<std::uint8_t*>(indices.LockIndices32(total, firstIndex)) : nullptr;
    if (!out) {
      at = end;
      continue;
    }
    std::uint32_t lowest = std::numeric_limits<std::uint32_t>::max(), highest = 0;
    for (int i = at; i < end; ++i) {
      ZRenderObjectInstanceStandardMeshD3D& object = AsStandard(merged[i]);
      const ZStandardMeshData& mesh = object.GetStandardObject().GetMesh();
      // Turns the byte offset into a vertex number, which needs the range to start on a whole
      // multiple of the stride. A range starting 10 strides in gives base 10, and mesh index 3
      // becomes 13.
      const std::uint32_t base = object.GetLighting().GetStart() / stride;
      const std::vector<std::uint16_t>& layout = mesh.indexLayout;
      std::uint32_t w = 1;
      // Walks the index blocks: word 0 is the block count, and `w` stands on a block's own count.
      // For 2, 3, a, b, c, 3, d, e, f it goes from 1 to 5. The sum with `base` can pass 65535,
      // hence the 32-bit indices.
      for (std::uint32_t b = 0; b < layout[0]; ++b) {
        const std::uint32_t n = layout[w];
        for (std::uint32_t k = 0; k < n; ++k, out += 4) StoreLE32(out, layout[w + 1 + k] + base);
        w += 1 + n;
      }
      lowest = std::min(lowest, base);
      // `highest` is one past the last vertex, so the difference is a count. Bases 10 and 50 with
      // 24 and 8 vertices give 10 to 58, 48 vertices; those lying between belong to others and are
      // merely spanned.
      highest = std::max(highest, base + object.GetLighting().GetCount());
    }
    // Direct3D 9 needs the index buffer unlocked before it draws from it.
    indices.Unlock();
    // The base vertex is 0 because each index already includes its instance's base.
    device->DrawIndexedPrimitive(d3d9::PrimitiveType::TriangleList, 0, lowest, highest - lowest, firstIndex,
                                 total / 3);
    context.m_lDrawCalls += 1;
    context.m_lPrimitives += total / 3;
    context.m_lBatchedInstances += std::uint32_t(end - at);
    at = end;
  }
  if (layer) layer->ObjectHook();
}

}  // namespace vq
