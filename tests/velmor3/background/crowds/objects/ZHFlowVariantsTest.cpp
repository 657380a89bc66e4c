// The mission crowds and the parade float: the dance party's spotlights relighting the grid's
// light-index map, the festival's beer drinkers, parade and floats, and a float driving its
// route while the festival lets it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "tests/velmor3/background/crowds/CrowdDrawScene.h"
#include "velmor3/background/crowds/objects/ZCarnivalFloat.h"
#include "velmor3/background/crowds/objects/ZCarnivalHFlow.h"
#include "velmor3/background/crowds/objects/ZHFlowM11.h"
#include "velmor3/levelcontrol/ZWQ3LevelControlM06.h"

namespace vq::test {
namespace {

// A lamp made with this class constant counts as a light for the crowd and lights with fixed
// values: radius 8 cells, inner radius 3, strength 128.
constexpr std::int32_t kOmniLight = 0x800024;

// The world point of a grid position of the test crowd (identity transform, 100 units a cell).
ZVec3 GridPoint(float x, float z) { return ZVec3{(x - 16.0f) * 100.0f, (z - 16.0f) * 100.0f, 0.0f}; }

// Gives each crowd test one clip block and one grid. The tests address a grid cell as x + z * 32,
// so cell (20, 20) is 660.
class CrowdVariants : public CrowdDrawTest {
 protected:
  void SetUp() override {
    clips = AddData(WriteHFlowClipBlock({MakeTestClip("Stand_Relaxed", 8, 2), MakeTestClip("Dance_01", 8, 2)}));
    grid = AddGrid();
  }
  std::uint32_t clips = 0, grid = 0;
};

// LightFromValues is called on the class, so the conversion is checked without a scene or crowd.
TEST(ZHFlowM11Light, SpotlightValuesBecomeRadiusInnerAndStrength) {
  struct Case {
    float range, inner, intensity;
    float radius, innerRadius;
    int strength;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The strengths fit (intensity + 0.5) x 2/3 x 128, cut to a whole number and held to 0..255:
  // intensity 0 gives 42.67, so 42, and intensity 5 gives 469, so 255. In the second row the inner
  // 1000 becomes 10 cells and is held to 3/4 of 5, which is 3.75.
  const Case cases[] = {
      {500.0f, 200.0f, 1.0f, 5.0f, 2.0f, 128},     // 1.5 x 2/3 x 128
      {500.0f, 1000.0f, 0.0f, 5.0f, 3.75f, 42},    // inner at most 3/4 of the radius
      {5000.0f, 100.0f, 5.0f, 16.0f, 1.0f, 255},   // radius at most 16, strength at most 255
      {300.0f, 0.0f, -2.0f, 3.0f, 0.0f, 0},        // a negative strength lights nothing
      {nan, 100.0f, 1.0f, 0.0f, 0.0f, 128},        // a range that is not a number: no radius
      {300.0f, 100.0f, nan, 3.0f, 1.0f, 0},
  };
  for (const Case& c : cases) {
    // The factor 0.01 turns world units into cells of 100 units, so a range of 500 becomes a
    // radius of 5.
    const ZHFlowM11::Light light = ZHFlowM11::LightFromValues(c.range, c.inner, c.intensity, 0.01f);
    // A NaN radius would fail here, since a comparison with NaN is false; the expected 0 therefore
    // proves that the bad range was replaced.
    EXPECT_NEAR(light.radius, c.radius, 1e-4f) << c.range;
    EXPECT_NEAR(light.inner, c.innerRadius, 1e-4f) << c.range;
    EXPECT_EQ(light.strength, c.strength) << c.intensity;
  }
}

TEST_F(CrowdVariants, LightsOfOtherClassesLightEightCellsAtStrength128) {
  auto* flow = static_cast<ZHFlowM11*>(
      MakeCrowd(grid, {MakeTemplate("Man", 100, clips)}, 10, ZHFlowM11::kClassConstant));
  ZGEOM* lamp = MakeGeomOf(kOmniLight, "lamp");
  ASSERT_NE(lamp, nullptr);
  root->AddChild(lamp->GetBaseGeom(), 0);
  // The middle of cell (10, 10), world (-550, -550, 0). The samples below are also taken at cell
  // middles, so their distances are whole cells: cell 15 lies exactly 5 away.
  lamp->GetBaseGeom()->SetPosition(GridPoint(10.5f, 10.5f));
  flow->SetSpotlights({Ref(lamp)});
  ASSERT_EQ(flow->GetSpotlightCount(), 1);
  flow->RelightMap();
  const ZHFlowGrid& g = *flow->GetGrid();
  const auto at = [&](int x, int z) { return int(g.LightIndexAt(float(x) + 0.5f, float(z) + 0.5f)); };
  EXPECT_EQ(at(10, 10), 128);
  EXPECT_EQ(at(13, 10), 128);  // 3 cells: the inner radius
  // 128 x 3/5 is 76.8, cut to 76.
  EXPECT_EQ(at(15, 10), 76);   // 5 cells: weight (8 - 5) / (8 - 3)
  EXPECT_EQ(at(18, 10), 0);    // 8 cells: the edge
  EXPECT_EQ(at(10, 20), 0);
  // A second light on the first: the map stops at 255; relighting starts from a clear map.
  flow->SetSpotlights({Ref(lamp), Ref(lamp)});
  // Two full lights would make 256, held to 255. Five cells out the sum is 76 + 76 = 152, so each
  // light is cut to a whole number before it is added; one cut of the sum would give 153. Without
  // the clearing, the 76 of the first pass would still be in it.
  flow->RelightMap();
  EXPECT_EQ(at(10, 10), 255);
  EXPECT_EQ(at(15, 10), 152);
  flow->SetSpotlights({});
  flow->RelightMap();
  EXPECT_EQ(at(10, 10), 0);
}

TEST_F(CrowdVariants, ATemplateWithoutAPrimLeavesTheSceneUntouched) {
  // A linked object without a prim cannot init: it leaves the scene once its stage has
  // returned, and the template reads nothing of itself afterwards (the sanitizer build would
  // see it).
  auto* t = static_cast<ZHFlowLnkObj*>(MakeGeomOf(ZHFlowLnkObj::kClassConstant, "Bare"));
  ASSERT_NE(t, nullptr);
  root->AddChild(t->GetBaseGeom(), 0);
  t->SetClipBlock(clips);
  // Taken while the object still exists. After RunInitStages the pointer must not be used, and
  // only the reference can tell that the object is gone.
  const ZGEOMREF ref = Ref(t);
  scene->SetInitStageCount(1);
  EXPECT_FALSE(t->RunInitStages());
  EXPECT_EQ(GetGeomFromRef(ref), nullptr);
}

// A list longer than kMaxSpotlights is no error: SetSpotlights keeps that many and drops the rest.
TEST_F(CrowdVariants, APartyTakesSixteenLightsAtMost) {
  auto* flow = static_cast<ZHFlowM11*>(
      MakeCrowd(grid, {MakeTemplate("Man", 100, clips)}, 10, ZHFlowM11::kClassConstant));
  std::vector<ZGEOMREF> lights;
  for (int i = 0; i < 20; ++i) {
    ZGEOM* lamp = MakeGeomOf(kOmniLight, "lamp");
    root->AddChild(lamp->GetBaseGeom(), 0);
    lights.push_back(Ref(lamp));
  }
  lights.push_back(Ref(flow));  // not a light: left out
  flow->SetSpotlights(lights);
  EXPECT_EQ(flow->GetSpotlightCount(), ZHFlowM11::kMaxSpotlights);
}

TEST_F(CrowdVariants, PartyPeopleDanceAndMayStillPanic) {
  ZHFlow* flow = MakeCrowd(grid, {MakeTemplate("Man", 100, clips)}, 10, ZHFlowM11::kClassConstant);
  ZHFlowInstance& p = flow->Persons()[0];
  // The person is put into a known state first, so the dance seen below can only come from the
  // timer's choice.
  flow->ChangePersonState(p, ZHFlow::kStateWalk);
  flow->OnPersonTimer(p);
  EXPECT_EQ(p.m_State, ZHFlow::kStateDance);
  EXPECT_TRUE(flow->ChangePersonState(p, ZHFlow::kStatePanic));
}

// The timer's choice varies from call to call, so both people go through 200 rounds. The drinker
// must reach the beer stand each time, while the parader's outcomes are gathered and compared as a
// set.
TEST_F(CrowdVariants, FestivalDrinkersGoBackToTheBeerStandParadersDoNotParadeAgain) {
  ZHFlow* flow = MakeCrowd(grid, {MakeTemplate("Man", 100, clips)}, 10, ZCarnivalHFlow::kClassConstant);
  ZHFlowInstance& drinker = flow->Persons()[0];
  ZHFlowInstance& parader = flow->Persons()[1];
  // Set by hand, because this template has no accessories that could bring a beer.
  drinker.m_Flags |= ZHFlowInstance::kBeer;
  std::set<int> after;
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(flow->ChangePersonState(drinker, i % 2 ? ZHFlow::kStateWalk : ZHFlow::kStateStand));
    flow->OnPersonTimer(drinker);
    EXPECT_EQ(drinker.m_State, ZHFlow::kStateBeerStand);
    // The timer has moved him out of the parade in the round before, so he is put back each time.
    ASSERT_TRUE(flow->ChangePersonState(parader, ZHFlow::kStateParade));
    flow->OnPersonTimer(parader);
    after.insert(parader.m_State);
  }
  // Equality asks for two things: standing and walking must both have occurred, and nothing else
  // may have, parading included.
  EXPECT_EQ(after, (std::set<int>{ZHFlow::kStateStand, ZHFlow::kStateWalk}));
}

// The accessory's name must match in full: "Male_Beers" begins with "Male_Beer" and still brings
// no beer.
TEST_F(CrowdVariants, OnlyMaleBeerCarriersGetABeer) {
  for (const char* name : {"Male_Beer", "Male_Beers"}) {
    ZHFlowAccessoryDesc accessory;
    accessory.name = name;
    accessory.meshes[0] = 301;
    ZHFlow* flow = MakeCrowd(grid, {MakeTemplate("Man", 100, clips, {accessory})}, 200, ZCarnivalHFlow::kClassConstant);
    int carriers = 0, beers = 0;
    for (const ZHFlowInstance& p : flow->Persons()) {
      carriers += p.m_Accessory != ZHFlowInstance::kNoAccessory;
      beers += (p.m_Flags & ZHFlowInstance::kBeer) != 0;
      if (p.m_Flags & ZHFlowInstance::kBeer) {
        EXPECT_NE(p.m_Accessory, ZHFlowInstance::kNoAccessory);
      }
    }
    // Without carriers the second name's expected 0 would be met by an empty case.
    ASSERT_GT(carriers, 0) << name;
    // The name is wrapped in std::string to compare its text, as == on two char pointers compares
    // addresses. With each beer held by a carrier, as checked above, equal counts mean that all
    // carriers have one.
    EXPECT_EQ(beers, std::string(name) == "Male_Beer" ? carriers : 0) << name;
  }
}

// Places a float by writing its size and last pose straight into its fields, with no route and no
// driving, so the footprint is known exactly.
class FestivalFloats : public CrowdVariants {
 protected:
  ZCarnivalFloat* MakeFloat(float halfLength, float halfWidth) {
    auto* f = static_cast<ZCarnivalFloat*>(MakeGeomOf(ZCarnivalFloat::kClassConstant, "float"));
    EXPECT_NE(f, nullptr);
    root->AddChild(f->GetBaseGeom(), 0);
    // Half sizes in world units. The footprint adds 40 on each side: 100 + 40 = 140 gives x 16.5
    // +/- 1.4 cells, and 60 + 40 = 100 gives z 16.5 +/- 1.
    f->m_fHalfLength = halfLength;
    f->m_fHalfWidth = halfWidth;
    // Grid z runs along world y, so up is world z. This pose lays the float's length along x
    // (row2) and its width along y (row0); another rotation would change the cells the tests
    // expect.
    f->m_mLastRotation.row0 = ZVec3{0.0f, 1.0f, 0.0f};
    f->m_mLastRotation.row1 = ZVec3{0.0f, 0.0f, 1.0f};
    f->m_mLastRotation.row2 = ZVec3{-1.0f, 0.0f, 0.0f};
    f->m_vLastPosition = GridPoint(16.5f, 16.5f);
    return f;
  }
  ZCarnivalHFlow* MakeFestival(ZCarnivalFloat* f, std::uint32_t people) {
    return static_cast<ZCarnivalHFlow*>(MakeCrowd(grid, {MakeTemplate("Man", 100, clips)}, people,
                                                  ZCarnivalHFlow::kClassConstant, [&](ZHFlow& flow) {
                                                    static_cast<ZCarnivalHFlow&>(flow).SetFloats({Ref(f)});
                                                  }));
  }
};

TEST_F(FestivalFloats, NobodySpawnsUnderAFloat) {
  // 140 x 100 units with the margin: cells 15-17 across, 15-17 deep.
  ZCarnivalFloat* f = MakeFloat(100.0f, 60.0f);
  ZCarnivalHFlow* flow = MakeFestival(f, 10);
  ASSERT_EQ(flow->GetFloatCount(), 1);
  std::vector<std::int32_t> cells;
  flow->ListSpawnCells(cells, 65536);
  const std::set<std::int32_t> spawn(cells.begin(), cells.end());
  // Only row 16 is checked, because the footprint spans z 15.5 to 17.5 and covers rows 15 and 17
  // just by half.
  for (int z = 16; z <= 16; ++z)
    for (int x = 15; x <= 17; ++x) EXPECT_FALSE(spawn.count(x + z * 32)) << x << "," << z;
  EXPECT_TRUE(spawn.count(20 + 20 * 32));
  EXPECT_TRUE(spawn.count(16 + 19 * 32));
  // Column order: x outer, z inner.
  EXPECT_EQ(cells[0], 0);
  EXPECT_EQ(cells[1], 32);
}

TEST_F(FestivalFloats, PeopleArePushedOutThroughTheNearestEdgeAndWalk) {
  ZCarnivalFloat* f = MakeFloat(100.0f, 60.0f);
  ZCarnivalHFlow* flow = MakeFestival(f, 3);
  // The footprint spans x 15.1 .. 17.9 and z 15.5 .. 17.5.
  ZHFlowInstance& near = flow->Persons()[0];
  ZHFlowInstance& dancer = flow->Persons()[1];
  ZHFlowInstance& away = flow->Persons()[2];
  // Both stand on the same spot with the same heading, so their state is all that can make their
  // outcomes differ.
  for (ZHFlowInstance* p : {&near, &dancer}) {
    p->m_X = 16.5f, p->m_Z = 17.2f, p->m_Height = 0.0f, p->m_Heading = 0;
  }
  away.m_X = 25.5f, away.m_Z = 25.5f;
  flow->ChangePersonState(near, ZHFlow::kStateStand);
  flow->ChangePersonState(dancer, ZHFlow::kStateDance);
  flow->ChangePersonState(away, ZHFlow::kStateStand);
  // The positions were written directly into the people, so the hash has to be brought up to date
  // before the push.
  flow->RebuildSpatialHash();
  flow->PushOutOfFloats();
  EXPECT_NEAR(near.m_Z, 17.5f, 1e-3f);
  EXPECT_NEAR(near.m_X, 16.5f, 1e-3f);
  EXPECT_EQ(near.m_Heading, 1024);  // toward +z (16384), by at most 1024
  EXPECT_EQ(near.m_State, ZHFlow::kStateWalk);
  EXPECT_FLOAT_EQ(dancer.m_Z, 17.2f);  // balcony dancers stay
  EXPECT_EQ(away.m_State, ZHFlow::kStateStand);
  EXPECT_FLOAT_EQ(away.m_X, 25.5f);
}

class FloatRoute : public SceneTest {
 protected:
  FloatRoute() {
    sys = std::make_unique<CrowdSystem>();
    scene->SetInitStageCount(0);
    root = MakeRoot();
  }
  ~FloatRoute() override {
    // The flag is static and outlives the fixture. Left on, it would let the float of a later test
    // drive before that test starts the parade.
    ZWQ3LevelControlM06::SetParadeFloatsMoving(false);
    // Members are destroyed only after this body has run, so resetting the buffer here happens
    // while sys still exists.
    root = nullptr;
    buffer.reset();
  }
  // A float on a route through `points`, its obstacle named by `obstacle` (0: none).
  ZCarnivalFloat* MakeRouteFloat(const std::vector<ZVec3>& points, ZGEOMREF obstacle = 0) {
    auto* f = static_cast<ZCarnivalFloat*>(MakeGeomOf(ZCarnivalFloat::kClassConstant, "float"));
    root->AddChild(f->GetBaseGeom(), 0);
    for (const ZVec3& p : points) {
      TestGeom* point = MakeChild("point", root);
      point->GetBaseGeom()->SetPosition(p);
      f->m_RouteGeoms.push_back(Ref(point));
    }
    if (obstacle) f->m_rObstacle = obstacle;
    // Called by hand once the route and obstacle are filled in, because this stage builds the
    // route points and registers the obstacle from them.
    f->OnInitStage0();
    return f;
  }
  // The old time is saved before the clock moves on, so the frame lasts exactly `ticks`; 1024 are
  // one second.
  void Frame(std::int32_t ticks) {
    sys->Timer().m_lPrevFrameTime = sys->Timer().m_lFrameTime;
    sys->Timer().m_lFrameTime += ticks;
  }
  ZVec3 Where(ZCarnivalFloat* f) {
    ZVec3 at;
    f->GetWorldPosition(at);
    return at;
  }
  std::unique_ptr<CrowdSystem> sys;
  ZGROUP* root = nullptr;
};

// The points are 100 apart, so index 7, the last one kept, lies at x 700.
TEST_F(FloatRoute, RoutesPastEightPointsAndObstaclesThatAreNoGeomAreLeftOut) {
  std::vector<ZVec3> points;
  for (int i = 0; i < 12; ++i) points.push_back(ZVec3{100.0f * float(i), 0.0f, 0.0f});
  ZCarnivalFloat* f = MakeRouteFloat(points, 0x7FFF0001);  // an obstacle that names nothing
  EXPECT_EQ(f->m_nPoints, ZCarnivalFloat::kMaxPoints);
  EXPECT_FALSE(f->m_Obstacle.IsRegistered());
  EXPECT_NEAR(f->m_aRoute[7].pos.x, 700.0f, 1e-3f);
}

TEST_F(FloatRoute, SavedGameKeepsTheTravelState) {
  const std::vector<ZVec3> points = {{0.0f, 0.0f, 0.0f}, {1000.0f, 0.0f, 0.0f}, {1000.0f, 0.0f, 1000.0f}};
  ZCarnivalFloat* f = MakeRouteFloat(points);
  ZWQ3LevelControlM06::SetParadeFloatsMoving(true);
  for (int i = 0; i < 50; ++i) {
    Frame(1024);
    f->OnFrameUpdate();
  }
  const std::vector<std::uint8_t> saved = SaveObjectState(*f);
  // A new float on the same route begins at the first point, so any travel state it shares with
  // the saved one comes from the load.
  ZCarnivalFloat* loaded = MakeRouteFloat(points);
  ASSERT_TRUE(LoadObjectState(*loaded, saved));
  EXPECT_EQ(loaded->m_nNextPoint, f->m_nNextPoint);
  EXPECT_TRUE(ZVec3::Equals(loaded->m_vTravelPosition, f->m_vTravelPosition));
  EXPECT_TRUE(ZVec3::Equals(loaded->m_vLastPosition, f->m_vLastPosition));
  EXPECT_TRUE(ZVec3::Equals(loaded->m_mTravelRotation.row0, f->m_mTravelRotation.row0));
  EXPECT_TRUE(ZVec3::Equals(loaded->m_mLastRotation.row2, f->m_mLastRotation.row2));
  // Had neither float moved, the comparisons above would hold without a working load.
  EXPECT_GT(loaded->m_vTravelPosition.x, 100.0f);  // the float had moved on its first leg
}

// With the parade running, 20 seconds at 30 units would carry a float 600 units; a route of one
// point gives it nowhere to go.
TEST_F(FloatRoute, SinglePointFloatStandsStill) {
  ZWQ3LevelControlM06::SetParadeFloatsMoving(true);
  ZCarnivalFloat* f = MakeRouteFloat({ZVec3{300.0f, 0.0f, 200.0f}});
  const ZVec3 start = Where(f);
  EXPECT_NEAR(ZVec3::Distance(start, ZVec3{300.0f, 0.0f, 200.0f}), 0.0f, 1e-3f);
  for (int i = 0; i < 20; ++i) {
    Frame(1024);
    f->OnFrameUpdate();
  }
  EXPECT_NEAR(ZVec3::Distance(Where(f), start), 0.0f, 1e-3f);
}

TEST_F(FloatRoute, FloatDrivesItsLoopInOrderOnlyWhileTheParadeRuns) {
  const std::vector<ZVec3> points = {{0.0f, 0.0f, 0.0f}, {1000.0f, 0.0f, 0.0f}, {1000.0f, 0.0f, 1000.0f}};
  ZCarnivalFloat* f = MakeRouteFloat(points);
  EXPECT_EQ(f->m_nNextPoint, 1u);
  Frame(1024);
  f->OnFrameUpdate();  // the parade has not started
  EXPECT_NEAR(ZVec3::Distance(Where(f), points[0]), 0.0f, 1e-3f);
  ZWQ3LevelControlM06::SetParadeFloatsMoving(true);
  std::vector<std::uint32_t> order;
  // The loop is 1000 + 1000 + 1414 units long. With 200 before each point at half speed, a lap
  // takes about 134 seconds if corners cost no time, so 400 frames leave ample room for the four
  // entries needed below.
  for (int i = 0; i < 400; ++i) {
    Frame(1024);  // a second: 30 units, 15 within 200 of the next point
    f->OnFrameUpdate();
    // Only changes are recorded, so the list holds the order of targets and not one entry a frame.
    if (order.empty() || order.back() != f->m_nNextPoint) order.push_back(f->m_nNextPoint);
    // The float never strays from the loop's legs' box.
    const ZVec3 at = Where(f);
    EXPECT_GE(at.x, -1.0f);
    EXPECT_LE(at.x, 1001.0f);
  }
  // Must stop the test when the list is short, as begin() + 4 would then run past its end. The
  // expected order shows the wrap from the last point to point 0.
  ASSERT_GE(order.size(), 4u);
  EXPECT_EQ(std::vector<std::uint32_t>(order.begin(), order.begin() + 4), (std::vector<std::uint32_t>{1, 2, 0, 1}));
}

}  // namespace
}  // namespace vq::test
