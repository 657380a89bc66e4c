/*
 * Copies a skeleton's tables into maps keyed by an id and answers look-ups by that id.
 * FromSkeleton fills the maps; the getters return pointers into their storage, or null (0 for the
 * channel count) when the id has no entry. Those pointers hold only as long as this object keeps
 * the entry unchanged. The skeleton's tables and its facial set are filed under the same id.
 */
#include "engine/drawing/prim/ZRenderBoneResources.h"

#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"

namespace vq {

ZRenderBoneResources ZRenderBoneResources::FromSkeleton(const ZSkeletonPrim& skeleton, int id) {
  ZRenderBoneResources r;
  r.bindPose.reserve(std::size_t(skeleton.BoneCount()) * 7);
  // Seven floats a bone, rotation x, y, z, w and then position, so bone 2 starts at float 14. This
  // array is not keyed by id.
  for (const ZBonePose& p : skeleton.defaultPose) {
    r.bindPose.insert(r.bindPose.end(), {p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w, p.position.x,
                                         p.position.y, p.position.z});
  }
  BoneMap map;
  // The bone map takes just the leading kStandardBones entries of the channel table; the whole
  // table is kept separately below.
  for (int i = 0; i < ZLnkAnimController::kStandardBones; ++i) map[std::size_t(i)] = skeleton.channelTable[std::size_t(i)];
  r.boneMaps[id] = map;
  r.channelSkeletons[id].assign(skeleton.channelTable.begin(), skeleton.channelTable.end());
  r.boneParents[id] = skeleton.parents;
  if (!skeleton.boneRemap.empty()) {
    // Sized for the full range of bone ids and preset to -1, so ids past the end of a shorter
    // skeleton table read as unmapped; surplus entries are dropped.
    std::vector<std::int16_t> remap(Animation::kBoneIdCount, -1);
    for (std::size_t i = 0; i < skeleton.boneRemap.size() && i < remap.size(); ++i) remap[i] = skeleton.boneRemap[i];
    r.boneRemaps[id] = std::move(remap);
  }
  // Without a facial set none of the three facial maps gets an entry, and their getters report
  // null or 0.
  if (skeleton.hasFacialSet) {
    r.facialChannelCounts[id] = int(skeleton.facial.channels.size());
    std::vector<std::int16_t> remap(Animation::kFacialIdCount, -1);
    for (std::size_t i = 0; i < skeleton.facial.remap.size() && i < remap.size(); ++i) {
      const std::int16_t channel = skeleton.facial.remap[i];
      // Entries marked kFacialNone are skipped and stay -1, the same value as ids the table does
      // not reach.
      if (channel != ZSkeletonPrim::kFacialNone) remap[i] = channel;
    }
    r.facialRemaps[id] = std::move(remap);
    r.facialSets[id] = skeleton.facial;
  }
  return r;
}

const std::uint8_t* ZRenderBoneResources::GetBoneMap(int id) const {
  auto it = boneMaps.find(id);
  return it == boneMaps.end() ? nullptr : it->second.data();
}

const ZChannelSkeleton* ZRenderBoneResources::GetChannelSkeleton(int id) const {
  auto it = channelSkeletons.find(id);
  if (it == channelSkeletons.end() || it->second.empty()) return nullptr;
  // Views the stored channel table bytes in place as a ZChannelSkeleton; nothing is copied.
  return reinterpret_cast<const ZChannelSkeleton*>(it->second.data());
}

const std::int16_t* ZRenderBoneResources::GetBoneRemap(int id) const {
  auto it = boneRemaps.find(id);
  return it == boneRemaps.end() || it->second.empty() ? nullptr : it->second.data();
}

const std::uint8_t* ZRenderBoneResources::GetBoneParents(int id) const {
  auto it = boneParents.find(id);
  // An entry may exist for an empty parent table, and data() of an empty vector need not be null,
  // so that case is tested explicitly.
  return it == boneParents.end() || it->second.empty() ? nullptr : it->second.data();
}

const std::int16_t* ZRenderBoneResources::GetFacialRemap(int facialSetId) const {
  auto it = facialRemaps.find(facialSetId);
  return it == facialRemaps.end() || it->second.empty() ? nullptr : it->second.data();
}

int ZRenderBoneResources::GetFacialChannelCount(int facialSetId) const {
  auto it = facialChannelCounts.find(facialSetId);
  // 0 can also mean a set with no channels; GetFacialSet tells the two apart.
  return it == facialChannelCounts.end() ? 0 : it->second;
}

const ZFacialSet* ZRenderBoneResources::GetFacialSet(int facialSetId) const {
  auto it = facialSets.find(facialSetId);
  return it == facialSets.end() ? nullptr : &it->second;
}

}  // namespace vq
