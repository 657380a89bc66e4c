// The vision frame's budgets: the exact resume point of a cut scan, the limits per frame, and
// the budgeted sight state against a plain scan of every pair over random scenes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine/eventsbase/vision/ZCheckVisible.h"
#include "engine/serializerlib/ZSerializable.h"
#include "engine/zstdlib/math/ZLineTest.h"
#include "tests/engine/eventsbase/vision/VisionTestScene.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::SightSink;

class ZCheckVisibleBudgetTest : public test::VisionTest {
 protected:
  struct Seer {
    ZGEOM* geom;
    ZVec3 eye;
    ZVec3 dir;
    float range;
    float coneDegrees;
    std::uint32_t types;
  };
  struct Thing {
    ZGEOM* owner;
    ZVec3 pos;
    std::uint16_t kind;
    std::uint8_t index;
  };

  // A random scene: seers looking every way, seeables of the three kinds (some seers are
  // bodies too), and walls.
  void BuildRandomScene(std::uint32_t seed, int seerCount, int thingCount, int walls) {
    std::mt19937 rng(seed);
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    for (int w = 0; w < walls; ++w) {
      const float x = uniform(200.0f, 3600.0f), z = uniform(200.0f, 3600.0f);
      const bool alongX = uniform(0.0f, 1.0f) < 0.5f;
      world.AddBox(ZVec3{x, -100.0f, z}, ZVec3{x + (alongX ? 400.0f : 20.0f), 300.0f, z + (alongX ? 20.0f : 400.0f)});
    }
    const std::uint16_t kinds[] = {kSeeableItem, kSeeableBody, kSeeablePlayer};
    for (int i = 0; i < seerCount; ++i) {
      const float angle = uniform(0.0f, 6.2831853f);
      Seer s;
      s.eye = ZVec3{uniform(100.0f, 3900.0f), 100.0f, uniform(100.0f, 3900.0f)};
      s.dir = ZVec3{std::sin(angle), 0.0f, std::cos(angle)};
      s.geom = MakeLooker(("seer" + std::to_string(i)).c_str(), s.eye, s.dir);
      s.range = uniform(300.0f, 2500.0f);
      s.coneDegrees = uniform(40.0f, 300.0f);
      s.types = std::uint32_t(uniform(1.0f, 8.0f)) & 7u;
      s.types = (s.types & 1u ? std::uint32_t(kSeeableItem) : 0u) | (s.types & 2u ? std::uint32_t(kSeeableBody) : 0u) |
                (s.types & 4u ? std::uint32_t(kSeeablePlayer) : 0u);
      ASSERT_GE(vision->AddSeer(s.geom, s.types), 0);
      vision->SetVisionRange(s.geom, s.range);
      vision->SetVisionCone(s.geom, s.coneDegrees);
      seers.push_back(s);
      if (i % 3 == 0) things.push_back({s.geom, s.eye, kSeeableBody, vision->AddSeeable(s.geom, s.eye, kSeeableBody)});
    }
    for (int i = 0; i < thingCount; ++i) {
      Thing t;
      t.owner = MakeThing(("thing" + std::to_string(i)).c_str(), ZVec3{});
      t.pos = ZVec3{uniform(50.0f, 3950.0f), uniform(0.0f, 150.0f), uniform(50.0f, 3950.0f)};
      t.kind = kinds[i % 3];
      t.index = vision->AddSeeable(t.owner, t.pos, t.kind);
      things.push_back(t);
    }
  }

  // Every pair tested at once with the same rules: the seer's box of cells (halved by facing),
  // kind, itself, range, the kinds' distance limits, the horizontal cone and the line.
  bool ReferenceSees(const Seer& s, const Thing& t) {
    if (!(t.kind & s.types) || t.owner == s.geom) return false;
    const float cell = 250.0f;
    const int ex = int(s.eye.x / cell), ez = int(s.eye.z / cell);
    const int reach = std::max(1, int(std::floor(s.range / cell + 0.5f)));
    int x0 = std::max(0, ex - reach), x1 = std::min(15, ex + reach);
    int z0 = std::max(0, ez - reach), z1 = std::min(15, ez + reach);
    const float cone = std::cos(s.coneDegrees * 3.14159265f / 360.0f);
    if (std::fabs(s.dir.x) < cone) (s.dir.z > 0.0f ? z0 : z1) = ez;
    if (std::fabs(s.dir.z) < cone) (s.dir.x > 0.0f ? x0 : x1) = ex;
    const int tx = int(t.pos.x / cell), tz = int(t.pos.z / cell);
    if (tx < x0 || tx > x1 || tz < z0 || tz > z1) return false;
    const ZVec3 d{t.pos.x - s.eye.x, t.pos.y - s.eye.y, t.pos.z - s.eye.z};
    const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (dist > s.range || (t.kind == kSeeableItem && dist > 2000.0f)) return false;
    const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
    if (horizontal > 0.0f && (d.x * s.dir.x + d.z * s.dir.z) / horizontal < cone) return false;
    ZCollisionHit hit;
    return !world.RayCast(hit, s.eye, d, false);
  }

  std::vector<Seer> seers;
  std::vector<Thing> things;
};

TEST_F(ZCheckVisibleBudgetTest, AfterEnoughFramesTheBudgetedStateIsThatOfAPlainScan) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    StartVision();
    BuildRandomScene(seed, 30, 60, 12);
    int mostTests = 0;
    for (int f = 0; f < 900; ++f) {
      const int before = world.lineTests;
      Frame();
      mostTests = std::max(mostTests, world.lineTests - before);
    }
    EXPECT_EQ(mostTests, ZCheckVisible::kLineTestsPerFrame);  // the budget was the limit
    int seen = 0, wrong = 0;
    for (const Seer& s : seers) {
      for (const Thing& t : things) {
        const bool expected = ReferenceSees(s, t);
        seen += expected;
        if (Sees(s.geom, t.index) != expected) {
          ++wrong;
          ADD_FAILURE() << s.geom->GetName() << " -> " << t.owner->GetName() << " expected " << expected;
        }
      }
    }
    EXPECT_GT(seen, 20);
    EXPECT_EQ(wrong, 0);
    // The next seed starts from an empty scene.
    ZGEOM::DeleteGeom(vision->GetOwnerGeom());
    for (const Thing& t : things) {
      const bool seer = std::any_of(seers.begin(), seers.end(), [&](const Seer& s) { return s.geom == t.owner; });
      if (!seer) ZGEOM::DeleteGeom(t.owner);
    }
    for (const Seer& s : seers) ZGEOM::DeleteGeom(s.geom);
    seers.clear();
    things.clear();
    world.solids.clear();
  }
}

TEST_F(ZCheckVisibleBudgetTest, AFrameMakesAtMostTwentySeerStepsAndFiveLineTests) {
  StartVision();
  // 45 seers, nothing to see: only the seer steps limit a frame.
  std::vector<ZGEOM*> lookers;
  for (int i = 0; i < 45; ++i) {
    lookers.push_back(MakeLooker(("s" + std::to_string(i)).c_str(), ZVec3{100.0f + 80.0f * i, 100.0f, 100.0f},
                                 ZVec3{0.0f, 0.0f, 1.0f}, false));
    vision->AddSeer(lookers.back(), kSeeableItem);
  }
  auto passes = [&](std::vector<EngineTicks>& last) {
    int changed = 0;
    for (int i = 0; i < vision->GetSeerCount(); ++i) {
      changed += vision->GetSeerEntry(i).lastUpdate != last[std::size_t(i)];
      last[std::size_t(i)] = vision->GetSeerEntry(i).lastUpdate;
    }
    return changed;
  };
  std::vector<EngineTicks> last(45, 0);
  passes(last);
  // The third frame ends the sweep and starts the next one at the first seer.
  for (int f = 0; f < 3; ++f) {
    Frame(20);
    EXPECT_EQ(passes(last), 20);
  }
  // Many things in view: no frame uses more than 5 line tests.
  for (int i = 0; i < 40; ++i)
    vision->AddSeeable(MakeThing("t", {}), ZVec3{100.0f + 90.0f * i, 100.0f, 1500.0f}, kSeeableItem);
  for (int f = 0; f < 60; ++f) {
    const int before = world.lineTests;
    Frame();
    EXPECT_LE(world.lineTests - before, ZCheckVisible::kLineTestsPerFrame);
    EXPECT_LE(vision->LineTestsUsed(), ZCheckVisible::kLineTestsPerFrame);
  }
  EXPECT_EQ(world.lastLineMode, ZCheckVisible::kLineTestMode);
}

TEST_F(ZCheckVisibleBudgetTest, ACutScanGoesOnAtItsNextEntryAndLosesNothingOnTheWay) {
  StartVision();
  ZGEOM* guard = MakeLooker("guard", ZVec3{1010.0f, 100.0f, 1010.0f}, ZVec3{0.0f, 0.0f, 1.0f});
  vision->AddSeer(guard, kSeeableItem);
  vision->SetVisionCone(guard, 360.0f);
  vision->SetVisionRange(guard, 400.0f);
  // Twelve items ahead, three in the first cell scanned and nine in the next one: the first
  // frame's five tests end in the middle of the second cell.
  std::vector<ZVec3> at;
  for (int i = 0; i < 12; ++i) at.push_back(ZVec3{1005.0f + 10.0f * i, 100.0f, i < 3 ? 1200.0f : 1300.0f});
  for (const ZVec3& p : at) vision->AddSeeable(MakeThing("item", {}), p, kSeeableItem);
  Frame(20);
  ASSERT_EQ(world.lineEnds.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(world.lineEnds[std::size_t(i)].x, at[std::size_t(i)].x);
  Frame(20);
  ASSERT_EQ(world.lineEnds.size(), 10u);
  for (int i = 5; i < 10; ++i) EXPECT_FLOAT_EQ(world.lineEnds[std::size_t(i)].x, at[std::size_t(i)].x);
  Frame(20);
  ASSERT_EQ(world.lineEnds.size(), 12u);
  // Every item reported once, none lost between the frames.
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(Sees(guard, i)) << i;
  EXPECT_EQ(SightSink::log.size(), 12u);
  for (const auto& e : SightSink::log) EXPECT_EQ(e.message, ZCheckVisible::kMsgSeen);
}

TEST_F(ZCheckVisibleBudgetTest, ASavedStateLoadsIntoAFreshEventThatRunsOnAlike) {
  StartVision();
  BuildRandomScene(9, 12, 30, 6);
  ZLineTest mark;
  mark.hitPoint = ZVec3{2000.0f, 0.0f, 2000.0f};
  mark.corners[0] = ZVec3{0.0f, 0.0f, 0.0f};
  mark.corners[1] = ZVec3{1.0f, 0.0f, 0.0f};
  mark.corners[2] = ZVec3{0.0f, 0.0f, 1.0f};
  vision->AddDecal(mark, 30.0f, 3, -1.0f);
  vision->SetLightMultiplier(seers[2].geom, 0.25f);
  vision->SetSeerDisabled(seers[3].geom, true);
  Frames(600);
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*vision);
  ASSERT_FALSE(saved.empty());

  // The twin: a second vision event (it takes over g_CheckVisible) loads the state.
  ZCheckVisible* original = vision;
  StartVision();
  ZCheckVisible* twin = vision;
  ASSERT_TRUE(test::LoadObjectState(*twin, saved));
  ASSERT_EQ(twin->GetSeerCount(), original->GetSeerCount());
  ASSERT_EQ(twin->GetSeeableCount(), original->GetSeeableCount());
  for (int i = 0; i < original->GetSeerCount(); ++i) {
    const ZVisionSeer& a = original->GetSeerEntry(i);
    const ZVisionSeer& b = twin->GetSeerEntry(i);
    EXPECT_EQ(a.pSeer, b.pSeer);
    EXPECT_EQ(a.bDisabled, b.bDisabled);
    EXPECT_EQ(a.lVisibleTypes, b.lVisibleTypes);
    EXPECT_EQ(a.fVisionRange, b.fVisionRange);
    EXPECT_EQ(a.fVisionCone, b.fVisionCone);
    EXPECT_EQ(a.fLightMultiplier, b.fLightMultiplier);
    EXPECT_TRUE(std::equal(std::begin(a.sight), std::end(a.sight), std::begin(b.sight)));
    EXPECT_EQ(std::memcmp(a.seenCells, b.seenCells, sizeof a.seenCells), 0);
    EXPECT_EQ(std::memcmp(a.lastBox, b.lastBox, sizeof a.lastBox), 0);
    EXPECT_EQ(a.tickFraction, b.tickFraction);
  }
  for (int i = 0; i < original->GetSeeableCount(); ++i) {
    const ZVisionSeeable& a = original->GetSeeableEntry(i);
    const ZVisionSeeable& b = twin->GetSeeableEntry(i);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.word, b.word);
    EXPECT_EQ(a.pos.x, b.pos.x);
    EXPECT_EQ(a.cell[0], b.cell[0]);
    EXPECT_EQ(a.cell[2], b.cell[2]);
  }
  // Both run on alike, and the twin tells no seer again what it already sees.
  SightSink::log.clear();
  Frames(300);
  EXPECT_TRUE(SightSink::log.empty()) << SightSink::log.size() << " messages after the restore";
  for (const Seer& s : seers) {
    const int a = original->FindSeer(s.geom), b = twin->FindSeer(s.geom);
    for (const Thing& t : things) {
      EXPECT_EQ(original->GetSeerEntry(a).sight[t.index] & 0x80, twin->GetSeerEntry(b).sight[t.index] & 0x80)
          << s.geom->GetName() << " " << t.owner->GetName();
    }
  }
  // A damaged state is refused as a whole: the tables start empty, nothing half read.
  std::vector<std::uint8_t> cut = saved;
  cut.resize(cut.size() * 2 / 3);
  test::ScopedLogCapture log;
  test::LoadObjectState(*twin, cut);
  EXPECT_TRUE(log.Contains("the saved state is refused"));
  EXPECT_EQ(twin->GetSeerCount(), 0);
  EXPECT_EQ(twin->GetSeeableCount(), 0);
  Frames(10);
}

// A saved state names its seers' times as ages before the save. An age that would put a time
// after now or before the start of play (a damaged save) is taken within [0, now], where any
// later "now - time" stays a number of ticks; a true age comes back exactly. The class bits of a
// seer are its class's, whatever the save says: a plain geom saved as a controlled character is
// not looked at as one in the frames after the restore. The full-pass request stays as saved.
TEST_F(ZCheckVisibleBudgetTest, SavedAgesAndSeerClassBitsAreTakenWithinTheirMeaning) {
  StartVision();
  const struct {
    const char* name;
    EngineTicks savedTime;  // at a save made when the clock read -1
    EngineTicks restored;   // after a load when it reads 1000
  } cases[] = {
      // Ages are held within 2^30 ticks either way: no overflow, now or later.
      {"an age of INT32_MIN (after now)", std::numeric_limits<EngineTicks>::max(), 1000 + (1 << 30)},
      {"an age of INT32_MAX (before play)", std::numeric_limits<EngineTicks>::min(), 1000 - (1 << 30)},
      {"a true age of 300 ticks", -301, 700},
  };
  std::vector<ZGEOM*> lookers;
  for (const auto& c : cases) {
    ZGEOM* looker = MakeLooker(c.name, ZVec3{500.0f + 100.0f * float(lookers.size()), 100.0f, 500.0f},
                               ZVec3{0.0f, 0.0f, 1.0f});
    ASSERT_GE(vision->AddSeer(looker, kSeeableItem), 0);
    lookers.push_back(looker);
  }
  vision->AddSeeable(MakeThing("crate", ZVec3{}), ZVec3{500.0f, 50.0f, 900.0f}, kSeeableItem);
  Frames(20);
  vision->RequestFullPass(lookers[2]);
  // The damage goes into the saved bytes only: the saving event, which runs on beside the one
  // restored, gets its entries back.
  const EngineTicks clock = scene->now;
  scene->now = -1;
  std::vector<ZVisionSeer> kept;
  for (std::size_t i = 0; i < lookers.size(); ++i) {
    auto& seer = const_cast<ZVisionSeer&>(vision->GetSeerEntry(vision->FindSeer(lookers[i])));
    kept.push_back(seer);
    seer.lastUpdate = cases[i].savedTime;
    seer.lFlag |= kSeerControlledIK | kSeerActor;
  }
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*vision);
  for (std::size_t i = 0; i < lookers.size(); ++i)
    const_cast<ZVisionSeer&>(vision->GetSeerEntry(vision->FindSeer(lookers[i]))) = kept[i];
  scene->now = clock;

  StartVision();
  scene->now = 1000;
  ASSERT_TRUE(test::LoadObjectState(*vision, saved));
  for (std::size_t i = 0; i < lookers.size(); ++i) {
    const int index = vision->FindSeer(lookers[i]);
    ASSERT_GE(index, 0) << cases[i].name;
    const ZVisionSeer& seer = vision->GetSeerEntry(index);
    EXPECT_EQ(seer.lastUpdate, cases[i].restored) << cases[i].name;
    EXPECT_EQ(seer.lFlag & (kSeerControlledIK | kSeerActor), 0u) << cases[i].name << ": a plain geom";
    EXPECT_EQ((seer.lFlag & kSeerPlayer) != 0, i == 2) << cases[i].name << ": the full-pass request";
  }
  Frames(30);
  // The seer whose next look was saved twelve days ahead waits for it; the others look again.
  for (std::size_t i = 1; i < lookers.size(); ++i) {
    ZGEOM* looker = lookers[i];
    const ZVisionSeer& seer = vision->GetSeerEntry(vision->FindSeer(looker));
    EXPECT_GE(seer.lastUpdate, 1000) << looker->GetName() << " looks again";
    EXPECT_LE(seer.lastUpdate, scene->now) << looker->GetName();
  }
}

}  // namespace
}  // namespace vq
