#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/eventsbase/actions/ZAction.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/geomsextend/items/ZItemLinks.h"
#include "engine/geomsextend/items/ZItemTemplateContainer.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "tests/engine/geomsextend/ik/IKTestScene.h"
#include "tests/engine/geomsextend/items/ItemSceneTest.h"

namespace vq {
namespace container_test {

// Gives every declared message id its id from a name registry, as a scene load does.
class ContainerMessages final : public IMessageRegistry {
 public:
  ContainerMessages() { ZMessageIdList::GetList().ResolveAll(this); }
  ~ContainerMessages() override { ZMessageIdList::GetList().ResetAll(); }
  std::int32_t RegisterMessage(const char* name, std::int32_t, std::int32_t, std::int32_t) override {
    return names.Register(name);
  }
  ZMessageNameRegistry names;
};

class ZItemContainerTest : public test::ItemSceneTest {
 protected:
  void SetUp() override {
    SetUpItemScene();
    previousGameData = g_pGameData;
    g_pGameData = &gameData;
    // Contents: a pen (with a hand box, so it is set up at once) and a book the containers
    // do not accept.
    pen = MakeTemplate<ZItemTemplate>("Pen");
    MakeChild("PosBox_Hand", pen);
    pen->m_CarryKind = IH_ONEHANDED;
    book = MakeTemplate<ZItemTemplate>("Book");
    MakeChild("PosBox_Hand", book);
    book->m_CarryKind = IH_ONEHANDED;
  }
  void TearDown() override { g_pGameData = previousGameData; }

  template <class T>
  T* MakeTemplate(const char* name) {
    auto* templ = static_cast<T*>(MakeGeomOf(T::kClassConstant, name));
    EXPECT_TRUE(root->AddChild(templ->GetBaseGeom(), 0));
    templ->GetBaseGeom()->Disable();
    return templ;
  }
  // A container template accepting the pen, with `places` "Pos_Place" boxes 10 units apart
  // along x (the first at x = 10), each turned a quarter round the y axis.
  ZItemTemplateContainer* MakeCaseTemplate(const char* name, int places, bool closed, std::uint32_t capacity) {
    auto* templ = MakeTemplate<ZItemTemplateContainer>(name);
    templ->m_bClosed = closed;
    templ->m_Capacity = capacity;
    templ->m_pAccepted->Add(RefWord(Ref(pen)));
    for (int i = 0; i < places; ++i) {
      test::TestGeom* box = MakeChild(("Pos_Place0" + std::to_string(i + 1)).c_str(), templ);
      box->SetMatrixAndPosition(QuarterTurn(), ZVec3{10.0f * float(i + 1), 0.0f, 0.0f});
    }
    MakeChild("Handle", templ);
    templ->RunInitStages();
    return templ;
  }
  ZItemContainer* MakeCase(ZItemTemplateContainer* templ, const ZVec3& at = ZVec3{100.0f, 0.0f, 50.0f}) {
    ZItem* made = templ->CreateItem(room, kItemCreateTag, false, false);
    EXPECT_TRUE(made && made->IsKindOf<ZItemContainer>());
    made->SetPosition(at);
    return static_cast<ZItemContainer*>(made);
  }
  ZItem* MakeItem(ZItemTemplate* templ) {
    ZItem* item = templ->CreateItem(room, kItemCreateTag, false, false);
    EXPECT_NE(item, nullptr);
    return item;
  }
  // Forward (row 0) along x: a quarter turn about the up axis.
  static ZMat3 QuarterTurn() {
    ZMat3 m;
    m.row0 = {1.0f, 0.0f, 0.0f};
    m.row1 = {0.0f, 1.0f, 0.0f};
    m.row2 = {0.0f, 0.0f, -1.0f};
    return m;
  }
  static bool Hidden(const ZItem* item) { return (item->GetBaseGeom()->GetFlags() & kGeomDisabled) != 0; }
  static ZVec3 WorldPosition(const ZGEOM* geom) {
    ZVec3 p;
    geom->GetWorldPosition(p);
    return p;
  }

  ContainerMessages messages;
  ZGameData gameData;
  ZGameData* previousGameData = nullptr;
  ZItemTemplate* pen = nullptr;
  ZItemTemplate* book = nullptr;
};

#define EXPECT_VEC3_NEAR(a, b)               \
  do {                                       \
    const ZVec3 va = (a), vb = (b);          \
    EXPECT_NEAR(va.x, vb.x, 1e-4f) << #a;    \
    EXPECT_NEAR(va.y, vb.y, 1e-4f) << #a;    \
    EXPECT_NEAR(va.z, vb.z, 1e-4f) << #a;    \
  } while (0)

// Capacity and refusals: capacity 0 refuses everything, forced or not; -1 never fills; the
// template decides unless forced; the container itself and an item already inside are refused
// with nothing changed.
TEST_F(ZItemContainerTest, InsertionFollowsCapacityAndTheTemplate) {
  struct Case {
    const char* name;
    std::uint32_t capacity;
    bool useBook;
    bool force;
    int tries;
    int expected;
  } cases[] = {
      {"capacity 0", 0, false, false, 1, 0},
      {"capacity 0 forced", 0, false, true, 1, 0},
      {"unlimited", 0xFFFFFFFFu, false, false, 12, 12},
      {"capacity 2", 2, false, false, 3, 2},
      {"capacity 2 forced", 2, false, true, 3, 2},
      {"not accepted", 5, true, false, 2, 0},
      {"not accepted forced", 5, true, true, 2, 2},
  };
  for (const Case& c : cases) {
    ZItemContainer* box = MakeCase(MakeCaseTemplate(c.name, 0, true, c.capacity));
    for (int i = 0; i < c.tries; ++i) box->Insert(Ref(MakeItem(c.useBook ? book : pen)), c.force);
    EXPECT_EQ(box->GetContents()->GetCount(), c.expected) << c.name;
    EXPECT_EQ(box->IsFull(), c.capacity != 0xFFFFFFFFu && c.expected >= std::int32_t(c.capacity)) << c.name;
  }

  ZItemContainer* box = MakeCase(MakeCaseTemplate("refusals", 0, false, 4));
  ZItem* item = MakeItem(pen);
  box->Insert(Ref(item), false);
  box->Insert(Ref(item), true);
  box->Insert(Ref(box), true);
  box->Insert(Ref(MakeChild("Rock", room)), true);
  EXPECT_EQ(box->GetContents()->GetCount(), 1);
  EXPECT_EQ(item->GetHolderRef(), Ref(box));
  EXPECT_FALSE(box->CanInsert(box));
  EXPECT_TRUE(box->CanInsert(item));
  EXPECT_FALSE(box->CanInsert(MakeItem(book)));
}

// An open container puts each item on its own "Pos_Place" box and is full when they are;
// a taken-out item leaves its slot free for the next one.
TEST_F(ZItemContainerTest, OpenContainerPlacesItemsOnItsBoxes) {
  ZItemContainer* tray = MakeCase(MakeCaseTemplate("Tray", 2, false, 1));
  ASSERT_EQ(tray->GetPlaceSlotCount(), 2);
  ZItem* a = MakeItem(pen);
  ZItem* b = MakeItem(pen);
  ZItem* c = MakeItem(pen);
  tray->Insert(Ref(a), false);
  tray->Insert(Ref(b), false);
  tray->Insert(Ref(c), false);
  EXPECT_EQ(tray->GetContents()->GetCount(), 2) << "capacity 2: the third is refused";
  EXPECT_EQ(c->GetHolderRef(), 0u);
  EXPECT_EQ(tray->GetPlaceSlotItem(0), Ref(a));
  EXPECT_EQ(tray->GetPlaceSlotItem(1), Ref(b));
  for (ZItem* item : {a, b}) {
    EXPECT_EQ(item->GetBaseGeom()->GetParentGroup(), tray->GetBaseGeom()->GetGeom()) << item->GetName();
    EXPECT_FALSE(Hidden(item)) << "an open container shows its contents";
  }
  EXPECT_VEC3_NEAR(WorldPosition(a), (ZVec3{110.0f, 0.0f, 50.0f}));
  EXPECT_VEC3_NEAR(WorldPosition(b), (ZVec3{120.0f, 0.0f, 50.0f}));
  ZMat3 rotation;
  ZVec3 position;
  b->GetBaseGeom()->GetTransform(rotation, position);
  EXPECT_NEAR(rotation.row2.z, -1.0f, 1e-5f) << "the box's turn";

  tray->Remove(Ref(a));
  EXPECT_EQ(tray->GetPlaceSlotItem(0), 0u);
  tray->Insert(Ref(c), false);
  EXPECT_EQ(tray->GetPlaceSlotItem(0), Ref(c)) << "the first free slot";
  EXPECT_VEC3_NEAR(WorldPosition(c), (ZVec3{110.0f, 0.0f, 50.0f}));
}

// A closed container hides what it holds; without a free place an item sits at the origin with
// the identity world rotation; taken out it is shown and stays where it was in the world.
TEST_F(ZItemContainerTest, ClosedContainerHidesAndReleasesWhereItWas) {
  ZItemContainer* bag = MakeCase(MakeCaseTemplate("Bag", 2, true, 3));
  ZMat3 turned = QuarterTurn();
  bag->SetMatrixAndPosition(turned, ZVec3{5.0f, 1.0f, 2.0f});
  ZItem* items[3] = {MakeItem(pen), MakeItem(pen), MakeItem(pen)};
  for (ZItem* item : items) bag->Insert(Ref(item), false);
  ASSERT_EQ(bag->GetContents()->GetCount(), 3);
  for (ZItem* item : items) EXPECT_TRUE(Hidden(item)) << item->GetName();

  ZMat3 rotation;
  ZVec3 position;
  items[2]->GetWorldTransform(rotation, position);
  EXPECT_VEC3_NEAR(position, (ZVec3{5.0f, 1.0f, 2.0f}));
  EXPECT_NEAR(rotation.row0.z, 1.0f, 1e-5f) << "identity: forward is z";
  EXPECT_NEAR(rotation.row1.y, 1.0f, 1e-5f);
  EXPECT_NEAR(rotation.row2.x, 1.0f, 1e-5f);

  ZMat3 turnBefore, turnAfter;
  ZVec3 before, after;
  items[1]->GetWorldTransform(turnBefore, before);
  ASSERT_TRUE(messages.names.Register("MSG_REMOVEITEMFROMINVENTORY") != 0);
  EXPECT_TRUE(bag->HandleMessage(charmsg::MSG_REMOVEITEMFROMINVENTORY.Id(), Ref(items[1]), nullptr));
  EXPECT_EQ(bag->GetContents()->GetCount(), 2);
  EXPECT_FALSE(Hidden(items[1]));
  EXPECT_EQ(items[1]->GetHolderRef(), 0u);
  EXPECT_EQ(items[1]->GetBaseGeom()->GetParentGroup(), root) << "in the container's room (the scene root here)";
  items[1]->GetWorldTransform(turnAfter, after);
  EXPECT_VEC3_NEAR(after, before);
  EXPECT_VEC3_NEAR(turnAfter.row0, turnBefore.row0);
  EXPECT_VEC3_NEAR(turnAfter.row2, turnBefore.row2);
  bag->Remove(Ref(items[1]));  // not inside any more: logged, nothing changes
  EXPECT_EQ(bag->GetContents()->GetCount(), 2);
}

// An item that is not set up yet waits for the container's next frame, keeping the force it was
// asked with.
TEST_F(ZItemContainerTest, ItemWithoutAttachBoxGoesInAFrameLater) {
  ZItemContainer* box = MakeCase(MakeCaseTemplate("Box", 0, true, 5));
  auto* loose = MakeTemplate<ZItemTemplate>("Loose");  // no hand box: never set up
  ZItem* item = MakeItem(loose);
  ASSERT_EQ(item->GetAttachBox(), nullptr);
  box->Insert(Ref(item), true);
  EXPECT_EQ(box->GetContents()->GetCount(), 0);
  EXPECT_EQ(box->GetPendingCount(), 1);
  scene->now += 34;
  box->OnFrameUpdate();
  EXPECT_EQ(box->GetPendingCount(), 1) << "still not set up: waits again";

  item->SetAttachBox(Ref(MakeChild("Grip", item)));
  scene->now += 34;
  box->OnFrameUpdate();
  EXPECT_EQ(box->GetPendingCount(), 0);
  EXPECT_TRUE(box->Contains(Ref(item))) << "forced: the template's refusal does not count";
}

// The level's contents: templates become items inside, items go in, anything else is dropped;
// the container's actions are set up and offered only while the container lies free.
TEST_F(ZItemContainerTest, LevelContentsAndActions) {
  auto* templ = MakeCaseTemplate("Crate", 0, true, 0xFFFFFFFFu);
  auto* crate = static_cast<ZItemContainer*>(MakeGeomOf(ZItemContainer::kClassConstant, "Crate01"));
  ASSERT_TRUE(room->AddChild(crate->GetBaseGeom(), 0));
  crate->m_rTemplate = Ref(templ);
  ZItem* placed = MakeItem(pen);
  crate->m_pContents->Add(RefWord(Ref(pen)));
  crate->m_pContents->Add(RefWord(Ref(placed)));
  crate->m_pContents->Add(RefWord(Ref(MakeChild("Rock", room))));
  ASSERT_TRUE(crate->RunInitStages());
  ASSERT_EQ(crate->GetContents()->GetCount(), 2);
  EXPECT_EQ(crate->GetContents()->GetAt(1), RefWord(Ref(placed)));
  auto* made = static_cast<ZItem*>(GetGeomFromRef(ZGEOMREF(crate->GetContents()->GetAt(0))));
  ASSERT_TRUE(made && made->IsKindOf<ZItem>());
  EXPECT_EQ(made->GetTemplateRef(), Ref(pen));
  EXPECT_EQ(made->GetHolderRef(), Ref(crate));

  ZAction* place = GetActionFromRef(crate->GetPlaceAction());
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->m_eType, EActionType(kItemActionPlace));
  EXPECT_EQ(place->m_iValue, std::uint32_t(ZItemContainer::kContainerActionPriority));
  EXPECT_STREQ(place->GetText(), "PlaceItem");
  EXPECT_TRUE(place->IsEnabled()) << "free";
  auto* retrieve = static_cast<ZAction*>(FindItemActions()->FindAction(*crate, kItemActionRetrieve));
  ASSERT_NE(retrieve, nullptr);
  EXPECT_STREQ(retrieve->GetText(), "RetrieveItem");

  crate->SetHolder(Ref(MakeChild("Porter", room)), nullptr, false, false);
  EXPECT_FALSE(place->IsEnabled());
  EXPECT_FALSE(retrieve->IsEnabled());
  crate->SetupContainerActions();
  EXPECT_EQ(GetActionFromRef(crate->GetPlaceAction()), place) << "made once";
  crate->SetHolder(0, nullptr, false, false);
  EXPECT_TRUE(place->IsEnabled()) << "free again";
  EXPECT_TRUE(retrieve->IsEnabled()) << "free again";
  crate->m_rTemplate = 0;
  crate->EnableContainerActions(false);
  EXPECT_TRUE(place->IsEnabled()) << "no template: nothing switched";
}

// A restored container gives its place slots back to the items on them: the next item takes a
// free box, not an occupied one.
TEST_F(ZItemContainerTest, RestoredContainerKnowsItsTakenPlaces) {
  ZItemContainer* tray = MakeCase(MakeCaseTemplate("Rack", 3, false, 1));
  ZItem* a = MakeItem(pen);
  ZItem* b = MakeItem(pen);
  tray->Insert(Ref(a), false);
  tray->Insert(Ref(b), false);
  tray->Remove(Ref(a));  // the first box is free, the second taken
  // A restore: the slots are made afresh at stage 1, the saved state loads, then stage 3.
  test::ObjectState state(tray);
  const std::vector<std::uint8_t> bytes = SaveObjectState(state);
  tray->OnInitStage1();
  ASSERT_TRUE(LoadObjectState(state, bytes));
  EXPECT_EQ(tray->GetPlaceSlotItem(1), 0u);
  tray->OnInitStage3();
  EXPECT_EQ(tray->GetPlaceSlotItem(0), 0u);
  EXPECT_EQ(tray->GetPlaceSlotItem(1), Ref(b));
  ZItem* c = MakeItem(pen);
  ZItem* d = MakeItem(pen);
  tray->Insert(Ref(c), false);
  tray->Insert(Ref(d), false);
  EXPECT_EQ(tray->GetPlaceSlotItem(0), Ref(c));
  EXPECT_EQ(tray->GetPlaceSlotItem(2), Ref(d)) << "past the taken box";
}

// Contents made from templates while the game ran are made again by a restore and brought
// through their stages after their saved state loaded: they keep what they saved and set
// nothing up again (no pickup action set up anew, no update event).
TEST_F(ZItemContainerTest, ItemMadeAgainByARestoreSetsNothingUpAgain) {
  ZItem* made = MakeItem(pen);
  ASSERT_TRUE(made->HasEvents()) << "a new item sets up its pickup action";
  test::ObjectState saved(made);
  const std::vector<std::uint8_t> bytes = SaveObjectState(saved);
  auto* again = static_cast<ZItem*>(MakeGeomOf(ZItem::kClassConstant, "Pen"));
  ASSERT_TRUE(room->AddChild(again->GetBaseGeom(), 0));
  test::ObjectState restored(again);
  ASSERT_TRUE(LoadObjectState(restored, bytes));
  ASSERT_TRUE(again->RunInitStages());
  EXPECT_EQ(again->GetTemplateRef(), Ref(pen));
  EXPECT_FALSE(again->HasEvents());
}

// A damaged save that makes a container its own holder, or the holder of the container that
// holds it, is refused when the restore sets the holder up: the container is held by nobody,
// and taking an item out (which carries it by the container's carry transform) ends.
TEST_F(ZItemContainerTest, ASavedHolderThatTheContainerHoldsIsRefused) {
  for (const bool throughAnother : {false, true}) {
    SCOPED_TRACE(throughAnother ? "held by the case it holds" : "held by itself");
    ZItemContainer* outer = MakeCase(MakeCaseTemplate(throughAnother ? "OuterT" : "SelfT", 0, false, 3));
    ZItemContainer* inner = MakeCase(MakeCaseTemplate(throughAnother ? "InnerT" : "SpareT", 0, false, 3));
    ZItem* pen1 = MakeItem(pen);
    outer->Insert(Ref(pen1), false);
    if (throughAnother) {
      inner->SetHolder(Ref(outer), outer, false, false);
      ASSERT_EQ(inner->GetHolderRef(), Ref(outer));
    }
    test::ObjectState state(outer);
    outer->m_rHolder = throughAnother ? Ref(inner) : Ref(outer);
    const std::vector<std::uint8_t> bytes = SaveObjectState(state);
    outer->m_rHolder = 0;
    test::ScopedLogCapture log;
    outer->OnInitStage1();
    ASSERT_TRUE(LoadObjectState(state, bytes));
    ASSERT_EQ(outer->GetHolderRef(), throughAnother ? Ref(inner) : Ref(outer)) << "the save names the holder";
    outer->OnInitStage3();
    ASSERT_EQ(outer->GetHolderRef(), 0u);
    EXPECT_TRUE(log.Contains("which it holds itself"));
    outer->Remove(Ref(pen1));
    EXPECT_EQ(pen1->GetHolderRef(), 0u);
    EXPECT_FALSE(outer->Contains(Ref(pen1)));
  }
}

// Saved games keep the contents and the place action.
TEST_F(ZItemContainerTest, ContentsSurviveASave) {
  ZItemContainer* box = MakeCase(MakeCaseTemplate("Safe", 0, true, 3));
  ZItem* a = MakeItem(pen);
  ZItem* b = MakeItem(pen);
  box->Insert(Ref(a), false);
  box->Insert(Ref(b), false);
  test::ObjectState state(box);
  const std::vector<std::uint8_t> bytes = SaveObjectState(state);
  const ZEVENTREF place = box->GetPlaceAction();
  box->GetContents()->Clear();
  box->m_rPlaceAction = 0;
  ASSERT_TRUE(LoadObjectState(state, bytes));
  ASSERT_EQ(box->GetContents()->GetCount(), 2);
  EXPECT_EQ(box->GetContents()->GetAt(0), RefWord(Ref(a)));
  EXPECT_EQ(box->GetContents()->GetAt(1), RefWord(Ref(b)));
  EXPECT_EQ(box->GetPlaceAction(), place);
}

}  // namespace container_test
}  // namespace vq
