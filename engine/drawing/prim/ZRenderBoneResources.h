// ZRenderBoneResources: the skinned-mesh resources a render entry reads, held on the CPU, when
// it binds an animation controller: the mesh's bind pose, and tables by id (bone maps,
// channel skeletons, bone remaps, bone parent tables, facial sets). A skinned prim's skeleton
// fills it (FromSkeleton); tests may also fill it by hand.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"

namespace vq {

class ZRenderBoneResources final : public IAnimBoneResources {
 public:
  using BoneMap = std::array<std::uint8_t, ZLnkAnimController::kStandardBones>;

  // Every table of a skeleton under `id`: the default pose as the bind pose, the channel table
  // as bone map (and, since it maps the standard ids the channel pose solves, as the channel
  // skeleton), the parent table, the bone remap (widened to every bone-track id) and the
  // facial set (its remap widened to every facial name index).
  static ZRenderBoneResources FromSkeleton(const ZSkeletonPrim& skeleton, int id);

  // 7 floats per bone: rotation quaternion, position.
  std::vector<float> bindPose;
  std::map<int, BoneMap> boneMaps;
  // Opaque descriptions; only their presence matters until pose solving reads them.
  std::map<int, std::vector<std::uint8_t>> channelSkeletons;
  std::map<int, std::vector<std::int16_t>> boneRemaps;  // Animation::kBoneIdCount entries each
  std::map<int, std::vector<std::uint8_t>> boneParents;
  std::map<int, int> facialChannelCounts;
  std::map<int, std::vector<std::int16_t>> facialRemaps;  // Animation::kFacialIdCount entries each
  std::map<int, ZFacialSet> facialSets;

  const float* GetBindPose() const override { return bindPose.empty() ? nullptr : bindPose.data(); }
  const std::uint8_t* GetBoneMap(int id) const override;
  const ZChannelSkeleton* GetChannelSkeleton(int id) const override;
  const std::int16_t* GetBoneRemap(int id) const override;
  const std::uint8_t* GetBoneParents(int id) const override;
  int GetFacialChannelCount(int facialSetId) const override;
  const std::int16_t* GetFacialRemap(int facialSetId) const override;
  const ZFacialSet* GetFacialSet(int facialSetId) const override;
};

}  // namespace vq
