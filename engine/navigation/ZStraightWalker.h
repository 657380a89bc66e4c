// ZStraightWalker: the walker of a character. The character hands it the next one or two waypoints
// of its route (targets), the speed it may reach and the speed it should have at the end of
// the segment; the walker moves along the targets when told how far to go, reports where it
// wants to go (direction, path direction, distance to the segment's end, end speed and end
// direction) and which step of the route it has reached (its path state).
//
// Movement is along straight lines from target to target: this walker does no avoidance, so
// its displacement correction stays zero and it never reports its route blocked or its path
// ending in an obstacle.
//
// Modes (m_eState): 0 following its targets, 1 moved by the body, 2 stopped, 4 standing,
// 5 inactive or placed (the value it is made with), 6 while the player sets it up. It moves
// only in modes 0 and 1.
//
// Path state: 0 needs a route (no target, or placed elsewhere), 1 following, 2 advance to the
// next waypoint (it reached its first target, or passed it on to its second), 3 reached the
// last waypoint of its segment.
//
// Stop point: `m_fPauseMovementAtDistance` (below 0 = none) is the distance still to walk
// before the walker pauses; moving shortens it and never carries the walker past it.
#pragma once

#include <cstdint>

#include "engine/navigation/ZPathInterface.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ISerializerStream;

class ZStraightWalker {
 public:
  static constexpr std::int32_t kPlayerId = 1000;
  // Modes.
  static constexpr std::int32_t kModeFollowing = 0;
  static constexpr std::int32_t kModeMovedByBody = 1;
  static constexpr std::int32_t kModeStopped = 2;
  static constexpr std::int32_t kModeStanding = 4;
  static constexpr std::int32_t kModeInactive = 5;
  static constexpr std::int32_t kModePlayerSetup = 6;
  // Path states.
  static constexpr int kPathNeedsRoute = 0;
  static constexpr int kPathFollowing = 1;
  static constexpr int kPathAdvance = 2;
  static constexpr int kPathSegmentEnd = 3;
  // m_Mask and m_PathEndsInObstacle bits.
  static constexpr std::uint32_t kMaskHurry = 0x4;
  static constexpr std::uint32_t kEndsInObstacle = 0x1;
  static constexpr std::uint32_t kRouteBlocked = 0x4;
  // A target nearer than this is reached.
  static constexpr float kArriveDistance = 0.5f;
  // How far ahead along the targets the heading looks.
  static constexpr float kHeadingLookAhead = 100.0f;

  // What the walker tells the gait each frame.
  struct Movement {
    float currentSpeed = 0.0f;            // m_ActualSpeed
    ZVec2 wantedDirection{0.0f, 0.0f};    // (x, z) from the walker to its first target, unit or 0
    ZVec2 pathDirection{0.0f, 0.0f};      // (x, z) of the route leg it is on, unit or 0
    float distanceToEnd = 0.0f;           // to the segment's end, or to the stop point when nearer
    float endSpeed = 0.0f;                // 0 when it stops at the stop point
    ZVec2 endDirection{0.0f, 0.0f};       // (x, z)
  };

  // `record` (borrowed, may be null) gets this walker; `owner` is the character.
  ZStraightWalker(std::int32_t id, PF4::ZRecord* record, ZBaseGeom* owner);
  virtual ~ZStraightWalker() = default;
  ZStraightWalker(const ZStraightWalker&) = delete;
  ZStraightWalker& operator=(const ZStraightWalker&) = delete;

  std::int32_t GetId() const { return m_nId; }
  ZBaseGeom* GetOwner() const { return m_pOwner; }
  PF4::ZRecord* GetRecord() const { return m_pRecord; }

  // The position alone; targets stay.
  void SetPosition(const ZVec3& position) { m_vPosition = position; }
  const ZVec3& GetPosition() const { return m_vPosition; }
  // Position and facing (x, z of `facing`); targets, speeds and the stop point are dropped.
  void Place(const ZVec3& position, const ZVec3& facing);
  void SetSpeed(float speed) { m_fSpeed = speed; }
  void SetMode(std::int32_t mode) { m_eState = mode; }
  std::int32_t GetMode() const { return m_eState; }
  // Speed and actual speed 0.
  void Stop();

  // Target `index` (0 or 1): the waypoint's position, the position of the waypoint after it
  // (ignored when there is none: pass `isLast`), the route length from it to the segment's
  // last waypoint, and whether it is that last waypoint. Setting target 0 starts a new leg
  // from where the walker stands.
  void SetTarget(int index, const ZVec3& position, const ZVec3& following, float remaining, bool isLast);
  void ClearSecondTarget() { m_Targets[1].set = false; }
  void ClearTargets();
  // The route length after the segment's last waypoint.
  void SetRemainingAfterSegment(float length) { m_fRemainingAfterSegment = length; }
  bool HasTarget() const { return m_Targets[0].set; }
  const ZVec3& GetTargetPosition() const { return m_Targets[0].position; }

  // Distance to the first target (0 without one).
  float GetDistanceToTarget() const;
  // Distance to the segment's last waypoint along the targets.
  float GetSegmentDistance() const;
  // Distance to the route's end: the segment's, plus what lies after it.
  float GetRemainingDistance() const;
  // Virtual so that a walker with steering of its own answers for itself: a character must
  // cope with any answer, a repeated advance at its segment's end or a value outside 0..3.
  virtual int GetPathState() const;
  bool IsTargetLastOfSegment() const { return m_Targets[0].set && m_Targets[0].isLast; }

  // Walks `travel` along the targets (at most to the segment's end and the stop point) and
  // takes travel / frameTime as its actual speed. Moves nothing outside modes 0 and 1.
  void Move(float travel, float frameTime);
  void GetMovement(Movement& out) const;
  // (x, z): towards the point kHeadingLookAhead ahead along the targets; the last movement's
  // direction without targets.
  ZVec2 GetHeading() const;
  ZVec2 GetLastMoveDirection() const { return m_vLastMove; }

  bool HasStopPoint() const { return m_fPauseMovementAtDistance >= 0.0f; }
  bool HasStoppedAtStopPoint() const { return HasStopPoint() && m_ActualSpeed <= 0.0f; }

  // The two save blocks: settings and speeds, then position and targets. False on a damaged
  // read (values out of range or not finite): a damaged first block leaves the walker
  // inactive and still, a damaged second one leaves it without targets (at the origin when
  // its position was not finite).
  bool SerializeState(ISerializerStream& stream);
  bool SerializeTargets(ISerializerStream& stream);

  // Fields under their saved names.
  float m_Weight = 1.0f;
  std::int32_t m_eState = kModeInactive;
  float m_fSpeed = 0.0f;          // set by the gait
  float m_ActualSpeed = 0.0f;     // measured by the last move
  float m_fMaxSpeed = 0.0f;
  float m_fEndSpeed = 0.0f;       // wanted at the segment's end
  ZVec2 m_vEndDirection{0.0f, 0.0f};
  float m_fPauseMovementAtDistance = -1.0f;  // stop point, below 0 = none
  std::uint32_t m_Mask = 0;                  // bit 2 hurry
  std::uint32_t m_PathEndsInObstacle = 0;    // bit 0 ends in an obstacle, bit 2 route blocked
  ZVec2 m_vDisplacement{0.0f, 0.0f};         // avoidance correction (x, z)

 private:
  struct Target {
    ZVec3 position{0.0f, 0.0f, 0.0f};
    ZVec3 following{0.0f, 0.0f, 0.0f};
    float remaining = 0.0f;
    bool isLast = true;
    bool set = false;
  };

  std::int32_t m_nId;
  PF4::ZRecord* m_pRecord;
  ZBaseGeom* m_pOwner;
  ZVec3 m_vPosition{0.0f, 0.0f, 0.0f};
  ZVec3 m_vLegStart{0.0f, 0.0f, 0.0f};
  ZVec2 m_vFacing{0.0f, 1.0f};
  ZVec2 m_vLastMove{0.0f, 0.0f};
  Target m_Targets[2];
  float m_fRemainingAfterSegment = 0.0f;
  bool m_bPassedTarget = false;  // moved on from target 0 to target 1 since the last SetTarget(0)
};

}  // namespace vq
