// ZRenderEntryBones: a CPU stand-in for the renderer's skinned render entry, behind the render
// entry interface (a geom entry with bones that joins the skinned list). Made for a linked
// object's animation controller, it owns the bone records (48 bytes a bone) and the bone
// workspace the controller asks for, and binds the controller to them; the controller's
// workspace pointers are valid while the entry exists. It has no record and makes no draw
// items; the renderer's own skinned entry replaces it.
#pragma once

#include <cstddef>
#include <memory>

#include "engine/drawing/entry/ZRenderEntryGeom.h"

namespace vq {

class IAnimBoneResources;
class ZLnkAnimController;

class ZRenderEntryBones final : public ZRenderEntryGeom {
 public:
  // Resource ids of the skinned mesh; 0 = none for the facial set.
  struct Ids {
    int facialSet = 0;
    int boneMap = 0;
    int channelSkeleton = 0;
    int boneRemap = 0;
    int boneParents = 0;
  };

  // Sizes the workspace through the controller, allocates it and the bone records, and calls
  // Setup. `workspaceShift` (0-63) starts the workspace that many bytes past a 64-byte
  // boundary, as a renderer's allocator may.
  ZRenderEntryBones(ZLnkAnimController& controller, const IAnimBoneResources& resources, const Ids& ids,
                    bool wantsChannelPose, int boneCount, std::size_t workspaceShift = 0);
  ~ZRenderEntryBones() override;
  ZRenderEntryBones(const ZRenderEntryBones&) = delete;
  ZRenderEntryBones& operator=(const ZRenderEntryBones&) = delete;

  // The transform, ambient value and skinning matrices of a draw call.
  void FillDrawCall(ZEntryDrawCall& call, const ZLodRequest& request) const override;
  // The skinning matrices, 12 floats a bone.
  const float* GetBoneMatrices() const { return m_pBoneRecords; }
  float* GetBoneRecords() const { return m_pBoneRecords; }
  unsigned char* GetWorkspace() const { return m_pWorkspace; }
  std::size_t GetWorkspaceSize() const { return m_nWorkspaceSize; }

 private:
  std::unique_ptr<unsigned char[]> m_BoneMemory;
  std::unique_ptr<unsigned char[]> m_WorkspaceMemory;
  float* m_pBoneRecords = nullptr;
  unsigned char* m_pWorkspace = nullptr;
  std::size_t m_nWorkspaceSize = 0;
};

}  // namespace vq
