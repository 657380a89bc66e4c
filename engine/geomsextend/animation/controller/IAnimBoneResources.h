// IAnimBoneResources: what an animation controller reads from a skinned render entry's
// resources when it is set up. The renderer implements it (engine/drawing has a CPU stand-in).
#pragma once

#include <cstdint>

namespace vq {

// A channel-pose skeleton description; read by pose solving, passed through here.
struct ZChannelSkeleton;
struct ZFacialSet;

// Ids select the resource tables; an id the resources do not hold gives null (or 0 channels).
class IAnimBoneResources {
 public:
  virtual ~IAnimBoneResources() = default;
  // Per bone a rotation quaternion and a position (7 floats).
  virtual const float* GetBindPose() const = 0;
  // One byte per standard bone id (0 to 59): the object's bone index, 255 = none.
  virtual const std::uint8_t* GetBoneMap(int id) const = 0;
  virtual const ZChannelSkeleton* GetChannelSkeleton(int id) const = 0;
  // One entry per bone-track id (Animation::kBoneIdCount): the float offset of its bone
  // record, -1 = none.
  virtual const std::int16_t* GetBoneRemap(int id) const = 0;
  // One byte per bone: the index of its parent.
  virtual const std::uint8_t* GetBoneParents(int id) const = 0;
  virtual int GetFacialChannelCount(int facialSetId) const = 0;
  // The facial set's remap for sampling facial tracks: Animation::kFacialIdCount entries, one
  // per facial name index, each the set's channel for that name or -1 = none. Null without a
  // facial set.
  virtual const std::int16_t* GetFacialRemap(int facialSetId) const = 0;
  // The facial set's per-channel bone offsets (ZFacialSet::channels), or null without one.
  virtual const ZFacialSet* GetFacialSet(int facialSetId) const = 0;
};

}  // namespace vq
