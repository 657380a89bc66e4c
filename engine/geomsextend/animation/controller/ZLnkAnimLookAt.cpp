// Look-at and eye aim. The look-at turns the channel pose's head and chest (or head and neck)
// towards a target point, a body-frame vector or a given yaw and pitch, within limits and at a
// bounded turning speed; the eye aim writes the eight eye-aim facial weights so that the eyes
// follow the same target.
//
// The look-at record's flag word is an integer (kLookAt* bits); its turning-speed word is only
// ever a float. Whether the eyes follow is the flag word's kLookAtNoEyes bit.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/geomsextend/animation/controller/ZChannelPose.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/controller/ZPoseMath.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"

namespace vq {

int ZLnkAnimController::s_EyeAimChannels[kEyeAimChannels] = {127, 127, 127, 127, 127, 127, 127, 127};
bool ZLnkAnimController::s_bEyeAimEnabled = false;

namespace lnk_anim_look_at {

using namespace pose_math;

constexpr int kFacialNone = 127;

// Per eye: its "Left", "Right", "Down" and "Up" channels.
const char* const kEyeAimNames[ZLnkAnimController::kEyeAimChannels] = {
    "E_AimL_Left", "E_AimL_Right", "E_AimL_Down", "E_AimL_Up",
    "E_AimR_Left", "E_AimR_Right", "E_AimR_Down", "E_AimR_Up"};

constexpr float kEyeYawRange = 60.0f * kDegToRad;
constexpr float kEyePitchUpRange = 17.0f * kDegToRad;
constexpr float kEyePitchDownScale = 1.2732395f;  // 1 / 45 degrees

std::uint32_t FlagWord(const float* record) {
  std::uint32_t bits;
  std::memcpy(&bits, record + ZLnkAnimController::kLookAtFlags, sizeof bits);
  return bits;
}

// A composed frame: rotation and position in the parent's frame.
struct PoseFrame {
  ZQuat rot;
  ZVec3 pos;
};
PoseFrame Then(const PoseFrame& parent, const ZQuat& rot, const ZVec3& offset) {
  return {Mul(parent.rot, rot), Add(parent.pos, Rotate(parent.rot, offset))};
}

// Moves `value` towards `goal` by at most `step`.
float Approach(float value, float goal, float step) {
  if (value < goal) return std::min(goal, value + step);
  return std::max(goal, value - step);
}

// |v| reduced by `amount` without crossing 0.
float TowardsZero(float v, float amount) {
  if (v > amount) return v - amount;
  if (v < -amount) return v + amount;
  return 0.0f;
}

// Angle2D's result brought into -pi .. pi.
float SignedAngle2D(float x, float y) {
  const float a = Angle2D(x, y);
  return a > kPi ? a - kTwoPi : a;
}

}  // namespace lnk_anim_look_at

using namespace lnk_anim_look_at;

void ZLnkAnimController::LimitEllipse(float& yaw, float& pitch, std::uint32_t flags) {
  float yawRange, pitchRange;
  switch (flags & kLookAtModeBits) {
    case 3:
      return;
    case 2:
      yawRange = 1.4835298f;
      pitchRange = 0.61086524f;
      break;
    default:
      yawRange = 2.1816616f;
      pitchRange = 0.87266463f;
      break;
  }
  const float u = yaw / yawRange, v = pitch / pitchRange;
  const float r = std::sqrt(u * u + v * v);
  if (r > 1.0f) {
    yaw /= r;
    pitch /= r;
  }
}

void ZLnkAnimController::LimitEyeCone(ZVec3& v) {
  const float cone = 44.444443f * v.x * v.x + 11.428572f * v.y * v.y;
  if (v.z > 0.0f && v.z * v.z >= cone) return;
  const float length = Length(v);
  v.z = std::sqrt(cone);
  const float now = Length(v);
  // Straight behind has no nearest direction inside the cone: look straight ahead.
  if (!(now > 0.0f)) {
    v = {0.0f, 0.0f, length};
    return;
  }
  v = Scaled(v, length / now);
}

void ZLnkAnimController::ResolveEyeAimChannels(const ZAnimDataBase* db) {
  s_bEyeAimEnabled = db != nullptr;
  for (int i = 0; i < kEyeAimChannels; ++i) {
    int index = db ? db->FindFacialName(kEyeAimNames[i]) : kFacialNone;
    // The facial remap covers indices below 127; a name past it cannot be aimed.
    if (index < 0 || index >= kFacialNone) index = kFacialNone;
    s_EyeAimChannels[i] = index;
    if (index == kFacialNone) s_bEyeAimEnabled = false;
  }
}

bool ZLnkAnimController::IsEyeAimEnabled() { return s_bEyeAimEnabled; }

int ZLnkAnimController::GetEyeAimChannel(int i) { return s_EyeAimChannels[i]; }

float ZLnkAnimController::ApplyLookAt(float frameTime) {
  if (!m_pChannelPose || !m_pBoneMap || !m_pBoneRecords || MappedBone(m_pBoneMap, m_nBones, 3) < 0) return 0.0f;
  float* record = m_Records[kLookAtRecord];
  const float weight = record[kLookAtWeight];
  if (weight == 0.0f) {
    record[kLookAtYaw] = 0.0f;
    record[kLookAtPitch] = 0.0f;
    return 0.0f;
  }
  ZChannelPose& pose = *m_pChannelPose;
  const float* ch = pose.m_Channels;
  const std::uint32_t flags = FlagWord(record);

  float yaw, pitch;
  if (flags & kLookAtDirect) {
    yaw = record[0] * record[2];
    pitch = record[1] * record[2];
  } else {
    ZVec3 v = {record[0], record[1], record[2]};
    if (!(flags & kLookAtBodyVector)) {
      const int root = MappedBone(m_pBoneMap, m_nBones, 56);
      if (root >= 0) v = IntoBoneFrame(m_pBoneRecords, root, v, true);
    }
    if (flags & kLookAtHeadFrame) {
      // The head as the channel pose holds it; the neck takes the head's rotation here.
      const int neck = MappedBone(m_pBoneMap, m_nBones, 4);
      const int head = MappedBone(m_pBoneMap, m_nBones, 5);
      const ZVec3 neckOffset = neck >= 0 ? RecordPosition(m_pBoneRecords + neck * kBoneRecordFloats) : ZVec3{};
      ZVec3 headOffset{};
      if (head >= 0 && m_pBindPose) {
        const float* b = m_pBindPose + head * 7 + 4;
        headOffset = {b[0], b[1], b[2]};
      }
      PoseFrame f = {pose.m_Rotations[0], Scaled({ch[0], ch[1], ch[2]}, m_fLegLength)};
      f = Then(f, pose.m_Rotations[1], {ch[3], ch[4], ch[5]});
      f = Then(f, pose.m_Rotations[3], neckOffset);
      f = Then(f, pose.m_Rotations[3], headOffset);
      if (!(flags & kLookAtFromOrigin)) v = Sub(v, f.pos);
      v = InvRotate(f.rot, v);
      ZVec3::Normalize(v);
      yaw = Angle2D(-v.z, -v.y) - kPi;
      pitch = kHalfPi - SafeAcos(v.x);
    } else {
      if (!(flags & kLookAtFromOrigin)) v = Sub(v, Scaled({ch[0], ch[1], ch[2]}, 1.7f * m_fLegLength));
      ZVec3::Normalize(v);
      yaw = kPi - Angle2D(v.z, v.x);
      pitch = kHalfPi - SafeAcos(v.y);
    }
  }
  LimitEllipse(yaw, pitch, flags);

  const float step = std::max(0.0f, frameTime * record[kLookAtSpeed]);
  yaw = Approach(record[kLookAtYaw], yaw, step);
  pitch = Approach(record[kLookAtPitch], pitch, step);
  if (!(flags & kLookAtHeadFrame)) {
    yaw *= weight;
    pitch *= weight;
  }
  yaw = std::clamp(yaw, -kPi, kPi);

  switch (flags & kLookAtModeBits) {
    case 0:
    case 1: {
      // Half of the turn, shared between head and chest: the head takes up to 17 degrees of
      // it and a little more of what is left, the chest the rest.
      float y = yaw * 0.5f, p = pitch * 0.5f;
      y -= 0.136f * y;
      p -= 0.14f * p;
      constexpr float kHeadShare = 0.29670596f;
      float hy = std::clamp(y, -kHeadShare, kHeadShare);
      y = TowardsZero(y, kHeadShare);
      hy += 0.272f * y;
      y -= 0.272f * y;
      float hp = std::clamp(p, -kHeadShare, kHeadShare);
      p = TowardsZero(p, kHeadShare);
      hp += 0.28f * p;
      p -= 0.28f * p;
      const ZQuat headTurn =
          Mul({-std::sin(hy), 0.0f, 0.0f, std::cos(hy)}, {0.0f, std::sin(hp), 0.0f, std::cos(hp)});
      const ZQuat chestTurn = Mul({-std::sin(y), 0.0f, 0.0f, std::cos(y)}, {0.0f, std::sin(p), 0.0f, std::cos(p)});
      pose.m_Rotations[3] = Slerp(pose.m_Rotations[3], headTurn, weight);
      pose.m_Rotations[1] = Slerp(pose.m_Rotations[1], chestTurn, weight);
      break;
    }
    case 2: {
      const float m = std::sqrt(yaw * yaw + pitch * pitch);
      if (m > 0.0001f) {
        const float s = std::sin(0.2f * m) / m;
        const ZQuat turn = {-yaw * s, pitch * s, 0.0f, std::cos(0.2f * m)};
        pose.m_Rotations[3] = Slerp(pose.m_Rotations[3], turn, weight);
        pose.m_Rotations[2] = Slerp(pose.m_Rotations[2], turn, weight);
      }
      break;
    }
    default:
      break;
  }
  record[kLookAtYaw] = yaw;
  record[kLookAtPitch] = pitch;
  return yaw;
}

float ZLnkAnimController::ApplyEyeAim(float /*frameTime*/) {
  if (!m_pChannelPose || !m_pFacialWeights || !m_pFacialRemap || !m_pBoneMap || !m_pBoneRecords) return 0.0f;
  const float* record = m_Records[kLookAtRecord];
  const std::uint32_t flags = FlagWord(record);
  if (record[kLookAtWeight] == 0.0f || !s_bEyeAimEnabled || (flags & kLookAtNoEyes)) return 0.0f;

  float yaw[2], pitch[2];
  if (flags & kLookAtDirect) {
    const float share = 1.0f - record[2];
    yaw[0] = yaw[1] = share * record[0];
    pitch[0] = pitch[1] = share * record[1];
  } else {
    ZVec3 v = {record[0], record[1], record[2]};
    if (!(flags & kLookAtBodyVector)) {
      const int root = MappedBone(m_pBoneMap, m_nBones, 56);
      if (root >= 0) v = IntoBoneFrame(m_pBoneRecords, root, v, true);
    }
    if (!(flags & kLookAtFromOrigin)) {
      const ZChannelPose& pose = *m_pChannelPose;
      const float* ch = pose.m_Channels;
      const int neck = MappedBone(m_pBoneMap, m_nBones, 4);
      const int head = MappedBone(m_pBoneMap, m_nBones, 5);
      const ZVec3 neckOffset = neck >= 0 ? RecordPosition(m_pBoneRecords + neck * kBoneRecordFloats) : ZVec3{};
      const ZVec3 headOffset = head >= 0 ? RecordPosition(m_pBoneRecords + head * kBoneRecordFloats) : ZVec3{};
      PoseFrame f = {pose.m_Rotations[0], Scaled({ch[0], ch[1], ch[2]}, m_fLegLength)};
      f = Then(f, pose.m_Rotations[1], {ch[3], ch[4], ch[5]});
      f = Then(f, pose.m_Rotations[2], neckOffset);
      f = Then(f, pose.m_Rotations[3], headOffset);
      v = InvRotate(f.rot, Sub(v, f.pos));
    }
    const float lengthSq = ZVec3::LengthSq(v);
    if (lengthSq == 0.0f) return 0.0f;
    if (lengthSq < 900.0f) v = Scaled(v, 30.0f / std::sqrt(lengthSq));
    LimitEyeCone(v);
    for (int eye = 0; eye < 2; ++eye) {
      ZVec3 d = {v.x, v.y + (eye == 0 ? -3.0f : 3.0f), v.z};
      ZVec3::Normalize(d);
      yaw[eye] = SignedAngle2D(d.z, d.y) / kEyeYawRange;
      const float p = SignedAngle2D(std::sqrt(d.y * d.y + d.z * d.z), d.x);
      pitch[eye] = p < 0.0f ? p * kEyePitchDownScale : p / kEyePitchUpRange;
    }
  }

  // Only one channel of each pair is written; the other keeps fading out.
  auto write = [this](int eyeChannel, float value) {
    const int name = s_EyeAimChannels[eyeChannel];
    if (name < 0 || name >= kFacialNone) return;
    const int channel = m_pFacialRemap[name];
    if (channel >= 0 && channel < m_nFacialChannels) m_pFacialWeights[channel] = value;
  };
  for (int eye = 0; eye < 2; ++eye) {
    const int base = 4 * eye;  // Left, Right, Down, Up
    if (yaw[eye] > 0.0f) {
      write(base + 0, yaw[eye]);
    } else {
      write(base + 1, -yaw[eye]);
    }
    if (pitch[eye] < 0.0f) {
      write(base + 2, -pitch[eye]);
    } else {
      write(base + 3, pitch[eye]);
    }
  }
  return std::max(pitch[0] * pitch[0] + pitch[1] * pitch[1], yaw[0] * yaw[0] + yaw[1] * yaw[1]);
}

}  // namespace vq
