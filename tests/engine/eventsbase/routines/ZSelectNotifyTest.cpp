/*
 * Checks how a choice made in a list of geoms reaches the camera. MSG_CHOICEMADE carries a
 * position in `choices`, and on a later frame the event resolves it to a geom and reports it. The
 * receiver comes from level values that the fixture answers: a single camera control, told when
 * the geom changes, or a list of geoms, each sent a message on every frame. The control must be
 * running before the level values are read, because its reference is what they return.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/eventsbase/routines/ZSelectNotify.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "tests/engine/eventsbase/EventTestSupport.h"

namespace vq {

// A camera control that records the geoms it is told to follow.
class FollowRecorder : public CBaseEvent<ZGEOM>, public ICameraControl {
 public:
  // Keeps repeated calls too, so a test can tell one report from several.
  void FollowGeom(ZGEOMREF geom) override { followed.push_back(geom); }
  std::vector<ZGEOMREF> followed;
};

// Registers the class under the name that Create is given in SetUp.
VQ_ROUTINE_CLASS(FollowRecorder, ZGEOM, TestFollowRecorder, 0, 0x0);

namespace {

class ZSelectNotifyTest : public test::EventSceneTest {
 protected:
  void SetUp() override {
    LinkSelectNotify();
    cameraman = MakeChild("cameraman", root);
    control = Start(cameraman, Create<FollowRecorder>("TestFollowRecorder"));
    ASSERT_NE(control, nullptr);
    choices = static_cast<ZLIST*>(MakeGeomOf(geomclass::ZLIST.classConstant, "choices"));
    ASSERT_TRUE(root->AddChild(choices->GetBaseGeom(), 0));
    for (const char* name : {"a", "b", "c"}) {
      actors.push_back(MakeChild(name, root));
      choices->AddRef(Ref(actors.back()));
    }
    // Captures the fixture, so a `controlList` set later in a test is seen. While it is 0 the list
    // counts as undefined and the single control is used; an unknown name returns false and leaves
    // `value` alone.
    scene->SetLevelIntLookup([this](const char* name, std::int32_t& value) {
      if (std::strcmp(name, "CameraControl") == 0) value = std::int32_t(control->GetRef());
      else if (std::strcmp(name, "CameraControlList") == 0 && controlList) value = std::int32_t(controlList);
      else return false;
      return true;
    });
  }
  test::TestGeom* cameraman = nullptr;
  FollowRecorder* control = nullptr;
  ZLIST* choices = nullptr;
  std::vector<ZGEOM*> actors;
  ZGEOMREF controlList = 0;
};

TEST_F(ZSelectNotifyTest, AChoiceGoesToTheCameraControlOnce) {
  ZSelectNotify* select = Start(choices, Create<ZSelectNotify>("SelectNotify"));
  ASSERT_NE(select, nullptr);
  Frame(32);
  EXPECT_TRUE(control->followed.empty()) << "nothing chosen, no player in the list";
  // Positions count from zero, so 1 means actor b.
  choices->HandleMessage(Id("MSG_CHOICEMADE"), 1, nullptr);
  // Two frames pass but one report is expected: an unchanged geom is not reported again.
  Frame(32);
  Frame(32);
  EXPECT_EQ(control->followed, std::vector<ZGEOMREF>{Ref(actors[1])});
  EXPECT_EQ(select->m_rCurrent, Ref(actors[1]));
  // Positions count the references that resolve.
  ZGEOM::DeleteGeom(actors[0]);
  // With a deleted, the positions that resolve are b and c. Position 1 now means c, so a second
  // report follows without a new choice.
  Frame(32);
  EXPECT_EQ(control->followed, (std::vector<ZGEOMREF>{Ref(actors[1]), Ref(actors[2])}));
}

TEST_F(ZSelectNotifyTest, WithAControlListEveryMemberHearsEveryFrame) {
  auto* list = static_cast<ZLIST*>(MakeGeomOf(geomclass::ZLIST.classConstant, "controls"));
  ASSERT_TRUE(root->AddChild(list->GetBaseGeom(), 0));
  test::TestGeom* eye = MakeSink("eye");
  list->AddRef(Ref(eye));
  controlList = Ref(list);
  ASSERT_NE(Start(choices, Create<ZSelectNotify>("SelectNotify")), nullptr);
  choices->HandleMessage(Id("MSG_CHOICEMADE"), 2, nullptr);
  // Drops anything logged so far, so that the two entries expected below come from the two frames.
  test::MessageSink::log.clear();
  Frame(32);
  Frame(32);
  const test::SinkEntry heard{"eye", Id("CamFollowGeom"), Ref(actors[2])};
  EXPECT_EQ(test::MessageSink::log, (std::vector<test::SinkEntry>{heard, heard}));
  // The control is still on offer under its own name, so this shows that the list replaces it
  // instead of adding to it.
  EXPECT_TRUE(control->followed.empty());
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

TEST_F(ZSelectNotifyTest, ARestoredChoiceIsNotToldAgain) {
  ZSelectNotify* select = Start(choices, Create<ZSelectNotify>("SelectNotify"));
  ASSERT_NE(select, nullptr);
  choices->HandleMessage(Id("MSG_CHOICEMADE"), 2, nullptr);
  Frame(32);
  ASSERT_EQ(control->followed, std::vector<ZGEOMREF>{Ref(actors[2])});
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*select);
  // The control outlives the deleted event and keeps its record, so a report repeated by the
  // restored event would show up as a second entry.
  DeleteEvent(select);
  ZSelectNotify* restored = Start(choices, Create<ZSelectNotify>("SelectNotify"));
  ASSERT_NE(restored, nullptr);
  ASSERT_TRUE(test::LoadObjectState(*restored, saved));
  EXPECT_EQ(test::SaveObjectState(*restored), saved);
  // A selector that restored the position but not the geom already reported would see a change
  // here and tell the control again.
  Frame(32);
  EXPECT_EQ(control->followed, std::vector<ZGEOMREF>{Ref(actors[2])}) << "already followed";
  EXPECT_EQ(restored->m_iSelected, 2u);
}

}  // namespace
}  // namespace vq
