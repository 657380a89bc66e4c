/*
 * Cuts the triangles under a mark out of a character's model and turns them into decal meshes.
 * Build walks the model's meshes, lists the triangles inside the mark's box, keeps those that face
 * the hit and copies their corners into an editable copy of the decal template. MarkAxes gives the
 * mark's square its orientation, from which TexCoordsOf derives the coordinates of each copied
 * vertex. Mark position, box and vertices are all in default-pose model space, so the current
 * animation plays no part here. The finished copies belong to the mark, and the pool releases
 * them.
 */
#include "engine/drawing/decals/ZBoneMarkMeshes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/drawing/entry/ZRenderEntryPrims.h"
#include "engine/drawing/prim/ZPrimAccessMaterials.h"
#include "engine/system/modules/ZPrimAccess.h"

namespace vq {

namespace bone_mark_meshes {

// Mesh flag bit of a mesh never drawn.
constexpr std::uint32_t kMeshHidden = 1u << 23;
// Meshes of coarser levels than the first two take no marks.
constexpr std::uint8_t kMarkedLevels = 3;

ZVec3 Cross(const ZVec3& a, const ZVec3& b) {
  return ZVec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const ZVec3& a, const ZVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The weighted accessor of a mesh prim, or null (the accessor, if any, released).
ZPrimAccessMeshWeighted* WeightedAccess(PrimRef prim) {
  ZPrimAccess* access = CreatePrimAccess(&prim);
  auto* weighted = dynamic_cast<ZPrimAccessMeshWeighted*>(access);
  if (!weighted && access) access->Release();
  return weighted;
}

// The mark's square in default-pose model space: its right and up axes, turned by its angle
// about the hit direction. A direction along the model's y axis takes x as its up hint.
void MarkAxes(const ZBoneMarkPool::Mark& mark, ZVec3& right, ZVec3& up) {
  const ZVec3& d = mark.direction;
  // The hint must not be parallel to the direction, or the cross product vanishes. For a unit
  // direction with |y| at most 0.9 the product with the y axis is at least 0.43 long; above that,
  // the x axis gives at least 0.9.
  const ZVec3 hint = std::fabs(d.y) > 0.9f ? ZVec3{1.0f, 0.0f, 0.0f} : ZVec3{0.0f, 1.0f, 0.0f};
  ZVec3 r = Cross(hint, d);
  const float length = std::sqrt(Dot(r, r));
  // Taken for a zero direction, and for NaN too because the test is negated. The mark's angle is
  // ignored in this case.
  if (!(length > 1e-6f)) {
    right = ZVec3{1.0f, 0.0f, 0.0f};
    up = ZVec3{0.0f, 1.0f, 0.0f};
    return;
  }
  r = ZVec3{r.x / length, r.y / length, r.z / length};
  const ZVec3 u = Cross(d, r);
  const float c = std::cos(mark.angle), s = std::sin(mark.angle);
  // Angle 0 leaves r and u as they are; a quarter turn makes right equal u and up equal -r.
  right = ZVec3{c * r.x + s * u.x, c * r.y + s * u.y, c * r.z + s * u.z};
  up = ZVec3{c * u.x - s * r.x, c * u.y - s * r.y, c * u.z - s * r.z};
}

}  // namespace bone_mark_meshes

using namespace bone_mark_meshes;

void ZBoneMarkMeshes::TexCoordsOf(const ZBoneMarkPool::Mark& mark, const ZVec3& point, float uv[2]) {
  ZVec3 right, up;
  MarkAxes(mark, right, up);
  // With size 10 the scale is 0.05, so a point 10 units along the right axis gets u = 1 and one 10
  // units the other way gets 0. Triangles are copied whole, so corners outside the square get
  // values below 0 or above 1.
  const float scale = 0.5f / std::max(mark.size, kMinSize);
  const ZVec3 local{point.x - mark.position.x, point.y - mark.position.y, point.z - mark.position.z};
  uv[0] = Dot(local, right) * scale + 0.5f;
  uv[1] = Dot(local, up) * scale + 0.5f;
}

int ZBoneMarkMeshes::Build(ZBoneMarkPool::Mark& mark, PrimRef model, std::uint8_t variant) {
  // Slots fill from the front without gaps, so the first empty one is also the number held. Meshes
  // from an earlier call stay and new ones are added behind them.
  int held = 0;
  while (held < ZBoneMarkPool::kMeshes && mark.meshes[held]) ++held;
  const ZEntryPrim view = ViewEntryPrim(model);
  if (held >= ZBoneMarkPool::kMeshes || view.Type() != primdata::kTypeModel) return held;
  // The template: the first prim of the mark's decal chain, a skinned mesh.
  const ZEntryPrim templ = ViewEntryPrim(mark.decalPrim);
  if (templ.Type() != primdata::kTypeMesh || templ.U8(primdata::mesh::kClass) != kSkinnedClass) return held;

  const float s = std::max(mark.size, kMinSize);
  const float boxMin[3] = {mark.position.x - s, mark.position.y - s, mark.position.z - s};
  const float boxMax[3] = {mark.position.x + s, mark.position.y + s, mark.position.z + s};
  const ZEntryPrim members = ViewEntryPrim(view.U32(primdata::model::kSubPrims));
  const std::uint32_t count = view.U32(primdata::model::kSubPrimCount);
  std::vector<std::uint32_t> listed(3 * std::size_t(kMaxTriangles));
  std::vector<std::uint32_t> kept;
  // The list of mesh references is checked entry by entry, so a count larger than the stored list
  // ends the loop instead of reading past it.
  for (std::uint32_t m = 0; m < count && members.Has(4 * m, 4) && held < ZBoneMarkPool::kMeshes; ++m) {
    const PrimRef meshRef = members.U32(4 * m);
    const ZEntryPrim mesh = ViewEntryPrim(meshRef);
    if (mesh.Type() != primdata::kTypeMesh) continue;
    if (mesh.U32(primdata::mesh::kFlags) & kMeshHidden) continue;
    if (variant != 0 && mesh.U8(primdata::mesh::kVariant) != variant) continue;
    // Compared as a number: masks up to 3 pass, while 5 (bits 0 and 2) is skipped although it
    // includes the first level.
    if (mesh.U8(primdata::mesh::kPassMask) > kMarkedLevels) continue;
    ZPrimAccessMeshWeighted* source = WeightedAccess(meshRef);
    if (!source) continue;
    source->Lock(ZPrimAccess::kLockRead);
    const int n = source->FindTrianglesInBox(listed.data(), kMaxTriangles, boxMin, boxMax);
    kept.clear();
    for (int t = 0; t < n; ++t) {
      ZVec3 a, b, c;
      source->GetPositions(int(listed[3 * t]), 1, &a.x);
      source->GetPositions(int(listed[3 * t + 1]), 1, &b.x);
      source->GetPositions(int(listed[3 * t + 2]), 1, &c.x);
      // The edge order makes this the reverse of (b - a) × (c - a). For a = (0,0,0), b = (1,0,0),
      // c = (0,1,0) it is (0,0,-1), so a hit travelling along (0,0,1) keeps the triangle. Edge-on
      // and zero-area triangles give 0 and are dropped. Since the sign alone matters, the normal
      // is not scaled to unit length.
      const ZVec3 normal = Cross(ZVec3{c.x - a.x, c.y - a.y, c.z - a.z}, ZVec3{b.x - a.x, b.y - a.y, b.z - a.z});
      if (Dot(normal, mark.direction) < 0.0f) kept.insert(kept.end(), &listed[3 * t], &listed[3 * t] + 3);
    }
    ZPrimAccessMeshWeighted* copy = nullptr;
    const int k = int(kept.size() / 3);
    if (k > 0) {
      if (ZPrimAccessMeshWeighted* decal = WeightedAccess(mark.decalPrim)) {
        // Corners are not shared: k triangles take 3k vertices, at most 1,536 for 512 triangles,
        // which fits the 16-bit indices. The template's accessor can be released at once, as the
        // copy is held separately.
        copy = dynamic_cast<ZPrimAccessMeshWeighted*>(decal->CreateEditableCopy(k, 3 * k));
        decal->Release();
      }
    }
    if (copy) {
      // The copy takes over the mesh's variant and level mask, so it is chosen for drawing under
      // the same conditions as the skin it covers.
      copy->SetVariant(mesh.U8(primdata::mesh::kVariant));
      copy->SetLevelMask(mesh.U8(primdata::mesh::kPassMask));
      copy->SetMeshValues(mesh.U32(primdata::mesh::kValue0), mesh.U32(primdata::mesh::kValue1));
      copy->Lock(ZPrimAccess::kLockWrite);
      std::vector<std::uint16_t> indices(std::size_t(3 * k));
      for (int v = 0; v < 3 * k; ++v) {
        // The whole vertex is copied first, weights included, and then its texture coordinates are
        // replaced by the mark's own. The source has to stay locked until this loop is done.
        copy->CopyVertexFrom(v, *source, int(kept[std::size_t(v)]));
        ZVec3 p;
        copy->GetPositions(v, 1, &p.x);
        float uv[2];
        TexCoordsOf(mark, p, uv);
        copy->SetTexCoords(v, 1, uv);
        indices[std::size_t(v)] = std::uint16_t(v);
      }
      copy->SetIndices(0, k, indices.data());
      copy->Unlock();
      // The accessor's reference passes to the mark, so it is not released here;
      // ZBoneMarkPool::ReleaseMeshes does that.
      mark.meshes[held++] = copy;
    }
    source->Unlock();
    source->Release();
  }
  return held;
}

}  // namespace vq
