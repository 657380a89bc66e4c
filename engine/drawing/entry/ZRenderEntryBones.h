// ZRenderEntryBones: the skinned render entry of a linked object. It joins the skinned list
// (list 0) and carries the bone buffer the skeleton update fills each drawn frame:
//   pose matrices     one ZMatPos per bone in object space (the animation controller's bone
//                     records, 48 bytes a bone: rotation rows in floats 0-8, position 9-11);
//   skinning matrices one 3 x 4 matrix per bone (48 bytes: the x, y and z rows, each the three
//                     components of that axis row of the rotation and the matching translation
//                     component) taking a vertex of the model's default pose to this pose;
//   bone-matrix source the 28-float light output record the entry's lights are gathered into.
// Made for a linked object's animation controller, it owns the bone records and the bone
// workspace the controller asks for and binds the controller to them; the controller's
// workspace pointers are valid while the entry exists. An entry whose object hangs on another
// character's bone draws with that character's matrices (the bone-matrix override).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/drawing/entry/ZRenderEntryGeom.h"
#include "engine/geomsextend/animation/linked/ZLinkedRenderer.h"

namespace vq {

class IAnimBoneResources;
class ZLNKOBJ;
class ZLnkAnimController;
class ZPrimControlBase;
class ZRenderDraw;
struct ZSkeletonPrim;

class ZRenderEntryBones final : public ZRenderEntryGeom, public ILinkedRenderEntry {
 public:
  // Resource ids of the skinned mesh; 0 = none for the facial set.
  struct Ids {
    int facialSet = 0;
    int boneMap = 0;
    int channelSkeleton = 0;
    int boneRemap = 0;
    int boneParents = 0;
  };
  static constexpr int kMatrixFloats = 12;
  static constexpr int kBoneSourceFloats = 28;

  // Sizes the workspace through the controller, allocates it and the bone records, and calls
  // Setup. `workspaceShift` (0-63) starts the workspace that many bytes past a 64-byte
  // boundary, as a renderer's allocator may.
  ZRenderEntryBones(ZLnkAnimController& controller, const IAnimBoneResources& resources, const Ids& ids,
                    bool wantsChannelPose, int boneCount, std::size_t workspaceShift = 0);
  ~ZRenderEntryBones() override;
  ZRenderEntryBones(const ZRenderEntryBones&) = delete;
  ZRenderEntryBones& operator=(const ZRenderEntryBones&) = delete;

  // The linked object the entry draws and its skeleton; the skinning matrices are taken
  // against the skeleton's default pose. Both borrowed; null: the entry has no character.
  void SetObject(ZLNKOBJ* object, const ZSkeletonPrim* skeleton, std::uint8_t detailLevel);
  ZLNKOBJ* GetObject() const { return m_pObject; }
  // The draw object that updates the entry, told when the entry goes (null: none).
  void SetDraw(ZRenderDraw* draw) { m_pDraw = draw; }
  ZLnkAnimController& GetController() const { return m_Controller; }
  int GetBoneCount() const { return m_nBones; }

  // The transform, ambient value and skinning matrices of a draw call.
  void FillDrawCall(ZEntryDrawCall& call, const ZLodRequest& request) const override;
  // The skinning matrices the entry draws with: the override's when one is set.
  const float* GetBoneMatrices() const { return m_pOverride ? m_pOverride : m_Skinning.data(); }
  float* GetSkinningMatrices() { return m_Skinning.data(); }
  float* GetPoseMatrices() const { return m_pBoneRecords; }
  float* GetBoneMatrixSource() { return m_BoneSource; }
  const float* GetBoneMatrixSource() const { return m_BoneSource; }
  // The default pose, one ZMatPos a bone (empty without a skeleton).
  const float* GetDefaultPose() const { return m_DefaultPose.empty() ? nullptr : m_DefaultPose.data(); }
  // Another entry's skinning matrices to draw with (null: its own).
  void SetBoneMatrixOverride(const float* matrices) { m_pOverride = matrices; }

  // The level of detail of the character's bones. `drawn` is the entry the character is drawn
  // through (its entry in the draw table, else this one): when it was collected this frame, the
  // largest bone count the model's bone record gives the levels it used, at most the entry's
  // bone count, becomes the skeleton's active count; bones coming back into use start from the
  // held pose. A record that gives those levels no bones leaves the count alone.
  void SelectBoneLod(const ZPrimControlBase& prims, const ZRenderEntry& drawn);

  // --- ILinkedRenderEntry
  float* GetBoneRecords() const override { return m_pBoneRecords; }
  std::uint8_t GetDetailLevel() const override { return m_nLevel; }
  unsigned char* GetWorkspace() const { return m_pWorkspace; }
  std::size_t GetWorkspaceSize() const { return m_nWorkspaceSize; }

  // The skinning matrix of every bone below `count`: S = transpose(P.rot) with its rows
  // rotated by D.rot, t = P.pos - (D.pos taken into S), rows (S.x, t.x), (S.y, t.y),
  // (S.z, t.z), for the pose P and the default pose D (ZMatPos each).
  static void ComputeSkinningMatrices(const float* pose, const float* defaultPose, int count, float* out);

 private:
  ZLnkAnimController& m_Controller;
  std::unique_ptr<unsigned char[]> m_BoneMemory;
  std::unique_ptr<unsigned char[]> m_WorkspaceMemory;
  float* m_pBoneRecords = nullptr;
  unsigned char* m_pWorkspace = nullptr;
  std::size_t m_nWorkspaceSize = 0;
  int m_nBones = 0;
  std::vector<float> m_Skinning;     // kMatrixFloats a bone, identity until the first update
  std::vector<float> m_DefaultPose;  // kMatrixFloats a bone
  float m_BoneSource[kBoneSourceFloats] = {};
  const float* m_pOverride = nullptr;
  ZLNKOBJ* m_pObject = nullptr;
  ZRenderDraw* m_pDraw = nullptr;
  std::uint8_t m_nLevel = 0;
};

}  // namespace vq
