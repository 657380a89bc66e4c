/*
 * Checks the post filter set event, which registers one weighted entry with the level's default
 * camera, and the collection events, which hold lists of set ids. SetUp names the camera in the
 * level values before a set event starts, because the event sends its entry there on starting.
 * Messages go to the geom that carries the event, and the outcome is read from the camera event's
 * entry count and the filter's tables.
 */
#include "engine/eventsbase/postfilter/ZPostFilterSetEvent.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "tests/engine/eventsbase/postfilter/PostFilterSceneTest.h"

namespace vq {
namespace {

class ZPostFilterSetEventTest : public test::PostFilterSceneTest {
 protected:
  void SetUp() override {
    PostFilterSceneTest::SetUp();
    LinkPostFilterSetEvents();
    AddSet(601, test::GroupSet(0, 20));
    // The two sets begin at different palettes, so PaletteRows[0] tells them apart: 20 for set 601
    // and 40 for set 602.
    AddSet(602, test::GroupSet(0, 40));
    camera = MakeCamera("cam");
    cameraEvent = StartCamera(camera);
    levelInts["DefaultPostFilterCamera"] = std::int32_t(GetRefFromGeom(camera));
    owner = MakeGeom("source");
    ASSERT_TRUE(root->AddChild(owner->GetBaseGeom(), 0));
    ASSERT_TRUE(root->RunInitStages());
  }
  // A set event as the scene gives it: set 601 with a weight, on the level's default camera.
  ZPostFilterSetEvent* StartSet(float value, std::int32_t set = 601) {
    // The entry is filled in before the event starts, since starting registers it if its weight is
    // not 0. An unknown set makes the result null.
    return Attach<ZPostFilterSetEvent>(owner, "PostFilterSet", [&](ZPostFilterSetEvent* e) {
      e->m_Entry.priority = EPriority::CAMERA;
      e->m_Entry.fValue = value;
      for (float& b : e->m_Entry.fBlend) b = 1.0f;
      e->SetParameterSet(set);
    });
  }
  // The high byte of table 0 comes from the group's first palette. Under the identity it is the
  // level k itself.
  std::uint32_t Top(int g, int k) { return Filter(camera)->GroupTable(g, 0)[k] >> 16; }
  ZCAMERA* camera = nullptr;
  ZPostFilterEvent* cameraEvent = nullptr;
  ZGEOM* owner = nullptr;
};

TEST_F(ZPostFilterSetEventTest, TheScenesWeightRegistersAtStartAndStopWithdrawsIt) {
  ZPostFilterSetEvent* set = StartSet(1.0f);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(cameraEvent->GetEntryCount(), 1) << "sent to DefaultPostFilterCamera when it started";
  Frame(64);
  EXPECT_EQ(Top(0, 9), test::MakePalette(20)[9]);

  // A weight of 0 from a message withdraws it; a blend value message alone keeps it out.
  Send(owner, "SetPriorityBlendValue", postfilter::DataFromFloat(0.0f));
  EXPECT_EQ(cameraEvent->GetEntryCount(), 0);
  Send(owner, "SetBlendValue", postfilter::DataFromFloat(0.5f));
  EXPECT_EQ(cameraEvent->GetEntryCount(), 0);
  EXPECT_EQ(set->GetEntry().fBlend[7], 0.5f);
  Send(owner, "SetPriorityBlendValue", postfilter::DataFromFloat(0.25f));
  EXPECT_EQ(cameraEvent->GetEntryCount(), 1);
  EXPECT_EQ(set->GetEntry().fValue, 0.25f);

  DeleteEvent(set);  // runs its OnStop
  // The tables change only when a frame blends again. The pointer set leads to a deleted event
  // from here on and must not be used.
  Frame(64);
  EXPECT_EQ(cameraEvent->GetEntryCount(), 0) << "stopping withdraws the entry";
  EXPECT_EQ(Top(0, 9), 9u) << "the default set's identity is back";
}

TEST_F(ZPostFilterSetEventTest, SetIdsResolveKeepOrStopTheEvent) {
  // A weight of 0 keeps this event's entry off the camera, so it does not disturb the counts
  // below.
  ZPostFilterSetEvent* set = StartSet(0.0f);
  ASSERT_NE(set, nullptr);
  const ZPostFilterParameterSet* first = set->GetEntry().pSet;
  ASSERT_NE(first, nullptr);
  // An id of 0 means no change and still reports success, unlike an unknown id.
  EXPECT_TRUE(set->SetParameterSet(0));
  EXPECT_EQ(set->GetEntry().pSet, first) << "id 0 keeps the set";
  EXPECT_TRUE(set->SetParameterSet(602));
  EXPECT_EQ(set->GetParameterSet(), 602);
  EXPECT_EQ(set->GetEntry().pSet->PaletteRows[0], 40);
  EXPECT_FALSE(set->SetParameterSet(777));
  EXPECT_GE(set->GetState(), kEventStopping) << "an unknown id stops the event";
  EXPECT_EQ(set->GetEntry().pSet->PaletteRows[0], 40) << "and keeps its set";

  // From the scene: an unknown id ends the event at init.
  EXPECT_EQ(StartSet(1.0f, 778), nullptr);
  EXPECT_EQ(cameraEvent->GetEntryCount(), 0);

  // Without a camera nothing is sent, and nothing breaks.
  levelInts.erase("DefaultPostFilterCamera");
  ZPostFilterSetEvent* lost = StartSet(1.0f);
  ASSERT_NE(lost, nullptr);
  // With a camera, a weight other than 0 would register the entry; here the call has to get by
  // without a target.
  lost->SetValue(0.5f);
  EXPECT_EQ(cameraEvent->GetEntryCount(), 0);
}

TEST_F(ZPostFilterSetEventTest, SavedGamesKeepTheWeightAndRegisterItAgain) {
  ZPostFilterSetEvent* set = StartSet(0.75f);
  set->SetBlendValue(0.5f);
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*set);
  DeleteEvent(set);
  ASSERT_EQ(cameraEvent->GetEntryCount(), 0);

  // The twin is created and advanced by hand because the saved state must be loaded after
  // attaching but before the start. StartSet would start it at once, with the weight from its
  // callback.
  auto* twin = static_cast<ZPostFilterSetEvent*>(FindRoutClass(GetRoutClassRegistry(), "PostFilterSet")->Create());
  twin->SetParameterSet(601);
  ASSERT_TRUE(owner->AttachEvent(twin));
  ASSERT_TRUE(test::LoadObjectState(*twin, saved));
  // The test goes on with the pointer that advancing returns, and checks it, as an event may end
  // during its stages.
  twin = static_cast<ZPostFilterSetEvent*>(AdvanceEventToStage(twin, 5, true));
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->GetEntry().fValue, 0.75f);
  for (float b : twin->GetEntry().fBlend) EXPECT_EQ(b, 0.5f);
  EXPECT_EQ(test::SaveObjectState(*twin), saved);
  EXPECT_EQ(cameraEvent->GetEntryCount(), 1) << "the restored weight is registered when the event starts";
}

TEST_F(ZPostFilterSetEventTest, CollectionsListTheIdsTheirResourceHolds) {
  LinkPostFilterSetEvents();
  // Writes the count and then each id as four bytes, low byte first, so 601 (0x259) becomes 59 02
  // 00 00. The count is given apart from the ids so that a list can claim more than it holds.
  auto list = [](std::uint32_t count, std::vector<std::int32_t> ids) {
    std::vector<std::uint8_t> bytes;
    auto put = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(v >> (8 * i)));
    };
    put(count);
    for (std::int32_t id : ids) put(std::uint32_t(id));
    return bytes;
  };
  table.resources[900] = list(3, {601, 602, 603});
  table.resources[901] = list(1000000, {605, 606});  // claims more than it holds
  auto* a = Attach<ZPostFilterCollectionEvent>(owner, "PostFilterCollection",
                                               [](ZPostFilterCollectionEvent* e) { e->m_iList = 900; });
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->m_List.GetCount(), 3);
  EXPECT_EQ(a->GetEntry(1), 602);
  // Outside the list the answer is 0 at either end; with three ids, index 3 is the first one past
  // it.
  EXPECT_EQ(a->GetEntry(3), 0);
  EXPECT_EQ(a->GetEntry(-1), 0);
  auto* b = Attach<ZCutSequencePostFilterCollectionEvent>(
      camera, "CutSequencePostFilterCollection", [](ZCutSequencePostFilterCollectionEvent* e) { e->m_iList = 901; });
  ASSERT_NE(b, nullptr);
  // The bytes present limit the list, not its count: eight bytes of ids make two entries.
  EXPECT_EQ(b->m_List.GetCount(), 2);
  EXPECT_EQ(b->GetEntry(1), 606);
  auto* none = Attach<ZPostFilterCollectionEvent>(owner, "PostFilterCollection",
                                                  [](ZPostFilterCollectionEvent* e) { e->m_iList = 999; });
  // Nothing is stored under 999. The event still starts, with an empty list.
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->m_List.GetCount(), 0);
}

}  // namespace
}  // namespace vq
