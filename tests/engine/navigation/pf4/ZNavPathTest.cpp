/*
 * Checks a route of waypoints from building to saving: appending up to its limits, measuring along
 * it, cutting it to a length, writing it and reading it back. A waypoint carries only a kind, an
 * index and ground coordinates; node heights and link flags come from the path finder, so the
 * fixture hands the route a fake one and an array to fill. The load tests set no array: Serialize
 * takes one from the path finder's pool, and the free counts show whether it came back. Damaged
 * saves are written field by field, and a replaced log sink catches their messages.
 */
#include "engine/navigation/pf4/ZNavPath.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "tests/engine/navigation/NavTestStreams.h"
#include "tests/engine/navigation/pf4/FakePathFinder.h"

namespace vq {
namespace {

using navtest::FakePathFinder;

// The word holds the kind bits or'ed with the index. No height is stored, and n is not checked
// against the node list.
ZNavWaypoint NodeWaypoint(const FakePathFinder& nav, int n) {
  return ZNavWaypoint{kNavWordNode | std::uint32_t(n), nav.nodes[std::size_t(n)].position.x,
                      nav.nodes[std::size_t(n)].position.z};
}

ZNavWaypoint LinkWaypoint(const FakePathFinder& nav, int k) {
  return ZNavWaypoint{kNavWordLink | std::uint32_t(k), nav.links[std::size_t(k)].position.x,
                      nav.links[std::size_t(k)].position.z};
}

// Nodes at x = 0, 100, 200, 300 (node 2 raised 100 above the others: its segments are longer
// than their ground length) and a link at x = 200.
struct RouteFixture : ::testing::Test {
  FakePathFinder nav;
  ZNavWaypoint buffer[ZNavPath::kBufferWaypoints];
  ZNavPath route;

  void SetUp() override {
    nav.nodes = {{ZVec3{0, 0, 0}}, {ZVec3{100, 0, 0}}, {ZVec3{200, 0, 0}}, {ZVec3{300, 0, 0}}};
    // The link stands where node 2 does, so swapping one for the other changes a waypoint's kind
    // but no length. The 7 is its flags value.
    nav.links = {{ZVec3{200, 0, 0}, 7}};
    route.SetStorage(buffer, ZNavPath::kBufferWaypoints);
    route.SetInterface(&nav);
  }
  // Custom start at x = -100 (height 0), nodes 0, 1, 3, goal custom at x = 400.
  void BuildStraight() {
    ASSERT_NE(route.AddCustomPoint(ZVec3{-100, 0, 0}), nullptr);
    for (int n : {0, 1, 3}) ASSERT_TRUE(route.AppendWaypoint(NodeWaypoint(nav, n)));
    ASSERT_NE(route.AddCustomPoint(ZVec3{400, 0, 0}), nullptr);
  }
};

TEST_F(RouteFixture, LengthsAndPositionsTakeHeightsFromWhatWaypointsName) {
  // The waypoint appended below has only x and z, so a leg of 141.4 instead of 100 shows that the
  // height was looked up in the node.
  nav.nodes[1].position.y = 100.0f;
  ASSERT_NE(route.AddCustomPoint(ZVec3{0, 0, 0}), nullptr);
  ASSERT_TRUE(route.AppendWaypoint(NodeWaypoint(nav, 1)));                  // (100, 100, 0)
  ASSERT_NE(route.AddCustomPoint(ZVec3{200, 200, 0}), nullptr);             // (200, 200, 0)
  const float leg = std::sqrt(2.0f) * 100.0f;
  EXPECT_EQ(route.GetSize(), 3);
  EXPECT_NEAR(route.GetCost(), 2.0f * leg, 1e-3f);
  EXPECT_NEAR(route.GetLengthTo(1), leg, 1e-3f);
  ZVec3 p{};
  route.GetWaypointPosition(1, p);
  EXPECT_FLOAT_EQ(p.y, 100.0f);
  // 1.5 legs is the middle of the second segment, from (100, 100) to (200, 200) in x and y, hence
  // (150, 150). Lengths outside the route clamp to its ends, as the next two calls check.
  ASSERT_TRUE(route.GetPositionAt(leg * 1.5f, p));
  EXPECT_NEAR(p.x, 150.0f, 1e-2f);
  EXPECT_NEAR(p.y, 150.0f, 1e-2f);
  ASSERT_TRUE(route.GetPositionAt(-5.0f, p));
  EXPECT_FLOAT_EQ(p.x, 0.0f);
  ASSERT_TRUE(route.GetPositionAt(1e6f, p));
  EXPECT_FLOAT_EQ(p.x, 200.0f);
  route.GetLastPosition(p);
  EXPECT_FLOAT_EQ(p.y, 200.0f);

  ZNavPath empty;
  // p still holds the end of the other route, so the zero must have been written by this call.
  empty.GetLastPosition(p);
  EXPECT_TRUE(ZVec3::Equals(p, ZVec3{0, 0, 0}));
  EXPECT_FALSE(empty.GetPositionAt(1.0f, p));
}

TEST_F(RouteFixture, FlagsAndDirectionsComeFromLinksAndVertices) {
  ASSERT_TRUE(route.AppendWaypoint(NodeWaypoint(nav, 0)));
  ASSERT_TRUE(route.AppendWaypoint(LinkWaypoint(nav, 0)));
  ASSERT_TRUE(route.AppendWaypoint(ZNavWaypoint{kNavWordVertex | 3u, 300, 0}));
  EXPECT_EQ(route.GetWaypointFlags(0), 0);
  EXPECT_EQ(route.GetWaypointFlags(1), 7);
  ZVec3 d{};
  EXPECT_FALSE(route.GetWaypointDirection(1, d));
  ASSERT_TRUE(route.GetWaypointDirection(2, d));
  EXPECT_FLOAT_EQ(d.x, 1.0f);
}

TEST_F(RouteFixture, ARouteNeverGrowsPastItsLimitOrItsArray) {
  for (int i = 0; i < ZNavPath::kMaxWaypoints; ++i) ASSERT_TRUE(route.AppendWaypoint(NodeWaypoint(nav, i % 4)));
  EXPECT_FALSE(route.AppendWaypoint(NodeWaypoint(nav, 0))) << "the 200th waypoint";
  EXPECT_EQ(route.AddCustomPoint(ZVec3{5, 0, 0}), nullptr) << "a custom point needs room for its waypoint too";
  EXPECT_EQ(route.GetSize(), ZNavPath::kMaxWaypoints);
  EXPECT_EQ(route.GetCustomCount(), 0);

  ZNavPath custom;
  // Eight places for four points: the refusal below comes from the custom point limit, not from a
  // full array.
  ZNavWaypoint small[8];
  custom.SetStorage(small, 8);
  for (int i = 0; i < ZNavPath::kCustomPoints; ++i) ASSERT_NE(custom.AddCustomPoint(ZVec3{float(i), 0, 0}), nullptr);
  EXPECT_EQ(custom.AddCustomPoint(ZVec3{9, 0, 0}), nullptr) << "four custom points at most";

  ZNavWaypoint two[2];
  ZNavPath tiny;
  tiny.SetStorage(two, 2);
  EXPECT_TRUE(tiny.AppendWaypoint(ZNavWaypoint{}));
  EXPECT_TRUE(tiny.AppendWaypoint(ZNavWaypoint{}));
  EXPECT_FALSE(tiny.AppendWaypoint(ZNavWaypoint{})) << "never past the array";
}

TEST_F(RouteFixture, TruncateCutsAtTheLengthOrBeforeALink) {
  struct Case {
    const char* name;
    bool linkAtTwo;
    float length;
    // What Truncate returns. False does not mean unchanged: a length of 0.5 returns false and
    // still leaves only the start.
    bool cut;
    int size;
    float cost;
    float endX;
  };
  // Route: custom -100, node 0, node 1, (node 2 | link 0), node 3: 400 long, waypoints every 100.
  const Case cases[] = {
      {"inside a segment", false, 250.0f, true, 4, 250.0f, 150.0f},
      {"on a waypoint", false, 200.0f, true, 3, 200.0f, 100.0f},
      {"link just beyond the cut", true, 250.0f, true, 3, 200.0f, 100.0f},
      {"below 1 keeps the start", false, 0.5f, false, 1, 0.0f, -100.0f},
      {"longer than the route", false, 500.0f, false, 5, 400.0f, 300.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one route; without this each would append to what the last one left.
    route.Clear();
    ASSERT_NE(route.AddCustomPoint(ZVec3{-100, 0, 0}), nullptr);
    ASSERT_TRUE(route.AppendWaypoint(NodeWaypoint(nav, 0)));
    ASSERT_TRUE(route.AppendWaypoint(NodeWaypoint(nav, 1)));
    ASSERT_TRUE(route.AppendWaypoint(c.linkAtTwo ? LinkWaypoint(nav, 0) : NodeWaypoint(nav, 2)));
    ASSERT_TRUE(route.AppendWaypoint(NodeWaypoint(nav, 3)));
    // Cutting at 250 falls between node 1 (200) and the waypoint at 300. Normally a new end is
    // made at x = 150, giving four waypoints; if the next one is a link, the route stops at node 1
    // with a cost of 200.
    EXPECT_EQ(route.Truncate(c.length), c.cut);
    EXPECT_EQ(route.GetSize(), c.size);
    EXPECT_NEAR(route.GetCost(), c.cost, 1e-3f);
    ZVec3 end{};
    route.GetLastPosition(end);
    EXPECT_NEAR(end.x, c.endX, 1e-3f);
    // Only the first case gets here: its new end is a custom point in the slot kept for cut
    // routes.
    if (c.cut && !c.linkAtTwo && c.length == 250.0f) {
      EXPECT_EQ(route.GetWaypoint(3).m_Node, kNavWordCustom | std::uint32_t(ZNavPath::kTruncatedEnd));
    }
  }
}

// The saved form written field by field, with the values a test may spoil.
struct SavedRoute {
  std::int32_t custom = 2;
  std::int32_t size = 3;
  float cost = 300.0f;
  // With the ids below these name custom point 0, node 1 and link 0, which the fixture's path
  // finder has, so an unspoiled route loads.
  std::int32_t types[3] = {3, 0, 2};
  std::int32_t ids[3] = {0, 1, 0};
  float x = 0.0f;

  std::vector<std::uint8_t> Write() const {
    return navtest::WriteNav([&](ISerializerStream& s) {
      // Four custom points are written whatever the count says.
      for (const char* key : {"m_Vertices0", "m_Vertices1", "m_Vertices2", "m_Vertices3"}) {
        float v[3] = {x, 0.0f, 0.0f};
        SerializeKeyedFloats(s, key, v, 3);
      }
      std::int32_t c = custom, n = size;
      float l = cost;
      SerializeKeyedInt(s, "m_CustomVertices", c);
      SerializeKeyedInt(s, "m_Size", n);
      SerializeKeyedFloat(s, "m_Cost", l);
      // At most three waypoints are written even when the size claims more; a size of 5 thus gives
      // a stream that ends too early.
      for (std::int32_t i = 0; i < size && i < 3; ++i) {
        std::int32_t id = ids[i], type = types[i];
        float pos[2] = {x, 0.0f};
        SerializeKeyedInt(s, "m_Id", id);
        SerializeKeyedInt(s, "m_Type", type);
        SerializeKeyedFloats(s, "m_Pos", pos, 2);
      }
    });
  }
};

// The sink is a plain function and cannot capture, so the text is gathered here.
std::string g_Logged;
void CaptureLog(const char* text, void*) { g_Logged += text; }

TEST_F(RouteFixture, ARouteSurvivesASaveInPooledStorage) {
  BuildStraight();
  // 350 lies between node 1 (200) and node 3 (400), so the saved route has four waypoints and ends
  // in a custom point at x = 250.
  ASSERT_TRUE(route.Truncate(350.0f));
  const auto saved = navtest::WriteNav([&](ISerializerStream& s) { EXPECT_TRUE(route.Serialize(s)); });

  ZNavPath loaded;
  // Needed before loading: the array comes from this path finder's pool.
  loaded.SetInterface(&nav);
  ASSERT_TRUE(navtest::ReadNav(saved, [&](ISerializerStream& s) { return loaded.Serialize(s); }));
  EXPECT_EQ(loaded.GetCapacity(), 10) << "stored in the smallest pool";
  ASSERT_EQ(loaded.GetSize(), route.GetSize());
  EXPECT_EQ(loaded.GetCustomCount(), route.GetCustomCount());
  EXPECT_FLOAT_EQ(loaded.GetCost(), route.GetCost());
  for (int i = 0; i < route.GetSize(); ++i) {
    EXPECT_EQ(loaded.GetWaypoint(i).m_Node, route.GetWaypoint(i).m_Node);
    ZVec3 a{}, b{};
    loaded.GetWaypointPosition(i, a);
    route.GetWaypointPosition(i, b);
    EXPECT_TRUE(ZVec3::Equals(a, b)) << i;
  }

  // Loading again gives the first array back before taking one.
  ASSERT_TRUE(navtest::ReadNav(saved, [&](ISerializerStream& s) { return loaded.Serialize(s); }));
  // One array is out after two loads; a second one missing would mean the first was never
  // returned.
  EXPECT_EQ(nav.pool.GetFreeCount(0), ZNavPathPool::kArrayCount[0] - 1);
  nav.FreePath(loaded);
  EXPECT_EQ(nav.pool.GetFreeCount(0), ZNavPathPool::kArrayCount[0]);
}

TEST_F(RouteFixture, ASavedRouteThatDoesNotFitLoadsEmptyWithAMessage) {
  struct Case {
    const char* name;
    // Changes one field of a loadable route, so a refusal can be traced to that field. An index of
    // 0x4000 would become 0, a node that exists, if it were masked to 14 bits before the check.
    std::function<void(SavedRoute&)> spoil;
    bool interface = true;
  };
  const Case cases[] = {
      {"fits", [](SavedRoute&) {}},
      {"too many waypoints", [](SavedRoute& r) { r.size = ZNavPath::kMaxWaypoints + 1; }},
      {"negative count", [](SavedRoute& r) { r.size = -1; }},
      {"five custom points", [](SavedRoute& r) { r.custom = 5; }},
      {"node beyond the mesh", [](SavedRoute& r) { r.ids[1] = 4; }},
      {"link beyond the mesh", [](SavedRoute& r) { r.ids[2] = 1; }},
      {"custom point 4", [](SavedRoute& r) { r.ids[0] = 4; }},
      {"type out of range", [](SavedRoute& r) { r.types[1] = 4; }},
      {"index past 14 bits", [](SavedRoute& r) { r.ids[1] = 0x4000; }},
      {"length not a number", [](SavedRoute& r) { r.cost = std::nanf(""); }},
      {"position not finite", [](SavedRoute& r) { r.x = INFINITY; }},
      {"cut short", [](SavedRoute& r) { r.size = 5; }},
      {"no path finder", [](SavedRoute&) {}, false},
  };
  // The old sink is put back after the loop. The loop uses only EXPECT, since a failing ASSERT
  // would return with this sink still set.
  const LogSink previous = SetLogSink(&CaptureLog);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SavedRoute saved;
    c.spoil(saved);
    // The expected result hangs on the case's name, so renaming that row breaks the test.
    const bool fits = std::string(c.name) == "fits";
    ZNavPath loaded;
    if (c.interface) loaded.SetInterface(&nav);
    g_Logged.clear();
    const bool ok = navtest::ReadNav(saved.Write(), [&](ISerializerStream& s) { return loaded.Serialize(s); });
    EXPECT_EQ(ok, fits);
    if (fits) {
      EXPECT_EQ(loaded.GetSize(), 3);
      EXPECT_EQ(loaded.GetWaypointFlags(2), 7);
      // Returned by hand so that the pool counts at the end show only arrays that refused loads
      // kept.
      nav.FreePath(loaded);
    } else {
      EXPECT_EQ(loaded.GetSize(), 0);
      EXPECT_EQ(loaded.GetStorage(), nullptr);
      EXPECT_NE(g_Logged.find("saved route"), std::string::npos) << g_Logged;
    }
  }
  SetLogSink(previous);
  for (int p = 0; p < ZNavPathPool::kPoolCount; ++p) EXPECT_EQ(nav.pool.GetFreeCount(p), ZNavPathPool::kArrayCount[p]);
}

}  // namespace
}  // namespace vq
