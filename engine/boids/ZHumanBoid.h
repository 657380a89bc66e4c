// ZHumanBoid: the steering object of a walking character.
//
// The owner hands it its route one waypoint at a time (SetNextWaypoint, AdvanceWaypoint as
// GetArrivalState answers 2, stopping at 1); every frame the boid list's Update moves the
// position towards the current waypoint (or a sub-target leading round an obstacle's corner or
// another walker): it queues behind a walker ahead going its way, sidesteps oncoming ones, and
// never runs more than m_TrackerDist ahead of the tracker. PostUpdate computes the push that
// keeps standing walkers apart (at most 25, or 50 beside a weight-2 walker) and clamps the
// position out of solid obstacles onto the mesh. The owner moves the tracker (MoveTracker,
// PullTracker) and adds the push to its body. A walker is pushed only while its owner is drawn,
// unless its owner asks otherwise (m_bPushedUndrawn).
//
// Flags: bit 0 following the sub-target, bit 1 another walker was near in the last avoidance,
// bit 2 the route ends in an obstacle. Random draws (two walkers on one point) come from the
// system's generator, which recorded runs replay.
#pragma once

#include <cstdint>

#include "engine/boids/ZBoid.h"

namespace vq {

namespace PF4 {
class ZInterface;
}

class ZHumanBoid : public ZBoid {
 public:
  static constexpr std::uint8_t kFollowSubTarget = 0x1;
  static constexpr std::uint8_t kNeighbourNear = 0x2;
  static constexpr std::uint8_t kPathEndsInObstacle = 0x4;
  static constexpr float kAvoidRadius = 70.0f;   // walkers keep this far apart when passing
  static constexpr float kQueueRadius = 70.0f;

  // Arrival states.
  static constexpr int kArrived = 1;
  static constexpr int kTakeNext = 2;
  static constexpr int kKeepGoing = 3;

  // `pathFinder` and `agent` are borrowed (either may be null: the boid then never steers);
  // the agent's boid pointer is set to this. Position and tracker start at a random point near
  // (-110, 0, 0); state 4.
  ZHumanBoid(std::int32_t id, PF4::ZInterface* pathFinder, ZNavAgent* agent, ZGEOM* owner);

  void Update(ZBoidList& list, float dt) override;
  void PostUpdate(ZBoidList& list, float dt) override;
  void MoveTo(const ZVec3& position) override;
  bool PlaceAt(const ZVec3& position) override;
  void SetSpeed(float speed) override;
  bool Serialize(ISerializerStream& stream, bool saving) override;
  // The avoidance: may set a sub-target; `time` (in/out) is the earliest meeting found, in
  // look-ahead vectors. Returns a random offset when two walkers share a point, else zero.
  ZVec3 Avoid(ZBoidList& list, float dt, float& time);
  bool SerializeSubTarget(ISerializerStream& stream, bool saving);

  // As PlaceAt, but the tracker stays where it is.
  void SetPosition(const ZVec3& position);
  void SetNextWaypoint(const ZVec3& position, const ZVec3& direction, float remaining, bool final);
  void AdvanceWaypoint();
  int GetArrivalState();
  float GetDistanceToTarget() const;
  float GetDistanceToTargetFromPosition() const;
  float GetRemainingDistance() const { return GetDistanceToTarget() + m_PathRemaining; }

  struct MovementInfo {
    float speed = 0.0f;
    ZVec2 bodyDirection{0.0f, 0.0f};  // tracker to position, unit or 0
    ZVec2 moveDirection{0.0f, 0.0f};
    float distance = 0.0f;
    float endSpeed = 0.0f;
    ZVec2 endDirection{0.0f, 0.0f};
  };
  void GetMovementInfo(MovementInfo& out) const;

  // speed -1: adds (dx, dz) to the tracker; otherwise moves it towards the position at `speed`.
  void MoveTracker(float speed, float dx, float dz, float dt);
  void PullTracker(float maxStep, float speed, float dt);
  void SyncToPosition(const ZVec3& position, float dt);
  ZVec2 GetOffsetFromTracker() const;
  ZVec2 GetAimVector() const;

  const ZBoidWaypoint& GetCurrentWaypoint() const { return m_Current; }
  const ZBoidWaypoint& GetNextWaypoint() const { return m_Next; }
  ZVec2 GetPush() const { return m_Push; }
  const ZVec3& GetSubTarget() const { return m_SubTarget; }
  std::uint8_t GetFlags() const { return m_Flags; }
  bool IsFollowingSubTarget() const { return (m_Flags & kFollowSubTarget) != 0; }
  std::int8_t GetAvoidanceSide() const { return m_AvoidanceSide; }
  // Whether the agent stands on the mesh: the steering runs only then.
  bool IsLocated() const;
  PF4::ZInterface* GetPathFinder() const { return m_pPathFinder; }

  float m_ActualSpeed = 0.0f;
  float m_fMaxSpeed = 170.0f;         // the position advances at most 2 x this x the multiplier per second
  float m_fLookAhead = 100.0f;        // recomputed every Update
  float m_PathRemaining = 0.0f;       // route length beyond the next waypoint, set by the owner
  float m_fSpeedMultiplier = 1.0f;    // 0 holds the position this frame
  float m_fEndSpeed = 0.0f;
  ZVec2 m_vEndDir{0.0f, 0.0f};
  float m_fPauseMovementAtDistance = -1.0f;  // < 0: none; else what the position may still travel
  // Pushed apart from its neighbours whether or not its owner is drawn (set by its owner, not
  // saved). The player's walker is: his moves must not hang on what a camera sees.
  bool m_bPushedUndrawn = false;

 protected:
  bool RestoreAgentLocation(const ZNavLocation& location) override;

 private:
  ZVec3 Aim() const;
  void CheckCorner();
  void Advance(float dt);
  float StepTowards(const ZVec3& aim, float step);
  void ComputePush(ZBoidList& list);
  void TakeNextAsCurrent();
  // Says once in the log that the boid stepped out of an obstacle's way (a moving car's body
  // pushed it aside, or it turned round a corner of one), with its owner's name and where.
  void SayStepsAside(const char* how);

  ZBoidWaypoint m_Current;
  ZBoidWaypoint m_Next;
  ZVec2 m_Push{0.0f, 0.0f};
  PF4::ZInterface* m_pPathFinder = nullptr;   // borrowed: the scene's path finder
  ZVec3 m_SubTarget{0.0f, 0.0f, 0.0f};
  std::uint8_t m_Flags = 0;
  std::int8_t m_AvoidanceSide = 0;   // -1 left, +1 right, 0 none
  bool m_bSaidStepsAside = false;    // the log has told of it (not saved)
};

}  // namespace vq
