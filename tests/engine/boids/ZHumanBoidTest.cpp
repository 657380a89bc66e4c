#include "engine/boids/ZHumanBoid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/boids/ZBoidList.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/navigation/pf4/ZData.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqNavGrid.h"
#include "tests/support/VqScopedRandom.h"

namespace vq {
namespace {


// A fixed sequence of random numbers, repeated: the walkers' draws do not depend on the host.

float Ground(const ZVec3& a, const ZVec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// One walker: its agent, its boid and the route its owner feeds it.
struct Walker {
  ZNavAgent agent;
  std::unique_ptr<ZHumanBoid> boid;
  std::vector<ZVec3> route;
  int index = 0;
};

// A scene of walkers on a grid, the owners played by the fixture: each frame after the boid
// list's update, the body (tracker) takes the push and then follows the steering point at the
// walker's speed, and the next waypoint is handed over when the walker reaches one.
class BoidScene {
 public:
  BoidScene(int w, int h, std::vector<bool> holes = {})
      : grid(w, h, 100.0f, std::move(holes)), finder(PF4RunTime::ZData::Create(grid.Payload(), "boid scene")) {}
  ~BoidScene() {
    for (auto& w : walkers) {
      list.Remove(w->boid.get());
      finder->RemoveAgent(w->agent);
    }
  }

  Walker& Add(const ZVec3& start, std::vector<ZVec3> route) {
    walkers.push_back(std::make_unique<Walker>());
    Walker& w = *walkers.back();
    w.boid = std::make_unique<ZHumanBoid>(list.TakeId(), finder.get(), &w.agent, nullptr);
    list.Append(w.boid.get());
    EXPECT_TRUE(w.boid->PlaceAt(start));
    w.route = std::move(route);
    if (!w.route.empty()) {
      const int last = static_cast<int>(w.route.size()) - 1;
      const ZVec3 none{0.0f, 0.0f, 0.0f};
      w.boid->SetNextWaypoint(w.route[0], none, 0.0f, last == 0);
      w.boid->SetNextWaypoint(w.route[std::min(1, last)], none, 0.0f, last <= 1);
      w.boid->m_eState = ZBoid::kSteering;
    } else {
      w.boid->m_eState = ZBoid::kIdle;
    }
    return w;
  }

  void Tick(float dt) {
    list.UpdateAll(dt);
    for (auto& wp : walkers) {
      Walker& w = *wp;
      ZHumanBoid& b = *w.boid;
      const ZVec2 push = b.GetPush();
      if (push.x != 0.0f || push.y != 0.0f) b.MoveTracker(-1.0f, push.x, push.y, dt);
      b.MoveTracker(b.m_fMaxSpeed, 0.0f, 0.0f, dt);
      if (b.m_eState != ZBoid::kSteering) continue;
      const int last = static_cast<int>(w.route.size()) - 1;
      const int state = b.GetArrivalState();
      if (state == ZHumanBoid::kTakeNext && w.index < last) {
        ++w.index;
        const int next = std::min(w.index + 1, last);
        b.SetNextWaypoint(w.route[static_cast<std::size_t>(next)], {0.0f, 0.0f, 0.0f}, 0.0f, next == last);
      } else if (state == ZHumanBoid::kArrived) {
        b.m_eState = ZBoid::kIdle;
      }
    }
  }

  bool Arrived(const Walker& w) const {
    return w.boid->m_eState == ZBoid::kIdle && Ground(w.boid->GetTracker(), w.route.back()) <= 1.5f;
  }

  // The smallest ground distance between two bodies now.
  float ClosestPair() const {
    float best = 1e9f;
    for (std::size_t i = 0; i < walkers.size(); ++i)
      for (std::size_t j = i + 1; j < walkers.size(); ++j)
        best = std::min(best, Ground(walkers[i]->boid->GetTracker(), walkers[j]->boid->GetTracker()));
    return best;
  }

  VqNavGrid grid;
  std::unique_ptr<PF4RunTime::ZData> finder;
  ZBoidList list;
  std::vector<std::unique_ptr<Walker>> walkers;

 private:
  test::ScopedFixedRandom m_random;  // the walkers' random draws, the same in every run
};

constexpr float kDt = 1.0f / 30.0f;

// Scenarios run frame by frame; each checks that every walker gets where it goes within the
// frames given, that bodies never come closer than the closest they may (the push parts them
// below 50), and what the scenario is about.
TEST(HumanBoidScenario, WalkersQueueSidestepAndPassThroughADoor) {
  struct Scenario {
    const char* name;
    int width, height;
    std::vector<int> holes;  // cell numbers left out
    std::vector<std::pair<ZVec3, std::vector<ZVec3>>> walkers;
    int frames;
    float closest;           // bodies never nearer than this
  };
  std::vector<int> wall;
  for (int i = 0; i < 10; ++i)
    if (i != 5) wall.push_back(5 * 10 + i);
  const Scenario scenarios[] = {
      {"queue in a corridor", 12, 1, {},
       {{{150, 0, 50}, {{1050, 0, 50}}}, {{90, 0, 50}, {{950, 0, 50}}}}, 300, 50.0f},
      {"head-on sidestep", 10, 10, {},
       {{{100, 0, 500}, {{900, 0, 500}}}, {{900, 0, 500}, {{100, 0, 500}}}}, 400, 70.0f},
      {"crowd at a doorway", 10, 10, wall,
       {{{250, 0, 250}, {{550, 0, 550}, {250, 0, 850}}},
        {{450, 0, 200}, {{550, 0, 550}, {450, 0, 850}}},
        {{650, 0, 250}, {{550, 0, 550}, {650, 0, 850}}},
        {{850, 0, 200}, {{550, 0, 550}, {850, 0, 850}}}},
       900, 50.0f},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    std::vector<bool> holes(static_cast<std::size_t>(s.width * s.height), false);
    for (int c : s.holes) holes[static_cast<std::size_t>(c)] = true;
    BoidScene scene(s.width, s.height, holes);
    for (const auto& [start, route] : s.walkers) scene.Add(start, route);
    float closest = scene.ClosestPair();
    bool queued = false, sidestepped = false;
    int frame = 0;
    for (; frame < s.frames; ++frame) {
      scene.Tick(kDt);
      closest = std::min(closest, scene.ClosestPair());
      for (auto& w : scene.walkers) {
        queued = queued || w->boid->m_fSpeedMultiplier == 0.0f;
        sidestepped = sidestepped || w->boid->GetAvoidanceSide() != 0;
        // Every body stays on the mesh.
        ASSERT_GE(scene.grid.CellAt(w->boid->GetPosition().x, w->boid->GetPosition().z), 0) << frame;
      }
      if (std::all_of(scene.walkers.begin(), scene.walkers.end(), [&](auto& w) { return scene.Arrived(*w); })) break;
    }
    EXPECT_LT(frame, s.frames) << "not every walker arrived";
    EXPECT_GE(closest, s.closest);
    if (std::string(s.name) == "queue in a corridor") {
      EXPECT_TRUE(queued);
      EXPECT_FALSE(sidestepped);
    }
    if (std::string(s.name) == "head-on sidestep") {
      EXPECT_TRUE(sidestepped);
    }
  }
}

TEST(HumanBoidPush, APushIsCappedAndWeightsDecideWhoPushes) {
  struct Case {
    const char* name;
    std::vector<float> weights;   // walker 0 is measured; all stand within 20 of it
    float maxLength;              // its push never longer
    float minLength;              // nor shorter
  } cases[] = {
      {"crowded", {1, 1, 1, 1, 1, 1}, 25.0f, 25.0f},
      {"beside a heavy walker", {1, 2, 1, 1, 1}, 50.0f, 25.01f},
      {"weightless is not pushed", {0, 1, 1, 1}, 0.0f, 0.0f},
      {"weightless does not push", {1, 0}, 0.0f, 0.0f},
      {"heavy is not pushed", {2, 1, 1}, 0.0f, 0.0f},
      {"alone", {1}, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoidScene scene(6, 6);
    for (std::size_t i = 0; i < c.weights.size(); ++i) {
      const float a = static_cast<float>(i) * 0.3f;   // all on one side
      const ZVec3 at = i == 0 ? ZVec3{300, 0, 300} : ZVec3{300 + 12 * std::cos(a), 0, 300 + 12 * std::sin(a)};
      Walker& w = scene.Add(at, {});
      w.boid->m_Weight = c.weights[i];
    }
    scene.list.UpdateAll(kDt);
    const ZVec2 push = scene.walkers[0]->boid->GetPush();
    const float len = std::hypot(push.x, push.y);
    EXPECT_LE(len, c.maxLength + 1e-4f);
    EXPECT_GE(len, c.minLength - 1e-4f);
  }
}

TEST(HumanBoidSteering, TheLeashThePauseDistanceAndTheQueueHoldThePosition) {
  BoidScene scene(10, 2);
  // Tracker still: the position stops 50 ahead of it however far it may step.
  Walker& w = scene.Add({100, 0, 50}, {{900, 0, 50}});
  for (int i = 0; i < 20; ++i) scene.list.UpdateAll(0.5f);
  EXPECT_NEAR(Ground(w.boid->GetPosition(), w.boid->GetTracker()), 50.0f, 1e-3f);

  // A pause distance of 0 holds the position; 0.05 left after a step becomes 0.
  BoidScene paused(10, 2);
  Walker& p = paused.Add({100, 0, 50}, {{900, 0, 50}});
  p.boid->m_fMaxSpeed = 150.0f;   // steps of 10 a frame
  p.boid->m_fPauseMovementAtDistance = 0.0f;
  paused.list.UpdateAll(kDt);
  EXPECT_FLOAT_EQ(p.boid->GetPosition().x, 100.0f);
  p.boid->m_fPauseMovementAtDistance = 10.05f;
  paused.list.UpdateAll(kDt);
  EXPECT_NEAR(p.boid->GetPosition().x, 110.0f, 1e-3f);
  EXPECT_EQ(p.boid->m_fPauseMovementAtDistance, 0.0f);
  paused.list.UpdateAll(kDt);
  EXPECT_NEAR(p.boid->GetPosition().x, 110.0f, 1e-3f);

  // The one behind a walker going its way within 70 stops for the frame; one coming the other
  // way does not stop it.
  struct Case {
    const char* name;
    float otherGoalX;
    bool stops;
  } cases[] = {{"same heading", 900, true}, {"opposite heading", 0, false}};
  for (const Case& c : cases) {
    BoidScene q(10, 2);
    Walker& behind = q.Add({100, 0, 50}, {{900, 0, 50}});
    Walker& ahead = q.Add({160, 0, 50}, {{c.otherGoalX, 0, 50}});
    ahead.boid->SetSpeed(100.0f);
    q.list.UpdateAll(kDt);
    EXPECT_EQ(behind.boid->m_fSpeedMultiplier == 0.0f, c.stops) << c.name;
    EXPECT_EQ(behind.boid->GetPosition().x == 100.0f, c.stops) << c.name;
  }
}

TEST(HumanBoidSteering, TwoWalkersOnOnePointDrawARandomOffsetAndNoSubTarget) {
  BoidScene scene(6, 6);
  Walker& a = scene.Add({300, 0, 300}, {{500, 0, 300}});
  Walker& b = scene.Add({320, 0, 300}, {{100, 0, 300}});
  scene.list.UpdateAll(kDt);   // sets the look-ahead
  b.boid->SyncToPosition(a.boid->GetPosition(), kDt);
  float time = 1.0f;
  const ZVec3 offset = a.boid->Avoid(scene.list, kDt, time);
  EXPECT_TRUE(offset.x != 0.0f || offset.z != 0.0f);
  EXPECT_LE(std::fabs(offset.x), 10.0f);
  EXPECT_LE(std::fabs(offset.z), 10.0f);
  EXPECT_EQ(offset.y, 0.0f);
  EXPECT_FALSE(a.boid->IsFollowingSubTarget());
}

// The walkers move by the frame's step, however late in the game the frame's stamp lies.
TEST(HumanBoidList, TheGameDataStepsItsWalkersByTheFrameStepBeforeTheEvents) {
  ZSysInterface sys(nullptr);
  auto owned = std::make_unique<ZBoidList>();
  ZBoidList& list = *owned;
  ZGameData gameData;
  gameData.SetBoidManager(std::move(owned));
  BoidScene scene(10, 2);
  Walker& w = scene.Add({100, 0, 50}, {{900, 0, 50}});
  scene.list.Remove(w.boid.get());
  list.Append(w.boid.get());
  constexpr std::int32_t kLate = 3600 * 1024;  // an hour into the game
  struct Case {
    std::int32_t stepTicks;
    float expectedX;   // 2 x 170 units a second
  } cases[] = {{0, 100.0f}, {512, 100.0f + 170.0f}, {128, 100.0f + 42.5f}};
  for (const Case& c : cases) {
    w.boid->PlaceAt({100, 0, 50});
    w.boid->SetNextWaypoint({900, 0, 50}, {0, 0, 0}, 0.0f, false);
    w.boid->SetNextWaypoint({900, 0, 50}, {0, 0, 0}, 0.0f, true);
    w.boid->m_eState = ZBoid::kSteering;
    w.boid->m_TrackerDist = 1000.0f;
    sys.Timer().m_lPrevFrameTime = kLate;
    sys.Timer().m_lFrameTime = kLate + c.stepTicks;
    gameData.OnBeginFrame();
    EXPECT_NEAR(w.boid->GetPosition().x, c.expectedX, 1e-3f) << c.stepTicks;
  }
  list.Remove(w.boid.get());
}

std::vector<std::uint8_t> Save(ZHumanBoid& boid) {
  test::VectorSink sink;
  ZPackedOutput out(&sink, nullptr, 1 | 2 | 8, 1, 0);
  boid.Serialize(out, true);
  boid.SerializeSubTarget(out, true);
  EXPECT_TRUE(out.Finish());
  return sink.bytes;
}

bool Load(ZHumanBoid& boid, const std::vector<std::uint8_t>& bytes) {
  test::VectorSource source(bytes);
  ZPackedInput in(&source, nullptr);
  const bool ok = boid.Serialize(in, false) && boid.SerializeSubTarget(in, false);
  return in.Finish() && ok;
}

TEST(HumanBoidSave, AWalkerLoadsWhereItWasSavedAndRefusesALocationOffTheMesh) {
  BoidScene scene(6, 6);
  Walker& w = scene.Add({120, 0, 140}, {{500, 0, 500}});
  for (int i = 0; i < 10; ++i) scene.Tick(kDt);
  w.boid->m_fMaxSpeed = 123.0f;
  w.boid->m_fPauseMovementAtDistance = 42.0f;
  w.boid->m_Weight = 2.0f;
  const std::vector<std::uint8_t> bytes = Save(*w.boid);

  Walker& copy = scene.Add({450, 0, 450}, {});
  ASSERT_TRUE(Load(*copy.boid, bytes));
  EXPECT_FLOAT_EQ(copy.boid->GetPosition().x, w.boid->GetPosition().x);
  EXPECT_FLOAT_EQ(copy.boid->GetTracker().z, w.boid->GetTracker().z);
  EXPECT_EQ(copy.boid->m_eState, ZBoid::kSteering);
  EXPECT_FLOAT_EQ(copy.boid->m_fMaxSpeed, 123.0f);
  EXPECT_FLOAT_EQ(copy.boid->m_fPauseMovementAtDistance, 42.0f);
  EXPECT_FLOAT_EQ(copy.boid->m_Weight, 2.0f);
  // The agent is registered again at the saved location, in that component's list.
  EXPECT_EQ(copy.agent.location.m_Component, w.agent.location.m_Component);
  EXPECT_EQ(copy.agent.location.m_vPos.x, w.agent.location.m_vPos.x);
  // Both waypoints stand at the loaded position.
  EXPECT_FLOAT_EQ(copy.boid->GetCurrentWaypoint().position.x, copy.boid->GetPosition().x);
  EXPECT_TRUE(copy.boid->GetCurrentWaypoint().final);

  // A location whose component lies outside the mesh's tables is refused, and the walker stays
  // as it was.
  BoidScene small(2, 2);
  Walker& other = small.Add({50, 0, 50}, {});
  const ZVec3 before = other.boid->GetPosition();
  EXPECT_FALSE(Load(*other.boid, bytes));   // a component beyond the 4 of this mesh
  EXPECT_EQ(other.boid->GetPosition().x, before.x);
  EXPECT_EQ(other.agent.location.m_Component, small.grid.Cell(0, 0));
  ZNavObjectNear near[4];
  ASSERT_EQ(small.finder->FindObjectsNear(other.agent.location, near, 4, 10.0f, -1), 1);
  EXPECT_EQ(near[0].m_pAgent, &other.agent);
  // A cut save is refused too.
  const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
  EXPECT_FALSE(Load(*copy.boid, cut));
}

}  // namespace
}  // namespace vq
