/*
 * Checks the natives that send a message with a record to a geom named by its ref. The fixture
 * attaches a listening event to one geom, leaves a second without one and deletes a third to get a
 * stale ref. The listener logs what arrives and writes its answers into the same record, from
 * which the native takes its result. The tests therefore compare both the returned values and the
 * log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

using namespace scriptnatives;

// Answers the natives' messages by name: the frisk result is twice the value, the door is
// open (1); it notes what it heard.
class AnsweringEvent : public CBaseEvent<ZGEOM> {
 public:
  std::vector<std::string> heard;
  int OnMessage(std::uint16_t message, std::uint32_t data) override {
    ZSceneServices& scene = GetSceneServices();
    if (message == scene.RegisterMessageName("FriskAccessDenied")) {
      const auto* record = ZMessagePayload<ZFriskAccessDeniedRecord>::Resolve(data);
      if (!record) return 0;
      // Logged before the answer overwrites it, so the text shows the result the sender started
      // with: "frisk 21 0" for a value of 21.
      heard.push_back("frisk " + std::to_string(record->value) + " " + std::to_string(record->result));
      record->result = record->value * 2;
    } else if (message == scene.RegisterMessageName("DoorStatus")) {
      const auto* record = ZMessagePayload<ZDoorStatusRecord>::Resolve(data);
      if (!record) return 0;
      heard.push_back("door " + std::to_string(record->status));
      record->status = 1;
    } else if (message == scene.RegisterMessageName("Release")) {
      const auto* r = ZMessagePayload<ZPhysicsReleaseRecord>::Resolve(data);
      if (!r) return 0;
      // The three zero fields are summed into one number, so the expected text starts with a
      // single 0.
      heard.push_back("release " + std::to_string(r->zero[0] + r->zero[1] + r->zero[2]) + " " + std::to_string(r->a) +
                      " " + std::to_string(r->b) + " " + std::to_string(r->c) + " " + std::to_string(r->d));
    } else if (message == scene.RegisterMessageName("SetVelocity")) {
      const auto* r = ZMessagePayload<ZPhysicsVelocityRecord>::Resolve(data);
      if (!r) return 0;
      // A quarter turn about y takes the x axis to -z.
      ZVec3 x{1, 0, 0}, turned;
      // The matrix is logged by its effect on the x axis, which shows both the angle and the sense
      // of the turn without comparing nine elements.
      ZMat3::RotateVec(turned, x, r->rotation);
      // The turned vector is rounded, because a component such as -0.99999 would be cut to 0 by a
      // plain int cast. The velocity holds whole numbers, so the cast is enough there.
      heard.push_back("velocity " + std::to_string(int(r->velocity.x)) + " " + std::to_string(int(r->velocity.y)) +
                      " " + std::to_string(int(r->velocity.z)) + " x->" + std::to_string(int(std::lround(turned.x))) +
                      "," + std::to_string(int(std::lround(turned.z))));
    }
    return 0;
  }
};

}  // namespace

// The base and the short name given here form "ZGEOM_TestAnswering", the key under which the
// fixture looks the class up.
VQ_ROUTINE_CLASS(AnsweringEvent, ZGEOM, TestAnswering, 0, 0);

namespace {

class ZScriptEngineNativesMessagesTest : public test::SceneTest {
 protected:
  ZScriptEngineNativesMessagesTest() {
    // The listener tells messages apart by ids registered from their names, so the scene gets its
    // registry before any message is sent.
    scene->SetMessageRegistry(&names);
    door = MakeGeom("door");
    auto* event = static_cast<AnsweringEvent*>(FindRoutClass(GetRoutClassRegistry(), "ZGEOM_TestAnswering")->Create());
    EXPECT_TRUE(door->AttachEvent(event));
    // The pointer returned by the advance to the running stage is the one kept for reading the
    // log.
    answering = static_cast<AnsweringEvent*>(AdvanceEventToStage(event, kEventRunning, true));
    silent = MakeGeom("silent");
    test::TestGeom* gone = MakeGeom("gone");
    // The ref is taken while the geom still exists; deleting it afterwards leaves a ref that no
    // longer leads to a geom.
    stale = Ref(gone);
    ZGEOM::DeleteGeom(gone);
  }
  // The registry is a member of this fixture and is destroyed before the base class, so the scene
  // must let go of it first.
  ~ZScriptEngineNativesMessagesTest() override { scene->SetMessageRegistry(nullptr); }
  ZMessageNameRegistry names;
  test::TestGeom* door;
  test::TestGeom* silent;
  AnsweringEvent* answering;
  std::uint32_t stale;
};

TEST_F(ZScriptEngineNativesMessagesTest, TheReceiverAnswersInTheRecord) {
  EXPECT_EQ(SendFriskAccessDenied(Ref(door), 21), 42);
  EXPECT_EQ(QueryDoorStatus(Ref(door)), 1);
  EXPECT_TRUE(PhysicsRelease(Ref(door), 4, 5, 6, 7));
  EXPECT_TRUE(PhysicsSetVelocity(Ref(door), 0, 90, 0, 1, 2, 3));
  // The -1 is the door status as sent, before the listener sets it to 1.
  const std::vector<std::string> expected = {"frisk 21 0", "door -1", "release 0 4 5 6 7", "velocity 1 2 3 x->0,-1"};
  EXPECT_EQ(answering->heard, expected);
}

TEST_F(ZScriptEngineNativesMessagesTest, NoAnswerAndNoGeomGiveTheNeutralResults) {
  // The physics natives report whether there was a geom to send to, not whether it reacted: the
  // silent geom gives true, while a stale or zero ref gives false. Frisk and door fall back to 0
  // and -1 in all three cases.
  const struct {
    const char* what;
    std::uint32_t ref;
    std::int32_t frisk, door;
    bool physics;
  } cases[] = {
      {"a geom that does not answer", Ref(silent), 0, -1, true},
      {"a stale ref", stale, 0, -1, false},
      {"ref 0", 0, 0, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SendFriskAccessDenied(c.ref, 5), c.frisk);
    EXPECT_EQ(QueryDoorStatus(c.ref), c.door);
    EXPECT_EQ(PhysicsRelease(c.ref, 1, 2, 3, 4), c.physics);
    EXPECT_EQ(PhysicsSetVelocity(c.ref, 0, 0, 0, 1, 1, 1), c.physics);
  }
  // None of these sends may reach the listener on the door geom.
  EXPECT_TRUE(answering->heard.empty());
}

}  // namespace
}  // namespace vq
