// ZLnkAnimController: the animation state of a linked object. It holds the object's four
// animation channels, the order in which they are evaluated, the last full-body and
// upper-body animations, the look-at, aim and limb-layer records, the root override, and
// pointers into the bone workspace of the object's skinned render entry.
//
// The render entry asks GetWorkspaceSize for the bytes it must provide, then calls Setup with
// that memory; the workspace pointers are valid while the render entry exists. Bone records
// (the renderer's, 48 bytes a bone) and the previous bone pose (in the workspace) share one
// layout of twelve floats: rotation quaternion (0-3), position (4-6), blend frames (7), packed
// animation id as an integer (8), position again (9-11; bone records only).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/controller/IAnimBoneResources.h"
#include "engine/zstdlib/math/ZQuat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

struct ZChannelPose;
struct ZBodyGroupBlend;
class ZAnimDataBase;

class ZLnkAnimController {
 public:
  static constexpr int kChannels = 4;
  static constexpr int kStandardBones = 60;
  static constexpr int kBoneRecordBytes = 48;
  static constexpr int kBoneRecordFloats = 12;
  static constexpr int kRecordBlendFrames = 7;  // float index in a bone record
  static constexpr int kRecordPackedId = 8;     // float index holding an i32
  static constexpr std::uint32_t kNoAnimation = 0x7fff;  // last full-body / upper-body: none
  static constexpr std::uint32_t kLastMirrored = 0x8000;
  static constexpr std::uint32_t kUnsetBits = 0xc0000000u;  // -2.0: root override / aim origin unset
  // Bytes of the channel-pose area in the workspace: the pose, then the body-group blend records.
  static constexpr std::size_t kChannelPoseAreaBytes = 544;
  static constexpr std::size_t kChannelPoseWorkspaceBytes = 616;

  // Where Setup puts things, as byte offsets from the workspace start; -1 = not present.
  struct WorkspaceLayout {
    std::ptrdiff_t previousPose;
    std::ptrdiff_t facialWeights;
    std::ptrdiff_t channelPose;
    std::ptrdiff_t bodyGroupBlends;
    std::ptrdiff_t end;  // one past the last byte used
  };
  static WorkspaceLayout ComputeWorkspaceLayout(std::uintptr_t workspace, int boneCount, int facialChannels,
                                                bool channelPose);

  ZLnkAnimController();
  ZLnkAnimController(const ZLnkAnimController&) = delete;
  ZLnkAnimController& operator=(const ZLnkAnimController&) = delete;

  // The per-frame step (the frame time is not used): every pose channel not kept by
  // kModeKeepPose becomes free, its other mode bits kept.
  void ReleasePoseChannels(float frameTime);
  // Recomputes the channel order and count.
  void SortChannels();
  // Fills `order` with the channels to evaluate, in evaluation order; returns their count.
  // Free channels and the partner of a pair are left out; lower priority first, full-body
  // before upper-body at the same priority, index order on ties.
  int OrderChannels(std::uint8_t order[kChannels]) const;

  // Stores the facial set id and the channel skeleton; the bytes of workspace Setup needs.
  std::size_t GetWorkspaceSize(const IAnimBoneResources& resources, int facialSetId, int channelSkeletonId,
                               bool wantsChannelPose, int boneCount);
  // Binds the controller to the render entry's bone records and workspace (at least
  // GetWorkspaceSize bytes) and fills the workspace; with no full-body channel playing, the
  // last full-body and upper-body animations are sampled at their last frame.
  void Setup(const IAnimBoneResources& resources, float* boneRecords, int facialSetId, int boneMapId,
             int channelSkeletonId, int boneRemapId, int boneParentsId, bool wantsChannelPose, void* workspace,
             int boneCount);
  // A channel pose with the rest values, constructed in `memory`; null memory gives null.
  static ZChannelPose* CreateChannelPose(void* memory);

  // Whether a channel in use is a full-body one.
  bool IsFullBodyPlaying() const;

  // ---- the channel pose (ZLnkAnimChannelPose.cpp) ----
  // Words of the aim record (m_Records[kAimRecord]): aim point (world; its first word holds the
  // unset mark kUnsetBits, -2.0, when there is none), active weight (0 when no aim channel ran
  // in the last update), smoothed yaw, pitch and distance, mode (a float; 2.0 = no aiming: the
  // grid centre is shown, as without an aim point), yaw and pitch offsets (radians).
  static constexpr int kLookAtRecord = 0;
  static constexpr int kAimRecord = 1;
  static constexpr int kLimbLayerRecord = 3;   // records 3-6: limb layers 1-4
  static constexpr int kLimbLayerWeight = 3;   // word of a limb-layer record
  static constexpr int kAimPoint = 0, kAimWeight = 3, kAimYaw = 4, kAimPitch = 5, kAimDistance = 6,
                       kAimMode = 7, kAimYawOffset = 8, kAimPitchOffset = 9;
  static constexpr float kAimModeNone = 2.0f;
  // Aim frames need an animation of at least this many frames (the grid); shorter ones are
  // sampled at their own frame.
  static constexpr int kAimGridMinFrames = 51;

  // The per-frame channel evaluation: samples the playing channel tracks in channel order into a
  // scratch pose (mirrored, aimed, paired channels blended), then fades the controller's channel
  // pose towards it group by group. frameTime in seconds. Nothing without a channel pose or
  // while the database uses its alternate headers. The root-motion bone (bone 0) holds the
  // object's world transform (matrix rows in floats 0-8, position in 9-11) while it runs.
  void UpdateChannelPose(const ZAnimDataBase* db, float frameTime);
  // The shortest rotation turning (1, 0, 0) onto the unit vector u; a half turn about the third
  // axis for u = (-1, 0, 0).
  static ZQuat ShortestArcFromX(const ZVec3& u);
  float* GetPreviousBone(int bone) const { return m_pPreviousPose + bone * kBoneRecordFloats; }
  // The facial set's remap (IAnimBoneResources::GetFacialRemap), null without a facial set.
  const std::int16_t* GetFacialRemap() const { return m_pFacialRemap; }

  std::uint32_t m_Zero = 0;                       // kept zero
  const float* m_pBindPose = nullptr;             // 7 floats per bone
  const ZChannelSkeleton* m_pChannelSkeleton = nullptr;  // null without a channel pose
  const std::uint8_t* m_pBoneMap = nullptr;       // standard bone id -> bone index, 255 none
  const std::uint8_t* m_pBoneParents = nullptr;   // bone -> parent bone
  float m_fArmLength = 0.0f;
  float m_fLegLength = 0.0f;
  std::int32_t m_iFacialSetId = 0;                // 0 = none
  const std::int16_t* m_pBoneRemap = nullptr;     // standard bone id -> bone record float offset
  Animation::ActiveAnimation m_Channels[kChannels];
  std::uint8_t m_ChannelOrder[kChannels] = {0, 0, 0, 0};
  std::uint8_t m_nOrderedChannels = 0;
  bool m_bPlayedThisUpdate = false;
  bool m_bFacialSampled = false;
  bool m_bSetUp = false;
  std::uint32_t m_LastFullBody = kNoAnimation;   // header index in bits 0-14, bit 15 mirrored
  std::uint32_t m_LastUpperBody = kNoAnimation;
  // 0 look-at, 1 aim, 3-6 limb layers 1-4 (word 3 is the layer weight); 2 unused here.
  float m_Records[7][10] = {};
  std::int32_t m_nBones = 0;
  Animation::ActiveAnimation m_ExtraChannels[2];  // initialised like the channels, not used here
  float m_fLean[2] = {0.0f, 0.0f};
  ZQuat m_RootOverrideRotation{0.0f, 0.0f, 0.0f, 0.0f};
  ZVec3 m_RootOverridePosition{0.0f, 0.0f, 0.0f};
  float m_fRootOverrideWeight = 0.0f;
  ZVec3 m_AimOrigin{0.0f, 0.0f, 0.0f};
  float* m_pFacialWeights = nullptr;       // one per facial channel, null without
  const std::int16_t* m_pFacialRemap = nullptr;  // facial name index -> channel, -1 none
  ZBodyGroupBlend* m_pBodyGroupBlends = nullptr;  // 9, null without a channel pose
  float* m_pBoneRecords = nullptr;         // the render entry's, 12 floats a bone
  ZChannelPose* m_pChannelPose = nullptr;  // null without one
  std::uint32_t m_WorkspaceZero = 0;       // kept zero
  float* m_pPreviousPose = nullptr;        // 12 floats a bone

 private:
  bool EvaluateAimChannel(const Animation::ActiveAnimation& channel, const ZAnimDataBase* db, ZChannelPose& a,
                          ZChannelPose& b, unsigned& mask, ZBodyGroupBlend newRecords[], float frameTime,
                          int idLimit);
  void SampleLastChannelPose(const ZAnimDataBase* db, std::uint32_t last);
  void SampleLastBonePose(const ZAnimDataBase* db);
};

}  // namespace vq
