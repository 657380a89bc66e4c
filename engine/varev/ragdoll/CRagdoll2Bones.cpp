// The body written back into the bones: orthonormal frames made from the particles for the
// pelvis, spine, arms and legs (world space, then the character's), the forearm twist bones
// copying their forearms, and every other bone following its parent by its rest transform.
// A full pose then turns the records into a local pose (parent-relative rotations as
// quaternions) that animation can blend from.
#include <algorithm>
#include <cmath>

#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/varev/particle/ZPhysicsMath.h"
#include "engine/varev/particle/ZPhysicsVec.h"
#include "engine/varev/ragdoll/CRagdoll2.h"

namespace vq {

using namespace physvec;

namespace ragdoll_bones {

constexpr int kRecordBones = 256;

ZVec3 Unit(const ZVec3& v) {
  const float length = ZVec3::Length(v);
  return length > 1e-12f ? Mul(v, 1.0f / length) : v;
}

// The frame turned by the rotation that takes its first row onto `to`; `spare` is an axis
// square to that row for a half turn, where the cross product gives none.
ZMat3 TurnOnto(const ZMat3& frame, const ZVec3& to, const ZVec3& spare) {
  const float cosine = std::clamp(ZVec3::Dot(frame.row0, to), -1.0f, 1.0f);
  const float s2 = 1.0f - cosine * cosine;
  const float sine = s2 > 0.0f ? std::sqrt(s2) : 0.0f;
  ZVec3 axis = CrossOf(frame.row0, to);
  axis = ZVec3::Length(axis) > 1e-6f ? Unit(axis) : Unit(spare);
  ZMat3 turn;
  RotationFromAxisAngle(axis, turn, cosine, sine);
  ZMat3 out;
  ZMat3::RotateVec(out.row0, frame.row0, turn);
  ZMat3::RotateVec(out.row1, frame.row1, turn);
  ZMat3::RotateVec(out.row2, frame.row2, turn);
  return out;
}

// Rows (first, first x third, third): the frame of a bone along `first`.
ZMat3 FrameAlong(const ZVec3& first, const ZVec3& third) {
  return ZMat3{first, CrossOf(first, third), third};
}

// The upper arm: along the arm, its roll from the forearm, or from the spine while the arm is
// nearly straight.
ZMat3 UpperArm(const ZVec3& shoulder, const ZVec3& elbow, const ZVec3& hand, const ZVec3& spineUp,
               float spineSign, ZVec3& forearm) {
  const ZVec3 o = Unit(Sub(elbow, shoulder));
  forearm = Unit(Sub(hand, elbow));
  const float k = std::fabs(ZVec3::Dot(forearm, o));
  const ZVec3 w = Add(Mul(CrossOf(o, forearm), 1.0f - k), Mul(spineUp, spineSign * k));
  const ZVec3 a = Unit(CrossOf(w, o));
  return FrameAlong(o, a);
}

// The shin: along the shin, rolled from the thigh by `m`.
ZMat3 Shin(const ZVec3& knee, const ZVec3& foot, const ZMat3& thigh, bool left, float g) {
  const ZVec3 s = Unit(Sub(foot, knee));
  const float along = ZVec3::Dot(thigh.row0, s);
  const float m = left ? along * g : along * along;
  const ZVec3 r = Add(Mul(thigh.row2, m), Mul(thigh.row0, 1.0f - m));
  const ZVec3 b = Unit(CrossOf(s, r));
  return ZMat3{s, b, CrossOf(b, s)};
}

}  // namespace ragdoll_bones

using namespace ragdoll_bones;

void CRagdoll2::ApplyToBones(float* records, bool fullPose, int boneCount) const {
  if (!records || !m_pSystem || !m_pCharacter) return;
  const int count = std::clamp(boneCount, 0, kRecordBones);
  const ZSkeletonPrim* skeleton = m_pRest;
  auto restOf = [skeleton](int bone) {
    ZMatPos rest;
    ZMat3::SetIdentity(rest.rot);
    rest.pos = {0.0f, 0.0f, 0.0f};
    if (skeleton && bone < int(skeleton->restTransforms.size()))
      rest = skeleton->restTransforms[std::size_t(bone)];
    return rest;
  };
  auto parentOf = [skeleton](int bone) {
    return skeleton && bone < skeleton->BoneCount() ? skeleton->definitions[std::size_t(bone)].parent : -1;
  };
  auto record = [records](int bone) -> ZMatPos& { return *reinterpret_cast<ZMatPos*>(records + 12 * bone); };
  bool set[kRecordBones] = {};

  ZMat3 world;
  ZVec3 at;
  CharacterTransform(world, at);
  auto setFromFrame = [&](int channel, const ZMat3& frame, const ZVec3& position) {
    const int bone = GetChannelBoneId(channel);
    if (bone <= 0 || bone >= count) return;
    ZMat3 rotation;
    ZMat3::MulRotateVec(rotation, restOf(bone).rot, frame);
    ZMatPos& out = record(bone);
    ZMat3::MulInvRotateVec(out.rot, rotation, world);
    ZMat3::InvRotateVec(out.pos, Sub(position, at), world);
    set[bone] = true;
  };

  auto p = [this](int i) { return m_pSystem->GetOkX(i); };
  const ZVec3 W = Mul(Add(p(5), p(6)), 0.5f);
  const ZVec3 H = Mul(Add(p(8), p(9)), 0.5f);
  ZVec3 c = Unit(Sub(W, H));
  ZVec3 e = Unit(CrossOf(Unit(Sub(p(8), p(9))), c));
  const ZMat3 pelvis = FrameAlong(c, e);
  setFromFrame(2, pelvis, H);
  c = Unit(Sub(p(1), W));
  e = Unit(CrossOf(Unit(Sub(p(5), p(6))), c));
  const ZMat3 spine = FrameAlong(c, e);
  setFromFrame(3, spine, W);

  ZVec3 u;
  const ZMat3 leftUpper = UpperArm(p(3), p(7), p(11), spine.row0, 1.0f, u);
  setFromFrame(18, leftUpper, p(3));
  setFromFrame(19, TurnOnto(leftUpper, u, leftUpper.row2), p(7));
  const ZMat3 rightUpper = UpperArm(p(2), p(4), p(10), spine.row0, -1.0f, u);
  setFromFrame(23, rightUpper, p(2));
  setFromFrame(24, TurnOnto(rightUpper, u, rightUpper.row2), p(4));

  ZMat3 hips = pelvis;
  ZVec3::Negate(hips.row0);
  ZVec3::Negate(hips.row1);
  const ZVec3 leftThighDir = Unit(Sub(p(13), p(9)));
  const float g = ZVec3::Dot(hips.row0, leftThighDir);
  const ZMat3 leftThigh = TurnOnto(hips, leftThighDir, hips.row1);
  setFromFrame(9, leftThigh, p(9));
  setFromFrame(10, Shin(p(13), p(15), leftThigh, true, g), p(13));
  const ZMat3 rightThigh = TurnOnto(hips, Unit(Sub(p(12), p(8))), hips.row1);
  setFromFrame(13, rightThigh, p(8));
  setFromFrame(14, Shin(p(12), p(14), rightThigh, false, 0.0f), p(12));

  // The twist bones turn with their forearms.
  const int twists[2][2] = {{m_BoneIds[19], 19}, {m_BoneIds[20], 24}};
  for (const auto& twist : twists) {
    const int forearm = GetChannelBoneId(twist[1]);
    if (twist[0] <= 0 || twist[0] >= count || forearm <= 0 || forearm >= count || !set[forearm]) continue;
    record(twist[0]) = record(forearm);
    set[twist[0]] = true;
  }
  auto setFromParent = [&](int bone) {
    const int parent = parentOf(bone);
    if (parent < 0 || parent >= bone) return;
    const ZMatPos rest = restOf(bone);
    const ZMatPos& up = record(parent);
    ZMatPos& out = record(bone);
    ZMat3::MulRotateVec(out.rot, rest.rot, up.rot);
    ZMat3::RotateVec(out.pos, rest.pos, up.rot);
    ZVec3::AddTo(out.pos, up.pos);
  };
  for (int bone = 1; bone < count; ++bone)
    if (!set[bone]) setFromParent(bone);
  if (!fullPose || count == 0) return;

  // The local pose.
  ZMat3::SetIdentity(record(0).rot);
  record(0).pos = {0.0f, 0.0f, 0.0f};
  for (int bone = 1; bone < std::min(count, kFullPoseBones); ++bone) {
    if (set[bone]) continue;
    setFromParent(bone);
    set[bone] = parentOf(bone) >= 0;
  }
  auto localPose = [skeleton](int bone) {
    ZBonePose pose{{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
    if (skeleton && bone < int(skeleton->defaultPose.size())) pose = skeleton->defaultPose[std::size_t(bone)];
    return pose;
  };
  for (int bone = count - 1; bone >= 1; --bone) {
    float* out = records + 12 * bone;
    ZQuat q;
    if (set[bone]) {
      const int parent = parentOf(bone);
      ZMat3 relative = record(bone).rot;
      if (parent >= 0) ZMat3::MulInvRotateVec(relative, record(bone).rot, record(parent).rot);
      ZMat3::ToQuat(q, relative);
    } else {
      q = localPose(bone).rotation;
    }
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
    if (bone >= 2) {
      const ZVec3 position = localPose(bone).position;
      out[9] = position.x;
      out[10] = position.y;
      out[11] = position.z;
    }
  }
  records[0] = records[1] = records[2] = 0.0f;
  records[3] = 1.0f;
}

}  // namespace vq
