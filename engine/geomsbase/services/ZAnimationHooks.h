// What the scene's geoms ask of the animation framework: the value of a key track at a frame
// and the transform of an item being carried. The animation subsystem installs one object with
// SetAnimationHooks; without one no track gives a value and nothing is carried, so the geoms
// that would use them keep their own values and transforms.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

class ZGEOM;
struct ZMat3;
struct ZVec3;

class ZAnimationHooks {
 public:
  virtual ~ZAnimationHooks() = default;

  // The `count` values of the track's keys (`keys`, `size` bytes, in the animation framework's
  // key format) at `frame`, which lies between the track's first and last frame; false when
  // the track cannot be read.
  virtual bool EvaluateKeyTrack(const std::uint8_t* /*keys*/, std::size_t /*size*/, float /*frame*/,
                                float* /*out*/, int /*count*/) {
    return false;
  }
  // The world transform of `item` while a character carries it; false when it is not an item
  // or not carried.
  virtual bool GetCarryTransform(ZGEOM* /*item*/, ZMat3& /*rotation*/, ZVec3& /*position*/) { return false; }
};

// Installs (null removes) the hooks; returns the previous ones.
ZAnimationHooks* SetAnimationHooks(ZAnimationHooks* hooks);
// The installed hooks, or a shared object that answers every call with "nothing".
ZAnimationHooks& GetAnimationHooks();

}  // namespace vq
