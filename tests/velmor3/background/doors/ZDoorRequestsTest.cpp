#include "velmor3/background/doors/ZDoorRequests.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

// Gives every declared message id its id from a scene's name registry, as a load does, and
// takes them back at the end.
class DoorSceneMessages final : public IMessageRegistry {
 public:
  DoorSceneMessages() { ZMessageIdList::GetList().ResolveAll(this); }
  ~DoorSceneMessages() override { ZMessageIdList::GetList().ResetAll(); }
  std::int32_t RegisterMessage(const char* name, std::int32_t, std::int32_t, std::int32_t) override {
    return names.Register(name);
  }
  ZMessageNameRegistry names;
};

// What a door hears: each request as it came, and whether its data word still named the
// request once the call was over.
class DoorRequestsListener final : public CBaseEvent<ZGEOM> {
 public:
  int OnMessage(std::uint16_t message, std::uint32_t data) override {
    ++messages;
    if (message != OperateDoorMessage()) return 0;
    const ZDoorRequest* request = ZMessagePayload<ZDoorRequest>::Resolve(data);
    if (request) requests.push_back(*request);
    dataWords.push_back(data);
    return 0;
  }
  const RTP::cDescriptor* GetPropertyDescriptor() const override { return ZEventBase::GetPropertyDescriptor(); }

  int messages = 0;
  std::vector<ZDoorRequest> requests;
  std::vector<std::uint32_t> dataWords;
};

VQ_ROUTINE_CLASS(DoorRequestsListener, ZGEOM, DoorRequestsTestListener, 0, kEventKindMessage);

class DoorRequestsTest : public test::SceneTest {
 protected:
  // A listener on `geom`, running.
  DoorRequestsListener* ListenerOn(ZGEOM* geom) {
    ZEventBase* event = geom->AddEvent("ZGEOM_DoorRequestsTestListener");
    return static_cast<DoorRequestsListener*>(event ? AdvanceEventToStage(event, 5, true) : nullptr);
  }
};

TEST_F(DoorRequestsTest, TheDoorHearsEachRequestWithTheCharacterItIsFor) {
  DoorSceneMessages messages;
  ASSERT_NE(OperateDoorMessage(), 0);
  test::TestGeom* door = MakeGeom("door");
  test::TestGeom* guard = MakeGeom("guard");
  DoorRequestsListener* listener = ListenerOn(door);
  ASSERT_NE(listener, nullptr);

  const struct {
    bool open;
    ZGEOMREF actor;
  } kCases[] = {
      {true, Ref(guard)},
      {false, Ref(guard)},
      {true, 0},   // nobody's behalf: the door asks itself
      {false, 0},
  };
  for (const auto& c : kCases) {
    const bool sent = c.open ? RequestDoorOpen(door, c.actor) : RequestDoorClose(door, c.actor);
    EXPECT_TRUE(sent) << "open " << c.open << " actor " << c.actor;
  }
  ASSERT_EQ(listener->requests.size(), std::size(kCases));
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    EXPECT_EQ(listener->requests[i].open, kCases[i].open) << "request " << i;
    EXPECT_EQ(listener->requests[i].actor, kCases[i].actor) << "request " << i;
    // The request lives for the call only: afterwards its data word names nothing.
    EXPECT_EQ(ZMessagePayload<ZDoorRequest>::Resolve(listener->dataWords[i]), nullptr) << "request " << i;
  }
}

TEST_F(DoorRequestsTest, NoDoorOrNoRequestMessageSendsNothing) {
  test::TestGeom* door = MakeGeom("door");
  test::TestGeom* guard = MakeGeom("guard");
  DoorRequestsListener* listener = ListenerOn(door);
  ASSERT_NE(listener, nullptr);
  {
    DoorSceneMessages messages;
    EXPECT_FALSE(RequestDoorOpen(nullptr, Ref(guard)));
    EXPECT_FALSE(RequestDoorClose(nullptr, Ref(guard)));
  }
  // A scene whose messages were never resolved has no request message.
  ASSERT_EQ(OperateDoorMessage(), 0);
  EXPECT_FALSE(RequestDoorOpen(door, Ref(guard)));
  EXPECT_FALSE(RequestDoorClose(door, Ref(guard)));
  EXPECT_EQ(listener->messages, 0);
}

}  // namespace
}  // namespace vq
