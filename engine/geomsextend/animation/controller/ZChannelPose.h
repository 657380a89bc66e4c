// ZChannelPose: a pose in the skeleton-independent channel space: ten rotations (R0-R9) and 64
// scalar channels, grouped into nine body groups. Linear channels are engine units, the others
// radians; angle channels blend along the shorter way round and are kept in (-pi, pi] by the
// blends. A foot or hand position triple of channels named x, y, z is the engine vector
// (x, z, y); the pelvis triple is (x, y, z) times the leg length, "Pelvis y" its height.
//
// Body groups, in bit order of an animation header's body-group mask:
//   0 "Torso" R0, channels 0-2        1 "Spine" R1, 3-5           2 "Head" R2, R3
//   3 "Left Leg" R4, 6-10             4 "Right Leg" R5, 11-15
//   5 "Left Arm" R6, R7, 16-19        6 "Right Arm" R8, R9, 20-23
//   7 "Left Hand" 24-43               8 "Right Hand" 44-63
// Channel-track ids 0-9 are the rotations, 10-73 the channels (ChannelRemap gives their floats).
//
// The channel tables are compile-time constants, so nothing needs setting up before use.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZQuat.h"

namespace vq {

// A body group's fade from its previous driver: the driving animation's packed id (-1 = none)
// and the blend frames still to go.
struct ZBodyGroupBlend {
  std::int32_t m_iPackedId;
  float m_fFrames;
};
static_assert(sizeof(ZBodyGroupBlend) == 8, "two 32-bit words");

struct ZChannelPose {
  static constexpr int kRotations = 10;
  static constexpr int kChannels = 64;
  static constexpr int kBodyGroups = 9;
  static constexpr int kFloats = 4 * kRotations + kChannels;
  static constexpr unsigned kAllGroups = (1u << kBodyGroups) - 1;
  // Body-group bits.
  static constexpr unsigned kTorso = 0x1, kSpine = 0x2, kHead = 0x4, kLeftLeg = 0x8, kRightLeg = 0x10,
                            kLeftArm = 0x20, kRightArm = 0x40, kLeftHand = 0x80, kRightHand = 0x100;
  // Fades run in frames of 25 a second.
  static constexpr float kFramesPerSecond = 25.0f;

  ZQuat m_Rotations[kRotations];
  float m_Channels[kChannels];

  float* Floats() { return &m_Rotations[0].x; }
  const float* Floats() const { return &m_Rotations[0].x; }

  // ---- the channel space ----
  // A channel's name ("Pelvis x", ..., "Right F4C"); channels 3-5 have the empty name.
  static const char* ChannelName(int channel);
  static const char* GroupName(int group);
  // The group's channels are first .. first + count - 1, its rotations likewise.
  static void GroupChannels(int group, int* first, int* count);
  static void GroupRotations(int group, int* first, int* count);
  // Whether a channel is an angle (else a linear value).
  static bool IsAngleChannel(int channel);
  // Channel-track id -> float of the pose: id i < 10 at 4i, id 10 + c at 40 + c.
  static const std::int16_t* ChannelRemap();

  // ---- operations ----
  // Writes the rest pose.
  static void Reset(ZChannelPose& pose);
  // The record of a group nothing drives yet: {-1, 0}.
  static ZBodyGroupBlend RestBlendRecord() { return {-1, 0.0f}; }
  // For the groups in the mask: a = a blended with b, weight w on a and 1 - w on b. An arm's
  // hand position blends as a vector whose length blends separately; angles take the shorter
  // way round; rotations slerp.
  static void Blend(ZChannelPose& a, const ZChannelPose& b, float w, unsigned groupMask);
  // Advances the fades of the groups in the mask by frameTime seconds and moves `current`
  // towards `target`. A group whose driver changed (its new record's id differs from the stored
  // one) starts a fade of the new driver's blend length (none when nothing drove it before); a
  // fade reaches the target exactly when its remaining time reaches zero, at any frame rate.
  static void BlendGroupsOverTime(ZChannelPose& current, unsigned groupMask, const ZChannelPose& target,
                                  ZBodyGroupBlend records[kBodyGroups],
                                  const ZBodyGroupBlend newRecords[kBodyGroups], float frameTime);
  // Mirrors the groups in the mask in place (left and right exchanged); returns the mask with
  // the left and right bits exchanged.
  static unsigned Mirror(ZChannelPose& pose, unsigned groupMask);
  // Mirror for a pose an animation was just sampled into: the groups of the mask are mirrored,
  // and a group the exchange filled but that the returned mask leaves out (the other side of a
  // one-sided mask) takes its values back from `before`, so other drivers' groups stay put.
  static unsigned MirrorSampled(ZChannelPose& pose, unsigned groupMask, const ZChannelPose& before);
  // The mask with its left and right bits exchanged.
  static unsigned MirrorMask(unsigned groupMask);
  // The two frames of a 325-frame aim grid (5 rows of 65) for a yaw in 0 .. 2 pi and a pitch in
  // 0 .. pi (0 straight up; both clamped), and the weight of the first frame (0 .. 1).
  static void AimGridFrames(float* frameA, float* frameB, float* weight, float yaw, float pitch);
};
static_assert(sizeof(ZChannelPose) == 416, "ten quaternions and 64 channels, no padding");

}  // namespace vq
