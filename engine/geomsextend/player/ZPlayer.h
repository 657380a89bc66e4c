// ZPlayer: the player-controlled character. A character with hands that moves through one of
// its movement modes at a time, collides with the level as a box, stands on and rides moving
// geoms, is pushed by moving objects ("MSG_MOVEMODIFY"), drags bodies, locks and unlocks its
// controls, keeps a walker in the level's navigation so that other characters avoid it,
// reports its held items to the on-screen display and saves its current movement mode and its
// speed over the last frame (the latter in games whose stream flags say so, ZSaveGameFlags.h:
// an older game keeps the speed the player has; a saved speed below 0 or not a number is
// logged and kept out). The game's player class derives from it and supplies the input
// (UpdateControls), the camera and the inventory.
//
// Rules:
// - Nothing runs (frame updates, messages) before init stage 0.
// - Control locks, movement blocks and cut sequences nest: only the first lock, block or entry
//   and the last unlock, unblock or exit act.
// - The movement modes are owned by the player and indexed by their movement id (1..31); each
//   frame the registered mode with the highest id that wants to run becomes current when the
//   current one agrees to be left. While an animation moves the player by root motion, the
//   animation mode (id 1) moves it for that frame without becoming current.
// - The player's group is placed at the view position lowered by the height offset: the view
//   transform is the group's transform raised by the height offset along the up row.
//
// Where the operations live:
//   ZPlayer.cpp          construction, init stages, controls, dragging, cut sequences,
//                        messages, queries, persistence
//   ZPlayerMovement.cpp  the frame update, mode choice and the movement step, posing, placing
//   ZPlayerPush.cpp      pushes by moving geoms ("MSG_MOVEMODIFY") and FindGround
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/enginedata/gamedata/ZGameDataLinks.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/player/ZMovementPlayer.h"
#include "engine/navigation/agents/ZNavAgent.h"
#include "engine/geomsbase/services/ZWaterSurfaces.h"

namespace vq {

class ZHumanBoid;
namespace PF4 {
class ZInterface;
}
class ZMovementBase;
struct ZMoveModifyRecord;

class ZPlayer : public ZLNKWHANDS, public IGamePlayer, public ZMovementPlayer {
  VQ_GEOM_CLASS(ZPlayer)

 public:
  static constexpr std::int32_t kClassConstant = std::int32_t(0x80200014u);
  static constexpr int kMaxModes = 32;
  static constexpr std::int32_t kWalkerId = 1000;  // the id of the player's walker
  // Movement ids of the engine's modes.
  static constexpr std::int32_t kModeAnimation = 1;
  static constexpr std::int32_t kModeStand = 2;
  static constexpr std::int32_t kModeMove = 3;
  static constexpr std::int32_t kModeGuide = 5;
  // State flags (the movement input bits are the modes').
  static constexpr std::uint32_t kStateMoving = 0x1;
  static constexpr std::uint32_t kStateRunning = 0x2;
  static constexpr std::uint32_t kStateConstructed = 0x100;
  static constexpr std::uint32_t kStateControlsLocked = 0x200;
  static constexpr std::uint32_t kStateSneaking = 0x400;
  static constexpr std::uint32_t kStateDragging = 0x800;
  static constexpr std::uint32_t kStateDown = 0x40000;
  static constexpr std::uint32_t kStateMovingGeomRising = 0x10000000;
  static constexpr std::uint32_t kStateMovingGeomFalling = 0x20000000;
  static constexpr std::uint32_t kStateOnMovingGeom = 0x40000000;
  static constexpr std::uint32_t kStateMovingGeomMask = 0x70000000;
  // Walk bob: the class-wide cycle length (units) and gain.
  static constexpr float kBobCycleLength = 200.0f;
  static constexpr float kBobGain = 0.003f;
  // Bytes of the collision query's triangle buffer for a frame's move, and for placing.
  static constexpr std::size_t kMoveQueryBytes = 65600;
  static constexpr std::size_t kPlaceQueryBytes = 65536;

  // The walk-bob values the game's camera reads.
  struct WalkBob {
    std::int32_t enabled = 0;
    float value1 = 0.0f;
    float value2 = 0.0f;
    float value3 = 0.0f;
    float phase = 0.0f;      // radians
    float amplitude = 0.0f;  // 0 to 10
    float cycleLength = 0.0f;
    float gain = 0.0f;
  };
  // The motion of a geom pushing the player, in the geom's parent space.
  struct PushState {
    ZMat3 startRotation;
    ZVec3 startPosition{0.0f, 0.0f, 0.0f};
    ZMat3 endRotation;
    ZVec3 endPosition{0.0f, 0.0f, 0.0f};
    ZVec3 halfSize{0.0f, 0.0f, 0.0f};
    bool active = false;
    // Beside the data model: the pushing geom's record, so that the player can stand on it,
    // and the world centre of its box at the end pose (the poses are the record's origin).
    ZBaseGeom* record = nullptr;
    ZVec3 endCentre{0.0f, 0.0f, 0.0f};
  };

  ZPlayer();
  // Deletes the modes and the walker and takes the walker's record out of the navigation.
  ~ZPlayer() override;

  // --- ZSerializable, ZGEOM
  void PreLoad(ISerializerStream* stream) override;
  bool PostLoad(ISerializerStream* stream) override;
  bool ResolveLoad(std::uint32_t channelMask, int pass) override;
  void Exchange(ISerializerStream* stream, bool writing) override;
  void Load(ISerializerStream* stream) override;
  void Save(ISerializerStream* stream) override;
  void OnInitStage0() override;
  void OnInitStage1() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint32_t message, std::uint32_t data) override;
  void OnEnterCutSequence() override;
  void OnLeaveCutSequence() override;
  void CopyFrom(ZGEOM* other) override;

  // --- ZLNKOBJ, ZIKLNKOBJ, ZCTRLIKLNKOBJ, ZLNKWHANDS
  // Places the player with its view at (rotation, position + height offset).
  void PlaceAt(const ZMat3& rotation, const ZVec3& position) override;
  void OnAnimationEnded(Animation::ActiveAnimation* channel, std::uint32_t recordFlags) override;
  void ResolveAnimationIds() override;
  void LockControls() override;
  void UnlockControls() override;
  void GetEyeTransform(ZMat3& rotation, ZVec3& position) override { GetViewTransform(rotation, position); }
  void SetContactGeom(ZGEOMREF geom) override;
  bool IsRunning() const override { return (m_StateFlags & kStateRunning) != 0; }
  bool IsSneaking() const override { return (m_StateFlags & kStateSneaking) != 0; }
  bool IsDown() const override { return (m_StateFlags & kStateDown) != 0; }
  void SetTalking(bool on) override;
  void TakeInLeftHand(ZItem* item, bool force) override;
  void TakeInRightHand(ZItem* item, bool force) override;

  // --- IGamePlayer and ZMovementPlayer (what the game data and the movement modes ask)
  std::uint32_t GetStateFlags() const override { return m_StateFlags; }
  void ChangeStateFlags(std::uint32_t set, std::uint32_t clear) override { m_StateFlags = (m_StateFlags & ~clear) | set; }
  using ZLNKWHANDS::IsTalking;
  bool IsTalking() const override { return (m_Mask1 & kMaskTalking) != 0; }
  const ZVec3& GetGravity() const override { return m_vGravity; }
  const ZVec3& GetCollisionHalfSize() const override { return m_vCollisionHalfSize; }
  // The height offset follows the half height.
  void SetCollisionHalfSize(const ZVec3& half) override;
  ZCollisionObject& GetCollisionObject() override { return m_CollisionObject; }
  // The level's solids in the box around the move (only while movement is free), and the box
  // of a geom pushing the player at the end of its move.
  void GatherAroundMove(ZCollisionQuery& query, const ZVec3& start, const ZVec3& target) override;
  void SetContactMaterial(std::uint32_t materialId) override { m_ContactMaterialDescID = std::int32_t(materialId); }
  int GetOtherPlayers(OtherPlayer* out, int capacity) const override;
  void SetRunningFootprints(bool running) override { m_bRunningFootprints = running; }
  void PlaceFootstep(int foot) override;
  const Animation::Header* GetAnimation(ZAnimSlotId id) override { return ZLNKOBJ::GetAnimation(id); }
  using ZLNKOBJ::LookupAnimationId;
  ZAnimSlotId LookupAnimationId(const char* name) const override;
  ZGEOMREF GetMovementGeomRef() const override { return m_SelfRef; }
  // The game clock's step of this frame (the engine's frame time when the system runs).
  float GetEngineFrameTime() const override;
  void RefuseMovementLoad() override;

  // --- Its own operations, in slot order
  virtual void SetControlMode(std::uint8_t mode) { m_ControlMode = mode; }
  virtual void PushMovementBlock();
  virtual void PopMovementBlock();
  virtual void SetForcedFlag() { m_bAnimationOnly = true; }
  virtual void ClearForcedFlag() { m_bAnimationOnly = false; }
  // Ends a drag (the body is told "MSG_DRAGEND"); a ZActor body given starts a new one.
  virtual void EndDrag(ZGEOM* body);
  // The world transform with the position raised by the height offset along the up row.
  virtual void GetViewTransform(ZMat3& rotation, ZVec3& position);
  virtual void GetViewTransformAndTarget(ZMat3& rotation, ZVec3& position, ZVec3& halfSize);
  virtual bool IsOnGround() const { return m_bOnGround; }
  void SetOnGround(bool on) override { m_bOnGround = on; }
  virtual void ReservedA() {}
  // Places the player's view at the transform: stands it on the ground below (unless in a cut
  // sequence), poses it and moves it there.
  virtual void SetWorldTransform(const ZMat3& rotation, const ZVec3& position);
  virtual float GetHeightOffset() const { return m_fHeightOffset; }
  virtual ZVec3* AccessDesiredDirection() { return &m_vDesiredDirection; }
  virtual std::uint8_t GetStaticControlFlag() const { return s_ControlFlag; }
  virtual void SetStaticControlFlag(std::uint8_t flag) { s_ControlFlag = flag; }
  // Cancels the current action and resets the current mode.
  virtual void ResetMovementCallback(std::uint32_t, std::uint32_t, std::uint32_t);
  virtual void SetDesiredDirection(const ZVec3& direction) { m_vDesiredDirection = direction; }
  virtual void GetDesiredDirection(ZVec3& out) const { out = m_vDesiredDirection; }
  // Distance moved in the last frame / frame time (units a second).
  virtual float GetSpeed() const { return m_fSpeed; }
  virtual bool AreControlsEnabled() const { return m_bControlsEnabled; }
  virtual bool IsMoving() const { return (m_StateFlags & kStateMoving) != 0; }
  // The current mode's id; 0 without one.
  virtual std::int32_t GetMovementModeId() const;
  virtual ZMovementBase* GetMovementMode() const { return m_pCurrentMode; }
  virtual void SetModeTable(ZMovementBase** table) { m_pModeTable = table ? table : m_Modes.data(); }
  // The mode registered at `id` becomes current (an id above 31 is a programming error).
  virtual void SetMovementMode(std::int32_t id);
  // The player's hit reaction of a zone, by side; null above zone 9.
  virtual const char* GetHitReactionName(const ZHitZoneRecord* hit, std::uint32_t, std::uint32_t);
  virtual void StopDragging() { EndDrag(nullptr); }
  virtual void StopDraggingAlt() { EndDrag(nullptr); }
  virtual float GetMovementPhase() const { return m_fMovementPhase; }
  // This frame's root delta when a root-motion animation moves the player.
  bool GetRootMotionTransform(ZMat3& rotation, ZVec3& position) override;
  virtual void SetMovementPhase(float phase) { m_fMovementPhase = phase; }
  // Held weapons get state 8 (two hand guns of one kind both); the display is told.
  virtual void UpdateHeldWeapons();
  virtual bool IsHumanShieldAiming() { return false; }
  virtual void ReservedB() {}
  // Tells the navigation and places the parent group at the view position lowered by the
  // height offset.
  virtual void MoveToPosition(const ZMat3& rotation, const ZVec3& position);
  virtual void ReservedC() {}
  virtual void UpdateMovementFlags(float phase);
  virtual std::int32_t GetDefaultActionId(std::uint32_t) { return 0; }
  // Upper-body poses: first = GetDefaultActionId (an animation id), second none.
  virtual void GetUpperBodyPose(ZAnimSlotId (&out)[2], std::uint32_t& playFlags, std::uint32_t value);
  // Poses the current mode's animation; the action update's result.
  virtual bool UpdateMovement(const ZMat3& viewRotation, const ZVec3& viewPosition, const ZMat3& newRotation,
                              const ZVec3& newPosition);
  // The game's player class reads its input here.
  virtual void UpdateControls() = 0;
  virtual void GetMovementScale(ZVec3& out) const { out = ZVec3{1.0f, 1.0f, 1.0f}; }
  virtual void ReservedD() {}
  bool IsMovementFree() const override { return m_bMovementFree; }
  virtual void ReservedE(ZMoveModifyRecord*) {}
  // One frame's movement from the view transform V: the mode choice, the collision query lent
  // to the mode, riding, the mode's move, speed, contact and moving-geom flags.
  virtual void ApplyRootMotionMovement(const ZMat3& viewRotation, const ZVec3& viewPosition, ZMat3& newRotation,
                                       ZVec3& newPosition, ZVec3& velocity);
  virtual ZGEOMREF FindGround(const ZVec3& offset, const ZVec3& halfExtents);
  virtual bool IsValidInteractionTarget(ZGEOM*) { return true; }
  // Stores the mode at its movement id (above 31 is a programming error).
  virtual void RegisterMovementMode(ZMovementBase* mode);
  // Deletes the registered modes and registers the engine's four; mode 2 becomes current.
  virtual void CreateMovementModes();
  virtual ZMovementBase* CreateMoveMovement();
  virtual ZMovementBase* CreateStandMovement();
  virtual ZMovementBase* CreateGuideMovement();
  virtual ZMovementBase* CreateAnimationMovement();
  virtual ZMovementBase* GetMovementModeById(std::int32_t id) const;
  virtual void GetCameraAimTarget(ZMat3&, ZVec3&) {}
  virtual ZGEOM* GetActiveCameraGeom();

  // --- Not virtual
  bool IsRootMotionDriving() const;
  void SetBoidWeight(float weight);
  float GetBoidWeight() const;
  // The share (0..1) of the geom's move from the start to the end pose that keeps it clear
  // of the player's box, found by halving steps; the pose reached comes back in `rotation`
  // and `position`.
  float ComputeMoveModifyShare(ZVec3& position, ZMat3& rotation, ZBaseGeom* record, const ZMat3& startRotation,
                               const ZVec3& startPosition, const ZMat3& endRotation, const ZVec3& endPosition,
                               const ZMat3& playerRotation, const ZVec3& playerPosition);
  // The gathering box of a move from `start` to `target` (no triangles gathered here).
  void SetQueryBoxAroundMove(ZCollisionQuery& query, const ZVec3& start, const ZVec3& target) const;
  bool IsInitialised() const { return m_bInitialised; }
  std::int32_t GetControlLockCount() const { return m_lControlLocks; }
  std::int32_t GetCutSequenceNesting() const { return m_lCutSequenceNesting; }
  ZGEOMREF GetDraggedBody() const { return m_rDraggedBody; }
  const PushState& GetPushState() const { return m_Push; }
  const WalkBob& GetWalkBob() const { return m_WalkBob; }
  ZHumanBoid* GetWalker() const { return m_pWalker.get(); }
  void SetHeightOffset(float offset) { m_fHeightOffset = offset; }
  void SetStateFlags(std::uint32_t flags) { m_StateFlags = flags; }
  std::int32_t GetPlayerIndex() const { return m_lPlayerIndex; }
  void SetPlayerIndex(std::int32_t index) { m_lPlayerIndex = index; }
  void SetHoldInPlace(bool on) { m_bHoldInPlace = on; }

  // --- Data, in order
  bool m_bInitialised = false;
  ZGEOMREF m_rDraggedBody = 0;
  std::uint32_t m_StateFlags = kStateConstructed;
  ZNavAgent m_WalkerRecord;  // the walker's agent, under the path finder's second category key
  std::unique_ptr<ZHumanBoid> m_pWalker;
  std::int32_t m_lPlayerIndex = 0;
  ZCollisionObject m_CollisionObject;
  const Animation::Header* m_pLastAnimation = nullptr;
  float m_fLastAnimationTime = -1000.0f;
  bool m_bOnGround = false;
  ZVec3 m_vGravity{0.0f, -3.0f, 0.0f};  // per tick
  ZVec3 m_vCollisionHalfSize{35.0f, 100.0f, 35.0f};
  ZVec3 m_vDesiredDirection{0.0f, 0.0f, 0.0f};
  float m_fSpeed = 0.0f;
  float m_fHeightOffset = 100.0f;
  std::int32_t m_lControlLocks = 0;
  WalkBob m_WalkBob;
  std::array<ZMovementBase*, kMaxModes> m_Modes{};  // owned
  ZMovementBase** m_pModeTable;
  ZMovementBase* m_pCurrentMode = nullptr;
  std::uint32_t m_nHighestModeId = 0;
  ZMat3 m_ContactRotation;
  ZVec3 m_vContactPosition{0.0f, 0.0f, 0.0f};
  PushState m_Push;
  ZVec3 m_vLastPosition{0.0f, 0.0f, 0.0f};
  bool m_bLastPositionValid = false;
  ZGEOMREF m_rCutSequenceAnchor = 0;
  ZMat3 m_CutSequenceRotation;
  ZVec3 m_vCutSequencePosition{0.0f, 0.0f, 0.0f};
  bool m_bAnimationOnly = false;
  bool m_bMovementFree = true;
  bool m_bControlsEnabled = true;
  std::uint8_t m_ControlMode = 0;
  std::int32_t m_lMovementBlocks = 0;
  std::int32_t m_lCutSequenceNesting = 0;
  float m_fMovementPhase = 0.0f;
  std::uint16_t m_msgDragDeadBody = 0;
  std::uint16_t m_msgDestroyDrag = 0;
  std::uint16_t m_msgEnableControls = 0;
  std::uint16_t m_msgDisableControls = 0;
  std::uint16_t m_msgMoveModify = 0;
  bool m_bHoldInPlace = false;
  // Beside the data model: the footprints' running flag the modes set, and the game clock's
  // step of the current frame (seconds) with the clock of the previous frame update.
  bool m_bRunningFootprints = false;
  ZWaterWake m_Wake;  // where the player last rippled water it waded through (not saved)
  float m_fFrameSeconds = 0.0f;
  EngineTicks m_LastFrameTicks = -1;

 protected:
  static std::uint8_t s_ControlFlag;

 public:
  // The class-wide invulnerability switch (a debugging aid): damage takes no health and the
  // player does not die while it is on. Off unless a program turns it on.
  static bool s_bInvulnerable;

  // "MSG_MOVEMODIFY" (ZPlayerPush.cpp).
  void OnMoveModify(ZMoveModifyRecord& push);
  // Deletes the registered modes and clears the table.
  void DeleteMovementModes();
  // The navigation's record of the walker at the current position.
  void RegisterWalker();
  // The walker's path finder while its scene still has it (null otherwise).
  PF4::ZInterface* GetWalkerPathFinder() const;
  // The view transform kept relative to the contact geom, for riding it (ZPlayerPush.cpp).
  void SetContactTransform(const ZMat3& viewRotation, const ZVec3& viewPosition);
};

}  // namespace vq
