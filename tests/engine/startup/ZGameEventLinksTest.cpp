// The game's links and the player's camera: the mode, pushes and pops go to the game data's
// player camera; without a game data or a camera the mode is -1 (so a cut sequence pushes
// nothing) and pushes and pops change nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/startup/ZGameEventLinks.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"

namespace vq {
namespace {

// A mode stack that records what reached it.
class StackCamera final : public IGamePlayerCamera {
 public:
  std::int32_t GetPlayerCameraMode() const override { return modes.empty() ? 0 : modes.back(); }
  void PushPlayerCameraMode(std::int32_t mode) override { modes.push_back(mode); }
  void PopPlayerCameraMode(std::int32_t mode) override {
    pops.push_back(mode);
    if (!modes.empty()) modes.pop_back();
  }
  std::vector<std::int32_t> modes{1};
  std::vector<std::int32_t> pops;
};

class GameEventLinksTest : public ::testing::Test {
 protected:
  GameEventLinksTest() : m_pPrevious(g_pGameData) {}
  ~GameEventLinksTest() override { g_pGameData = m_pPrevious; }

 private:
  ZGameData* m_pPrevious;
};

TEST_F(GameEventLinksTest, ThePlayerCameraModesGoToTheGameDatasPlayerCamera) {
  ZGameEventLinks links;
  ASSERT_EQ(FindEventGameLinks(), &links);
  g_pGameData = nullptr;
  EXPECT_EQ(links.GetPlayerCameraMode(), -1);
  links.PushPlayerCameraMode(1);
  links.PopPlayerCameraMode();

  ZGameData data;
  g_pGameData = &data;
  EXPECT_EQ(links.GetPlayerCameraMode(), -1) << "a game data without a player camera";

  StackCamera camera;
  data.SetPlayerCamera(&camera);
  EXPECT_EQ(links.GetPlayerCameraMode(), 1);
  links.PushPlayerCameraMode(5);
  EXPECT_EQ(camera.modes, (std::vector<std::int32_t>{1, 5}));
  EXPECT_EQ(links.GetPlayerCameraMode(), 5);
  links.PopPlayerCameraMode();
  EXPECT_EQ(camera.modes, (std::vector<std::int32_t>{1}));
  EXPECT_EQ(camera.pops, (std::vector<std::int32_t>{0})) << "the links pop whatever is on top";

  StackCamera other;
  data.ClearPlayerCamera(&other);
  EXPECT_EQ(data.GetPlayerCamera(), &camera) << "only the camera held clears itself";
  data.ClearPlayerCamera(&camera);
  EXPECT_EQ(links.GetPlayerCameraMode(), -1);
}

}  // namespace
}  // namespace vq
