/*
 * Runs a timed delete controller through simulated frames and checks what its action values do to
 * the geom it sits on. The fixture links the controller's class and makes a root with five init
 * stages. Each test runs the root's stages first, then attaches a configured controller and brings
 * it to stage 5 by hand, since it arrives too late for the root's own run. After that, time passes
 * only through RunFor, which moves the scene clock and walks the event lists.
 */
#include <gtest/gtest.h>

#include "engine/enginedata/controllers/CTimeOutDelete.h"
#include "engine/geomsbase/groups/ZAllocMany.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

class CTimeOutDeleteTest : public test::SceneTest {
 protected:
  void SetUp() override {
    LinkTimeOutDelete();
    root = MakeRoot();
    scene->SetInitStageCount(5);
  }
  // The settings are written before the event is attached and staged, so they are in place when
  // its init runs. Callers must use the returned pointer, which comes from the staging step, and
  // check it for null.
  CTimeOutDelete* Attach(ZGEOM* owner, float delay, int action, bool atInit, int startMessage = 0) {
    auto* event =
        static_cast<CTimeOutDelete*>(FindRoutClass(GetRoutClassRegistry(), "TimeOutDelete")->Create());
    event->m_fDelay = delay;
    event->m_iAction = action;
    event->m_bStartAtInit = atInit;
    event->m_iStartMessage = startMessage;
    EXPECT_TRUE(owner->AttachEvent(event));
    return static_cast<CTimeOutDelete*>(AdvanceEventToStage(event, 5, true));
  }
  // Frames of 1/8 s (128 ticks) until `seconds` of game time have passed.
  void RunFor(float seconds) {
    // A second is 1024 ticks, so 0.875 s is 896 ticks or 7 frames. A span that is no multiple of
    // 128 ticks runs on to the end of the frame that passes it.
    const EngineTicks end = scene->now + EngineTicks(seconds * 1024.0f);
    while (scene->now < end) {
      // The clock moves before the walk, so events see the time at the end of the frame.
      scene->now += 128;
      scene->EventLists().Walk(128, false, nullptr);
    }
  }
  ZGROUP* root = nullptr;
};

TEST_F(CTimeOutDeleteTest, ActionOneDeletesItsGeomAtTheDeadline) {
  test::TestGeom* geom = MakeChild("crate", root);
  // The reference is taken while the geom lives; after the deletion it can still be looked up, but
  // the pointer must not be used.
  const ZGEOMREF ref = Ref(geom);
  ASSERT_TRUE(root->RunInitStages());
  ASSERT_NE(Attach(geom, 1.0f, 1, true), nullptr);
  // Stops at tick 896, one frame short of the 1024-tick deadline; the next 256 ticks carry the
  // clock past it.
  RunFor(0.875f);
  EXPECT_EQ(GetGeomFromRef(ref), geom);
  RunFor(0.25f);
  EXPECT_EQ(GetGeomFromRef(ref), nullptr);
}

TEST_F(CTimeOutDeleteTest, ActionZeroDisablesAPoolElementAndGivesItBack) {
  auto* pool = static_cast<ZAllocMany*>(MakeGeomOf(geomclass::ZAllocMany.classConstant, "pool"));
  ASSERT_TRUE(root->AddChild(pool->GetBaseGeom(), 0));
  auto* element = static_cast<ZAllocMany*>(MakeGeomOf(geomclass::ZAllocMany.classConstant, "clip"));
  ASSERT_TRUE(pool->AddChild(element->GetBaseGeom(), 0));
  element->SetElement(true);
  pool->SetPoolSettings(1, 0, 0);
  ASSERT_TRUE(root->RunInitStages());
  ZGROUP* hand = MakeGroup("hand", root);
  // The pool hands out its one element itself, not a copy, which leaves none available.
  ASSERT_EQ(pool->Clone(hand, nullptr, 0), element);
  ASSERT_EQ(pool->m_nAvailable, 0);
  CTimeOutDelete* timeout = Attach(element, 0.5f, 0, false, 77);
  ASSERT_NE(timeout, nullptr);
  RunFor(2.0f);
  EXPECT_EQ(pool->m_nAvailable, 0) << "not started: no start at init";
  element->HandleMessage(77, 0, nullptr);
  // 640 ticks from the start message, past the 512-tick delay. The two seconds before it did not
  // count, as the timer was not running.
  RunFor(0.625f);
  EXPECT_TRUE(element->GetBaseGeom()->GetFlags() & kGeomDisabled);
  EXPECT_EQ(pool->m_nAvailable, 1);
  EXPECT_EQ(timeout->m_ListFlags & kEventFrameUpdate, 0u) << "its per-frame check is off";
  RunFor(1.0f);
  EXPECT_EQ(pool->m_nAvailable, 1) << "given back once";
}

TEST_F(CTimeOutDeleteTest, AnotherActionNeverActs) {
  test::TestGeom* geom = MakeChild("crate", root);
  ASSERT_TRUE(root->RunInitStages());
  // The delay runs out within the first 2 of 16 frames, so an untouched geom shows that action 2
  // does nothing, not that time was short.
  ASSERT_NE(Attach(geom, 0.25f, 2, true), nullptr);
  RunFor(2.0f);
  EXPECT_FALSE(geom->GetBaseGeom()->GetFlags() & (kGeomDisabled | kGeomHidden));
  EXPECT_EQ(GetGeomFromRef(Ref(geom)), geom);
}

}  // namespace
}  // namespace vq
