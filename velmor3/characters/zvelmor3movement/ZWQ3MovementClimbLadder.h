// ZWQ3MovementClimbLadder (movement id 17): climbing a ladder (guide kind 6), in rung-sized
// steps. Rungs lie 25 units apart; a mount from below lands an even number of rungs below the
// ladder's top (30 higher, the mount's own rise). A started step goes on without input to the
// next rest position of the climb cycle (phase about 0.33 and 0.68), where he hangs still
// unless the input is still held. Mounting from above walks him onto the ladder's top and 150
// units down it over two seconds; leaving at the top plays "/Climb/LadderLeave" and sets him on
// the floor above at its end.
//
// On the first frame after a mount from below the floor under the ladder becomes his contact
// geom. While he hangs still, the frame the GUI's menu mode ends shows the climb cycle once. Guide values: reach 80, mount rise 30.
#pragma once

#include <cstdint>

#include "engine/geomsextend/player/ZMovementAnim.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementClimbVerticalLine.h"

namespace vq {

class ZWQ3MovementClimbLadder : public ZWQ3MovementClimbVerticalLine {
 public:
  static constexpr int kMovementId = 17;
  static constexpr const char* kClimbAnimation = "/Climb/LadderClimb";
  static constexpr const char* kLeaveAnimation = "/Climb/LadderLeave";
  static constexpr const char* kMountAnimation = "/Climb/LadderMount";
  static constexpr const char* kIdleAnimation = "/Movement/Ambient/UB_Look_Left_Right";
  static constexpr const char* kLeanAnimation = "/Climb/LadderLean";
  static constexpr const char* kFallAnimation = "/Climb/LadderToFall";
  static constexpr float kRungSpacing = 25.0f;
  // The rest positions of the climb cycle.
  static constexpr float kFirstRest = 0.33f;
  static constexpr float kSecondRest = 0.68f;
  // Mounting from above: the walk onto the top takes this share of the mount, then he goes
  // this far down the ladder; the mount takes two seconds.
  static constexpr float kTopWalkShare = 0.3f;
  static constexpr float kTopMountDrop = 150.0f;
  static constexpr float kTopMountRate = 0.5f;
  // The floor probe under the ladder: out from its foot, down, and aside on a miss.
  static constexpr float kFloorProbeOut = 10.0f;
  static constexpr float kFloorProbeDepth = 40.0f;
  static constexpr float kFloorProbeAside = 3.0f;

  explicit ZWQ3MovementClimbLadder(ZVelmor3* player);

  // The rungs counted from the top to a mount point for a player `below` units under the top:
  // an even count, at least 0.
  static int MountRungs(float below);

  void OnInit() override;
  void ResolveAnimationIds() override;
  void Enter() override;
  std::uint32_t Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                     ZVec3& velocity) override;
  float SelectAnimation(const Animation::Header*& animation, const ZMat3& rotation, const ZVec3& position,
                        const ZMat3& newRotation, const ZVec3& newPosition, std::uint32_t& flags) override;

  void UpdateTopMount(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                      ZVec3& velocity) override;
  // The leave at the top ends with him on the top exit (the floor above, the stand-off beyond
  // the guide's top), wherever the leave animation's own way took him: short of the floor he
  // would hang in the air by the ladder and be taken onto it again.
  void UpdateDismount(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                      ZVec3& velocity) override;
  bool BeginBottomMount(ZWQ3VelmorMovementGuide& guide, const ZMat3& rotation, const ZVec3& position) override;
  float GetGuideReach() const override { return 80.0f; }
  float GetMountHeightOffset() const override { return 30.0f; }
  const Animation::Header* GetDismountAnimation() const override { return m_pLeave; }
  const Animation::Header* GetMountAnimation() const override { return m_pMount; }
  const Animation::Header* GetLeanAnimation() const override { return m_pLean; }
  const Animation::Header* GetFallAnimation() const override { return m_pToFall; }

 private:
  // The floor under the ladder's foot becomes his contact geom (none found: unchanged).
  void FindFloor(const ZWQ3VelmorMovementGuide& guide);
  // The climb stops at the cycle's next rest position (status back to 5).
  void StopAtRung();

  ZMovementAnim m_ClimbEntry;
  const Animation::Header* m_pLeave = nullptr;
  const Animation::Header* m_pMount = nullptr;
  const Animation::Header* m_pIdle = nullptr;
  const Animation::Header* m_pLean = nullptr;
  const Animation::Header* m_pToFall = nullptr;
  float m_fIdlePhase = 0.0f;
  std::int32_t m_nRungLatch = 0;  // the climb has passed its first rest position of the cycle
  bool m_bFirstFrame = false;
  bool m_bHudLatch = false;  // the GUI's menu mode (its flag 8) in the last idle frame
};

}  // namespace vq
