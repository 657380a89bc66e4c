// The player's first-person spine correction. Seen from the player's own eyes the chest must
// not swing the view about: mode 0 straightens the chest onto the spine and carries the upper
// body (chest, arms, neck, head) to the spine point of the channel pose; mode 1 puts the
// chest's turn and the spine back and carries the upper body to the root-override point, for
// what rides on the body (held items) to be placed as the animation has it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/basic/ZAssert.h"
#include "engine/geomsextend/animation/bones/ZBoneRecords.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"

namespace vq {

using namespace bone_records;

int ZBones::s_FirstPersonSpineMode = -1;

namespace first_person_spine {

int FpsParent(const ZSkeletonPrim& prim, int bone) {
  const int p = prim.parents[std::size_t(bone)];
  return p == 255 ? -1 : p;
}

// Object-space records into parent-relative ones, from the last bone down to bone 1: the
// position in the parent's frame, the rotation as a quaternion in floats 0-3.
void FpsToParentRelative(float* records, const ZSkeletonPrim& prim, int count) {
  for (int bone = count - 1; bone >= 1; --bone) {
    ZMat3 m = RecordMatrix(records, bone);
    ZVec3 pos = RecordPosition(records, bone);
    const int parent = FpsParent(prim, bone);
    if (parent >= 0) {
      const ZMat3 pm = RecordMatrix(records, parent);
      ZMat3::InvRotateRowsByMat3(m, pm);
      ZVec3::SubFrom(pos, RecordPosition(records, parent));
      ZMat3::InvRotateVec(pos, pos, pm);
    }
    ZQuat q;
    ZMat3::ToQuat(q, m);
    float* r = records + kRecordFloats * bone;
    r[0] = q.x, r[1] = q.y, r[2] = q.z, r[3] = q.w;
    r[9] = pos.x, r[10] = pos.y, r[11] = pos.z;
  }
}

// Parent-relative records back into object space, parents first (bone 0 is the identity at the
// origin and stays as it is).
void FpsCompose(float* records, const ZSkeletonPrim& prim, int count) {
  for (int bone = 1; bone < count; ++bone) {
    float* r = records + kRecordFloats * bone;
    ZMat3 m;
    ZMat3::FromQuat(m, ZQuat{r[0], r[1], r[2], r[3]});
    ZVec3 pos{r[9], r[10], r[11]};
    const int parent = FpsParent(prim, bone);
    if (parent > 0) {
      const ZMat3 pm = RecordMatrix(records, parent);
      ZMat3::RotateRowsByMat3(m, pm);
      ZMat3::RotateVec(pos, pos, pm);
      ZVec3::AddTo(pos, RecordPosition(records, parent));
    }
    SetRecordMatrix(records, bone, m);
    r[9] = pos.x, r[10] = pos.y, r[11] = pos.z;
  }
}

void FpsSetPosition(float* records, int bone, const ZVec3& p) {
  float* r = records + kRecordFloats * bone + kRecordPositionFloat;
  r[0] = p.x, r[1] = p.y, r[2] = p.z;
}

}  // namespace first_person_spine

using namespace first_person_spine;

void ZBones::ResetFirstPersonSpine(float* records, const ZSkeletonPrim& prim, bool inFirstPersonCamera,
                                   const ZVec3& chestChannels, const ZVec3& rootOverridePosition) {
  s_FirstPersonSpineMode = -1;
  if (!m_bIsPlayer || !inFirstPersonCamera) return;
  m_FpChestChannels = chestChannels;
  m_FpRootOverridePosition = rootOverridePosition;
  s_FirstPersonSpineMode = 1;
  SetFirstPersonSpine(0, records, prim);
}

void ZBones::SetFirstPersonSpine(int mode, float* records, const ZSkeletonPrim& prim) {
  VQ_ASSERT_MSG(mode == 0 || mode == 1, "a first-person spine mode other than 0 or 1");
  if (s_FirstPersonSpineMode < 0 || mode == s_FirstPersonSpineMode) return;
  s_FirstPersonSpineMode = mode;
  const int count = std::min(int(m_nBones), prim.BoneCount());
  const int pelvis = prim.ChannelBone(0), spine1 = prim.ChannelBone(1), spine2 = prim.ChannelBone(2),
            chest = prim.ChannelBone(3);
  // Without the four torso bones there is no spine to correct.
  if (pelvis < 1 || spine1 < 1 || spine2 < 1 || chest < 1 || std::max({pelvis, spine1, spine2, chest}) >= count)
    return;

  const ZVec3 chestBefore = RecordPosition(records, chest);
  ZVec3 spinePoint;
  if (mode == 0) {
    m_FpSpine1Position = RecordPosition(records, spine1);
    m_FpSpine2Position = RecordPosition(records, spine2);
    FpsToParentRelative(records, prim, count);
    float* r = records + kRecordFloats * chest;
    m_FpChestRotation = {r[0], r[1], r[2], r[3]};
    // A chest nearly in line with the spine keeps a little of its turn, fading in over the
    // last hundredth of w, so the correction does not snap when the chest turns away.
    ZQuat straight{0.0f, 0.0f, 0.0f, 1.0f};
    const float w = std::fabs(m_FpChestRotation.w);
    if (w > 0.99f) ZQuat::Slerp(straight, ZQuat{0.0f, 0.0f, 0.0f, 1.0f}, m_FpChestRotation, (w - 0.99f) * 100.0f);
    r[0] = straight.x, r[1] = straight.y, r[2] = straight.z, r[3] = straight.w;
    FpsCompose(records, prim, count);
    const ZVec3 pelvisAt = RecordPosition(records, pelvis);
    ZVec3 spine1At = pelvisAt;
    ZVec3::Scale(spine1At, 0.8f);
    ZVec3 chestPart = RecordPosition(records, chest);
    ZVec3::Scale(chestPart, 0.2f);
    ZVec3::AddTo(spine1At, chestPart);
    FpsSetPosition(records, spine1, spine1At);
    spinePoint = BonePoint(records, pelvis, m_FpChestChannels);
    FpsSetPosition(records, spine2, spinePoint);
  } else {
    FpsToParentRelative(records, prim, count);
    float* r = records + kRecordFloats * chest;
    r[0] = m_FpChestRotation.x, r[1] = m_FpChestRotation.y, r[2] = m_FpChestRotation.z, r[3] = m_FpChestRotation.w;
    FpsCompose(records, prim, count);
    FpsSetPosition(records, spine1, m_FpSpine1Position);
    FpsSetPosition(records, spine2, m_FpSpine2Position);
    spinePoint = m_FpRootOverridePosition;
  }

  // The chest and everything hanging from it follow the chest onto the spine point.
  ZVec3 shift = spinePoint;
  ZVec3::SubFrom(shift, chestBefore);
  std::vector<bool> upper(std::size_t(count), false);
  for (int bone = 1; bone < count; ++bone) {
    const int parent = FpsParent(prim, bone);
    upper[std::size_t(bone)] = bone == chest || (parent > 0 && upper[std::size_t(parent)]);
    if (!upper[std::size_t(bone)]) continue;
    ZVec3 p = RecordPosition(records, bone);
    ZVec3::AddTo(p, shift);
    FpsSetPosition(records, bone, p);
  }
}

}  // namespace vq
