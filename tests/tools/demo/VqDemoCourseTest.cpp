// The demo's movement course from recorded input, on the demo's own package: the player walks
// from his start into the yard east of the course, climbs onto the box, vaults the low wall,
// climbs through the window, climbs the block's fence and over onto its roof, jumps the gap to
// the next roof, drops off its far side (a soft landing, no harm), climbs the tower's ladder,
// walks off its top (a hard landing that hurts him by the height he fell), takes the house's
// ledge, shuffles along it and round the house's corner, steps off its far end, picks up a lock
// pick, climbs the next house's drain pipe onto its roof and picks the lock of the door there;
// the log says each state he enters, in that order, the corner turn and the lock giving.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/system/modules/ZRenderCameras.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/demo/DemoRunTest.h"
#include "tests/tools/DemoScenePackage.h"
#include "tools/vqtool/render/VqHeadlessRender.h"
#include "tools/vqtool/scene/VqSceneKeys.h"
#include "tools/vqtool/scene/VqSceneSession.h"
#include "velmor3/background/doors/ZDoorLock.h"
#include "velmor3/background/guides/ZWQ3VelmorMovementGuide.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuideTools.h"

namespace vq {
namespace {

class DemoCourseTest : public test::DemoRunTest {
 protected:
  void Load() {
    std::string error;
    ASSERT_NO_FATAL_FAILURE(OpenPlaying("tests/tools/reference/course.keys"));
    ASSERT_TRUE(session->Load("SCENES/Demo.zip", test::DemoScenePackageFiles(), error)) << error;
    renderer->StartViews();
    player = dynamic_cast<ZVelmor3*>(session->FindGeom("Player/Body"));
    ASSERT_NE(player, nullptr);
  }
  // Ticks to scene frame `frame` (1/30 s each; the key file's frames are 1/60 s).
  void TickTo(int frame) {
    for (; at < frame; ++at) session->Tick(renderer->Sys(), 1);
  }
  ZVec3 Feet() const {
    ZVec3 p;
    player->GetWorldPosition(p);
    return p;
  }

  // Where he stands after each of the first `frames` frames of the run played from `keysFile`,
  // its frames drawn through the scene's cameras or not drawn at all; `seen` says for each frame
  // whether a camera drew him.
  std::vector<ZVec3> Walk(const std::string& keysFile, int frames, bool drawn, std::vector<bool>& seen) {
    std::vector<ZVec3> walked;
    seen.clear();
    std::string error;
    renderer = std::make_unique<tool::VqHeadlessRender>();
    EXPECT_TRUE(renderer->Open("null", 320, 240, error)) << error;
    session = std::make_unique<tool::VqSceneSession>();
    std::unique_ptr<tool::VqSceneKeys> keys = tool::VqSceneKeys::Load(keysFile, error);
    EXPECT_NE(keys, nullptr) << error;
    if (!keys) return walked;
    session->PlayKeys(std::move(keys));
    EXPECT_TRUE(session->Load("SCENES/Demo.zip", test::DemoScenePackageFiles(), error)) << error;
    renderer->StartViews();
    player = dynamic_cast<ZVelmor3*>(session->FindGeom("Player/Body"));
    EXPECT_NE(player, nullptr);
    if (!player) return walked;
    renderer->SetTicksDraw(drawn);
    for (at = 0; at < frames; ++at) {
      session->Tick(renderer->Sys(), 1);
      walked.push_back(Feet());
      seen.push_back(player->GetBaseGeom()->m_RenderEntry != 0);
    }
    session.reset();
    renderer.reset();
    GetRenderCameras().Clear();
    CGlobalCom::Global().Clear();
    return walked;
  }

  ZVelmor3* player = nullptr;
  int at = 0;
};

// The states he enters as the log says them, from the first climb on, in order.
std::vector<std::string> EnteredFrom(const std::vector<std::string>& lines, const std::string& first) {
  std::vector<std::string> entered;
  const std::string says = ", enters ";
  for (const std::string& line : lines) {
    if (line.rfind("Player: leaves ", 0) != 0) continue;
    const std::size_t at = line.find(says);
    if (at == std::string::npos) continue;
    std::string state = line.substr(at + says.size());
    while (!state.empty() && state.back() == '\n') state.pop_back();
    if (entered.empty() && state != first) continue;
    entered.push_back(state);
  }
  return entered;
}

// The height of the hard landing the log gives ("lands hard from H, ..."); -1 without one.
float HardLandingHeight(const std::vector<std::string>& lines) {
  const std::string says = "Player: lands hard from ";
  for (const std::string& line : lines)
    if (line.rfind(says, 0) == 0) return std::stof(line.substr(says.size()));
  return -1.0f;
}

TEST_F(DemoCourseTest, TheRunTakesEveryGuideOfTheCourseInTurn) {
  test::ScopedLogCapture log;
  Load();
  ASSERT_FALSE(HasFailure());
  const float health = player->m_fMaxHealth;
  ASSERT_EQ(player->m_fHealth, health);

  // Through the window: beyond its wall (x 1050 to 1070), on the ground.
  TickTo(285);
  EXPECT_GT(Feet().x, 1075.0f) << "not through the window";
  EXPECT_NEAR(Feet().y, 0.0f, 1.0f);
  // Over the fence onto the block's roof, 250 up, then across the gap onto the next roof.
  TickTo(386);
  EXPECT_NEAR(Feet().y, 250.0f, 2.0f) << "not on the block's roof";
  TickTo(440);
  EXPECT_NEAR(Feet().y, 250.0f, 2.0f) << "not on the far roof";
  EXPECT_GT(Feet().x, 1450.0f);
  // Up the ladder onto the tower, 460 up.
  TickTo(730);
  EXPECT_NEAR(Feet().y, 460.0f, 2.0f) << "not on the tower";
  // Off the tower and against the house, on its ledge: 15 off its west face, his back to it.
  TickTo(860);
  ASSERT_EQ(player->GetMovementModeId(), 11) << "not on the ledge";
  EXPECT_NEAR(Feet().x, 2200.0f - 15.0f, 1.0f);
  EXPECT_NEAR(Feet().y, 0.0f, 1.0f);
  // Round the corner onto the ledge of its north face, 15 off it.
  TickTo(1000);
  ASSERT_EQ(player->GetMovementModeId(), 11) << "off the ledge before its end";
  const ZWQ3VelmorMovementGuide* ledge = ZWQ3MovementGuideTools::GetActiveGuide();
  ASSERT_NE(ledge, nullptr);
  EXPECT_STREQ(ledge->m_pBaseGeom->GetName(), "LedgeNorth");
  EXPECT_NEAR(Feet().z, -400.0f + 15.0f, 1.0f);
  EXPECT_GT(Feet().x, 2200.0f);
  // He carries the lock pick, and climbs the next house's drain pipe onto its roof, 200 up.
  TickTo(1200);
  EXPECT_NE(player->FindItemByName("LockPick", false), 0u) << "the lock pick not picked up";
  EXPECT_EQ(player->GetMovementModeId(), 18) << "not on the drain pipe";
  TickTo(1300);
  EXPECT_NEAR(Feet().y, 200.0f, 1.0f) << "not on the roof";
  // The door's lock gives to his picking.
  ZGEOM* door = session->FindGeom("Course/RoofDoor");
  ASSERT_NE(door, nullptr);
  const ZDoorLock* lock = FindDoorLock(door);
  ASSERT_NE(lock, nullptr);
  EXPECT_TRUE(lock->m_bLocked);
  // He is brought to his spot before the keyhole: 76 west of it, on the door's side he came from.
  TickTo(1400);
  EXPECT_NEAR(Feet().x, 2600.0f - 76.0f, 1.0f) << "not on his spot before the keyhole";
  EXPECT_NEAR(Feet().z, -385.0f, 1.0f);
  TickTo(1440);
  EXPECT_FALSE(lock->m_bLocked) << "the lock was not picked";
  EXPECT_EQ(lock->m_nState, ZDoorLock::kOpen);

  const std::vector<std::string> want = {
      "ZWQ3MovementClimbBox",       "ZWQ3MovementFall",        "ZWQ3MovementPrimaryMove",
      "ZWQ3MovementFall",           "ZWQ3MovementPrimaryMove", "ZWQ3MovementPassObstacle",
      "ZWQ3MovementPrimaryMove",    "ZWQ3MovementClimbThroughWindow", "ZWQ3MovementPrimaryMove",
      "ZWQ3MovementClimbWall",      "ZWQ3MovementPrimaryMove", "ZWQ3MovementJumpBalcony",
      "ZWQ3MovementPrimaryMove",    "ZWQ3MovementFall",        "ZWQ3MovementPrimaryMove",
      "ZWQ3MovementClimbLadder",    "ZWQ3MovementPrimaryMove", "ZWQ3MovementFall",
      "ZWQ3MovementPrimaryMove",    "ZWQ3MovementHugWall",     "ZWQ3MovementPrimaryMove",
      "ZWQ3MovementClimbDrainPipe", "ZWQ3MovementPrimaryMove", "ZWQ3MovementGuideToMatPos",
      "ZWQ3MovementPrimaryMove",
  };
  EXPECT_EQ(EnteredFrom(log.Lines(), want.front()), want);
  EXPECT_TRUE(log.Contains("Player: turns the corner from the ledge \"LedgeWest\" onto \"LedgeNorth\""));
  EXPECT_TRUE(log.Contains("Player: the lock of \"RoofDoor\" gives"));

  // The drop off the far roof is under 400 and does no harm; the fall off the tower is over it
  // and costs (height - 400) x the falling-damage factor x his maximum health / 230.
  EXPECT_TRUE(log.Contains("Player: lands softly from 224"));
  const float height = HardLandingHeight(log.Lines());
  ASSERT_GT(height, 400.0f) << "no hard landing";
  const float damage = (height - 400.0f) * player->m_fFallDamageFactor * health / 230.0f;
  EXPECT_GT(damage, 1.0f);
  EXPECT_NEAR(player->m_fHealth, health - damage, 0.02f);
}

// His moves are the game's, whatever a camera sees: the same keys play the same run whether the
// frames are drawn or not. Here the opening is skipped (Escape), so that the game camera draws
// him as he walks off the ramp's edge beside the sentry, whose walker pushes his.
TEST_F(DemoCourseTest, TheRunIsTheSameWhetherOrNotACameraDrawsHim) {
  std::ifstream course(test::SourceDir() + "/tests/tools/reference/course.keys");
  ASSERT_TRUE(course.good());
  std::string keys, line;
  while (std::getline(course, line)) {
    if (line == "20 w down") keys += "16 escape down\n18 escape up\n";
    keys += line + "\n";
  }
  test::TempDir folder;
  const std::string keysFile = folder.Write("skip.keys", keys);

  constexpr int kFrames = 300;
  std::vector<bool> seenUndrawn, seenDrawn;
  const std::vector<ZVec3> undrawn = Walk(keysFile, kFrames, false, seenUndrawn);
  const std::vector<ZVec3> drawn = Walk(keysFile, kFrames, true, seenDrawn);
  ASSERT_EQ(undrawn.size(), std::size_t(kFrames));
  ASSERT_EQ(drawn.size(), std::size_t(kFrames));
  EXPECT_EQ(std::count(seenUndrawn.begin(), seenUndrawn.end(), true), 0);
  // Drawn while he walks off the ramp's edge beside the sentry (frames 70 to 99).
  for (int i = 70; i < 100; ++i) ASSERT_TRUE(seenDrawn[std::size_t(i)]) << "not drawn in frame " << i;
  for (int i = 0; i < kFrames; ++i) {
    const ZVec3& a = undrawn[std::size_t(i)];
    const ZVec3& b = drawn[std::size_t(i)];
    ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z)
        << "frame " << i << ": (" << a.x << ", " << a.y << ", " << a.z << ") undrawn, (" << b.x << ", " << b.y
        << ", " << b.z << ") drawn";
  }
}

}  // namespace
}  // namespace vq
