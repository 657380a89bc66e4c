// The demo's rifle run as its frames draw it: the flight case and the rifle. A program of its own,
// as each test program runs its cases in one process and a second rifle run in the same process
// does not play the same way (state the first one leaves behind; not traced yet).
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

class DemoRifleDrawnTest : public test::DemoRunTest {};

// What the frames draw of the case and the rifle, asked of the renderer's entries as the run
// plays with its ticks drawing (on the null device): the case's shell while it hangs in his left
// hand and once it lies on the floor, never the rifle while the closed case holds it, and the
// rifle in his right hand once it is unpacked.
TEST_F(DemoRifleDrawnTest, TheCaseIsDrawnInHisHandAndOnTheFloorAndTheRifleOnlyOnceOutOfIt) {
  std::string error;
  renderer = std::make_unique<tool::VqHeadlessRender>();
  ASSERT_TRUE(renderer->Open("null", 320, 240, error)) << error;
  session = std::make_unique<tool::VqSceneSession>();
  std::unique_ptr<tool::VqSceneKeys> keys =
      tool::VqSceneKeys::Load(test::SourceDir() + "/tests/tools/reference/rifle.keys", error);
  ASSERT_NE(keys, nullptr) << error;
  session->PlayKeys(std::move(keys));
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
