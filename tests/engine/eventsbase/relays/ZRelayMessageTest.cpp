/*
 * Checks how relays on one geom pass messages on to others, at once or after a delay. A relay is
 * set up with a trigger, a message to send and a target, then started on its owner; sending the
 * owner a message makes it act. Sinks on the receiving geoms write name, message and data into one
 * static log. Take returns that log and empties it, so each comparison covers what arrived since
 * the previous one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/eventsbase/relays/ZRelayMessage.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "tests/engine/eventsbase/EventTestSupport.h"

namespace vq {
namespace {

using Log = std::vector<test::SinkEntry>;

class ZRelayMessageTest : public test::EventSceneTest {
 protected:
  void SetUp() override { LinkRelays(); }
  // The fields are filled in before the event is started, so the relay has its full setup when it
  // begins to run.
  ZRelayMessage* Relay(ZGEOM* owner, std::uint16_t trigger, std::uint16_t relayed, ZGEOM* target,
                       bool direct = false) {
    auto* relay = Create<ZRelayMessage>("RelayMessage");
    relay->m_Trigger = trigger;
    relay->m_RelayedMessage = relayed;
    relay->m_rTarget = Ref(target);
    relay->m_bDirect = direct;
    return Start(owner, relay);
  }
  static Log Take() {
    Log out = test::MessageSink::log;
    test::MessageSink::log.clear();
    return out;
  }
};

TEST_F(ZRelayMessageTest, RelaysTheTriggerOrEveryMessageOrNothing) {
  const std::uint16_t ring = Id("Ring"), open = Id("Open"), activate = Id("Activate");
  struct Case {
    const char* what;
    std::uint16_t trigger, relayed;
    std::vector<std::uint16_t> sent;
    Log received;
  } cases[] = {
      {"trigger to relayed", ring, open, {ring, open}, {{"door", open, 42}}},
      {"0 and 0 pass everything with its data", 0, 0, {ring, open}, {{"door", ring, 42}, {"door", open, 42}}},
      {"trigger 0 alone passes nothing", 0, activate, {ring, open, activate}, {}},
  };
  for (const Case& c : cases) {
    test::TestGeom* bell = MakeChild("bell", root);
    test::TestGeom* door = MakeSink("door");
    ASSERT_NE(Relay(bell, c.trigger, c.relayed, door), nullptr) << c.what;
    for (std::uint16_t m : c.sent) bell->HandleMessage(m, 42, nullptr);
    EXPECT_EQ(Take(), c.received) << c.what;
    ZGEOM::DeleteGeom(bell);
    ZGEOM::DeleteGeom(door);
  }
}

TEST_F(ZRelayMessageTest, DirectReachesIntoAGroupOnlyWhenTheTargetIsOne) {
  const std::uint16_t ring = Id("Ring"), open = Id("Open");
  test::TestGeom* bell = MakeChild("bell", root);
  ZGROUP* house = MakeGroup("house", root);
  test::TestGeom* door = MakeChild("door", house);
  Start(door, Create<test::MessageSink>("TestMessageSink"));
  test::TestGeom* gate = MakeSink("gate");
  // The sink sits on the door inside the house and not on the house. An entry in the log therefore
  // means that the message went down to the group's members.
  ZRelayMessage* relay = Relay(bell, ring, open, house, true);
  ASSERT_NE(relay, nullptr);
  bell->HandleMessage(ring, 5, nullptr);
  EXPECT_EQ(Take(), (Log{{"door", open, 5}})) << "straight into the group, down to its members";
  relay->m_bDirect = false;
  bell->HandleMessage(ring, 5, nullptr);
  EXPECT_EQ(Take(), Log{}) << "sent from the owner, the group alone gets it";
  relay->m_bDirect = true;
  relay->m_rTarget = Ref(gate);
  bell->HandleMessage(ring, 5, nullptr);
  EXPECT_EQ(Take(), (Log{{"gate", open, 5}})) << "direct to a plain geom goes through the owner";
}

TEST_F(ZRelayMessageTest, RelaysWiredInACircleStop) {
  test::TestGeom* a = MakeSink("a");
  test::TestGeom* b = MakeSink("b");
  ASSERT_NE(Relay(a, 0, 0, b), nullptr);
  ASSERT_NE(Relay(b, 0, 0, a), nullptr);
  const std::uint16_t ring = Id("Ring");
  a->HandleMessage(ring, 1, nullptr);
  // The message runs from a to b and back to a within one call. The second arrival at a is still
  // logged, but its relay, busy with the first, does not send it on again, which ends the circle.
  EXPECT_EQ(Take(), (Log{{"a", ring, 1}, {"b", ring, 1}, {"a", ring, 1}}));
}

TEST_F(ZRelayMessageTest, ADelayedListRelaysOnceAfterTheLastTriggerWithoutData) {
  const std::uint16_t ring = Id("Ring"), open = Id("Open");
  test::TestGeom* bell = MakeChild("bell", root);
  test::TestGeom* first = MakeSink("first");
  test::TestGeom* second = MakeSink("second");
  auto* list = Create<ZRelayMessageList>("RelayMessageList");
  list->m_Trigger = ring;
  list->m_RelayedMessage = open;
  // Listed in the reverse of the order in which they were made, so the log shows that the list
  // decides the order.
  list->m_Targets = {Ref(second), Ref(first)};
  list->m_fDelay = 2.0f;
  ASSERT_NE(Start(bell, list), nullptr);
  // Time runs at 1024 ticks a second, so this is 10 s. The triggers come at 10 s and 11 s; the
  // first alone would fire at 12 s, the second moves that to 13 s. The run to 12.875 s must stay
  // silent, and the last 0.125 s brings the relay.
  scene->now = 10 * 1024;
  bell->HandleMessage(ring, 9, nullptr);
  RunFor(1.0f);
  bell->HandleMessage(ring, 9, nullptr);
  RunFor(1.875f);
  EXPECT_EQ(Take(), Log{}) << "the second trigger restarted the delay";
  RunFor(0.125f);
  EXPECT_EQ(scene->now, 13 * 1024);
  EXPECT_EQ(Take(), (Log{{"second", open, 0}, {"first", open, 0}})) << "at 13 s, in list order, no data";
  // Longer than the delay, so a relay that armed itself again would show up here.
  RunFor(3.0f);
  EXPECT_EQ(Take(), Log{});
  list->m_fDelay = 0.0f;
  bell->HandleMessage(ring, 9, nullptr);
  EXPECT_EQ(Take(), (Log{{"second", open, 9}, {"first", open, 9}})) << "no delay: at once, with the data";
}

}  // namespace
}  // namespace vq
