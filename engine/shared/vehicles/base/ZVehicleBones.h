// Bone look-ups the vehicles share: where a bone of the skeleton stands at rest in the object's
// space (its rest transforms composed along the parent table) and its size value (the half
// height of its box, a wheel's radius).
#pragma once

#include "engine/zstdlib/math/ZMat.h"

namespace vq {

struct ZSkeletonPrim;

// The bone's rest transform in object space; identity at the origin for a bone outside the
// skeleton or without one.
ZMatPos BoneRestTransform(const ZSkeletonPrim* skeleton, int bone);
// The bone's box half height; 0 outside the skeleton.
float BoneSize(const ZSkeletonPrim* skeleton, int bone);

}  // namespace vq
