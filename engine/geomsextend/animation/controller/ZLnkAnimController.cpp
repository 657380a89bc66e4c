/*
 * Keeps a linked object's animation channels in evaluation order and prepares the memory its poses
 * live in. GetWorkspaceSize counts the bytes and ComputeWorkspaceLayout places the blocks, so the
 * two must agree on every block for the same arguments. Setup then stores the caller's pointers,
 * fills the blocks with rest values and, unless a full-body channel is playing, samples the last
 * animations at their final frame so the object starts in that pose. That sampling goes into the
 * channel pose when there is one, otherwise into the bone records. Changes to the channels reach
 * the stored order only through SortChannels.
 */
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/geomsextend/animation/controller/ZChannelPose.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"

namespace vq {

namespace lnk_anim_controller {

// Aligns the address, not the offset, because the workspace itself may start anywhere. A base
// ending in 16 modulo 64 with offset 0 gives 48; an address already aligned gives 64 & 63 = 0 and
// the offset is unchanged.
std::ptrdiff_t RoundUp64(std::uintptr_t base, std::ptrdiff_t offset) {
  const std::uintptr_t address = base + static_cast<std::uintptr_t>(offset);
  return offset + static_cast<std::ptrdiff_t>((64 - (address & 63)) & 63);
}

// Copies the bits instead of converting the number: 0xc0000000 becomes -2.0f, which later tests
// for an unset value compare bit for bit.
float FloatFromBits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Half the summed bind-pose offsets of the bones the standard ids map to.
float HalfChainLength(const float* bindPose, const std::uint8_t* boneMap, int boneCount, const int* ids, int count) {
  float sum = 0.0f;
  for (int i = 0; i < count; ++i) {
    const int bone = boneMap[ids[i]];
    // A standard bone this skeleton lacks adds nothing, but the sum is still halved, so missing
    // bones shorten the result.
    if (bone == 255 || bone >= boneCount) continue;
    // A bind-pose entry is seven floats, the rotation quaternion first, so the offset starts at
    // float 4.
    const float* p = bindPose + bone * 7 + 4;
    sum += std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  }
  return sum * 0.5f;
}

// The header a last full-body or upper-body word names, or null for none or an index the
// database does not hold.
const Animation::Header* LastHeader(const ZAnimDataBase* db, std::uint32_t last) {
  // Drops the mirrored bit, so 0x8005 names header 5. The mask itself, 0x7fff, is the value for no
  // animation.
  const int index = static_cast<int>(last & ZLnkAnimController::kNoAnimation);
  if (!db || index == int(ZLnkAnimController::kNoAnimation) || index >= db->GetHeaderCount()) return nullptr;
  const Animation::Header* header = db->GetHeader(index);
  // Callers sample at m_nFrames - 1, which would be frame -1 for an empty animation.
  return header->m_nFrames > 0 ? header : nullptr;
}

}  // namespace lnk_anim_controller

using namespace lnk_anim_controller;

ZLnkAnimController::ZLnkAnimController() = default;

void ZLnkAnimController::ReleasePoseChannels(float /*frameTime*/) {
  for (Animation::ActiveAnimation& channel : m_Channels) {
    // Only the state bits are cleared. The stored order is not rebuilt here, so a released channel
    // stays listed until SortChannels runs, and readers of the order must check for free channels.
    if (channel.GetState() == Animation::kStatePose && !(channel.m_Mode & Animation::kModeKeepPose))
      channel.m_Mode &= ~Animation::kModeStateMask;
  }
}

int ZLnkAnimController::OrderChannels(std::uint8_t order[kChannels]) const {
  std::uint32_t keys[kChannels];
  int count = 0;
  for (int i = 0; i < kChannels; ++i) {
    const std::uint32_t mode = m_Channels[i].m_Mode;
    if ((mode & Animation::kModeStateMask) == Animation::kStateFree) continue;
    std::uint32_t key = (mode & Animation::kModePriorityMask) >> Animation::kModePriorityShift;
    // Full-body priority 3 has key 3 and upper-body priority 0 has key 4, so the full-body channel
    // is evaluated first and the upper-body one can overwrite its groups.
    if (!(mode & Animation::kModeFullBody)) key += 4;
    order[count] = static_cast<std::uint8_t>(i);
    keys[count] = key;
    ++count;
    // The partner is sampled together with this channel, from the next index, so it gets no place
    // of its own. A free channel has already been skipped above, so its pairing bit hides nothing.
    if (mode & Animation::kModePairedWithNext) ++i;
  }
  // Swapping only on a strictly smaller later key keeps equal keys in index order.
  for (int pass = 0; pass < count - 1; ++pass) {
    // Each pass moves the largest remaining key to the end, so the range shrinks by one: keys 5,
    // 1, 4 become 1, 4, 5 after the first pass.
    for (int j = 0; j + 1 < count - pass; ++j) {
      if (keys[j + 1] < keys[j]) {
        std::swap(keys[j], keys[j + 1]);
        std::swap(order[j], order[j + 1]);
      }
    }
  }
  return count;
}

void ZLnkAnimController::SortChannels() {
  // Unused entries stay 0, which is also a valid channel index, so only the count tells how many
  // entries are meaningful.
  std::uint8_t order[kChannels] = {0, 0, 0, 0};
  const int count = OrderChannels(order);
  std::memcpy(m_ChannelOrder, order, sizeof order);
  m_nOrderedChannels = static_cast<std::uint8_t>(count);
}

bool ZLnkAnimController::IsFullBodyPlaying() const {
  // Looks at the channels themselves rather than the stored order, so a pair's partner counts too
  // and a stale order does not matter.
  for (const Animation::ActiveAnimation& channel : m_Channels) {
    if (channel.GetState() != Animation::kStateFree && (channel.m_Mode & Animation::kModeFullBody)) return true;
  }
  return false;
}

ZLnkAnimController::WorkspaceLayout ZLnkAnimController::ComputeWorkspaceLayout(std::uintptr_t workspace,
                                                                                int boneCount, int facialChannels,
                                                                                bool channelPose) {
  WorkspaceLayout layout{};
  // With a base at 16 modulo 64, 10 bones and 5 facial channels, the previous pose starts at 48,
  // the facial weights at 48 + 480 + 96 = 624, the channel pose at 644 rounded to 688, and the
  // blend records at 688 + 544 = 1232.
  layout.previousPose = RoundUp64(workspace, 0);
  std::ptrdiff_t next = layout.previousPose + std::ptrdiff_t(kBoneRecordBytes) * boneCount + 96;
  layout.facialWeights = facialChannels > 0 ? next : -1;
  if (facialChannels > 0) next += std::ptrdiff_t(sizeof(float)) * facialChannels;
  layout.channelPose = -1;
  layout.bodyGroupBlends = -1;
  if (channelPose) {
    layout.channelPose = RoundUp64(workspace, next);
    layout.bodyGroupBlends = layout.channelPose + std::ptrdiff_t(kChannelPoseAreaBytes);
    next = layout.bodyGroupBlends + std::ptrdiff_t(sizeof(ZBodyGroupBlend)) * ZChannelPose::kBodyGroups;
  }
  layout.end = next;
  return layout;
}

std::size_t ZLnkAnimController::GetWorkspaceSize(const IAnimBoneResources& resources, int facialSetId,
                                                 int channelSkeletonId, bool wantsChannelPose, int boneCount) {
  // The call also changes the controller: the facial set and skeleton are stored here, and Setup
  // stores them again from its own arguments.
  m_iFacialSetId = facialSetId;
  m_pChannelSkeleton = resources.GetChannelSkeleton(channelSkeletonId);
  const int facialChannels = facialSetId ? resources.GetFacialChannelCount(facialSetId) : 0;
  const bool channelPose = m_pChannelSkeleton && wantsChannelPose;
  std::size_t size = 96 + std::size_t(kBoneRecordBytes) * std::size_t(boneCount);
  if (facialChannels > 0) size += 4 * std::size_t(facialChannels);
  if (channelPose) size += kChannelPoseWorkspaceBytes;
  // Each of the two 64-byte roundings of the layout may skip up to 63 bytes, which the sizes
  // above do not cover.
  size += 64;
  if (channelPose) size += 64;
  return size;
}

ZChannelPose* ZLnkAnimController::CreateChannelPose(void* memory) {
  if (!memory) return nullptr;
  // The pose is built inside the caller's memory, which keeps ownership, so it must not be
  // deleted.
  auto* pose = ::new (memory) ZChannelPose;
  ZChannelPose::Reset(*pose);
  return pose;
}

void ZLnkAnimController::Setup(const IAnimBoneResources& resources, float* boneRecords, int facialSetId,
                               int boneMapId, int channelSkeletonId, int boneRemapId, int boneParentsId,
                               bool wantsChannelPose, void* workspace, int boneCount) {
  m_bSetUp = true;
  const float unset = FloatFromBits(kUnsetBits);
  // Only the first word carries the unset mark; the remaining words are plain defaults.
  m_RootOverrideRotation = {unset, 0.0f, 0.0f, 1.0f};
  m_RootOverridePosition = {unset, 0.0f, 0.0f};
  m_fRootOverrideWeight = 0.0f;
  m_AimOrigin = {unset, 0.0f, 0.0f};
  m_iFacialSetId = facialSetId;
  m_pBoneRecords = boneRecords;
  m_nBones = boneCount;
  m_pBindPose = resources.GetBindPose();
  m_pBoneMap = resources.GetBoneMap(boneMapId);
  m_pChannelSkeleton = resources.GetChannelSkeleton(channelSkeletonId);
  m_pBoneRemap = resources.GetBoneRemap(boneRemapId);
  m_pBoneParents = resources.GetBoneParents(boneParentsId);

  const int facialChannels = facialSetId ? resources.GetFacialChannelCount(facialSetId) : 0;
  const bool channelPose = m_pChannelSkeleton && wantsChannelPose;
  auto* base = static_cast<unsigned char*>(workspace);
  const WorkspaceLayout layout =
      ComputeWorkspaceLayout(reinterpret_cast<std::uintptr_t>(workspace), boneCount, facialChannels, channelPose);

  // Must be set before the loop, since GetPreviousBone computes its addresses from it.
  m_pPreviousPose = reinterpret_cast<float*>(base + layout.previousPose);
  for (int bone = 0; bone < boneCount; ++bone) {
    float* record = GetPreviousBone(bone);
    std::memset(record, 0, kBoneRecordBytes);
    if (m_pBindPose) std::memcpy(record, m_pBindPose + bone * 7, 7 * sizeof(float));
    // Float slot 8 holds an integer, so the bits of -1 are copied; an assignment would store
    // -1.0f, a different pattern.
    const std::int32_t none = -1;
    std::memcpy(record + kRecordPackedId, &none, sizeof none);
  }
  BindFacialSet(resources, facialSetId, facialChannels);
  m_pFacialWeights = nullptr;
  if (layout.facialWeights >= 0) {
    m_pFacialWeights = reinterpret_cast<float*>(base + layout.facialWeights);
    std::memset(m_pFacialWeights, 0, sizeof(float) * std::size_t(facialChannels));
  }
  m_pChannelPose = nullptr;
  m_pBodyGroupBlends = nullptr;
  if (channelPose) {
    m_pChannelPose = CreateChannelPose(base + layout.channelPose);
    m_pBodyGroupBlends = reinterpret_cast<ZBodyGroupBlend*>(base + layout.bodyGroupBlends);
    for (int g = 0; g < ZChannelPose::kBodyGroups; ++g) m_pBodyGroupBlends[g] = {-1, 0.0f};
  }

  // Both lengths stay 0 without a bind pose or bone map.
  m_fArmLength = 0.0f;
  m_fLegLength = 0.0f;
  if (m_pBindPose && m_pBoneMap) {
    static constexpr int kArmIds[] = {14, 15, 16, 17, 20, 21, 22, 23};
    static constexpr int kLegIds[] = {7, 8, 11, 12};
    m_fArmLength = HalfChainLength(m_pBindPose, m_pBoneMap, boneCount, kArmIds, 8);
    m_fLegLength = HalfChainLength(m_pBindPose, m_pBoneMap, boneCount, kLegIds, 4);
  }

  const ZAnimDataBase* db = ZAnimDataBase::Current();
  if (channelPose) {
    if (!IsFullBodyPlaying()) {
      // The upper-body animation comes second so that its channels overwrite those of the
      // full-body one.
      SampleLastChannelPose(db, m_LastFullBody);
      SampleLastChannelPose(db, m_LastUpperBody);
    }
  } else {
    m_bPlayedThisUpdate = false;
    if (!IsFullBodyPlaying()) SampleLastBonePose(db);
  }
}

// The animation's channel track at its last frame, over the whole channel pose, mirrored when
// it was started mirrored.
void ZLnkAnimController::SampleLastChannelPose(const ZAnimDataBase* db, std::uint32_t last) {
  const Animation::Header* header = LastHeader(db, last);
  if (!header || !(header->m_Flags & Animation::kFlagChannelTrack)) return;
  // Taken before sampling, because mirroring needs the pose as it was as well as the sampled one.
  const ZChannelPose before = *m_pChannelPose;
  header->SampleChannelTrack(ZChannelPose::ChannelRemap(), m_pChannelPose->Floats(), float(header->m_nFrames - 1),
                             db, Animation::ChannelIdLimit(m_nBones));
  if (last & kLastMirrored)
    ZChannelPose::MirrorSampled(*m_pChannelPose, header->m_BodyGroupMask & ZChannelPose::kAllGroups, before);
}

// Bone records: bone 0 at the origin, the others in the bind pose, then the last full-body
// animation's bone tracks at its last frame; the bones it drives become the previous pose.
// The records are then composed into object-space matrices, so that a skeleton set up
// without a channel pose shows that pose before its first bone pass.
void ZLnkAnimController::SampleLastBonePose(const ZAnimDataBase* db) {
  const Animation::Header* header = LastHeader(db, m_LastFullBody);
  if (!header || !m_pBoneRecords) return;
  for (int bone = 0; bone < m_nBones; ++bone) {
    float* record = m_pBoneRecords + bone * kBoneRecordFloats;
    static const float kOrigin[7] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    // Bone 0, and every bone when there is no bind pose, gets the identity rotation at the origin.
    const float* source = (bone == 0 || !m_pBindPose) ? kOrigin : m_pBindPose + bone * 7;
    std::memcpy(record, source, 7 * sizeof(float));
    // The position is stored twice because ComposeBones reads it from floats 9-11.
    std::memcpy(record + 9, source + 4, 3 * sizeof(float));
  }
  if ((header->m_Flags & Animation::kFlagBoneTracks) && m_pBoneRemap && m_pBoneMap) {
    header->SampleBoneTracks(m_pBoneRemap, m_pBoneRecords, float(header->m_nFrames - 1), db);
    for (int id = 0; id < kStandardBones; ++id) {
      const int bone = m_pBoneMap[id];
      // Bones without a track in this animation keep the bind pose that Setup wrote to the
      // previous pose.
      if (bone == 255 || bone >= m_nBones || !db->StreamHasTrack(header->m_Offset20, id)) continue;
      // Must run before ComposeBones turns the records into matrices. Seven floats cover rotation
      // and position only, so the packed id stays -1.
      std::memcpy(GetPreviousBone(bone), m_pBoneRecords + bone * kBoneRecordFloats, 7 * sizeof(float));
    }
  }
  // Bone 0 stands for the object's own frame: the identity matrix at the origin, as the bone
  // pass leaves it.
  if (m_nBones > 0) {
    static const float kIdentity[kBoneRecordFloats] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                                                       0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    // ComposeBones leaves bone 0 untouched and builds children on their parents, so the matrix
    // must replace the quaternion layout first.
    std::memcpy(m_pBoneRecords, kIdentity, sizeof kIdentity);
  }
  ComposeBones();
}

}  // namespace vq
