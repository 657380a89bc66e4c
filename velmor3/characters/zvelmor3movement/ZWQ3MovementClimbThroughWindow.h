// ZWQ3MovementClimbThroughWindow (movement id 14): the player climbs through a window that a
// movement guide of kind 4 marks (its box is the opening: the bottom is the sill, the frame's z
// axis goes through it). First he is aligned with the window's approach point on his side,
// then the climbing animation carries him through on its root motion; reached from a ledge he
// first turns round from the wall.
//
// Statuses (m_eStatus, saved): 0 idle, 1 aligning, 2 turning round from a ledge, 3 climbing.
//
// Wanted while a climb runs. Otherwise he must be allowed to start a guided movement, be
// neither reloading nor busy and (unless he hangs from a ledge, id 11) be moving; the nearest
// window guide within 70 is taken, and he must move into it (within 55 degrees of its axis
// turned toward his side). From a ledge he must hang within the window's half width + 15 of its
// middle.
//
// The animation: a sill at most 30 above his feet takes "/Climb/Window_Low" with the approach
// point 40 from the window's plane. Otherwise "/Climb/WindowIn" from the approach point 20 out
// of the opening; a window wider than 100 is entered off its middle: a line along the sill (30
// up, from the middle to half width + 15 toward his side, collision classes 0 to 127) that
// meets nothing (an opening without a sill to climb), or a player within 20 of the middle,
// takes "/Climb/PassObstacle_100_Right_Walk" from 20 further out; else the approach point moves
// 20 toward his side and on the negative half the climb plays mirrored (he is marked as coming
// from the window's other side). From a ledge "/Climb/WindowIn_180" turns him round first.
//
// While he climbs the camera looks from 175 beyond the window on the far side, 50 up, at the
// window raised by 50; the HUD's traversal flag is on; his hold pose is 0 with a suitcase, 2
// mirrored, else 1. Leaving lets the movement block go and, when a ledge guide lies within 50,
// makes it the active guide and marks him arrived from a window for the ledge to take over.
#pragma once

#include <cstdint>

#include "velmor3/characters/zvelmor3movement/ZWQ3MovementBaseMove.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuideTools.h"

namespace vq {

class ZWQ3VelmorMovementGuide;

class ZWQ3MovementClimbThroughWindow : public ZWQ3MovementBaseMove, public ZWQ3MovementGuideTools {
 public:
  static constexpr int kMovementId = 14;
  static constexpr std::int32_t kLedgeId = 11;
  enum Status : std::int32_t { kIdle = 0, kAligning = 1, kTurning = 2, kClimbing = 3 };
  enum Anim : int { kWindowIn, kPassThrough, kWindowLow, kWindowIn180, kAnimCount };
  static const char* const kAnimations[kAnimCount];
  static constexpr float kReach = 70.0f;
  static constexpr float kSearchAngle = 180.0f;
  static constexpr float kMoveCos = 0.57357645f;  // 55 degrees
  static constexpr float kLedgeMargin = 15.0f;
  static constexpr float kLowSill = 30.0f;
  static constexpr float kLowOut = 40.0f;
  static constexpr float kOut = 20.0f;
  static constexpr float kWideHalf = 50.0f;
  static constexpr float kSillProbeHeight = 30.0f;
  static constexpr float kNearMiddle = 20.0f;
  static constexpr float kShift = 20.0f;
  static constexpr float kCameraBeyond = 175.0f;
  static constexpr float kCameraRise = 50.0f;
  static constexpr float kAlignRate = 8.0f;
  static constexpr float kMaxTurn = 3.1415906f;  // 179.99988 degrees
  static constexpr float kLedgeReach = 50.0f;
  static constexpr std::uint32_t kPlayFlags = 0x1001;
  static constexpr std::uint32_t kMirroredPlayFlags = 0x9001;
  static constexpr std::uint32_t kLastSillClass = 127;
  static constexpr float kBoidWeight = 2.0f;

  explicit ZWQ3MovementClimbThroughWindow(ZVelmor3* player);

  void ResolveAnimationIds() override;
  bool IsActive(const ZMat3& rotation, const ZVec3& position, const ZVec3& desired) override;
  // Resumes dual wielding, clears the side flag, his hold pose and the traversal flag; agrees.
  bool Reset(bool force) override;
  void Enter() override;
  void Leave() override;
  std::uint32_t Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                     ZVec3& velocity) override;
  float SelectAnimation(const Animation::Header*& animation, const ZMat3& rotation, const ZVec3& position,
                        const ZMat3& newRotation, const ZVec3& newPosition, std::uint32_t& flags) override;
  void OnAnimationEnded(int channel) override;
  bool SuppressesUpperBody() const override { return true; }
  void Serialize(ISerializerStream* stream) override;

  std::int32_t GetStatus() const { return m_eStatus; }
  const Animation::Header* GetChosenAnimation() const { return m_pChosen; }
  const char* GetChosenAnimationName() const;
  bool IsMirrored() const { return m_bMirrored; }
  bool IsFromLedge() const { return m_bFromLedge; }
  const ZVec3& GetTargetFeet() const { return m_vTarget; }
  const ZMat3& GetTargetRotation() const { return m_mTarget; }

 private:
  // The animation, approach point (feet, world) and mirroring for a player whose feet are at
  // `feet` on side `side` (+1 or -1 of the guide's z) of `guide`; false (with a log line) when
  // the animation is not in his set.
  bool ChooseClimb(const ZWQ3VelmorMovementGuide& guide, const ZVec3& feet, float side);
  void SetTraversal(bool on);
  void ReleaseBlock();

  std::int32_t m_eStatus = kIdle;
  const Animation::Header* m_apAnimations[kAnimCount] = {};
  const Animation::Header* m_pChosen = nullptr;
  std::int32_t m_iPlayId = 0;
  ZMat3 m_mStart;
  ZVec3 m_vStart{0.0f, 0.0f, 0.0f};  // feet
  ZMat3 m_mTarget;
  ZVec3 m_vTarget{0.0f, 0.0f, 0.0f};  // feet
  float m_fAlign = 0.0f;              // 0 to 1 while aligning
  bool m_bMirrored = false;           // the side flag: he enters from the window's other side
  bool m_bFromLedge = false;
  bool m_bBlockPushed = false;
  bool m_bCameraPushed = false;
  ZGEOMREF m_rGuide = 0;  // the window this climb made active; 0 none
};

}  // namespace vq
