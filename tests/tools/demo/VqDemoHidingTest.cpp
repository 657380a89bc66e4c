// The demo's closet and its patrol from recorded input, on the demo's own package: the player
// walks from his start into the booth east of it, the use key hides him there (his stance, the
// closet's occupant, out of every guard's sight, even of one facing the closet), and lets him
// out through the closet's front, facing the way it faces; the patrol walks his round; and the
// patrol, posted south of the player's start, reads his perceived state: sneaking draws no
// notice, running does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/hands/ZCharacterVision.h"
#include "engine/system/modules/ZRenderCameras.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/demo/DemoRunTest.h"
#include "tests/tools/DemoScenePackage.h"
#include "tools/vqtool/render/VqHeadlessRender.h"
#include "tools/vqtool/scene/VqSceneKeys.h"
#include "tools/vqtool/scene/VqSceneSession.h"
#include "velmor3/background/hidingplace/ZHidingPlace.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3/ZVelmorSeenState.h"

namespace vq {
namespace {

// The main menu's keys (as the demo's run starts), then the player's.
constexpr const char* kMenu = "4 down down\n6 down up\n8 up down\n10 up up\n12 return down\n14 return up\n";
// He turns to face the booth, walks in, hides; five seconds later the use key lets him out.
constexpr const char* kHide = "20 mleft down\n62 mleft up\n70 w down\n100 w up\n160 e down\n163 e up\n"
                              "460 e down\n463 e up\n";

class DemoHidingTest : public test::DemoRunTest {
 protected:
  void Load(const std::string& keys, const std::function<void(std::string&)>& edit = {}) {
    player = nullptr;
    std::string error;
    renderer = std::make_unique<tool::VqHeadlessRender>();
    ASSERT_TRUE(renderer->Open("null", 320, 240, error)) << error;
    session = std::make_unique<tool::VqSceneSession>();
    std::unique_ptr<tool::VqSceneKeys> played = tool::VqSceneKeys::Load(dir.Write("run.keys", keys), error);
    ASSERT_NE(played, nullptr) << error;
    session->PlayKeys(std::move(played));
    ASSERT_TRUE(session->Load("SCENES/Demo.zip", test::DemoScenePackageFiles(edit), error)) << error;
    renderer->StartViews();
    player = dynamic_cast<ZVelmor3*>(session->FindGeom("Player/Body"));
    ASSERT_NE(player, nullptr);
    patrol = dynamic_cast<ZWQ3Actor*>(session->FindGeom("Patrol/Body"));
    ASSERT_NE(patrol, nullptr);
    closet = session->FindGeom("Course/Closet");
    ASSERT_NE(closet, nullptr);
  }
  // Ticks to scene frame `frame` (1/30 s each; a key file's frames are 1/60 s).
  void TickTo(int frame) {
    for (; at < frame; ++at) session->Tick(renderer->Sys(), 1);
  }
  static ZVec3 Where(ZGEOM* geom) {
    ZVec3 p;
    geom->GetWorldPosition(p);
    return p;
  }
  int SeersOfPlayer() const {
    ICharacterVision* vision = FindCharacterVision();
    ZGEOM* seers[8] = {};
    return vision ? vision->GetSeersOf(*player, seers, 8) : -1;
  }

  test::TempDir dir;
  ZVelmor3* player = nullptr;
  ZWQ3Actor* patrol = nullptr;
  ZGEOM* closet = nullptr;
  int at = 0;
};

TEST_F(DemoHidingTest, HeHidesInTheClosetOutOfTheGuardsSightAndLeavesThroughItsFront) {
  test::ScopedLogCapture log;
  Load(std::string(kMenu) + kHide);
  ASSERT_FALSE(HasFailure());
  ZHidingPlace* place = FindHidingPlace(closet);
  ASSERT_NE(place, nullptr);

  TickTo(90);
  ASSERT_NE(player->m_nStanceFlags & ZVelmor3::kStanceHidden, 0) << "the use key did not hide him";
  EXPECT_EQ(place->m_rOccupant, GetRefFromGeom(player));
  EXPECT_TRUE(closet->GetBaseGeom()->GetFlags() & kGeomHidden) << "the camera inside sees out through it";
  EXPECT_TRUE(log.Contains("Player: hides in Course\\Closet"));
  for (; at < 225; TickTo(at + 1)) ASSERT_EQ(SeersOfPlayer(), 0) << "a guard sees him in the closet at frame " << at;
  EXPECT_NE(player->m_nStanceFlags & ZVelmor3::kStanceHidden, 0);

  // Out through the closet's front, 1.5 times its smallest half size out of its centre, where he
  // drops to the floor, turned as the closet is: he looks out of its front (west).
  TickTo(260);
  EXPECT_EQ(player->m_nStanceFlags & ZVelmor3::kStanceHidden, 0) << "the use key did not let him out";
  EXPECT_EQ(place->m_rOccupant, 0u);
  EXPECT_FALSE(closet->GetBaseGeom()->GetFlags() & kGeomHidden);
  EXPECT_TRUE(log.Contains("Player: leaves Course\\Closet at (390, 100, -380)"));
  const ZVec3 feet = Where(player);
  EXPECT_NEAR(feet.x, 390.0f, 1.0f);
  EXPECT_NEAR(feet.y, 0.0f, 1.0f);
  EXPECT_NEAR(feet.z, -380.0f, 1.0f);
  ZMat3 rotation;
  ZVec3 origin;
  player->GetBaseGeom()->GetWorldTransform(rotation, origin);
  EXPECT_NEAR(rotation.row0.x, 1.0f, 0.01f) << "he does not face the way the closet faces";
}

// The patrol posted before the closet's open front, turned to face it, with nothing between
// them (the booth stops no line of sight): he sees the player at his start and going in. Hiding
// takes the player out of the guards' vision: while he hides no guard sees him.
TEST_F(DemoHidingTest, AGuardFacingTheClosetSeesHimGoInButNotWhileHeHides) {
  test::ScopedLogCapture log;
  Load(std::string(kMenu) + kHide, [](std::string& text) { test::PostThePatrolAt(text, "330,0,-375", "0,1,0,-90"); });
  ASSERT_FALSE(HasFailure());
  bool seen = false;
  for (; at < 120 && !(player->m_nStanceFlags & ZVelmor3::kStanceHidden); TickTo(at + 1)) seen = seen || patrol->m_bSeesPlayer;
  ASSERT_NE(player->m_nStanceFlags & ZVelmor3::kStanceHidden, 0) << "the use key did not hide him";
  EXPECT_TRUE(seen) << "the patrol never saw him before he hid";
  const std::size_t hidden = log.Lines().size();
  for (; at < 300 && (player->m_nStanceFlags & ZVelmor3::kStanceHidden); TickTo(at + 1)) {
    ASSERT_FALSE(patrol->m_bSeesPlayer) << "the patrol sees him in the closet at frame " << at;
    ASSERT_EQ(SeersOfPlayer(), 0) << "a guard sees him in the closet at frame " << at;
  }
  EXPECT_EQ(player->m_nStanceFlags & ZVelmor3::kStanceHidden, 0) << "the use key did not let him out";
  for (std::size_t i = hidden; i < log.Lines().size(); ++i)
    EXPECT_EQ(log.Lines()[i].find("sees the player"), std::string::npos) << log.Lines()[i];
}

// The patrol walks his round in the scene session as in the game: the scene's navigation finds
// his routes, his script's walk requests are taken, and he goes from his start to his first
// waypoint and on to the second, in that order, in the first three and a half seconds.
TEST_F(DemoHidingTest, ThePatrolWalksHisRoundFromWaypointToWaypoint) {
  // The script module writes its lines to standard error.
  testing::internal::CaptureStderr();
  Load(kMenu);
  TickTo(105);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(HasFailure());
  std::size_t previous = 0;
  for (const char* line : {"demo_patrol: walks to waypoint 1 at (150, 0, -250) (request answered 2)",
                           "demo_patrol: reaches waypoint 1 at",
                           "demo_patrol: walks to waypoint 2 at (-100, 0, -400) (request answered 2)",
                           "demo_patrol: reaches waypoint 2 at"}) {
    const std::size_t at = said.find(line, previous);
    ASSERT_NE(at, std::string::npos) << "the patrol did not say \"" << line << "\" in its turn:\n" << said;
    previous = at + 1;
  }
  // He is well away from his start (150, 0, -480), on his way to the third waypoint.
  const ZVec3 now = Where(patrol);
  EXPECT_GT(std::hypot(now.x - 150.0f, now.z + 480.0f), 150.0f)
      << "the patrol is at (" << now.x << ", " << now.y << ", " << now.z << ")";
}

// The patrol is posted on the southern edge of the walkable floor, south of the player's start
// and looking south, off his round, and the player goes toward him, sneaking or running, for two
// seconds. Its vision takes in what he shows: sneaking in the course's half light he draws no
// notice and goes unseen (still behind the patrol); running past him he is seen and noticed, as
// the perceived state it reads says.
TEST_F(DemoHidingTest, ThePatrolSeesAndNoticesHimByHisGait) {
  const struct {
    const char* gait;
    const char* keys;
    bool seen;
    std::int8_t reading;
    std::uint32_t bit;
  } kCases[] = {
      {"sneaking", "20 lctrl down\n40 w down\n", false, -1, seenstate::kSneaking},
      {"running", "40 lshift down\n40 w down\n", true, 1, seenstate::kRunning},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.gait);
    test::ScopedLogCapture log;
    Load(std::string(kMenu) + c.keys, [](std::string& text) { test::PostThePatrolAt(text, "400,0,-500"); });
    ASSERT_NE(player, nullptr);
    TickTo(60);
    if (c.bit) {
      EXPECT_NE(player->m_nSeenFlags1 & c.bit, 0u) << std::hex << player->m_nSeenFlags1;
    }
    EXPECT_EQ(patrol->m_bSeesPlayer, c.seen);
    EXPECT_EQ(patrol->m_nPlayerReading, c.reading);
    EXPECT_EQ(log.Contains("Patrol\\Body sees the player running"), c.reading == 1);
    TearDown();
    SetUp();
    at = 0;
  }
}

}  // namespace
}  // namespace vq
