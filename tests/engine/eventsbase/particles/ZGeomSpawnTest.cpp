/*
 * Runs a clone-making spawner event through simulated frames and counts what it leaves behind. The
 * template sits in one group and the spawner's geom in another, so children that appear beside the
 * spawner are its clones. A test attaches the event with Spawner, moves the clock with Frame
 * (ticks, about 1024 to the second) or RunFor (seconds), then asks NewClones for the difference
 * since it last asked. That count is shared state: to measure one phase alone, NewClones must also
 * be called at the end of the phase before.
 */
#include <gtest/gtest.h>

#include "engine/eventsbase/particles/ZGeomParticle.h"
#include "engine/eventsbase/particles/ZGeomSpawn.h"
#include "engine/eventsbase/particles/ZRequireMatPosSpeed.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "tests/engine/eventsbase/EventTestSupport.h"

namespace vq {
namespace {

class ZGeomSpawnTest : public test::EventSceneTest {
 protected:
  void SetUp() override {
    LinkGeomSpawn();
    templates = MakeGroup("templates", root);
    spark = MakeChild("spark", templates);
    yard = MakeGroup("yard", root);
    nozzle = MakeChild("nozzle", yard);
    nozzle->SetPosition({10.0f, 20.0f, 30.0f});
  }
  // Attaches the event to nozzle and starts it. With duration 0 the tests see no end to the run,
  // and with start 0 it begins without waiting for a message.
  ZGeomSpawn* Spawner(float interval, float duration = 0.0f, std::uint16_t start = 0, bool onlyRendered = false) {
    auto* spawn = Create<ZGeomSpawn>("GeomSpawn");
    spawn->m_rTemplate = Ref(spark);
    spawn->m_fInterval = interval;
    spawn->m_fDuration = duration;
    spawn->m_StartMessage = start;
    spawn->m_bOnlyWhileRendered = onlyRendered;
    return Start(nozzle, spawn);
  }
  // Clones made in the yard since the last call.
  int NewClones() {
    // Nozzle is itself a child of the yard, hence the minus one.
    const int now = yard->GetChildCount() - 1;
    const int made = now - seen;
    seen = now;
    return made;
  }
  bool Alive() { return nozzle->GetEventByName("GeomSpawn") != nullptr; }

  ZGROUP* templates = nullptr;
  ZGROUP* yard = nullptr;
  test::TestGeom* spark = nullptr;
  test::TestGeom* nozzle = nullptr;
  int seen = 0;
};

TEST_F(ZGeomSpawnTest, ALateUpdateMakesOneCloneForEveryIntervalMissed) {
  ASSERT_NE(Spawner(0.1f), nullptr);
  Frame(1);
  EXPECT_EQ(NewClones(), 1) << "the first at once";
  Frame(358);  // 0.35 s later: the clones due at 0.1, 0.2 and 0.3 s
  EXPECT_EQ(NewClones(), 3);
  ZVec3 p;
  yard->GetFirstChild()->GetPosition(p);
  for (ZBaseGeom* r = yard->GetFirstChild(); r; r = r->GetNextSibling()) {
    if (r->GetGeom() == nozzle) continue;
    r->GetPosition(p);
    EXPECT_TRUE(ZVec3::Equals(p, ZVec3{10.0f, 20.0f, 30.0f})) << "at the spawner, without variation";
    EXPECT_FALSE(r->GetFlags() & kGeomDisabled);
  }
}

// A template that flies: each clone launches from the spawner and flies its own path, with
// the template's velocity, or with the one its launch request answers when the template
// carries a request too.
TEST_F(ZGeomSpawnTest, ClonesOfAParticleTemplateFly) {
  LinkGeomParticle();
  LinkRequireMatPosSpeed();
  scene->SetEventStage(5);  // a loaded scene's: events made from now on start at once
  struct Case {
    bool request;
    ZVec3 travelled;  // in one second
  };
  // Added to the start (10, 20, 30), these give (110, 20, 30) for the template's own velocity and
  // (10, 20, 80) when the request's velocity replaces it.
  const Case cases[] = {{false, {100.0f, 0.0f, 0.0f}}, {true, {0.0f, 0.0f, 50.0f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    auto* particle = Create<ZGeomParticle>("GeomParticle");
    particle->m_vVelocity = ZVec3{100.0f, 0.0f, 0.0f};
    ASSERT_NE(Start(spark, particle), nullptr);
    if (c.request) {
      auto* request = Create<ZRequireMatPosSpeed>("RequireMatPosSpeed");
      request->m_vVelocity = ZVec3{0.0f, 0.0f, 50.0f};
      ASSERT_NE(Start(spark, request), nullptr);
    }
    // Ten seconds between clones keeps the one-second flight to a single clone, so the yard's last
    // child is the one to follow.
    ZGeomSpawn* spawn = Spawner(10.0f);
    ASSERT_NE(spawn, nullptr);
    Frame(1);
    ASSERT_EQ(NewClones(), 1);
    ZBaseGeom* clone = yard->GetLastChild();
    ASSERT_NE(clone->GetGeom(), nozzle);
    ASSERT_NE(clone->GetGeom()->GetEventByName("GeomParticle"), nullptr) << "the template's events go with it";
    RunFor(1.0f);
    ZVec3 p;
    clone->GetPosition(p);
    EXPECT_NEAR(p.x, 10.0f + c.travelled.x, 1.0f);
    EXPECT_NEAR(p.y, 20.0f + c.travelled.y, 1e-3f);
    EXPECT_NEAR(p.z, 30.0f + c.travelled.z, 1.0f);
    // The second case reuses spark and nozzle, so their events must go first; otherwise the new
    // spawner would run beside the old one.
    spark->RemoveAllEvents();
    ZGEOM::DeleteGeom(clone->GetGeom());
    nozzle->RemoveAllEvents();
    // Recounted because a clone was deleted: with the old value of 1, the next case's first clone
    // would show as 0 new ones.
    seen = yard->GetChildCount() - 1;
  }
}

TEST_F(ZGeomSpawnTest, ADurationEndsARunOrWithoutAStartMessageTheSpawner) {
  const std::uint16_t go = Id("Go");
  ZGeomSpawn* spawn = Spawner(0.5f, 2.0f, go);
  ASSERT_NE(spawn, nullptr);
  RunFor(1.0f);
  EXPECT_EQ(NewClones(), 0) << "waiting for its start message";
  nozzle->HandleMessage(go, 0, nullptr);
  // Three seconds outlast the two-second run. Both its ends count, so 2.0 / 0.5 + 1 = 5 clones.
  RunFor(3.0f);
  EXPECT_EQ(NewClones(), 5) << "at 0, 0.5, 1, 1.5 and 2 s of the run";
  EXPECT_FALSE(spawn->m_bRunning);
  RunFor(1.0f);
  EXPECT_EQ(NewClones(), 0);
  nozzle->HandleMessage(go, 0, nullptr);
  RunFor(0.75f);
  EXPECT_EQ(NewClones(), 2) << "a new run";

  DeleteEvent(spawn);
  ASSERT_NE(Spawner(0.5f, 2.0f), nullptr);
  // Just short of the 2 s duration; the next 0.5 s carries the clock to 2.375 s, past it.
  RunFor(1.875f);
  EXPECT_TRUE(Alive());
  RunFor(0.5f);
  EXPECT_FALSE(Alive()) << "no start message: ends with its duration";
}

TEST_F(ZGeomSpawnTest, OnlyWhileRenderedPausesAndCatchesUp) {
  ASSERT_NE(Spawner(0.25f, 0.0f, 0, true), nullptr);
  RunFor(1.0f);
  EXPECT_EQ(NewClones(), 0) << "no render entry yet";
  nozzle->HandleMessage(2054, 0, nullptr);
  Frame(1);
  // Due at 0, 0.25, 0.5, 0.75 and 1 s, and made together in the first update after message 2054.
  EXPECT_EQ(NewClones(), 5) << "one for every interval since init";
  nozzle->HandleMessage(2053, 0, nullptr);
  RunFor(1.0f);
  EXPECT_EQ(NewClones(), 0);
  nozzle->HandleMessage(2054, 0, nullptr);
  Frame(1);
  // The pause lost nothing: the clones due at 1.25, 1.5, 1.75 and 2 s arrive now.
  EXPECT_EQ(NewClones(), 4);
}

TEST_F(ZGeomSpawnTest, EndsWhenItsTemplateIsGoneAndSurvivesAZeroInterval) {
  ASSERT_NE(Spawner(0.0f), nullptr);
  Frame(1);
  // A whole second passes in one update, yet with no interval to divide it by it yields one clone,
  // like the one-tick frame before.
  Frame(1024);
  EXPECT_EQ(NewClones(), 2) << "one clone per update";
  ZGEOM::DeleteGeom(spark);
  Frame(128);
  EXPECT_FALSE(Alive());
}

}  // namespace
}  // namespace vq
