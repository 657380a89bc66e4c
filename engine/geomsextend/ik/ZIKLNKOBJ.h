// ZIKLNKOBJ: the linked object of every character. On top of ZLNKOBJ it keeps a head target
// that blends the head towards a point or a followed geom, turns towards a followed geom with
// quick turn animations, turns to face a point, gives bones by standard channel (head, neck,
// pelvis, hands, feet), throws up foot dust, runs one character action at a time through its
// action dispatcher, asks its room for the speed it may move at, and packs its pelvis position
// with its pose.
//
// The object faces along its local -z. At init stage 0 its own transform is folded into its
// parent group, so the object itself stays at identity below the group; placing the object
// places the group.
//
// Head look: LookAtPoint raises the look weight (8 a second) and ApplyHeadTarget, run every
// frame, lowers it (4 a second) after handing it to the bones: a caller keeps the head turned
// only by asking every frame. A followed geom (StartLookAtGeom) is asked for every frame in
// UpdateIK, so the head stays on it (within the look-at's limits) besides the quick turns.
//
// m_Active bits: 0x200000 the head follows a geom (the head target's geom); 0x20000 a state
// bit kept across cut sequences; subclasses own the other bits.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/geomsextend/actions/ZActionDispatcher.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/ik/ZTARGET.h"

namespace vq {

class ZLnkAction;

class ZIKLNKOBJ : public ZLNKOBJ, public ZIKTargetOwner, public IActionOwner {
  VQ_GEOM_CLASS(ZIKLNKOBJ)

 public:
  static constexpr std::int32_t kClassConstant = 0x200027;
  static constexpr std::uint32_t kActiveFollowGeom = 0x200000;
  static constexpr std::uint32_t kActiveState20000 = 0x20000;
  // Callback ids: of ActiveAnimation frame callbacks (GetCallbackById) and of IK completion
  // callbacks (GetIKCallbackById).
  static constexpr int kCallbackActionAnimEvent = 1;
  static constexpr int kIKCallbackActionEvent = 1;
  // Height of the head above the origin until init stage 0 measures it.
  static constexpr float kDefaultHeadHeight = 160.0f;
  // The quick turns UpdateLookAtGeom plays (mirrored for turns to the right).
  static constexpr const char* kTurn180 = "/Turn/Left_180_Quick";
  static constexpr const char* kTurn90 = "/Turn/Left_90_Quick";

  ZIKLNKOBJ();
  // A dispatcher a subclass installed goes, then the embedded one (its action deleted without
  // OnEnd), then the linked object.
  ~ZIKLNKOBJ() override;

  // --- ZGEOM and ZLNKOBJ
  void Exchange(ISerializerStream* stream, bool writing) override;
  void* GetCallbackById(int id) const override;
  void OnInitStage0() override;
  void OnInitStage1() override;
  void OnFrameUpdate() override;
  void OnEnterCutSequence() override;
  void OnLeaveCutSequence() override;
  using ZLNKOBJ::PackPose;
  using ZLNKOBJ::UnpackPose;
  // The linked object's packing, then the pelvis position (x 0.5, signed bytes, clamped to
  // what a byte holds) in the first three bytes of the root entry.
  void PackPose(const float* records, const ZBoneDefinition* definitions) override;
  // From bone 0 with a pelvis bone: bone 0 identity at the origin, the pelvis (bone 1) from the
  // root entry and its packed rotation, the rest from bone 2.
  void UnpackPose(float* records, int first, const ZSkeletonPrim& skeleton) const override;
  void ChangeModel(ZGEOM* geom) override;
  void PlaceAt(const ZMat3& rotation, const ZVec3& position) override { PlaceParentAt(rotation, position); }
  void OnAnimationEnded(Animation::ActiveAnimation* channel, std::uint32_t recordFlags) override;

  // --- Its own operations
  // Switches the ragdoll; when that changed anything every animation stops.
  virtual bool SetRagdoll(bool on, int mode, bool dragged);
  virtual void ResolveAnimationIds() {}
  virtual void SetActiveFlag20000() { m_Active |= kActiveState20000; }
  virtual void ClearActiveFlag20000() { m_Active &= ~kActiveState20000; }
  virtual void LockControls() {}
  virtual void UnlockControls() {}
  // Turns the parent group on the spot so the object faces the world point.
  virtual void TurnToFace(const ZVec3& point);
  // The point m_fHeadHeight above the origin, in world space.
  virtual ZVec3& GetHeadHeightPoint(ZVec3& out) const;
  // Cancels the action, resets the head target and clears m_Active.
  virtual void ResetState();
  // World transform of the eyes: 115 above the root bone, looking along its forward row
  // levelled out.
  virtual void GetEyeTransform(ZMat3& rotation, ZVec3& position);
  // The hit zone of the bone at the world point, with 0x100 for a hit from behind.
  virtual std::uint16_t& GetHitZoneAtPoint(std::uint16_t& out, const ZVec3& point, const ZVec3& direction);
  // "MSG_CANMOVE" to the enclosing room: its "fcmpersecond", 0 when nobody answers.
  virtual float QueryMoveSpeed();
  // A bone's transform in the object's space; false beyond the bone count.
  virtual bool GetBoneTransform(int bone, ZMat3& rotation, ZVec3& position);
  virtual bool GetBoneRotation(int bone, ZMat3& rotation);
  virtual bool GetBonePosition(int bone, ZVec3& position);
  // Turns the head towards an object-space point for this frame (see the file comment).
  virtual void LookAtPoint(const ZVec3& point, float speed);
  virtual void ResetLookAtWeight();
  virtual int GetHeadBone() const { return GetChannelBone(7); }
  virtual int GetNeckBone() const { return GetChannelBone(6); }
  virtual int GetPelvisBone() const { return GetChannelBone(2); }
  virtual int GetLeftHandBone() const { return GetChannelBone(20); }
  virtual int GetRightHandBone() const { return GetChannelBone(25); }
  virtual int GetFootBone1() const { return GetChannelBone(12); }
  virtual int GetFootBone2() const { return GetChannelBone(16); }
  // ZIKTargetOwner: OnActionEventThunk is 1.
  int GetIKCallbackId(Callback callback) const override;
  Callback GetIKCallbackById(int id) const override;
  // Blends the head onto a geom over `seconds`; nothing when look-at is off or the head is
  // already blending in towards that geom.
  virtual void StartLookAtGeom(ZGEOMREF geom, float seconds, Callback callback);
  // Lets go of a followed geom at once (the callback runs as the target completes); answers
  // whether look-at is off, when nothing is done.
  virtual bool StopLookAtGeom(std::uint32_t ignored, Callback callback);
  virtual void DisableLookAt();
  virtual void EnableLookAt() { m_bFacingDisabled = false; }
  // Makes the embedded dispatcher the current one.
  virtual ZActionDispatcher* GetActionDispatcher();
  // The current dispatcher must be idle and the action exist (programming errors).
  virtual void StartAction(ZLnkAction* action);
  virtual void CancelAction();
  virtual void UpdateAction();
  virtual void OnActionEvent();
  virtual bool OnActionAnimEvent(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);
  // IActionOwner: no actions of its own here.
  ZLnkAction* CreateAction(std::int32_t actionType) override;
  virtual std::int32_t GetCurrentActionId() const;
  virtual ZLnkAction* GetCurrentAction() const;
  // The linked object's reserved query with (0, value): false.
  virtual bool CallReservedB(std::uint32_t value) {
    (void)value;
    return false;
  }
  // Dust at the foot for `seconds`, from the foot dust template's emitter.
  virtual void PlaceFootprint(float seconds, int footBone);
  virtual void OnFootstep(std::uint32_t) {}
  virtual void ApplyHeadTarget();
  virtual void UpdateLookAtGeom();
  // While the head follows a geom: LookAtPoint at the geom's origin.
  virtual void KeepHeadOnFollowedGeom();
  // UpdateLookAtGeom, KeepHeadOnFollowedGeom, then ApplyHeadTarget.
  virtual void UpdateIK();
  virtual void OnResetState() {}
  virtual void PrepareForCutSequence() {}

  // The callbacks stored by animation frame callbacks and IK completions.
  void OnActionEventThunk() override { OnActionEvent(); }
  static bool OnActionAnimEventThunk(ZGEOM* target, Animation::ActiveAnimation* channel, float callbackFrame,
                                     float currentFrame, std::uint32_t reference);
  // Adds the object to the sound engine's tracked geoms (or removes it), when there is one.
  void RegisterWithSoundEngine(bool on);

  ZTARGET& GetHeadTarget() { return m_HeadTarget; }
  const ZTARGET& GetHeadTarget() const { return m_HeadTarget; }
  ZActionDispatcher* GetCurrentDispatcher() const { return m_pDispatcher; }
  // A subclass's own dispatcher (such as an action queue), owned by the object from here on
  // and made current; null goes back to the embedded one. A dispatcher it replaces is deleted.
  void InstallDispatcher(std::unique_ptr<ZActionDispatcher> dispatcher);

  std::uint32_t m_Active = 0;
  bool m_bRunning = false;
  bool m_bFacingDisabled = false;
  std::int32_t m_lPushedActive = 0;
  // A ZParticleTemplate for foot dust and the footprints geom of subclasses, kept as the geom
  // references they are saved as (0 = none).
  ZGEOMREF m_pFootDustTemplate = 0;
  ZGEOMREF m_pFootPrints = 0;
  ZVec3 m_vHeadTarget{0.0f, 0.0f, 0.0f};
  float m_fHeadTargetPrc = 0.0f;  // 0..1
  float m_fHeadHeight = kDefaultHeadHeight;

  // Game seconds of the current frame (the scene clock since the previous frame update; 0 on
  // the first): the rate of the head look.
  float m_fIKFrameSeconds = 0.0f;

 protected:
  EngineTicks m_LastIKTicks = -1;
  ZTARGET m_HeadTarget;
  ZActionDispatcher* m_pDispatcher;  // the current one: the embedded or the installed
  ZActionDispatcher m_Dispatcher;
  std::unique_ptr<ZActionDispatcher> m_pInstalledDispatcher;
};

}  // namespace vq
