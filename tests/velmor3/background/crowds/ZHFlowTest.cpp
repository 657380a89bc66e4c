#include "velmor3/background/crowds/ZHFlow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "engine/eventsbase/projectiles/ZProjectileLinks.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/math/ZLineTest.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"
#include "velmor3/background/crowds/ZHFlowGridWriter.h"
#include "velmor3/background/crowds/ZHFlowStates.h"

namespace vq {
namespace {

constexpr std::uint32_t kGridOffset = 8;  // the grid lies behind 8 other bytes of scene data

// A w x h grid, open where `open` says (everywhere by default), no circles.
ZHFlowGridDesc Grid(int w, int h, const std::function<bool(int, int)>& open = nullptr) {
  ZHFlowGridDesc g;
  g.width = w;
  g.height = h;
  std::vector<bool> mask(std::size_t(w) * std::size_t(h));
  for (int z = 0; z < h; ++z)
    for (int x = 0; x < w; ++x) mask[std::size_t(x + z * w)] = !open || open(x, z);
  g.cells = MakeHFlowCells(w, h, mask, {});
  g.lightWidth = w;
  g.lightHeight = h;
  g.lightMap.assign(std::size_t(w) * std::size_t(h), 0);
  g.paradeWidth = w;
  g.paradeHeight = h;
  g.paradeMap.assign(std::size_t(w) * std::size_t(h), ZHFlowGrid::kOffRoute);
  return g;
}

test::SceneSizes CrowdSceneSizes() {
  test::SceneSizes sizes;
  sizes.geomBytes = 0x20000;
  return sizes;
}

// The crowd's grid has 50-unit cells (w x h cells over w / 2 x h / 2 metres); the flow sits at
// the world's origin unturned, so world = flow frame: x across, y along the depth, z up.
class HFlowTest : public test::SceneTest {
 protected:
  HFlowTest() : SceneTest(CrowdSceneSizes()) { sys.SetRandomSeed(7, __FILE__, __LINE__); }

  ZHFlow* MakeCrowd(const ZHFlowGridDesc& grid, std::uint32_t persons) {
    std::vector<std::uint8_t> bytes = WriteHFlowGrid(grid);
    return MakeCrowdOnBlock(bytes, grid.width * 0.5f, grid.height * 0.5f, persons);
  }
  ZHFlow* MakeCrowdOnBlock(const std::vector<std::uint8_t>& gridBytes, float width, float depth,
                           std::uint32_t persons, std::uint32_t offset = kGridOffset) {
    block.assign(kGridOffset, 0xEE);
    block.insert(block.end(), gridBytes.begin(), gridBytes.end());
    scene->SetSceneDataBlock(block.data(), std::uint32_t(block.size()));
    auto* flow = static_cast<ZHFlow*>(MakeGeomOf(ZHFlow::kClassConstant, "Crowd"));
    flow->m_fWidth = width;
    flow->m_fDepth = depth;
    flow->m_nGridOffset = offset;
    flow->m_bGridSet = true;
    flow->m_nPersonCount = persons;
    flow->OnInitStage0();
    flow->OnInitStage1();
    return flow;
  }
  // Every person stands at a grid point of ours.
  static void Place(ZHFlow& flow, std::size_t i, float x, float z, float height = 0.0f, std::int16_t heading = 0) {
    ZHFlowInstance& p = flow.Persons()[i];
    p.m_X = x;
    p.m_Z = z;
    p.m_Height = height;
    p.m_Heading = heading;
    flow.RebuildSpatialHash();
  }
  static int SlotOf(ZHFlow& flow, const ZHFlowInstance& person) {
    for (int s = 0; s < ZHFlowScheduler::kSlots; ++s)
      for (const ZHFlowInstance* p = flow.GetScheduler()->m_apSlots[s]; p; p = p->m_pScheduleNext)
        if (p == &person) return s;
    return -1;
  }
  static int ScheduledCount(ZHFlow& flow) {
    int n = 0;
    for (ZHFlowInstance* head : flow.GetScheduler()->m_apSlots)
      for (const ZHFlowInstance* p = head; p; p = p->m_pScheduleNext) ++n;
    return n;
  }
  static void SetAllSpeeds(ZHFlow& flow, float cellsPerTick) {
    for (int i = 0; i < ZHFlow::kSpeedEntries; ++i) flow.SetSpeed(i, cellsPerTick);
  }

  ZSysInterface sys{nullptr};
  std::vector<std::uint8_t> block;
};

// --- Spawning

TEST_F(HFlowTest, ACountAboveTheOpenCellsIsReducedAndEveryPersonHasACellOfItsOwn) {
  ZHFlow* flow = MakeCrowd(Grid(40, 20, [](int x, int z) { return x < 10 && z < 3; }), 100);
  ASSERT_EQ(flow->Persons().size(), 30u);
  std::set<std::pair<int, int>> cells;
  for (const ZHFlowInstance& p : flow->Persons()) {
    EXPECT_NE(flow->GetGrid()->CellAt(p.m_X, p.m_Z), 0u);
    cells.insert({int(p.m_X), int(p.m_Z)});
    EXPECT_EQ(p.m_State, ZHFlow::kStateWalk);
    EXPECT_EQ(SlotOf(*flow, p), int((flow->PersonIndex(p) + 1) & 7));
  }
  EXPECT_EQ(cells.size(), 30u);
  EXPECT_EQ(ScheduledCount(*flow), 30);
}

// A single person stands at (117, 66) facing 40960 and no box places it; on a grid without
// that cell it still gets an open cell of the grid.
TEST_F(HFlowTest, ASinglePersonTakesTheSoloCellWhenTheGridHasItAndAnOpenCellOtherwise) {
  struct Case {
    int w, h;
    bool solo;
  } cases[] = {{120, 70, true}, {20, 20, false}, {120, 70, false}};
  for (const Case& c : cases) {
    ZHFlow* flow = MakeCrowd(Grid(c.w, c.h, [&](int x, int z) { return c.solo || !(x == 117 && z == 66); }), 1);
    ASSERT_EQ(flow->Persons().size(), 1u);
    const ZHFlowInstance& p = flow->Persons()[0];
    EXPECT_EQ(std::uint16_t(p.m_Heading), 40960);
    EXPECT_NE(flow->GetGrid()->CellAt(p.m_X, p.m_Z), 0u) << c.w;
    if (c.solo) {
      EXPECT_EQ(p.m_X, 117.0f);
      EXPECT_EQ(p.m_Z, 66.0f);
    }
  }
}

// --- Scheduler

TEST_F(HFlowTest, TheSchedulerRequeuesEachPersonAsFarAheadAsItsStateAsks) {
  ZHFlow* flow = MakeCrowd(Grid(40, 20), 3);
  ZHFlowScheduler& s = *flow->GetScheduler();
  std::vector<ZHFlowInstance>& people = flow->Persons();
  ASSERT_TRUE(flow->ChangePersonState(people[1], ZHFlow::kStateStand));
  ASSERT_TRUE(flow->ChangePersonState(people[2], ZHFlow::kStateDead));
  for (ZHFlowInstance& p : people) {
    s.Remove(&p);
    s.Insert(&p, 0);
    p.m_Timer = 200;
  }
  const std::uint32_t now = s.m_lFrameCurrent;
  flow->StepScheduler(1.0f / 30.0f);
  EXPECT_EQ(SlotOf(*flow, people[0]), int((now + 1) & 255));   // walking: every frame
  EXPECT_EQ(SlotOf(*flow, people[1]), int((now + 60) & 255));  // standing: once a second
  EXPECT_EQ(SlotOf(*flow, people[2]), int((now + 32) & 255));  // dead: every 32 frames
  EXPECT_EQ(s.m_lFrameCurrent, (now + 1) & 255);

  // The dead never leave, but their timers run like everyone's.
  EXPECT_FALSE(flow->ChangePersonState(people[2], ZHFlow::kStateWalk));
  EXPECT_EQ(people[2].m_State, ZHFlow::kStateDead);
  flow->StepScheduler(1.0f);
  EXPECT_EQ(people[2].m_Timer, 199);
}

// Timers are visited a crowd-full a second, in frame-sized portions; one that runs out hands
// its person to OnPersonTimer, which makes it walk with a fresh timer.
TEST_F(HFlowTest, TimersCountSecondsAndARunOutTimerMakesThePersonWalk) {
  ZHFlow* flow = MakeCrowd(Grid(40, 20), 10);
  for (ZHFlowInstance& p : flow->Persons()) p.m_Timer = 100;
  ZHFlowInstance& stander = flow->Persons()[4];
  ASSERT_TRUE(flow->ChangePersonState(stander, ZHFlow::kStateStand));
  stander.m_Timer = 0;
  for (int frame = 0; frame < 10; ++frame) flow->StepScheduler(0.1f);
  for (const ZHFlowInstance& p : flow->Persons()) {
    if (&p == &stander) continue;
    EXPECT_EQ(p.m_Timer, 99);
  }
  EXPECT_EQ(stander.m_State, ZHFlow::kStateWalk);
  EXPECT_GE(stander.m_Timer, 1);
  EXPECT_LE(stander.m_Timer, 5);
}

// --- Panic and explosions

TEST_F(HFlowTest, AnExplosionKillsASquareOfCellsOfLowPeopleAndPanicsTheRest) {
  ZHFlow* flow = MakeCrowd(Grid(40, 20), 5);
  Place(*flow, 0, 20.5f, 10.5f);          // at the blast
  Place(*flow, 1, 22.9f, 12.9f);          // the square's corner: 3.4 cells away
  Place(*flow, 2, 23.5f, 10.5f);          // the next cell out
  Place(*flow, 3, 20.5f, 10.5f, 150.0f);  // a balcony above the blast
  Place(*flow, 4, 39.5f, 0.5f, 0.0f);     // far off
  for (ZHFlowInstance& p : flow->Persons()) flow->ChangePersonState(p, ZHFlow::kStateStand);
  // 150 units at 50 units a cell: the cells two either side of the blast's.
  flow->Explode(ZVec3{25.0f, 25.0f, 0.0f}, 150.0f);
  const std::vector<ZHFlowInstance>& people = flow->Persons();
  EXPECT_EQ(people[0].m_State, ZHFlow::kStateDead);
  EXPECT_EQ(people[1].m_State, ZHFlow::kStateDead);
  EXPECT_EQ(people[2].m_State, ZHFlow::kStatePanic);
  EXPECT_EQ(people[3].m_State, ZHFlow::kStateStand);
  EXPECT_EQ(people[4].m_State, ZHFlow::kStatePanic);
  EXPECT_EQ(people[2].m_Timer, 15);
}

// A panic from a point far off the grid reaches as far into it as its radius: 70 rows out, 1000
// units (20 cells) reach nobody, 4000 (80 cells) the nearest and the farthest row.
TEST_F(HFlowTest, APanicFromFarOffTheGridReachesAsFarAsItsRadius) {
  for (const auto& [radius, panics] : {std::pair{1000.0f, false}, std::pair{4000.0f, true}}) {
    ZHFlow* flow = MakeCrowd(Grid(40, 20), 2);
    Place(*flow, 0, 20.5f, 0.5f);
    Place(*flow, 1, 20.5f, 19.5f);
    for (ZHFlowInstance& p : flow->Persons()) flow->ChangePersonState(p, ZHFlow::kStateStand);
    flow->Panic(ZVec3{25.0f, 3000.0f, 0.0f}, radius);
    for (const ZHFlowInstance& p : flow->Persons())
      EXPECT_EQ(p.m_State, panics ? ZHFlow::kStatePanic : ZHFlow::kStateStand) << radius << " z " << p.m_Z;
  }
}

// The crowd says once that it panics: at the first panic that moves someone, not at one that
// reaches nobody, nor again.
TEST_F(HFlowTest, TheFirstPanicThatMovesSomeoneIsLoggedOnce) {
  ZHFlow* flow = MakeCrowd(Grid(40, 20), 3);
  Place(*flow, 0, 20.5f, 10.5f);
  Place(*flow, 1, 21.5f, 10.5f);
  Place(*flow, 2, 39.5f, 19.5f);
  for (ZHFlowInstance& p : flow->Persons()) flow->ChangePersonState(p, ZHFlow::kStateStand);
  test::ScopedLogCapture log;
  const auto said = [&] {
    std::string text;
    for (const std::string& line : log.Lines()) text += line + "\n";
    return text;
  };
  flow->Panic(ZVec3{-500.0f, -500.0f, 0.0f}, 50.0f);  // nobody within a cell of it
  EXPECT_FALSE(log.Contains("panic")) << said();
  flow->Panic(ZVec3{25.0f, 25.0f, 0.0f}, 100.0f);
  EXPECT_TRUE(log.Contains("Crowd \"Crowd\": 2 people panic around (25, 25, 0)")) << said();
  for (ZHFlowInstance& p : flow->Persons()) flow->ChangePersonState(p, ZHFlow::kStateStand);
  flow->Panic(ZVec3{25.0f, 25.0f, 0.0f}, 100.0f);
  EXPECT_EQ(flow->Persons()[0].m_State, ZHFlow::kStatePanic);
  const std::string all = said();
  EXPECT_EQ(all.find("panic around"), all.rfind("panic around")) << all;
}

// A person cornered against a wall (its flee quadrant's openness 1) cowers; it calms down a
// second later only once the player is more than 4 cells away.
TEST_F(HFlowTest, ACorneredPanickingPersonKeepsItsTimerWhileThePlayerIsNear) {
  ZHFlow* flow = MakeCrowd(Grid(40, 20, [](int x, int) { return x != 21; }), 1);
  struct Case {
    float playerX;
    int timer;
  } cases[] = {{17.5f, 15}, {15.5f, 1}};
  for (const Case& c : cases) {
    ZHFlowInstance& p = flow->Persons()[0];
    Place(*flow, 0, 20.5f, 10.5f, 0.0f, 16384);
    p.m_State = ZHFlow::kStateStand;
    ASSERT_TRUE(flow->ChangePersonState(p, ZHFlow::kStatePanic));
    flow->SetPlayerGridPosition(ZVec3{c.playerX, 0.0f, 10.5f});
    EXPECT_EQ(flow->GetState(ZHFlow::kStatePanic)->Update(*flow, p, 0, 1.0f), 1);
    EXPECT_EQ(p.m_Timer, c.timer) << c.playerX;
    EXPECT_TRUE(p.m_Flags & ZHFlowInstance::kStateLocal);
    EXPECT_EQ(p.m_X, 20.5f);
    EXPECT_EQ(p.m_Heading, 16384 - 64);  // turning toward the flee heading 0
  }
}

// --- Moving and steering

TEST_F(HFlowTest, AWalkerInTheOpenNeverTurns) {
  ZHFlow* flow = MakeCrowd(Grid(40, 20), 1);
  SetAllSpeeds(*flow, 0.5f);
  ZHFlowInstance& p = flow->Persons()[0];
  Place(*flow, 0, 5.5f, 10.5f);
  p.m_State = ZHFlow::kStateWalk;
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(flow->GetState(ZHFlow::kStateWalk)->Update(*flow, p, std::uint8_t(i * 37), 1.0f), 1);
  EXPECT_EQ(p.m_Heading, 0);
  EXPECT_NEAR(p.m_X, 10.5f, 1e-4f);
  EXPECT_NEAR(p.m_Z, 10.5f, 1e-4f);
}

// A parader on its lane turns toward the lane's heading by at most 128; off the lane it keeps
// its heading.
TEST_F(HFlowTest, AParaderTurnsAlongItsLane) {
  ZHFlowGridDesc grid = Grid(40, 20);
  for (int x = 0; x < 40; ++x) grid.paradeMap[std::size_t(x + 10 * 40)] = 32;  // along +z
  ZHFlow* flow = MakeCrowd(grid, 1);
  ZHFlowInstance& p = flow->Persons()[0];
  struct Case {
    float z;
    std::int16_t heading, expected;
  } cases[] = {{10.5f, 16384 + 1000, 16384 + 1000 - 128}, {10.5f, 16384 - 60, 16384}, {12.5f, 1000, 1000}};
  for (const Case& c : cases) {
    Place(*flow, 0, 20.5f, c.z, 0.0f, c.heading);
    p.m_State = ZHFlow::kStateParade;
    p.m_Flags = ZHFlowInstance::kParade;
    EXPECT_EQ(flow->GetState(ZHFlow::kStateParade)->Update(*flow, p, 0, 1.0f), 1);
    EXPECT_EQ(p.m_Heading, c.expected) << c.z << " " << c.heading;
    EXPECT_EQ(p.m_Flags & ZHFlowInstance::kParade, 0);
  }
}

// A beer drinker walks until the way ahead is blocked (the stand), turns to it and drinks;
// drinking, it is updated once a second.
TEST_F(HFlowTest, ABeerDrinkerStopsAtTheStandAndDrinks) {
  ZHFlowGridDesc grid = Grid(40, 20, [](int x, int) { return x != 21; });
  for (std::uint32_t& c : grid.cells)
    if (c) c |= 40u << 24;
  ZHFlow* flow = MakeCrowd(grid, 1);
  flow->SetState(ZHFlow::kStateBeerStand, std::make_unique<ZHFlow::ZStateBeerStand>());
  SetAllSpeeds(*flow, 0.5f);
  ZHFlowInstance& p = flow->Persons()[0];
  Place(*flow, 0, 19.5f, 10.5f, 0.0f, 0);
  ASSERT_TRUE(flow->ChangePersonState(p, ZHFlow::kStateBeerStand));
  ZHFlow::ZStateBase& beer = *flow->GetState(ZHFlow::kStateBeerStand);
  EXPECT_EQ(beer.Update(*flow, p, 0, 1.0f), 1);
  EXPECT_NEAR(p.m_X, 20.0f, 1e-4f);  // one step on
  EXPECT_FALSE(p.m_Flags & ZHFlowInstance::kStateLocal);
  p.m_X = 20.5f;
  EXPECT_EQ(beer.Update(*flow, p, 0, 1.0f), 1);
  EXPECT_TRUE(p.m_Flags & ZHFlowInstance::kStateLocal);
  EXPECT_NE(p.m_Heading, 0);
  EXPECT_EQ(p.m_Height, 40.0f);
  EXPECT_EQ(p.m_X, 20.5f);
  EXPECT_EQ(beer.Update(*flow, p, 0, 1.0f), ZHFlow::kReferenceFrameRate);
}

TEST(HFlowStates, ChooseHeadingKeepsAnOpenWayAndOtherwiseTurnsToAnOpenQuadrant) {
  auto cell = [](int q0, int q1, int q2, int q3) { return std::uint32_t(q0 | q1 << 4 | q2 << 8 | q3 << 12); };
  struct Case {
    std::uint32_t cell;
    std::uint16_t heading, spread;
    int threshold;
    std::uint16_t expected;
  } cases[] = {
      {cell(15, 15, 15, 15), 12345, 8000, 3, 12345},  // open all round: straight on
      {cell(1, 15, 15, 15), 8192, 0, 2, 57344},       // the middle of a quadrant: the lower side
      {cell(1, 15, 15, 15), 8193, 0, 2, 24576},       // just past it: the upper side
      {cell(1, 5, 9, 1), 8192, 0, 2, 40960},          // both sides closed: the most open
      {cell(1, 9, 9, 1), 8192, 0, 2, 24576},          // a tie: the first found keeps it
      {cell(15, 15, 15, 1), 1000, 2000, 2, 40960},    // the spread looks into a closed quadrant
      {cell(4, 15, 15, 15), 100, 0, 3, 100},          // above the threshold: open enough
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZHFlow::ZStateBase::ChooseHeading(c.cell, c.heading, c.spread, c.threshold), c.expected)
        << std::hex << c.cell << std::dec << " " << c.heading;
}

// A step into a blocked cell or off the grid is not taken, but the height still eases toward
// the floor.
TEST(HFlowStates, MoveForwardStaysOutOfBlockedCellsAndOffTheGrid) {
  ZHFlowGridDesc desc = Grid(10, 10, [](int x, int z) { return !(x == 5 && z == 5); });
  const std::vector<std::uint8_t> bytes = WriteHFlowGrid(desc);
  ZHFlowGrid grid;
  std::string error;
  ASSERT_TRUE(grid.Load(bytes.data(), std::uint32_t(bytes.size()), error));
  struct Case {
    float x, z;
    std::int16_t heading;
    float distance;
    float endX, endZ;
  } cases[] = {
      {3.5f, 5.5f, 0, 1.0f, 4.5f, 5.5f},                   // open: taken
      {4.5f, 5.5f, 0, 1.0f, 4.5f, 5.5f},                   // into the blocked cell
      {9.5f, 2.5f, 0, 1.0f, 9.5f, 2.5f},                   // off the right edge
      {0.2f, 2.5f, std::int16_t(-32768), 0.5f, 0.2f, 2.5f},  // off the left edge, not into column 0
      {2.5f, 0.2f, std::int16_t(-16384), 0.5f, 2.5f, 0.2f},  // off the near edge
  };
  for (const Case& c : cases) {
    ZHFlowInstance p{};
    p.m_X = c.x;
    p.m_Z = c.z;
    p.m_Heading = c.heading;
    ZHFlow::ZStateBase::MoveForward(p, c.distance, grid, 100);
    EXPECT_NEAR(p.m_X, c.endX, 1e-4f) << c.x << "," << c.z;
    EXPECT_NEAR(p.m_Z, c.endZ, 1e-4f) << c.x << "," << c.z;
    EXPECT_FLOAT_EQ(p.m_Height, 10.0f);
  }
}

// --- Making way

TEST_F(HFlowTest, PeopleMakeWayForThePlayerButNotIntoBlockedCells) {
  ZHFlow* flow = MakeCrowd(Grid(40, 20, [](int x, int z) { return !(x == 22 && z == 10); }), 2);
  Place(*flow, 0, 20.9f, 10.5f, 0.0f, 1000);  // in reach, facing the player, pushed toward -x
  Place(*flow, 1, 21.6f, 10.5f, 0.0f, 0);  // pushed toward +x into the blocked cell
  const ZVec3 player{21.3f, 0.0f, 10.5f};
  flow->SetPlayerGridPosition(player);
  const float before1 = flow->Persons()[1].m_X;
  flow->SeparatePersons();
  const ZHFlowInstance& a = flow->Persons()[0];
  // R = 60 units = 1.2 cells: taken all the way (factor 1).
  EXPECT_NEAR(a.m_X, 21.3f - 1.2f, 1e-4f);
  EXPECT_EQ(a.m_Heading, 1000 + 256);  // it faced the player and turns away from it
  EXPECT_EQ(flow->Persons()[1].m_X, before1);
}

// --- Line tests

class HFlowLineTest : public HFlowTest {
 protected:
  void SetUp() override {
    flow = MakeCrowd(Grid(40, 20), 2);
    Place(*flow, 0, 20.5f, 10.5f, 0.0f, 0);  // world (25, 25, 0), facing -x in its frame
    Place(*flow, 1, 2.5f, 2.5f);
    // A body from 100 below the feet to 300 above them.
    ZHFlowBoneBox body{};
    ZMat3::SetIdentity(body.transform.rot);
    body.transform.pos = ZVec3{0.0f, 100.0f, 0.0f};
    body.halfSize = ZVec3{20.0f, 200.0f, 20.0f};
    flow->m_TemplateBoxes[0].push_back(body);
  }
  static ZLineTest Across(float height) {
    ZLineTest t;
    t.start = ZVec3{-175.0f, 25.0f, height};
    t.segment = ZVec3{400.0f, 0.0f, 0.0f};
    return t;
  }
  ZHFlow* flow = nullptr;
};

TEST_F(HFlowLineTest, ALineHitsOnlyWhereItPassesBetween0And200OverTheGrid) {
  struct Case {
    float height;
    bool hit;
  } cases[] = {{100.0f, true}, {199.0f, true}, {250.0f, false}, {-10.0f, false}, {200.0f, false}};
  for (const Case& c : cases) {
    ZLineTest t = Across(c.height);
    EXPECT_EQ(flow->LineQuery(t), c.hit) << c.height;
    if (!c.hit) continue;
    EXPECT_NEAR(t.fraction, 0.45f, 1e-4f);
    EXPECT_NEAR(t.hitPoint.x, 5.0f, 1e-3f);
    EXPECT_EQ(t.result[1], 2u);
  }
  EXPECT_EQ(flow->Persons()[0].m_State, ZHFlow::kStateWalk);
}

TEST_F(HFlowLineTest, ALineTestKillsThePersonItHitsAndTheDeadAreNotHitAgain) {
  ZLineTest t = Across(100.0f);
  ASSERT_TRUE(flow->LineTest(t));
  EXPECT_EQ(flow->Persons()[0].m_State, ZHFlow::kStateDead);
  ZLineTest again = Across(100.0f);
  EXPECT_FALSE(flow->LineTest(again));
  EXPECT_EQ(again.fraction, 1.0f);
}

// A line that starts far off the grid walks only the cells over the grid; one of NaNs hits nobody.
TEST_F(HFlowLineTest, ALineFromFarAwayStillFindsThePersonAndALineOfNaNsNobody) {
  ZLineTest far;
  far.start = ZVec3{-1.0e7f, 25.0f, 100.0f};
  far.segment = ZVec3{2.0e7f, 0.0f, 0.0f};
  ASSERT_TRUE(flow->LineQuery(far));
  EXPECT_NEAR(far.hitPoint.x, 5.0f, 2.0f);
  ZLineTest nan;
  nan.start = ZVec3{std::nanf(""), 25.0f, 100.0f};
  nan.segment = ZVec3{400.0f, 0.0f, 0.0f};
  EXPECT_FALSE(flow->LineQuery(nan));
}

// Projectiles reach the crowd through the level value's geom: a shot kills, a shooter panics.
TEST_F(HFlowLineTest, ProjectilesReachTheCrowdThroughItsGeom) {
  ZLineTest t = Across(100.0f);
  EXPECT_TRUE(GetProjectileLinks().CrowdLineTest(flow, t));
  EXPECT_EQ(flow->Persons()[0].m_State, ZHFlow::kStateDead);
  GetProjectileLinks().PanicAround(flow, ZVec3{25.0f, 25.0f, 0.0f}, 1000.0f);
  EXPECT_EQ(flow->Persons()[1].m_State, ZHFlow::kStatePanic);
  ZLineTest none = Across(100.0f);
  EXPECT_FALSE(GetProjectileLinks().CrowdLineTest(MakeGeom("NoCrowd"), none));
}

// --- Moving boxes

TEST_F(HFlowTest, MovingBoxesCarryTheirPeopleAndSeatNoMoreThanTheCrowdHas) {
  test::TestGeom* box = MakeGeom("Float");
  ZMat3 rot;
  rot.row0 = ZVec3{0.0f, 1.0f, 0.0f};  // forward along the depth
  rot.row1 = ZVec3{0.0f, 0.0f, 1.0f};
  rot.row2 = ZVec3{1.0f, 0.0f, 0.0f};
  box->GetBaseGeom()->SetMatrixAndPosition(rot, ZVec3{0.0f, 0.0f, 0.0f});
  box->GetBaseGeom()->SetSize(ZVec3{100.0f, 50.0f, 200.0f});
  ZHFlow* flow = MakeCrowd(Grid(40, 20), 3);
  flow->m_arMovingBoxes[0] = Ref(box);
  flow->m_nMovingBoxes = 1;
  flow->PlaceMovingBoxes();
  std::vector<ZHFlowInstance> first = flow->Persons();
  ASSERT_EQ(first.size(), 3u);
  for (const ZHFlowInstance& p : first) {
    // Across -hx .. 0.75 hx, deep -hz .. 0.75 hz around the box, in cells of 50 units.
    EXPECT_GE(p.m_X, 20.0f - 2.0f - 1e-3f);
    EXPECT_LE(p.m_X, 20.0f + 1.5f + 1e-3f);
    EXPECT_GE(p.m_Z, 10.0f - 4.0f - 1e-3f);
    EXPECT_LE(p.m_Z, 10.0f + 3.0f + 1e-3f);
  }
  EXPECT_FALSE(first[0].m_X == first[1].m_X && first[0].m_Z == first[1].m_Z);
  box->GetBaseGeom()->SetMatrixAndPosition(rot, ZVec3{100.0f, 0.0f, 0.0f});
  flow->PlaceMovingBoxes();
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(flow->Persons()[i].m_X, first[i].m_X + 2.0f, 1e-3f);
    EXPECT_NEAR(flow->Persons()[i].m_Z, first[i].m_Z, 1e-3f);
    EXPECT_EQ(flow->Persons()[i].m_Heading, first[i].m_Heading);
  }
}

// --- Grids that do not load

TEST_F(HFlowTest, ACrowdWhoseGridDoesNotLoadStaysEmpty) {
  const std::vector<std::uint8_t> good = WriteHFlowGrid(Grid(10, 10));
  std::vector<std::uint8_t> version = good;
  version[0] = 2;
  const std::vector<std::uint8_t> cut(good.begin(), good.end() - 1);
  struct Case {
    const char* what;
    const std::vector<std::uint8_t>* bytes;
    std::uint32_t offset;
  } cases[] = {{"version 2", &version, kGridOffset},
               {"cut short", &cut, kGridOffset},
               {"offset past the data", &good, 1u << 30}};
  for (const Case& c : cases) {
    ZHFlow* flow = MakeCrowdOnBlock(*c.bytes, 5.0f, 5.0f, 10, c.offset);
    EXPECT_EQ(flow->GetGrid(), nullptr) << c.what;
    EXPECT_TRUE(flow->Persons().empty()) << c.what;
    flow->OnFrameUpdate();
    flow->Explode(ZVec3{0, 0, 0}, 500.0f);
    ZLineTest t;
    t.segment = ZVec3{100, 0, 0};
    EXPECT_FALSE(flow->LineQuery(t)) << c.what;
  }
}

// --- Saved games

TEST_F(HFlowTest, ASaveRoundTripsThePersonsAndTheScheduleAndQuantisesTheLiveCrowd) {
  ZHFlow* flow = MakeCrowd(Grid(40, 20), 25);
  SetAllSpeeds(*flow, 0.37f);
  for (int i = 0; i < 7; ++i) flow->StepScheduler(1.0f / 30.0f);
  ASSERT_TRUE(flow->ChangePersonState(flow->Persons()[3], ZHFlow::kStatePanic));
  flow->Persons()[5].m_Flags |= ZHFlowInstance::kUnsaved;
  const std::vector<ZHFlowInstance> live = flow->Persons();

  const std::vector<std::uint8_t> bytes = test::SaveObjectState(*flow);
  const std::vector<ZHFlowInstance> saved = flow->Persons();
  std::vector<int> slots;
  for (const ZHFlowInstance& p : flow->Persons()) slots.push_back(SlotOf(*flow, p));
  const ZHFlowScheduler before = *flow->GetScheduler();
  bool anyFraction = false;
  for (std::size_t i = 0; i < saved.size(); ++i) {
    EXPECT_EQ(saved[i].m_X, std::trunc(live[i].m_X * 16.0f) / 16.0f);
    EXPECT_EQ(saved[i].m_Z, std::trunc(live[i].m_Z * 16.0f) / 16.0f);
    anyFraction = anyFraction || saved[i].m_X != live[i].m_X;
  }
  EXPECT_TRUE(anyFraction);
  EXPECT_FALSE(saved[5].m_Flags & ZHFlowInstance::kUnsaved);

  // Go on playing, then load the save back.
  for (int i = 0; i < 40; ++i) flow->StepScheduler(1.0f / 30.0f);
  flow->Explode(ZVec3{500.0f, 250.0f, 0.0f}, 400.0f);
  ASSERT_TRUE(test::LoadObjectState(*flow, bytes));
  EXPECT_TRUE(buffer->LastLoadSucceeded());
  for (std::size_t i = 0; i < saved.size(); ++i) {
    const ZHFlowInstance& p = flow->Persons()[i];
    EXPECT_EQ(p.m_Timer, saved[i].m_Timer) << i;
    EXPECT_EQ(p.m_Flags, saved[i].m_Flags) << i;
    EXPECT_EQ(p.m_State, saved[i].m_State) << i;
    EXPECT_EQ(p.m_Template, saved[i].m_Template) << i;
    EXPECT_EQ(p.m_Accessory, saved[i].m_Accessory) << i;
    EXPECT_EQ(p.m_Heading, saved[i].m_Heading) << i;
    EXPECT_EQ(p.m_X, saved[i].m_X) << i;
    EXPECT_EQ(p.m_Z, saved[i].m_Z) << i;
    EXPECT_EQ(p.m_Height, saved[i].m_Height) << i;
    EXPECT_EQ(SlotOf(*flow, p), slots[i]) << i;
  }
  const ZHFlowScheduler& after = *flow->GetScheduler();
  EXPECT_EQ(after.m_lFrameCurrent, before.m_lFrameCurrent);
  EXPECT_EQ(after.m_fNumSecondUpdate, before.m_fNumSecondUpdate);
  EXPECT_EQ(after.m_lCurrentSecondUpdate, before.m_lCurrentSecondUpdate);
}

TEST_F(HFlowTest, ASaveOfAnotherCrowdSizeFailsItsLoad) {
  ZHFlow* big = MakeCrowd(Grid(40, 20), 25);
  const std::vector<std::uint8_t> bytes = test::SaveObjectState(*big);
  ZHFlow* small = MakeCrowd(Grid(40, 20), 20);
  const std::vector<ZHFlowInstance> untouched = small->Persons();
  test::ScopedLogCapture log;
  EXPECT_FALSE(test::LoadObjectState(*small, bytes));
  EXPECT_FALSE(buffer->LastLoadSucceeded());
  EXPECT_TRUE(log.Contains("its persons are not the 20 of this crowd"));
  ASSERT_EQ(small->Persons().size(), 20u);
  EXPECT_EQ(small->Persons()[7].m_X, untouched[7].m_X);
}

// A saved schedule whose links leave the crowd or run in a circle fails the load, and leaves
// nothing for the scheduler to walk for ever.
TEST_F(HFlowTest, ASaveWithBrokenScheduleLinksFailsItsLoad) {
  ZHFlow* flow = MakeCrowd(Grid(40, 20), 12);
  const std::vector<std::uint8_t> bytes = test::SaveObjectState(*flow);
  std::vector<std::uint8_t> blob;
  flow->FillSaveBlob(blob);
  const auto at = std::search(bytes.begin(), bytes.end(), blob.begin(), blob.end());
  ASSERT_NE(at, bytes.end());
  const std::size_t blobAt = std::size_t(at - bytes.begin());
  // Person 0 sits in a slot's chain; linking it to itself makes that chain a circle.
  ASSERT_GE(SlotOf(*flow, flow->Persons()[0]), 0);
  struct Case {
    const char* what;
    std::uint16_t link;
  } cases[] = {{"a link to itself", 1}, {"a link past the crowd", 13}, {"a negative link", 0xFFFF}};
  for (const Case& c : cases) {
    ASSERT_TRUE(test::LoadObjectState(*flow, bytes));
    ASSERT_EQ(ScheduledCount(*flow), 12);
    std::vector<std::uint8_t> damaged = bytes;
    damaged[blobAt + 6] = std::uint8_t(c.link);
    damaged[blobAt + 7] = std::uint8_t(c.link >> 8);
    test::ScopedLogCapture log;
    test::LoadObjectState(*flow, damaged);
    EXPECT_FALSE(buffer->LastLoadSucceeded()) << c.what;
    EXPECT_TRUE(log.Contains("the saved crowd does not fit")) << c.what;
    EXPECT_EQ(ScheduledCount(*flow), 0) << c.what;
    flow->StepScheduler(1.0f / 30.0f);  // must come back
  }
  // A dancer saved by a crowd that has a dance comes back standing in one that has none.
  std::vector<std::uint8_t> dancer = bytes;
  dancer[blobAt + 2] = std::uint8_t(ZHFlow::kStateDance | (dancer[blobAt + 2] & 0xF0));
  ASSERT_TRUE(test::LoadObjectState(*flow, dancer));
  EXPECT_EQ(flow->Persons()[0].m_State, ZHFlow::kStateStand);
  EXPECT_EQ(ScheduledCount(*flow), 12);
}

}  // namespace
}  // namespace vq
