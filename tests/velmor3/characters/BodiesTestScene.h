// The scene of the body-disposal and human-shield tests: the player (whose movement input the
// test sets) on the floor, the game data with a HUD, a picture-in-picture camera and a mission
// controller that records what it hears, a game camera in the follow view, and guards who share
// the player's animation set: the disposal animations, the grab and the human-shield walk (each
// walking entry moving its own distance a cycle, so its speed tells which one is chosen), the
// body take-ups (one with its reach and grip events, the others lacking them) and the drag walk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/camera/ZWQ3CameraEventCameraClass.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {

class BodiesLevelControl final : public ZWQ3LevelControl {
 public:
  void CountAccidentKill(ZGEOM*, bool counted) override { heard.push_back(counted ? "accident counted" : "accident"); }
  void OnBodyDropped(ZGEOM*, std::int32_t variant) override { heard.push_back("dropped " + std::to_string(variant)); }
  void OnHumanShieldTaken(ZGEOM*) override { heard.push_back("hostage"); }
  std::vector<std::string> heard;
};

class BodiesTestScene : public PlayerTestScene {
 protected:
  // Frames of the disposal animations; the grab, knock-out and reload parts have 10, a walking
  // cycle 25.
  static constexpr int kThrowFrames = 20;
  BodiesTestScene();
  ~BodiesTestScene() override;

  // The player "Body" in "Hero" with his feet at `feet`, animations resolved, the game camera
  // in the follow view his.
  ZVelmor3* MakePlayer(const ZVec3& feet = ZVec3{0.0f, 0.0f, 0.0f});
  // A living guard on the player's skeleton and animation set.
  ZWQ3Actor* MakeGuard(const char* name, const ZVec3& at);
  // The movement input of a frame: state flags and desired direction (world).
  void SetInput(ZVelmor3* player, std::uint32_t flags, const ZVec3& direction) const;
  // Frames (of 1/25 s) while `running` holds, at most `limit`; the frames run.
  template <class Pred>
  int RunWhile(ZVelmor3* player, Pred running, int limit = 100) {
    int frames = 0;
    while (running() && frames < limit) {
      Frame(player, 1.0f / 25.0f);
      ++frames;
    }
    return frames;
  }
  // The follow view's distance the camera eases toward.
  float FollowDistance() const;

  ZWQ3GameData gameData;
  ZOSD osd;
  ZWQ3CameraEventCameraClass* pip = nullptr;  // the level's event camera
  BodiesLevelControl levelControl;
  ZWQ3Camera* camera = nullptr;

 private:
  ZGameData* m_pPrevious = nullptr;
};

}  // namespace vq::test
