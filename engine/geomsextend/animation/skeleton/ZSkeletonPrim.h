// ZSkeletonPrim: the bone data of a skinned prim, decoded from a skeleton block. The animation
// code defines these arrays and the renderer only hands them on: bone definitions (64 bytes a
// bone), rest transforms (a ZMat3 and an offset from the parent, 48 bytes), the default pose
// (a rotation quaternion and a position, 28 bytes), the channel table (standard bone id 0-59
// to bone, 255 = none), the parent table (one byte a bone, parents before children), the
// per-bone orientation matrices (36 bytes), the bone constraint list, the facial set and the
// bone remap of the bone-track sampler.
//
// Skeleton block, little-endian, every field read one by one:
//   0  u32 'SKEL' (0x4C454B53)    4  u32 block size in bytes     8  u32 bone count N (1-256)
//   12 nine {u32 offset from the block start, u32 size} in section order:
//      definitions (64 N), rest transforms (48 N), default pose (28 N), channel table (60),
//      parent table (N), orientation matrices (36 N), constraint list, facial set, bone remap
//      (the last three may have size 0: none).
// Bone definition: box offset (3 f32), parent (i32, -1 for bone 0), box size (3 f32), name
//   (34 bytes, NUL-terminated), standard channel byte at 62 (0-59 or 255), hit zone at 63 (0-9).
// Constraint list: i32 count, then records of their own size (byte 1, at least 60): type 0,
//   size, bone, -, source count n (1-2), row selectors (0, 3 or 6; different), first flip,
//   second flip, use-offset, -, aim bone, sources at 12, weights (f32) at 16, offsets (3 f32)
//   at 24, aim offset (3 f32) at 48.
// Facial set: u32 channel count C (at most 256), u32 remap count R (at most 1024), R i16 remap
//   entries (127 = none, else below C), padded to 4 bytes; then per channel u32 K and K bone
//   offsets of 32 bytes {axis 3 f32, angle f32, offset 3 f32, bone i32 >= 0}.
// Bone remap: i16 entries per bone-track id (at most 256): -1, or the float offset (12 x bone)
//   of the bone record the track writes.
// A block that breaks any of these rules is refused whole; so is a float that is not finite or
// lies beyond 1e6 in magnitude (no model comes near it, and poses composed from it stay finite).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZQuat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

// Two numberings name the bones of a character. The channel table and each definition's
// channel byte use the standard bone ids of pose solving (0 pelvis, 1 and 2 spine, 3 chest,
// 4 neck, 5 head, 6-9 first (left) leg, 10-13 second leg, 14-17 first arm, 18 and 19 its
// twist bones, 20-23 second arm, 24 and 25 its twist bones, 26-40 and 41-55 the fingers, 56
// the root-motion bone, 58 and 59 the hand prop bones). Characters, attachments and the body
// queries name bones by standard bone channel: 1 ground, 2 pelvis, 3-5 spine, 6 neck, 7 head,
// 8 ponytail, 9-12 left thigh, calf, foot and toe, 13-16 the right ones, 17-20 left clavicle,
// upper arm, forearm and hand, 21 left first finger, 22-25 the right arm, 26 right first
// finger, 27-30 further right fingers, 31 right and 32 left hand attacher, 33 free attacher.
// These translate between the two: -1 for a channel without a standard bone (0, the
// ponytail, 27-30, the free attacher) or an id without a channel.
constexpr int kStandardChannels = 34;
int StandardIdOfChannel(int channel);
int ChannelOfStandardId(int standardId);

struct ZBoneDefinition {
  ZVec3 boxOffset;
  std::int32_t parent;  // -1 for bone 0
  ZVec3 boxSize;
  char name[34];
  std::uint8_t channel;  // standard bone id, 255 = none
  std::uint8_t hitZone;  // body part 0-9
};
static_assert(sizeof(ZBoneDefinition) == 64);
static_assert(offsetof(ZBoneDefinition, channel) == 62);

struct ZBonePose {
  ZQuat rotation;
  ZVec3 position;
};
static_assert(sizeof(ZBonePose) == 28);

// One record of the constraint list, decoded.
struct ZBoneConstraint {
  std::uint8_t bone = 0;
  std::uint8_t sourceCount = 0;
  std::uint8_t firstRow = 0;   // 0, 3 or 6
  std::uint8_t secondRow = 0;  // 0, 3 or 6
  bool flipFirst = false;
  bool flipSecond = false;
  bool useOffset = false;
  std::uint8_t aimBone = 0;
  std::uint8_t sources[2] = {0, 0};
  float weights[2] = {0.0f, 0.0f};
  ZVec3 offsets[2] = {};
  ZVec3 aimOffset{};
};

struct ZFacialBoneOffset {
  ZVec3 axis;
  float angle;
  ZVec3 offset;
  std::int32_t bone;
};
static_assert(sizeof(ZFacialBoneOffset) == 32);

struct ZFacialSet {
  std::vector<std::int16_t> remap;  // per facial name index: channel, 127 = none
  std::vector<std::vector<ZFacialBoneOffset>> channels;
};

struct ZSkeletonPrim {
  static constexpr std::uint32_t kMagic = 0x4C454B53u;  // "SKEL"
  static constexpr int kMaxBones = 256;
  static constexpr int kStandardIds = 60;
  static constexpr int kSections = 9;
  static constexpr int kHeaderBytes = 12 + 8 * kSections;
  static constexpr int kConstraintBytes = 60;
  // Bytes a bone of the per-bone sections: definition, rest transform (ZMat3 rows, offset),
  // default pose (quaternion x, y, z, w, position), orientation matrix (ZMat3 rows).
  static constexpr std::size_t kDefinitionBytes = 64;
  static constexpr std::size_t kRestBytes = 48;
  static constexpr std::size_t kPoseBytes = 28;
  static constexpr std::size_t kOrientationBytes = 36;
  static constexpr int kMaxHitZone = 9;
  static constexpr int kMaxFacialChannels = 256;
  static constexpr int kMaxFacialRemap = 1024;
  static constexpr std::int16_t kFacialNone = 127;

  std::vector<ZBoneDefinition> definitions;
  std::vector<ZMatPos> restTransforms;
  std::vector<ZBonePose> defaultPose;
  std::array<std::uint8_t, kStandardIds> channelTable{};
  std::vector<std::uint8_t> parents;  // 255 for bone 0
  std::vector<ZMat3> orientations;
  std::vector<ZBoneConstraint> constraints;
  bool hasFacialSet = false;
  ZFacialSet facial;
  std::vector<std::int16_t> boneRemap;  // empty = none
  // The default pose composed into object-space bone records (12 floats a bone: matrix rows,
  // then the position in floats 9-11); filled by the reader and by ComposeDefaultRecords.
  std::vector<float> defaultRecords;

  int BoneCount() const { return int(definitions.size()); }
  // The bone of a standard id, or -1 when the prim maps none.
  int ChannelBone(int standardId) const;
  // The bone of a standard bone channel (through its standard id), or -1.
  int BoneOfChannel(int channel) const { return ChannelBone(StandardIdOfChannel(channel)); }
  // The standard bone channel of a bone, or -1 when it has none.
  int ChannelOfBone(int bone) const {
    return bone < 0 || bone >= BoneCount() ? -1 : ChannelOfStandardId(definitions[std::size_t(bone)].channel);
  }
  // Composes the default pose (parent-relative rotations and positions) along the parent table
  // into `records` (12 floats a bone, BoneCount() bones).
  void ComposeDefaultPose(float* records) const;
  // Fills defaultRecords from the default pose.
  void ComposeDefaultRecords();
  // defaultRecords when they cover every bone, else null.
  const float* DefaultRecords() const {
    return defaultRecords.size() == std::size_t(12) * definitions.size() && !definitions.empty()
               ? defaultRecords.data()
               : nullptr;
  }
};

// The same bone data as a model's bone record holds it: seven arrays, in the record's order,
// each one section of the block (no header, no padding): 0 bone definitions, 1 default pose,
// 2 rest transforms, 3 orientation matrices, 4 channel table, 5 parent table, 6 the constraint
// list, the facial set and the bone remap, each as a u32 size then its bytes (size 0: none).
// A null array is an empty one.
constexpr int kSkeletonArrays = 7;
struct ZSkeletonArray {
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
};
// Decodes `count` bones from the arrays by the rules of the block; on failure returns false,
// leaves `out` empty and says why in `error`.
bool ReadSkeletonArrays(std::uint32_t count, const ZSkeletonArray (&arrays)[kSkeletonArrays], ZSkeletonPrim& out,
                        std::string& error);
// The arrays of a consistent skeleton (as read back by ReadSkeletonArrays).
std::array<std::vector<std::uint8_t>, kSkeletonArrays> WriteSkeletonArrays(const ZSkeletonPrim& skeleton);

// Decodes a skeleton block of `size` bytes. On failure returns false, leaves `out` empty and
// says why in `error` (the section and the rule broken).
bool ReadSkeletonBlock(const std::uint8_t* data, std::size_t size, ZSkeletonPrim& out, std::string& error);
// The block of a skeleton (sections in order, no gaps). The skeleton must be consistent (as
// read back by ReadSkeletonBlock); tools and tests build it.
std::vector<std::uint8_t> WriteSkeletonBlock(const ZSkeletonPrim& skeleton);

}  // namespace vq
