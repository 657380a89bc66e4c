// The camera modes' test scene: the player's test scene with a player whose movement id and
// frame time the test chooses (no controls of his own), registered with the game's game data
// (HUD, GUI), and the game camera started on a camera geom, its stack (1, 0, 0, 0, 0).
#pragma once

#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/gui/ZGui.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {

class CameraModesTestVelmor3 final : public ZVelmor3 {
  VQ_GEOM_CLASS(CameraModesTestVelmor3)
 public:
  static constexpr std::int32_t kClassConstant = 0x7E20A0C6;
  void UpdateControls() override {}
  std::int32_t GetMovementModeId() const override { return movementId; }
  float GetEngineFrameTime() const override { return frameSeconds; }
  std::int32_t movementId = 0;
  float frameSeconds = 1.0f / 30.0f;
};

class CameraModeScene : public PlayerTestScene {
 protected:
  CameraModeScene();
  ~CameraModeScene() override;

  // The player at `feet` (facing -z), the game camera at (0, 160, -300) looking along +z.
  void Make(const ZVec3& feet = {0.0f, 0.0f, 0.0f});
  // The clock on by `seconds`.
  void Advance(float seconds) { scene->now += EngineTicks(seconds * 1024.0f + 0.5f); }
  ZVec3 PlayerOrigin() const;

  ZWQ3GameData gameData;
  ZOSD hud;
  ZGui gui;
  CameraModesTestVelmor3* player = nullptr;
  ZWQ3Camera* camera = nullptr;

 private:
  ZGameData* m_pPreviousData = nullptr;
};

}  // namespace vq::test
