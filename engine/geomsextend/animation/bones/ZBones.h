// ZBones: the per-object skeleton state of a linked object, between animation, the renderer and
// physics: the bone count, hidden bones, geoms riding on bones with their offsets, the global
// scale, the ragdoll or physics linkage that may drive the bones instead of animation, and the
// bounds of the bones. It answers bone queries (a bone's transform, whether a point lies inside
// the body) and finishes each frame's pose (scale, ragdoll or linkage output, constraints).
//
// Bone records are the renderer's, 12 floats a bone: once composed, the rotation matrix rows in
// floats 0-8 (forward, up, right) and the position in floats 9-11, in object space. Bones are
// read through the object (IBonesObject) the skeleton belongs to.
//
// The hidden-bone mask is 32 bits wide and saved as such: bone i sets bit (i mod 32), so
// hiding bone 35 hides bone 3 as well. Saved masks depend on that width, so it stays.
//
// States: animated (no ragdoll in use, no linkage, not passive) -> ragdoll -> passive (the
// ragdoll settled and its pose is held) -> animated once the ragdoll is switched off. A linkage
// acts like a ragdoll.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

struct ZSkeletonPrim;
struct ZBoneConstraint;
class IRagdoll;
class IPhysicsLinkage;
class ISerializerStream;

// What the skeleton asks of the linked object it belongs to.
class IBonesObject {
 public:
  virtual ~IBonesObject() = default;
  // The bone data of the object's prim; null when it has none.
  virtual const ZSkeletonPrim* GetSkeleton() const = 0;
  // The renderer's bone records of the object, null when it has no render entry.
  virtual float* GetRenderBoneSet() = 0;
  // Whether a geom reference still names a live geom.
  virtual bool IsGeomAlive(std::uint32_t geom) const = 0;
  // The renderer draws (or stops drawing) a geom with the skeleton.
  virtual void OnGeomAttached(std::uint32_t geom, bool attached) { (void)geom, (void)attached; }
  virtual void OnRagdollStarted() {}
  virtual void OnRagdollStopped() {}
  virtual void OnBonesPassive() {}
  // The renderer takes the bones back from its bone set after a ragdoll.
  virtual void TakeBonesBack() {}
  // The held pose of a passive skeleton: packed from records, unpacked into them (false when
  // there is none).
  virtual void PackPose(const float* records, int count) { (void)records, (void)count; }
  virtual bool UnpackPose(float* records, int count) {
    (void)records, (void)count;
    return false;
  }
};

class ZBones {
 public:
  static constexpr int kMaxAttachments = 12;
  static constexpr int kMaxPassiveBones = 256;
  static constexpr float kContainMargin = 5.0f;

  struct Attachment {
    std::uint32_t geom = 0;  // geom reference
    std::int32_t bone = 0;   // standard bone id
    ZMat3 offsetRotation;
    ZVec3 offsetPosition;
  };

  // A bone count of 0 is a programming error.
  explicit ZBones(int boneCount);
  ~ZBones();
  ZBones(const ZBones&) = delete;
  ZBones& operator=(const ZBones&) = delete;

  int GetBoneCount() const { return m_nBones; }
  void SetBoneCountFromPrim(const ZSkeletonPrim& prim);
  std::uint8_t GetSerial() const { return m_Serial; }

  // Sets or clears bit (bone mod 32); true only when the mask changed.
  bool SetBoneHidden(unsigned bone, bool hidden);
  bool IsBoneHidden(unsigned bone) const { return (m_HiddenBones >> (bone % 32)) & 1u; }
  std::uint32_t GetHiddenMask() const { return m_HiddenBones; }

  // Transform queries. ComposeBoneTransform: position from the record, matrix = the record's
  // rows rotated by the bone's orientation matrix. GetBoneTransform reads the given bone set,
  // else the renderer's, else (passive) the held pose, else the prim's default pose; false
  // with the outputs untouched for a bone not below the bone count.
  static void ComposeBoneTransform(const float* records, const ZMat3* orientations, int bone, ZMat3& matrix,
                                   ZVec3& position);
  bool GetBoneTransform(ZMat3& matrix, ZVec3& position, unsigned bone, IBonesObject& object,
                        const float* boneSet = nullptr) const;
  // The same for the bone of a standard id; identity and zero with false when it has none.
  bool GetChannelBoneTransform(ZMat3& matrix, ZVec3& position, int standardId, IBonesObject& object,
                               const float* boneSet = nullptr) const;
  // Object-space bone records of the prim's default pose (its parent-relative poses composed).
  static void ComposeDefaultPose(const ZSkeletonPrim& prim, float* records);

  // Attachments: at most 12 geoms, each once.
  bool AttachGeom(IBonesObject& object, std::uint32_t geom, int bone, const ZMat3* offsetRotation,
                  const ZVec3* offsetPosition);
  void DetachGeom(IBonesObject& object, std::uint32_t geom, int bone);
  // The entry's bone, 0 when the geom is not attached.
  int GetAttachedGeomBone(std::uint32_t geom) const;
  // The live attached geoms (entries of dead ones are dropped, the last entry filling the hole).
  int CollectAttachedGeoms(std::uint32_t out[kMaxAttachments], const IBonesObject& object);
  int GetAttachmentCount() const { return int(m_nAttached); }
  const Attachment& GetAttachment(int i) const { return m_Attachments[i]; }
  // World transform of an attached geom relative to the object: the bone's transform composed
  // with the entry's offset; false when the geom is not attached or its bone is unmapped.
  bool GetAttachedGeomTransform(ZMat3& matrix, ZVec3& position, std::uint32_t geom, IBonesObject& object) const;

  // Bounds of the bones (object space) and the containment test with its 5-unit margin.
  void UpdateBounds(const float* records, const ZSkeletonPrim& prim);
  bool ContainsPoint(const ZVec3& point, const float* records, const ZSkeletonPrim& prim) const;
  const ZVec3& GetBoundsCentre() const { return m_BoundsCentre; }
  const ZVec3& GetBoundsHalfSize() const { return m_BoundsHalf; }

  // Per-frame pose finishing, after the bones are composed.
  bool NeedsAnimation() const;
  void FinishPose(float* records, const ZSkeletonPrim& prim);
  void ApplyConstraints(float* records, const ZSkeletonPrim& prim) const;
  static void ApplyConstraint(float* records, const ZBoneConstraint& constraint);
  // Normalised((x cross v) cross x); with v (nearly) along x, the unit axis of x's smallest
  // component stands in for v.
  static ZVec3 PerpendicularAxis(const ZVec3& v, const ZVec3& x);

  // The aim override the character code sets (its head target): weight 0..1 and an
  // object-space point; the held-item aim of bone 25 reads it.
  void SetAimOverride(float weight, const ZVec3& point) {
    m_fAimWeight = weight;
    m_AimPoint = point;
  }
  float GetAimWeight() const { return m_fAimWeight; }
  const ZVec3& GetAimPoint() const { return m_AimPoint; }

  float GetGlobalScale() const { return m_fGlobalScale; }
  void SetGlobalScale(float scale) { m_fGlobalScale = scale; }

  // Ragdoll (through the physics system's ragdoll pool) and linkage.
  bool IsRagdollActive() const;
  bool IsPassive() const { return m_bPassive; }
  int CountFreeRagdolls(int configuredCount) const;
  bool CreateRagdoll(IBonesObject& object, bool dragged);
  bool SetRagdoll(IBonesObject& object, bool on, int mode, bool dragged);
  void MakePassive(IBonesObject& object);
  // At most one step per frame number; `ticks` are engine ticks (1/1024 s). True when this
  // frame's physics pose was produced.
  bool UpdateRagdoll(IBonesObject& object, int frame, std::int32_t ticks, ZMat3& rootMatrix, ZVec3& rootPosition);
  void ReleaseRagdoll();
  IRagdoll* GetRagdoll() const { return m_pRagdoll; }
  void SetLinkage(IPhysicsLinkage* linkage) { m_pLinkage = linkage; }

  // Saves or loads the state under its keys ("m_lNumActiveBones", "lNrAttachedGeoms",
  // "m_bPassive", "m_bIsPlayer", "m_lHiddenBoneIds", "m_fGlobalScale", per attachment
  // "m_rBaseGeom", "m_lBoneId", "m_vOffset", "m_mOffset", then "bUseRagdoll", "bIsDragdoll" when
  // a ragdoll is in use, "m_fAimBlendSpeed"). Loading re-adds the attachments and, for a saved
  // ragdoll, makes one of the same kind; false when the stream does not hold a state that fits.
  bool Serialize(ISerializerStream& stream, bool saving, IBonesObject& object);

  bool m_bIsPlayer = false;

 private:
  static std::uint8_t s_Constructions;

  std::uint32_t m_HiddenBones = 0;
  std::int32_t m_LastRagdollTime = -1024;
  std::int32_t m_LastUpdateFrame = -1;
  std::uint16_t m_nBones = 0;
  std::uint8_t m_Serial = 0;
  bool m_bPassive = false;
  std::uint32_t m_nAttached = 0;
  Attachment m_Attachments[kMaxAttachments];
  float m_fAimWeight = 0.0f;
  float m_fAimBlendSpeed = 0.05f;
  ZVec3 m_AimPoint{0.0f, 0.0f, 0.0f};
  ZVec3 m_BoundsHalf{1.0f, 1.0f, 1.0f};
  ZVec3 m_BoundsCentre{0.0f, 0.0f, 0.0f};
  float m_fGlobalScale = 1.0f;
  IRagdoll* m_pRagdoll = nullptr;
  IPhysicsLinkage* m_pLinkage = nullptr;
};

}  // namespace vq
