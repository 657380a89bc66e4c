/*
 * Holds the memory and the maths that let a linked object be drawn skinned. Construction allocates
 * the bone records and a workspace, then binds the controller to both, so these buffers must stay
 * put while the controller uses them. SetObject supplies the character and composes the default
 * pose that skinning is measured against. SelectBoneLod adjusts how many bones are active,
 * ComputeSkinningMatrices turns a pose and a default pose into per-bone matrices, and FillDrawCall
 * hands the matrix pointers to each draw call.
 */
#include "engine/drawing/entry/ZRenderEntryBones.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/drawing/draw/ZRenderDraw.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/system/modules/ZPrimControlBase.h"

namespace vq {

namespace render_entry_bones {

// `bytes` at `shift` past a 64-byte boundary inside `memory`, which holds bytes + 128.
unsigned char* Place(std::unique_ptr<unsigned char[]>& memory, std::size_t bytes, std::size_t shift) {
  memory = std::make_unique<unsigned char[]>(bytes + 128);
  const auto address = reinterpret_cast<std::uintptr_t>(memory.get());
  // The outer mask turns 64 into 0 for an address already on a boundary; an address 16 past one
  // gives 48. With a shift of at most 63 the start lies at most 126 bytes in, so `bytes` still fit
  // within the 128 spare.
  const std::size_t aligned = (64 - (address & 63)) & 63;
  unsigned char* start = memory.get() + aligned + (shift & 63);
  // Fills the slack on both sides too; the memory starts as 0xCD bytes, not zeros, so nothing may
  // rely on cleared records.
  std::memset(memory.get(), 0xCD, bytes + 128);
  return start;
}

}  // namespace render_entry_bones

ZRenderEntryBones::ZRenderEntryBones(ZLnkAnimController& controller, const IAnimBoneResources& resources,
                                     const Ids& ids, bool wantsChannelPose, int boneCount,
                                     std::size_t workspaceShift)
    : ZRenderEntryGeom(ZRenderEntryRequest{}), m_Controller(controller), m_nBones(boneCount) {
  m_nFlags |= entryflag::kHasBones;
  m_nListMask |= entrylist::kSkinned;
  const std::size_t boneBytes = std::size_t(ZLnkAnimController::kBoneRecordBytes) * std::size_t(boneCount);
  m_pBoneRecords = reinterpret_cast<float*>(render_entry_bones::Place(m_BoneMemory, boneBytes, 0));
  m_Skinning.assign(std::size_t(boneCount) * kMatrixFloats, 0.0f);
  for (int b = 0; b < boneCount; ++b) {
    float* m = m_Skinning.data() + std::size_t(b) * kMatrixFloats;
    // Floats 0, 5 and 10 are the diagonal of a 3 x 4 matrix stored in rows of four.
    m[0] = m[5] = m[10] = 1.0f;
  }
  // The workspace gets exactly the size returned here, so this query and Setup must be given the
  // same ids, pose choice and bone count.
  m_nWorkspaceSize =
      controller.GetWorkspaceSize(resources, ids.facialSet, ids.channelSkeleton, wantsChannelPose, boneCount);
  m_pWorkspace = render_entry_bones::Place(m_WorkspaceMemory, m_nWorkspaceSize, workspaceShift);
  controller.Setup(resources, m_pBoneRecords, ids.facialSet, ids.boneMap, ids.channelSkeleton, ids.boneRemap,
                   ids.boneParents, wantsChannelPose, m_pWorkspace, boneCount);
}

ZRenderEntryBones::~ZRenderEntryBones() {
  // Runs before the members are destroyed, so the buffers still exist during this call.
  if (m_pDraw) m_pDraw->ForgetBonesEntry(this);
}

void ZRenderEntryBones::SetObject(ZLNKOBJ* object, const ZSkeletonPrim* skeleton, std::uint8_t detailLevel) {
  m_pObject = object;
  m_nLevel = detailLevel;
  // Cleared before the null test, so losing the skeleton makes GetDefaultPose answer null instead
  // of the previous character's pose.
  m_DefaultPose.clear();
  if (!skeleton) return;
  m_DefaultPose.resize(std::size_t(skeleton->BoneCount()) * kMatrixFloats);
  skeleton->ComposeDefaultPose(m_DefaultPose.data());
}

void ZRenderEntryBones::SelectBoneLod(const ZPrimControlBase& prims, const ZRenderEntry& drawn) {
  if (!(drawn.GetFlags() & entryflag::kCollected) || !m_pObject || !m_pObject->GetBaseGeom()) return;
  ZBones* bones = m_pObject->GetBones();
  const ZSkeletonPrim* skeleton = m_pObject->GetSkeleton();
  if (!bones || !skeleton) return;
  // Capped at the entry's bone count because the record buffer has room for no more.
  const int count =
      std::min(prims.GetBoneLodCount(m_pObject->GetBaseGeom()->m_RenderPrim, drawn.GetCurLevels()), m_nBones);
  const int active = bones->GetBoneCount();
  if (count < 1 || count == active) return;
  bones->SetActiveBoneCount(count);
  // Only growth needs this: going from 20 to 45 active bones unpacks from bone 20, the old count
  // read before it was changed.
  if (count > active) m_pObject->UnpackPose(m_pBoneRecords, active, *skeleton);
}

void ZRenderEntryBones::FillDrawCall(ZEntryDrawCall& call, const ZLodRequest& request) const {
  ZRenderEntryGeom::FillDrawCall(call, request);
  // May point into another entry's matrices, which must then outlive the draw call; the bone
  // source below is still this entry's own.
  call.m_pBoneMatrices = GetBoneMatrices();
  call.m_pBoneSource = m_BoneSource;
}

void ZRenderEntryBones::ComputeSkinningMatrices(const float* pose, const float* defaultPose, int count,
                                                float* out) {
  // ZMat3::Transpose of P's rotation, its rows rotated by D's (ZMat3::RotateRowsByMat3), D's
  // position taken into it (ZMat3::InvRotateVec), written out with the same operations in the
  // same order; ZMat3 holds its rows in the order z, y, x.
  for (int i = 0; i < count; ++i) {
    const float* p = pose + std::size_t(i) * kMatrixFloats;
    const float* d = defaultPose + std::size_t(i) * kMatrixFloats;
    const ZVec3 d0{d[0], d[1], d[2]}, d1{d[3], d[4], d[5]}, d2{d[6], d[7], d[8]};
    auto rotate = [&](float x, float y, float z) {
      return ZVec3{x * d2.x + y * d1.x + z * d0.x, x * d2.y + y * d1.y + z * d0.y, x * d2.z + y * d1.z + z * d0.z};
    };
    // Each call takes one column of P, passed x row first, and blends the rows of D with it. When
    // P and D share a rotation the result is the identity.
    const ZVec3 s0 = rotate(p[8], p[5], p[2]);
    const ZVec3 s1 = rotate(p[7], p[4], p[1]);
    const ZVec3 s2 = rotate(p[6], p[3], p[0]);
    const ZVec3 at{d[9], d[10], d[11]};
    // Subtracts the rotated default position so that a bone in its default pose moves nothing:
    // with equal rotations and P 5 further along x, the translation is (5, 0, 0).
    const float tx = p[9] - ZVec3::Dot(s2, at);
    const float ty = p[10] - ZVec3::Dot(s1, at);
    const float tz = p[11] - ZVec3::Dot(s0, at);
    float* o = out + std::size_t(i) * kMatrixFloats;
    o[0] = s2.x, o[1] = s2.y, o[2] = s2.z, o[3] = tx;
    o[4] = s1.x, o[5] = s1.y, o[6] = s1.z, o[7] = ty;
    o[8] = s0.x, o[9] = s0.y, o[10] = s0.z, o[11] = tz;
  }
}

}  // namespace vq
