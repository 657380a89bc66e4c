// Pose solving: the channel pose becomes parent-relative bone rotations and positions. The
// pelvis and chest come straight from the pose, the two spine bones share the chest's turn,
// legs and arms are two-bone limbs reaching for the pose's foot and hand targets, fingers take
// their angle channels; the lean bends the channel pose before it is solved.
//
// Limb bones lie along their first axis: a two-bone limb at rest points its root-to-end line
// along (1, 0, 0) of the root's rest frame and bends about the second axis.
#include <algorithm>
#include <cmath>

#include "engine/geomsextend/animation/controller/ZChannelPose.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/controller/ZPoseMath.h"

namespace vq {

namespace lnk_anim_solve {

using namespace pose_math;

// Below this a target distance or segment length counts as none: no direction to aim along.
constexpr float kSolveTiny = 1e-6f;

const float kUnsetFloat = -2.0f;  // the root override's and aim origin's "not set" value

ZQuat BindRotation(const float* bindPose, int bone) {
  const float* p = bindPose + bone * 7;
  return {p[0], p[1], p[2], p[3]};
}
ZVec3 BindOffset(const float* bindPose, int bone) {
  const float* p = bindPose + bone * 7 + 4;
  return {p[0], p[1], p[2]};
}

// The twist of a rotation about the first axis (its swing off that axis removed), in -pi .. pi;
// 0 when the rotation turns the first axis right round and the twist is undefined.
float TwistAboutX(const ZQuat& q) {
  float x = q.x, w = q.w;
  if (x * x + w * w < 1e-12f) return 0.0f;
  if (w < 0.0f) {
    x = -x;
    w = -w;
  }
  return WrapPi(2.0f * std::atan2(x, w));
}

}  // namespace lnk_anim_solve

using namespace lnk_anim_solve;

void ZLnkAnimController::SolveTwoBone(const ZVec3& target, float distance, float l1, float l2, float l1Sq,
                                      float l2Sq, float turn, ZQuat& root, ZQuat& joint) {
  const float d = distance;
  // The rotation turning the first axis onto the target: (0, -T.z, T.y) / (2 d c), c with
  // c = cos of half the angle between them. A target at the root has no direction (the limb
  // keeps its rest direction); one exactly behind it takes a half turn about the third axis.
  ZQuat aim = {0.0f, 0.0f, 0.0f, 1.0f};
  if (d > kSolveTiny) {
    const float c2 = (target.x / d + 1.0f) * 0.5f;
    if (c2 > 1e-12f) {
      const float c = std::sqrt(c2);
      const float k = 1.0f / (2.0f * d * c);
      aim = {0.0f, -target.z * k, target.y * k, c};
    } else {
      aim = {0.0f, 0.0f, 1.0f, 0.0f};
    }
  }
  const ZQuat aimTurned = Mul(aim, RotX(turn));

  static const ZQuat kIdentity = {0.0f, 0.0f, 0.0f, 1.0f};
  static const ZQuat kFolded = {0.0f, 1.0f, 0.0f, 0.0f};  // pi about the second axis
  // Too far (straight), or a segment of no length that cannot bend the limb.
  if (l1 + l2 < d || !(l1 > kSolveTiny) || !(l2 > kSolveTiny)) {
    root = aimTurned;
    joint = kIdentity;
    return;
  }
  const float longest = std::max(d, std::max(l1, l2));
  const bool triangle = !(longest > d + l1 + l2 - longest);
  float k = 0.0f;
  float heightSq = -1.0f;
  if (triangle && d > kSolveTiny) {
    k = (d * d + l1Sq - l2Sq) / (2.0f * d);
    heightSq = l1Sq - k * k;
  }
  if (!triangle || heightSq < 0.0f) {
    // Too near to reach (or at the root itself): fold the joint fully.
    root = aimTurned;
    joint = kFolded;
    return;
  }
  const float height = std::sqrt(heightSq);
  const float cosA = std::min(1.0f, std::max(-1.0f, k / l1));
  const float cosB = std::min(1.0f, std::max(-1.0f, (d - k) / l2));
  // Half angles from the cosines; an angle of pi (1 + cos = 0) has sine 1 at its half.
  const float onePlusA = 1.0f + cosA, onePlusB = 1.0f + cosB;
  const float cHalfA = std::sqrt(0.5f * onePlusA);
  const float sHalfA = onePlusA > 1e-12f ? std::min(1.0f, height / (l1 * std::sqrt(2.0f * onePlusA))) : 1.0f;
  const float cHalfB = std::sqrt(0.5f * onePlusB);
  const float sHalfB = onePlusB > 1e-12f ? std::min(1.0f, height / (l2 * std::sqrt(2.0f * onePlusB))) : 1.0f;
  // Ry(-alpha) and Ry(alpha + beta) from the half angles.
  const ZQuat minusAlpha = {0.0f, -sHalfA, 0.0f, cHalfA};
  const ZQuat alphaBeta = {0.0f, sHalfA * cHalfB + cHalfA * sHalfB, 0.0f, cHalfA * cHalfB - sHalfA * sHalfB};
  root = Mul(aimTurned, minusAlpha);
  joint = alphaBeta;
}

void ZLnkAnimController::EulerToQuat(ZQuat& out, float a0, float a1, float a2) {
  const float h0 = -a0 * 0.5f, h1 = -a1 * 0.5f, h2 = -a2 * 0.5f;
  const float s0 = std::sin(h0), c0 = std::cos(h0);
  const float s1 = std::sin(h1), c1 = std::cos(h1);
  const float s2 = std::sin(h2), c2 = std::cos(h2);
  out.x = s2 * s1 * c0 + c2 * c1 * s0;
  out.y = c2 * s1 * c0 - s2 * c1 * s0;
  out.z = c2 * s1 * s0 + s2 * c0 * c1;
  out.w = c0 * c1 * c2 - s0 * s1 * s2;
}

void ZLnkAnimController::SolveBones() {
  if (!m_pChannelPose || !m_pBoneRecords || !m_pBoneMap || !m_pBindPose) return;
  const ZChannelPose& pose = *m_pChannelPose;
  const ZQuat* R = pose.m_Rotations;
  const float* ch = pose.m_Channels;
  // The bone of a standard id, or -1 when the skeleton maps none below the bone count.
  auto boneOf = [this](int id) { return MappedBone(m_pBoneMap, m_nBones, id); };
  auto record = [this](int bone) { return m_pBoneRecords + bone * kBoneRecordFloats; };
  auto setRotation = [&](int bone, const ZQuat& q) {
    if (bone >= 0) SetRecordRotation(record(bone), q);
  };
  auto setBone = [&](int bone, const ZQuat& q, const ZVec3& p) {
    if (bone < 0) return;
    SetRecordRotation(record(bone), q);
    SetRecordPosition(record(bone), p);
  };

  // Pelvis. Its three channels are (x, y, z) as stored, the second one the height in leg
  // lengths (the rest pose stands the pelvis one leg length up; the lean lowers it; the look-at
  // puts the head 1.7 leg lengths up); the feet and hands store their height third.
  const ZQuat pelvisRot = R[0];
  const ZVec3 pelvisPos = Scaled({ch[0], ch[1], ch[2]}, m_fLegLength);
  setBone(boneOf(0), pelvisRot, pelvisPos);

  // Chest, in the pelvis frame, pulled towards the root override.
  ZQuat chestRot = R[1];
  ZVec3 chestPos = {ch[3], ch[4], ch[5]};
  const float w = m_fRootOverrideWeight;
  if (w > 0.0f) {
    if (m_RootOverrideRotation.x != kUnsetFloat)
      chestRot = Slerp(R[1], Mul(Conj(pelvisRot), m_RootOverrideRotation), w);
    if (m_RootOverridePosition.x != kUnsetFloat) {
      const ZVec3 goal = InvRotate(pelvisRot, Sub(m_RootOverridePosition, pelvisPos));
      chestPos = Add(chestPos, Scaled(Sub(goal, chestPos), w));
    }
  }

  // Spine: the two spine bones sit on a curve from the pelvis to the chest and share the
  // chest's turn by thirds.
  const int spine1 = boneOf(1), spine2 = boneOf(2), chest = boneOf(3);
  if (spine1 >= 0 && spine2 >= 0 && chest >= 0) {
    const float s1 = Length(BindOffset(m_pBindPose, spine1));
    const float s2 = Length(BindOffset(m_pBindPose, spine2));
    const float s3 = Length(BindOffset(m_pBindPose, chest));
    const float L = s1 + s2 + s3;
    const float f1 = L > kSolveTiny ? s1 / L : 1.0f / 3.0f;
    const float f2 = L > kSolveTiny ? (s1 + s2) / L : 2.0f / 3.0f;
    const ZVec3 axis = Scaled(Rotate(chestRot, {L, 0.0f, 0.0f}), 0.3f);
    auto onCurve = [&](float f) {
      ZVec3 p = Add(chestPos, Scaled(axis, f - 1.0f));
      p.x += (1.0f - f) * L * 0.3f;
      return Scaled(p, f);
    };
    const ZVec3 p1 = onCurve(f1), p2 = onCurve(f2);
    ZQuat q1 = {0.0f, 0.0f, 0.0f, 1.0f}, q2 = q1;
    const float half = SafeAcos(chestRot.w);
    const float sinHalf = Length({chestRot.x, chestRot.y, chestRot.z});
    if (sinHalf > kSolveTiny) {
      const ZVec3 n = Scaled({chestRot.x, chestRot.y, chestRot.z}, 1.0f / sinHalf);
      const float a1 = half / 3.0f, a2 = 2.0f * half / 3.0f;
      q1 = {n.x * std::sin(a1), n.y * std::sin(a1), n.z * std::sin(a1), std::cos(a1)};
      q2 = {n.x * std::sin(a2), n.y * std::sin(a2), n.z * std::sin(a2), std::cos(a2)};
    }
    setBone(spine1, q1, p1);
    setBone(spine2, Mul(Conj(q1), q2), InvRotate(q1, Sub(p2, p1)));
    setBone(chest, Mul(Conj(q2), chestRot), InvRotate(q2, Sub(chestPos, p2)));
  } else {
    setBone(chest, chestRot, chestPos);
  }

  // Neck and head.
  setRotation(boneOf(4), R[2]);
  setRotation(boneOf(5), R[3]);

  // Legs: the thigh reaches from its place on the pelvis for the foot target.
  static const ZQuat kHalfTurnZ = {0.0f, 0.0f, 1.0f, 0.0f};
  for (int side = 0; side < 2; ++side) {
    const int id = side == 0 ? 6 : 10;
    const int c = side == 0 ? 6 : 11;
    const int thigh = boneOf(id), shin = boneOf(id + 1), foot = boneOf(id + 2), toe = boneOf(id + 3);
    if (thigh >= 0 && shin >= 0 && foot >= 0) {
      const ZVec3 hip = Add(Rotate(pelvisRot, BindOffset(m_pBindPose, thigh)), pelvisPos);
      const ZQuat frame = Mul(pelvisRot, kHalfTurnZ);
      const ZVec3 target = InvRotate(frame, Sub({ch[c], ch[c + 2], ch[c + 1]}, hip));
      const float l1 = Length(BindOffset(m_pBindPose, shin));
      const float l2 = Length(BindOffset(m_pBindPose, foot));
      ZQuat upper, lower;
      SolveTwoBone(target, Length(target), l1, l2, l1 * l1, l2 * l2, ch[c + 3], upper, lower);
      setRotation(thigh, Mul(kHalfTurnZ, upper));
      setRotation(shin, lower);
    }
    setRotation(foot, R[side == 0 ? 4 : 5]);
    const float b = -ch[c + 4] * 0.5f - 0.7853982f;
    setRotation(toe, {0.0f, std::sin(b), 0.0f, std::cos(b)});
  }

  // Arms, the second first: the clavicle turns towards a limb layer's target, the upper arm
  // and forearm reach for the hand target from the shoulder.
  const ZQuat chestObjRot = Mul(pelvisRot, chestRot);
  const ZVec3 chestObjPos = Add(Rotate(pelvisRot, chestPos), pelvisPos);
  for (int side = 1; side >= 0; --side) {
    const int id = side == 0 ? 14 : 20;
    const int c = side == 0 ? 16 : 20;
    const int clavicle = boneOf(id), upperArm = boneOf(id + 1), forearm = boneOf(id + 2), hand = boneOf(id + 3);
    const ZQuat handRot = R[side == 0 ? 6 : 8];
    if (clavicle >= 0 && upperArm >= 0 && forearm >= 0 && hand >= 0) {
      ZVec3 handTarget =
          Add(Rotate(chestObjRot, Scaled({ch[c], ch[c + 2], ch[c + 1]}, 100.0f)), chestObjPos);
      const ZVec3 clavPos = Add(Rotate(chestObjRot, BindOffset(m_pBindPose, clavicle)), chestObjPos);
      ZQuat clavTurn = R[side == 0 ? 7 : 9];
      const float* layer = m_Records[kLimbLayerRecord + side];
      const float layerWeight = layer[kLimbLayerWeight];
      if (layerWeight > 0.0f) {
        ZVec3 point = {layer[0], layer[1], layer[2]};
        const int rootBone = boneOf(56);
        if (rootBone >= 0) point = IntoBoneFrame(m_pBoneRecords, rootBone, point, true);
        handTarget = Add(handTarget, Scaled(Sub(point, handTarget), layerWeight));
        static const ZQuat kReference[2] = {{0.5265172f, 0.8501638f, 0.00063424f, -0.00086112f},
                                            {-0.5265172f, 0.8501638f, 0.00063424f, 0.00086112f}};
        ZVec3 dir = InvRotate(Mul(chestObjRot, kReference[side]), Sub(handTarget, clavPos));
        dir.z = side == 0 ? std::fmin(dir.z, 0.0f) : std::fmax(dir.z, 0.0f);
        const float len = Length(dir);
        if (len > kSolveTiny)
          clavTurn = Normalized(
              Slerp(clavTurn, ZLnkAnimController::ShortestArcFromX(Scaled(dir, 1.0f / len)), layerWeight * 0.5f));
      }
      const ZQuat clavRot = Mul(BindRotation(m_pBindPose, clavicle), clavTurn);
      const ZQuat clavObjRot = Mul(chestObjRot, clavRot);
      const ZVec3 shoulder = Add(Rotate(clavObjRot, BindOffset(m_pBindPose, upperArm)), clavPos);
      const ZVec3 target = InvRotate(clavObjRot, Sub(handTarget, shoulder));
      float turn = ch[c + 3] + 1.5707964f;
      if (side == 1) turn = -turn;
      turn = WrapPi(turn);
      const float l1 = Length(BindOffset(m_pBindPose, forearm));
      const float l2 = Length(BindOffset(m_pBindPose, hand));
      ZQuat upper, lower;
      SolveTwoBone(target, Length(target), l1, l2, l1 * l1, l2 * l2, turn, upper, lower);
      setRotation(clavicle, clavRot);
      setRotation(upperArm, upper);
      setRotation(forearm, lower);
      // The twist bones take a share of the hand's turn about the forearm.
      const float half = 0.16f * TwistAboutX(handRot);
      const ZQuat twist = {std::sin(half), 0.0f, 0.0f, std::cos(half)};
      const int twistId = side == 0 ? 18 : 24;
      setRotation(boneOf(twistId), Mul(lower, twist));
      setRotation(boneOf(twistId + 1), twist);
    }
    setRotation(hand, handRot);
  }

  // Fingers: five of three joints a hand; the base joint takes three angles, the others curl.
  for (int side = 0; side < 2; ++side) {
    const int firstId = side == 0 ? 26 : 41;
    const int c0 = side == 0 ? 24 : 44;
    if (boneOf(firstId) < 0 || boneOf(side == 0 ? 17 : 23) < 0) continue;
    for (int finger = 0; finger < 5; ++finger) {
      const float* f = ch + c0 + 4 * finger;
      ZQuat base;
      EulerToQuat(base, f[0], f[1], f[2]);
      const ZQuat curl = {0.0f, -std::sin(f[3] * 0.5f), 0.0f, std::cos(f[3] * 0.5f)};
      setRotation(boneOf(firstId + 3 * finger), base);
      setRotation(boneOf(firstId + 3 * finger + 1), curl);
      setRotation(boneOf(firstId + 3 * finger + 2), curl);
    }
  }
}

void ZLnkAnimController::ApplyLean(float /*frameTime*/) {
  if (!m_pChannelPose || !m_pBoneRecords) return;
  if (m_fLean[0] == 0.0f && m_fLean[1] == 0.0f) return;
  ZVec3 v = IntoBoneFrame(m_pBoneRecords, 0, {m_fLean[0], 0.0f, m_fLean[1]}, false);
  v.y = 0.0f;
  float d = Length(v);
  if (!(d >= 0.1f)) return;
  if (d > 30.0f) {
    v = Scaled(v, 30.0f / d);
    d = 30.0f;
  }
  ZChannelPose& pose = *m_pChannelPose;
  float* ch = pose.m_Channels;
  // Bend the body about the horizontal axis across the lean, lower and shift the pelvis.
  const float angle = d * 0.004f;
  const float s = std::sin(angle * 0.5f);
  const ZQuat bend = {v.z / d * s, 0.0f, -v.x / d * s, std::cos(angle * 0.5f)};
  pose.m_Rotations[0] = Mul(bend, pose.m_Rotations[0]);
  ch[1] -= d * 0.0003f;
  ZVec3 pelvis = Rotate(bend, {ch[0], ch[1], ch[2]});
  if (m_fLegLength > 0.0f) pelvis = Sub(pelvis, Scaled(v, 1.0f / m_fLegLength));
  ch[0] = pelvis.x;
  ch[1] = pelvis.y;
  ch[2] = pelvis.z;

  // Sideways: the feet step along circles round the turn's centre; the second (outer or
  // inner) foot's circle is 20 wider.
  if (v.x != 0.0f) {
    const float r = v.x < 0.0f ? 1000.0f / (v.x - 2.0f) : 1000.0f / (v.x + 2.0f);
    const float radii[2] = {r, r < 0.0f ? r - 20.0f : r + 20.0f};
    for (int side = 0; side < 2; ++side) {
      const int c = side == 0 ? 6 : 11;
      const float radius = radii[side];
      if (ch[c + 1] < d) {
        const float a = (ch[c + 1] - d) / std::fabs(radius);
        ch[c] += radius - radius * std::cos(a);
        ch[c + 1] = std::fabs(radius) * std::sin(a) + d;
      }
    }
  }
  for (int side = 0; side < 2; ++side) {
    const int c = side == 0 ? 6 : 11;
    const float k = 1.5f * (1.0f - ch[c + 2] / 70.0f);
    ch[c] += -v.x * k;
    ch[c + 1] += -v.z * k;
  }
}

}  // namespace vq
