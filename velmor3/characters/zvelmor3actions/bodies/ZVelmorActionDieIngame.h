// ZVelmorActionDieIngame (id 0x1000003E): the player's death in play, shown from the level's
// death-sequence cameras. The level's group "HeroDieSequenceIngame" carries two cameras
// ("Camera01_Box", "Camera02_Box"), what they look at ("CameraTarget01_Box",
// "CameraTarget02_Box") and the player's mark "Pos_Hero"; the group is moved so that the mark
// lies on the player.
//
// The player enters the cut-sequence state and the HUD goes off. Falling where he has no room
// (the slow death) plays only the first 35 frames of his death animation, stretched over its
// whole length; otherwise the whole animation plays, watched by the first camera, which gives
// way to the second once more than 80 frames (3.2 s) have passed. The death-sequence key
// ("EndDeathSequence") fails the mission at once; otherwise the group is switched off and the
// action ends once the animation reaches its end frame. However it ends, the cut-sequence
// state is left, the slow death turns the body into a ragdoll, the mission fails
// ("AllLevels/Interface/MissionFailed/VelmorDied") and the clock runs at its normal speed
// again (the near-death effect's hold on it is let go first).
//
// Refused at the start, with a log line: no death animation, or a level without the
// death-sequence group; the mission then fails at once.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZVelmorActionDieIngame : public ZVelmorAction {
 public:
  static constexpr std::int32_t kActionId = 0x1000003E;
  static constexpr const char* kDeathAnimation = "/Die/Die";
  static constexpr const char* kMissionFailed = "AllLevels/Interface/MissionFailed/VelmorDied";
  // The slow death's last frame, and the frames (at 25 a second) the first camera holds.
  static constexpr float kSlowEndFrame = 35.0f;
  static constexpr float kFirstCameraFrames = 80.0f;

  explicit ZVelmorActionDieIngame(ZVelmor3* player) : ZVelmorAction(kActionId, player) {}

  bool Begin() override;
  bool Update() override;
  void OnEnd() override;

  const Animation::Header* m_pDeathAnimation = nullptr;
  ZGEOMREF m_rSequence = 0;
  ZGEOMREF m_rCameras[2] = {0, 0};
  ZGEOMREF m_rTargets[2] = {0, 0};
  bool m_bSlow = false;
  float m_fEndFrame = 0.0f;
  std::int32_t m_nCameraSwitched = 0;
  float m_fStartTime = 0.0f;  // game seconds

 private:
  void FailMission();
  void ShowCamera(int which);
  float m_fLastFrame = 0.0f;  // the death animation's frame at the last update
  bool m_bInCutSequence = false;
  bool m_bFailed = false;
};

// The death the player's last start asked for (the slow flag in the start's flag), with his
// "/Die/Die"; null when the pool is full.
ZLnkAction* MakeDieIngameAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorActionDieIngame) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
