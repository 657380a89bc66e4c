#include "engine/geomsbase/groups/ZLIST.h"

#include <gtest/gtest.h>

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

class ZLISTTest : public test::SceneTest {
 protected:
  ZLIST* List(const char* name) { return static_cast<ZLIST*>(MakeGeomOf(geomclass::ZLIST.classConstant, name)); }
};

TEST_F(ZLISTTest, OnlyTheExactNameIsTheTrackLinkList) {
  const struct {
    const char* name;
    bool registered;
  } cases[] = {{"TrackLinkObjects", true}, {"TrackLinkObjectsX", false}, {"tracklinkobjects", false},
               {"TrackLinkObject", false}};
  for (const auto& c : cases) {
    ZLIST* list = List(c.name);
    EXPECT_EQ(ZLIST::s_pTrackLinkObjects == list, c.registered) << c.name;
    ZGEOM::DeleteGeom(list);
    EXPECT_EQ(ZLIST::s_pTrackLinkObjects, nullptr) << c.name;
  }
}

TEST_F(ZLISTTest, MembersAreKeptOnceAndMessagesSkipDeletedOnes) {
  ZLIST* list = List("list");
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list->GetRefAt(0), 0u);
  test::TestGeom* a = MakeGeom("a");
  test::TestGeom* b = MakeGeom("b");
  test::TestGeom* gone = MakeGeom("gone");
  list->AddGeom(a);
  list->AddGeom(a);
  list->AddGeom(gone);
  list->AddGeom(b);
  EXPECT_EQ(list->GetCount(), 3);
  MakeEvent(a, "a", 5);
  MakeEvent(b, "b", 5);
  ZGEOM::DeleteGeom(gone);
  test::RecordingEvent::log.clear();
  list->ReceiveMessage(7, 0, nullptr);
  EXPECT_EQ(test::RecordingEvent::log, (std::vector<std::string>{"a:OnMessage7", "b:OnMessage7"}));
  test::RecordingEvent::log.clear();
  list->SendToAll(8, 0);
  EXPECT_EQ(test::RecordingEvent::log, (std::vector<std::string>{"a:OnMessage8", "b:OnMessage8"}));
  list->RemoveGeom(a);
  EXPECT_EQ(list->GetCount(), 2);
  ZGEOM::DeleteGeom(list);
}

TEST_F(ZLISTTest, PathGroupHidesItselfAndDeletesWhatItOwns) {
  auto* path = static_cast<ZPATHGROUP*>(MakeGeomOf(geomclass::ZPATHGROUP.classConstant, "path"));
  test::TestGeom* owned = MakeGeom("owned");
  const ZGEOMREF ownedRef = Ref(owned);
  path->AddOwnedGeom(ownedRef);
  path->OnInitStage0();
  EXPECT_TRUE(path->GetBaseGeom()->m_Flags & kGeomHidden);
  test::TestGeom* child = MakeGeom("child");
  path->AddChild(child->GetBaseGeom(), 0);
  EXPECT_TRUE(child->GetBaseGeom()->m_Flags & kGeomHidden) << "the group rules hide what joins it";
  path->ClearOwnedGeoms();
  EXPECT_EQ(GetGeomFromRef(ownedRef), nullptr);
  EXPECT_EQ(path->GetOwnedGeomCount(), 0);
  test::TestGeom* second = MakeGeom("second");
  const ZGEOMREF secondRef = Ref(second);
  path->AddOwnedGeom(secondRef);
  ZGEOM::DeleteGeom(path);
  EXPECT_EQ(GetGeomFromRef(secondRef), nullptr);
}

}  // namespace
}  // namespace vq
