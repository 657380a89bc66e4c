// ZWQ3MovementClimbWall (movement id 10): the player on a fence. He mounts it from the ground
// or climbs down onto it from the roof behind it, climbs up, down and sideways, hands over to a
// neighbouring fence or to a guide of another kind at its side ends or below it, dismounts at
// the bottom, climbs over the top onto a roof or up onto a ledge, leans back (crouch) and drops
// off. A fence is a movement guide of kind 0 whose frame has x along the fence, y up and z out
// of its front; while he climbs it is the climbing states' active guide.
//
// Positions: the state works with the player's feet (his view position lowered by his head
// height) in the guide's frame. He climbs with his feet between the guide's bottom and its
// climbable top (190 below the fence's top edge), standing 31 off its face.
//
// Climb status (m_eClimbStatus): 0 none, 5 over the top onto the roof, 6 dismounting, 9 on
// the fence, 10 leaning back, 11 dropping off, 12 arriving from the roof, 13 arriving from a
// ledge (12 once entered). Movement status (m_eMovementStatus), the direction of the step: 0
// none, 1 up, 2 down, 3 left, 4 left-up, 5 left-down, 6 right, 7 right-up, 8 right-down; left
// runs along the guide's x, right against it.
//
// Saved (every stream): the base's fields, "m_eClimbStatus", "m_eMovementStatus", the roof
// target; the guide tools' fields in the full save stream.
#pragma once

#include <cstdint>

#include "velmor3/characters/zvelmor3movement/ZWQ3MovementBaseMove.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuideTools.h"

namespace vq {

class ZWQ3VelmorMovementGuide;

class ZWQ3MovementClimbWall : public ZWQ3MovementBaseMove, public ZWQ3MovementGuideTools {
 public:
  static constexpr int kMovementId = 10;

  enum ClimbStatus : std::int32_t {
    kNotClimbing = 0,
    kToRoof = 5,
    kDismount = 6,
    kOnFence = 9,
    kLean = 10,
    kDrop = 11,
    kFromRoof = 12,
    kFromLedge = 13,
  };
  enum Direction : std::int32_t {
    kNone = 0,
    kUp = 1,
    kDown = 2,
    kLeft = 3,
    kLeftUp = 4,
    kLeftDown = 5,
    kRight = 6,
    kRightUp = 7,
    kRightDown = 8,
  };
  // The animation entries (indices of the move state's entry table).
  enum Entry : int {
    kEntryUp = 0,
    kEntryDown,
    kEntryLeft,
    kEntryLeftDown,
    kEntryLeftUp,
    kEntryRight,
    kEntryRightDown,
    kEntryRightUp,
    kEntryMount,
    kEntryUpperBodyMount,
    kEntryUnMount,
    kEntryLedgeUp,
    kEntryLean,
    kEntryToFall,
    kEntryRoofToFence,
    kEntryCount,
  };
  static constexpr const char* kEntryNames[kEntryCount] = {
      "/Climb/FenceUp",      "/Climb/FenceDown",      "/Climb/FenceLeft",   "/Climb/FenceLeftDown",
      "/Climb/FenceLeftUp",  "/Climb/FenceRight",     "/Climb/FenceRightDown", "/Climb/FenceRightUp",
      "/Climb/Mount",        "/Climb/UB_Mount",       "/Climb/UnMount",     "/Climb/LedgeUp",
      "/Climb/FenceLean",    "/Climb/FenceToFall",    "/Climb/Roof_To_Fence"};
  static constexpr const char* kToRoofAnimation = "/Climb/FenceToRoof";
  // The upper-body overlays by direction (index = movement status; 0 none).
  static constexpr const char* kOverlayNames[9] = {
      nullptr,                 "/Climb/UB_FenceUp",        "/Climb/UB_FenceDown",
      "/Climb/UB_FenceLeft",   "/Climb/UB_FenceLeftUp",    "/Climb/UB_FenceLeftDown",
      "/Climb/UB_FenceRight",  "/Climb/UB_FenceRightUp",   "/Climb/UB_FenceRightDown"};

  // The search for a fence to start on, and its limits.
  static constexpr float kStartReach = 51.0f;
  static constexpr float kSearchAngle = 45.0f;
  static constexpr float kRoofHeightTolerance = 30.0f;  // feet within this of the fence's top edge
  static constexpr float kRoofMaxBehind = 30.0f;        // and at most this far behind it
  static constexpr float kRoofApproachCos = 0.258819f;  // 75 degrees
  static constexpr float kFrontHeightTolerance = 40.0f;  // feet within this of the fence's bottom
  static constexpr float kFrontApproachCos = 0.7071068f;  // 45 degrees
  // Play flags: mounting and dismounting hold the state between them; arriving from the roof
  // lets the animation carry him.
  static constexpr std::uint32_t kMountPlayFlags = 0x1001;
  static constexpr std::uint32_t kUpperBodyMountPlayFlags = 0x1801;
  static constexpr std::uint32_t kFromRoofPlayFlags = 0x1;
  static constexpr float kFromRoofAlignFrames = 3.0f;
  static constexpr float kFromRoofAbove = 25.0f;  // the roof arrival is aligned above the top
  static constexpr float kFromRoofOut = 15.0f;    // and this far behind the fence
  // The camera's follow view while climbing.
  static constexpr std::int32_t kConsoleCameraMode = 1;
  static constexpr float kClimbBoidWeight = 2.0f;
  // Hand-over searches.
  static constexpr float kSideLookAhead = 30.0f;
  static constexpr float kSideReach = 60.0f;
  static constexpr float kBelowLook = 30.0f;
  static constexpr float kAboveLook = 215.0f;
  // Room on top: three segments from 180 above the feet.
  static constexpr float kRoomProbeRise = 180.0f;
  static constexpr float kRoomProbeLength = 50.0f;
  // The roof climb finds the roof below his eye from this frame on.
  static constexpr float kRoofProbeFrame = 63.0f;
  static constexpr float kRoofProbeDepth = 200.0f;
  // Leaning: ground this close below lets him go at half-way.
  static constexpr float kLeanGroundProbe = 100.0f;
  static constexpr float kLeanGroundNear = 70.0f;
  static constexpr float kLeanHold = 0.8f;

  explicit ZWQ3MovementClimbWall(ZVelmor3* player);

  // The entries and animations by name; a missing one is logged (the climb it belongs to
  // cannot start or shows nothing).
  void ResolveAnimationIds() override;
  bool IsActive(const ZMat3& rotation, const ZVec3& position, const ZVec3& desired) override;
  void Enter() override;
  bool Reset(bool force) override;
  void Leave() override;
  void GetMovementInput(const ZMat3& rotation, const ZVec3& position, ZVec3& step, ZVec3& turn) override;
  std::uint32_t Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                     ZVec3& velocity) override;
  float SelectAnimation(const Animation::Header*& animation, const ZMat3& rotation, const ZVec3& position,
                        const ZMat3& newRotation, const ZVec3& newPosition, std::uint32_t& flags) override;
  bool SuppressesUpperBody() const override { return true; }
  void Serialize(ISerializerStream* stream) override;
  void Load(ISerializerStream* stream) override;
  void Save(ISerializerStream* stream) override;

  // The overlay of the current direction while he carries a suitcase; none over the roof climb.
  const Animation::Header* GetUpperBodyAnimation() const;
  // The ledge state hands him down onto `fence`: it becomes the active guide, his feet go onto
  // it (clamped to its climbable range, at its stand-off) and the arrival from a ledge begins.
  // False, nothing changed, without a fence.
  bool StartFromLedge(ZWQ3VelmorMovementGuide* fence, const ZMat3& rotation, const ZVec3& position,
                      ZMat3& newRotation, ZVec3& newPosition);

  std::int32_t GetClimbStatus() const { return m_eClimbStatus; }
  std::int32_t GetMovementStatus() const { return m_eMovementStatus; }
  const Animation::Header* GetEntryAnimation(int entry) const { return m_apEntries[entry]; }
  const Animation::Header* GetToRoofAnimation() const { return m_pToRoof; }
  const ZMat3& GetRoofTargetRotation() const { return m_mRoofTarget; }
  const ZVec3& GetRoofTargetPosition() const { return m_vRoofTarget; }

 private:
  // Starts the climb on `fence` from the roof or the ground (feet at `feet`).
  bool StartClimb(ZWQ3VelmorMovementGuide* fence, const ZVec3& feet, bool fromRoof);
  void ClimbStep(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                 ZVec3& velocity);
  void RoofStep(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition);
  void LeanStep(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition);
  // The climb is over: both statuses 0, the guide let go.
  void LetGo();
  // Whether there is room to climb over the top from the feet point `feet` (world) of `fence`.
  bool HasRoomOnTop(const ZWQ3VelmorMovementGuide& fence, const ZVec3& feet) const;
  // Follows `animation` at the phase (root motion from the reference animation).
  void FollowAtPhase(const Animation::Header* animation, const ZMat3& rotation, const ZVec3& position,
                     ZMat3& newRotation, ZVec3& newPosition);
  // The phase advanced by the distance climbed against the entry's cycle, wrapped when asked.
  float AdvancePhaseWrapped(const ZMovementAnim& entry, float distance, bool wrap) const;
  float FrameStep(const Animation::Header* animation) const;

  std::int32_t m_eClimbStatus = kNotClimbing;
  std::int32_t m_eMovementStatus = kNone;
  int m_iCurrentEntry = -1;  // the entry of the current step; -1 none
  float m_fClimbed = 0.0f;   // the distance of this frame's step
  ZMat3 m_mRoofTarget;
  ZVec3 m_vRoofTarget{0.0f, 0.0f, 0.0f};
  const Animation::Header* m_apEntries[kEntryCount] = {};
  const Animation::Header* m_pToRoof = nullptr;
  const Animation::Header* m_apOverlays[9] = {};
};

}  // namespace vq
