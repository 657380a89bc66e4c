// ZVelmorActionClimbHatch (id 0x10000014): the player climbs up through an elevator car's roof
// hatch. He is set below the hatch facing the roomiest of the four directions, the positional
// camera watches the hatch from the hatch's camera geom (or from a corner of the car), his
// controls and movement are held and the climb plays. The elevator pauses while he climbs: for
// the whole climb when it stood still, else only for the first frames.
//
// The climb ends when its animation has played out.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZMat.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZGEOM;

class ZVelmorActionClimbHatch : public ZVelmorAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000014;
  static constexpr const char* kAnimation = "/Climb/Wall230_Up";
  static constexpr float kProbeRaise = 30.0f;
  static constexpr float kProbeLength = 500.0f;
  static constexpr float kNothingHit = 1e38f;
  static constexpr float kCornerInset = 30.0f;
  static constexpr float kCornerRaise = 100.0f;
  // He starts this far below the hatch, this far back against his facing.
  static constexpr float kClimbDrop = 230.0f;
  static constexpr float kClimbBack = 10.0f;
  // A moving elevator pauses for this many frames of the climb.
  static constexpr std::uint8_t kPauseFrames = 3;
  static constexpr std::uint8_t kDone = 255;

  // Asks the hatch's group for its camera geom ("GetHatchCameraGeom").
  ZVelmorActionClimbHatch(ZVelmor3* player, ZGEOMREF hatch, const Animation::Header* animation);

  // The hatch must exist (false otherwise, with a log line).
  bool Begin() override;
  bool Update() override;
  // Done when the climb's channel ended.
  bool OnAnimationEnded(Animation::ActiveAnimation* channel) override;
  void OnEnd() override;
  const char* GetName() const override { return "ZVelmorActionClimbHatch"; }

  // The facing (the free direction of the four probes from the hatch, the earliest of equals:
  // +x, -x, +z, -z) and the camera's offset from the hatch. False when the hatch is gone.
  bool FindClimbTransform(ZMat3& rotation, ZVec3& cameraOffset) const;

  ZGEOMREF m_rHatch = 0;
  const Animation::Header* m_pAnimation = nullptr;
  ZVec3 m_vCameraOffset{0.0f, 0.0f, 0.0f};
  ZGEOMREF m_rHatchCamera = 0;
  std::uint8_t m_nFrames = 0;
  std::uint8_t m_bElevatorStill = 0;
  ZGEOMREF m_rPausedElevator = 0;  // the car paused as the climb began

 private:
  bool m_bBegun = false;
  bool m_bCameraPushed = false;
};

// The climb the player's last start asked for (hatch, animation); null when the pool is full.
ZLnkAction* MakeClimbHatchAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorActionClimbHatch) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
