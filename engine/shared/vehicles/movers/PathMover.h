// PathMover: drives a vehicle along its path follower. It owns the speed: accelerates to the
// cruising speed, slows to the turn speed before a bend and speeds up again after it, brakes
// so as to come to rest just beyond the destination and reports arrival once with the
// vehicle's "PATHFINISHED" message. The game can halt it within a distance and resume it.
//
// Move states: 0 idle, 1 driving, 2 braking for the destination. Turn states (driving only):
// 0 straight, 1 turn ahead, 2 slowing for it, 3 in the turn, 4 leaving it. Within 15 units of
// the destination the mover goes idle and sends "PATHFINISHED" (stopping when it stops at the
// destination); a vehicle that stopped short, 5 or more away, while braking resumes.
//
// Speeds in units per second, accelerations in units per second squared (always signed
// towards the target speed). A mover without a follower, or a path of length 0, never moves.
// Saved: the follower's saved form, the fields from m_fSpd to m_fDefaultDecc, then the base's.
#pragma once

#include <cstdint>

#include "engine/shared/vehicles/movers/BaseMover.h"

namespace vq {

class PathMover : public BaseMover {
 public:
  enum MoveState : std::int32_t { kIdle = 0, kDriving = 1, kBraking = 2 };
  enum TurnState : std::int32_t { kStraight = 0, kTurnAhead = 1, kSlowing = 2, kInTurn = 3, kLeaving = 4 };
  static constexpr float kArrivedDistance = 15.0f;       // idle and reported within this
  static constexpr float kStoppedShort = 5.0f;           // resumes when stopped this far or more
  static constexpr float kBrakeBeyond = 10.0f;           // braking aims this far past the end
  static constexpr float kTurnAheadAngle = 0.08726647f;  // 5 degrees

  explicit PathMover(ZMoverOwner* owner);
  ~PathMover() override = default;

  // The follower's saved form, the mover's fields, then the base's. Without a follower, or
  // when any part does not fit, a load fails with a log line and the mover keeps its state.
  bool Serialize(ISerializerStream& stream) override;
  // Writes the follower's current position.
  void SetStartPosition(const ZVec3& position) override;
  // Forwards to the follower's SetShape.
  void SetPathObject(ZGEOM* geom) override;
  // Step(the frame's time).
  void Update() override;
  void StartPath(const ZVec3& destination, bool stopAtDest) override;
  void SetDefaults(float speed, float turnSpeed, float acceleration, float deceleration) override;
  // Halts within `distance` (0: at the next step); a halt already braking harder keeps it.
  void TempStop(float distance) override;
  ZVec3 GetPathPosition() const override;
  ZVec3 GetPathDirection() const override;
  float GetSpeed() const override { return m_fSpd; }
  float GetAcceleration() const override { return m_fAcc; }
  float GetDirectionFactor() const override;
  void SetPathFinder(PathFinderIF* follower) override { m_pPathFinder = follower; }
  PathFinderIF* GetPathFinder() const override { return m_pPathFinder; }

  // Back to the cruising speed, driving, not halted, the engine loop on.
  void Resume();
  // Target s x default speed, approached at |a x default acceleration|.
  void SetSpeedFactor(float speedFactor, float accelerationFactor);
  // One frame of `frameSeconds` (the per-frame step with an explicit time).
  void Step(float frameSeconds);

  PathFinderIF* m_pPathFinder = nullptr;  // borrowed; the vehicle owns it
  float m_fSpd = 0.0f;                    // current speed
  float m_fAcc = 0.0f;                    // current acceleration, signed
  float m_fTargetSpd = 0.0f;              // speed at which m_fAcc stops acting
  float m_fDistToDest = 0.0f;             // remaining path length
  bool m_bReachedDest = true;
  std::int32_t m_eMoveState = kIdle;
  std::int32_t m_eTurnState = kStraight;
  bool m_bStopAtDest = true;           // else drive through at speed
  bool m_bTempStop = false;            // halted by the game
  float m_fTempStopStartTime = -1.0f;  // game seconds of the halt; -1 none
  float m_fDefaultSpd = 100.0f;        // cruising speed
  float m_fDefaultTurnSpd = 50.0f;     // speed in turns
  float m_fDefaultAcc = 50.0f;
  float m_fDefaultDecc = 50.0f;

 private:
  void SetTargetSpeed(float target, float rate);
  // The deceleration that reaches `speed` within `distance` (1e38 for no distance).
  float BrakeRate(float distance, float speed) const;
  // False when the "PATHFINISHED" message ended the vehicle (the mover must not be touched).
  bool DistanceStep();
  void ApproachStep();
  // Target 0, braking at `rate` against the speed (a halt's stronger braking kept).
  void BrakeToRest(float rate);
  void AdvanceStep(float frameSeconds);
  void Integrate(float frameSeconds);
  void TurnStep();
  bool IsTurnAhead();
};

}  // namespace vq
