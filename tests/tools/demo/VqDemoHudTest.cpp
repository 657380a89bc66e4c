// The demo's HUD stand-in, played with the game's own data object as the game plays it: the
// player takes a loaded pistol laid beside the wrench with his pick-up key (the HUD has no
// menus, so his own keys still pick up) and fires it three times; the ammunition the HUD shows,
// as its log says, goes down by one round a shot.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/geomsextend/items/ZItemWeapon.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/DemoScenePackage.h"
#include "tests/tools/demo/DemoRunTest.h"
#include "tools/vqtool/render/VqHeadlessRender.h"
#include "tools/vqtool/scene/VqSceneKeys.h"
#include "tools/vqtool/scene/VqSceneSession.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {
namespace {

// The demo's keys up to the wrench, the pick-up key again for the pistol, then three shots.
constexpr const char* kRunAndFireThrice =
    "4 down down\n6 down up\n8 up down\n10 up up\n12 return down\n14 return up\n"
    "20 lctrl down\n45 w down\n93 lctrl up\n97 d down\n107 d up\n111 a down\n121 a up\n"
    "125 lshift down\n150 lshift up\n150 w up\n385 space down\n388 space up\n440 space down\n443 space up\n"
    "520 mb1 down\n530 mb1 up\n560 mb1 down\n570 mb1 up\n600 mb1 down\n610 mb1 up\n";
constexpr int kHudRunFrames = 660;  // of 1/30 s

class DemoHudTest : public test::DemoRunTest {
 protected:
  test::TempDir dir;
};

TEST_F(DemoHudTest, TheHudShowsTheAmmunitionGoingDownShotByShot) {
  test::ScopedLogCapture log;
  std::string error;
  renderer = std::make_unique<tool::VqHeadlessRender>();
  ASSERT_TRUE(renderer->Open("null", 320, 240, error)) << error;
  session = std::make_unique<tool::VqSceneSession>();
  std::unique_ptr<tool::VqSceneKeys> keys = tool::VqSceneKeys::Load(dir.Write("hud.keys", kRunAndFireThrice), error);
  ASSERT_NE(keys, nullptr) << error;
  session->PlayKeys(std::move(keys));
  LinkGameData();
  session->UseGamesData();
  ASSERT_TRUE(session->Load("SCENES/Demo.zip", test::DemoScenePackageFiles(test::AddPistolBesideTheWrench), error)) << error;
  ZWQ3GameData* data = ZWQ3GameData::Get();
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->m_pOSD, nullptr) << "the demo has no HUD";
  renderer->StartViews();
  auto* player = dynamic_cast<ZVelmor3*>(session->FindGeom("Player/Body"));
  ASSERT_NE(player, nullptr);
  for (int frame = 0; frame < kHudRunFrames; ++frame) session->Tick(renderer->Sys(), 1);

  ZItemWeapon* pistol = player->GetRightHandWeapon();
  ASSERT_NE(pistol, nullptr) << "the pick-up key took no pistol";
  EXPECT_EQ(pistol->GetRoundsInClip(), 3u);
  // The pairs the HUD showed, in turn: the loaded pistol's six rounds, then one less a shot,
  // the clips he carries unchanged.
  std::vector<int> magazines;
  int clips = -1;
  for (const std::string& line : log.Lines()) {
    int magazine = 0, carried = 0;
    const std::size_t at = line.find("HUD: ammunition ");
    if (at == std::string::npos || std::sscanf(line.c_str() + at, "HUD: ammunition %d/%d", &magazine, &carried) != 2)
      continue;
    magazines.push_back(magazine);
    if (clips == -1) clips = carried;
    EXPECT_EQ(carried, clips) << line;
  }
  EXPECT_EQ(magazines, (std::vector<int>{6, 5, 4, 3}));
  EXPECT_EQ(data->m_pOSD->GetAmmoMagazine(), 3);
}

}  // namespace
}  // namespace vq
