// ZBoneExtendRuntime: what a bone extension keeps per scene while its bodies run: each body's
// box around its colliding particles, and one cache of level triangles shared by all bodies
// of the extension (refilled when a body's box leaves it or another body used it last).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/zstdlib/math/ZFastBoxColi.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

struct ZBoneBounds {
  ZVec3 centre;
  ZVec3 halfSize;
  bool cacheDirty = false;  // the box moved since the cache was filled for it
  bool valid = true;        // false while the body has no colliding particle to box
};

struct ZBoneExtendRuntime {
  static constexpr float kCacheMargin = 10.0f;
  static constexpr std::uint32_t kCacheQueryFlags = 32;

  explicit ZBoneExtendRuntime(std::uint16_t bodyCount) : bounds(bodyCount) {}

  std::vector<ZBoneBounds> bounds;      // one per body
  std::unique_ptr<ZFastBoxColi> cache;  // made when a first box is set
  std::int32_t cacheBody = -1;          // the body whose triangles the cache holds
};

}  // namespace vq
