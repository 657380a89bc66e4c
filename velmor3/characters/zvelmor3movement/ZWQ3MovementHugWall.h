// ZWQ3MovementHugWall (movement id 11): the player on a narrow ledge with his back to the
// wall. He shuffles left (against the guide's x) and right (along it), turns round outside
// corners onto the next ledge, is placed straight onto a ledge that meets his at an inside
// corner, steps off at an end the ledge allows, hands over to a drain pipe beside an end,
// climbs down onto a fence below and arrives from a fence (StartFromFence). A ledge is a
// movement guide of kind 1; he stands 15 off the wall. The guide's clearance flags say at which
// ends he may step off and where the step-off ends early (against a wall).
//
// Status (m_eStatus): 0 not on a ledge, 1 on it, 3 leaning, 4 dropping off, 5 and 6 stepping
// off at the left and right end, 7 and 8 turning round the right and left corner, 9 handing
// over to a pipe. Nothing here starts the lean or the drop: a saved game may hold them.
//
// Saved (every stream): the base's fields, "m_eStatus", "m_fStepOffThreshold",
// "m_bEndsEarly", "m_fIdlePhase", "m_bFrozen"; the guide tools' fields in the full save stream.
#pragma once

#include <cstdint>

#include "velmor3/characters/zvelmor3movement/ZWQ3MovementBaseMove.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuideTools.h"

namespace vq {

class ZWQ3VelmorMovementGuide;

class ZWQ3MovementHugWall : public ZWQ3MovementBaseMove, public ZWQ3MovementGuideTools {
 public:
  static constexpr int kMovementId = 11;

  enum Status : std::int32_t {
    kOff = 0,
    kOnLedge = 1,
    kLean = 3,
    kDrop = 4,
    kStepOffLeft = 5,
    kStepOffRight = 6,
    kCornerRight = 7,
    kCornerLeft = 8,
    kToPipe = 9,
  };
  enum Entry : int {
    kEntryLeft = 0,
    kEntryRight,
    kEntryStand,
    kEntryWalk,
    kEntryOffLeft,
    kEntryOffRight,
    kEntryCornerRight,
    kEntryCornerLeft,
    kEntryLean,
    kEntryToFall,
    kEntryCount,
  };
  static constexpr const char* kEntryNames[kEntryCount] = {
      "/Climb/LedgeLeft",         "/Climb/LedgeRight",
      "/Movement/Ambient/UB_Look_Left_Right", "/Movement/Walk/Forward",
      "/Climb/Ledge_Off_Left",    "/Climb/Ledge_Off_Right",
      "/Climb/LedgeRight_Corner_Back", "/Climb/LedgeLeft_Corner_Back",
      "/Climb/Ledge_Lean",        "/Climb/LedgeToFall"};
  static constexpr const char* kToPipeRightAnimation = "/Climb/LedgeToPipe_Right";
  static constexpr const char* kToPipeLeftAnimation = "/Climb/LedgeToPipe_Left";
  static constexpr const char* kLedgeUpAnimation = "/Climb/LedgeUp";

  static constexpr float kStartReach = 80.0f;
  static constexpr float kSearchAngle = 45.0f;
  static constexpr float kApproachCos = 0.7071068f;
  static constexpr float kStandOff = 15.0f;
  static constexpr float kStepOffThreshold = 0.45f;
  static constexpr float kStepOffCos = 0.819152f;  // 35 degrees
  static constexpr float kEndLook = 60.0f;
  static constexpr float kPipeOut = 25.0f;
  static constexpr float kNextLedgeReach = 51.0f;
  static constexpr float kNextLedgeAngle = 180.0f;
  static constexpr float kFenceBelow = 50.0f;
  static constexpr float kFenceReach = 60.0f;
  // Arriving from a fence: aligned this far out from the wall and below the ledge.
  static constexpr float kFromFenceOut = 50.0f;
  static constexpr float kFromFenceBelow = 185.0f;
  static constexpr float kTurnPerFrame = 0.34906587f;  // 20 degrees a frame at 25 a second
  static constexpr float kGroundAbove = 50.0f;
  static constexpr float kGroundBelow = 100.0f;
  static constexpr float kLeanHold = 0.8f;
  static constexpr float kDropAt = 0.999f;
  static constexpr std::uint32_t kPlayFlags = 0x1001;
  static constexpr std::int32_t kConsoleCameraMode = 1;

  explicit ZWQ3MovementHugWall(ZVelmor3* player);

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

  // The fence state hands him up onto `ledge` from the fence below it (view transform
  // `rotation`, `position`): "/Climb/LedgeUp" plays, aligned below the ledge by the time it
  // reaches its climbing part. False, with a message, without a ledge or the animation.
  bool StartFromFence(ZWQ3VelmorMovementGuide* ledge, const ZMat3& rotation, const ZVec3& position);

  std::int32_t GetStatus() const { return m_eStatus; }
  bool IsFrozen() const { return m_bFrozen; }
  float GetStepOffThreshold() const { return m_fStepOffThreshold; }
  bool EndsEarly() const { return m_bEndsEarly; }
  const Animation::Header* GetEntryAnimation(int entry) const { return m_apEntries[entry]; }
  const Animation::Header* GetShownAnimation() const { return m_pShown; }

 private:
  // The end of `guide` he has pushed past (left: its minimum x); true when something took him
  // (a pipe, another guide, a ledge round a corner or a step-off) and the step is over.
  bool PastEnd(ZWQ3VelmorMovementGuide* guide, bool left, ZVec3& local, const ZMat3& rotation,
               const ZVec3& position, const ZVec3& moved, ZMat3& newRotation, ZVec3& newPosition);
  void FollowAtPhase(const Animation::Header* animation, const ZMat3& rotation, const ZVec3& position,
                     ZMat3& newRotation, ZVec3& newPosition);
  float FrameStep(const Animation::Header* animation) const;
  // Turns `rotation` toward facing away from the guide's wall by at most the frame's turn.
  void TurnFromWall(const ZWQ3VelmorMovementGuide& guide, ZMat3& rotation) const;

  std::int32_t m_eStatus = kOff;
  float m_fStepOffThreshold = 0.0f;
  bool m_bEndsEarly = false;
  float m_fIdlePhase = 0.0f;
  bool m_bFrozen = false;
  int m_iCurrentEntry = kEntryStand;
  float m_fShuffled = 0.0f;  // the distance of this frame's shuffle
  const Animation::Header* m_apEntries[kEntryCount] = {};
  const Animation::Header* m_pToPipeRight = nullptr;
  const Animation::Header* m_pToPipeLeft = nullptr;
  const Animation::Header* m_pLedgeUp = nullptr;
  const Animation::Header* m_pShown = nullptr;  // the animation SelectAnimation named last
};

}  // namespace vq
