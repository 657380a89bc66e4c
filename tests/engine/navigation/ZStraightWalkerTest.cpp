/*
 * Drives a walker that moves in straight lines towards at most two known targets, and checks its
 * position, path state, stop point, directions and saves. WalkerOnRoute plays the character's
 * part: it feeds targets from a route and sets up new ones when the walker asks to advance. The
 * other tests set targets by hand, so that each distance can be worked out on paper. Placing a
 * walker comes before its mode and targets, because placing makes it inactive and drops its
 * targets.
 */
#include "engine/navigation/ZStraightWalker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/navigation/ZRoute.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "tests/engine/navigation/NavTestStreams.h"

namespace vq {
namespace {

// A route of one segment and the follow-path driving a character gives its walker: targets
// from the route, a new set-up whenever the walker asks to advance.
class WalkerOnRoute {
 public:
  // Needs at least one point, since the first is where the walker is placed, facing along z. The
  // first target is waypoint 1, because the walker already stands on waypoint 0.
  explicit WalkerOnRoute(ZStraightWalker& walker, const std::vector<ZVec3>& points) : m_Walker(walker) {
    for (const ZVec3& p : points) m_Route.AddWaypoint(p, 0, PF4::ZLocation());
    m_Walker.Place(points.front(), ZVec3{0, 0, 1});
    m_Walker.SetMode(ZStraightWalker::kModeFollowing);
    SetUp(1);
  }

  // Gives the walker the waypoint at next and the one after it, each with the length of route left
  // beyond it. On the five-point route below, SetUp(1) hands over waypoints 1 and 2 with 300.2 and
  // 200.2 units still to come.
  void SetUp(int next) {
    m_Next = next;
    const int last = m_Route.GetWaypointCount() - 1;
    for (int k = 0; k < 2; ++k) {
      const int i = next + k;
      if (i > last) {
        // At the last waypoint there is no second target. Without clearing it, the one from the
        // previous set-up would remain.
        m_Walker.ClearSecondTarget();
        break;
      }
      // Preset because the last waypoint has no position after it and GetPositionAfter then
      // returns false.
      ZVec3 following{0, 0, 0};
      m_Route.GetPositionAfter(i, following);
      m_Walker.SetTarget(k, m_Route.GetWaypointPosition(i), following,
                         m_Route.GetLengthTo(last) - m_Route.GetLengthTo(i), i == last);
    }
    // The whole route is a single segment here, so nothing remains after it.
    m_Walker.SetRemainingAfterSegment(0.0f);
  }

  // One frame: move, then advance while the walker asks to (at most a few times). The path
  // state after it.
  int Frame(float speed, float dt) {
    m_Walker.Move(speed * dt, dt);
    int state = m_Walker.GetPathState();
    for (int guard = 0; state == ZStraightWalker::kPathAdvance && guard < 4; ++guard) {
      // Stops at the last waypoint, so SetUp is not asked for an index past the end. The guard in
      // the loop keeps a walker that goes on asking from hanging the test.
      if (m_Next < m_Route.GetWaypointCount() - 1) ++m_Next;
      SetUp(m_Next);
      // Read again after the set-up, because the new targets may already be within reach and need
      // another step in the same frame.
      state = m_Walker.GetPathState();
    }
    return state;
  }

  int Next() const { return m_Next; }

 private:
  // Held by reference, so the walker must outlive this driver.
  ZStraightWalker& m_Walker;
  ZRoute m_Route;
  // Index of the waypoint that is the walker's first target.
  int m_Next = 1;
};

TEST(ZStraightWalkerTest, AWalkerFollowsItsTargetsToTheSegmentEndInBoundedSteps) {
  // Declared before the walker, so it outlives the walker that enters its own address here.
  PF4::ZRecord record;
  ZStraightWalker walker(7, &record, nullptr);
  EXPECT_EQ(record.walker, &walker);
  EXPECT_EQ(walker.GetPathState(), ZStraightWalker::kPathNeedsRoute) << "no target yet";
  const std::vector<ZVec3> points = {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {300, 0, 100}, {300, 0, 100.2f}};
  WalkerOnRoute drive(walker, points);
  // 100 to the first target plus the 300.2 beyond it.
  EXPECT_NEAR(walker.GetRemainingDistance(), 400.2f, 1e-3f);

  int frames = 0, state = ZStraightWalker::kPathFollowing;
  std::vector<int> nextSeen;
  while (state != ZStraightWalker::kPathSegmentEnd && frames < 1000) {
    state = drive.Frame(120.0f, 1.0f / 30.0f);  // 4 units a frame
    // Notes the index only when it changes, which gives the order of targets without repeats.
    if (nextSeen.empty() || nextSeen.back() != drive.Next()) nextSeen.push_back(drive.Next());
    ++frames;
  }
  EXPECT_EQ(state, ZStraightWalker::kPathSegmentEnd);
  // After 99 frames 396 units are covered and 4.2 remain. Frame 100 reaches waypoint 3 at 400
  // units, the driver advances to the last one 0.2 away, and that already counts as arrived.
  EXPECT_EQ(frames, 100) << "400.2 units at 4 a frame, arrived within half a unit";
  EXPECT_EQ(nextSeen, (std::vector<int>{1, 2, 3, 4})) << "every waypoint in turn; the last two lie 0.2 apart";
  EXPECT_LT(walker.GetRemainingDistance(), ZStraightWalker::kArriveDistance);
  EXPECT_TRUE(walker.IsTargetLastOfSegment());

  // A move longer than the route hands over once (two targets known) and asks to advance.
  ZStraightWalker far(8, nullptr, nullptr);
  WalkerOnRoute farDrive(far, points);
  far.Move(10000.0f, 1.0f);
  // The walker knows only waypoints 1 and 2, so it stops at the second however long the move is.
  EXPECT_TRUE(ZVec3::Equals(far.GetPosition(), points[2]));
  EXPECT_EQ(far.GetPathState(), ZStraightWalker::kPathAdvance);
  // The speed comes from the ground really covered, 200 units in one second, not from the 10000
  // asked for.
  EXPECT_FLOAT_EQ(far.m_ActualSpeed, 200.0f);
}

// The pause distance is counted from where the walker stands and shrinks as it moves. It caps the
// distance to the end while it is the shorter of the two.
TEST(ZStraightWalkerTest, TheStopPointShortensTheWayAndEndsItWithoutSpeed) {
  ZStraightWalker walker(1, nullptr, nullptr);
  walker.Place(ZVec3{0, 0, 0}, ZVec3{1, 0, 0});
  walker.SetMode(ZStraightWalker::kModeFollowing);
  walker.SetTarget(0, ZVec3{1000, 0, 0}, ZVec3{0, 0, 0}, 0.0f, true);
  walker.SetRemainingAfterSegment(500.0f);
  walker.m_fEndSpeed = 50.0f;

  ZStraightWalker::Movement m;
  walker.GetMovement(m);
  EXPECT_FLOAT_EQ(m.distanceToEnd, 1000.0f);
  EXPECT_FLOAT_EQ(m.endSpeed, 50.0f);
  // The remaining distance includes the 500 after the segment, while distanceToEnd above stops at
  // the segment's end.
  EXPECT_FLOAT_EQ(walker.GetRemainingDistance(), 1500.0f);

  walker.m_fPauseMovementAtDistance = 300.0f;
  walker.GetMovement(m);
  EXPECT_FLOAT_EQ(m.distanceToEnd, 300.0f);
  EXPECT_FLOAT_EQ(m.endSpeed, 0.0f) << "it stops at the stop point";
  walker.Move(500.0f, 1.0f);
  // The stop is reported only after a move that covers no ground, not by the move that reaches the
  // stop point.
  EXPECT_FALSE(walker.HasStoppedAtStopPoint()) << "it moved this frame";
  EXPECT_FLOAT_EQ(walker.GetPosition().x, 300.0f);
  EXPECT_FLOAT_EQ(walker.m_fPauseMovementAtDistance, 0.0f);
  walker.Move(10.0f, 1.0f);
  // A pause distance of 0 means the stop point has been reached, not that there is none, so the
  // walker stays at 300.
  EXPECT_FLOAT_EQ(walker.GetPosition().x, 300.0f);
  EXPECT_TRUE(walker.HasStoppedAtStopPoint());

  // A stop point beyond the segment's end leaves the end speed.
  walker.m_fPauseMovementAtDistance = 5000.0f;
  walker.GetMovement(m);
  // 1000 less the 300 already walked. The stop point at 5000 lies beyond that and has no effect.
  EXPECT_FLOAT_EQ(m.distanceToEnd, 700.0f);
  EXPECT_FLOAT_EQ(m.endSpeed, 50.0f);
}

TEST(ZStraightWalkerTest, DirectionsAndModesTellTheGaitWhereAndWhetherToGo) {
  ZStraightWalker walker(1, nullptr, nullptr);
  walker.Place(ZVec3{0, 0, 0}, ZVec3{0, 0, -1});
  // Directions are flat: the y of the two-part vector holds the world's z.
  EXPECT_FLOAT_EQ(walker.GetHeading().y, -1.0f) << "without targets it heads where it was placed facing";
  walker.SetTarget(0, ZVec3{200, 0, 0}, ZVec3{200, 0, 200}, 200.0f, false);
  walker.SetTarget(1, ZVec3{200, 0, 200}, ZVec3{0, 0, 0}, 0.0f, true);

  // Placed it is inactive: nothing moves.
  walker.Move(50.0f, 1.0f);
  EXPECT_FLOAT_EQ(walker.GetPosition().x, 0.0f);
  EXPECT_FLOAT_EQ(walker.m_ActualSpeed, 0.0f);
  for (std::int32_t mode : {ZStraightWalker::kModeStopped, ZStraightWalker::kModeStanding}) {
    walker.SetMode(mode);
    walker.Move(50.0f, 1.0f);
    EXPECT_FLOAT_EQ(walker.GetPosition().x, 0.0f) << mode;
  }
  // Unlike the inactive, stopped and standing modes, this one lets Move change the position.
  walker.SetMode(ZStraightWalker::kModeMovedByBody);
  walker.Move(50.0f, 1.0f);
  EXPECT_FLOAT_EQ(walker.GetPosition().x, 50.0f);

  // Pushed off the leg: it wants to go to its target; the leg keeps its direction.
  walker.SetPosition(ZVec3{100, 0, -100});
  ZStraightWalker::Movement m;
  walker.GetMovement(m);
  // From (100, -100) to the target at (200, 0) is 100 along both axes, so each part is the square
  // root of one half. The path direction still follows the leg from the starting place.
  EXPECT_NEAR(m.wantedDirection.x, std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(m.wantedDirection.y, std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(m.pathDirection.x, 1.0f, 1e-5f);
  EXPECT_NEAR(m.pathDirection.y, 0.0f, 1e-5f);
  // About 141.4 straight to the target, plus 200 for the leg after it.
  EXPECT_NEAR(m.distanceToEnd, std::sqrt(20000.0f) + 200.0f, 1e-2f);
  // Left from the earlier move along x; setting the position does not count as a move.
  EXPECT_FLOAT_EQ(walker.GetLastMoveDirection().x, 1.0f);

  // Near the corner the heading turns towards what follows.
  walker.SetPosition(ZVec3{150, 0, 0});
  // At 50 units before the corner, the next leg along z already bends the heading, so both parts
  // are positive.
  const ZVec2 heading = walker.GetHeading();
  EXPECT_GT(heading.x, 0.0f);
  EXPECT_GT(heading.y, 0.0f);

  walker.Place(ZVec3{5, 0, 5}, ZVec3{1, 0, 0});
  EXPECT_EQ(walker.GetPathState(), ZStraightWalker::kPathNeedsRoute) << "placing drops the targets";
  EXPECT_FLOAT_EQ(walker.GetRemainingDistance(), 0.0f);
}

TEST(ZStraightWalkerTest, BothSaveBlocksRoundTripAndDamagedOnesAreRefused) {
  ZStraightWalker a(3, nullptr, nullptr);
  a.Place(ZVec3{1, 2, 3}, ZVec3{1, 0, 0});
  a.SetMode(ZStraightWalker::kModeFollowing);
  a.SetTarget(0, ZVec3{100, 2, 3}, ZVec3{100, 2, 300}, 297.0f, false);
  a.SetTarget(1, ZVec3{100, 2, 300}, ZVec3{0, 0, 0}, 0.0f, true);
  a.SetRemainingAfterSegment(40.0f);
  // 10 units in half a second give the actual speed of 20 expected after loading.
  a.Move(10.0f, 0.5f);
  a.m_Weight = 2.5f;
  a.m_fMaxSpeed = 300.0f;
  a.m_fEndSpeed = 12.0f;
  a.m_Mask = ZStraightWalker::kMaskHurry;
  a.m_fPauseMovementAtDistance = 77.0f;
  const auto bytes = navtest::WriteNav([&](ISerializerStream& s) {
    a.SerializeState(s);
    a.SerializeTargets(s);
  });
  ZStraightWalker b(3, nullptr, nullptr);
  ASSERT_TRUE(navtest::ReadNav(bytes, [&](ISerializerStream& s) {
    // The blocks are read in the order they were written. The state's answer is kept aside so that
    // the targets are read even if the state is refused.
    const bool state = b.SerializeState(s);
    return b.SerializeTargets(s) && state;
  }));
  EXPECT_EQ(b.m_eState, a.m_eState);
  EXPECT_FLOAT_EQ(b.m_Weight, 2.5f);
  EXPECT_FLOAT_EQ(b.m_ActualSpeed, 20.0f);
  EXPECT_FLOAT_EQ(b.m_fMaxSpeed, 300.0f);
  EXPECT_FLOAT_EQ(b.m_fEndSpeed, 12.0f);
  EXPECT_FLOAT_EQ(b.m_fPauseMovementAtDistance, 77.0f);
  EXPECT_EQ(b.m_Mask, ZStraightWalker::kMaskHurry);
  EXPECT_TRUE(ZVec3::Equals(b.GetPosition(), a.GetPosition()));
  EXPECT_FLOAT_EQ(b.GetRemainingDistance(), a.GetRemainingDistance());
  EXPECT_EQ(b.GetPathState(), a.GetPathState());
  // From x = 11 the corner at 100 is 89 away, so a move of 90 also goes 1 unit into the second
  // leg. The walkers can only agree if both targets were restored.
  b.Move(90.0f, 1.0f);
  a.Move(90.0f, 1.0f);
  EXPECT_TRUE(ZVec3::Equals(b.GetPosition(), a.GetPosition())) << "the restored walker walks on the same way";

  // A mode outside the walker's, a negative speed or a second target without a first.
  struct Damage {
    const char* what;
    std::int32_t mode;
    float actualSpeed;
    bool firstTarget;
  };
  const Damage cases[] = {{"mode 3", 3, 0.0f, true}, {"mode 7", 7, 0.0f, true},
                          {"negative speed", 0, -1.0f, true}, {"second without first", 0, 0.0f, false}};
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    ZStraightWalker source(3, nullptr, nullptr);
    source.SetTarget(0, ZVec3{1, 0, 0}, ZVec3{2, 0, 0}, 1.0f, false);
    source.SetTarget(1, ZVec3{2, 0, 0}, ZVec3{0, 0, 0}, 0.0f, true);
    // Set directly on the fields, so that the save holds values the loading side has to refuse.
    source.m_eState = d.mode;
    source.m_ActualSpeed = d.actualSpeed;
    const auto damaged = navtest::WriteNav([&](ISerializerStream& s) {
      source.SerializeState(s);
      // The state is already written and sound here; only the target block is damaged, by setting
      // the second target alone.
      if (!d.firstTarget) source.ClearTargets();
      if (!d.firstTarget) source.SetTarget(1, ZVec3{2, 0, 0}, ZVec3{0, 0, 0}, 0.0f, true);
      source.SerializeTargets(s);
    });
    ZStraightWalker c(3, nullptr, nullptr);
    test::VectorSource src(damaged);
    ZPackedInput in(&src, nullptr);
    const bool state = c.SerializeState(in);
    const bool targets = c.SerializeTargets(in);
    in.Finish();
    // Either block may be the one that refuses. The checks below then require that the refused
    // block leaves its defaults behind: inactive and without speed, or no targets at all.
    EXPECT_FALSE(state && targets);
    if (!state) {
      EXPECT_EQ(c.m_eState, ZStraightWalker::kModeInactive);
      EXPECT_FLOAT_EQ(c.m_ActualSpeed, 0.0f);
    }
    if (!targets) {
      EXPECT_EQ(c.GetPathState(), ZStraightWalker::kPathNeedsRoute);
    }
  }
}

}  // namespace
}  // namespace vq
