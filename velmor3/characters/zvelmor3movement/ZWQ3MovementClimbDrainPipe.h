// ZWQ3MovementClimbDrainPipe (movement id 18): climbing a drain pipe (guide kind 7),
// continuously: he moves only on frames with input. A pipe is mounted from below, or from a
// roof when its guide is flagged mountable from above ("/Climb/RoofToPipe"). At the top he
// leaves onto the roof when the guide allows it ("/Climb/PipeToRoof"), else onto a ledge found
// 215 units above him ("/Climb/PipeToLedge"); with neither he cannot leave at the top and stays
// below the top exit distance. Leaning right or left onto a ledge beside him (70 units aside)
// hands him over to that ledge ("/Climb/PipeToLedge_Right" / "_Left"). At the bottom he leaves
// only where the guide allows it.
//
// Guide values: reach 80, top exit distance 112; a pipe is usable only from no more than 35
// units behind its face.
#pragma once

#include <cstdint>

#include "engine/geomsextend/player/ZMovementAnim.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementClimbVerticalLine.h"

namespace vq {

class ZWQ3MovementClimbDrainPipe : public ZWQ3MovementClimbVerticalLine {
 public:
  static constexpr int kMovementId = 18;
  static constexpr const char* kClimbAnimation = "/Climb/PipeUp";
  static constexpr const char* kToLedgeRightAnimation = "/Climb/PipeToLedge_Right";
  static constexpr const char* kToLedgeLeftAnimation = "/Climb/PipeToLedge_Left";
  static constexpr const char* kToRoofAnimation = "/Climb/PipeToRoof";
  static constexpr const char* kToLedgeAnimation = "/Climb/PipeToLedge";
  static constexpr const char* kLeanAnimation = "/Climb/PipeLean";
  static constexpr const char* kFallAnimation = "/Climb/PipeToFall";
  static constexpr const char* kMountAnimation = "/Climb/PipeMount";
  static constexpr const char* kRoofMountAnimation = "/Climb/RoofToPipe";
  // The roof mount starts 25 above the top and 15 out of the face; its play flags.
  static constexpr float kRoofMountRise = 25.0f;
  static constexpr float kRoofMountOut = 15.0f;
  static constexpr std::uint32_t kRoofMountPlayFlags = 0x1001;
  // A ledge beside him: 70 units aside, found within 60.
  static constexpr float kSideLedgeOffset = 70.0f;
  static constexpr float kSideLedgeReach = 60.0f;
  // A ledge above: 215 units over him, found within 50.
  static constexpr float kTopLedgeRise = 215.0f;
  static constexpr float kTopLedgeReach = 50.0f;
  // Usable from no more than this far behind the face.
  static constexpr float kBehindLimit = -35.0f;

  explicit ZWQ3MovementClimbDrainPipe(ZVelmor3* player);

  void OnInit() override;
  void ResolveAnimationIds() override;
  void Enter() override;
  void Leave() override;
  std::uint32_t Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                     ZVec3& velocity) override;
  float SelectAnimation(const Animation::Header*& animation, const ZMat3& rotation, const ZVec3& position,
                        const ZMat3& newRotation, const ZVec3& newPosition, std::uint32_t& flags) override;

  void UpdateTopMount(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                      ZVec3& velocity) override;
  bool BeginTopMount(ZWQ3VelmorMovementGuide& guide, const ZMat3& rotation, const ZVec3& position) override;
  float GetGuideReach() const override { return 80.0f; }
  float GetTopExitDistance() const override { return 112.0f; }
  bool IsGuideUsable(const ZWQ3VelmorMovementGuide& guide, const ZVec3& feet) const override;
  const Animation::Header* GetDismountAnimation() const override { return m_bLedgeExit ? m_pToLedge : m_pToRoof; }
  const Animation::Header* GetMountAnimation() const override { return m_pMount; }
  const Animation::Header* GetLeanAnimation() const override { return m_pLean; }
  const Animation::Header* GetFallAnimation() const override { return m_pToFall; }
  bool CanLeaveAtBottom(const ZWQ3VelmorMovementGuide& guide) override;
  bool CanLeaveAtTop(const ZWQ3VelmorMovementGuide& guide, const ZVec3& position) override;

  bool HasLedgeExit() const { return m_bLedgeExit; }

 private:
  // Leaning aside: true when the step ends here (a ledge took him over, or another guide
  // lies there).
  bool LeanAside(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition);

  bool m_bLedgeExit = false;  // the top exit leads onto a ledge
  ZMovementAnim m_ClimbEntry;
  const Animation::Header* m_pToLedgeRight = nullptr;
  const Animation::Header* m_pToLedgeLeft = nullptr;
  const Animation::Header* m_pToRoof = nullptr;
  const Animation::Header* m_pToLedge = nullptr;
  const Animation::Header* m_pLean = nullptr;
  const Animation::Header* m_pToFall = nullptr;
  const Animation::Header* m_pMount = nullptr;
  const Animation::Header* m_pRoofMount = nullptr;
};

}  // namespace vq
