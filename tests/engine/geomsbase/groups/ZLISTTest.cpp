/*
 * Runs lists and path groups in a small scene: the fixture makes the geoms, a test changes
 * membership, then counts, references or member events show the result. Member events land in one
 * static log, which has to be cleared before a send so that it holds only what that send caused.
 * The saved-state tests save an object, alter it, and load the bytes back into the same object, so
 * a load must replace contents and not add to them. Where a deletion is checked, the ZGEOMREF is
 * looked up afterwards, since the raw pointer is no longer usable.
 */
#include "engine/geomsbase/groups/ZLIST.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

class ZLISTTest : public test::SceneTest {
 protected:
  // The cast is unchecked; it holds because the class constant passed to MakeGeomOf is that of
  // ZLIST.
  ZLIST* List(const char* name) { return static_cast<ZLIST*>(MakeGeomOf(geomclass::ZLIST.classConstant, name)); }
};

TEST_F(ZLISTTest, OnlyTheExactNameIsTheTrackLinkList) {
  const struct {
    const char* name;
    // Whether a list of this name becomes s_pTrackLinkObjects. The false rows differ by one extra
    // letter, by case and by one missing letter, so neither a prefix match nor a caseless one
    // would pass.
    bool registered;
  } cases[] = {{"TrackLinkObjects", true}, {"TrackLinkObjectsX", false}, {"tracklinkobjects", false},
               {"TrackLinkObject", false}};
  for (const auto& c : cases) {
    ZLIST* list = List(c.name);
    EXPECT_EQ(ZLIST::s_pTrackLinkObjects == list, c.registered) << c.name;
    ZGEOM::DeleteGeom(list);
    // Deleting the registered list must reset the static pointer, or it would dangle into the next
    // row.
    EXPECT_EQ(ZLIST::s_pTrackLinkObjects, nullptr) << c.name;
  }
}

TEST_F(ZLISTTest, MembersAreKeptOnceAndMessagesSkipDeletedOnes) {
  ZLIST* list = List("list");
  EXPECT_EQ(list->GetCount(), 0);
  // Index 0 is already out of range on an empty list and gives the null reference.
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
  // Deleted while still listed, between a and b, so both sends below must step over its entry and
  // still reach b.
  ZGEOM::DeleteGeom(gone);
  test::RecordingEvent::log.clear();
  list->ReceiveMessage(7, 0, nullptr);
  EXPECT_EQ(test::RecordingEvent::log, (std::vector<std::string>{"a:OnMessage7", "b:OnMessage7"}));
  test::RecordingEvent::log.clear();
  list->SendToAll(8, 0);
  EXPECT_EQ(test::RecordingEvent::log, (std::vector<std::string>{"a:OnMessage8", "b:OnMessage8"}));
  list->RemoveGeom(a);
  // The deleted geom's entry still counts: three entries less a leaves those of gone and b.
  EXPECT_EQ(list->GetCount(), 2);
  ZGEOM::DeleteGeom(list);
}

TEST_F(ZLISTTest, AMemberThatLeadsBackToTheListIsRefused) {
  ZGROUP* room = MakeGroup("room");
  ZLIST* list = List("list");
  // Builds the chain viaList -> viaRoom -> room -> list, mixing member links and child links;
  // outside reaches the list through its child viaRoom. Adding any of these to the list would
  // close a loop.
  room->AddChild(list->GetBaseGeom(), 0);
  ZLIST* viaRoom = List("viaRoom");
  viaRoom->AddGeom(room);
  ZGROUP* outside = MakeGroup("outside");
  outside->AddChild(viaRoom->GetBaseGeom(), 0);
  ZLIST* viaList = List("viaList");
  viaList->AddGeom(viaRoom);
  const struct {
    const char* what;
    ZGEOM* member;
    bool refused;
  } cases[] = {
      {"the list itself", list, true},
      {"a group that holds it", room, true},
      {"a list whose member holds it", viaRoom, true},
      {"a list of such a list", viaList, true},
      {"a group holding such a list", outside, true},
      {"a plain geom", MakeGeom("plain"), false},
      {"a group without it", MakeGroup("empty"), false},
      {"a list that does not lead to it", List("unrelated"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Accepted rows stay in the list, so the count is compared with the one just before the call
    // and not with a fixed number.
    const int before = list->GetCount();
    test::ScopedLogCapture log;
    list->AddGeom(c.member);
    EXPECT_EQ(list->GetCount(), before + (c.refused ? 0 : 1));
    EXPECT_EQ(log.Contains("is not taken as a member"), c.refused);
  }
  // The property setter goes the same way.
  REFTAB refs(32, 0);
  refs.Add(RefWord(Ref(room)));
  refs.Add(RefWord(Ref(viaList)));
  // Replaces the three members accepted above; both new references lead back to the list and are
  // refused, which leaves zero.
  list->SetRefs(refs);
  EXPECT_EQ(list->GetCount(), 0);
}

TEST_F(ZLISTTest, ACycleMadeByMovingGeomsStopsTheWalk) {
  ZGROUP* room = MakeGroup("room");
  test::TestGeom* lamp = MakeChild("lamp", room);
  MakeEvent(lamp, "lamp", 5);
  ZLIST* list = List("list");
  // Must come before the AddChild below: once the list hangs under the room, AddGeom would refuse
  // the room.
  list->AddGeom(room);
  ASSERT_EQ(list->GetCount(), 1);
  room->AddChild(list->GetBaseGeom(), 0);  // now a message to the list reaches it again
  test::RecordingEvent::log.clear();
  test::ScopedLogCapture log;
  EXPECT_TRUE(list->ReceiveMessage(7, 0, nullptr));
  EXPECT_EQ(test::RecordingEvent::log, (std::vector<std::string>{"lamp:OnMessage7"}));
  EXPECT_TRUE(log.Contains("is reached again through its own members"));
  // The walk mark is gone afterwards: the next message goes through again. Sent to the room,
  // it comes back to the room through the list and stops there: the lamp hears it once.
  test::RecordingEvent::log.clear();
  EXPECT_TRUE(list->ReceiveMessage(8, 0, nullptr));
  EXPECT_EQ(test::RecordingEvent::log, (std::vector<std::string>{"lamp:OnMessage8"}));
  test::RecordingEvent::log.clear();
  EXPECT_TRUE(room->ReceiveMessage(9, 0, nullptr));
  EXPECT_EQ(test::RecordingEvent::log, (std::vector<std::string>{"lamp:OnMessage9"}));
  EXPECT_TRUE(log.Contains("Group \"room\" is reached again by a message"));
  // The cycle one level down: the room inside a hall, the list naming the hall.
  ZGROUP* hall = MakeGroup("hall");
  // The hall is still empty when it is added, so it is accepted; moving the room into it then
  // closes the loop hall -> room -> list -> hall.
  list->RemoveGeom(room);
  list->AddGeom(hall);
  ASSERT_EQ(list->GetCount(), 1);
  hall->AddChild(room->GetBaseGeom(), 0);
  // Starts the walk at each point of the loop in turn; the lamp must hear the message once
  // wherever it enters.
  for (ZGEOM* target : {static_cast<ZGEOM*>(hall), static_cast<ZGEOM*>(room), static_cast<ZGEOM*>(list)}) {
    test::RecordingEvent::log.clear();
    target->ReceiveMessage(10, 0, nullptr);
    EXPECT_EQ(test::RecordingEvent::log, (std::vector<std::string>{"lamp:OnMessage10"})) << target->GetName();
  }
}

TEST_F(ZLISTTest, MembersComeBackFromASavedState) {
  ZLIST* list = List("list");
  test::TestGeom* a = MakeGeom("a");
  test::TestGeom* b = MakeGeom("b");
  test::TestGeom* gone = MakeGeom("gone");
  // Added as b, gone, a, unlike the order of creation, so the index checks below prove that list
  // order is saved.
  for (ZGEOM* g : {static_cast<ZGEOM*>(b), static_cast<ZGEOM*>(gone), static_cast<ZGEOM*>(a)}) list->AddGeom(g);
  ZGEOM::DeleteGeom(gone);
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*list);
  // Makes the list differ from the saved state both ways: the load has to bring a back and drop c.
  list->RemoveGeom(a);
  list->AddGeom(MakeGeom("c"));
  ASSERT_TRUE(test::LoadObjectState(*list, saved));
  EXPECT_TRUE(buffer->LastLoadSucceeded());
  ASSERT_EQ(list->GetCount(), 2) << "a member that was gone before the save stays gone";
  EXPECT_EQ(list->GetRefAt(0), Ref(b));
  EXPECT_EQ(list->GetRefAt(1), Ref(a));

  // An empty list saves as one.
  ZLIST* empty = List("empty");
  const std::vector<std::uint8_t> none = test::SaveObjectState(*empty);
  // Loaded into the list that still holds b and a, so an empty state must clear existing members.
  ASSERT_TRUE(test::LoadObjectState(*list, none));
  EXPECT_EQ(list->GetCount(), 0);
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
  // Deletes the owned geoms as well as forgetting them, hence the failed lookup and the zero
  // count.
  path->ClearOwnedGeoms();
  EXPECT_EQ(GetGeomFromRef(ownedRef), nullptr);
  EXPECT_EQ(path->GetOwnedGeomCount(), 0);
  test::TestGeom* second = MakeGeom("second");
  const ZGEOMREF secondRef = Ref(second);
  path->AddOwnedGeom(secondRef);
  // Deleting the group without clearing it first must also delete what it owns.
  ZGEOM::DeleteGeom(path);
  EXPECT_EQ(GetGeomFromRef(secondRef), nullptr);
}

TEST_F(ZLISTTest, APathGroupOwnsTheSameGeomsAfterASavedState) {
  auto* path = static_cast<ZPATHGROUP*>(MakeGeomOf(geomclass::ZPATHGROUP.classConstant, "path"));
  test::TestGeom* owned = MakeGeom("owned");
  test::TestGeom* gone = MakeGeom("gone");
  path->AddOwnedGeom(Ref(owned));
  path->AddOwnedGeom(Ref(gone));
  ZGEOM::DeleteGeom(gone);
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*path);
  test::TestGeom* later = MakeGeom("later");
  // Owned only after the save, so the load drops it from the group, but without deleting it: its
  // reference still resolves at the end.
  path->AddOwnedGeom(Ref(later));
  ASSERT_TRUE(test::LoadObjectState(*path, saved));
  EXPECT_TRUE(buffer->LastLoadSucceeded());
  EXPECT_EQ(path->GetOwnedGeomCount(), 1);
  const ZGEOMREF ownedRef = Ref(owned);
  const ZGEOMREF laterRef = Ref(later);
  ZGEOM::DeleteGeom(path);
  EXPECT_EQ(GetGeomFromRef(ownedRef), nullptr) << "the group still owns what it owned when saved";
  EXPECT_NE(GetGeomFromRef(laterRef), nullptr) << "what it took after the save is not its own";
}

}  // namespace
}  // namespace vq
