// ZLNKOBJ: the skinned, animated scene object, a standard object whose render prim has a
// skeleton. It owns its bone state (ZBones), its four-channel animation controller, the
// animation-set and animation-name tables through which game code asks for animations by name
// or short id, the root motion that full-body animations apply to its parent group, two sound
// slots for animation sounds, an optional lip-sync player, and the saving of all of it.
//
// A linked object always hangs below a group (its parent group); root motion moves that
// group, not the object itself.
//
// Channel states (mode bits 0-2): free -> playing once or looping (PlayAnimation), free ->
// pose (SetPoseFromAnimation, PlayBlendedPose; the controller frees a pose after one update);
// once -> free after its end frame was shown for one update (message 2051 with its play id);
// looping wraps keeping its phase; any playing state -> free by the stop operations. Free
// channels are taken in channel order.
//
// Frame time: the game clock's step of the frame (0 while the game is paused); UpdateAnimation
// takes an explicit time as well.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/database/ZAnimNameTable.h"
#include "engine/geomsextend/animation/database/ZAnimSetTable.h"
#include "engine/geomsextend/animation/linked/ZQuatPos.h"
#include "engine/zstdlib/text/ZInternString.h"

namespace vq {

class ILinkedRenderEntry;
class ZLipSyncPlayer;
struct ZBoneDefinition;

// Play flags of PlayAnimation and its variants.
namespace playflags {
constexpr std::uint32_t kStopSameKind = 0x1;
constexpr std::uint32_t kNoBlend = 0x2;
constexpr std::uint32_t kLoop = 0x4;
constexpr std::uint32_t kMode1000 = 0x20;
constexpr std::uint32_t kKeepShortBlend = 0x80;
constexpr std::uint32_t kPriority2 = 0x100;
constexpr std::uint32_t kMode8000000 = 0x1000;
constexpr std::uint32_t kOwnBlend = 0x4000;  // pose operations: the given blend time
constexpr std::uint32_t kMirrored = 0x8000;
}  // namespace playflags

// Mode bits the linked object sets on its channels beside those of ActiveAnimation.h.
namespace linkmode {
constexpr std::uint32_t kGroundWindow = 0x200;  // a destination window is open
constexpr std::uint32_t kExtra1000 = 0x1000;    // play flag 0x20
constexpr std::uint32_t kPriority2 = 0x20000;
constexpr std::uint32_t kExtra8000000 = 0x8000000;
}  // namespace linkmode

// The message a finished or stopped animation sends to its object, with the play id as data.
constexpr std::uint32_t kMsgAnimationFinished = 2051;

class ZLNKOBJ : public ZSTDOBJ, public IScenePropertyTarget, public IGeomDescription, public IBonesObject {
  VQ_GEOM_CLASS(ZLNKOBJ)

 public:
  static constexpr std::int32_t kClassConstant = 0x200006;
  // Frames per second of animation time.
  static constexpr float kFramesPerSecond = 25.0f;
  // Packed pose: quaternion components times this, as signed bytes.
  static constexpr float kPackScale = 112.0f;
  // Callback ids the class offers (GetCallbackById).
  static constexpr int kCallbackAnimSoundEventKey = 3;
  static constexpr int kCallbackMetaKeyEvent = 4;
  // Candidates a variant list may offer at most.
  static constexpr int kMaxVariantCandidates = 10;

  struct SoundSlot {
    std::uint32_t instance = 0;  // the sound engine's instance, 0 = none
    std::int32_t playId = 0;
  };

  ZLNKOBJ();
  ~ZLNKOBJ() override;

  // --- ZGEOM
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool PostLoad(ISerializerStream* stream) override;
  void Exchange(ISerializerStream* stream, bool writing) override;
  // The standard object's bounds from the prim, made a cube around the largest half size.
  void UpdateBounds() override;
  void* GetCallbackById(int id) const override;
  // Render queries of a weapon item's model (the object's parent group is a game weapon
  // item): the per-item render query is wanted when the weapon's template carries a scope
  // ("ZWQ3WeaponScope"); the per-part render query answers what the weapon item answers.
  // Any other object: false.
  bool NeedsRenderFlag2() const override;
  bool RenderQuery58(std::uint32_t levelMask, std::uint32_t argument) override;
  int GetRenderByte() const override { return m_bUseLODMASK ? m_LODMask : 0; }
  void OnInitStage0() override;
  void OnFrameUpdate() override;
  void OnEnterCutSequence() override;
  void OnLeaveCutSequence() override;
  // The tree group's segment test: the bone boxes are the parts (IntersectRay).
  bool TestSegmentParts(float& fraction, const ZVec3& start, const ZVec3& delta, std::uint32_t& part) override {
    part = std::uint32_t(IntersectRay(fraction, start, delta));
    return true;
  }
  void CopyFrom(ZGEOM* other) override;
  bool HasLinkData() const override { return m_LinkData != 0; }
  void SetLinkData(ZGEOMREF linkBase) override { m_LinkData = linkBase; }
  ZGEOMREF GetLinkData() const override { return m_LinkData; }

  // --- Scene values: "m_lRenderVariant" (int), "m_lSceneValue" (int), "m_AnimationSet" (text,
  // applied through SetAnimationSet).
  static const ZSceneValues s_SceneValues;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  void DescribeSelf(std::string& out) const override;

  // --- Bones (IBonesObject)
  const ZSkeletonPrim* GetSkeleton() const override;
  float* GetRenderBoneSet() override;
  bool IsGeomAlive(std::uint32_t geom) const override;
  void OnGeomAttached(std::uint32_t geom, bool attached) override { (void)geom, (void)attached; }
  // Where a geom hung on one of the object's bones is held, in the object's space: the bone's
  // transform with the attachment's offset. False without bones or for a geom hung on none.
  bool GetAttachedGeomTransform(std::uint32_t geom, ZMat3& matrix, ZVec3& position) override;
  // The held pose of a passive skeleton: the packed pose.
  void PackPose(const float* records, int count) override;
  bool UnpackPose(float* records, int count) override;

  // --- Bones and skin
  // Makes the ZBones for the prim's bone count and the zeroed packed pose, then packs the
  // current bone matrices (the render entry's, else the prim's default pose).
  virtual void CreateBones();
  virtual void DestroyBones();
  // Packs object-space bone records (12 floats a bone) with the bone definitions.
  virtual void PackPose(const float* records, const ZBoneDefinition* definitions);
  // Fills object-space bone records from the packed pose, from bone `first` (0: bone 0 is the
  // identity at the origin and unpacking starts at 1); bones past the packed count take the
  // prim's default pose (of `skeleton`, the prim the records are for).
  virtual void UnpackPose(float* records, int first, const ZSkeletonPrim& skeleton) const;
  int GetBoneCount() const { return m_pBones ? m_pBones->GetBoneCount() : 0; }
  ZBones* GetBones() const { return m_pBones.get(); }
  ILinkedRenderEntry* GetRenderEntry() const { return m_pRenderEntry.get(); }
  // Makes the render entry through the installed renderer (none without one); true when the
  // object has one afterwards.
  bool CreateRenderEntry();
  void DestroyRenderEntry();
  const std::vector<std::int8_t>& GetPackedPose() const { return m_PackedPose; }
  std::uint32_t GetPackedBoneCount() const { return m_nPackedBones; }

  // --- Animation look-ups
  // The variant of a short id for the object's variation flags, with the engine's random
  // number; null for a negative id, an id without a list or an index of -1.
  const Animation::Header* GetAnimation(ZAnimSlotId id);
  const Animation::Header* GetAnimationVariant(ZAnimSlotId id, std::uint32_t flags, float random) const;
  const Animation::Header* GetAnimationByName(const char* name);
  // Whether the header is one of the id's variants (any variation bits).
  bool IsVariantOf(ZAnimSlotId id, const Animation::Header* header) const;
  // The id of a name (-1 when absent) written to `out`, which is returned.
  ZAnimSlotId* LookupAnimationId(ZAnimSlotId* out, const char* name) const;
  // 1 with the id when the object's name table knows the name; -1 (id -1) when it does not
  // but the game data's global animation-name set does; 0 (id -1) when nobody knows it or the
  // name is null.
  int FindAnimationId(ZAnimSlotId* id, const char* name) const;
  // Stores the set name and, when it is not empty, binds the set table to its data.
  bool SetAnimationSet(const char* name);
  // The kind-6 block of the level's animations whose name is a suffix of the absolute set
  // name ('\' read as '/', case-blind): its data (after the name, 4-aligned) and size.
  static const std::uint8_t* FindAnimationSet(const char* name, std::uint32_t* size);
  const char* GetAnimationSetName() const { return m_AnimationSetName.Text(); }
  // Binds the name table to the level's animations and the named set, when not bound yet.
  void BindAnimationTables();
  bool HasAnimationSet() const { return m_SetTable.GetTable() != nullptr; }

  // --- Playing
  Animation::ActiveAnimation* PlayAnimation(const Animation::Header* header, std::uint32_t flags, float startFrame,
                                            float endFrame, float speed);
  Animation::ActiveAnimation* PlayAnimationDefault(const Animation::Header* header, std::uint32_t flags) {
    return PlayAnimation(header, flags, 0.0f, -1.0f, 1.0f);
  }
  Animation::ActiveAnimation* PlayAnimationById(ZAnimSlotId id, std::uint32_t flags, float startFrame,
                                                float endFrame, float speed);
  // The play id of the new channel; 0 when no channel was free. A null header sends 2051 with
  // play id 0 to the object at once.
  std::int32_t PlayAnimationGetId(const Animation::Header* header, std::uint32_t flags, float startFrame,
                                  float endFrame, float speed);
  std::int32_t PlayAnimationIndexGetId(int index, std::uint32_t flags, float startFrame, float endFrame,
                                       float speed);
  // A pose channel of `header` at a phase in [0, 1] (or a frame with `absolute`).
  Animation::ActiveAnimation* SetPoseFromAnimation(const Animation::Header* header, float value, float blendSeconds,
                                                   bool absolute, std::uint32_t flags);
  // Two paired pose channels on the first neighbouring free pair; nothing when none.
  void PlayBlendedPose(const Animation::Header* first, float firstPhase, const Animation::Header* second,
                       float secondPhase, float secondBlend, float firstBlend);
  virtual void StopAnimations(bool keepUpperBody);
  virtual void StopUpperBodyAnimations();
  virtual void StopActiveAnimation(Animation::ActiveAnimation* channel);
  bool IsAnimationPlaying(const Animation::Header* header) const;
  Animation::ActiveAnimation* FindActiveAnimation(std::int32_t playId);
  bool IsActiveAnimationId(std::int32_t playId) { return FindActiveAnimation(playId) != nullptr; }
  Animation::ActiveAnimation* FindActiveAnimationByHeader(const Animation::Header* header);
  bool IsUpperBodyAnimationPlaying() const;
  void SendAnimationFinished(std::int32_t playId);
  // Play ids are unique over the program's run; 0 is never given out. A loaded channel's id
  // keeps later ones above it.
  static std::int32_t NewPlayId();
  static void KeepPlayIdsAbove(std::int32_t id);
  // The controller's per-frame step at once; the next UpdateAnimation skips it.
  void StepAnimationControllerNow();
  ZLnkAnimController* GetController() const { return m_pController.get(); }
  Animation::ActiveAnimation* GetChannel(int i) const { return &m_pController->m_Channels[i]; }

  // --- Per frame
  // Advances the playing channels by `seconds` (negative: the game time since the last
  // update), runs their callbacks, ends and wraps them, updates the lip sync and computes this
  // frame's root motion. True when there is root motion this frame.
  virtual bool UpdateAnimation(float seconds);
  // Frees the lip-sync player once its speech has gone; false without a player.
  virtual bool UpdateLipSync();
  virtual void OnAnimationEnded(Animation::ActiveAnimation* channel, std::uint32_t recordFlags) {
    (void)channel, (void)recordFlags;
  }
  virtual void UpdateAimPose();
  virtual void OnMetaKey(const Animation::Event* event, const void* data, ZGEOM* source) {
    (void)event, (void)data, (void)source;
  }
  // An animation meta key's event data, a chunk of `size` bytes: the message named by its
  // child chunk 'NAME' (a text) goes to the object itself. Always false.
  bool OnAnimMetaKey(const std::uint8_t* eventData, std::size_t size);

  // --- Root motion
  Animation::ActiveAnimation* GetRootMotionChannel() const;
  bool IsRootMotionActive() const;
  // Opens a destination window: the root motion lands the object on (rotation, position) in
  // world space over the next `frames` frames of the root channel. False without one.
  virtual bool AdvanceRootMotion(const ZMat3& rotation, const ZVec3& position, float frames);
  bool GetGroundAnimDestination(ZMat3& rotation, ZVec3& position) const;
  std::uint32_t GetRootAnimExtraFlag() const;
  const ZMat3& GetRootDeltaRotation() const { return m_RootDeltaRotation; }
  const ZVec3& GetRootDeltaPosition() const { return m_RootDeltaPosition; }
  // Root-track transform of an animation at a frame, and the motion from frame a to frame b.
  static void GetAnimationRootTransform(ZMat3& rotation, ZVec3& position, const Animation::Header* header,
                                        float frame, bool mirror);
  static void GetAnimationRootMotion(ZMat3& rotation, ZVec3& position, const Animation::Header* header,
                                     float frameA, float frameB);
  // Whether the object can play frames `startFrame` to `endFrame` of the animation without its
  // root motion running into a wall, off a ledge or under a low ceiling (ZAnimClearance.h):
  // the sweep from the object's world transform. False when the collision world's query is
  // busy or there is no collision world; true for an animation that does not move the object.
  bool CheckAnimationClearance(const Animation::Header* header, float startFrame, float endFrame, bool mirror) const;
  bool CheckAnimationClearanceSweep(const Animation::Header& header, float startFrame, float endFrame, bool mirror,
                                    const ZMat3& worldRotation, const ZVec3& worldPosition) const;

  // --- Transforms
  void GetLocalTransform(ZMat3& rotation, ZVec3& position) const { m_pBaseGeom->GetTransform(rotation, position); }
  void GetWorldTransformOf(ZMat3& rotation, ZVec3& position) const { m_pBaseGeom->GetWorldTransform(rotation, position); }
  virtual void PlaceAt(const ZMat3& rotation, const ZVec3& position) { SetWorldTransform(rotation, position); }
  void PlaceParentAt(const ZMat3& rotation, const ZVec3& position);

  // --- Animation sounds (slot 0 for aim animations, slot 1 for the others) and lip sync
  // Starts `sound` (0: none) at the object in the slot after stopping what the slot plays;
  // nothing while the sound engine is suspended.
  void PlayAnimationSound(std::int32_t sound, bool slot0, Animation::ActiveAnimation* channel, float startFrame,
                          bool loop, std::int32_t playId);
  // Stops the slot's sound when its play id matches (or when forced): released at once when the
  // instance asks for it, else faded out over 0.2 s.
  void StopAnimationSound(bool slot0, std::int32_t playId, bool force);
  void StopAllAnimationSounds();
  // A new lip-sync player for speech data of `speechSound` (any current one is stopped); null
  // for no data or data that does not lie in the sound engine's speech window.
  ZLipSyncPlayer* StartLipSync(const std::uint8_t* speech, float duration, std::uint32_t speechSound,
                               float timeScale);
  // Frees the player when its sound matches or when forced; false only when a player of
  // another sound stays.
  bool StopLipSync(std::uint32_t speechSound, bool force);
  ZLipSyncPlayer* GetLipSync() const { return m_pLipSync.get(); }

  // --- Bone queries (object space)
  // The standard bone channel of the nearest bone box the segment enters before fraction `t`
  // (which becomes its entry fraction); 0 when none, or when that bone has no channel.
  int IntersectRayWithBones(float& t, const ZVec3& start, const ZVec3& delta, const ZVec3& extra);
  int IntersectRay(float& t, const ZVec3& start, const ZVec3& delta) {
    return IntersectRayWithBones(t, start, delta, ZVec3{0.0f, 0.0f, 0.0f});
  }
  // The smallest hit zone among the bones a world-space box overlaps; 0 when none.
  int FindClosestBone(const ZMat3& rotation, const ZVec3& position, const ZVec3& half);
  // The bone whose box holds the point (the last such), else the bone with the nearest box
  // centre; 0 for a one-bone prim.
  int FindBoneAtPoint(const ZVec3& point);
  int FindBoneByName(const char* name) const;
  const char* GetBoneName(int bone) const;
  // The bone of a standard bone channel (the numbering of ZSkeletonPrim.h); -1 for channel 0
  // or a channel the prim does not map.
  int GetChannelBone(int channel) const;
  float GetBoneVolume(int bone) const;
  bool SetBoneHidden(int bone, bool hide) { return m_pBones && bone >= 0 && m_pBones->SetBoneHidden(unsigned(bone), hide); }
  bool GetChannelBoneTransform(int channel, ZMat3& rotation, ZVec3& position);
  bool AttachGeomToBone(ZGEOMREF geom, int bone, const ZVec3* offsetPosition, const ZMat3* offsetRotation);
  void DetachGeomFromBone(ZGEOMREF geom, int bone);
  int GetAttachedGeomBone(ZGEOMREF geom) const { return m_pBones ? m_pBones->GetAttachedGeomBone(geom) : 0; }
  // A bone's box, and the box around all bone boxes, in the object's space; false without
  // bones.
  bool GetBoneBoxInObject(ZVec3& centre, ZVec3& halfSize, int bone) {
    return m_pBones && bone >= 0 && m_pBones->GetBoneBox(centre, halfSize, *this, unsigned(bone));
  }
  bool GetBonesBounds(ZVec3& centre, ZVec3& halfSize) {
    return m_pBones && m_pBones->GetBonesBox(centre, halfSize, *this);
  }
  bool CreateRagdoll() { return m_pBones && m_pBones->CreateRagdoll(*this, false); }
  bool RagdollHit(const ZVec3& point, const ZVec3& impulse, float strength) {
    return m_pBones && m_pBones->RagdollHit(point, impulse, strength);
  }

  // --- Elevators
  // The elevator the object stands on (a geom reference, 0 for none) and how far that elevator
  // rose this frame (units, negative going down; 0 without one). Characters that ride
  // elevators answer; a plain linked object stands on none.
  virtual ZGEOMREF GetElevator() const { return 0; }
  virtual float GetElevatorDeltaY() { return 0.0f; }

  // --- Model and outfit changes
  // Carries the pose over to another prim bone by standard channel and takes the prim.
  void RemapBonesToPrim(std::uint32_t prim);
  virtual void ChangeModel(ZGEOM* geom);
  // The object's skeleton was replaced (a model change); nothing here.
  virtual void OnSkeletonChanged(bool changed) { (void)changed; }
  // The first child of an outfit group named "ground..." becomes the model; false unless the
  // outfit is a group.
  bool ChangeOutfit(ZGEOM* outfit);

  // --- Cut sequences
  virtual void SetInCutSequence(bool on);
  bool IsInCutSequence() const { return m_bInCutSequence; }
  virtual void OnCutSequenceStateChanged() {}

  // --- Saving
  // The four channels (not for an actor, which saves them itself).
  bool SerializeActiveAnimations(ISerializerStream& stream, bool saving);

  // Fields with their saved names; public for the subclasses and tools that read them.
  std::unique_ptr<ZLipSyncPlayer> m_pLipSync;
  std::vector<std::int8_t> m_PackedPose;  // 4 a bone; empty = none
  std::uint32_t m_nPackedBones = 0;
  ZMat3 m_RootDeltaRotation;
  ZVec3 m_RootDeltaPosition{0.0f, 0.0f, 0.0f};
  std::uint32_t m_RenderVariant = 0;  // low byte: the render entry's detail level
  SoundSlot m_SoundSlots[2];
  std::int32_t m_SceneValue = 0;  // read from the scene, not used by this class
  std::uint8_t m_ReservedByte = 255;
  std::unique_ptr<ZLnkAnimController> m_pController;
  ZInternString m_AnimationSetName;
  ZAnimSetTable m_SetTable;
  ZAnimNameTable m_NameTable;
  std::uint8_t m_iAnimVariationFlags = 0;  // bits 3-7
  std::unique_ptr<ZBones> m_pBones;
  bool m_bInCutSequence = false;
  std::uint8_t m_ReservedByte2 = 0;
  ZQuatPos m_AppliedCorrection;
  ZQuatPos m_PendingCorrection;
  ZQuatPos m_PreviousRoot;
  float m_GroundAnimDestStartFrame = -1.0f;
  float m_GroundAnimDestEndFrame = -1.0f;
  float m_fPelvisBoneOffset = 0.0f;
  // The link base the object rides on, kept as the geom reference it is saved as.
  ZGEOMREF m_LinkData = 0;
  std::uint8_t m_LODMask = 0;
  bool m_bUseLODMASK = false;
  bool m_FramesReset = false;
  bool m_bMetaKeyCallBacks = false;

 protected:
  // The game frame time in seconds: the game clock's step this frame (0 while paused).
  float GameFrameSeconds();
  // Without a system interface (tools and tests that drive a scene clock only): the game time
  // of the previous per-frame update (ticks), -1 before the first.
  std::int64_t m_LastUpdateTicks = -1;
  std::unique_ptr<ILinkedRenderEntry> m_pRenderEntry;

  bool HasPassedInitStages() const { return m_nInitStage >= 5; }
  // The classes of the character framework the linked object treats specially, looked up once
  // the class registry is final (null while a class is not registered).
  static const ZGeomClassEntry* ItemClass();
  static const ZGeomClassEntry* ActorClass();
  // Frees a channel as the stop operations do.
  void ReleaseChannel(Animation::ActiveAnimation& channel, bool message, bool ended);
  void ComputeRootMotion(Animation::ActiveAnimation* channel);
};

// Forces the class and its controller (ZLNKOBJ_StartAnim) into a program that names no
// linked-object code itself, and installs the framework's animation hooks (the script
// natives' way to linked objects) when no hooks are installed.
void LinkLinkedObjects();

}  // namespace vq
