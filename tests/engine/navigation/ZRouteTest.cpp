/*
 * Exercises a route as a bounded list of waypoints with flags, locations and running lengths, and
 * then its save format. ThreeWaypoints supplies the route that both tests compare against. Saves
 * pass through the packed streams in memory, and damaged ones are written field by field in the
 * order that Load reads them. A refused load must leave the route empty, not as it was before.
 */
#include "engine/navigation/ZRoute.h"

#include <gtest/gtest.h>

#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "tests/engine/navigation/NavTestStreams.h"

namespace vq {
namespace {

// The node number is also used as the x coordinate, so locations made for different nodes differ
// in both.
PF4::ZLocation NavPathLocation(std::int16_t node) {
  PF4::ZLocation l;
  l.node[0] = node;
  l.node[1] = 0;
  l.valid = 1;
  l.point = ZVec3{float(node), 0.0f, 0.0f};
  return l;
}

// The legs are easy to check by hand: 300 across and 400 along make 500, and another 1000 along z
// brings the total to 1500.
ZRoute ThreeWaypoints() {
  ZRoute path;
  EXPECT_TRUE(path.AddWaypoint(ZVec3{0, 0, 0}, 0, NavPathLocation(0)));
  EXPECT_TRUE(path.AddWaypoint(ZVec3{300, 0, 400}, 3, NavPathLocation(1)));
  EXPECT_TRUE(path.AddWaypoint(ZVec3{300, 0, 1400}, 0, NavPathLocation(2)));
  return path;
}

TEST(ZRouteTest, WaypointsKeepTheirFlagsAndLengthsAlongTheRoute) {
  ZRoute path = ThreeWaypoints();
  ASSERT_EQ(path.GetWaypointCount(), 3);
  EXPECT_FLOAT_EQ(path.GetLengthTo(0), 0.0f);
  EXPECT_FLOAT_EQ(path.GetLengthTo(1), 500.0f);
  EXPECT_FLOAT_EQ(path.GetLengthTo(2), 1500.0f);
  EXPECT_FLOAT_EQ(path.GetLength(), 1500.0f);
  EXPECT_EQ(path.GetWaypointFlags(1), 3);
  ZVec3 after{};
  ASSERT_TRUE(path.GetPositionAfter(0, after));
  EXPECT_FLOAT_EQ(after.z, 400.0f);
  EXPECT_FALSE(path.GetPositionAfter(2, after)) << "nothing after the last";
  EXPECT_FALSE(path.GetPositionAfter(-1, after));
  EXPECT_FALSE(path.AddWaypoint(ZVec3{0, 0, 0}, 20, NavPathLocation(0))) << "flags stop at 19";

  ZRoute full;
  // Fills the route to its limit with default locations, which are accepted. One more waypoint
  // must be refused without changing the count.
  for (int i = 0; i < ZRoute::kMaxWaypoints; ++i) ASSERT_TRUE(full.AddWaypoint(ZVec3{float(i), 0, 0}, 0, {}));
  EXPECT_FALSE(full.AddWaypoint(ZVec3{0, 0, 0}, 0, {}));
  EXPECT_EQ(full.GetWaypointCount(), ZRoute::kMaxWaypoints);
}

TEST(ZRouteTest, ARouteSurvivesASaveAndDamagedOnesLoadEmpty) {
  const ZRoute path = ThreeWaypoints();
  const std::vector<std::uint8_t> saved = navtest::WriteNav([&](ISerializerStream& s) { path.Save(s); });
  ZRoute loaded;
  ASSERT_TRUE(navtest::ReadNav(saved, [&](ISerializerStream& s) { return loaded.Load(s); }));
  ASSERT_EQ(loaded.GetWaypointCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(loaded.GetWaypointFlags(i), path.GetWaypointFlags(i));
    EXPECT_TRUE(ZVec3::Equals(loaded.GetWaypointPosition(i), path.GetWaypointPosition(i)));
    // ThreeWaypoints numbers its nodes 0 to 2, so the node equals the waypoint's index.
    EXPECT_EQ(loaded.GetWaypointLocation(i).node[0], i);
    EXPECT_EQ(loaded.GetWaypointLocation(i).valid, 1);
    EXPECT_FLOAT_EQ(loaded.GetLengthTo(i), path.GetLengthTo(i));
  }

  // Damaged saves written field by field: a count out of range, a flag above 19, a bad
  // location, a count larger than the waypoints that follow.
  auto writeOne = [](ISerializerStream& s, std::int32_t count, std::uint8_t flags, std::int16_t node, std::uint8_t valid) {
    // The count is written as given, but exactly one waypoint follows it. A count of 2 therefore
    // makes the reader run out of data.
    SerializeKeyedInt(s, "m_nWaypoints", count);
    float x = 1.0f;
    // The position is stored as three floats in a row under one key.
    for (int k = 0; k < 3; ++k) SerializeKeyedFloat(s, "m_vPosition", x);
    SerializeKeyedUChar(s, "m_Flags", flags);
    PF4::ZLocation l = NavPathLocation(node);
    l.valid = valid;
    SerializeNavLocation(s, l);
  };
  struct Damage {
    const char* what;
    std::int32_t count;
    std::uint8_t flags;
    std::int16_t node;
    std::uint8_t valid;
    bool loads;
  };
  // The first row is the control: it shows that the hand-written layout loads, so the other rows
  // fail because of the one value each changes.
  const Damage cases[] = {
      {"sound", 1, 0, 0, 1, true},
      {"negative count", -1, 0, 0, 1, false},
      {"count past the limit", ZRoute::kMaxWaypoints + 1, 0, 0, 1, false},
      {"flag above 19", 1, 20, 0, 1, false},
      {"node below -1", 1, 0, -2, 1, false},
      {"valid byte 2", 1, 0, 0, 2, false},
      {"count beyond the data", 2, 0, 0, 1, false},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    const auto bytes = navtest::WriteNav([&](ISerializerStream& s) { writeOne(s, d.count, d.flags, d.node, d.valid); });
    // Starts with three waypoints, so a count of 0 afterwards proves that the failed load emptied
    // the route, and a count of 1 that a good load replaced it.
    ZRoute target = ThreeWaypoints();
    test::VectorSource source(bytes);
    ZPackedInput in(&source, nullptr);
    const bool loaded = target.Load(in);
    const bool finished = in.Finish();
    // Both answers are needed, since a fault may be reported by Load or by the stream when it
    // finishes.
    EXPECT_EQ(loaded && finished, d.loads);
    EXPECT_EQ(target.GetWaypointCount(), d.loads ? 1 : 0);
  }
}

}  // namespace
}  // namespace vq
