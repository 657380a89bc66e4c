#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/eventsbase/actions/ZAction.h"
#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/geomsextend/items/ZItemLinks.h"
#include "engine/geomsextend/items/ZItemMessages.h"
#include "engine/geomsextend/items/ZItemState.h"
#include "engine/geomsextend/items/ZItemStateMessage.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/geomsextend/items/ZItemTemplateContainer.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZWeaponTest.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/geomsextend/items/ItemSceneTest.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Gives every declared message id its id from a scene's name registry, as a load does.
class ItemSceneMessages final : public IMessageRegistry {
 public:
  ItemSceneMessages() { ZMessageIdList::GetList().ResolveAll(this); }
  ~ItemSceneMessages() override { ZMessageIdList::GetList().ResetAll(); }
  std::int32_t RegisterMessage(const char* name, std::int32_t, std::int32_t, std::int32_t) override {
    return names.Register(name);
  }
  ZMessageNameRegistry names;
};

class CountingGameData : public ZGameData {
 public:
  void AddWorldItem(ZGEOM* item) override { world.push_back(item); }
  void RemoveWorldItem(ZGEOM* item) override { std::erase(world, item); }
  std::vector<ZGEOM*> world;
};

// Records what the items ask of the vision system, and registers them as it would.
class FakeVision final : public IItemVision {
 public:
  void UpdateItem(ZItem& item) override {
    log.push_back(std::string("update ") + item.GetName());
    item.SetVisionIndex(7);
  }
  void RemoveItem(ZItem& item) override {
    log.push_back(std::string("remove ") + item.GetName());
    item.SetVisionIndex(ZItem::kNoVisionIndex);
  }
  std::vector<std::string> log;
};

// Object actions as plain records: one recording event a kind, its text, priority and switch.
class FakeActions final : public IItemActions {
 public:
  struct Action {
    ZGEOMREF geom;
    int kind;
    std::string text;
    int priority;
    bool enabled;
    ZEventBase* event;
  };
  explicit FakeActions(test::SceneTest& scene) : m_Scene(scene) {}
  ZEventBase* FindAction(ZGEOM& geom, int kind) override {
    Action* a = Find(GetRefFromGeom(&geom), kind);
    return a ? a->event : nullptr;
  }
  ZEventBase* AddAction(ZGEOM& geom, int kind, const char* text, int priority) override {
    actions.push_back({GetRefFromGeom(&geom), kind, text, priority, true, reinterpret_cast<ZEventBase*>(m_Next += 16)});
    return actions.back().event;
  }
  void SetText(ZEventBase* action, const char* text) override { Of(action).text = text; }
  void SetKind(ZEventBase* action, int kind, int priority) override {
    Of(action).kind = kind;
    Of(action).priority = priority;
  }
  void SetEnabled(ZEventBase* action, bool on) override { Of(action).enabled = on; }
  Action* Find(ZGEOMREF geom, int kind) {
    for (Action& a : actions)
      if (a.geom == geom && a.kind == kind) return &a;
    return nullptr;
  }
  std::vector<Action> actions;

 private:
  // The actions stand for events by number: the pointers are never followed.
  Action& Of(ZEventBase* e) {
    for (Action& a : actions)
      if (a.event == e) return a;
    ADD_FAILURE() << "unknown action";
    return actions.front();
  }
  test::SceneTest& m_Scene;
  std::uintptr_t m_Next = 0x1000;
};

class ZItemTest : public test::ItemSceneTest {
 protected:
  ZItemTest() = default;
  explicit ZItemTest(test::SceneSizes sizes) : ItemSceneTest(sizes) {}
  void SetUp() override {
    SetUpItemScene();
    previousGameData = g_pGameData;
    g_pGameData = &gameData;
    previousVision = SetItemVision(&vision);
    previousActions = SetItemActions(&actions);
  }
  void TearDown() override {
    g_pGameData = previousGameData;
    SetItemVision(previousVision);
    SetItemActions(previousActions);
  }

  template <class T = ZItemTemplate>
  T* MakeTemplate(const char* name) {
    auto* templ = static_cast<T*>(MakeGeomOf(T::kClassConstant, name));
    EXPECT_TRUE(root->AddChild(templ->GetBaseGeom(), 0));
    templ->GetBaseGeom()->Disable();
    return templ;
  }
  // A state geom under the template with its ItemState event, registered for `states`.
  ZItemState* AddStateGeom(ZGROUP* templ, const char* name, std::uint32_t states,
                           const std::function<void(ZItemState&)>& setup = {},
                           const char* className = "ItemState") {
    test::TestGeom* geom = MakeChild(name, templ);
    const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), className);
    EXPECT_NE(entry, nullptr);
    auto* event = static_cast<ZItemState*>(geom->MakeAttachedEvent(*entry));
    EXPECT_NE(event, nullptr);
    event->m_States = states;
    event->m_bRemoveOnLeave = true;
    if (setup) setup(*event);
    return static_cast<ZItemState*>(StartEvent(event));
  }
  ZItem* Create(ZItemTemplate* templ, ZGROUP* parent = nullptr) {
    ZItem* item = templ->CreateItem(parent ? parent : room, kItemCreateTag, false, false);
    EXPECT_NE(item, nullptr);
    return item;
  }
  // The names of the item's children.
  static std::string Children(ZGROUP* group) {
    std::string out;
    for (ZBaseGeom* c = group->GetFirstChild(); c; c = c->GetNextSibling()) out += std::string(c->GetDisplayName()) + ";";
    return out;
  }
  void Advance(float seconds, ZItem* item) {
    scene->now += EngineTicks(seconds * 1024.0f + 0.5f);
    item->OnFrameUpdate();
  }

  ItemSceneMessages messages;
  CountingGameData gameData;
  ZGameData* previousGameData = nullptr;
  FakeVision vision;
  IItemVision* previousVision = nullptr;
  FakeActions actions{*this};
  IItemActions* previousActions = nullptr;
};

// A state change replaces the copies of the old state with those of the new one; the copy is
// made inside the item at the state geom's transform and carries no state event of its own.
TEST_F(ZItemTest, StateChangeReplacesTheCopiesOfThePreviousState) {
  auto* templ = MakeTemplate("Lamp");
  ASSERT_NE(MakeEvent(AddStateGeom(templ, "Off", IS_NORMAL)->GetOwnerGeom(), "rec", 5), nullptr);
  AddStateGeom(templ, "Glow", IS_ACTIVATE | IS_SHOW);
  static_cast<ZGROUP*>(templ)->FindByPath("Glow")->SetPosition(ZVec3{1, 2, 3});
  EXPECT_TRUE(templ->HasState(IS_SHOW, "glow")) << "one geom, two keys";

  test::RecordingEvent::log.clear();
  ZItem* item = Create(templ);
  EXPECT_EQ(std::count(test::RecordingEvent::log.begin(), test::RecordingEvent::log.end(), "e:OnInit"), 1)
      << "the copy's events start once";
  EXPECT_EQ(item->GetState(), IS_NORMAL);
  EXPECT_EQ(Children(item), "Off;");
  ZGEOM* off = item->FindByPath("Off");
  ASSERT_NE(off, nullptr);
  EXPECT_EQ(off->GetEventByName("ItemState*"), nullptr) << "the copy does not copy";
  // The state geom's other events come along once each.
  ZEventBase* recording = off->GetEventByName(test::kRecordingShort);
  ASSERT_NE(recording, nullptr);
  DeleteEvent(recording);
  EXPECT_EQ(off->GetEventByName(test::kRecordingShort), nullptr) << "copied twice";

  EXPECT_TRUE(item->SetState(IS_ACTIVATE));
  EXPECT_EQ(item->GetState(), IS_ACTIVATE);
  EXPECT_EQ(Children(item), "Glow;");
  ZVec3 position;
  item->FindByPath("Glow")->GetBaseGeom()->GetPosition(position);
  EXPECT_FLOAT_EQ(position.x, 1);
  EXPECT_FLOAT_EQ(position.y, 2);
  EXPECT_FLOAT_EQ(position.z, 3);

  const ZGEOMREF glow = Ref(item->FindByPath("Glow"));
  EXPECT_TRUE(item->SetState(IS_ACTIVATE)) << "the current state";
  EXPECT_EQ(Ref(item->FindByPath("Glow")), glow) << "nothing is made again";

  // A state the template lacks is refused and changes nothing; IS_HIDE has disabled the item
  // by then all the same.
  EXPECT_FALSE(item->SetState(IS_EXTRA1));
  EXPECT_EQ(item->GetState(), IS_ACTIVATE);
  EXPECT_FALSE(item->SetState(IS_HIDE));
  EXPECT_EQ(item->GetState(), IS_ACTIVATE);
  EXPECT_TRUE(item->GetBaseGeom()->GetFlags() & kGeomDisabled);
  EXPECT_TRUE(item->SetState(IS_SHOW));
  EXPECT_FALSE(item->GetBaseGeom()->GetFlags() & kGeomDisabled) << "any other state enables";
  EXPECT_NE(GetGeomFromRef(glow), nullptr) << "a copy named for the new state stays";
  EXPECT_EQ(Children(item), "Glow;Glow;") << "beside the new state's own copy";
}

// Delays and lifetimes run on game time: a delayed copy comes when due even after the state
// changed meanwhile; a copy with a lifetime goes when it ends.
TEST_F(ZItemTest, DelayedAndExpiringCopiesFollowGameTime) {
  auto* templ = MakeTemplate("Flare");
  AddStateGeom(templ, "Base", IS_NORMAL | IS_SHOW);
  AddStateGeom(templ, "Spark", IS_ACTIVATE, [](ZItemState& s) {
    s.m_fDelay = 0.5f;
    s.m_fLifetime = 2.0f;
    s.m_bRemoveOnLeave = false;
  });
  ZItem* item = Create(templ);
  ASSERT_TRUE(item->SetState(IS_ACTIVATE));
  EXPECT_EQ(item->FindByPath("Spark"), nullptr) << "not yet";
  EXPECT_EQ(item->PendingActivations(), 1);
  Advance(0.25f, item);
  ASSERT_TRUE(item->SetState(IS_SHOW));
  Advance(0.2f, item);
  EXPECT_EQ(item->FindByPath("Spark"), nullptr) << "0.45 s";
  Advance(0.05f, item);
  ASSERT_NE(item->FindByPath("Spark"), nullptr) << "0.5 s: due, though the state changed";
  EXPECT_EQ(item->PendingRemovals(), 1);
  Advance(1.9f, item);
  EXPECT_NE(item->FindByPath("Spark"), nullptr);
  Advance(0.1f, item);
  EXPECT_EQ(item->FindByPath("Spark"), nullptr) << "2 s after it was made";
  EXPECT_EQ(item->PendingRemovals(), 0);
}

// A reusable copy inside the item is found again by name: only its events are renewed.
TEST_F(ZItemTest, ReusableCopyIsTakenAgainNotMadeAgain) {
  auto* templ = MakeTemplate("Radio");
  AddStateGeom(templ, "Idle", IS_NORMAL);
  AddStateGeom(templ, "Dial", IS_ACTIVATE, [](ZItemState& s) {
    s.m_bReusable = true;
    s.m_bRemoveOnLeave = false;
  });
  ZItem* item = Create(templ);
  ASSERT_TRUE(item->SetState(IS_ACTIVATE));
  const ZGEOMREF first = Ref(item->FindByPath("Dial"));
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(item->SetState(IS_NORMAL));
  ASSERT_TRUE(item->SetState(IS_ACTIVATE));
  EXPECT_EQ(Ref(item->FindByPath("Dial")), first);
  EXPECT_EQ(Children(item), "Dial;") << "the normal state's copy went";
  EXPECT_EQ(item->ReuseGeoms().GetCount(), 1);
}

// Where a copy goes: inside the item, beside it, in its room or under the root; outside the
// item the copy takes the state geom's transform carried through the item.
TEST_F(ZItemTest, DestinationsPlaceTheCopy) {
  auto* templ = MakeTemplate("Crate");
  AddStateGeom(templ, "Lid", IS_NORMAL);
  struct Case {
    ITEMDEST dest;
    const char* name;
  } cases[] = {{ID_PARENT, "Dust"}, {ID_ROOT, "Smoke"}, {ID_ITEM, "Label"}};
  std::uint32_t key = IS_SHOW;
  for (const Case& c : cases) {
    AddStateGeom(templ, c.name, key, [&](ZItemState& s) { s.m_Destination = c.dest; })
        ->GetOwnerGeom()
        ->SetPosition(ZVec3{0, 0, 10});
    key <<= 1;
  }
  ZGROUP* shelf = MakeGroup("Shelf", room);
  ZItem* item = Create(templ, shelf);
  item->SetPosition(ZVec3{100, 0, 0});
  key = IS_SHOW;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(item->SetState(ITEMSTATE(key)));
    key <<= 1;
    ZGROUP* expected = c.dest == ID_PARENT ? shelf : c.dest == ID_ROOT ? root : item;
    ZGEOM* copy = expected->FindByPath(c.name);
    ASSERT_NE(copy, nullptr);
    ZMat3 rotation;
    ZVec3 position;
    copy->GetWorldTransform(rotation, position);
    EXPECT_NEAR(position.x, 100, 1e-4);
    EXPECT_NEAR(position.z, 10, 1e-4);
  }
}

// The projectile state shows the loaded ammunition's projectile; without loaded ammunition,
// the state geom itself. A weapon shows its state geometry when it reloads.
TEST_F(ZItemTest, ProjectileStateShowsTheLoadedProjectile) {
  auto* gun = MakeTemplate<ZItemTemplateWeapon>("Launcher");
  auto* ammo = MakeTemplate<ZItemTemplateAmmo>("Rockets");
  test::TestGeom* rocket = MakeChild("RocketMesh", root);
  ammo->m_rProjectileTemplate = Ref(rocket);
  AddStateGeom(gun, "Empty", IS_NORMAL);
  AddStateGeom(
      gun, "Loaded", IS_EXTRA1, [](ZItemState&) {}, "ItemStateProjectile");
  auto* weapon = static_cast<ZItemWeapon*>(Create(gun));
  ASSERT_TRUE(weapon->SetState(IS_EXTRA1));
  EXPECT_NE(weapon->FindByPath("Loaded"), nullptr) << "no ammunition: the state geom";
  ASSERT_TRUE(weapon->SetState(IS_NORMAL));
  weapon->SetLoadedAmmoTemplate(Ref(ammo));
  ASSERT_TRUE(weapon->SetState(IS_EXTRA1));
  EXPECT_NE(weapon->FindByPath("RocketMesh"), nullptr);
}

TEST_F(ZItemTest, AvailableStatesAnswerEachKeyOnce) {
  auto* templ = MakeTemplate("Key");
  AddStateGeom(templ, "A", IS_NORMAL | IS_ACTIVATE);
  AddStateGeom(templ, "B", IS_ACTIVATE);
  ZItem* item = Create(templ);
  ZMessagePayload<ZItemStatesAnswer> answer(ZItemStatesAnswer{});
  item->HandleMessage(itemmsg::MSG_GETAVAILABLESTATES.Id(), answer.Handle(), nullptr);
  EXPECT_EQ(ZMessagePayload<ZItemStatesAnswer>::Resolve(answer.Handle())->grftAvailableStates,
            (std::vector<std::uint32_t>{IS_NORMAL, IS_ACTIVATE}));
  // The same state change through a message.
  ZItemStateMessage request;
  request.lState = IS_ACTIVATE;
  ZMessagePayload<ZItemStateMessage> payload(request);
  item->HandleMessage(itemmsg::MSG_ITEMSETSTATE.Id(), payload.Handle(), nullptr);
  EXPECT_EQ(item->GetState(), IS_ACTIVATE);
  EXPECT_EQ(ZMessagePayload<ZItemStateMessage>::Resolve(payload.Handle())->rItem, Ref(item));
}

// Holders: inventory messages to the old and new holder, world and vision bookkeeping, the
// pickup action switched with the item's freedom.
TEST_F(ZItemTest, HolderChangesTellHoldersVisionAndThePickupAction) {
  auto* templ = MakeTemplate("Wrench");
  templ->m_CarryKind = IH_ONEHANDED;
  AddStateGeom(templ, "Mesh", IS_NORMAL);
  ZItem* item = templ->CreateItem(room, kItemCreateTag, true, true);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(vision.log, (std::vector<std::string>{"update Wrench"}));
  FakeActions::Action* pickup = actions.Find(Ref(item), kItemActionPickup);
  ASSERT_NE(pickup, nullptr);
  EXPECT_EQ(pickup->priority, 200);
  EXPECT_TRUE(pickup->enabled) << "free and carryable";

  test::TestGeom* guard = MakeChild("Guard", root);
  test::TestGeom* cook = MakeChild("Cook", root);
  test::RecordingEvent* guardEars = MakeEvent(guard, "guard", 5);
  test::RecordingEvent* cookEars = MakeEvent(cook, "cook", 5);
  ASSERT_TRUE(guardEars && cookEars);
  test::RecordingEvent::log.clear();
  vision.log.clear();
  const std::string add = "OnMessage" + std::to_string(charmsg::MSG_ADDITEMTOINVENTORY.Id());
  const std::string remove = "OnMessage" + std::to_string(charmsg::MSG_REMOVEITEMFROMINVENTORY.Id());

  EXPECT_EQ(item->SetHolder(Ref(guard), nullptr, true, true), 0u);
  EXPECT_EQ(test::RecordingEvent::log, (std::vector<std::string>{"guard:" + add}));
  EXPECT_EQ(vision.log, (std::vector<std::string>{"remove Wrench"}));
  EXPECT_FALSE(pickup->enabled);
  EXPECT_TRUE(std::find(gameData.world.begin(), gameData.world.end(), item) == gameData.world.end());

  test::RecordingEvent::log.clear();
  EXPECT_EQ(item->SetHolder(Ref(guard), nullptr, true, true), Ref(guard)) << "the same holder";
  EXPECT_TRUE(test::RecordingEvent::log.empty());

  EXPECT_EQ(item->SetHolder(Ref(cook), nullptr, true, true), Ref(guard));
  EXPECT_EQ(test::RecordingEvent::log, (std::vector<std::string>{"guard:" + remove, "cook:" + add}));

  // A holder that does not resolve leaves the item free.
  const ZGEOMREF gone = Ref(MakeChild("Ghost", root));
  ZGEOM::DeleteGeom(GetGeomFromRef(gone));
  vision.log.clear();
  item->SetHolder(gone, nullptr, false, true);
  EXPECT_EQ(item->GetHolderRef(), 0u);
  EXPECT_TRUE(pickup->enabled);
  EXPECT_EQ(vision.log, (std::vector<std::string>{"update Wrench"}));
  EXPECT_EQ(std::count(gameData.world.begin(), gameData.world.end(), item), 1);

  // A holder whose handler deletes the item ends the call there.
  cookEars->script = [&](test::RecordingEvent*, const std::string& op) {
    if (op == add) ZGEOM::DeleteGeom(GetGeomFromRef(Ref(item)));
  };
  const ZGEOMREF itemRef = Ref(item);
  item->SetHolder(Ref(cook), nullptr, true, true);
  EXPECT_EQ(GetGeomFromRef(itemRef), nullptr);
}

TEST_F(ZItemTest, PickupPriorityFollowsKindHandsAndSize) {
  struct Case {
    std::int32_t cls;
    ITEMHANDS hands;
    ITEMSIZE size;
    WEAPONTYPE type;
    int priority;
  } cases[] = {
      {ZItemTemplateWeapon::kClassConstant, IH_ONEHANDED, ITEMSIZE_SMALL, WT_RIFLE, 211},
      {ZItemTemplateWeapon::kClassConstant, IH_TWOHANDED, ITEMSIZE_LARGE, WT_PISTOL, 215},
      {ZItemTemplateAmmo::kClassConstant, IH_ONEHANDED, ITEMSIZE_SMALL, WT_PISTOL, 205},
      {ZItemTemplateAmmo::kClassConstant, IH_TWOHANDED, ITEMSIZE_SMALL, WT_PISTOL, 200},
      {ZItemTemplate::kClassConstant, IH_ONEHANDED, ITEMSIZE_SMALL, WT_PISTOL, 200},
      {ZItemTemplate::kClassConstant, IH_TWOHANDED, ITEMSIZE_LARGE, WT_PISTOL, 190},
      {ZItemTemplate::kClassConstant, IH_ONEHANDED, ITEMSIZE_LARGE, WT_PISTOL, 195},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "T" + std::to_string(n++);
    auto* templ = static_cast<ZItemTemplate*>(MakeGeomOf(c.cls, name.c_str()));
    ASSERT_TRUE(root->AddChild(templ->GetBaseGeom(), 0));
    templ->GetBaseGeom()->Disable();
    templ->m_CarryKind = c.hands;
    templ->m_ItemSize = c.size;
    if (c.cls == ZItemTemplateWeapon::kClassConstant) static_cast<ZItemTemplateWeapon*>(templ)->m_WeaponType = c.type;
    ZItem* item = Create(templ);
    FakeActions::Action* pickup = actions.Find(Ref(item), kItemActionPickup);
    ASSERT_NE(pickup, nullptr) << name;
    EXPECT_EQ(pickup->priority, c.priority) << name;
    EXPECT_EQ(item->GetPickupPriority(), c.priority) << name;
  }
}

// A template nobody can carry offers a pickup that is never switched on.
TEST_F(ZItemTest, UncarryableItemKeepsItsPickupOff) {
  auto* templ = MakeTemplate("Statue");
  ZItem* item = Create(templ);
  FakeActions::Action* pickup = actions.Find(Ref(item), kItemActionPickup);
  ASSERT_NE(pickup, nullptr);
  EXPECT_FALSE(pickup->enabled);
  item->SetActionEnabled(true);
  EXPECT_FALSE(pickup->enabled);
}

// A saved item keeps its lists; the schedules keep the time left of each entry.
TEST_F(ZItemTest, SavedItemKeepsItsListsAndTheTimeLeftOnItsSchedules) {
  auto* templ = MakeTemplate("Fuse");
  AddStateGeom(templ, "Base", IS_NORMAL);
  AddStateGeom(templ, "Burn", IS_ACTIVATE, [](ZItemState& s) {
    s.m_fDelay = 1.0f;
    s.m_fLifetime = 3.0f;
    s.m_bRemoveOnLeave = false;
  });
  ZItem* item = Create(templ);
  ASSERT_TRUE(item->SetState(IS_ACTIVATE));
  Advance(1.0f, item);
  ASSERT_NE(item->FindByPath("Burn"), nullptr);
  ASSERT_TRUE(item->SetState(IS_NORMAL));
  ASSERT_TRUE(item->SetState(IS_ACTIVATE));  // a second copy, due in 1 s; the first goes in 3 s
  ASSERT_EQ(item->PendingActivations(), 1);
  ASSERT_EQ(Children(item), "Burn;");
  const ZGEOMREF burn = Ref(item->FindByPath("Burn"));
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*item);

  // The restored item (in this scene its saved children come along).
  ZItem* copy = Create(templ);
  ASSERT_TRUE(test::LoadObjectState(*copy, saved));
  EXPECT_EQ(copy->PendingActivations(), 1);
  EXPECT_EQ(copy->PendingRemovals(), 1);
  EXPECT_EQ(copy->GetState(), IS_ACTIVATE);
  EXPECT_EQ(copy->GetTemplateRef(), Ref(templ));
  // The first copy's removal is 3 s away on the restored item too; the second copy comes
  // after 1 s.
  ASSERT_NE(GetGeomFromRef(burn), nullptr);
  Advance(0.9f, copy);
  EXPECT_EQ(copy->PendingActivations(), 1);
  Advance(0.2f, copy);
  EXPECT_EQ(copy->PendingActivations(), 0);
  EXPECT_EQ(copy->PendingRemovals(), 2);
  Advance(1.8f, copy);
  EXPECT_NE(GetGeomFromRef(burn), nullptr);
  Advance(0.2f, copy);
  EXPECT_EQ(GetGeomFromRef(burn), nullptr);
  EXPECT_EQ(copy->PendingRemovals(), 1);
}

TEST_F(ZItemTest, AmmunitionNeverTakesMoreRoundsThanItHolds) {
  auto* templ = MakeTemplate<ZItemTemplateAmmo>("Shells");
  auto* shells = static_cast<ZItemAmmo*>(Create(templ));
  shells->SetRounds(5);
  EXPECT_EQ(shells->AddRounds(3), 3u);
  EXPECT_EQ(shells->RemoveRounds(6), 6u);
  EXPECT_EQ(shells->RemoveRounds(4), 2u);
  EXPECT_EQ(shells->GetRounds(), 0u);
  EXPECT_FALSE(shells->AcceptsTemplate(MakeTemplate("Key")));
  EXPECT_TRUE(shells->AcceptsTemplate(templ));
  EXPECT_FALSE(shells->AcceptsTemplate(nullptr));
}

// An item without a template, or with one of another kind, stays out of the game.
TEST_F(ZItemTest, ItemWithoutAFittingTemplateIsDisabled) {
  auto* key = MakeTemplate("Key");
  ZGEOM* orphan = MakeGeomOf(ZItem::kClassConstant, "Orphan");
  ZGEOM* wrong = MakeGeomOf(ZItemWeapon::kClassConstant, "Wrong");
  ASSERT_TRUE(room->AddChild(orphan->GetBaseGeom(), 0));
  ASSERT_TRUE(room->AddChild(wrong->GetBaseGeom(), 0));
  static_cast<ZItem*>(wrong)->m_rTemplate = Ref(key);
  for (ZGEOM* g : {orphan, wrong}) {
    ASSERT_TRUE(g->RunInitStages());
    EXPECT_TRUE(g->GetBaseGeom()->GetFlags() & kGeomDisabled) << g->GetName();
  }
}

// The weapon test shows the current weapon template and makes the weapon again when the
// current template changes.
TEST_F(ZItemTest, WeaponTestShowsTheCurrentWeaponTemplate) {
  ZGROUP* rack = MakeGroup("Rack", root);
  for (const char* name : {"Pistol", "Rifle"}) {
    auto* templ = static_cast<ZItemTemplateWeapon*>(MakeGeomOf(ZItemTemplateWeapon::kClassConstant, name));
    ASSERT_TRUE(rack->AddChild(templ->GetBaseGeom(), 0));
    templ->GetBaseGeom()->Disable();
  }
  MakeChild("NotAWeapon", rack);
  ZGROUP* stand = MakeGroup("Stand", root);
  const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), "WeaponTest");
  ASSERT_NE(entry, nullptr);
  auto* test = static_cast<ZWeaponTest*>(stand->MakeAttachedEvent(*entry));
  ASSERT_NE(test, nullptr);
  test->m_rTemplates = Ref(rack);
  ZActionManager manager(false);
  ZActionManager* previousManager = g_pActionManager;
  g_pActionManager = &manager;
  ASSERT_EQ(StartEvent(test), test);
  g_pActionManager = previousManager;
  for (const char* action : {"MenuUp", "MenuDown", "Fire", "Reload", "Chamber"})
    EXPECT_NE(manager.FindAction(action), nullptr) << action << ": the binding script was taken";
  EXPECT_EQ(test->GetTemplateCount(), 2);
  auto* weapon = static_cast<ZItemWeapon*>(GetGeomFromRef(test->GetTestWeapon()));
  ASSERT_NE(weapon, nullptr);
  EXPECT_EQ(weapon->GetTemplateRef(), test->m_Templates[0]);
  EXPECT_FALSE(weapon->IsTriggerDown()) << "no ammunition: the trigger stays up";
  const ZGEOMREF first = Ref(weapon);
  test->OnFrameUpdate();
  EXPECT_EQ(test->GetTestWeapon(), first) << "same template: same weapon";
  test->SetCurrentIndex(1);
  test->OnFrameUpdate();
  EXPECT_EQ(GetGeomFromRef(first), nullptr);
  ASSERT_NE(GetGeomFromRef(test->GetTestWeapon()), nullptr);
  EXPECT_EQ(static_cast<ZItem*>(GetGeomFromRef(test->GetTestWeapon()))->GetTemplateRef(), test->m_Templates[1]);
  EXPECT_NE(test->m_Templates[0], test->m_Templates[1]);
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

void ExpectNearVec(const ZVec3& a, const ZVec3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

// The attach box is the template's "Ground*" child, else its "PosBox_Hand"; placing the item
// by it puts the box exactly on the target, and the hand offset undoes the box.
TEST_F(ZItemTest, AttachBoxPlacesTheItemAndGivesTheHandOffset) {
  auto* templ = MakeTemplate("Torch");
  test::TestGeom* hand = MakeChild("PosBox_Hand", templ);
  ZMat3 boxRotation;
  ZMat3::SetAxisAngle(boxRotation, 1.5707964f, ZVec3{0, 1, 0});
  hand->SetMatrixAndPosition(boxRotation, ZVec3{0, 5, 2});
  ZItem* item = Create(templ);
  EXPECT_EQ(item->GetAttachBox(), hand);

  ZMat3 target;
  ZMat3::SetAxisAngle(target, 0.7f, ZVec3{0, 0, 1});
  const ZVec3 spot{10, 20, 30};
  item->PlaceByAttachBox(target, spot);
  // The box carried through the item's transform lands on the target.
  ZMat3 itemRotation, boxWorld;
  ZVec3 itemPosition, boxPosition;
  item->GetBaseGeom()->GetTransform(itemRotation, itemPosition);
  ZMat3::MulRotateVec(boxWorld, boxRotation, itemRotation);
  ZMat3::RotateVec(boxPosition, ZVec3{0, 5, 2}, itemRotation);
  boxPosition = {boxPosition.x + itemPosition.x, boxPosition.y + itemPosition.y, boxPosition.z + itemPosition.z};
  ExpectNearVec(boxPosition, spot, "position");
  ExpectNearVec(boxWorld.row0, target.row0, "forward");
  ExpectNearVec(boxWorld.row1, target.row1, "up");

  // For the hand bones 31 and 32 the offset is the box's inverse: offset after box = identity.
  ZMat3 offset, composed;
  ZVec3 offsetPosition, composedPosition;
  item->GetHandAttachOffset(offset, offsetPosition, 31);
  ZMat3::MulRotateVec(composed, offset, boxRotation);
  ZMat3::RotateVec(composedPosition, offsetPosition, boxRotation);
  composedPosition = {composedPosition.x, composedPosition.y + 5, composedPosition.z + 2};
  ExpectNearVec(composed.row0, ZVec3{0, 0, 1}, "identity forward");
  ExpectNearVec(composedPosition, ZVec3{0, 0, 0}, "identity position");
  // Any other bone turns it: forward (0,1,0), up (1,0,0).
  item->GetHandAttachOffset(offset, offsetPosition, 25);
  ZMat3 turned;
  ZMat3::MulRotateVec(turned, boxRotation, offset);
  ExpectNearVec(turned.row0, ZVec3{0, 1, 0}, "turned forward");
  ExpectNearVec(turned.row1, ZVec3{1, 0, 0}, "turned up");

  // A "Ground" child wins over the hand box.
  test::TestGeom* ground = MakeChild("GroundPose", templ);
  ZItem* second = Create(templ);
  EXPECT_EQ(second->GetAttachBox(), ground);
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// A moving seeable item refreshes its vision entry at most every half second; deleting it
// takes it out of the vision system.
TEST_F(ZItemTest, MovingSeeableItemRefreshesItsVisionEntryEveryHalfSecond) {
  auto* templ = MakeTemplate("Ball");
  AddStateGeom(templ, "Mesh", IS_NORMAL);
  ZItem* item = templ->CreateItem(room, kItemCreateTag, true, true);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->IsInVision());
  vision.log.clear();
  item->OnFrameUpdate();
  EXPECT_FALSE(item->HasEvents()) << "nothing pending: no frame updates";
  item->MarkSeeableMoving();
  EXPECT_TRUE(item->HasEvents()) << "the refresh needs frames";
  Advance(0.3f, item);
  EXPECT_TRUE(vision.log.empty());
  EXPECT_TRUE(item->HasEvents());
  Advance(0.3f, item);
  EXPECT_EQ(vision.log, (std::vector<std::string>{"update Ball"}));
  EXPECT_FALSE(item->HasEvents());
  Advance(0.6f, item);
  EXPECT_EQ(vision.log.size(), 1u) << "not moving any more";
  item->UpdateSeeable();
  EXPECT_EQ(vision.log.size(), 2u);
  item->SetSeeable(false);
  EXPECT_EQ(vision.log.back(), "remove Ball");
  item->MarkSeeableMoving();
  Advance(1.0f, item);
  EXPECT_EQ(vision.log.size(), 3u) << "an unseeable item is not refreshed";
  item->SetSeeable(true);
  vision.log.clear();
  item->Delete();
  EXPECT_EQ(vision.log, (std::vector<std::string>{"remove Ball"}));
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// The prompt pattern is level data: only its first "%s" is filled in, and a long text is cut.
TEST(ZItemPickupTextTest, PatternIsFilledOnceAndCut) {
  struct Case {
    const char* pattern;
    const char* expected;
  } cases[] = {
    {"Pick up %s", "Pick up Wrench"},
    {"%s %s %d %n", "Wrench %s %d %n"},
    {"Take", "Take"},
    {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ZItem::FormatPickupText(c.pattern, "Wrench", "T"), c.expected) << c.pattern;
  const std::string longName(300, 'x');
  const std::string cut = ZItem::FormatPickupText("Pick up %s", longName.c_str(), "T");
  EXPECT_EQ(cut.size(), ZItem::kMaxActionText);
  EXPECT_EQ(cut.substr(0, 8), "Pick up ");
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// Without a stand-in, an item's pickup is an object action on its geom: AT_PICKUP with the
// priority as its value, off until the item is free, off again while held.
TEST_F(ZItemTest, PickupIsAnObjectActionOnTheItem) {
  SetItemActions(nullptr);
  auto* templ = MakeTemplate<ZItemTemplateWeapon>("Shotgun");
  templ->m_CarryKind = IH_TWOHANDED;
  templ->m_WeaponType = WT_SHOTGUN;
  ZItem* item = Create(templ);
  auto* action = static_cast<ZAction*>(item->GetEventByName("Action"));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(item->FindAction(kItemActionPickup), action);
  EXPECT_EQ(action->m_eType, AT_PICKUP);
  EXPECT_EQ(action->m_iValue, 209u);
  EXPECT_STREQ(action->GetText(), "Shotgun") << "no level texts: the template's name";
  EXPECT_TRUE(action->IsEnabled()) << "free";
  test::TestGeom* guard = MakeChild("Guard", root);
  item->SetHolder(Ref(guard), nullptr, false, false);
  EXPECT_FALSE(action->IsEnabled()) << "held";
  item->SetHolder(0, nullptr, false, false);
  EXPECT_TRUE(action->IsEnabled());
  // Set up again (a renamed template), the same action takes the new text.
  item->SetupPickupAction();
  EXPECT_EQ(static_cast<ZAction*>(item->GetEventByName("Action")), action);
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// A camera a state makes joins the level's active camera list ("Camera_Add" with its
// reference); an overlay camera does not.
TEST_F(ZItemTest, StateCameraJoinsTheActiveCameraList) {
  test::TestGeom* list = MakeChild("Cameras", root);
  ASSERT_NE(MakeEvent(list, "list", 5), nullptr);
  const ZGEOMREF listRef = Ref(list);
  scene->SetLevelIntLookup([listRef](const char* name, std::int32_t& value) {
    if (std::string(name) != "rActiveCameraList") return false;
    value = std::int32_t(listRef);
    return true;
  });
  const std::string cameraAdd =
      "list:OnMessage" + std::to_string(messages.names.Register("Camera_Add"));
  for (const char* name : {"Scope", "ScopeOverlay"}) {
    auto* templ = MakeTemplate("Binoculars");
    ZGEOM* camera = MakeGeomOf(geomclass::ZCAMERA.classConstant, name);
    ASSERT_TRUE(templ->AddChild(camera->GetBaseGeom(), 0));
    const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), "ItemState");
    auto* event = static_cast<ZItemState*>(camera->MakeAttachedEvent(*entry));
    ASSERT_NE(event, nullptr);
    event->m_States = IS_NORMAL;
    StartEvent(event);
    test::RecordingEvent::log.clear();
    ZItem* rifle = Create(templ);
    ZGEOM* copy = rifle->FindByPath(name);
    ASSERT_NE(copy, nullptr) << name;
    ASSERT_TRUE(copy->IsKindOf<ZCAMERA>());
    const bool overlay = std::string(name) == "ScopeOverlay";
    EXPECT_EQ(std::count(test::RecordingEvent::log.begin(), test::RecordingEvent::log.end(), cameraAdd),
              overlay ? 0 : 1)
        << name;
  }
  scene->SetLevelIntLookup({});
}

class ZItemPoolTest : public ZItemTest {
 protected:
  ZItemPoolTest() : ZItemTest(PoolSizes()) {}
  // Each item and its one copy take a record; each item an update event and its copy's events.
  static test::SceneSizes PoolSizes() {
    test::SceneSizes sizes = Sizes(2 * ZItem::kMaxItems + 64, 0x200000);
    sizes.eventBase = 0x40000;
    return sizes;
  }
};

// The item pool serves kMaxItems items: a template makes no more (null, logged) and an item
// the level holds past it is disabled and keeps no copies; once an item goes there is room.
TEST_F(ZItemPoolTest, ItemsPastThePoolAreRefused) {
  auto* templ = MakeTemplate("Coin");
  AddStateGeom(templ, "Shine", IS_NORMAL);
  std::vector<ZItem*> made;
  while (ZItem::GetItemCount() < ZItem::kMaxItems) {
    ZItem* coin = templ->CreateItem(room, kItemCreateTag, false, false);
    ASSERT_NE(coin, nullptr) << ZItem::GetItemCount();
    made.push_back(coin);
  }
  EXPECT_EQ(templ->CreateItem(room, kItemCreateTag, false, false), nullptr);

  auto* loaded = static_cast<ZItem*>(MakeGeomOf(ZItem::kClassConstant, "LoadedCoin"));
  ASSERT_TRUE(room->AddChild(loaded->GetBaseGeom(), 0));
  loaded->m_rTemplate = Ref(templ);
  EXPECT_TRUE(loaded->IsPoolRefused());
  loaded->RunInitStages();
  EXPECT_TRUE(loaded->GetBaseGeom()->GetFlags() & kGeomDisabled);
  EXPECT_EQ(loaded->StateGeoms().GetCount(), 0);
  loaded->ScheduleEvent(Ref(templ), 1.0f);
  EXPECT_EQ(loaded->PendingRemovals(), 0);
  EXPECT_EQ(ZItem::GetItemCount(), ZItem::kMaxItems) << "the refused item holds no place";

  ZGEOM::DeleteGeom(made.back());
  made.pop_back();
  ZItem* again = templ->CreateItem(room, kItemCreateTag, false, false);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->StateGeoms().GetCount(), 1) << "a served item gets its copy";
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// Level scripts give items to holders, take them back and change their states through the
// natives; a geom that is no item gets the neutral answers, and a state no item has changes
// nothing.
TEST_F(ZItemTest, ScriptNativesHandItemsAndChangeTheirStates) {
  auto* hall = static_cast<ZGROUP*>(MakeGeomOf(geomclass::ZROOM.classConstant, "Hall"));
  ASSERT_TRUE(root->AddChild(hall->GetBaseGeom(), 0));
  test::TestGeom* guard = MakeChild("Guard", hall);
  auto* templ = MakeTemplate("Torch");
  ZItem* torch = Create(templ);
  torch->SetPosition(ZVec3{3, 4, 5});
  const ZGEOMREF torchRef = Ref(torch), guardRef = Ref(guard);

  EXPECT_TRUE(scriptnatives::ItemSetHolder(guardRef, torchRef));
  EXPECT_EQ(scriptnatives::ItemGetHolder(torchRef), guardRef);
  EXPECT_EQ(torch->GetBaseGeom()->GetParentGroup(), hall) << "beside its holder";
  hall->SetPosition(ZVec3{100, 0, 0});
  ZVec3 before;
  torch->GetWorldPosition(before);
  EXPECT_TRUE(scriptnatives::ItemSetHolder(0, torchRef));
  EXPECT_EQ(scriptnatives::ItemGetHolder(torchRef), 0u);
  EXPECT_EQ(torch->GetBaseGeom()->GetParentGroup(), hall) << "let go in the holder's room";
  ZVec3 after;
  torch->GetWorldPosition(after);
  EXPECT_FLOAT_EQ(after.x, before.x) << "where it was";

  EXPECT_FALSE(scriptnatives::ItemSetHolder(guardRef, guardRef)) << "no item";
  EXPECT_EQ(scriptnatives::ItemGetState(guardRef), 0);
  EXPECT_EQ(scriptnatives::ItemGetState(torchRef), IS_NORMAL);
  scriptnatives::ItemSetState(torchRef, IS_HIDE);
  EXPECT_TRUE(torch->GetBaseGeom()->GetFlags() & kGeomDisabled);
  scriptnatives::ItemSetState(torchRef, IS_SHOW | IS_HIDE);
  EXPECT_TRUE(torch->GetBaseGeom()->GetFlags() & kGeomDisabled) << "two states at once: nothing";

  auto* rifle = Create(MakeTemplate<ZItemTemplateWeapon>("Rifle"));
  const ZGEOMREF rifleRef = Ref(rifle);
  for (std::int32_t state : {std::int32_t(IS_ACTIVATE2), std::int32_t(IS_LASTITEM), 0, 0x100, -1}) {
    scriptnatives::ItemSetState(rifleRef, state);
    EXPECT_EQ(scriptnatives::ItemGetState(rifleRef), IS_NORMAL) << state;
  }
  scriptnatives::ItemSetState(rifleRef, IS_EXTRA1);
  EXPECT_TRUE(static_cast<ZItemWeapon*>(rifle)->IsReloading());
}

}  // namespace
}  // namespace vq
