// ZRenderBoneResources: a CPU stand-in for the skinned-mesh resources a render entry reads
// when it binds an animation controller: the mesh's bind pose, and tables by id (bone maps,
// channel skeletons, bone remaps, bone parent tables, facial sets). Tests and tools fill it;
// the renderer's resource manager replaces it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"

namespace vq {

class ZRenderBoneResources final : public IAnimBoneResources {
 public:
  using BoneMap = std::array<std::uint8_t, ZLnkAnimController::kStandardBones>;

  // 7 floats per bone: rotation quaternion, position.
  std::vector<float> bindPose;
  std::map<int, BoneMap> boneMaps;
  // Opaque descriptions; only their presence matters until pose solving reads them.
  std::map<int, std::vector<std::uint8_t>> channelSkeletons;
  std::map<int, std::vector<std::int16_t>> boneRemaps;  // Animation::kBoneIdCount entries each
  std::map<int, std::vector<std::uint8_t>> boneParents;
  std::map<int, int> facialChannelCounts;

  const float* GetBindPose() const override { return bindPose.empty() ? nullptr : bindPose.data(); }
  const std::uint8_t* GetBoneMap(int id) const override;
  const ZChannelSkeleton* GetChannelSkeleton(int id) const override;
  const std::int16_t* GetBoneRemap(int id) const override;
  const std::uint8_t* GetBoneParents(int id) const override;
  int GetFacialChannelCount(int facialSetId) const override;
};

}  // namespace vq
