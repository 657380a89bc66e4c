// ZMovementGuide (movement id 5): moving along a guide, a spline shape of the level's guide
// list ("T1GuideList"): along a ledge or beam, or up and down a ladder (a guide within about
// 25 degrees of vertical). The mode takes a guide when the player comes within 50 units of
// one of its ends (measured from a point 105 units above the feet) heading toward it, follows
// the curve at 3 units a tick (5 running), turns the body along it by at most 10 degrees a
// frame and leaves the guide at either end. It moves on top of the move mode's input: the
// move mode picks the entry, the guide the direction.
//
// Every search is bounded: the guides of the list by its child count, the nearest point of an
// end's span by a fixed number of samples and halvings.
#pragma once

#include <cstdint>

#include "engine/geomsextend/player/ZMovementAnim.h"
#include "engine/geomsextend/player/ZMovementBaseMove.h"

namespace vq {

class ZGEOM;
class ZSHAPE;

class ZMovementGuide : public ZMovementBaseMove {
 public:
  static constexpr float kHandHeight = 105.0f;    // the guide runs this far above the feet
  static constexpr float kReach = 50.0f;          // how near an end must be to be taken
  static constexpr float kLateralShrink = 2.0f;   // the sideways offset fades by this a frame
  static constexpr float kMaxTurn = 0.17453294f;  // 10 degrees a frame
  static constexpr float kVerticalTangent = 0.9f;

  ZMovementGuide(ZMovementPlayer* player, int movementId) : ZMovementBaseMove(player, movementId) {}

  // The guide list: the level's "T1GuideList" (none: guides are off).
  void OnInit() override;
  void ResolveAnimationIds() override;
  // Off the guide; the player's on-guide flag clears.
  bool Reset(bool force) override;
  bool IsActive(const ZMat3& rotation, const ZVec3& position, const ZVec3& desired) override;
  void Enter() override;
  void GetMovementInput(const ZMat3& rotation, const ZVec3& position, ZVec3& step, ZVec3& turn) override;
  std::uint32_t Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                     ZVec3& velocity) override;
  float SelectAnimation(const Animation::Header*& animation, const ZMat3& rotation, const ZVec3& position,
                        const ZMat3& newRotation, const ZVec3& newPosition, std::uint32_t& flags) override;
  bool SuppressesUpperBody() const override { return true; }
  bool ReservedB() const override { return true; }

  // The step along the current guide: `newPosition` onto the curve |step| further, the body
  // turned along it, the guide left past either end.
  void StepAlongGuide(const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition, const ZVec3& step);

  void SetGuideList(ZGEOM* list) { m_pGuideList = list; }
  const ZSHAPE* GetGuide() const { return m_pGuide; }
  float GetGuideParameter() const { return m_fT; }
  bool IsOnVerticalGuide() const { return m_bVertical; }
  bool IsReversed() const { return m_bReversed; }
  const ZVec3& GetGuideDirection() const { return m_vDirection; }
  const ZVec3& GetLateralOffset() const { return m_vLateral; }
  const ZVec3& GetLadderPoint() const { return m_vLadderPoint; }

 private:
  float m_fT = 0.0f;              // 0..1 along the current guide
  ZSHAPE* m_pGuide = nullptr;     // the current guide; null when none
  ZGEOM* m_pGuideList = nullptr;  // the level's guide list
  ZVec3 m_vLadderPoint{0.0f, 0.0f, 0.0f};
  ZVec3 m_vLateral{0.0f, 0.0f, 0.0f};  // from the curve to the player, fading
  ZMovementAnim m_ClimbLadder;
  float m_fUnused = -1.0f;
  bool m_bVertical = false;              // on a vertical guide (a ladder)
  bool m_bTurning = false;               // turning round along the guide
  ZVec3 m_vDirection{0.0f, 0.0f, 1.0f};  // G: the way along the guide, unit
  bool m_bSideStepLeft = false;          // taken with a left side step
  bool m_bSideStepRight = false;         // taken with a right side step
  bool m_bReserved = false;
  bool m_bReversed = false;
};

}  // namespace vq
