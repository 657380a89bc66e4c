// The demo's rifle run from recorded input (reference/rifle.keys), played with the game's own
// data object as the game plays it: the player takes the flight case before his start into his
// left hand, chooses it and unpacks it on the floor (the use confirmed by the game's GUI
// stand-in), the rifle coming into his right hand; its scope shows the overlay with its distance
// read-out, and his shot through it is ridden by the bullet camera until the bullet stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZRenderCameras.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/demo/DemoRunTest.h"
#include "tools/vqtool/render/VqHeadlessRender.h"
#include "tools/vqtool/scene/VqSceneKeys.h"
#include "tools/vqtool/scene/VqSceneSession.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3OverlayCameraClass.h"
#include "velmor3/camera/ZWQ3ScopeNumberDisplay.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {
namespace {

// The steps of the run, in the order the log must give them.
const char* const kSteps[] = {
    "Player: opens the rifle case on the floor once the use is confirmed",
    "Player: unpacks the rifle from its flight case",
    "Player: sets the flight case down",
    "Player: takes the rifle out of its flight case into his right hand",
    "Player: the flight case is unpacked",
    "Camera: the overlay of kind 1 shows ScopeOverlay",
    "Player: the bullet camera follows his shot",
    "Camera: the bullet stopped; the bullet view ends",
};
constexpr int kFrames = 420;  // of 1/30 s: the keys end at 380

class DemoRifleTest : public test::DemoRunTest {
 protected:

};

TEST_F(DemoRifleTest, HeUnpacksTheRifleLooksThroughItsScopeAndTheBulletCameraRidesHisShot) {
  test::ScopedLogCapture log;
  std::string error;
  ASSERT_NO_FATAL_FAILURE(OpenPlaying("tests/tools/reference/rifle.keys"));
  LinkGameData();
  session->UseGamesData();
  ASSERT_TRUE(session->Load("SCENES/Demo.zip", error)) << error;
  ASSERT_NE(ZWQ3GameData::Get(), nullptr);
  renderer->StartViews();
  auto* player = dynamic_cast<ZVelmor3*>(session->FindGeom("Player/Body"));
  ZGEOM* flightCase = session->FindGeom("Course/RifleCase");
  ZGEOM* rifle = session->FindGeom("Course/RifleCase/Rifle");
  auto* overlay = dynamic_cast<ZWQ3OverlayCameraClass*>(session->FindGeom("ScopeOverlayCamera"));
  ASSERT_TRUE(player && flightCase && rifle && overlay);
  ASSERT_NE(player->m_pCamera, nullptr);
  EXPECT_EQ(player->m_pCamera->m_pOverlayCamera, overlay) << "the game camera does not take the level's overlay camera";

  // The frame each step was first logged in, and the camera mode seen in every frame.
  std::map<std::string, int> at;
  std::vector<std::int32_t> modes;
  bool caseInLeftHand = false;
  float readOut = -1.0f;  // metres, as the read-out last showed them through the scope before the shot
  for (int frame = 1; frame <= kFrames; ++frame) {
    session->Tick(renderer->Sys(), 1);
    for (const char* step : kSteps)
      if (!at.count(step) && log.Contains(step)) at[step] = frame;
    modes.push_back(player->m_pCamera->GetCurrentMode());
    if (player->GetLeftHandItem() == flightCase) caseInLeftHand = true;
    if (modes.back() == WQ3CAM_SCOPE && at.count(kSteps[5]) && !at.count(kSteps[6])) {
      // Through the scope: the overlay shows with its distance read-out of three digits.
      ASSERT_EQ(overlay->GetCurrentOverlay(), session->FindGeom("ScopeOverlay"));
      ZWQ3ScopeNumberDisplay* distance = overlay->GetDistanceDisplay();
      ASSERT_NE(distance, nullptr);
      EXPECT_EQ(distance->GetDigitCount(), 3);
      readOut = 10.0f * float(distance->GetDigit(2)) + float(distance->GetDigit(1)) + 0.1f * float(distance->GetDigit(0));
    }
  }
  EXPECT_TRUE(caseInLeftHand) << "the pick-up key did not take the case into his left hand";
  // The scope looks down the course, whose far wall stands under five metres before him: the
  // read-out measures what the cross hairs rest on, not the 99.9 of nothing aimed at.
  EXPECT_GT(readOut, 1.0f);
  EXPECT_LT(readOut, 5.0f) << "the scope's read-out does not measure what it is aimed at";
  int last = 0;
  for (const char* step : kSteps) {
    ASSERT_TRUE(at.count(step)) << "never logged: " << step;
    EXPECT_GE(at[step], last) << step;
    last = at[step];
  }
  // The rifle in his right hand, the case on the floor, empty.
  EXPECT_EQ(player->GetRightHandItem(), rifle);
  EXPECT_EQ(player->GetLeftHandItem(), nullptr);
  EXPECT_EQ(static_cast<ZItem*>(rifle)->GetHolder(), player);
  // The bullet view came between two scope views and ended in the scope.
  const auto bullet = std::find(modes.begin(), modes.end(), WQ3CAM_BULLET);
  ASSERT_NE(bullet, modes.end()) << "no frame was seen from the bullet (shot at frame " << at[kSteps[6]]
                                  << ", stopped at " << at[kSteps[7]] << ")";
  EXPECT_EQ(*(bullet - 1), WQ3CAM_SCOPE);
  EXPECT_EQ(modes.back(), WQ3CAM_SCOPE);
  EXPECT_EQ(at[kSteps[7]] - 1, int(std::find(bullet, modes.end(), WQ3CAM_SCOPE) - modes.begin()))
      << "the bullet view did not end in the frame the bullet stopped";
}

// What the frames draw of the case and the rifle, asked of the renderer's entries as the run
// plays with its ticks drawing (on the null device): the case's shell while it hangs in his left
// hand and once it lies on the floor, never the rifle while the closed case holds it, and the
// rifle in his right hand once it is unpacked.
TEST_F(DemoRifleTest, TheCaseIsDrawnInHisHandAndOnTheFloorAndTheRifleOnlyOnceOutOfIt) {
  std::string error;
  ASSERT_NO_FATAL_FAILURE(OpenPlaying("tests/tools/reference/rifle.keys"));
  LinkGameData();
  session->UseGamesData();
  ASSERT_TRUE(session->Load("SCENES/Demo.zip", error)) << error;
  renderer->StartViews();
  renderer->SetTicksDraw(true);
  auto* player = dynamic_cast<ZVelmor3*>(session->FindGeom("Player/Body"));
  ZGEOM* flightCase = session->FindGeom("Course/RifleCase");
  ZGEOM* rifle = session->FindGeom("Course/RifleCase/Rifle");
  ASSERT_TRUE(player && flightCase && rifle);
  // The meshes the items' states give them: the case's shell, the rifle's receiver.
  const auto part = [](ZGEOM* item, const char* name) -> ZBaseGeom* {
    for (ZBaseGeom* c = static_cast<ZGROUP*>(item)->GetFirstChild(); c; c = c->GetNextSibling())
      if (std::string(c->GetDisplayName()) == name) return c;
    return nullptr;
  };
  const auto drawn = [&](const ZBaseGeom* record) {
    std::vector<std::uint32_t> refs(4096);
    ZRenderStackEntry* top = renderer->Sys().m_pRenderTop;
    const int n = top ? top->GetDrawnGeoms(refs.data(), int(refs.size())) : 0;
    return record && std::find(refs.begin(), refs.begin() + n, record->GetRef()) != refs.begin() + n;
  };
  bool caseInHand = false, caseOnFloor = false, rifleInHand = false;
  for (int frame = 1; frame <= 290; ++frame) {
    session->Tick(renderer->Sys(), 1);
    ZBaseGeom* shell = part(flightCase, "Shell");
    ZBaseGeom* receiver = part(rifle, "Receiver");
    if (static_cast<ZItemContainer*>(flightCase)->Contains(GetRefFromGeom(rifle))) {
      EXPECT_FALSE(drawn(receiver)) << "frame " << frame << ": the rifle is drawn inside the closed case";
    }
    // The frames the game camera shows him in (not those of the menu before).
    if (!drawn(player->GetBaseGeom())) continue;
    if (player->GetLeftHandItem() == flightCase) {
      caseInHand = true;
      EXPECT_TRUE(drawn(shell)) << "frame " << frame << ": the case in his hand is not drawn";
    }
    if (!static_cast<ZItem*>(flightCase)->GetHolder()) {
      caseOnFloor = caseInHand;
      EXPECT_TRUE(drawn(shell)) << "frame " << frame << ": the case where it lies is not drawn";
    }
    if (player->GetRightHandItem() == rifle) {
      rifleInHand = true;
      EXPECT_TRUE(drawn(receiver)) << "frame " << frame << ": the rifle in his hand is not drawn";
    }
  }
  EXPECT_TRUE(caseInHand && caseOnFloor && rifleInHand) << caseInHand << caseOnFloor << rifleInHand;
}

}  // namespace
}  // namespace vq
