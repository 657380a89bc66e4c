/*
 * Allocates the memory a skinned render entry needs and binds an animation controller to it. The
 * constructor works in a fixed order: bone records, workspace size from the controller, workspace,
 * then Setup with both pointers. Draw calls later point at those same records.
 */
#include "engine/drawing/standin/ZRenderEntryBones.h"

#include <cstdint>
#include <cstring>

#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"

namespace vq {

namespace render_entry_bones {

// `bytes` at `shift` past a 64-byte boundary inside `memory`, which holds bytes + 128.
unsigned char* Place(std::unique_ptr<unsigned char[]>& memory, std::size_t bytes, std::size_t shift) {
  memory = std::make_unique<unsigned char[]>(bytes + 128);
  const auto address = reinterpret_cast<std::uintptr_t>(memory.get());
  // Bytes up to the next 64-byte boundary: an address 16 past one gives 48, and the outer mask
  // turns 64 into 0 for an aligned one. With a shift of at most 63 the start moves by 126 at most,
  // within the 128 spare bytes.
  const std::size_t aligned = (64 - (address & 63)) & 63;
  unsigned char* start = memory.get() + aligned + (shift & 63);
  // Fills the padding too, so memory not yet written reads as 0xCD rather than zero.
  std::memset(memory.get(), 0xCD, bytes + 128);
  return start;
}

}  // namespace render_entry_bones

ZRenderEntryBones::ZRenderEntryBones(ZLnkAnimController& controller, const IAnimBoneResources& resources,
                                     const Ids& ids, bool wantsChannelPose, int boneCount,
                                     std::size_t workspaceShift)
    : ZRenderEntryGeom(ZRenderEntryRequest{}) {
  m_nFlags |= entryflag::kHasBones;
  m_nListMask |= entrylist::kSkinned;
  const std::size_t boneBytes = std::size_t(ZLnkAnimController::kBoneRecordBytes) * std::size_t(boneCount);
  m_pBoneRecords = reinterpret_cast<float*>(render_entry_bones::Place(m_BoneMemory, boneBytes, 0));
  m_nWorkspaceSize =
      controller.GetWorkspaceSize(resources, ids.facialSet, ids.channelSkeleton, wantsChannelPose, boneCount);
  m_pWorkspace = render_entry_bones::Place(m_WorkspaceMemory, m_nWorkspaceSize, workspaceShift);
  controller.Setup(resources, m_pBoneRecords, ids.facialSet, ids.boneMap, ids.channelSkeleton, ids.boneRemap,
                   ids.boneParents, wantsChannelPose, m_pWorkspace, boneCount);
}

ZRenderEntryBones::~ZRenderEntryBones() = default;

void ZRenderEntryBones::FillDrawCall(ZEntryDrawCall& call, const ZLodRequest& request) const {
  ZRenderEntryGeom::FillDrawCall(call, request);
  call.m_pBoneMatrices = m_pBoneRecords;
  call.m_pBoneSource = m_pBoneRecords;
}

}  // namespace vq
