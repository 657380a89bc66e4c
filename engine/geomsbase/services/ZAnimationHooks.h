// What the scene's geoms ask of the animation framework: the value of a key track at a frame,
// the transform of an item being carried, and the animations of linked objects (the script
// interface's animation natives). The animation subsystem installs one object with
// SetAnimationHooks; without one no track gives a value, nothing is carried and no geom is a
// linked object, so the geoms and natives that would use them keep their own values and
// answer their neutral results.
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

  // --- Linked objects. A geom that is no linked object gets the neutral answer. Animation ids
  // are the object's short animation-slot ids.
  // Stops the playing animations (`upperBodyOnly`: the upper-body ones only).
  virtual void StopAnimations(ZGEOM* /*object*/, bool /*upperBodyOnly*/) {}
  // The id of an animation name; -1 when the object does not know it.
  virtual std::int32_t FindAnimation(ZGEOM* /*object*/, const char* /*name*/) { return -1; }
  virtual bool IsAnimationPlaying(ZGEOM* /*object*/, std::int32_t /*id*/) { return false; }
  // Frame count - 1 of the id's animation; -1 when there is none.
  virtual std::int32_t GetAnimationLastFrame(ZGEOM* /*object*/, std::int32_t /*id*/) { return -1; }
  // Starts the id's animation; its play id, 0 when nothing started.
  virtual std::int32_t PlayAnimation(ZGEOM* /*object*/, std::int32_t /*id*/, std::uint32_t /*flags*/,
                                     float /*startFrame*/, float /*endFrame*/, float /*speed*/) {
    return 0;
  }
  // The frame of the id's animation's event number `n` (from 0) among those with `key`; -1
  // when the animation has no such event (or n < 0).
  virtual std::int32_t FindAnimationEvent(ZGEOM* /*object*/, std::int32_t /*id*/, std::int32_t /*key*/,
                                          std::int32_t /*n*/) {
    return -1;
  }
  // The frame of the id's animation's first named event called `name`; -1 when none.
  virtual std::int32_t FindAnimationNamedEvent(ZGEOM* /*object*/, std::int32_t /*id*/, const char* /*name*/) {
    return -1;
  }
  // Root motion. A destination window lands the object, over the next `frames` frames of its
  // root-motion animation (below 0: up to that animation's last frame), on (rotation,
  // position) in world space; false without such an animation playing.
  virtual bool AdvanceRootMotion(ZGEOM* /*object*/, const ZMat3& /*rotation*/, const ZVec3& /*position*/,
                                 float /*frames*/) {
    return false;
  }
  // Where the open destination window lands the object (world space); false when none is open.
  virtual bool GetGroundAnimDestination(ZGEOM* /*object*/, ZMat3& /*rotation*/, ZVec3& /*position*/) {
    return false;
  }
  // The root displacement of the id's whole animation; false when the id has none.
  virtual bool GetAnimationRootDisplacement(ZGEOM* /*object*/, std::int32_t /*id*/, ZVec3& /*displacement*/) {
    return false;
  }
  // The world position of the bone `geom` hangs on; false when it hangs on none of the object's.
  virtual bool GetAttachedBonePosition(ZGEOM* /*object*/, std::uint32_t /*geom*/, ZVec3& /*worldPosition*/) {
    return false;
  }
  // The world position of a linked object's bone (the bone a segment test of its parts
  // reports); false when the object has no such bone.
  virtual bool GetBoneWorldPosition(ZGEOM* /*object*/, int /*bone*/, ZVec3& /*worldPosition*/) { return false; }
  // --- IK linked objects (the characters); another geom gets the neutral answer.
  // Whether the id's animation, frames `startFrame` to `endFrame` (-1: its last), can play
  // where the object stands (its root motion hits nothing).
  virtual bool CheckAnimationClearance(ZGEOM* /*object*/, std::int32_t /*id*/, float /*startFrame*/,
                                       float /*endFrame*/, bool /*mirror*/) {
    return false;
  }
  // The object's head follows `target`; a target that does not resolve lets go.
  virtual void LookAtGeom(ZGEOM* /*object*/, std::uint32_t /*target*/) {}
};

// Installs (null removes) the hooks; returns the previous ones.
ZAnimationHooks* SetAnimationHooks(ZAnimationHooks* hooks);
// The installed hooks, or a shared object that answers every call with "nothing".
ZAnimationHooks& GetAnimationHooks();

}  // namespace vq
