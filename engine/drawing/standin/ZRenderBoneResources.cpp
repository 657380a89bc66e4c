/*
 * Looks up a mesh's bone tables by id and answers null, or 0 for a channel count, when the id has
 * no entry; a returned pointer aims into the map's own storage, so it lasts only while that entry
 * is left alone.
 */
#include "engine/drawing/standin/ZRenderBoneResources.h"

namespace vq {

const std::uint8_t* ZRenderBoneResources::GetBoneMap(int id) const {
  auto it = boneMaps.find(id);
  // A bone map is a fixed-size array, so unlike the vector tables it needs no test for emptiness.
  return it == boneMaps.end() ? nullptr : it->second.data();
}

const ZChannelSkeleton* ZRenderBoneResources::GetChannelSkeleton(int id) const {
  auto it = channelSkeletons.find(id);
  if (it == channelSkeletons.end() || it->second.empty()) return nullptr;
  return reinterpret_cast<const ZChannelSkeleton*>(it->second.data());
}

const std::int16_t* ZRenderBoneResources::GetBoneRemap(int id) const {
  auto it = boneRemaps.find(id);
  return it == boneRemaps.end() || it->second.empty() ? nullptr : it->second.data();
}

const std::uint8_t* ZRenderBoneResources::GetBoneParents(int id) const {
  auto it = boneParents.find(id);
  return it == boneParents.end() || it->second.empty() ? nullptr : it->second.data();
}

int ZRenderBoneResources::GetFacialChannelCount(int facialSetId) const {
  auto it = facialChannelCounts.find(facialSetId);
  return it == facialChannelCounts.end() ? 0 : it->second;
}

}  // namespace vq
