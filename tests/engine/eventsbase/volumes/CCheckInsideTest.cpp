/*
 * Runs CCheckInside events on a cube volume and compares the messages that reach a sink geom with
 * the path of the watched geom. The fixture builds the volume, player and sink. A test then places
 * the player, starts an event, lets scene time pass with RunFor and drains the sink's log through
 * Received(). The watched geom has to be placed before the event runs, because the first check
 * follows rules of its own about what it reports. The last tests save an event's state and load it
 * into a fresh one, either before or after that one is started.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/eventsbase/volumes/CCheckInside.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/services/ZSceneHooks.h"
#include "tests/engine/eventsbase/EventTestSupport.h"

namespace vq {
namespace {

// A standard object's prim is a cube of half size 50 about its origin: a point test (negative
// radius) answers whether the point, in the object's frame, lies in it.
class CubePrimHooks final : public ZSceneHooks {
 public:
  // Installs itself as the current scene hooks and remembers the previous ones for the destructor
  // to put back, so nested instances must be destroyed in reverse order of creation.
  CubePrimHooks() { m_pPrevious = SetSceneHooks(this); }
  ~CubePrimHooks() override { SetSceneHooks(m_pPrevious); }
  bool PrimTouchesSphere(ZBaseGeom*, const ZVec3& p, float radius) override {
    // A radius of zero or more never touches, so only point tests can succeed. The faces count as
    // inside. With the volume at x = 1000, a player at 1020 gives p.x = 20 and is inside, while
    // one at 1100 gives 100 and is outside.
    return radius < 0.0f && std::fabs(p.x) <= 50.0f && std::fabs(p.y) <= 50.0f && std::fabs(p.z) <= 50.0f;
  }

 private:
  ZSceneHooks* m_pPrevious;
};

// Tests fill this by position, as in {false, true} for a one-shot, so swapping the two fields
// would change those tests without a compile error.
struct VolumeSetup {
  bool reportOutsideAtStart = false;
  bool oneShot = false;
};

class CCheckInsideTest : public test::EventSceneTest {
 protected:
  void SetUp() override {
    LinkCheckInside();
    volume = MakeGeomOf(geomclass::ZSTDOBJ.classConstant, "volume");
    // A fatal failure here ends SetUp, and googletest then skips the test body, so no test runs on
    // a volume outside the scene.
    ASSERT_TRUE(root->AddChild(volume->GetBaseGeom(), 0));
    // The cube covers x from 950 to 1050, which leaves the origin well outside for tests that
    // start there.
    volume->SetPosition({1000.0f, 0.0f, 0.0f});
    player = MakeChild("player", root);
    // An event with no watched ref of its own takes this player, so clearing the link leaves it
    // nothing to watch.
    links.player = Ref(player);
    door = MakeSink("door");
    enter = Id("DoorOpen");
    leave = Id("DoorClose");
  }
  // Sets the fields before Start, so that they are in place when the event initialises. The result
  // is null when the event ends during init, so callers must test it before use.
  CCheckInside* Volume(VolumeSetup s = {}) {
    auto* check = Create<CCheckInside>("CheckInside");
    check->m_rTarget = Ref(door);
    check->m_EnterMessage = enter;
    check->m_LeaveMessage = leave;
    check->m_bReportOutsideAtStart = s.reportOutsideAtStart;
    check->m_bOneShot = s.oneShot;
    return Start(volume, check);
  }
  void PlayerAt(float x) { player->SetPosition({x, 0.0f, 0.0f}); }
  // The messages the door received since the last call.
  std::vector<std::uint32_t> Received() {
    std::vector<std::uint32_t> out;
    for (const test::SinkEntry& e : test::MessageSink::log) {
      EXPECT_EQ(e.data, Ref(volume)) << "the data is the volume";
      out.push_back(e.message);
    }
    // The log is static and outlives this call. Without the clear, the next call would return the
    // old messages again.
    test::MessageSink::log.clear();
    return out;
  }
  using Msgs = std::vector<std::uint32_t>;

  CubePrimHooks hooks;
  ZGEOM* volume = nullptr;
  test::TestGeom* player = nullptr;
  test::TestGeom* door = nullptr;
  std::uint32_t enter = 0, leave = 0;
};

TEST_F(CCheckInsideTest, EntersAndLeavesAsThePlayerCrossesTheVolume) {
  PlayerAt(0.0f);
  ASSERT_NE(Volume(), nullptr);
  // The event's interval is 0.1 seconds, so half a second spans several checks and would expose a
  // message that is wrongly repeated.
  RunFor(0.5f);
  EXPECT_EQ(Received(), Msgs{}) << "starting outside says nothing";
  PlayerAt(1020.0f);
  RunFor(0.5f);
  EXPECT_EQ(Received(), Msgs{enter}) << "once, however many checks see it inside";
  PlayerAt(1100.0f);
  RunFor(0.5f);
  EXPECT_EQ(Received(), Msgs{leave});
}

TEST_F(CCheckInsideTest, FirstCheckRules) {
  struct Case {
    const char* what;
    float start;
    VolumeSetup setup;
    // Messages expected from the first check: enter when inside, nothing when outside, and leave
    // when outside only if reportOutsideAtStart is set.
    Msgs first;
  } cases[] = {
      {"inside at start", 1000.0f, {}, {enter}},
      {"outside at start", 0.0f, {}, {}},
      {"outside at start, reported", 0.0f, {true, false}, {leave}},
  };
  for (const Case& c : cases) {
    PlayerAt(c.start);
    CCheckInside* check = Volume(c.setup);
    ASSERT_NE(check, nullptr) << c.what;
    RunFor(0.5f);
    EXPECT_EQ(Received(), c.first) << c.what;
    // The event must go before the next case, or it would still watch the same volume and add its
    // own messages when the player moves.
    DeleteEvent(check);
  }
}

TEST_F(CCheckInsideTest, ActivateRepeatsTheEnterMessageAndDeActivateStopsChecking) {
  PlayerAt(1000.0f);
  ASSERT_NE(Volume(), nullptr);
  RunFor(0.5f);
  ASSERT_EQ(Received(), Msgs{enter});
  // The message goes to the volume, not to the event, so this also covers the geom passing it on
  // to its events.
  volume->HandleMessage(Id("Activate"), 0, nullptr);
  RunFor(0.5f);
  EXPECT_EQ(Received(), Msgs{enter}) << "the first check after Activate sends enter again";
  volume->HandleMessage(Id("DeActivate"), 0, nullptr);
  // Moving out after DeActivate would send leave if the checks were still running.
  PlayerAt(0.0f);
  RunFor(0.5f);
  EXPECT_EQ(Received(), Msgs{});
}

TEST_F(CCheckInsideTest, OneShotKeepsCheckingAfterAFirstCheckMessageAndStopsAfterALaterOne) {
  PlayerAt(1000.0f);
  CCheckInside* check = Volume({false, true});
  ASSERT_NE(check, nullptr);
  RunFor(0.5f);
  EXPECT_EQ(Received(), Msgs{enter});
  PlayerAt(0.0f);
  RunFor(0.5f);
  EXPECT_EQ(Received(), Msgs{leave});
  EXPECT_EQ(check->m_ListFlags & kEventTimedUpdate, 0u);
  // Coming back in would send enter again if the one-shot were still checking.
  PlayerAt(1000.0f);
  RunFor(0.5f);
  EXPECT_EQ(Received(), Msgs{});
}

TEST_F(CCheckInsideTest, AWatchedListEntersOnAnyMemberAndNeverReportsOutsideAtStart) {
  auto* list = static_cast<ZLIST*>(MakeGeomOf(geomclass::ZLIST.classConstant, "guards"));
  ASSERT_TRUE(root->AddChild(list->GetBaseGeom(), 0));
  test::TestGeom* a = MakeChild("a", root);
  test::TestGeom* b = MakeChild("b", root);
  // This member stays outside for the whole test, so b alone decides whether the list counts as
  // inside.
  a->SetPosition({0.0f, 0.0f, 0.0f});
  b->SetPosition({0.0f, 500.0f, 0.0f});
  list->AddRef(Ref(a));
  list->AddRef(Ref(b));
  auto* check = Create<CCheckInside>("CheckInside");
  check->m_rWatched = Ref(list);
  check->m_rTarget = Ref(door);
  check->m_EnterMessage = enter;
  check->m_LeaveMessage = leave;
  // Set on purpose: the same flag makes a watched player report leave at the start, but a watched
  // list stays silent.
  check->m_bReportOutsideAtStart = true;
  ASSERT_NE(Start(volume, check), nullptr);
  RunFor(0.5f);
  EXPECT_EQ(Received(), Msgs{});
  // In the volume's frame this is (-10, 10, 0), inside the cube. One member inside is enough,
  // though a is still at the origin.
  b->SetPosition({990.0f, 10.0f, 0.0f});
  RunFor(0.5f);
  EXPECT_EQ(Received(), Msgs{enter});
  b->SetPosition({0.0f, 0.0f, 0.0f});
  RunFor(0.5f);
  EXPECT_EQ(Received(), Msgs{leave});
}

// A camera control that never answers the follow query.
TEST_F(CCheckInsideTest, FollowingACameraThatDoesNotAnswerWatchesThePlayer) {
  test::TestGeom* camera = MakeChild("camera", root);
  links.camera = Ref(camera);
  test::TestGeom* decoy = MakeChild("decoy", root);
  PlayerAt(1000.0f);
  auto* check = Create<CCheckInside>("CheckInside");
  // The decoy is never moved to the volume, so an enter message shows that the event fell back to
  // the player and not to this ref.
  check->m_rWatched = Ref(decoy);
  check->m_bFollowCameraTarget = true;
  check->m_rTarget = Ref(door);
  check->m_EnterMessage = enter;
  ASSERT_NE(Start(volume, check), nullptr);
  RunFor(0.5f);
  EXPECT_EQ(Received(), Msgs{enter});
}

TEST_F(CCheckInsideTest, EndsAtInitWithNothingToWatch) {
  links.player = 0;
  EXPECT_EQ(Volume(), nullptr);
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

TEST_F(CCheckInsideTest, ASavedGameKeepsTheInsideStateAndThePendingFirstCheck) {
  PlayerAt(1000.0f);
  CCheckInside* check = Volume();
  ASSERT_NE(check, nullptr);
  RunFor(0.5f);
  ASSERT_EQ(Received(), Msgs{enter});
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*check);
  CCheckInside* restored = Create<CCheckInside>("CheckInside");
  ASSERT_TRUE(test::LoadObjectState(*restored, saved));
  EXPECT_TRUE(restored->m_bInside);
  // If this came back true, the next check would count as a first one and send enter again, as it
  // does after Activate.
  EXPECT_FALSE(restored->m_bFirstCheck);
  EXPECT_EQ(restored->m_rTarget, Ref(door));
  EXPECT_EQ(restored->m_rWatched, Ref(player));
  DeleteEvent(check);
  // Set so that a wrongly repeated enter would show up in the sink's log.
  restored->m_EnterMessage = enter;
  ASSERT_NE(Start(volume, restored), nullptr);
  RunFor(0.5f);
  EXPECT_EQ(Received(), Msgs{}) << "still inside: no second enter";
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

TEST_F(CCheckInsideTest, AOneShotVolumeThatFiredStaysQuietAfterARestore) {
  PlayerAt(0.0f);
  CCheckInside* check = Volume({false, true});
  ASSERT_NE(check, nullptr);
  RunFor(0.25f);  // the first check: still checking after it
  PlayerAt(1000.0f);
  RunFor(0.25f);  // the enter message outside the first check ends the checks
  ASSERT_EQ(Received(), (Msgs{enter}));
  ASSERT_EQ(check->m_Flags & kEventTimedUpdate, 0u);
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*check);

  // The scene's own volume, set up afresh (checking), takes the saved state.
  CCheckInside* restored = Create<CCheckInside>("CheckInside");
  restored->m_rTarget = Ref(door);
  restored->m_EnterMessage = enter;
  restored->m_LeaveMessage = leave;
  restored->m_bOneShot = true;
  DeleteEvent(check);
  ASSERT_NE(Start(volume, restored), nullptr);
  ASSERT_NE(restored->m_Flags & kEventTimedUpdate, 0u);
  // Here the load comes after Start, so it has to clear the timed update flag of an event that is
  // already checking.
  ASSERT_TRUE(test::LoadObjectState(*restored, saved));
  EXPECT_EQ(restored->m_Flags & kEventTimedUpdate, 0u);
  // Saving again must give the same bytes, which shows that the load brought back all the state
  // the save writes.
  EXPECT_EQ(test::SaveObjectState(*restored), saved);
  PlayerAt(0.0f);
  RunFor(0.5f);
  PlayerAt(1000.0f);
  RunFor(0.5f);
  EXPECT_EQ(Received(), Msgs{}) << "it fired before the save";
}

TEST_F(CCheckInsideTest, ARestoredVolumeChecksOnItsSavedTimer) {
  PlayerAt(1000.0f);
  CCheckInside* check = Volume();
  ASSERT_NE(check, nullptr);
  Frame(16);
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*check);
  const EngineTicks next = check->m_NextTime;
  CCheckInside* restored = Create<CCheckInside>("CheckInside");
  DeleteEvent(check);
  scene->now += 1000;  // a timer drawn now would fall elsewhere
  ASSERT_NE(Start(volume, restored), nullptr);
  // The clock was moved only while Start drew its timer. A match with the saved time below
  // therefore has to come from the load.
  scene->now -= 1000;
  ASSERT_TRUE(test::LoadObjectState(*restored, saved));
  EXPECT_EQ(restored->m_NextTime, next);
  EXPECT_EQ(restored->m_fInterval, 0.1f);
}

}  // namespace
}  // namespace vq
