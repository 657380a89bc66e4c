// ZLnkAnimController's per-frame channel evaluation: the playing channel tracks, in channel
// order, into a scratch pose (later channels overwrite the groups of earlier ones), mirrored,
// aimed and paired, then faded into the controller's persistent channel pose group by group.
//
// The scratch poses live on the stack of the evaluation: nothing is allocated and nothing is
// kept between objects.
#include <cmath>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "engine/geomsextend/animation/controller/ZChannelPose.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

namespace lnk_channel_pose {

// Settings of the aim evaluation, fixed for the program.
constexpr bool kTorsoAimMode = true;      // aim by turning the upper body, not by the grid
constexpr float kTorsoAimPitchShare = 0.5f;  // share of the pitch the arms take, the spine the rest
constexpr float kArmTurnCompensation = 1.0f;
constexpr bool kAimOriginRotation = true;  // an aim origin is taken into the root bone's frame

constexpr float kAimAngleSpeed = 400.0f;       // smoothing: radians a second
constexpr float kAimDistanceSpeed = 5000.1f;   // smoothing: units a second
constexpr float kAimPelvisRaise = 60.0f;       // aim height above the pelvis (origin-less aim)
constexpr float kAimHeadHeight = 180.0f;       // aim height above the root (plain aim)
constexpr float kTorsoMinPitch = 0.62831855f;
constexpr float kTorsoMaxPitch = 2.8274333f;
constexpr float kTorsoMinYaw = 1.5707964f;     // a target behind the character is not aimed at
constexpr float kTorsoMaxYaw = 4.712389f;

float AimClamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float AimApproach(float current, float wanted, float maxStep) {
  if (wanted > current + maxStep) return current + maxStep;
  if (wanted < current - maxStep) return current - maxStep;
  return wanted;
}

bool IsUnsetAimWord(float word) {
  std::uint32_t bits;
  std::memcpy(&bits, &word, sizeof bits);
  return bits == ZLnkAnimController::kUnsetBits;
}

// The root-motion bone's world transform: bone 0's record, which holds it as a matrix while the
// bone pass runs. Identity without bone records.
void AimRootFrame(const float* records, ZMat3& rotation, ZVec3& position) {
  if (!records) {
    ZMat3::SetIdentity(rotation);
    position = {0.0f, 0.0f, 0.0f};
    return;
  }
  std::memcpy(&rotation, records, sizeof rotation);
  position = {records[9], records[10], records[11]};
}

// An aim animation's pose: at its own frame when it is too short for a grid, else the two grid
// frames of (yaw, pitch) blended. `b` is scratch.
void SampleAimPose(const Animation::Header& h, float frame, const ZAnimDataBase* db, ZChannelPose& a,
                   ZChannelPose& b, float yaw, float pitch, int idLimit) {
  const std::int16_t* remap = ZChannelPose::ChannelRemap();
  if (h.m_nFrames < ZLnkAnimController::kAimGridMinFrames) {
    h.SampleChannelTrack(remap, a.Floats(), frame, db, idLimit);
    return;
  }
  float frameA, frameB, weight;
  ZChannelPose::AimGridFrames(&frameA, &frameB, &weight, yaw, pitch);
  b = a;
  h.SampleChannelTrack(remap, a.Floats(), frameA, db, idLimit);
  h.SampleChannelTrack(remap, b.Floats(), frameB, db, idLimit);
  ZChannelPose::Blend(a, b, weight, h.m_BodyGroupMask & ZChannelPose::kAllGroups);
}

}  // namespace lnk_channel_pose

using namespace lnk_channel_pose;

ZQuat ZLnkAnimController::ShortestArcFromX(const ZVec3& u) {
  // Opposite directions have no single shortest arc; any half turn about an axis across x does.
  if (!(u.x + 1.0f > 1e-6f)) return {0.0f, 0.0f, 1.0f, 0.0f};
  const float s = std::sqrt(u.x + 1.0f);
  return {0.0f, -u.z * kSqrtHalf / s, u.y * kSqrtHalf / s, s * kSqrtHalf};
}

void ZLnkAnimController::SampleFacial(const Animation::ActiveAnimation& channel, const Animation::Header& h,
                                      const ZAnimDataBase* db) {
  if (m_nBones >= Animation::kFullChannelBones && (h.m_Flags & Animation::kFlagFacialTrack) &&
      m_iFacialSetId != 0 && m_pFacialWeights && m_pFacialRemap && channel.m_fFrame >= 0.0f &&
      channel.m_fFrame <= float(h.m_nFrames - 1)) {
    m_bFacialSampled = true;
    h.SampleFacialTrack(m_pFacialRemap, m_pFacialWeights, channel.m_fFrame, db);
  }
}

bool ZLnkAnimController::NextChannelOverwrites(int order, const ZAnimDataBase* db, int idLimit) const {
  for (int i = order + 1; i < m_nOrderedChannels; ++i) {
    const Animation::ActiveAnimation& next = m_Channels[m_ChannelOrder[i]];
    if (next.GetState() == Animation::kStateFree) continue;
    // An aim or mirrored channel reads what is in the scratch pose; one without a channel
    // track (or sampled outside its frames) leaves it.
    return !(next.m_Mode & (Animation::kModeAim | Animation::kModeMirrored)) && next.m_pHeader &&
           next.m_pHeader->ChannelTrackWritesEvery(next.m_fFrame, db, idLimit);
  }
  return false;
}

void ZLnkAnimController::UpdateChannelPose(const ZAnimDataBase* db, float frameTime) {
  if (!db || db->UsesAlternateHeader() || !m_pChannelPose || !m_pBodyGroupBlends) return;
  const std::int16_t* remap = ZChannelPose::ChannelRemap();
  ZChannelPose a = *m_pChannelPose;
  ZChannelPose b;
  ZBodyGroupBlend newRecords[ZChannelPose::kBodyGroups];
  for (ZBodyGroupBlend& r : newRecords) r = ZChannelPose::RestBlendRecord();
  m_bFacialSampled = false;
  unsigned mask = 0;
  const int idLimit = Animation::ChannelIdLimit(m_nBones);
  bool aimRan = false;

  for (int i = 0; i < m_nOrderedChannels; ++i) {
    const int index = m_ChannelOrder[i];
    const Animation::ActiveAnimation& channel = m_Channels[index];
    if (channel.GetState() == Animation::kStateFree) continue;
    m_bPlayedThisUpdate = true;
    const Animation::Header* h = channel.m_pHeader;
    if (!h || !(h->m_Flags & Animation::kFlagChannelTrack)) continue;
    const std::uint32_t mode = channel.m_Mode;
    for (int layer = 0; layer < 4; ++layer) {
      if (mode & (Animation::kModeLimbLayer1 << layer))
        m_Records[kLimbLayerRecord + layer][kLimbLayerWeight] = channel.m_fFrame < 1.0f ? channel.m_fFrame : 1.0f;
    }
    const std::int32_t packedId = std::int32_t(Animation::GetPackedAnimId(&channel));
    unsigned groups = h->m_BodyGroupMask & ZChannelPose::kAllGroups;
    if (mode & Animation::kModeAim) {
      aimRan = true;
      if (!EvaluateAimChannel(channel, db, a, b, mask, newRecords, frameTime, idLimit)) continue;
    } else if (!(mode & (Animation::kModeMirrored | Animation::kModePairedWithNext)) &&
               NextChannelOverwrites(i, db, idLimit)) {
      // The next channel's sample writes over every value this one's would leave in the
      // scratch pose: it is not sampled. Its groups, fade record and face still count.
      SampleFacial(channel, *h, db);
      mask |= groups;
    } else {
      const ZChannelPose before = a;
      h->SampleChannelTrack(remap, a.Floats(), channel.m_fFrame, db, idLimit);
      SampleFacial(channel, *h, db);
      if (mode & Animation::kModeMirrored) groups = ZChannelPose::MirrorSampled(a, groups, before);
      mask |= groups;
    }
    for (int g = 0; g < ZChannelPose::kBodyGroups; ++g)
      if (groups & (1u << g)) newRecords[g] = {packedId, channel.m_fBlend};

    // A paired channel blends the next channel's animation over the groups of its mask.
    if ((mode & Animation::kModePairedWithNext) && index + 1 < kChannels) {
      const Animation::ActiveAnimation& next = m_Channels[index + 1];
      const Animation::Header* nh = next.m_pHeader;
      if (next.GetState() == Animation::kStateFree || !nh || !(nh->m_Flags & Animation::kFlagChannelTrack)) continue;
      b = a;
      nh->SampleChannelTrack(remap, b.Floats(), next.m_fFrame, db, idLimit);
      const unsigned nextGroups = nh->m_BodyGroupMask & ZChannelPose::kAllGroups;
      // The partner's blend value is its weight (0 .. 1); a weight past either end would
      // extrapolate the rotations, so it is held there.
      const float w = 1.0f - next.m_fBlend;
      ZChannelPose::Blend(a, b, w > 0.0f ? (w < 1.0f ? w : 1.0f) : 0.0f, nextGroups);
      mask |= nextGroups;
      const std::int32_t offset = 4999 * db->GetHeaderIndex(nh);
      for (int g = 0; g < ZChannelPose::kBodyGroups; ++g)
        if (nextGroups & (1u << g)) newRecords[g].m_iPackedId += offset;
    }
  }
  if (!aimRan) m_Records[kAimRecord][kAimWeight] = 0.0f;
  ZChannelPose::BlendGroupsOverTime(*m_pChannelPose, mask, a, m_pBodyGroupBlends, newRecords, frameTime);
}

bool ZLnkAnimController::EvaluateAimChannel(const Animation::ActiveAnimation& channel, const ZAnimDataBase* db,
                                            ZChannelPose& a, ZChannelPose& b, unsigned& mask,
                                            ZBodyGroupBlend newRecords[], float frameTime, int idLimit) {
  const Animation::Header& h = *channel.m_pHeader;
  const unsigned headerGroups = h.m_BodyGroupMask & ZChannelPose::kAllGroups;
  const unsigned maskBefore = mask;
  mask |= headerGroups;
  float* aim = m_Records[kAimRecord];
  // Without an aim point (its first word holds the unset mark, as the object's aim update
  // leaves it when nothing is aimed at) the animation is shown straight ahead, as in mode 2.
  if (aim[kAimMode] == kAimModeNone || IsUnsetAimWord(aim[kAimPoint])) {
    SampleAimPose(h, channel.m_fFrame, db, a, b, kPi, kHalfPi, idLimit);
    return true;
  }

  ZMat3 rootRotation;
  ZVec3 rootPosition;
  AimRootFrame(m_pBoneRecords, rootRotation, rootPosition);
  ZVec3 p;
  ZVec3::Sub(p, ZVec3{aim[kAimPoint], aim[kAimPoint + 1], aim[kAimPoint + 2]}, rootPosition);
  ZMat3::InvRotateVec(p, p, rootRotation);

  ZQuat q{0.0f, 0.0f, 0.0f, 1.0f};
  float yaw, pitch, distance;
  if (h.m_Flags & Animation::kFlagAim) {
    // Aim from the torso: the torso keeps its earlier driver, faded now, and the aim is
    // measured in the torso's frame turned upright.
    if (mask & ZChannelPose::kTorso) {
      ZChannelPose::BlendGroupsOverTime(*m_pChannelPose, ZChannelPose::kTorso, a, m_pBodyGroupBlends, newRecords,
                                        frameTime);
      mask &= ~ZChannelPose::kTorso;
    }
    const ZQuat t = m_pChannelPose->m_Rotations[0];
    ZQuat conjugate;
    ZQuat::Conjugate(conjugate, t);
    ZVec3 u;
    ZQuat::RotateVec(u, conjugate, ZVec3{0.0f, 1.0f, 0.0f});
    q = ShortestArcFromX(u);
    ZQuat tq;
    ZQuat::Mul(tq, t, q);
    ZMat3 frame;
    ZMat3::FromQuat(frame, tq);
    ZVec3 d;
    if (IsUnsetAimWord(m_AimOrigin.x)) {
      const float* c = m_pChannelPose->m_Channels;
      // "Pelvis y" is the height: the rest pose stands the pelvis one leg length up.
      const ZVec3 pelvis{c[0] * m_fLegLength, c[1] * m_fLegLength, c[2] * m_fLegLength};
      ZVec3::Sub(d, p, pelvis);
      d.y -= kAimPelvisRaise;
      ZMat3::InvRotateVec(d, d, frame);
      distance = ZVec3::Normalize(d);
    } else {
      ZVec3::NegateTo(d, m_AimOrigin);
      if (kAimOriginRotation) ZMat3::InvRotateVec(d, d, rootRotation);
      ZMat3::InvRotateVec(d, d, frame);
      ZVec3::Normalize(d);
      distance = 1.0f;
    }
    yaw = Angle2D(-d.z, -d.y);
    pitch = SafeAcos(d.x);
  } else {
    ZVec3 d{-p.z, -p.x, p.y - kAimHeadHeight};
    distance = ZVec3::Normalize(d);
    yaw = Angle2D(-d.x, d.y);
    pitch = SafeAcos(d.z);
  }

  if (aim[kAimWeight] == 0.0f) {
    aim[kAimYaw] = yaw;
    aim[kAimPitch] = pitch;
    aim[kAimDistance] = distance;
  } else {
    aim[kAimYaw] = AimApproach(aim[kAimYaw], yaw, kAimAngleSpeed * frameTime);
    aim[kAimPitch] = AimApproach(aim[kAimPitch], pitch, kAimAngleSpeed * frameTime);
    aim[kAimDistance] = AimApproach(aim[kAimDistance], distance, kAimDistanceSpeed * frameTime);
  }
  aim[kAimWeight] = 1.0f;
  float f = AimClamp(aim[kAimPitch] + aim[kAimPitchOffset], 0.0f, kPi);
  const float hYaw = AimClamp(aim[kAimYaw] + aim[kAimYawOffset], 0.0f, kTwoPi);

  if (!kTorsoAimMode) {
    SampleAimPose(h, channel.m_fFrame, db, a, b, hYaw, f, idLimit);
    return true;
  }
  f = AimClamp(f, kTorsoMinPitch, kTorsoMaxPitch);
  if (hYaw < kTorsoMinYaw || hYaw > kTorsoMaxYaw) {
    // A target behind: the aim's groups keep whatever drove them before.
    mask &= maskBefore;
    return false;
  }
  SampleAimPose(h, channel.m_fFrame, db, a, b, kPi, kHalfPi, idLimit);

  // Turn the upper body towards the target: yaw about the first axis, the spine's share of the
  // pitch about the second, then the torso's upright correction.
  const float k = f - kHalfPi;
  const float yawHalf = (hYaw - kPi) * 0.5f;
  const float pitchHalf = k * (1.0f - kTorsoAimPitchShare) * 0.5f;
  const ZQuat yawRotation{-std::sin(yawHalf), 0.0f, 0.0f, std::cos(yawHalf)};
  const ZQuat pitchRotation{0.0f, -std::sin(pitchHalf), 0.0f, std::cos(pitchHalf)};
  const ZQuat oldSpine = a.m_Rotations[1];
  ZQuat turn;
  ZQuat::Mul(turn, yawRotation, pitchRotation);
  ZQuat::Mul(a.m_Rotations[1], turn, oldSpine);
  ZQuat::Mul(a.m_Rotations[1], q, a.m_Rotations[1]);

  // The arms take the rest of the pitch about the shoulders' pivot, in the spine's frame.
  const float n = k * kTorsoAimPitchShare;
  ZQuat spineConjugate;
  ZQuat::Conjugate(spineConjugate, oldSpine);
  ZQuat armTurn;
  ZQuat::Mul(armTurn, spineConjugate, ZQuat{0.0f, -std::sin(n * 0.5f), 0.0f, std::cos(n * 0.5f)});
  ZQuat::MulTo(armTurn, oldSpine);
  const ZVec3 pivot{0.2f, -0.2f, 0.05f};
  struct Arm {
    unsigned group;
    std::uint32_t suppress;
    int channel;
  };
  const Arm arms[2] = {{ZChannelPose::kLeftArm, Animation::kModeNoArmCorrection1, 16},
                       {ZChannelPose::kRightArm, Animation::kModeNoArmCorrection2, 20}};
  for (const Arm& arm : arms) {
    if (!(headerGroups & arm.group) || (channel.m_Mode & arm.suppress)) continue;
    float* c = &a.m_Channels[arm.channel];
    ZVec3 v{c[0] - pivot.x, c[2] - pivot.y, c[1] - pivot.z};
    ZQuat::RotateVec(v, armTurn, v);
    c[0] = v.x + pivot.x;
    c[2] = v.y + pivot.y;
    c[1] = v.z + pivot.z;
    c[3] -= n * kArmTurnCompensation;
  }
  return true;
}

}  // namespace vq
