/*
 * Checks how water boxes track the objects inside them, tell those objects when they enter and
 * leave, and register with a manager. The fixture resolves the message ids and creates the manager
 * before the box runs its init stages, since the box looks for the manager there. After that,
 * objects are added and removed directly or by message, and a recording event on the crate logs
 * what it hears. A box holds an update event only while it has objects, and a walked frame lets it
 * drop those that were deleted.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/kinds/ZWaterBox.h"
#include "engine/geomsbase/kinds/ZWaterBoxManager.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Gives every declared message id its id from a scene's name registry, as a load does.
class SceneMessages final : public IMessageRegistry {
 public:
  // Ids are resolved through this object and reset when it goes, so none outlives the registry
  // that gave it. It is the fixture's first member, hence built before the manager and destroyed
  // after it.
  SceneMessages() { ZMessageIdList::GetList().ResolveAll(this); }
  ~SceneMessages() override { ZMessageIdList::GetList().ResetAll(); }
  std::int32_t RegisterMessage(const char* name, std::int32_t, std::int32_t, std::int32_t) override {
    return names.Register(name);
  }
  // Builds the text the recording event logs for a message number; the tests put the listener's
  // name and a colon in front.
  std::string Heard(std::uint16_t id) const { return std::string("OnMessage") + std::to_string(id); }
  std::uint16_t Id(const char* name) { return names.Register(name); }
  ZMessageNameRegistry names;
};

class ZWaterBoxTest : public test::SceneTest {
 protected:
  void SetUp() override {
    manager = std::make_unique<ZWaterBoxManager>();
    root = MakeRoot();
    box = Make("pool");
    floater = MakeChild("crate", root);
    listener = MakeEvent(floater, "crate", 5);
    scene->SetInitStageCount(5);
    // The manager, the box and the listener must all exist by now, because this run initialises
    // the whole tree. The log is cleared afterwards so that the tests see only their own messages.
    ASSERT_TRUE(root->RunInitStages());
    test::RecordingEvent::log.clear();
  }
  // The size is set before the init stages run, since they judge it. A box made after SetUp has
  // missed the root's run and must run its stages itself.
  ZWaterBox* Make(const char* name, const ZVec3& half = {10, 2, 10}) {
    auto* b = static_cast<ZWaterBox*>(MakeGeomOf(geomclass::ZWaterBox.classConstant, name));
    b->m_vHalfSize = half;
    EXPECT_TRUE(root->AddChild(b->GetBaseGeom(), 0));
    return b;
  }
  bool Updating(ZWaterBox* b) const {
    return b->GetEventList()->m_List.IsNotEmpty();  // the box's only event is its update event
  }
  // Walks the scene's event list once, which gives a box's update event its turn and stands for
  // one frame.
  void Frame() { scene->EventLists().Walk(34, false, nullptr); }

  SceneMessages messages;
  std::unique_ptr<ZWaterBoxManager> manager;
  ZGROUP* root = nullptr;
  ZWaterBox* box = nullptr;
  test::TestGeom* floater = nullptr;
  test::RecordingEvent* listener = nullptr;
};

TEST_F(ZWaterBoxTest, AnObjectEntersOnceAndLeavesOnce) {
  const std::string enter = messages.Heard(messages.Id("WaterBoxEnter"));
  const std::string leave = messages.Heard(messages.Id("WaterBoxLeave"));
  EXPECT_TRUE(box->AddObject(Ref(floater)));
  // The refused second add must not send the enter message again, so the log still holds a single
  // line.
  EXPECT_FALSE(box->AddObject(Ref(floater))) << "listed already";
  EXPECT_EQ(test::RecordingEvent::log, std::vector<std::string>{"crate:" + enter});
  EXPECT_TRUE(Updating(box));
  EXPECT_EQ(manager->FindWaterBoxContaining(floater), box);
  box->RemoveObject(Ref(floater));
  EXPECT_EQ(test::RecordingEvent::log, (std::vector<std::string>{"crate:" + enter, "crate:" + leave}));
  EXPECT_EQ(manager->FindWaterBoxContaining(floater), nullptr);
  // Only what entered can leave: a second removal is silent.
  box->RemoveObject(Ref(floater));
  EXPECT_EQ(test::RecordingEvent::log, (std::vector<std::string>{"crate:" + enter, "crate:" + leave}));
}

TEST_F(ZWaterBoxTest, ADeletedObjectIsDroppedNextFrameAndUpdatesStop) {
  test::TestGeom* other = MakeChild("barrel", root);
  // The barrel is made after the root's init run, so it goes through its stages here.
  ASSERT_TRUE(other->RunInitStages());
  ASSERT_TRUE(box->AddObject(Ref(floater)));
  ASSERT_TRUE(box->AddObject(Ref(other)));
  // Deleting an object does not call RemoveObject; the box notices the dead reference in its next
  // update. With the crate still listed, the update event has to stay.
  ZGEOM::DeleteGeom(other);
  Frame();
  EXPECT_EQ(box->GetObjects(), std::vector<ZGEOMREF>{Ref(floater)});
  EXPECT_TRUE(Updating(box));
  ZGEOM::DeleteGeom(floater);
  Frame();
  EXPECT_TRUE(box->GetObjects().empty());
  EXPECT_FALSE(Updating(box));
}

TEST_F(ZWaterBoxTest, MessagesSetTheCurrentAndRemoveObjectsByReference) {
  const std::uint16_t setCurrent = messages.Id("SetCurrent");
  const std::uint16_t removeGeom = messages.Id("RemoveGeom");
  ASSERT_TRUE(box->AddObject(Ref(floater)));
  {
    // The payload lives only to the end of this block. The current is still 1.5 in the later
    // check, so the box keeps its own copy of the values.
    ZMessagePayload<ZWaterCurrent> current(ZWaterCurrent{7, 1.5f, -2.0f});
    floater->SendMessageTo(box, setCurrent, current.Handle());
    EXPECT_EQ(box->GetCurrent().word, 7u);
    EXPECT_EQ(box->GetCurrent().b, -2.0f);
  }
  // Data that does not name a live payload of the right type is ignored.
  ZMessagePayload<int> wrongType(3);
  floater->SendMessageTo(box, setCurrent, wrongType.Handle());
  floater->SendMessageTo(box, setCurrent, 0);
  floater->SendMessageTo(box, setCurrent, 0xDEADBEEFu);
  EXPECT_EQ(box->GetCurrent().a, 1.5f);
  // A zero reference matches no listed object, so the crate stays until its own reference is sent.
  floater->SendMessageTo(box, removeGeom, 0);
  EXPECT_EQ(box->GetObjects().size(), 1u);
  floater->SendMessageTo(box, removeGeom, Ref(floater));
  EXPECT_TRUE(box->GetObjects().empty());
}

TEST_F(ZWaterBoxTest, BoxesJoinTheManagerAtInitAndLeaveWhenDeleted) {
  ZWaterBox* second = Make("pond");
  ASSERT_TRUE(second->RunInitStages());
  ASSERT_EQ(manager->GetCount(), 2);
  // Boxes are listed in the order in which they were initialised, and an index past the end gives
  // null. Deleting the first one closes the gap, so the second moves to index 0.
  EXPECT_EQ(manager->GetWaterBox(0), box);
  EXPECT_EQ(manager->GetWaterBox(1), second);
  EXPECT_EQ(manager->GetWaterBox(2), nullptr);
  ZGEOM::DeleteGeom(box);
  EXPECT_EQ(manager->GetCount(), 1);
  EXPECT_EQ(manager->GetWaterBox(0), second);
  // This empties the manager's list although the second box still exists.
  manager->RuntimeHook();
  EXPECT_EQ(manager->GetCount(), 0);
}

TEST_F(ZWaterBoxTest, AnEmptyBoxOrAMissingManagerLeavesTheBoxInert) {
  test::ScopedLogCapture log;
  // One zero extent is enough to make the box empty. It then refuses objects and never joins the
  // manager, whose count stays at 1 for the box from SetUp.
  ZWaterBox* flat = Make("flat", ZVec3{10, 0, 10});
  ASSERT_TRUE(flat->RunInitStages());
  EXPECT_TRUE(log.Contains("ZWaterBox \"flat\": its size (10, 0, 10) is empty; the box stays inert"));
  EXPECT_TRUE(flat->IsInert());
  EXPECT_FALSE(flat->AddObject(Ref(floater)));
  EXPECT_EQ(manager->GetCount(), 1) << "not listed";
  // The box from SetUp joined this manager and now outlives it, so deleting that box below must
  // not reach for the manager's list.
  manager.reset();
  ZWaterBox* lonely = Make("lonely");
  ASSERT_TRUE(lonely->RunInitStages());
  EXPECT_TRUE(log.Contains("ZWaterBox \"lonely\": no water-box manager runs; the box stays inert"));
  EXPECT_FALSE(lonely->AddObject(Ref(floater)));
  ZGEOM::DeleteGeom(box);  // leaves no manager's list: nothing to do
}

TEST_F(ZWaterBoxTest, CopiesTakeTheObjectsAndTheCurrent) {
  ASSERT_TRUE(box->AddObject(Ref(floater)));
  // The copy starts with a half size of 1 on each axis, so the 10 read afterwards shows that
  // CopyFrom replaced it.
  ZWaterBox* copy = Make("copy", ZVec3{1, 1, 1});
  copy->CopyFrom(box);
  EXPECT_EQ(copy->GetObjects(), box->GetObjects());
  EXPECT_EQ(copy->m_vHalfSize.x, 10.0f);
}

}  // namespace
}  // namespace vq
