// Finishing a frame's pose: the global scale, the ragdoll's or linkage's output in place of
// animation, and the prim's bone constraints, which turn a bone to aim at the weighted centre
// of its sources with a second axis towards an aim bone.
#include <algorithm>

#include "common/basic/ZAssert.h"
#include "engine/geomsextend/animation/bones/ZBoneRecords.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/varev/ragdoll/IRagdoll.h"

namespace vq {

using namespace bone_records;

bool ZBones::NeedsAnimation() const { return !m_pLinkage && !IsRagdollActive() && !m_bPassive; }

void ZBones::FinishPose(float* records, const ZSkeletonPrim& prim, IBonesObject* object) {
  const int n = std::min(int(m_nBones), prim.BoneCount());
  if (m_fGlobalScale != 1.0f) {
    for (int bone = 1; bone < n; ++bone)
      for (int f = 0; f < 9; ++f) records[kRecordFloats * bone + f] *= m_fGlobalScale;
  }
  if (!NeedsAnimation()) {
    if (IsRagdollActive()) {
      m_pRagdoll->WritePose(records, n);
    } else if (m_pLinkage && m_pLinkage->IsEntryActive()) {
      if (object) object->RestorePreviousPose(records, n);
      m_pLinkage->UpdateBones(records, n);
    }
  }
  ApplyConstraints(records, prim);
}

void ZBones::ApplyConstraints(float* records, const ZSkeletonPrim& prim) const {
  const int n = std::min(int(m_nBones), prim.BoneCount());
  for (const ZBoneConstraint& c : prim.constraints) {
    bool inside = c.bone < n && c.aimBone < n;
    for (int s = 0; s < c.sourceCount; ++s) inside = inside && c.sources[s] < n;
    if (inside) ApplyConstraint(records, c);
  }
}

ZVec3 ZBones::PerpendicularAxis(const ZVec3& v, const ZVec3& x) {
  ZVec3 reference = v;
  ZVec3 c = CrossVec(x, reference);
  if (ZVec3::LengthSq(c) < 1.4901161e-8f) {
    // The axis of x's smallest component (by value) cannot lie along x.
    reference = {0.0f, 0.0f, 0.0f};
    if (x.x <= x.y && x.x <= x.z) reference.x = 1.0f;
    else if (x.y <= x.z) reference.y = 1.0f;
    else reference.z = 1.0f;
    c = CrossVec(x, reference);
  }
  return NormalizedVec(CrossVec(c, x));
}

void ZBones::ApplyConstraint(float* records, const ZBoneConstraint& k) {
  const ZVec3 r = RecordPosition(records, k.bone);
  ZVec3 p{0.0f, 0.0f, 0.0f};
  float weights = 0.0f;
  for (int s = 0; s < k.sourceCount; ++s) {
    ZVec3::AddScaledTo(p, BonePoint(records, k.sources[s], k.offsets[s]), k.weights[s]);
    weights += k.weights[s];
  }
  if (!(weights > 0.0f)) return;
  ZVec3::Scale(p, 1.0f / weights);
  ZVec3 d;
  ZVec3::Sub(d, p, r);
  if (ZVec3::IsZero(d)) return;  // no direction to turn to
  d = NormalizedVec(d);
  if (k.flipFirst) ZVec3::Negate(d);

  const ZMat3 aim = RecordMatrix(records, k.aimBone);
  ZVec3 reference;
  bool flip;
  if (k.useOffset) {
    ZMat3::RotateVec(reference, k.aimOffset, aim);
    flip = false;
  } else {
    ZVec3 a = BonePoint(records, k.aimBone, k.aimOffset);
    ZVec3::SubFrom(a, r);
    reference = ZVec3::IsZero(a) ? ZVec3{1.0f, 0.0f, 0.0f} : NormalizedVec(a);
    flip = k.flipSecond;
  }
  // For a second row of 0 the flip rule differs: always with the offset, else when the flip
  // byte is clear.
  const bool flipRow0 = k.useOffset || !k.flipSecond;
  auto perpendicular = [&](const ZVec3& x, bool negate) {
    ZVec3 v = PerpendicularAxis(reference, x);
    return negate ? NegatedVec(v) : v;
  };
  ZVec3 r0, r1, r2;
  switch (k.firstRow * 10 + k.secondRow) {
    case 6:  // 0, 6
      r0 = d;
      r2 = perpendicular(r0, flip);
      r0 = NegatedVec(r0);
      r1 = NormalizedVec(CrossVec(r0, r2));
      break;
    case 3:  // 0, 3
      r0 = d;
      r1 = perpendicular(r0, flip);
      r2 = NegatedVec(NormalizedVec(CrossVec(r1, r0)));
      r0 = NegatedVec(r0);
      break;
    case 36:
      r1 = d;
      r2 = perpendicular(r1, flip);
      r0 = NormalizedVec(CrossVec(r2, r1));
      break;
    case 30:
      r1 = d;
      r0 = perpendicular(r1, flipRow0);
      r2 = NormalizedVec(CrossVec(r1, r0));
      break;
    case 63:
      r2 = d;
      r1 = perpendicular(r2, flip);
      r0 = NormalizedVec(CrossVec(r2, r1));
      break;
    case 60:
      r2 = d;
      r0 = perpendicular(r2, flipRow0);
      r1 = NormalizedVec(CrossVec(r0, r2));
      break;
    default:
      VQ_ASSERT_MSG(false, "bone constraint with unknown row selectors");
      return;
  }
  ZMat3 m;
  m.row0 = r1;
  m.row1 = NegatedVec(r0);
  m.row2 = r2;
  SetRecordMatrix(records, k.bone, m);
}

}  // namespace vq
