// ZWQ3MovementGuideClimb: the shared base of the short climbs that play one root-motion
// animation over a movement guide: onto a box or table (ZWQ3MovementClimbBox), over a low
// obstacle (ZWQ3MovementPassObstacle) and up or over a wall (ZWQ3MovementScaleWall).
//
// The activation test finds the guide, lets the climb choose its animation by the height to
// overcome and compute its target (the transform of his feet in the world where the bent root
// motion ends), and the frame count over which the root motion is bent there. Entering plays
// the animation (play flags 0x1001) and opens the root-motion window to the target; the state
// is current until the animation with that play id ends.
//
// Common start conditions: while running the answer is true. Otherwise he must be allowed to
// start a guided movement, must be moving (his velocity, kept as the last speed, has a
// horizontal part), must be neither reloading nor busy with an action, the nearest guide of the
// climb's kind must lie within its reach (facing within 45 degrees) and he must push toward it
// (cosine 0.7071068, the camera test included). The guide becomes the active one.
//
// Refused with a log line: a chosen animation the player's set lacks, a frame count that does
// not lie within the animation (1 to frame count - 1), an animation the body cannot play.
#pragma once

#include <cstdint>

#include "velmor3/background/guides/ZWQ3VelmorMovementGuide.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementBaseMove.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuideTools.h"

namespace vq {

class ZWQ3MovementGuideClimb : public ZWQ3MovementBaseMove, public ZWQ3MovementGuideTools {
 public:
  enum Status : std::int32_t { kIdle = 0, kRunning = 1 };
  // The play flags of the climb's animation: stops the body's other full-body animation and
  // reports its end.
  static constexpr std::uint32_t kClimbPlayFlags = 0x1001;
  // The push toward the guide, and the facing limit of the search (degrees).
  static constexpr float kApproachCos = 0.7071068f;
  static constexpr float kSearchAngle = 45.0f;
  static constexpr float kBoidWeight = 2.0f;

  ZWQ3MovementGuideClimb(ZVelmor3* player, int movementId);

  // The names of the climb's animations, resolved by ResolveAnimationIds (null: not in the set).
  virtual int GetAnimationCount() const = 0;
  virtual const char* GetAnimationName(int index) const = 0;

  void ResolveAnimationIds() override;
  bool IsActive(const ZMat3& rotation, const ZVec3& position, const ZVec3& desired) override;
  // Resumes dual wielding; agrees.
  bool Reset(bool force) override;
  void Enter() override;
  void Leave() override;
  // The animation's root motion, unhindered: the animation carries him over what he climbs.
  std::uint32_t Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                     ZVec3& velocity) override;
  void OnAnimationEnded(int channel) override;
  bool SuppressesUpperBody() const override { return true; }

  std::int32_t GetStatus() const { return m_eStatus; }
  bool IsRunning() const { return m_eStatus != kIdle; }
  const Animation::Header* GetChosenAnimation() const { return m_pChosen; }
  // The chosen animation's name; "" for none.
  const char* GetChosenAnimationName() const;
  const ZMat3& GetTargetRotation() const { return m_mTarget; }
  const ZVec3& GetTargetPosition() const { return m_vTarget; }
  float GetFrameCount() const { return m_fFrameCount; }
  std::int32_t GetPlayId() const { return m_iPlayId; }
  const Animation::Header* GetResolvedAnimation(int index) const;

 protected:
  // The guide kind the climb searches and its reach (units).
  virtual EWQ3GuideType GetGuideKind() const = 0;
  virtual float GetReach() const { return 51.0f; }
  // After the common conditions: the climb's own test, its animation (m_pChosen), target and
  // frame count from the guide, the point found on it, his feet and the desired direction.
  // False refuses (the guide is let go again).
  virtual bool Choose(ZWQ3VelmorMovementGuide& guide, const ZVec3& point, const ZVec3& feet,
                      const ZVec3& desired) = 0;
  // The climb's own entering and leaving steps beside the common ones.
  virtual void OnEnterClimb() {}
  virtual void OnLeaveClimb() {}

  // Whether the chosen animation (named `name`) is in his set; false with a log line.
  static bool CheckResolved(const Animation::Header* animation, const char* name);
  // Whether `frames` lies within the chosen animation (at least 1, at most its last frame);
  // false with a log line.
  bool CheckFrameSpan(float frames) const;
  // A rotation facing the flat direction `facing` (his forward is his local -z); false when
  // the direction has no horizontal part.
  static bool FacingRotation(ZMat3& out, const ZVec3& facing);
  // The feet of the player in the world.
  ZVec3 GetFeet() const;

  std::int32_t m_eStatus = kIdle;
  ZMat3 m_mTarget;
  ZVec3 m_vTarget{0.0f, 0.0f, 0.0f};
  float m_fFrameCount = 0.0f;
  const Animation::Header* m_pChosen = nullptr;
  std::int32_t m_iPlayId = 0;  // the climb's animation channel; 0 none
  ZGEOMREF m_rGuide = 0;       // the guide this climb made active; 0 none
  static constexpr int kMaxAnimations = 5;
  const Animation::Header* m_apAnimations[kMaxAnimations] = {};
};

}  // namespace vq
