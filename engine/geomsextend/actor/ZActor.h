// ZActor: the engine's computer-controlled character, a character with hands that walks along
// routes of the scene's path finder with its walker (ZHumanBoid, in the scene's boid list, which
// steers it round other walkers before the events run), animates its gait from a move set,
// keeps its feet on the ground, looks at things, plays upper-body animations scripts ask for,
// takes part in the vision system and is saved with the level. The game's non-player class
// derives from it.
//
// Rules:
// - m_ActorState (0 down, 1 alive, 2 dead, 3 the game's) changes only through SetActorState
//   and loading. Alive actors are not vision seeables; dead ones are seeables of kind 4.
// - Off screen an actor makes a full update about every 0.5 s. First updates falling in the
//   same frame are staggered by 0.05 s (the class-wide stagger value wraps at 0.5) with a
//   random -0.025 .. 0.025 each, so actors do not all update in one frame.
// - Saved program queues, queue positions and animation indices are checked when a save is
//   read: a damaged one fails the load with a message, nothing is indexed out of range.
//
// Where the operations live:
//   ZActor.cpp          construction, init stages, the frame update and its throttle, states,
//                       visibility, messages, the script upper-body animation, hold poses
//   ZActorSave.cpp      persistence
//   ZActorGround.cpp    ground contact (line tests down into the collision world)
//   ZActorPath.cpp      paths: the program queue, ending paths and the path messages
//   ZActorGait.cpp      applying move sets, the gait machine and the movement along a path
//   ZActorMoveSet.cpp   the move-set records, the global table, their builders and measuring
#pragma once

#include <cstdint>
#include <memory>

#include "engine/audio/soundengine/ISoundHearer.h"
#include "engine/geomsextend/actor/ZActorMoveSet.h"
#include "engine/geomsextend/arbiter/IActorState.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/navigation/agents/ZNavAgent.h"
#include "engine/navigation/pf4/ZNavPath.h"

namespace vq {

class ZHumanBoid;
namespace PF4 {
class ZInterface;
}
class ZItem;
struct ZCollisionHit;

class ZActor : public ZLNKWHANDS, public ZActorMoveSets, public IActorState, public ISoundHearer {
  VQ_GEOM_CLASS(ZActor)

 public:
  static constexpr std::int32_t kClassConstant = 0x2007d0;

  // m_ActorState.
  static constexpr std::int8_t kStateDown = 0;
  static constexpr std::int8_t kStateAlive = 1;
  static constexpr std::int8_t kStateDead = 2;
  static constexpr std::int8_t kStateGame3 = 3;

  // m_Mask1 bits.
  static constexpr std::uint32_t kMask1PathMovement = 1u << 0;
  static constexpr std::uint32_t kMask1NoGround = 1u << 1;
  static constexpr std::uint32_t kMask1FollowGroundInFullBody = 1u << 2;
  static constexpr std::uint32_t kMask1GroundTestOption = 1u << 3;
  static constexpr std::uint32_t kMask1Game4 = 1u << 4;  // the game's; sounds count actors by it
  static constexpr std::uint32_t kMask1NearEndRequestSent = 1u << 5;
  static constexpr std::uint32_t kMask1AwaitingPathResult = 1u << 6;
  static constexpr std::uint32_t kMask1HasPathService = 1u << 7;
  static constexpr std::uint32_t kMask1EndDirection = 1u << 8;
  static constexpr std::uint32_t kMask1Game9 = 1u << 9;
  static constexpr std::uint32_t kMask1Frame10 = 1u << 10;
  static constexpr std::uint32_t kMask1Game11 = 1u << 11;
  static constexpr std::uint32_t kMask1Wounded = 1u << 12;
  static constexpr std::uint32_t kMask1FullBody = 1u << 13;
  static constexpr std::uint32_t kMask1KeepSpeedAtSegmentEnd = 1u << 14;
  static constexpr std::uint32_t kMask1FollowHeadTarget = 1u << 15;
  static constexpr std::uint32_t kMask1Bit16 = 1u << 16;
  static constexpr std::uint32_t kMask1PathOption = 1u << 17;
  static constexpr std::uint32_t kMask1Locomotion = 1u << 18;
  static constexpr std::uint32_t kMask1AliveFlag = 1u << 19;
  static constexpr std::uint32_t kMask1Game20 = 1u << 20;
  static constexpr std::uint32_t kMask1ScriptUBLoop = 1u << 21;
  static constexpr std::uint32_t kMask1ScriptUBMirror = 1u << 22;
  static constexpr std::uint32_t kMask1PathNotifyMsgSent = 1u << 23;
  static constexpr std::uint32_t kMask1PathDoneMsgSent = 1u << 24;
  static constexpr std::uint32_t kMask1CancelPathWhenPossible = 1u << 25;
  static constexpr std::uint32_t kMask1FullUpdate = 1u << 26;
  static constexpr std::uint32_t kMask1KeepInViewInRagdoll = 1u << 27;
  static constexpr std::uint32_t kMask1Initial =
      kMask1PathMovement | kMask1HasPathService | kMask1FollowHeadTarget | kMask1Locomotion |
      kMask1AliveFlag | kMask1Game20 | kMask1PathNotifyMsgSent | kMask1PathDoneMsgSent;
  // m_Mask2 bits.
  static constexpr std::uint32_t kMask2Bit0 = 1u << 0;
  static constexpr std::uint32_t kMask2StopAtStopPoint = 1u << 1;

  // Record flags the actor reads and sets.
  static constexpr std::uint32_t kRecordInView = 0x1000;
  static constexpr std::uint32_t kRecordKeepHidden = 0x800;  // hidden (by anything)
  static constexpr std::uint32_t kRecordInRooms = 0x40000;
  static constexpr std::uint32_t kRecordAfterLoad = 0x3000000;

  // Path-finder door keys (enumeration "EPathfinderKeyMask").
  enum EPathfinderKeyMask : std::uint32_t {
    KEYMASK_AlwaysOpen = 1,
    KEYMASK_ActionLinks = 2,
    KEYMASK_KeyCardA = 4,
    KEYMASK_KeyCardB = 8,
    KEYMASK_KeyCardC = 16,
    KEYMASK_DoorKeyA = 32,
    KEYMASK_DoorKeyB = 64,
    KEYMASK_DoorKeyC = 128,
  };

  // Raw message ids.
  static constexpr std::uint32_t kMsgActionProgramElement = 2052;
  static constexpr std::uint32_t kMsgScriptUBAnimEnded = 2117;

  // Off-screen throttle.
  static constexpr float kOffscreenInterval = 0.5f;
  static constexpr float kStaggerStep = 0.05f;

  // The program queue: entries up to the terminator.
  static constexpr int kProgramQueueSize = 40;
  static constexpr std::uint8_t kProgramNone = 255;
  static constexpr std::uint8_t kProgramFollowPath = 0;
  static constexpr std::uint8_t kProgramFullBody = 1;
  static constexpr std::uint8_t kProgramDead = 2;
  static constexpr std::uint8_t kProgramWounded = 3;
  static constexpr std::uint8_t kProgramSpecialLink = 4;
  static constexpr std::uint8_t kProgramIdle = 5;
  // Waypoint indices reach the route's last (ZNavPath::kMaxWaypoints - 1). Saved as int8,
  // only in the queue of an actor without a route, whose entries start and end at 0.
  struct ProgramEntry {
    std::int16_t m_StartIndex = 0;
    std::int16_t m_EndIndex = 0;
    std::uint8_t m_Program = kProgramNone;
    std::uint8_t m_PathAction = 255;
  };

  // Gait modes (bits 0-3 of the gait word; bits 4-7 the follow-up mode).
  static constexpr int kGaitNone = 0;
  static constexpr int kGaitStanding = 1;
  static constexpr int kGaitTransition = 2;
  static constexpr int kGaitStop = 3;
  static constexpr int kGaitMoving = 4;
  // Gait flags.
  static constexpr std::uint8_t kGaitMirrored = 1u << 0;
  static constexpr std::uint8_t kGaitRootTurn = 1u << 1;
  static constexpr std::uint8_t kGaitRan = 1u << 2;
  static constexpr std::uint8_t kGaitNotInView = 1u << 3;
  static constexpr std::uint8_t kGaitAbandonable = 1u << 4;
  static constexpr std::uint8_t kGaitStartAtMarker = 1u << 5;
  static constexpr std::uint8_t kGaitWalkLook = 1u << 6;
  static constexpr std::uint8_t kGaitTurning = 1u << 7;
  // Stop-alignment foot bits (second gait flag byte).
  static constexpr std::uint8_t kStopFoot0 = 1u << 0;
  static constexpr std::uint8_t kStopFoot1 = 1u << 1;

  static constexpr float kDefaultGaitSpeed = 170.0f;
  // Beyond it the gait's speeds overflow; a save holding more is damaged.
  static constexpr float kMaxMoveSpeedMultiplier = 1000.0f;

  ZActor();
  ~ZActor() override;

  // --- ZGEOM and the character bases
  void Exchange(ISerializerStream* stream, bool writing) override;
  void SetWorldPosition(const ZVec3& position) override;
  void SetWorldTransform(const ZMat3& matrix, const ZVec3& position) override;
  void SetHidden(bool on) override;
  void OnInitStage0() override;
  void OnInitStage1() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint32_t message, std::uint32_t data) override;
  void PlaceAt(const ZMat3& rotation, const ZVec3& position) override;
  void OnAnimationEnded(Animation::ActiveAnimation* channel, std::uint32_t recordFlags) override;
  void UpdateLookAtGeom() override;
  bool IsDown() const override { return m_ActorState == kStateDown; }

  // --- Placement: the actor moves its parent group (the world setters above place it too)
  // Upright, looking along the horizontal direction.
  virtual void PlaceAtFacing(const ZVec3& position, const ZVec3& direction);
  void GetActorTransform(ZMat3& matrix, ZVec3& position) const;
  ZVec3 GetActorPosition() const;

  // --- States
  virtual bool CheckAnimationClearanceAt(const Animation::Header& header, float startFrame, float endFrame,
                                         bool mirror, const ZMat3& worldRotation,
                                         const ZVec3& worldPosition) const;
  virtual bool IsDead() const { return m_ActorState == kStateDead; }
  virtual bool IsAlive() const { return m_ActorState == kStateAlive; }
  virtual bool IsInState3() const { return m_ActorState == kStateGame3; }
  virtual void SetPlayerRef(ZGEOMREF player) { m_rPlayer = player; }
  // Returns the previous state; see the file comment.
  virtual std::int8_t SetActorState(std::int8_t state);
  // Also what the action arbiter asks of its members.
  std::int8_t GetActorState() const override { return m_ActorState; }
  virtual void AddVisibleRef();
  virtual void ReleaseVisibleRef();
  // The scene's path finder the walker steers on (null without navigation).
  virtual PF4::ZInterface* GetPathSystem() const;
  virtual void SetMask1Bit7(bool on) { SetMask1(kMask1HasPathService, on); }

  // --- Paths (ZActorPath.cpp)
  // The path values a script sets are refused (logged, the old value kept) when a save could
  // not hold them: a distance or notify value that is not finite, a speed multiplier outside
  // 0 .. kMaxMoveSpeedMultiplier (one that is not finite is an assertion; the script hooks
  // drop those).
  virtual void SetEndDistance(float distance);
  // Horizontal and normalised, and bit 8; null clears bit 8.
  virtual void SetEndDirection(const ZVec3* direction);
  virtual const ZVec3& GetEndDirection() const { return m_vEndDir; }
  virtual void SetPathNotifyNext(float value);
  virtual void SetAwaitingPathResult(bool on) { SetMask1(kMask1AwaitingPathResult, on); }
  virtual void SetEndAction(std::uint8_t program) { m_iEndAction = program; }
  // Ends the path with a done flag (1 finished, 2 canceled, 4 error) and a cancel reason.
  virtual void StopPath(std::int8_t doneFlag, std::int8_t reason);
  virtual void DispatchPathResult();
  virtual void GetPathStartPosition(ZVec3& out) const { out = GetActorPosition(); }
  virtual void EnablePathMovement(bool on);
  virtual void SetMask1Bit2(bool on) { SetMask1(kMask1FollowGroundInFullBody, on); }
  virtual void SetMask1Bit9(bool on) { SetMask1(kMask1Game9, on); }
  virtual void SetMoveSpeedMultiplier(float multiplier);
  virtual void SendPathRequest(std::uint32_t data);
  virtual void SendPathFinished(std::uint32_t data);
  virtual void SendPathCanceled(std::uint32_t data);
  virtual void SendPathCanceledLockedDoor(std::uint32_t data);
  virtual void SendPathError(std::uint32_t data);
  virtual void SendPathNotify();
  virtual void OnPathStarted() {}
  void CancelPathWhenPossible() { m_Mask1 |= kMask1CancelPathWhenPossible; }
  // Asks the path finder for a route to `destination` (facing `endDirection` there, or
  // none): 0 = refused this frame (the frame's search budget is spent; retry later) or the
  // route came back empty; 2 = handled (a path was set up, or PATHERROR was reported).
  virtual int RequestPathTo(const ZVec3& destination, const ZVec3* endDirection);
  // The follow-path program: entering it at a queue entry, and its step of one frame (the
  // full gait step in view, the simple step out of view).
  void EnterFollowPath(int entry);
  void UpdateFollowPath(float frameTime, bool inView);
  // The program the actor's condition asks for: 1 full body (root motion or ragdoll), 2 dead
  // (not alive), 3 wounded, 5 idle without a route, else the running queue entry's.
  std::uint8_t GetDesiredProgram() const;
  // Switches to the desired program when the current one may be interrupted, else moves on
  // along the queue (each full update and after loading).
  void SynchroniseProgram();
  // Up to two steps along the queue: a finished state hands over to the next, or the next
  // takes over early.
  void AdvanceProgram();
  // Hands the walker its current and next waypoint from the queue entry (the next one is the
  // current again at the entry's last waypoint).
  void SetUpSegment(int entry);
  // The walker reached its current waypoint: the next one becomes current, and the one after it
  // within the entry is handed on.
  void TakeNextWaypoint(int entry);
  // Rebuilds the program queue from the route's waypoint flags (after every route change).
  void BuildProgram();
  // The same from the flag bytes of the route's `count` waypoints.
  void BuildProgramFromFlags(const std::uint8_t* flags, int count);
  bool HasRoute() const { return m_Path.GetSize() > 0; }
  // Gives the route's pooled storage back to the path finder and empties it.
  void ReleaseRoute();
  // Removes the path-finder reservation.
  void RemoveReservation();

  // --- Programs and states
  // Sends message 2052 once per element with its six words.
  virtual void LoadActionProgram(const std::uint32_t (*elements)[6], int count);
  virtual void SetStateDown() { SetActorState(kStateDown); }
  virtual void SetStateDownCallback(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
    SetStateDown();
  }
  virtual void SetStateAlive() { SetActorState(kStateAlive); }
  virtual void Kill();
  virtual void EnsureAliveUnlessDown();
  virtual ZGEOMREF GetTrackLinkListRef() const { return m_rTrackLinkList; }
  virtual void SetMask1Bit11(bool on) { SetMask1(kMask1Game11, on); }
  virtual std::int32_t GetPathValue() const { return m_PathValue; }

  // --- Hearing (the sound engine's hearing controller)
  // The actor's ears: its head bone (its origin without one). The ear geoms are the members
  // of the group the path value references (none when it references no group).
  bool IsOutOfHearing() const override { return (m_nHearingFlags & kHearingOff) != 0; }
  void SetOutOfHearing(bool on) {
    m_nHearingFlags = std::uint8_t(on ? (m_nHearingFlags | kHearingOff) : (m_nHearingFlags & ~kHearingOff));
  }
  ZVec3 GetEarPosition() override;
  int GetEarGeoms(ZGEOM** out, int capacity) override;
  // Each noise heard becomes an action-program element {x, y, z, type, maker, other}.
  void HearNoises(const ZHeardNoise* noises, int count) override;
  virtual void SetHeadTargetGeom(ZGEOMREF geom) { m_rHeadTarget = geom; }
  bool GetMask1Bit4() const { return (m_Mask1 & kMask1Game4) != 0; }
  void SetMask1Bit4(bool on) { SetMask1(kMask1Game4, on); }
  virtual bool GetMask1Bit19() const { return (m_Mask1 & kMask1AliveFlag) != 0; }
  virtual void SetMask1Bit19(bool on) { SetMask1(kMask1AliveFlag, on); }
  virtual bool GetMask1Bit20() const { return (m_Mask1 & kMask1Game20) != 0; }
  virtual void SetMask1Bit20(bool on) { SetMask1(kMask1Game20, on); }
  virtual bool IsAwareOfPlayer() const { return true; }
  virtual bool CanSee(ZGEOM*) { return true; }
  virtual bool IsOnFlaggedContactGeom() const { return false; }
  virtual void UpdateLocomotionThunk() { UpdateLocomotion(); }
  virtual float UpdateLocomotion();
  // The upper-body pose to hold an item with (the right-hand item only; the left is for the
  // game's override); `hold` comes back false when a pose is given.
  virtual const Animation::Header* GetWeaponHoldAnimation(ZItem* right, ZItem* left, bool& hold);
  virtual void SetHoldRifleAnimation(const Animation::Header* header) { m_pAnimUBHoldRifle = header; }
  // Engine ticks between absolute and relative time; 0 stays 0.
  virtual EngineTicks ToRelativeTime(EngineTicks absolute) const;
  virtual EngineTicks ToAbsoluteTime(EngineTicks relative) const;
  virtual void OnGroundContact(const ZCollisionHit& hit) { (void)hit; }

  // --- Ground contact (ZActorGround.cpp)
  // Tests below `position` and sets its height to the ground found.
  virtual void UpdateGroundContact(ZVec3& position, bool force, bool updateRoom);
  // Keeps `position` on the ground by the last contact plane, testing again when needed.
  virtual void FollowGround(ZVec3& position, bool force, bool updateRoom, float frameTime);
  // 0 is stored as 1.
  void SetGroundMaterial(std::int32_t material) { m_GroundMaterial = material == 0 ? 1 : material; }
  std::int32_t GetGroundMaterial() const { return m_GroundMaterial; }
  // Snaps the actor to the ground (on showing, on entering a camera).
  void SnapToGround(bool force);

  // --- Move sets and gait (ZActorGait.cpp)
  void ApplyMoveSet(int number, int preferredCycle, bool keepVariation);
  float GetGaitSpeed(const ZMoveSet* set, int turnKey);
  std::uint8_t ChooseCycle(const ZMoveSet& set, float speed, int turnKey) const {
    return m_Gait.ChooseCycle(set, speed, turnKey);
  }
  std::uint8_t ChooseTransition(const ZMoveSet& set, int from, int to, bool multiPart, bool flagged,
                                float phase, const float* direction, float distance) const {
    return m_Gait.ChooseTransition(set, from, to, multiPart, flagged, phase, direction, distance);
  }
  const ZMoveSet* GetAppliedMoveSet() const;
  // The cycle's animation for this actor's variation; null when it has none.
  const Animation::Header* GetCycleAnimation(const ZMoveSet& set, int cycle) const;
  void ClearGaitAnimation();
  void ResetGait();
  void StartStandingGait();
  int GetGaitMode() const { return m_GaitWord & 0xF; }
  int GetGaitFollowUpMode() const { return (m_GaitWord >> 4) & 0xF; }

  // What one gait update works with (ZActorGaitMachine.cpp). Directions are (x, z) in world
  // space unless said otherwise.
  struct GaitContext {
    float frameTime = 0.0f;
    bool moving = false;
    bool movingSaved = false;
    bool hurry = false;
    float currentSpeed = 0.0f;  // the walker's actual speed
    float wanted[2] = {0.0f, 1.0f};
    float pathDirection[2] = {0.0f, 1.0f};
    float endSpeed = 0.0f;
    float endDirection[2] = {0.0f, 0.0f};
    float distance = 0.0f;  // to the end of the segment (or the stop point)
    bool lastStretch = false;
    int turnSign = 0;
    float heading[2] = {0.0f, 1.0f};
    const ZMoveSet* set = nullptr;
    int previousMode = 0;
    float phaseCarry = 0.0f;  // seconds
    float speedScale = 1.0f;
    int reentries = 0;
    bool ended = false;
    float gaitSpeed = kDefaultGaitSpeed;
    float forward[2] = {0.0f, 1.0f};  // the body's facing
  };
  // One full gait and movement step for an actor following its walker. `frameTime` negative:
  // the frame's time. The body is placed at the walker's position facing `facing`.
  void UpdatePathMovement(const ZVec3& actorPosition, const ZVec3& actorForward, ZVec3& walkerPosition,
                          ZVec3& facing, bool moving, float frameTime);
  // The cheap step of actors out of view: the walker moves at the gait speed, no pose is set.
  void UpdatePathMovementSimple(float frameTime);
  void RunGait(GaitContext& context);
  // Switches mode and follow-up mode and runs the machine again; past 10 switches in one
  // update the gait is cleared instead.
  void SetGaitMode(GaitContext& context, int mode, int followUp);
  bool TryStartTurn(GaitContext& context);
  void AlignStop(GaitContext& context);
  // Turns `forward` (x, z) towards `wanted` at the gait's rate for the frame.
  void TurnTowards(const GaitContext& context, float forward[2], const float wanted[2]) const;
  Animation::ActiveAnimation* GetTransitionChannel();
  // The head's look-around while walking: along the route (mode 0 or 1), now and then at
  // another character near by (mode 2). `position` is the actor's, `target` the walker's
  // current target (world space).
  virtual void UpdateWalkLook(const GaitContext& context, const ZVec3& position, const ZVec3& target,
                              float frameTime);

  // --- Script upper-body animations
  bool HasScriptUBAnim() const { return m_pScriptUBAnimToPlay != nullptr; }
  // The play id; 0 when refused (no animation, or not an upper-body one).
  std::int32_t PlayScriptUBAnim(const Animation::Header* header, float pitch, bool mirrored);
  // The id that was playing; 0 when none.
  std::int32_t StopScriptUBAnim();

  void SetBoidWeight(float weight);
  ZHumanBoid* GetBoid() const { return m_pBoid.get(); }
  const ZNavPath& GetPath() const { return m_Path; }
  // Moves the body (the walker's tracker) towards the walker's position by `travel` at most, at
  // the gait's `speed`, over `frameTime` seconds; a frame time of 0 only sets the speed.
  void MoveWalker(float travel, float speed, float frameTime);
  // The body follows the walker: its position becomes the walker's tracker, plus the push that
  // keeps walkers apart where the mesh takes it.
  void ApplyWalkerPush();
  const ProgramEntry& GetProgramEntry(int index) const { return m_ProgramQueue[index]; }

  // Class-wide state of the off-screen throttle and the full-update switch the locomotion
  // states read during one actor's update. The stagger is saved with every actor and comes
  // back with the last one loaded, so a restored scene staggers later first updates as the
  // saved one would.
  static float s_fOffscreenStagger;
  static bool s_bFullUpdate;

  // ---- members, in the order of the class's data ----
  ZVec3 m_ContactNormal{0.0f, 0.0f, 0.0f};  // 0 = no ground
  ZVec3 m_vGroundTestPos{0.0f, 0.0f, 0.0f};
  float m_fGroundHeight = 0.0f;  // 0 = none
  float m_fGroundOffset = 0.0f;  // -30 .. 30, smoothed away
  ZGEOMREF m_rPlayer = 0;
  std::unique_ptr<ZHumanBoid> m_pBoid;
  ZNavAgent m_PathObject;   // the walker's agent, under the path finder's third category key
  ZNavAgent m_Reservation;  // where the route ends, so that other routes keep clear of it (key 0)
  // Gait state.
  const Animation::Header* m_pGaitAnimation = nullptr;
  std::int32_t m_GaitPlayId = 0;        // the gait animation's channel, by play id
  std::int32_t m_TransitionPlayId = 0;  // the running transition's channel, by play id
  const ZMoveSetTransition* m_pRunningTransition = nullptr;
  std::uint8_t m_nSubAnimIndex = 0;
  std::uint8_t m_LookMode = 0;
  ZGEOMREF m_rLookObject = 0;
  std::uint8_t m_ChosenCycle = 255;
  std::uint8_t m_ChosenTransition = 255;
  std::int32_t m_GaitWord = 0;
  std::uint8_t m_GaitFlags = 0;
  std::uint8_t m_GaitFlags2 = kStopFoot0 | kStopFoot1;
  float m_fEndPhase = 0.0f;
  float m_fTargetCyclePhase = 0.0f;
  float m_fGaitBlend = 0.0f;
  float m_fRecordedCyclePhase = -1.0f;
  float m_fStopTarget = -1.0f;
  float m_fStopRate = 0.0f;
  float m_fLastEndDistance = 999999.0f;
  float m_vTransitionWorldDir[2] = {0.0f, 1.0f};
  std::uint8_t m_MoveSetNr = 255;
  std::uint8_t m_PreferredState = 0;
  std::uint8_t m_LastPreferredState = 0;
  std::int16_t m_iQuePos = -1;
  std::int16_t m_iProgramQueSize = 0;
  ProgramEntry m_ProgramQueue[kProgramQueueSize];
  ZNavPath m_Path;  // pooled storage of the path finder while it holds waypoints
  std::uint8_t m_Action0 = kProgramNone;
  std::uint8_t m_Action1 = kProgramNone;
  std::uint8_t m_iEndAction = kProgramNone;
  std::int16_t m_iNextPathTarget = 0;
  std::int32_t m_PathValue = 0;
  static constexpr std::uint8_t kHearingOff = 0x1;
  std::uint8_t m_nHearingFlags = 0;  // not saved
  std::uint32_t m_iPathfinderDoorKeyMask = 0xFFFFFFFFu;  // -1 = every door
  ZMat3 m_StartRotation;
  ZVec3 m_vStartPosition{0.0f, 0.0f, 0.0f};
  std::int32_t m_nVisibleRefs = 0;
  ZGEOMREF m_rHeadTarget = 0;
  float m_fMoveSpeedMultiplier = 1.0f;
  float m_fUpdateAccum = 0.0f;      // seconds since the last full update; saved
  float m_fUpdateInterval = -1.0f;  // -1 = not yet set; saved
  ZVec3 m_vEndDir{0.0f, 0.0f, 0.0f};
  ZVec3 m_vEndPos{0.0f, 0.0f, 0.0f};
  float m_fEndDist = 0.0f;
  float m_fPathNotify = 0.0f;
  float m_fPathNotifyNext = 0.0f;
  std::int8_t m_lPathDoneFlag = 0;
  std::int8_t m_ePathCancelReason = 0;
  std::int8_t m_ActorState = kStateAlive;
  float m_VariationSeed = 0.0f;  // 0..1
  std::int32_t m_VariationMask = 0;
  float m_fGaitSpeed = kDefaultGaitSpeed;
  float m_fDefaultGaitSpeed = kDefaultGaitSpeed;
  float m_fMaxCycleSpeed = 0.0f;
  float m_fShortestTransition = 0.0f;
  ZActorGaitTable m_Gait;
  std::uint32_t m_Mask1 = kMask1Initial;
  std::uint32_t m_Mask2 = 0;
  std::uint32_t m_lShootIntoGroundFlag = 32;
  ZGEOMREF m_rTrackLinkList = 0;
  const Animation::Header* m_pAnimUBHoldRifle = nullptr;
  float m_fSpecialLinkCounter = 0.0f;
  const Animation::Header* m_pScriptUBAnimToPlay = nullptr;
  float m_fScriptUBAnimToPlayPrct = 0.0f;     // 0..1
  std::int32_t m_nCurrentScriptUBAnimID = 0;  // 0 = none
  float m_fScriptUBAnimPitch = 1.0f;
  std::int32_t m_GroundMaterial = 1;
  ZGEOMREF m_rGroundSurface = 0;
  float m_fFrameTime = 0.0f;      // this frame's game time, taken once by the frame update
  bool m_bHiddenByViews = false;  // the last view reference went: the views hid the actor

 protected:
  void SetMask1(std::uint32_t bit, bool on) { m_Mask1 = on ? (m_Mask1 | bit) : (m_Mask1 & ~bit); }
  // The actor's own frame time: the game clock's step this frame.
  float FrameSeconds();
  void UpdateScriptUBAnim(float frameTime);
  void UpdateHeadTarget();
  // The ground line test of the collision world: true on a hit.
  bool GroundLineTest(const ZVec3& start, const ZVec3& delta, ZCollisionHit& hit) const;
  bool IsGroundTestInView() const;
  // A saved-state read that went wrong: logs the reason once and marks the load failed.
  bool m_bLoadFailed = false;
};

}  // namespace vq
