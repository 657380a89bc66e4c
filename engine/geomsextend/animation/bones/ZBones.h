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
// The hidden-bone mask is 32 bits wide and saved as such: bit i hides bone i. Bones from 32 on
// have no bit and cannot be hidden (asking to hide one changes nothing), so hiding a late bone
// never hides an early one that shares its bit modulo 32.
//
// States: animated (no ragdoll in use, no linkage, not passive) -> ragdoll -> passive (the
// ragdoll settled and its pose is held) -> animated once the ragdoll is switched off. A linkage
// acts like a ragdoll.
#pragma once

#include <cstdint>

#include "engine/varev/ragdoll/IRagdoll.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZQuat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

struct ZSkeletonPrim;
struct ZBoneConstraint;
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
  // The object's world transform: bone records are in object space.
  virtual void GetWorldTransform(ZMat3& matrix, ZVec3& position) const {
    ZMat3::SetIdentity(matrix);
    position = {0.0f, 0.0f, 0.0f};
  }
  // Whether the animation controller behind the renderer's bone set is set up.
  virtual bool IsControllerSetUp() const { return true; }
  // The world transform the object gives an attached geom; false when it gives none.
  virtual bool GetAttachedGeomTransform(std::uint32_t geom, ZMat3& matrix, ZVec3& position) {
    (void)geom, (void)matrix, (void)position;
    return false;
  }
  // A geom's own box (centre and half size in its space); by default the scene's record of the
  // geom, false when the geom is gone.
  virtual bool GetGeomBox(std::uint32_t geom, ZVec3& centre, ZVec3& halfSize) const;
  // For a linkage that drives the skeleton: the bones restored from the controller's previous
  // pose and composed into object-space records.
  virtual void RestorePreviousPose(float* records, int count) { (void)records, (void)count; }
};

class ZBones final : public IRagdollUser {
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
  ~ZBones() override;
  ZBones(const ZBones&) = delete;
  ZBones& operator=(const ZBones&) = delete;

  // The active bone count: the bones the current level of detail animates (at first all of
  // the prim's).
  int GetBoneCount() const { return m_nBones; }
  // Bone count = the prim's; a ragdoll is told of the new count.
  void SetBoneCountFromPrim(const ZSkeletonPrim& prim);
  // The renderer's level of detail sets the active count (1 at least, at most the prim's).
  void SetActiveBoneCount(int count);
  std::uint8_t GetSerial() const { return m_Serial; }

  static constexpr unsigned kHideableBones = 32;
  // Sets or clears the bone's bit; true only when the mask changed (never for bones from 32 on).
  bool SetBoneHidden(unsigned bone, bool hidden);
  bool IsBoneHidden(unsigned bone) const { return bone < kHideableBones && ((m_HiddenBones >> bone) & 1u); }
  std::uint32_t GetHiddenMask() const { return m_HiddenBones; }

  // Transform queries. ComposeBoneTransform: position from the record, matrix = the record's
  // rows rotated by the bone's orientation matrix. GetBoneTransform reads the given bone set,
  // else the renderer's, else (passive) the held pose, else the prim's default pose; false
  // with the outputs untouched for a bone not below the bone count.
  static void ComposeBoneTransform(const float* records, const ZMat3* orientations, int bone, ZMat3& matrix,
                                   ZVec3& position);
  bool GetBoneTransform(ZMat3& matrix, ZVec3& position, unsigned bone, IBonesObject& object,
                        const float* boneSet = nullptr) const;
  // The same for the bone of a standard bone channel (ZSkeletonPrim.h); identity and zero with
  // false when it has none.
  bool GetChannelBoneTransform(ZMat3& matrix, ZVec3& position, int channel, IBonesObject& object,
                               const float* boneSet = nullptr) const;
  // Object-space bone records of the prim's default pose (its parent-relative poses composed).
  static void ComposeDefaultPose(const ZSkeletonPrim& prim, float* records);
  // The records to draw the object with: the renderer's bone set when the object has one (its
  // controller must then be set up), else the prim's default pose; null without either.
  // `bones` may be null (an object without skeleton state).
  static const float* GetBoneMatrices(const ZBones* bones, IBonesObject& object);

  // World boxes (centre, half size along the world axes) of a bone's prim box, and of the
  // union over bones 1 on (bone 0 is the object itself); false for a bone outside the skeleton
  // and the prim, or when there are no bones to box.
  bool GetBoneBox(ZVec3& centre, ZVec3& halfSize, IBonesObject& object, unsigned bone) const;
  bool GetBonesBox(ZVec3& centre, ZVec3& halfSize, IBonesObject& object) const;
  // The extent on screen of the body: the corners of the boxes of the bones of standard bone
  // channels 7, 12, 16, 11, 15, 2, 25, 20, 23, 18 (head, toes, feet, pelvis, hands, upper arms)
  // and of every live attached geom the object gives a
  // transform for, taken into the view (`viewRotation` rows in the engine's order, so the view
  // space is x right, y up, z forward) and projected as x / z, y / z (corners in front only).
  // rect = {min x, max x, min y, max y}, widened to take in 0 on both axes. False when the
  // prim has no bone data; an id the skeleton does not map is left out.
  static constexpr int kScreenExtentIds[10] = {7, 12, 16, 11, 15, 2, 25, 20, 23, 18};
  bool GetScreenExtent(IBonesObject& object, float rect[4], const ZMat3& viewRotation,
                       const ZVec3& viewPosition);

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
  // The live attached geoms that are drawn: neither the geom nor its parent group hidden by
  // its flags; a group geom stands for its drawn members (down its tree). At most 12.
  int CollectDrawnAttachments(std::uint32_t out[kMaxAttachments], IBonesObject& object);
  // Transform of an attached geom relative to the object: the bone's transform composed with
  // the entry's offset; false when the geom is not attached or its bone is unmapped. With an
  // aim weight set, no render entry and the entry on bone 25, the bone's transform is instead a
  // frame looking from (0, 160, 0) towards the aim point (up (0, -1, 0)), 20 units along the
  // look. For the player in first person it first asks for the spine's second mode, so that
  // a held item hangs from the pose the hands have, not from the straightened one.
  bool GetAttachedGeomTransform(ZMat3& matrix, ZVec3& position, std::uint32_t geom, IBonesObject& object);
  // The held item's aim (weight 0 = none), set by the character code; the blend speed is saved.
  void SetAimOverride(float weight, const ZVec3& point) {
    m_fAimWeight = weight;
    m_AimPoint = point;
  }
  float GetAimWeight() const { return m_fAimWeight; }
  const ZVec3& GetAimPoint() const { return m_AimPoint; }
  float GetAimBlendSpeed() const { return m_fAimBlendSpeed; }
  // Seconds the character's aim takes to blend in (StartAim sets it).
  void SetAimBlendSpeed(float seconds) { m_fAimBlendSpeed = seconds; }

  // Geoms carrying a physics linkage (an event named "PhysicsLinkage") that follow the
  // skeleton: at most 4, each once; a geom without that event is not taken.
  static constexpr int kMaxLinkedGeoms = 4;
  bool AddLinkedGeom(std::uint32_t geom);
  void RemoveLinkedGeom(std::uint32_t geom);
  int GetLinkedGeomCount() const { return m_nLinked; }
  std::uint32_t GetLinkedGeom(int i) const { return m_LinkedGeoms[i]; }
  // Hands each linked geom's "PhysicsLinkage" event the new position (geoms gone are skipped).
  void UpdateLinkedGeoms(const ZVec3& position);

  // Bounds of the bones (object space) and the containment test with its 5-unit margin.
  void UpdateBounds(const float* records, const ZSkeletonPrim& prim);
  bool ContainsPoint(const ZVec3& point, const float* records, const ZSkeletonPrim& prim) const;
  const ZVec3& GetBoundsCentre() const { return m_BoundsCentre; }
  const ZVec3& GetBoundsHalfSize() const { return m_BoundsHalf; }

  // Per-frame pose finishing, after the bones are composed.
  bool NeedsAnimation() const;
  // `object` gives the previous pose a linkage starts from (none: the records stay).
  void FinishPose(float* records, const ZSkeletonPrim& prim, IBonesObject* object = nullptr);
  void ApplyConstraints(float* records, const ZSkeletonPrim& prim) const;
  static void ApplyConstraint(float* records, const ZBoneConstraint& constraint);
  // Normalised((x cross v) cross x); with v (nearly) along x, the unit axis of x's smallest
  // component stands in for v.
  static ZVec3 PerpendicularAxis(const ZVec3& v, const ZVec3& x);

  // First-person spine correction of the player, a mode shared by the whole process: -1 off,
  // 0 (the chest straightened onto the spine, the upper body carried to the channel pose's
  // spine point) or 1 (the chest's turn and the spine put back, the upper body carried to the
  // root-override point). The bone pass resets it each frame after the pose is finished: off,
  // and for the player in first-person camera mode 1 with mode 0 requested. `chestChannels` are
  // the channel pose's chest position (channels 3-5, in the pelvis' frame), kept for mode 0;
  // `rootOverridePosition` the controller's, kept for mode 1. Records are object space.
  static int GetFirstPersonSpineMode() { return s_FirstPersonSpineMode; }
  void ResetFirstPersonSpine(float* records, const ZSkeletonPrim& prim, bool inFirstPersonCamera,
                             const ZVec3& chestChannels, const ZVec3& rootOverridePosition);
  // Moves the player's records into the mode; nothing while off or when already in it. A mode
  // other than 0 or 1 is a programming error.
  void SetFirstPersonSpine(int mode, float* records, const ZSkeletonPrim& prim);

  float GetGlobalScale() const { return m_fGlobalScale; }
  void SetGlobalScale(float scale) { m_fGlobalScale = scale; }

  // Ragdoll (through the physics system's ragdoll pool) and linkage.
  bool IsRagdollActive() const;
  // 1 when the ragdoll reports that it has settled, else 0.
  int IsRagdollSettled() const;
  // True unless the physics system's shared dragged-body ragdoll has settled (false without a
  // ragdoll pool).
  static bool IsDragRagdollMoving();
  // The ragdoll in use writes its pose into the records.
  void ApplyRagdollToBones(float* records, int count) const;
  // Forwards to the ragdoll; without one false, null or 0. A hit pushes the body at a world
  // point along the impulse's direction.
  bool RagdollHit(const ZVec3& point, const ZVec3& impulse, float strength);
  bool PinRagdollParticle(int particle, const ZVec3& position);
  const ZVec3* UnpinRagdollParticle(int particle);
  bool GetRagdollParticlePosition(ZVec3& position, int particle) const;
  bool GetRagdollParticleVelocity(ZVec3& velocity, int particle) const;
  int GetRagdollState() const;
  void SetRagdollJoint(int index, int particleA, int particleB, float value);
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
  // The pool wants the ragdoll back for another character: a ragdoll in use leaves its pose in
  // the bones (MakePassive); either way it is released.
  void StopRagdoll(IRagdoll& ragdoll) override;
  void SetLinkage(IPhysicsLinkage* linkage) { m_pLinkage = linkage; }
  IPhysicsLinkage* GetLinkage() const { return m_pLinkage; }

  // Saves or loads the state under its keys ("m_lNumActiveBones", "lNrAttachedGeoms",
  // "m_bPassive", "m_bIsPlayer", "m_lHiddenBoneIds", "m_fGlobalScale", per attachment
  // "m_rBaseGeom", "m_lBoneId", "m_vOffset", "m_mOffset", then "bUseRagdoll", "bIsDragdoll" when
  // a ragdoll is in use, "m_fAimBlendSpeed"). Loading re-adds the attachments and, for a saved
  // ragdoll, makes one of the same kind; false when the stream does not hold a state that fits.
  bool Serialize(ISerializerStream& stream, bool saving, IBonesObject& object);
  // An offset elsewhere in the object: "m_OffsetQuat" (4 floats), "m_OffsetPos" (3 floats).
  static bool SerializeOffset(ISerializerStream& stream, ZQuat& rotation, ZVec3& position);

  bool m_bIsPlayer = false;

 private:
  static std::uint8_t s_Constructions;
  static int s_FirstPersonSpineMode;

  // What mode 0 keeps for mode 1 to put back, and the points the modes carry the chest to.
  ZVec3 m_FpSpine1Position{0.0f, 0.0f, 0.0f};
  ZVec3 m_FpSpine2Position{0.0f, 0.0f, 0.0f};
  ZQuat m_FpChestRotation{0.0f, 0.0f, 0.0f, 1.0f};
  ZVec3 m_FpChestChannels{0.0f, 0.0f, 0.0f};
  ZVec3 m_FpRootOverridePosition{0.0f, 0.0f, 0.0f};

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
  IBonesObject* m_pRagdollObject = nullptr;  // the object the ragdoll was made for
  IPhysicsLinkage* m_pLinkage = nullptr;
  int m_nLinked = 0;
  std::uint32_t m_LinkedGeoms[kMaxLinkedGeoms] = {};
};

}  // namespace vq
