// The demo's stealth run from recorded input (tests/tools/reference/stealth.keys), on the demo's
// own package: the player takes up a pistol, comes up behind the lookout as he turns, takes him
// as a shield and knocks him out, takes his uniform (leaving him in the player's suit), pushes
// the body to the bin and tips it in, hides in the closet by his start and leaves it, and sneaks
// off in the uniform, while the patrol walks his round (out of the warehouse through its door
// and back); and the patrol, posted where he watches the closet, reads what the disguised player
// shows once he is out: sneaking draws no notice, running does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/hands/ZCharacterVision.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/DemoScenePackage.h"
#include "tests/tools/demo/DemoRunTest.h"
#include "tools/vqtool/render/VqHeadlessRender.h"
#include "tools/vqtool/scene/VqSceneKeys.h"
#include "tools/vqtool/scene/VqSceneSession.h"
#include "velmor3/background/bodycontainer/ZBodyContainer.h"
#include "velmor3/background/clothbundle/ZWQ3WqAs.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3/ZVelmorSeenState.h"

namespace vq {
namespace {

std::string StealthKeys() { return test::ReadFileText(test::SourceDir() + "/tests/tools/reference/stealth.keys"); }

class DemoStealthTest : public test::DemoRunTest {
 protected:
  void Load(const std::string& keys, const std::function<void(std::string&)>& edit = {}) {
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
    lookout = dynamic_cast<ZWQ3Actor*>(session->FindGeom("Lookout/Ground"));
    ASSERT_NE(lookout, nullptr);
    patrol = dynamic_cast<ZWQ3Actor*>(session->FindGeom("Patrol/Body"));
    ASSERT_NE(patrol, nullptr);
  }
  // Ticks to scene frame `frame` (1/30 s each; a key file's frames are 1/60 s).
  void TickTo(int frame) {
    for (; at < frame; ++at) session->Tick(renderer->Sys(), 1);
  }
  ZGEOM* Geom(const char* path) {
    ZGEOM* geom = session->FindGeom(path);
    EXPECT_NE(geom, nullptr) << path;
    return geom;
  }
  // The body prim the outfit at `path` dresses its wearer in.
  std::uint32_t OutfitPrim(const char* path) {
    auto* outfit = dynamic_cast<ZWQ3WqAs*>(Geom(path));
    ZGEOM* ground = outfit ? outfit->FindGround() : nullptr;
    EXPECT_NE(ground, nullptr) << path;
    return ground ? ground->GetBaseGeom()->m_RenderPrim : 0u;
  }
  int SeersOfPlayer() const {
    ICharacterVision* vision = FindCharacterVision();
    ZGEOM* seers[8] = {};
    return vision ? vision->GetSeersOf(*player, seers, 8) : -1;
  }

  test::TempDir dir;
  ZVelmor3* player = nullptr;
  ZWQ3Actor* lookout = nullptr;
  ZWQ3Actor* patrol = nullptr;
  int at = 0;
};

TEST_F(DemoStealthTest, HeKnocksOutTheLookoutTakesHisUniformHidesTheBodyAndThenHimself) {
  test::ScopedLogCapture log;
  Load(StealthKeys());
  ASSERT_FALSE(HasFailure());
  const std::uint32_t uniform = OutfitPrim("LookoutUniform"), suit = OutfitPrim("VelmorTemplate");
  ASSERT_NE(uniform, suit);
  EXPECT_EQ(lookout->GetBaseGeom()->m_RenderPrim, uniform);
  EXPECT_EQ(player->GetBaseGeom()->m_RenderPrim, suit);

  // Behind him with the pistol, the use key takes him as a shield.
  TickTo(300);
  ASSERT_EQ(player->m_pHostage, lookout) << "the use key behind the lookout took no hostage";
  EXPECT_TRUE(log.Contains("Lookout\\Ground is taken as a human shield"));

  // Its next press knocks him out.
  TickTo(370);
  EXPECT_TRUE(lookout->IsDown());
  EXPECT_EQ(player->m_pHostage, nullptr);
  EXPECT_TRUE(log.Contains("Lookout\\Ground is knocked out"));

  // Knocked out, he falls limp where he stood: his head comes down from standing height to the
  // floor's.
  ZVec3 head;
  ASSERT_TRUE(lookout->GetHeadPosition(head));
  EXPECT_LT(head.y, 50.0f) << "the knocked-out lookout's head is at (" << head.x << ", " << head.y << ", " << head.z << ")";

  // The uniform changes hands: the player is drawn in it, the body in the player's suit, whose
  // clothes are no longer offered.
  TickTo(440);
  EXPECT_EQ(player->m_rCurrentOutfit, GetRefFromGeom(Geom("LookoutUniform")));
  EXPECT_EQ(player->GetBaseGeom()->m_RenderPrim, uniform);
  EXPECT_EQ(lookout->GetBaseGeom()->m_RenderPrim, suit);
  EXPECT_EQ(lookout->m_rDisguise, GetRefFromGeom(Geom("VelmorTemplate")));
  EXPECT_FALSE(lookout->m_bClothesAvailable);
  EXPECT_TRUE(log.Contains("Lookout\\Ground has given up his clothes"));
  EXPECT_TRUE(log.Contains("Lookout\\Ground now wears VelmorTemplate"));

  // He takes the body and pushes it on to the bin ...
  TickTo(520);
  EXPECT_EQ(player->GetDraggedBody(), GetRefFromGeom(lookout));
  EXPECT_TRUE(log.Contains("Lookout\\Ground is dragged by Body"));

  // ... and tips it in.
  TickTo(600);
  const ZBodyContainer* bin = FindBodyContainer(Geom("Bin"));
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(bin->m_rBody, GetRefFromGeom(lookout));
  EXPECT_EQ(player->GetDraggedBody(), 0u);
  EXPECT_TRUE(log.Contains("Lookout\\Ground is disposed of (variant 3)"));

  // In the closet no guard sees him ...
  TickTo(800);
  ASSERT_NE(player->m_nStanceFlags & ZVelmor3::kStanceHidden, 0) << "he did not hide in the closet";
  EXPECT_TRUE(log.Contains("Player: hides in Course\\Closet"));
  for (; at < 940; TickTo(at + 1)) ASSERT_EQ(SeersOfPlayer(), 0) << "a guard sees him in the closet at frame " << at;

  // ... and out of it he sneaks in the uniform, a sight that draws no notice (in mid-step).
  TickTo(1047);
  EXPECT_TRUE(log.Contains("Player: leaves Course\\Closet"));
  EXPECT_EQ(player->m_nStanceFlags & ZVelmor3::kStanceHidden, 0);
  EXPECT_EQ(player->m_rCurrentOutfit, GetRefFromGeom(Geom("LookoutUniform")));
  EXPECT_NE(player->m_nSeenFlags1 & seenstate::kSneaking, 0u) << std::hex << player->m_nSeenFlags1;
  EXPECT_FALSE(ZWQ3Actor::TakesNoticeOf(player->m_nSeenFlags1)) << std::hex << player->m_nSeenFlags1;
}

// His round takes the patrol past the closet's front while the player hides in it: he comes
// within a few strides of it, the player's perceived state reads hidden, and the patrol's vision
// has no sight of him, nor does any guard's, until the use key lets him out.
TEST_F(DemoStealthTest, ThePatrolPassesTheClosetWhileHeHidesInItAndDoesNotSeeHim) {
  test::ScopedLogCapture log;
  Load(StealthKeys());
  ASSERT_FALSE(HasFailure());
  ZGEOM* closet = Geom("Course/Closet");
  ASSERT_NE(closet, nullptr);
  ZVec3 door;
  closet->GetWorldPosition(door);

  while (at < 840 && !(player->m_nStanceFlags & ZVelmor3::kStanceHidden)) TickTo(at + 1);
  ASSERT_NE(player->m_nStanceFlags & ZVelmor3::kStanceHidden, 0) << "he did not hide in the closet";
  const int hidden = at;
  float nearest = 1e9f;
  int nearestAt = -1;
  for (; (player->m_nStanceFlags & ZVelmor3::kStanceHidden) && at < 1000; TickTo(at + 1)) {
    ZVec3 p;
    patrol->GetWorldPosition(p);
    const float d = std::hypot(p.x - door.x, p.z - door.z);
    if (d < nearest) {
      nearest = d;
      nearestAt = at;
    }
    ASSERT_NE(player->m_nSeenFlags1 & seenstate::kHidden, 0u) << "frame " << at << std::hex << ": " << player->m_nSeenFlags1;
    ASSERT_FALSE(patrol->m_bSeesPlayer) << "the patrol sees him in the closet at frame " << at;
    ASSERT_EQ(SeersOfPlayer(), 0) << "a guard sees him in the closet at frame " << at;
  }
  EXPECT_TRUE(log.Contains("Player: leaves Course\\Closet"));
  EXPECT_GT(at - hidden, 90) << "he hid for too short a time to be passed";
  // Its front is 60 from its centre: he comes within a hundred of its front.
  EXPECT_LT(nearest, 160.0f) << "the patrol came no nearer the closet than " << nearest << " (frame " << nearestAt << ")";
  EXPECT_FALSE(log.Contains("Patrol\\Body sees the player hiding"));
}

// The warehouse's walls (x -300 to 300, z -500 to 300) keep the patrol in but for the door in
// its east wall (z -460 to -340): over the whole run he crosses the east wall's line only in the
// door, clear of its jambs by his body's half width (14), going out to his waypoint before the
// closet and back in round after round, and he never stands nearer a wall face than that.
TEST_F(DemoStealthTest, ThePatrolLeavesAndEntersTheWarehouseOnlyThroughItsDoor) {
  Load(StealthKeys());
  ASSERT_FALSE(HasFailure());
  constexpr float kHalfWidth = 14.0f, kDoorSouth = -460.0f + kHalfWidth, kDoorNorth = -340.0f - kHalfWidth;
  const auto inAWall = [&](const ZVec3& p) {
    const auto near = [&](float v, float wall) { return std::fabs(v - wall) < kHalfWidth; };
    const bool alongX = p.x > -300 - kHalfWidth && p.x < 300 + kHalfWidth;
    const bool alongZ = p.z > -500 - kHalfWidth && p.z < 300 + kHalfWidth;
    const bool inTheDoor = p.z >= kDoorSouth && p.z <= kDoorNorth;
    return (alongZ && (near(p.x, -300) || (near(p.x, 300) && !inTheDoor))) ||
           (alongX && (near(p.z, -500) || near(p.z, 300)));
  };
  std::string inWalls, crossings;
  int outs = 0, ins = 0;
  ZVec3 was;
  patrol->GetWorldPosition(was);
  // The stealth run's keys end at its frame 1130.
  for (; at < 1130; TickTo(at + 1)) {
    ZVec3 p;
    patrol->GetWorldPosition(p);
    std::ostringstream where;
    where << " (" << p.x << ", " << p.z << ") at frame " << at;
    if (inAWall(p) && inWalls.size() < 400) inWalls += where.str();
    if ((was.x < 300) != (p.x < 300)) {
      const float z = was.z + (p.z - was.z) * (300 - was.x) / (p.x - was.x);
      if (z > -500 && z < 300 && (z < kDoorSouth || z > kDoorNorth) && crossings.size() < 400) crossings += where.str();
      (p.x < 300 ? ins : outs) += 1;
    }
    was = p;
  }
  EXPECT_EQ(inWalls, "") << "the patrol stands in a wall";
  EXPECT_EQ(crossings, "") << "the patrol crosses the east wall outside its door";
  // A round takes six seconds: he goes out and comes back in five times.
  EXPECT_GE(outs, 4);
  EXPECT_GE(ins, 4);
}

// The patrol is posted beside the player's start (off his round), watching the closet's side,
// while the run above plays to the closet and out of it: sneaking off in the uniform he passes
// unnoticed; running off, he is seen running and noticed.
TEST_F(DemoStealthTest, ThePatrolWatchingTheClosetNoticesHimRunningNotSneaking) {
  const std::string keys = StealthKeys();
  const std::size_t tail = keys.find("1990 lctrl down");
  ASSERT_NE(tail, std::string::npos);
  const struct {
    const char* gait;
    std::string keys;
    bool noticed;
  } kCases[] = {
      {"sneaking", keys, false},
      {"running", keys.substr(0, tail) + "2000 lshift down\n2000 w down\n2060 w up\n2060 lshift up\n", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.gait);
    test::ScopedLogCapture log;
    Load(c.keys, [](std::string& text) { test::PostThePatrolAt(text, "430,0,-250"); });
    ASSERT_FALSE(HasFailure());
    TickTo(960);
    ASSERT_TRUE(log.Contains("Player: leaves Course\\Closet"));
    const std::size_t out = log.Lines().size();
    TickTo(1100);
    bool noticed = false, seenRunning = false;
    for (std::size_t i = out; i < log.Lines().size(); ++i) {
      const std::string& line = log.Lines()[i];
      noticed = noticed || (line.find("Patrol\\Body sees the player") != std::string::npos &&
                                line.find("takes notice of him") != std::string::npos);
      seenRunning = seenRunning || line.find("Patrol\\Body sees the player running") != std::string::npos;
    }
    EXPECT_EQ(noticed, c.noticed);
    EXPECT_EQ(seenRunning, c.noticed);
    TearDown();
    SetUp();
    at = 0;
  }
}

}  // namespace
}  // namespace vq
