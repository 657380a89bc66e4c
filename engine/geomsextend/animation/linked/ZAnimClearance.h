// The clearance test of an animation's root motion: whether a character can play an animation
// that carries it across the ground without walking into a wall, off a ledge or under a low
// ceiling. The path is swept through the collision world's one gathering query: the triangles
// along the path are gathered once, then the path is walked in steps of at most 25 units with
// rays down to the ground, rays between points where the ground rises, and a final box for the
// body where the path ends.
//
// Units are world units; the character stands at its origin and faces its local -z.
#pragma once

#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZAnimDataBase;
class ZCollisionBase;
namespace Animation {
struct Header;
}

struct ZAnimClearance {
  // Bytes of triangle buffer the sweep asks the query for.
  static constexpr unsigned kQueryBufferBytes = 98304;
  // Longest step between two tested points.
  static constexpr float kStepLength = 25.0f;
  // Longest path swept: a root track moves at most 100,000 units along each axis. A longer
  // displacement (or one that is not a number) comes from no animation and is not clear.
  static constexpr float kMaxPathLength = 150000.0f;

  // The object-space distance the animation's root covers, frames `startFrame` to `endFrame`:
  // the header's total displacement, or the root position half-way through the range when that
  // lies farther out (x negated for mirrored playback). Frames are kept inside the animation.
  static ZVec3 GetDisplacement(const Animation::Header& animation, const ZAnimDataBase* db, float startFrame,
                               float endFrame, bool mirror);

  // The sweep of `displacement` (object space) from the world transform. True when the path is
  // clear or too short to matter; false when something is in the way, the ground is missing,
  // the path is longer than kMaxPathLength or not a number, or the query is out already or
  // cannot be had (no collision world). The query is always
  // given back.
  static bool Sweep(ZCollisionBase& world, const ZMat3& worldRotation, const ZVec3& worldPosition,
                    const ZVec3& displacement);
};

}  // namespace vq
