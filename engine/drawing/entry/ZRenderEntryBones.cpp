#include "engine/drawing/entry/ZRenderEntryBones.h"

#include <cstdint>
#include <cstring>

#include "engine/drawing/draw/ZRenderDraw.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"

namespace vq {

namespace render_entry_bones {

// `bytes` at `shift` past a 64-byte boundary inside `memory`, which holds bytes + 128.
unsigned char* Place(std::unique_ptr<unsigned char[]>& memory, std::size_t bytes, std::size_t shift) {
  memory = std::make_unique<unsigned char[]>(bytes + 128);
  const auto address = reinterpret_cast<std::uintptr_t>(memory.get());
  const std::size_t aligned = (64 - (address & 63)) & 63;
  unsigned char* start = memory.get() + aligned + (shift & 63);
  std::memset(memory.get(), 0xCD, bytes + 128);
  return start;
}

ZMat3 RotationOf(const float* record) {
  ZMat3 m;
  std::memcpy(&m, record, sizeof m);
  return m;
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
    m[0] = m[5] = m[10] = 1.0f;
  }
  m_nWorkspaceSize =
      controller.GetWorkspaceSize(resources, ids.facialSet, ids.channelSkeleton, wantsChannelPose, boneCount);
  m_pWorkspace = render_entry_bones::Place(m_WorkspaceMemory, m_nWorkspaceSize, workspaceShift);
  controller.Setup(resources, m_pBoneRecords, ids.facialSet, ids.boneMap, ids.channelSkeleton, ids.boneRemap,
                   ids.boneParents, wantsChannelPose, m_pWorkspace, boneCount);
}

ZRenderEntryBones::~ZRenderEntryBones() {
  if (m_pDraw) m_pDraw->ForgetBonesEntry(this);
}

void ZRenderEntryBones::SetObject(ZLNKOBJ* object, const ZSkeletonPrim* skeleton, std::uint8_t detailLevel) {
  m_pObject = object;
  m_nLevel = detailLevel;
  m_DefaultPose.clear();
  if (!skeleton) return;
  m_DefaultPose.resize(std::size_t(skeleton->BoneCount()) * kMatrixFloats);
  skeleton->ComposeDefaultPose(m_DefaultPose.data());
}

void ZRenderEntryBones::FillDrawCall(ZEntryDrawCall& call, const ZLodRequest& request) const {
  ZRenderEntryGeom::FillDrawCall(call, request);
  call.m_pBoneMatrices = GetBoneMatrices();
  call.m_pBoneSource = m_BoneSource;
}

void ZRenderEntryBones::ComputeSkinningMatrices(const float* pose, const float* defaultPose, int count,
                                                float* out) {
  for (int i = 0; i < count; ++i) {
    const float* p = pose + std::size_t(i) * kMatrixFloats;
    const float* d = defaultPose + std::size_t(i) * kMatrixFloats;
    ZMat3 s;
    ZMat3::Transpose(s, render_entry_bones::RotationOf(p));
    ZMat3::RotateRowsByMat3(s, render_entry_bones::RotationOf(d));
    ZVec3 v;
    ZMat3::InvRotateVec(v, ZVec3{d[9], d[10], d[11]}, s);
    const ZVec3 t{p[9] - v.x, p[10] - v.y, p[11] - v.z};
    // ZMat3 holds its rows in the order z, y, x.
    float* o = out + std::size_t(i) * kMatrixFloats;
    o[0] = s.row2.x, o[1] = s.row2.y, o[2] = s.row2.z, o[3] = t.x;
    o[4] = s.row1.x, o[5] = s.row1.y, o[6] = s.row1.z, o[7] = t.y;
    o[8] = s.row0.x, o[9] = s.row0.y, o[10] = s.row0.z, o[11] = t.z;
  }
}

}  // namespace vq
