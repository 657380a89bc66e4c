/*
 * Checks how a forwarder attached to one geom passes on the messages that geom receives. Sinks
 * record what reaches them in one static log, as geom name, message id and data, in order of
 * receipt. A test wires geoms through Forward, sends messages with HandleMessage, and compares the
 * log that Take hands over with the receipts it expects.
 */
#include "engine/eventsbase/actions/ZMsgForward.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/geomsbase/groups/ZGROUP.h"
#include "tests/engine/eventsbase/EventTestSupport.h"

namespace vq {
namespace {

using Log = std::vector<test::SinkEntry>;

class ZMsgForwardTest : public test::EventSceneTest {
 protected:
  void SetUp() override { LinkMsgForward(); }
  ZMsgForward* Forward(ZGEOM* owner, ZGEOM* to, std::uint16_t filter = 0) {
    auto* forward = Create<ZMsgForward>("MsgForward");
    // Zero stands for no target; starting the event is then expected to fill in the owner's parent
    // group.
    forward->m_rForwardTo = to ? Ref(to) : 0;
    forward->m_Filter = filter;
    return Start(owner, forward);
  }
  static Log Take() {
    Log out;
    // Swapping with an empty log also clears the shared one, so a later check sees only what came
    // after this call.
    out.swap(test::MessageSink::log);
    return out;
  }
};

TEST_F(ZMsgForwardTest, ForwardsWhatItsGeomReceivesWithTheDataOrOnlyTheFilteredMessage) {
  const std::uint16_t ring = Id("Ring"), open = Id("Open");
  struct Case {
    const char* what;
    std::uint16_t filter;
    Log received;
  } cases[] = {
      {"no filter: every message", 0, {{"door", ring, 3}, {"door", open, 4}}},
      {"a filter: that message only", open, {{"door", open, 4}}},
  };
  for (const Case& c : cases) {
    test::TestGeom* bell = MakeChild("bell", root);
    test::TestGeom* door = MakeSink("door");
    ASSERT_NE(Forward(bell, door, c.filter), nullptr);
    bell->HandleMessage(ring, 3, nullptr);
    bell->HandleMessage(open, 4, nullptr);
    EXPECT_EQ(Take(), c.received) << c.what;
    ZGEOM::DeleteGeom(bell);
    ZGEOM::DeleteGeom(door);
  }
}

TEST_F(ZMsgForwardTest, WithoutATargetItForwardsToItsParentGroupNeverToItself) {
  ZGROUP* house = MakeGroup("house", root);
  Start(house, Create<test::MessageSink>("TestMessageSink"));
  test::TestGeom* bell = MakeChild("bell", house);
  ZMsgForward* forward = Forward(bell, nullptr);
  ASSERT_NE(forward, nullptr);
  EXPECT_EQ(forward->m_rForwardTo, Ref(house));
  const std::uint16_t ring = Id("Ring");
  bell->HandleMessage(ring, 1, nullptr);
  EXPECT_EQ(Take(), (Log{{"house", ring, 1}}));
  forward->m_rForwardTo = Ref(bell);
  // Without a sink on the bell a message sent back to it would leave no trace; with one it would
  // show as a second entry.
  Start(bell, Create<test::MessageSink>("TestMessageSink"));
  bell->HandleMessage(ring, 2, nullptr);
  EXPECT_EQ(Take(), (Log{{"bell", ring, 2}})) << "received once, not sent back to itself";
  ZGEOM::DeleteGeom(house);
  bell = MakeChild("bell", root);
  forward = Forward(bell, MakeChild("gone", root));
  ZGEOM::DeleteGeom(GetGeomFromRef(forward->m_rForwardTo));
  bell->HandleMessage(ring, 3, nullptr);
  EXPECT_EQ(Take(), Log{}) << "a missing target gets nothing";
}

TEST_F(ZMsgForwardTest, ForwardsWiredInACircleStop) {
  test::TestGeom* a = MakeSink("a");
  test::TestGeom* b = MakeSink("b");
  ASSERT_NE(Forward(a, b), nullptr);
  ASSERT_NE(Forward(b, a), nullptr);
  const std::uint16_t ring = Id("Ring");
  a->HandleMessage(ring, 1, nullptr);
  // a forwards to b and b back to a, which records the message again but does not forward it a
  // second time: three entries.
  EXPECT_EQ(Take(), (Log{{"a", ring, 1}, {"b", ring, 1}, {"a", ring, 1}}));
}

}  // namespace
}  // namespace vq
