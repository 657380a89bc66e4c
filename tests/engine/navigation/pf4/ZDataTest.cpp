#include "engine/navigation/pf4/ZData.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/navigation/mesh/ZNavMeshWriter.h"
#include "engine/navigation/pf4/ZNavPath.h"
#include "engine/navigation/search/ZNavRouteBuffer.h"
#include "engine/navigation/search/ZNavSearch.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "tests/engine/navigation/NavTestStreams.h"
#include "tests/support/VqNavMeshes.h"

namespace vq {
namespace {

using PF4RunTime::ZData;

std::unique_ptr<ZData> MakeData(const ZNavMeshSource& source) {
  std::vector<std::uint8_t> payload;
  std::string error;
  EXPECT_TRUE(ZNavMeshWriter::Build(source, payload, &error)) << error;
  return ZData::Create(std::move(payload), "test mesh");
}

// Cells 0 and 3 of a row of four 100-unit cells, each its own graph, joined only by a door
// from the middle of cell 0 to the middle of cell 3 whose mask is bit 2.
ZNavMeshSource DoorSource() {
  test::NavGrid grid;
  grid.m_CellsX = 4;
  grid.m_CellsZ = 1;
  grid.m_BlockX = 1;
  grid.m_BlockZ = 1;
  grid.m_Blocked = {{1, 0}, {2, 0}};
  ZNavMeshSource source = test::NavGridSource(grid);
  ZNavMeshSource::Door door;
  door.m_vA = ZVec3{50, 0, 50};
  door.m_vB = ZVec3{350, 0, 50};
  door.m_Mask = 0x2;
  door.m_Flags = 3;
  door.m_Value = 1;
  source.m_Doors.push_back(door);
  return source;
}

TEST(ZDataTest, LocateFindsFloorsExactlyThenTheNearestWithinReach) {
  test::NavGrid grid;  // 4 x 4 cells of 100 in four graphs, floor at y = 0
  const auto nav = MakeData(test::NavGridSource(grid));
  ASSERT_NE(nav, nullptr);
  struct Case {
    ZVec3 at;
    bool located;     // a graph and component were given
    bool inside;      // Locate's answer
    bool exact;       // LocateExact's answer
  };
  const Case cases[] = {
      {{150, 150, 150}, true, true, true},     // 150 above the floor: on it
      {{150, -150, 150}, true, true, true},    // and below it
      {{150, 250, 150}, true, false, false},   // 250 above: only the nearest
      {{150, 600, 150}, false, false, false},  // out of reach
      {{450, 0, 150}, true, false, false},     // 50 beyond the outer wall
      {{950, 0, 150}, false, false, false},    // beyond every grown box
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.at.x << "," << c.at.y << "," << c.at.z);
    ZNavLocation l;
    EXPECT_EQ(nav->Locate(c.at, l), c.inside);
    EXPECT_EQ(l.m_Graph >= 0, c.located);
    EXPECT_EQ(l.m_Component >= 0, c.located);
    EXPECT_EQ(l.m_Inside, c.inside ? 1 : 0);
    EXPECT_TRUE(ZVec3::Equals(l.m_vPos, c.at)) << "the position is kept as given";
    ZNavLocation exact;
    EXPECT_EQ(nav->LocateExact(c.at, exact), c.exact);
    EXPECT_EQ(exact.m_Component >= 0, c.exact);
  }
  EXPECT_TRUE(nav->IsOnMesh(ZVec3{150, 0, 150}));
  EXPECT_FALSE(nav->IsOnMesh(ZVec3{150, 50, 150})) << "the boxes are flat";

  // The nearest location snaps onto the wall it was nearest to.
  ZNavLocation off, snapped;
  nav->Locate(ZVec3{450, 30, 150}, off);
  ASSERT_TRUE(nav->Snap(off, snapped));
  EXPECT_FLOAT_EQ(snapped.m_vPos.x, 400.0f);
  EXPECT_FLOAT_EQ(snapped.m_vPos.y, 0.0f);
  EXPECT_EQ(snapped.m_Inside, 1);
}

TEST(ZDataTest, RoutesCrossTheMeshAndComeBackFromTheirSave) {
  test::NavGrid grid;
  grid.m_Blocked = {{1, 1}, {2, 1}, {1, 2}};
  const ZNavMeshSource source = test::NavGridSource(grid);
  const auto nav = MakeData(source);
  ASSERT_NE(nav, nullptr);
  ZNavLocation start, goal;
  ASSERT_TRUE(nav->Locate(ZVec3{50, 0, 350}, start));
  ASSERT_TRUE(nav->Locate(ZVec3{350, 0, 50}, goal));
  ZNavPath route;
  ZNavPathRequest request = ZNavPathRequest::Between(start, goal, route);
  ASSERT_TRUE(nav->FindPath(request));
  ASSERT_GE(route.GetSize(), 2);
  ZVec3 first{}, last{};
  route.GetWaypointPosition(0, first);
  route.GetLastPosition(last);
  EXPECT_NEAR(first.x, 50.0f, 1e-3f);
  EXPECT_NEAR(last.x, 350.0f, 1e-3f);
  EXPECT_NEAR(last.z, 50.0f, 1e-3f);
  for (int i = 1; i < route.GetSize(); ++i) {
    ZVec3 a{}, b{};
    route.GetWaypointPosition(i - 1, a);
    route.GetWaypointPosition(i, b);
    EXPECT_TRUE(test::NavSegmentOnFloor(source, a, b)) << "leg " << i << " leaves the floor";
  }
  EXPECT_FLOAT_EQ(nav->GetPathLength(request), route.GetCost());

  const auto saved = navtest::WriteNav([&](ISerializerStream& s) { EXPECT_TRUE(route.Serialize(s)); });
  ZNavPath loaded;
  loaded.SetInterface(nav.get());
  ASSERT_TRUE(navtest::ReadNav(saved, [&](ISerializerStream& s) { return loaded.Serialize(s); }));
  ASSERT_EQ(loaded.GetSize(), route.GetSize());
  for (int i = 0; i < route.GetSize(); ++i) {
    ZVec3 a{}, b{};
    route.GetWaypointPosition(i, a);
    loaded.GetWaypointPosition(i, b);
    EXPECT_TRUE(ZVec3::Equals(a, b)) << i;
  }
  nav->FreePath(route);
  nav->FreePath(loaded);
  for (int p = 0; p < ZNavPathPool::kPoolCount; ++p) EXPECT_EQ(nav->Pool().GetFreeCount(p), ZNavPathPool::kArrayCount[p]);
}

TEST(ZDataTest, LinkMasksShutAndOpenADoor) {
  const auto nav = MakeData(DoorSource());
  ASSERT_NE(nav, nullptr);
  ZNavLocation start, goal;
  ASSERT_TRUE(nav->Locate(ZVec3{20, 0, 20}, start));
  ASSERT_TRUE(nav->Locate(ZVec3{380, 0, 80}, goal));
  ZNavPath route;
  ZNavPathRequest request;
  request.m_pStart = &start;
  request.m_pGoal = &goal;
  request.m_pPath = &route;
  auto routeTaken = [&](std::int32_t mask) {
    request.m_Mask = mask;
    const bool found = nav->FindPath(request);
    EXPECT_EQ(found, route.GetSize() > 0);
    return found;
  };
  ASSERT_TRUE(routeTaken(0x2));
  int door = -1;
  for (int i = 0; i < route.GetSize(); ++i)
    if (route.GetWaypointFlags(i) != 0) door = i;
  ASSERT_GE(door, 0) << "the route goes through the door";
  EXPECT_EQ(route.GetWaypointFlags(door), 3);
  ZVec3 at{}, direction{};
  std::uint8_t flags = 0;
  std::int32_t value = 0;
  nav->GetNodeInfo(route.GetWaypoint(door), at, direction, flags, value);
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(routeTaken(0x1)) << "a mask without the door's bit";

  const ZVec3 a{40, -10, 40}, b{360, 10, 60};
  EXPECT_GT(nav->ClearLinkMask(a, b, 0x2), 0);
  EXPECT_FALSE(routeTaken(0x2));
  EXPECT_GT(nav->SetLinkMask(a, b, 0x2), 0);
  EXPECT_TRUE(routeTaken(0x2));

  // Link values 1 <= v < count take the table's value; the others stay.
  const std::int32_t table[] = {77};
  nav->RemapLinkValues(table, 1);
  nav->GetNodeInfo(route.GetWaypoint(door), at, direction, flags, value);
  EXPECT_EQ(value, 1);
  nav->RemapLinkValues(table, 2);
  nav->GetNodeInfo(route.GetWaypoint(door), at, direction, flags, value);
  EXPECT_EQ(value, 77);
  nav->FreePath(route);
}

TEST(ZDataTest, APayloadThatDoesNotBindGivesNoPathFinder) {
  std::vector<std::uint8_t> payload(28, 0);
  payload[6] = 5;  // five components in a payload that holds none
  EXPECT_EQ(ZData::Create(payload, "broken"), nullptr);
  const auto empty = ZData::Create(std::vector<std::uint8_t>(28, 0), "empty");
  ASSERT_NE(empty, nullptr);
  ZNavLocation l;
  EXPECT_FALSE(empty->Locate(ZVec3{0, 0, 0}, l));
  EXPECT_EQ(l.m_Graph, -1);
  EXPECT_EQ(empty->GetGraphCount(), 0);
}

// A winding corridor three 40-unit cells wide whose rows are joined by one-cell openings at
// alternate ends: every turn costs the route corners, so `turns` of them need about twice as
// many waypoints. From the first row's west end to the last row's.
ZNavMeshSource Serpentine(int turns) {
  test::NavGrid grid;
  grid.m_CellsX = 3;
  grid.m_CellsZ = 2 * turns + 1;
  grid.m_Cell = 40.0f;
  grid.m_BlockX = 3;
  grid.m_BlockZ = grid.m_CellsZ;
  for (int t = 0; t < turns; ++t) {
    const int open = t % 2 == 0 ? 2 : 0;
    for (int i = 0; i < 3; ++i)
      if (i != open) grid.m_Blocked.insert({i, 2 * t + 1});
  }
  return test::NavGridSource(grid);
}

// A route is handed back whole or not at all: one that needs more waypoints than a route holds
// is no route (never one cut short that ends as if the walker had arrived), and a shorter one
// reaches the goal.
TEST(ZDataTest, ARouteIsWholeOrNone) {
  for (const int turns : {40, 110}) {
    const auto nav = MakeData(Serpentine(turns));
    ASSERT_NE(nav, nullptr);
    ZNavLocation from, to;
    const ZVec3 goal{20, 0, 80.0f * turns + 20};
    ASSERT_TRUE(nav->LocateExact(ZVec3{20, 0, 20}, from));
    ASSERT_TRUE(nav->LocateExact(goal, to));
    ZNavPath route;
    route.SetInterface(nav.get());
    ZNavPathRequest request = ZNavPathRequest::Between(from, to, route);
    const bool found = nav->FindPath(request);
    if (turns == 40) {
      ASSERT_TRUE(found);
      ASSERT_GT(route.GetSize(), 80);
      ZVec3 end;
      route.GetLastPosition(end);
      EXPECT_FLOAT_EQ(end.x, goal.x);
      EXPECT_FLOAT_EQ(end.z, goal.z);
      EXPECT_GT(route.GetCost(), 80.0f * turns);
      nav->FreePath(route);
    } else {
      EXPECT_FALSE(found) << route.GetSize() << " waypoints";
      EXPECT_EQ(route.GetSize(), 0);
      EXPECT_EQ(nav->GetPathLength(request), 0.0f);
      ZNavRouteBuffer buffer;
      EXPECT_FALSE(nav->Search().FindRoute(from, to, buffer, 0xFFFF, true));
      EXPECT_EQ(nav->Search().GetLastStats().m_End, ZNavSearchEnd::kRouteFull);
      EXPECT_EQ(buffer.GetSize(), 0);
    }
  }
}

}  // namespace
}  // namespace vq
