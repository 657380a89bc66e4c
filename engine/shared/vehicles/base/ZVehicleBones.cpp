/*
 * Answers two questions about a skeleton bone, its rest pose in object space and its box half
 * height, and gives a neutral result for bad input instead of an error.
 */
#include "engine/shared/vehicles/base/ZVehicleBones.h"

#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"

namespace vq {

ZMatPos BoneRestTransform(const ZSkeletonPrim* skeleton, int bone) {
  ZMatPos out;
  ZMat3::SetIdentity(out.rot);
  out.pos = ZVec3{0.0f, 0.0f, 0.0f};
  if (!skeleton || bone < 0 || bone >= skeleton->BoneCount() ||
      skeleton->restTransforms.size() < std::size_t(skeleton->BoneCount()))
    return out;
  // The chain from the bone up to the root, then composed downwards. Parents come before their
  // children, so the walk ends.
  int chain[ZSkeletonPrim::kMaxBones];
  int n = 0;
  for (int b = bone; b >= 0 && n < ZSkeletonPrim::kMaxBones;
       b = skeleton->definitions[std::size_t(b)].parent) {
    chain[n++] = b;
    // A parent that does not come before its child could make the walk loop, so it stops there.
    if (skeleton->definitions[std::size_t(b)].parent >= b) break;
  }
  for (int i = n - 1; i >= 0; --i) {
    const ZMatPos& local = skeleton->restTransforms[std::size_t(chain[i])];
    ZVec3 offset;
    // The offset is turned by the parent's rotation, so out.rot may be replaced only after this.
    ZMat3::RotateVec(offset, local.pos, out.rot);
    ZVec3::AddTo(out.pos, offset);
    ZMat3 rot;
    ZMat3::MulRotateVec(rot, local.rot, out.rot);
    out.rot = rot;
  }
  return out;
}

float BoneSize(const ZSkeletonPrim* skeleton, int bone) {
  if (!skeleton || bone < 0 || bone >= skeleton->BoneCount()) return 0.0f;
  return skeleton->definitions[std::size_t(bone)].boxSize.y;
}

}  // namespace vq
