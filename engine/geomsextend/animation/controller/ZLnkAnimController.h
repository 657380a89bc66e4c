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
struct ZFacialSet;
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
  static constexpr int kAimRecord = 1;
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
  // ---- pose solving, bone tracks, look-at and facial output ----
  // These run in the renderer's bone pass, each on its own. Bone records hold parent-relative
  // rotations (floats 0-3) and positions (floats 9-11, copied to 4-6) until ComposeBones; bone 0
  // holds the object's world transform as a matrix (ZMatPos layout) until the pass resets it.

  // Look-at record (m_Records[kLookAtRecord]): words 0-2 the target (with kLookAtDirect: yaw,
  // pitch and the head's share), 3 the weight, 4 and 5 the current yaw and pitch, 6 the flag
  // bits (an integer word), 7 the turning speed (radians a second).
  static constexpr int kLookAtRecord = 0;
  static constexpr int kLookAtWeight = 3;
  static constexpr int kLookAtYaw = 4;
  static constexpr int kLookAtPitch = 5;
  static constexpr int kLookAtFlags = 6;
  static constexpr int kLookAtSpeed = 7;
  // Flag bits. The low two bits choose the limits and how the head turns: 0 or 1 wide limits,
  // head and chest; 2 narrow limits, head and neck as one rotation; 3 no limit, no turn.
  static constexpr std::uint32_t kLookAtModeBits = 0x03;
  static constexpr std::uint32_t kLookAtFromOrigin = 0x04;   // the target is not made head-relative
  static constexpr std::uint32_t kLookAtBodyVector = 0x08;   // the target is a body-frame vector
  static constexpr std::uint32_t kLookAtHeadFrame = 0x20;    // aim from the posed head's frame
  static constexpr std::uint32_t kLookAtNoEyes = 0x40;       // the eyes do not follow the target
  static constexpr std::uint32_t kLookAtDirect = 0x80;       // words 0-2 are yaw, pitch, share
  // Limb layer records 3-6: words 0-2 the target point, word 3 the weight.
  static constexpr int kLimbLayerRecord = 3;
  static constexpr int kLimbLayerWeight = 3;
  static constexpr int kEyeAimChannels = 8;

  // A two-bone limb whose rest direction is the first axis: the root and joint rotations that
  // put its end on `target` (from the limb's root, in its rest frame; `distance` its length),
  // turned by `turn` about the root-to-target line. Unreachable targets give a straight limb
  // (too far) or a fully folded one (too near); a target at the root or exactly behind it
  // still gives unit rotations.
  static void SolveTwoBone(const ZVec3& target, float distance, float l1, float l2, float l1Sq, float l2Sq,
                           float turn, ZQuat& root, ZQuat& joint);
  // A finger's base rotation from its three angle channels.
  static void EulerToQuat(ZQuat& out, float a0, float a1, float a2);
  // The channel pose to parent-relative bone rotations and positions: pelvis, spine, chest,
  // neck, head, legs, arms with twist bones, fingers. Nothing without a channel pose.
  void SolveBones();
  // Leans the channel pose by the lean input (m_fLean: x and z in the world, taken into the
  // object's frame).
  void ApplyLean(float frameTime);
  // Turns head and chest (or head and neck) of the channel pose towards the look-at target;
  // returns the yaw applied (0 without a chest bone or with weight 0).
  float ApplyLookAt(float frameTime);
  // Limits a wanted look-at yaw and pitch by the flags' ellipse.
  static void LimitEllipse(float& yaw, float& pitch, std::uint32_t flags);
  // Writes the eye-aim facial weights towards the look-at target; returns the larger of the
  // summed squared pitches and yaws (0 when the eyes do not aim).
  float ApplyEyeAim(float frameTime);
  // Keeps a head-frame direction inside the eyes' cone, keeping its length.
  static void LimitEyeCone(ZVec3& v);
  // Looks up the eight eye-aim channels in the database's facial names ("E_AimL_Left", ...);
  // eye aiming is enabled only when all eight exist. Called at every scene start.
  static void ResolveEyeAimChannels(const ZAnimDataBase* db);
  static bool IsEyeAimEnabled();
  // Facial name index of eye-aim channel i (0-7), 127 = none.
  static int GetEyeAimChannel(int i);
  int GetFacialChannelCount() const { return m_nFacialChannels; }
  // Every non-zero facial weight moves towards 0 by 5 x frame time, stopping at 0.
  void DecayFacialWeights(float frameTime);
  // Moves and turns the bones of every facial channel with a non-zero weight.
  void ApplyFacialBones();
  // The bone tracks of the ordered channels into the bone records, each driven bone stamped
  // with its animation and blend; sets m_bPlayedThisUpdate when a channel plays.
  void SampleBoneTracks(const ZAnimDataBase* db);
  // Fades each bone from the previous pose towards its record; the result becomes the
  // previous pose.
  void FadeBones(float frameTime);
  // Bones 1 onward take the previous pose's rotation, position, blend and animation id.
  void RestoreBones();
  // The prop bones (standard ids 58 for mask bit 0, 59 for bit 1) take the previous pose's
  // rotation, position and animation id: run before FadeBones, they hold last frame's pose.
  void HoldPropBones(std::uint32_t mask);
  // Bone records to object-space matrices (ZMatPos layout: rows in floats 0-8, position 9-11),
  // parents first; bone 0 is left as it is. Returns the bone count.
  int ComposeBones();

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
  bool m_bBadPoseSaid = false;  // a pose out of bounds was logged once for this object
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
  const ZFacialSet* m_pFacialSet = nullptr;  // the render resources', null without
  std::int32_t m_nFacialChannels = 0;       // facial weights in the workspace

 private:
  // A plain channel's facial track into the facial weights, when the object has a face.
  void SampleFacial(const Animation::ActiveAnimation& channel, const Animation::Header& h, const ZAnimDataBase* db);
  // True when the channel after position `order` of the channel order that plays writes every
  // channel id below idLimit over the scratch pose, reading nothing of it first.
  bool NextChannelOverwrites(int order, const ZAnimDataBase* db, int idLimit) const;
  bool EvaluateAimChannel(const Animation::ActiveAnimation& channel, const ZAnimDataBase* db, ZChannelPose& a,
                          ZChannelPose& b, unsigned& mask, ZBodyGroupBlend newRecords[], float frameTime,
                          int idLimit);
  // Takes the facial set and its remap from the resources (ZLnkAnimFacial.cpp).
  void BindFacialSet(const IAnimBoneResources& resources, int facialSetId, int facialChannels);
  // Mirrors the two hand prop bones' records into each other's place (an involution).
  void SwapMirroredPropBones(int first, int second);

  // Facial name indices of the eye-aim channels, resolved at scene start (process-wide).
  static int s_EyeAimChannels[kEyeAimChannels];
  static bool s_bEyeAimEnabled;
  void SampleLastChannelPose(const ZAnimDataBase* db, std::uint32_t last);
  void SampleLastBonePose(const ZAnimDataBase* db);
};

}  // namespace vq
