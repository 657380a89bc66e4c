/*
 * Blends, fades and mirrors poses one body group at a time, and turns aim angles into grid frames.
 * The kPoseGroups table says which rotations and channels a group owns; Blend and
 * BlendGroupsOverTime walk the mask bits and hand each chosen group to BlendPoseGroup or
 * CopyPoseGroup. Mirror uses fixed indices instead of that table, so a change of layout has to be
 * made in both places. The tables are constant and fade progress lives in the caller's records, so
 * no state is kept here between calls.
 */
#include "engine/geomsextend/animation/controller/ZChannelPose.h"

#include <cmath>
#include <utility>

#include "common/basic/ZAssert.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

namespace channel_pose {

// Start and count of a group's slice in each array. A count of zero makes the loops over that
// slice do nothing, as for the head's channels and the hands' rotations.
struct PoseGroupRange {
  std::int8_t firstRotation, rotations, firstChannel, channels;
};
// The row number is the group's bit number in a mask. Row 5, {6, 2, 16, 4}, owns rotations 6 and 7
// and channels 16 to 19.
constexpr PoseGroupRange kPoseGroups[ZChannelPose::kBodyGroups] = {
    {0, 1, 0, 3},  {1, 1, 3, 3},  {2, 2, 0, 0},  {4, 1, 6, 5},  {5, 1, 11, 5},
    {6, 2, 16, 4}, {8, 2, 20, 4}, {0, 0, 24, 20}, {0, 0, 44, 20},
};

constexpr const char* kPoseGroupNames[ZChannelPose::kBodyGroups] = {
    "Torso", "Spine", "Head", "Left Leg", "Right Leg", "Left Arm", "Right Arm", "Left Hand", "Right Hand"};

constexpr const char* kPoseChannelNames[ZChannelPose::kChannels] = {
    "Pelvis x", "Pelvis y", "Pelvis z", "", "", "",
    "Left Foot x", "Left Foot y", "Left Foot z", "Left Leg Turn", "Left Toe",
    "Right Foot x", "Right Foot y", "Right Foot z", "Right Leg Turn", "Right Toe",
    "Left Hand x", "Left Hand y", "Left Hand z", "Left Arm Turn",
    "Right Hand x", "Right Hand y", "Right Hand z", "Right Arm Turn",
    "Left F00", "Left F01", "Left F02", "Left F0C", "Left F10", "Left F11", "Left F12", "Left F1C",
    "Left F20", "Left F21", "Left F22", "Left F2C", "Left F30", "Left F31", "Left F32", "Left F3C",
    "Left F40", "Left F41", "Left F42", "Left F4C",
    "Right F00", "Right F01", "Right F02", "Right F0C", "Right F10", "Right F11", "Right F12", "Right F1C",
    "Right F20", "Right F21", "Right F22", "Right F2C", "Right F30", "Right F31", "Right F32", "Right F3C",
    "Right F40", "Right F41", "Right F42", "Right F4C"};

// Linear channels: pelvis, spine, feet and hand positions; every other channel is an angle.
constexpr bool IsLinearPoseChannel(int c) {
  return (c >= 0 && c <= 8) || (c >= 11 && c <= 13) || (c >= 16 && c <= 18) || (c >= 20 && c <= 22);
}

struct PoseRemap {
  std::int16_t ids[ZChannelPose::kRotations + ZChannelPose::kChannels];
  constexpr PoseRemap() : ids() {
    // A rotation takes four floats and a channel one, so id 9 maps to float 36, id 10 to 40 and id
    // 73 to 103.
    for (int i = 0; i < ZChannelPose::kRotations + ZChannelPose::kChannels; ++i)
      ids[i] = static_cast<std::int16_t>(i < ZChannelPose::kRotations ? 4 * i : 40 + (i - ZChannelPose::kRotations));
  }
};
constexpr PoseRemap kPoseRemap;

// An angle blend, weight w on a: the shorter way round, the result brought back below pi.
float BlendPoseAngle(float a, float b, float w) {
  // For inputs within -pi to pi, a gap above pi means the signs differ, so raising the negative
  // one by a full turn closes it. With a = -3, b = 3 and w = 0.75, a becomes 3.283 and r is 3.212,
  // which wraps to -3.071.
  if (std::fabs(b - a) > 3.1415927f) {
    if (a < 0.0f) a += 6.2831855f;
    else b += 6.2831855f;
  }
  float r = w * a + (1.0f - w) * b;
  if (r > 3.1415927f) r -= 6.2831855f;
  return r;
}

// One group of a blended with b, weight w on a.
void BlendPoseGroup(ZChannelPose& a, const ZChannelPose& b, float w, int group) {
  const PoseGroupRange& g = kPoseGroups[group];
  int c = g.firstChannel;
  const int end = g.firstChannel + g.channels;
  if (group == 5 || group == 6) {
    // The hand position keeps a blended length, so a reach does not shrink through the blend.
    float* va = &a.m_Channels[c];
    const float* vb = &b.m_Channels[c];
    const float la = std::sqrt(va[0] * va[0] + va[1] * va[1] + va[2] * va[2]);
    const float lb = std::sqrt(vb[0] * vb[0] + vb[1] * vb[1] + vb[2] * vb[2]);
    float v[3];
    for (int k = 0; k < 3; ++k) v[k] = w * va[k] + (1.0f - w) * vb[k];
    const float lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Two unit vectors at right angles with w = 0.5 average to length 0.707, so the scale is 1.414
    // and the length stays 1. Vectors that cancel out give zero instead of a division by zero.
    const float scale = lv == 0.0f ? 0.0f : (w * la + (1.0f - w) * lb) / lv;
    for (int k = 0; k < 3; ++k) va[k] = v[k] * scale;
    // Steps past the finished position, leaving just the arm's turn angle to the loop below;
    // otherwise the hand would be blended twice.
    c += 3;
  }
  for (; c < end; ++c) {
    float& x = a.m_Channels[c];
    x = IsLinearPoseChannel(c) ? w * x + (1.0f - w) * b.m_Channels[c] : BlendPoseAngle(x, b.m_Channels[c], w);
  }
  // Slerp takes the share of its second rotation, hence 1 - w where w is the weight on a.
  for (int r = g.firstRotation; r < g.firstRotation + g.rotations; ++r)
    ZQuat::Slerp(a.m_Rotations[r], a.m_Rotations[r], b.m_Rotations[r], 1.0f - w);
}

void CopyPoseGroup(ZChannelPose& a, const ZChannelPose& b, int group) {
  const PoseGroupRange& g = kPoseGroups[group];
  for (int c = g.firstChannel; c < g.firstChannel + g.channels; ++c) a.m_Channels[c] = b.m_Channels[c];
  for (int r = g.firstRotation; r < g.firstRotation + g.rotations; ++r) {
    a.m_Rotations[r] = b.m_Rotations[r];
    // Channels are copied as they are, but rotations are brought to unit length, so a copied group
    // may differ slightly from its source.
    ZQuat::Normalize(a.m_Rotations[r]);
  }
}

void SwapPoseChannels(ZChannelPose& p, int i, int j, bool negate) {
  std::swap(p.m_Channels[i], p.m_Channels[j]);
  if (negate) {
    p.m_Channels[i] = -p.m_Channels[i];
    p.m_Channels[j] = -p.m_Channels[j];
  }
}

// Since q and -q are the same rotation, this equals negating x and z, the reflection Mirror writes
// out for the spine and head.
void NegatePoseYW(ZQuat& q) {
  q.y = -q.y;
  q.w = -q.w;
}

}  // namespace channel_pose

using namespace channel_pose;

const char* ZChannelPose::ChannelName(int channel) {
  VQ_ASSERT(channel >= 0 && channel < kChannels);
  return kPoseChannelNames[channel];
}

const char* ZChannelPose::GroupName(int group) {
  VQ_ASSERT(group >= 0 && group < kBodyGroups);
  return kPoseGroupNames[group];
}

void ZChannelPose::GroupChannels(int group, int* first, int* count) {
  VQ_ASSERT(group >= 0 && group < kBodyGroups);
  *first = kPoseGroups[group].firstChannel;
  *count = kPoseGroups[group].channels;
}

void ZChannelPose::GroupRotations(int group, int* first, int* count) {
  VQ_ASSERT(group >= 0 && group < kBodyGroups);
  *first = kPoseGroups[group].firstRotation;
  *count = kPoseGroups[group].rotations;
}

bool ZChannelPose::IsAngleChannel(int channel) {
  VQ_ASSERT(channel >= 0 && channel < kChannels);
  return !IsLinearPoseChannel(channel);
}

const std::int16_t* ZChannelPose::ChannelRemap() { return kPoseRemap.ids; }

void ZChannelPose::Reset(ZChannelPose& pose) {
  constexpr float kHalfRoot2 = 0.70710677f;
  const ZQuat identity{0.0f, 0.0f, 0.0f, 1.0f};
  // Rotations 1, 2, 3, 7 and 9 keep this identity; the others are overwritten below.
  for (ZQuat& q : pose.m_Rotations) q = identity;
  pose.m_Rotations[0] = {kHalfRoot2, kHalfRoot2, 0.0f, 0.0f};
  pose.m_Rotations[4] = {kHalfRoot2, -kHalfRoot2, 0.0f, 0.0f};
  pose.m_Rotations[5] = {kHalfRoot2, -kHalfRoot2, 0.0f, 0.0f};
  pose.m_Rotations[6] = {0.0f, 1.0f, 0.0f, 0.0f};
  pose.m_Rotations[8] = {0.0f, 1.0f, 0.0f, 0.0f};
  for (float& c : pose.m_Channels) c = 0.0f;
  pose.m_Channels[1] = 1.0f;     // pelvis y
  pose.m_Channels[3] = 30.0f;
  pose.m_Channels[16] = -0.2f;   // left hand x
  pose.m_Channels[18] = 0.3f;    // left hand z
  pose.m_Channels[20] = -0.2f;   // right hand x
  pose.m_Channels[22] = -0.3f;   // right hand z
}

void ZChannelPose::Blend(ZChannelPose& a, const ZChannelPose& b, float w, unsigned groupMask) {
  for (int g = 0; g < kBodyGroups; ++g)
    if (groupMask & (1u << g)) BlendPoseGroup(a, b, w, g);
}

void ZChannelPose::BlendGroupsOverTime(ZChannelPose& current, unsigned groupMask, const ZChannelPose& target,
                                       ZBodyGroupBlend records[kBodyGroups],
                                       const ZBodyGroupBlend newRecords[kBodyGroups], float frameTime) {
  const float step = frameTime * kFramesPerSecond;
  for (int g = 0; g < kBodyGroups; ++g) {
    if (!(groupMask & (1u << g))) continue;
    ZBodyGroupBlend& r = records[g];
    const ZBodyGroupBlend& n = newRecords[g];
    // The stored id is updated at once, so a fade starts on the first frame of a new driver and
    // later frames just count it down.
    if (r.m_iPackedId != n.m_iPackedId) {
      r.m_fFrames = r.m_iPackedId == -1 ? 0.0f : n.m_fFrames;
      r.m_iPackedId = n.m_iPackedId;
    }
    const float m = r.m_fFrames;
    // With 4 frames left and a step of 1, t is 1/4, then 1/3, then 1/2, and the last step copies.
    // For a fixed target the linear distance left goes 3/4, 1/2, 1/4, 0.
    r.m_fFrames = m - step > 0.0f ? m - step : 0.0f;
    if (r.m_fFrames > 0.0f && n.m_iPackedId != -1 && n.m_fFrames > 0.0f) {
      // The share of the remaining fade done in this frame: the rest of the way is then always
      // proportional to the time left.
      const float t = (m - r.m_fFrames) / m;
      VQ_ASSERT(1.0f - t >= 0.0f && 1.0f - t <= 1.0f);
      BlendPoseGroup(current, target, 1.0f - t, g);
    } else {
      // Also taken when the new record has no driver or no blend length, even if the stored fade
      // still has frames left.
      CopyPoseGroup(current, target, g);
    }
  }
}

unsigned ZChannelPose::MirrorMask(unsigned m) {
  const unsigned pairs = kLeftLeg | kRightLeg | kLeftArm | kRightArm | kLeftHand | kRightHand;
  const unsigned left = m & (kLeftLeg | kLeftArm | kLeftHand);
  const unsigned right = m & (kRightLeg | kRightArm | kRightHand);
  // Each right bit sits just above its left one, so a shift by one exchanges them: torso and left
  // arm, 0x21, become torso and right arm, 0x41. Middle groups pass unchanged.
  return (m & ~pairs) | (left << 1) | (right >> 1);
}

// Either bit of a pair exchanges both sides, so a one-sided mask also alters the other side;
// MirrorSampled deals with that.
unsigned ZChannelPose::Mirror(ZChannelPose& p, unsigned groupMask) {
  if (groupMask & kTorso) {
    p.m_Channels[0] = -p.m_Channels[0];
    const ZQuat r = {-p.m_Rotations[0].x, p.m_Rotations[0].y, p.m_Rotations[0].z, -p.m_Rotations[0].w};
    const ZQuat halfTurnZ = {0.0f, 0.0f, 1.0f, 0.0f};
    ZQuat::Mul(p.m_Rotations[0], r, halfTurnZ);
  }
  if (groupMask & kSpine) {
    p.m_Channels[4] = -p.m_Channels[4];
    ZQuat& q = p.m_Rotations[1];
    q = {-q.x, q.y, -q.z, q.w};
  }
  if (groupMask & kHead) {
    for (int r = 2; r <= 3; ++r) {
      ZQuat& q = p.m_Rotations[r];
      q = {-q.x, q.y, -q.z, q.w};
    }
  }
  if (groupMask & (kLeftLeg | kRightLeg)) {
    // Legs change sign in the foot's x and in the leg turn, whereas arms do so in the hand's z and
    // keep the sign of the turn.
    SwapPoseChannels(p, 6, 11, true);
    SwapPoseChannels(p, 7, 12, false);
    SwapPoseChannels(p, 8, 13, false);
    SwapPoseChannels(p, 10, 15, false);
    SwapPoseChannels(p, 9, 14, true);
    std::swap(p.m_Rotations[4], p.m_Rotations[5]);
    NegatePoseYW(p.m_Rotations[4]);
    NegatePoseYW(p.m_Rotations[5]);
  }
  if (groupMask & (kLeftArm | kRightArm)) {
    SwapPoseChannels(p, 16, 20, false);
    SwapPoseChannels(p, 17, 21, false);
    SwapPoseChannels(p, 19, 23, false);
    SwapPoseChannels(p, 18, 22, true);
    std::swap(p.m_Rotations[6], p.m_Rotations[8]);
    std::swap(p.m_Rotations[7], p.m_Rotations[9]);
    for (int r = 6; r <= 9; ++r) NegatePoseYW(p.m_Rotations[r]);
  }
  if (groupMask & (kLeftHand | kRightHand)) {
    // Even offsets change sign, which are the names ending in 0 and 2; those ending in 1 and C are
    // exchanged as they are.
    for (int i = 0; i < 20; ++i) SwapPoseChannels(p, 24 + i, 44 + i, i % 2 == 0);
  }
  return MirrorMask(groupMask);
}

unsigned ZChannelPose::MirrorSampled(ZChannelPose& pose, unsigned groupMask, const ZChannelPose& before) {
  const unsigned mirrored = Mirror(pose, groupMask);
  // Groups that were sampled but are absent from the mirrored mask. For the left arm alone, 0x20
  // mirrors to 0x40, so the left arm is restored and the right keeps the mirrored sample. A
  // symmetric mask restores nothing. The caller must fill `before` ahead of sampling.
  const unsigned moved = (groupMask | mirrored) & ~mirrored;
  for (int g = 0; g < kBodyGroups; ++g)
    if (moved & (1u << g)) CopyPoseGroup(pose, before, g);
  return mirrored;
}

void ZChannelPose::AimGridFrames(float* frameA, float* frameB, float* weight, float yaw, float pitch) {
  yaw = yaw < 0.0f ? 0.0f : (yaw > 6.2831855f ? 6.2831855f : yaw);
  pitch = pitch < 0.0f ? 0.0f : (pitch > 3.1415927f ? 3.1415927f : pitch);
  // Maps a full turn to columns 0 to 64 and keeps the fraction. Row n starts at frame 65n, which
  // explains the offsets below.
  const float d = yaw * 0.15915494f * 64.0f;
  float w;
  if (pitch <= 0.7853982f) {
    // Between fully up (row 3) and 45 degrees up (row 2).
    *frameA = d + 130.0f;
    *frameB = d + 195.0f;
    // Up to 15 degrees the weight stays 0, all on row 3, then rises to 1 at 45. Yaw pi and pitch
    // 30 degrees give frames 162 and 227 at weight 0.5.
    w = ((pitch > 0.2617994f ? pitch : 0.2617994f) - 0.2617994f) * 1.9098593f;
  } else if (pitch <= 1.5707964f) {
    // Between 45 degrees up (row 2) and level (row 0).
    *frameA = d;
    *frameB = d + 130.0f;
    // Here frameA is level, so the weight starts at 0, fully on row 2 where the previous branch
    // ended, and no jump occurs at the border.
    w = (pitch - 0.7853982f) * 1.2732395f;
  } else if (pitch <= 2.3561945f) {
    // Between level (row 0) and 45 degrees down (row 1).
    *frameA = d;
    *frameB = d + 65.0f;
    w = 1.0f - (pitch - 1.5707964f) * 1.2732395f;
  } else {
    // Between 45 degrees down (row 1) and fully down (row 4).
    *frameA = d + 65.0f;
    *frameB = d + 260.0f;
    // Mirrors the first branch: from 165 degrees on the weight is 0, leaving row 4 alone.
    w = 1.0f - ((pitch < 2.8797934f ? pitch : 2.8797934f) - 2.3561945f) * 1.9098593f;
  }
  *weight = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
}

}  // namespace vq
