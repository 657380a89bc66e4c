// The demo's player firing from recorded input: a loaded pistol laid beside the wrench on his
// course, taken with the pick-up key once he holds the wrench, fires at the left mouse button
// of the key file; the ammunition his weapons control shows goes down by the round fired.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/system/modules/ZRenderCameras.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/DemoScenePackage.h"
#include "tools/vqtool/render/VqHeadlessRender.h"
#include "tools/vqtool/scene/VqSceneKeys.h"
#include "tools/vqtool/scene/VqSceneSession.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {
namespace {

// The demo's keys up to the wrench, then the pick-up key again for the pistol.
constexpr const char* kRunToThePistol =
    "4 down down\n6 down up\n8 up down\n10 up up\n12 return down\n14 return up\n"
    "20 lctrl down\n45 w down\n93 lctrl up\n97 d down\n107 d up\n111 a down\n121 a up\n"
    "125 lshift down\n150 lshift up\n150 w up\n385 space down\n388 space up\n440 space down\n443 space up\n";
constexpr const char* kFire = "520 mb1 down\n560 mb1 up\n";

class DemoPlayerShotTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(FinaliseSceneClassRegistries()); }
  void TearDown() override {
    session.reset();
    renderer.reset();
    GetRenderCameras().Clear();
    CGlobalCom::Global().Clear();
  }
  // Loads the demo with the pistol beside the wrench and plays `keys` into 300 frames of 1/30 s.
  void Play(const std::string& keys) {
    std::string error;
    renderer = std::make_unique<tool::VqHeadlessRender>();
    ASSERT_TRUE(renderer->Open("null", 320, 240, error)) << error;
    session = std::make_unique<tool::VqSceneSession>();
    std::unique_ptr<tool::VqSceneKeys> played = tool::VqSceneKeys::Load(dir.Write("run.keys", keys), error);
    ASSERT_NE(played, nullptr) << error;
    session->PlayKeys(std::move(played));
    ASSERT_TRUE(session->Load("SCENES/Demo.zip", test::DemoScenePackageFiles(test::AddPistolBesideTheWrench), error)) << error;
    renderer->StartViews();
    player = dynamic_cast<ZVelmor3*>(session->FindGeom("Player/Body"));
    ASSERT_NE(player, nullptr);
    for (int frame = 0; frame < 300; ++frame) session->Tick(renderer->Sys(), 1);
  }

  test::TempDir dir;
  std::unique_ptr<tool::VqHeadlessRender> renderer;  // made before the session, gone after it
  std::unique_ptr<tool::VqSceneSession> session;
  ZVelmor3* player = nullptr;
};

TEST_F(DemoPlayerShotTest, TheLeftButtonFiresThePistolHeTookAndTheAmmunitionGoesDown) {
  for (const bool fire : {false, true}) {
    SCOPED_TRACE(fire ? "fire pressed" : "no fire");
    Play(std::string(kRunToThePistol) + (fire ? kFire : ""));
    ASSERT_FALSE(HasFailure());
    ZItemWeapon* pistol = player->GetRightHandWeapon();
    ASSERT_NE(pistol, nullptr) << "the pick-up key took no pistol";
    EXPECT_EQ(pistol->GetRoundsInClip(), fire ? 5u : 6u);
    EXPECT_EQ(player->m_iProjectilesInMagazine, fire ? 5 : 6);
    EXPECT_EQ(player->m_ttLastAttackTime != 0, fire);
    TearDown();
  }
}

}  // namespace
}  // namespace vq
