// The script natives over hands, items and containers, through the character framework's item
// hooks: what each does to a real character, item or container, and that every one of them
// answers its neutral result for a stale ref, ref 0 and a geom of the wrong class.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/geomsextend/items/ZItemLinks.h"
#include "engine/geomsextend/items/ZItemScriptHooks.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/geomsextend/items/ZItemTemplateContainer.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "tests/engine/geomsextend/hands/HandsTestScene.h"

namespace vq {
namespace {

using namespace scriptnatives;

// Stands in for the physics rigid body a dropped item gets: records the messages it is sent,
// the material and the velocity record. Registered in this test executable only, so that no
// other test's item gets one.
class TestRigidBody : public CBaseEvent<ZGEOM> {
 public:
  // The records are static because a test reads them without holding the rigid body object, which
  // the drop puts on the item. They outlive an object and a test, so the log has to be cleared
  // before each use; material and velocity keep the last value received.
  static std::vector<std::pair<std::uint16_t, std::uint32_t>> log;
  static std::int32_t material;
  static ZDropVelocityRecord velocity;
  int OnMessage(std::uint16_t message, std::uint32_t data) override {
    log.emplace_back(message, data);
    // Both payload types are tried on every message, and a null answer leaves the stored value as
    // it was. One handler can therefore take messages with different payloads without looking at
    // the message id.
    if (const std::int32_t* m = ZMessagePayload<std::int32_t>::Resolve(data)) material = *m;
    if (const ZDropVelocityRecord* v = ZMessagePayload<ZDropVelocityRecord>::Resolve(data)) velocity = *v;
    return 0;
  }
};
std::vector<std::pair<std::uint16_t, std::uint32_t>> TestRigidBody::log;
std::int32_t TestRigidBody::material = 0;
ZDropVelocityRecord TestRigidBody::velocity;

// The third argument is the name under which the drop test later looks the event up on the item.
VQ_ROUTINE_CLASS(TestRigidBody, ZGEOM, QRigidBody, 0x7E51, 0x20);

class HandsNativesTest : public test::HandsTest {
 protected:
  // The scene and Id() share one message registry, so the ids in the log can be compared with ids
  // looked up by name. The log is static and may still hold messages from an earlier test, hence
  // the clear.
  HandsNativesTest() {
    scene->SetMessageRegistry(&messages.names);
    scene->SetEventStage(5);
    TestRigidBody::log.clear();
    hands = MakeHands();
  }
  // The item's template knows the states normal, hide and show.
  ZItem* WithStates(ZItem* item) {
    ZItemTemplate* templ = item->GetTemplate();
    // The three masks are joined, so a single geom serves all three states. The change is made to
    // the template, not to the item, so it reaches whatever else uses that template.
    templ->SetStateGeomForMask(MakeChild("States", templ), IS_NORMAL | IS_HIDE | IS_SHOW);
    return item;
  }
  // Comparing against the log relies on a name getting the same id each time it is registered.
  std::uint16_t Id(const char* name) { return messages.names.Register(name); }
  static ZVec3 WorldPosition(ZGEOM* geom) {
    ZVec3 v;
    geom->GetWorldPosition(v);
    return v;
  }
  std::uint32_t R(const ZGEOM* geom) { return GetRefFromGeom(geom); }

  test::TestHands* hands;
};

TEST_F(HandsNativesTest, TakeIntoAHandAndReleaseIt) {
  // Each pass picks the four natives of one hand through function pointers; `other` is
  // deliberately the release of the opposite hand. A pass ends with its hand empty, so the second
  // one starts from a character that holds nothing.
  for (const bool left : {false, true}) {
    SCOPED_TRACE(left ? "left" : "right");
    ZItem* item = MakeItem(left ? "Apple" : "Pear", IH_ONEHANDED, ITEMSIZE_SMALL);
    const auto take = left ? &HandsTakeInLeftHand : &HandsTakeInRightHand;
    const auto release = left ? &HandsReleaseLeftItem : &HandsReleaseRightItem;
    const auto other = left ? &HandsReleaseRightItem : &HandsReleaseLeftItem;
    const auto get = left ? &HandsGetLeftItem : &HandsGetRightItem;

    // Taking requires that the character already holds the item as its holder. Nobody does yet, so
    // the call must fail and leave the hand empty.
    EXPECT_FALSE(take(R(hands), R(item))) << "held by nobody";
    EXPECT_EQ(get(R(hands)), 0u);
    // The holder comes first and the item second. This is an ASSERT because every later step of
    // the pass depends on it.
    ASSERT_TRUE(ItemSetHolder(R(hands), R(item)));
    // The item is hidden and disabled beforehand so that the flag check below proves that taking
    // it in hand clears both.
    item->SetHidden(true);
    item->Disable();
    EXPECT_TRUE(take(R(hands), R(item)));
    EXPECT_EQ(get(R(hands)), R(item));
    EXPECT_EQ(item->GetBaseGeom()->GetFlags() & (kGeomHidden | kGeomDisabled), 0u) << "shown and enabled";
    // The successful release on the next line also shows that this refused one left the item in
    // its hand.
    EXPECT_FALSE(other(R(hands), R(item))) << "the other hand does not hold it";
    EXPECT_TRUE(release(R(hands), R(item)));
    EXPECT_EQ(get(R(hands)), 0u);
    EXPECT_FALSE(release(R(hands), R(item))) << "an empty hand";
  }
  // Held by the character's parent group counts as held by the character.
  ZItem* cup = MakeItem("Cup", IH_ONEHANDED, ITEMSIZE_SMALL);
  // The holder is set directly on the item with the ref of the character's parent group, not that
  // of the character, so the take below succeeds only if the group is accepted too.
  cup->SetHolder(R(hands->GetBaseGeom()->GetParentGroup()), nullptr, false, false);
  EXPECT_TRUE(HandsTakeInRightHand(R(hands), R(cup)));
}

TEST_F(HandsNativesTest, DroppingAnEmptyHandChangesNothing) {
  // The left hand is filled so that a drop from the empty right hand would be noticed if it fell
  // back on the other hand's item.
  ZItem* left = MakeItem("Lamp", IH_ONEHANDED, ITEMSIZE_SMALL);
  hands->AttachToLeftHand(R(left));
  for (const auto drop : {&HandsDropRightItem, &HandsDropRightItemImpact}) EXPECT_EQ(drop(R(hands)), 0u);
  EXPECT_EQ(HandsGetLeftItem(R(hands)), R(left));
  EXPECT_EQ(left->GetHolderRef(), R(hands));
  EXPECT_TRUE(TestRigidBody::log.empty());
  // DropHandItem reports failure both for an item that is in neither hand and for a null
  // character, where the second call passes an item that is really held.
  EXPECT_FALSE(DropHandItem(hands, MakeItem("Loose", IH_ONEHANDED, ITEMSIZE_SMALL), false)) << "in neither hand";
  EXPECT_FALSE(DropHandItem(nullptr, left, false));
  // The conversions check the class: a ref to an existing geom of another class gives null, just
  // as ref 0 does.
  EXPECT_EQ(RefToZLNKWHANDS(R(hands)), hands);
  EXPECT_EQ(RefToZLNKWHANDS(R(left)), nullptr);
  EXPECT_EQ(RefToZItem(R(left)), left);
  EXPECT_EQ(RefToZItem(R(hands)), nullptr);
  EXPECT_EQ(RefToZItem(0), nullptr);
  // Asked again after the refused DropHandItem calls, to show that those too left the lamp in the
  // hand.
  EXPECT_EQ(HandsGetLeftItem(R(hands)), R(left));
}

TEST_F(HandsNativesTest, ADroppedItemFallsAsARigidBody) {
  struct Case {
    bool left;
    bool impactFlag;
    bool templateImpactEvents;
    // Over these rows the impact message is expected when the impact variant is called or when the
    // template's m_bImpactEvents is false. Row one has neither and expects none, row two has the
    // variant, and row three has the false template flag.
    bool impactSent;
  } cases[] = {{false, false, true, false}, {true, true, true, true}, {false, false, false, true}};
  // The last frame lasted half a second: gravity takes the item 4.9 x 0.25 down in it.
  ZSysInterface sys(nullptr);
  // The two times are 512 apart, which is the half second, so 1024 units make one second. Squared,
  // 0.5 gives 0.25, and 4.9 x 0.25 is a fall of 1.225.
  sys.Timer().m_lPrevFrameTime = 1024;
  sys.Timer().m_lFrameTime = 1536;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + std::to_string(c.impactFlag) + std::to_string(c.templateImpactEvents));
    // Each case compares the complete list of messages, so those of the previous case must go
    // first.
    TestRigidBody::log.clear();
    ZItem* item = MakeItem("Bottle", IH_ONEHANDED, ITEMSIZE_SMALL, ZVec3{5, 6, 7});
    // The value differs from the initial 0 of TestRigidBody::material, so the first case can tell
    // a delivered material from none.
    item->GetTemplate()->m_lPhysicsMaterial = 9;
    item->GetTemplate()->m_bImpactEvents = c.templateImpactEvents;
    c.left ? hands->AttachToLeftHand(R(item)) : hands->AttachToRightHand(R(item));
    // Read after attaching and before dropping: the item must stay where the hand had it, which
    // need not be the {5, 6, 7} it was made at.
    const ZVec3 before = WorldPosition(item);
    const std::uint32_t dropped = c.left ? (c.impactFlag ? HandsDropLeftItemImpact(R(hands)) : HandsDropLeftItem(R(hands)))
                               : (c.impactFlag ? HandsDropRightItemImpact(R(hands)) : HandsDropRightItem(R(hands)));
    EXPECT_EQ(dropped, R(item));
    EXPECT_EQ(c.left ? HandsGetLeftItem(R(hands)) : HandsGetRightItem(R(hands)), 0u);
    EXPECT_EQ(item->GetHolderRef(), 0u);
    // The drop itself does not move the item. The distance fallen in the last frame appears only
    // in the `fallen` field of the velocity record checked further down.
    const ZVec3 after = WorldPosition(item);
    EXPECT_NEAR(after.x, before.x, 1e-3f);
    EXPECT_NEAR(after.y, before.y, 1e-3f);
    EXPECT_NEAR(after.z, before.z, 1e-3f);
    // The event is there only if the drop attached a rigid body; without it the message checks
    // that follow would have nothing to look at.
    ASSERT_NE(item->GetEventByName("QRigidBody"), nullptr);

    std::vector<std::uint16_t> sent;
    for (const auto& m : TestRigidBody::log) sent.push_back(m.first);
    // The whole sequence is compared, so a missing, extra or swapped message fails: material
    // first, then the optional impact message, then the velocity, and Activate last.
    std::vector<std::uint16_t> expected = {Id("SetMaterial")};
    if (c.impactSent) expected.push_back(Id("SendImpactEvent"));
    expected.push_back(Id("SetVelocity"));
    expected.push_back(Id("Activate"));
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(TestRigidBody::material, 9) << "the template's material";
    EXPECT_NEAR(TestRigidBody::velocity.position.x, before.x, 1e-3f);
    EXPECT_NEAR(TestRigidBody::velocity.position.z, before.z, 1e-3f);
    EXPECT_NEAR(TestRigidBody::velocity.rotationCopy.row0.z, TestRigidBody::velocity.rotation.row0.z, 1e-6f);
    // Only the height changes: `fallen` lies 1.225 below the record's own position, while x stays
    // equal to it.
    EXPECT_NEAR(TestRigidBody::velocity.fallen.y, TestRigidBody::velocity.position.y - 4.9f * 0.25f, 1e-4f);
    EXPECT_NEAR(TestRigidBody::velocity.fallen.x, TestRigidBody::velocity.position.x, 1e-6f);
  }
}

TEST_F(HandsNativesTest, PlacingAnItemPutsItFacingTheCharacter) {
  ZItem* item = WithStates(MakeItem("Book", IH_ONEHANDED, ITEMSIZE_SMALL));
  hands->AttachToRightHand(R(item));
  // The item is put in the show state first, so that finding IS_NORMAL after the placement proves
  // that placing it changed the state.
  ASSERT_TRUE(item->SetState(IS_SHOW));
  ASSERT_EQ(item->GetState(), IS_SHOW);
  // Only the right hand is full. The left call must return 0 without touching that item, which the
  // next line confirms by still placing it.
  EXPECT_EQ(HandsPlaceLeftItem(R(hands), 1, 2, 3), 0u) << "an empty hand";
  EXPECT_EQ(HandsPlaceRightItem(R(hands), 10, 0, 20), R(item));
  EXPECT_EQ(HandsGetRightItem(R(hands)), 0u);
  EXPECT_EQ(item->GetHolderRef(), 0u);
  EXPECT_EQ(item->GetState(), IS_NORMAL);
  ZMat3 rotation, own;
  ZVec3 position, where;
  item->GetWorldTransform(rotation, position);
  hands->GetBaseGeom()->GetWorldTransform(own, where);
  EXPECT_NEAR(position.x, 10.0f, 1e-3f);
  EXPECT_NEAR(position.z, 20.0f, 1e-3f);
  // The item's first row is the character's with x and z negated, a half turn about the vertical
  // axis. A character whose row is (1, 0, 0) gives an item with (-1, 0, 0).
  EXPECT_NEAR(rotation.row0.x, -own.row0.x, 1e-4f);
  EXPECT_NEAR(rotation.row0.z, -own.row0.z, 1e-4f);
}

// The object actions' side: every item has one pickup action, whose switching is recorded.
class PickupSwitches final : public IItemActions {
 public:
  // The event is borrowed, not owned, and must outlive this object.
  explicit PickupSwitches(ZEventBase* pickup) : m_pPickup(pickup) {}
  // The same event is returned whatever geom is asked about, and null for any kind but pickup.
  ZEventBase* FindAction(ZGEOM&, int kind) override { return kind == kItemActionPickup ? m_pPickup : nullptr; }
  ZEventBase* AddAction(ZGEOM&, int, const char*, int) override { return nullptr; }
  void SetText(ZEventBase*, const char*) override {}
  void SetKind(ZEventBase*, int, int) override {}
  // Only the on or off value is kept, in call order; which event was switched is not recorded.
  void SetEnabled(ZEventBase*, bool on) override { switches.push_back(on); }
  std::vector<bool> switches;

 private:
  ZEventBase* m_pPickup;
};

TEST_F(HandsNativesTest, PuttingDownLetsGoAndPlacesInOrder) {
  ZItem* item = WithStates(MakeItem("Knife", IH_ONEHANDED, ITEMSIZE_SMALL));
  PickupSwitches actions(MakeEvent(item, "pickup"));
  // The previous actions are kept to be put back at the end. `actions` is a local of this test, so
  // leaving it installed would leave a pointer to a dead object for whatever runs next.
  IItemActions* previous = SetItemActions(&actions);
  hands->AttachToLeftHand(R(item));
  ASSERT_TRUE(item->SetState(IS_SHOW));
  ASSERT_EQ(item->GetState(), IS_SHOW);
  actions.switches.clear();  // what taking it in hand switched
  ItemSetActionEnabled(R(item), false);
  ItemSetActionEnabled(R(hands), true);  // no item
  // Exactly one entry is expected: the call on the item is recorded, the one on the character is
  // not.
  EXPECT_EQ(actions.switches, std::vector<bool>{false});
  ItemPutDown(R(item), 30, 0, 40);
  // Entry 0 is the false from ItemSetActionEnabled above, so entry 1 is the first switch that
  // ItemPutDown makes. The size is asserted first because indexing past the end would be
  // undefined.
  ASSERT_GE(actions.switches.size(), 2u);
  EXPECT_TRUE(actions.switches[1]) << "the pickup is on again before anything else switches it";
  EXPECT_TRUE(actions.switches.back());
  SetItemActions(previous);
  EXPECT_EQ(HandsGetLeftItem(R(hands)), 0u);
  EXPECT_EQ(item->GetHolderRef(), 0u);
  EXPECT_EQ(item->GetState(), IS_NORMAL);
  const ZVec3 at = WorldPosition(item);
  EXPECT_NEAR(at.x, 30.0f, 1e-3f);
  EXPECT_NEAR(at.z, 40.0f, 1e-3f);
  ItemPutDown(R(hands), 1, 1, 1);  // a character is no item: nothing moves
  // The character is still at x 0; a call that had worked on it would have put it at 1.
  EXPECT_NEAR(WorldPosition(hands).x, 0.0f, 1e-3f);
}

TEST_F(HandsNativesTest, ContainersFindTheirContents) {
  auto* box = static_cast<ZItemContainer*>(MakeContainer("Crate"));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(IsContainer(R(box)));
  EXPECT_TRUE(ContainerIsEmpty(R(box)));
  // Contents as a level's data gives them (an insertion waits for the item's attach box).
  const auto put = [&](ZItem* item) {
    // The contents table may not exist yet, so it is made for the first item. Adding to it
    // directly bypasses ContainerInsert, which only leaves an item pending, as the end of this
    // test shows.
    if (!box->m_pContents) box->m_pContents = std::make_unique<REFTAB>(32, 0);
    box->m_pContents->Add(RefWord(R(item)));
  };
  ZItem* wire = ItemOfTemplate(ZItemTemplateWeapon::kClassConstant, "CC_FiberWire_01");
  ZItem* bomb = ItemOfTemplate(ZItemTemplateWeapon::kClassConstant, "Equip_BombRemote_01");
  ZItem* note = ItemOfTemplate(ZItemTemplate::kClassConstant, "Note");
  put(note);
  // A container that has only the note is not empty but has no weapon, so the answer depends on
  // the kind of the contents.
  EXPECT_FALSE(ContainerHasWeapon(R(box)));
  put(wire);
  EXPECT_TRUE(ContainerHasWeapon(R(box)));
  put(bomb);
  EXPECT_FALSE(ContainerIsEmpty(R(box)));
  EXPECT_TRUE(ContainerContains(R(box), R(wire)));
  // Both items have weapon templates, so ContainerHasWeapon is true here while this stricter query
  // is still false. The pistol added next is what turns it true.
  EXPECT_FALSE(ContainerHasRealWeapon(R(box))) << "a fibre wire and a remote bomb";
  ZItem* pistol = ItemOfTemplate(ZItemTemplateWeapon::kClassConstant, "Pistol_01");
  put(pistol);
  EXPECT_TRUE(ContainerHasRealWeapon(R(box)));

  EXPECT_EQ(ContainerFindByTemplateName(R(box), "NOTE"), R(note)) << "case-blind";
  EXPECT_EQ(ContainerFindByTemplateName(R(box), "equip_bombremote_01"), R(bomb));
  EXPECT_EQ(ContainerFindByTemplateName(R(box), "Letter"), 0u);
  // Every item so far has a named template, so the placeholder matches nothing. Once an item whose
  // template name is null is added, the same text in lower case finds it.
  EXPECT_EQ(ContainerFindByTemplateName(R(box), "<NONAME>"), 0u);
  ZItem* unnamed = ItemOfTemplate(ZItemTemplate::kClassConstant, nullptr);
  put(unnamed);
  EXPECT_EQ(ContainerFindByTemplateName(R(box), "<noname>"), R(unnamed));

  // The item comes first and the container second, the reverse of ContainerContains. With the
  // pistol gone the real weapon answer falls back to false, so it follows the current contents.
  ContainerRemove(R(pistol), R(box));
  EXPECT_FALSE(ContainerContains(R(box), R(pistol)));
  EXPECT_FALSE(ContainerHasRealWeapon(R(box)));
  ContainerRemove(R(note), R(hands));  // not a container
  EXPECT_TRUE(ContainerContains(R(box), R(note)));

  // An insertion the container's template accepts waits for the item's attach box.
  ZItem* coin = MakeItem("Coin", IH_ONEHANDED, ITEMSIZE_SMALL);
  // The coin's template is accepted before both insertions, so the first one can fail only because
  // the character is not a container.
  static_cast<ZItemTemplateContainer*>(box->GetTemplate())->m_pAccepted->Add(RefWord(coin->GetTemplateRef()));
  ContainerInsert(R(coin), R(hands));  // not a container
  EXPECT_EQ(box->GetPendingCount(), 0);
  ContainerInsert(R(coin), R(box));
  EXPECT_EQ(box->GetPendingCount(), 1);
}

TEST_F(HandsNativesTest, ItemQueriesAndSettings) {
  // The type name is matched by case: "Item_Cigar_01" counts and "item_cigar_01" does not, unlike
  // the template lookup in a container.
  const struct {
    const char* type;
    bool smoke;
  } smokes[] = {{"Item_CigaretteLit_01", true}, {"Item_Cigarette_01", true}, {"Item_Cigar_01", true},
                {"Item_CigarUnLit_01", true},   {"Item_Lighter_01", false},  {"item_cigar_01", false}};
  for (const auto& s : smokes)
    EXPECT_EQ(ItemIsCigarOrCigarette(R(ItemOfTemplate(ZItemTemplate::kClassConstant, s.type))), s.smoke) << s.type;
  for (std::int32_t other : {ZItemTemplateWeapon::kClassConstant, ZItemTemplateAmmo::kClassConstant,
                             ZItemTemplateContainer::kClassConstant}) {
    EXPECT_FALSE(ItemIsCigarOrCigarette(R(ItemOfTemplate(other, "Item_Cigar_01"))))
        << "only plain item templates have that item type: " << other;
  }

  ZItem* item = WithStates(MakeItem("Vase", IH_ONEHANDED, ITEMSIZE_SMALL));
  EXPECT_TRUE(ItemHasTemplate(R(item), item->GetTemplateRef()));
  // The item's own ref is not its template's ref, so it must not match.
  EXPECT_FALSE(ItemHasTemplate(R(item), R(item)));
  EXPECT_EQ(ItemGetParentGroup(R(item)), R(root));
  EXPECT_TRUE(ItemIsVisible(R(item)));
  EXPECT_FALSE(ItemIsHidden(R(item)));
  item->SetHidden(true);
  item->Disable();
  EXPECT_TRUE(ItemIsHidden(R(item)));
  EXPECT_FALSE(ItemIsVisible(R(item)));
  EXPECT_TRUE(ItemSetSeeable(R(item), true));
  EXPECT_TRUE(item->IsSeeable());
  ItemSetState2(R(item));
  EXPECT_EQ(item->GetState(), IS_HIDE);
  // Only the final state can be seen here: starting from IS_HIDE, the item ends in IS_NORMAL.
  ItemSetState4Then1(R(item));
  EXPECT_EQ(item->GetState(), IS_NORMAL);
  // The arguments are the new holder, the new parent group and the item, and the next two checks
  // read back the first two separately.
  EXPECT_TRUE(ItemSetHolderFull(R(hands), R(hero), R(item)));
  EXPECT_EQ(item->GetHolderRef(), R(hands));
  EXPECT_EQ(item->GetBaseGeom()->GetParentGroup(), hero);
  EXPECT_EQ(ItemFindAttachBoxAnimation(R(item), "/Turn/Left_90_Quick"), -1) << "no attach box";
  item->SetAttachBox(R(MakeChild("Handle", root)));
  EXPECT_EQ(ItemFindAttachBoxAnimation(R(item), "/Turn/Left_90_Quick"), -1) << "an attach box that is no linked object";
  // A linked object as the attach box: its animation ids.
  const std::int32_t turn = AnimFind(R(hands), "/Turn/Left_90_Quick");
  // The id must be a real one, or the -1 that means "not found" could pass for a match below.
  ASSERT_GE(turn, 0);
  // The character serves as attach box because it is a linked object with known animations; the
  // lookup must give the same id as asking the character directly.
  item->SetAttachBox(R(hands));
  EXPECT_EQ(ItemFindAttachBoxAnimation(R(item), "/Turn/Left_90_Quick"), turn);
  EXPECT_EQ(ItemFindAttachBoxAnimation(R(item), "/Turn/Nowhere"), -1);
  EXPECT_EQ(ItemFindAttachBoxAnimation(R(item), nullptr), -1);
}

TEST_F(HandsNativesTest, EveryNativeAnswersNeutralForAStaleRefRefZeroOrAWrongClass) {
  ZItem* item = MakeItem("Spoon", IH_ONEHANDED, ITEMSIZE_SMALL);
  hands->AttachToRightHand(R(item));
  test::TestGeom* plain = MakeGeom("plain");
  test::TestGeom* gone = MakeGeom("gone");
  // The ref is taken while the geom still exists, since it cannot be asked for one after the
  // deletion. It stays a nonzero number that no longer leads to that geom.
  const std::uint32_t stale = R(gone);
  ZGEOM::DeleteGeom(gone);
  const std::uint32_t held = R(item), who = R(hands);
  // `wrong` is a geom of the wrong class for the native's first geom: a plain geom, or the item
  // where a character is asked for and the character where an item is.
  struct Case {
    const char* name;
    // The wrapper leaves just the ref under test open and fixes the other arguments to valid ones,
    // so a neutral answer comes from that ref. Results go through double, which holds bools, refs
    // and the signed -1 exactly and lets one table cover them all.
    std::function<double(std::uint32_t)> call;
    // Mostly 0, but -1 for the animation lookup, where 0 could be a valid id, and 1 for
    // ContainerIsEmpty, since something that is no container counts as empty.
    double neutral;
    std::uint32_t wrong;
  };
  const Case cases[] = {
      {"HandsTakeInRightHand", [&](std::uint32_t r) { return double(HandsTakeInRightHand(r, held)); }, 0, held},
      {"HandsTakeInLeftHand", [&](std::uint32_t r) { return double(HandsTakeInLeftHand(r, held)); }, 0, held},
      {"HandsReleaseRightItem", [&](std::uint32_t r) { return double(HandsReleaseRightItem(r, held)); }, 0, held},
      {"HandsReleaseLeftItem", [&](std::uint32_t r) { return double(HandsReleaseLeftItem(r, held)); }, 0, held},
      {"HandsGetLeftItem", [&](std::uint32_t r) { return double(HandsGetLeftItem(r)); }, 0, held},
      {"HandsGetRightItem", [&](std::uint32_t r) { return double(HandsGetRightItem(r)); }, 0, held},
      {"HandsDropRightItem", [&](std::uint32_t r) { return double(HandsDropRightItem(r)); }, 0, held},
      {"HandsDropRightItemImpact", [&](std::uint32_t r) { return double(HandsDropRightItemImpact(r)); }, 0, held},
      {"HandsDropLeftItem", [&](std::uint32_t r) { return double(HandsDropLeftItem(r)); }, 0, held},
      {"HandsDropLeftItemImpact", [&](std::uint32_t r) { return double(HandsDropLeftItemImpact(r)); }, 0, held},
      {"HandsPlaceLeftItem", [&](std::uint32_t r) { return double(HandsPlaceLeftItem(r, 1, 2, 3)); }, 0, held},
      {"HandsPlaceRightItem", [&](std::uint32_t r) { return double(HandsPlaceRightItem(r, 1, 2, 3)); }, 0, held},
      {"ItemSetHolderFull", [&](std::uint32_t r) { return double(ItemSetHolderFull(who, who, r)); }, 0, who},
      {"ItemGetParentGroup", [&](std::uint32_t r) { return double(ItemGetParentGroup(r)); }, 0, who},
      {"ItemIsHidden", [&](std::uint32_t r) { return double(ItemIsHidden(r)); }, 0, who},
      {"ItemIsVisible", [&](std::uint32_t r) { return double(ItemIsVisible(r)); }, 0, who},
      {"ItemSetSeeable", [&](std::uint32_t r) { return double(ItemSetSeeable(r, true)); }, 0, who},
      {"ItemFindAttachBoxAnimation", [&](std::uint32_t r) { return double(ItemFindAttachBoxAnimation(r, "Walk")); }, -1, who},
      {"ItemIsCigarOrCigarette", [&](std::uint32_t r) { return double(ItemIsCigarOrCigarette(r)); }, 0, who},
      {"ItemHasTemplate", [&](std::uint32_t r) { return double(ItemHasTemplate(r, item->GetTemplateRef())); }, 0, who},
      {"IsContainer", [&](std::uint32_t r) { return double(IsContainer(r)); }, 0, held},
      {"ContainerHasWeapon", [&](std::uint32_t r) { return double(ContainerHasWeapon(r)); }, 0, held},
      {"ContainerHasRealWeapon", [&](std::uint32_t r) { return double(ContainerHasRealWeapon(r)); }, 0, held},
      {"ContainerIsEmpty", [&](std::uint32_t r) { return double(ContainerIsEmpty(r)); }, 1, held},
      {"ContainerContains", [&](std::uint32_t r) { return double(ContainerContains(r, held)); }, 0, held},
      {"ContainerFindByTemplateName", [&](std::uint32_t r) { return double(ContainerFindByTemplateName(r, "SpoonT")); }, 0, held},
  };
  // The spoon stays in the right hand throughout, so a native that wrongly reached the real
  // character or item would have something to return or change.
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(stale), c.neutral) << c.name << " with a stale ref";
    EXPECT_EQ(c.call(0), c.neutral) << c.name << " with ref 0";
    EXPECT_EQ(c.call(R(plain)), c.neutral) << c.name << " with a plain geom";
    EXPECT_EQ(c.call(c.wrong), c.neutral) << c.name << " with a geom of the wrong class";
  }
  // The setters leave a wrong-class geom as it was.
  ItemSetActionEnabled(who, true);
  ContainerInsert(held, who);
  // The arguments are swapped on purpose: the spoon stands where the container belongs and the
  // character where the item does.
  ContainerRemove(who, held);
  ItemSetState2(who);
  GeomSetLinkedValue(held, 5);
  EXPECT_EQ(HandsGetRightItem(who), held) << "the spoon is still in the hand";
  // ItemSetState2 hides an item; given the character, it must not reach the item in the
  // character's hand.
  EXPECT_EQ(item->GetState(), IS_NORMAL);
}

}  // namespace
}  // namespace vq
