// ZWQ3MovementJumpBalcony (movement id 23): the jump across the gap between two balconies that
// a movement guide of kind 8 marks. One animation, "/Hero_Generic/JumpBalcony", carries the
// jump; the state poses it at its own phase and follows its root motion there, so that he may
// still back out before the take-off point.
//
// Wanted while the active guide is a balcony guide. Otherwise he must be allowed to start a
// guided movement (running, he must be moving), be neither reloading nor busy, the nearest
// balcony guide must lie within 51 (facing within 45 degrees) and he must push toward it; the
// guide becomes the active one. The side he stands on chooses which of the guide's end points
// is the near one; both are taken 150 above the guide's points, and he will face across.
//
// Each step: he pushes across (within 45 degrees of the way from the near to the far point);
// the phase rises by frame time x 25 / (frame count - 1) while he does or once past the
// take-off point, and falls otherwise (he backs out). Before the take-off point, pushing, he
// turns toward the facing across. At the camera point the camera switches to a positional view
// at the far landing point (pulled 10 back before anything between) aimed at him; from half
// way it stands at the near point instead. When the phase leaves [0, 1) it is clamped and the
// jump ends: the guide is let go. The take-off and camera points are the span between the
// animation's events of keys 1 and 5 over its last frame; an animation without such a span
// within it, or missing, refuses the jump with a log line.
//
// A jump begun in first person pushes the follow view and gives first person back when it
// ends. The HUD's traversal flag is on while he jumps.
#pragma once

#include <cstdint>

#include "velmor3/characters/zvelmor3movement/ZWQ3MovementBaseMove.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuideTools.h"

namespace vq {

class ZWQ3MovementJumpBalcony : public ZWQ3MovementBaseMove, public ZWQ3MovementGuideTools {
 public:
  static constexpr int kMovementId = 23;
  static constexpr const char* kJumpAnimation = "/Hero_Generic/JumpBalcony";
  static constexpr float kReach = 51.0f;
  static constexpr float kSearchAngle = 45.0f;
  static constexpr float kApproachCos = 0.7071068f;
  static constexpr float kAcrossCos = 0.7071068f;
  static constexpr float kPointRise = 150.0f;
  static constexpr float kCameraPullBack = 10.0f;
  static constexpr float kHalfWay = 0.5f;
  static constexpr float kBoidWeight = 2.0f;
  // The line tests of the camera points: collision classes 0 to 6.
  static constexpr std::uint32_t kLastCameraClass = 6;

  explicit ZWQ3MovementJumpBalcony(ZVelmor3* player);

  void ResolveAnimationIds() override;
  bool IsActive(const ZMat3& rotation, const ZVec3& position, const ZVec3& desired) override;
  // Resumes dual wielding; agrees.
  bool Reset(bool force) override;
  void Enter() override;
  void Leave() override;
  std::uint32_t Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                     ZVec3& velocity) override;
  float SelectAnimation(const Animation::Header*& animation, const ZMat3& rotation, const ZVec3& position,
                        const ZMat3& newRotation, const ZVec3& newPosition, std::uint32_t& flags) override;
  bool SuppressesUpperBody() const override { return true; }

  float GetTakeOffPoint() const { return m_fTakeOff; }
  float GetCameraPoint() const { return m_fCameraPoint; }
  std::int32_t GetCameraStep() const { return m_nCameraStep; }
  bool IsMovingForward() const { return m_bMovingForward; }
  const ZVec3& GetNearPoint() const { return m_vNear; }
  const ZVec3& GetFarPoint() const { return m_vFar; }
  const ZMat3& GetTargetRotation() const { return m_mTarget; }

 private:
  void SetTraversal(bool on);
  // `point` pulled back `kCameraPullBack` before the first thing the line from his centre to it
  // meets; the point itself when nothing is met.
  ZVec3 ClearCameraPoint(const ZVec3& point) const;
  // Whether the player pushes across the gap.
  bool PushesAcross() const;

  const Animation::Header* m_pJump = nullptr;
  float m_fTakeOff = 0.0f;
  float m_fCameraPoint = 0.0f;
  ZMat3 m_mTarget;
  ZVec3 m_vNear{0.0f, 0.0f, 0.0f};
  ZVec3 m_vFar{0.0f, 0.0f, 0.0f};
  bool m_bMovingForward = false;
  std::int32_t m_nCameraStep = 0;  // 0 before the switch, 1 the view pushed, 2 moved to the near point
  bool m_bFirstPersonAtStart = false;
  ZGEOMREF m_rGuide = 0;  // the guide this jump made active; 0 none
};

}  // namespace vq
