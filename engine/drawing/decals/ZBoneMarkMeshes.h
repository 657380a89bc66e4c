// ZBoneMarkMeshes: the decal meshes of a bone-attached mark, cut from a character's skinned
// model in its default pose. Each is an editable copy of the mark's decal template holding
// whole vertices of the model (bone indices and weights included), so it is skinned with the
// character's own matrices and follows the skin wherever the character goes. Texture
// coordinates come from the mark's square: the vertex relative to the mark position, in the
// mark's frame (built from its direction and turned by its angle), scaled by 0.5 / size and
// shifted by (0.5, 0.5).
//
// At most four meshes a mark, one per model mesh that has triangles facing the hit inside the
// mark's box; a mark whose template is no skinned mesh (class 3) gets none.
#pragma once

#include <cstdint>

#include "engine/drawing/decals/ZBoneMarkPool.h"

namespace vq {

class ZBoneMarkMeshes {
 public:
  // A mark smaller than this still takes a box of this half size.
  static constexpr float kMinSize = 7.5f;
  // Triangles listed from one model mesh.
  static constexpr int kMaxTriangles = 512;
  // The mesh class of a skinned decal template.
  static constexpr std::uint8_t kSkinnedClass = 3;

  // Fills the empty mesh slots of `mark` from the meshes of `model` (a model prim) that are not
  // hidden, match `variant` (0: every variant) and draw at the first two levels of detail. The
  // number of meshes the mark then holds.
  static int Build(ZBoneMarkPool::Mark& mark, PrimRef model, std::uint8_t variant);

  // The texture coordinates of a default-pose point under the mark.
  static void TexCoordsOf(const ZBoneMarkPool::Mark& mark, const ZVec3& point, float uv[2]);
};

}  // namespace vq
