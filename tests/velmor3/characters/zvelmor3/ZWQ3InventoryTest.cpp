// The player's inventory: its event and list, the look-ups by reference, template, name and
// type, adding from the level's template groups, the cycling through carried items, the list
// in a saved game, and the shared item helpers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionQuery.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "tests/velmor3/characters/SavedBytes.h"
#include "velmor3/background/inventory/CInventory.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq::test {
namespace {

class InventoryTest : public PlayerTestScene {
 protected:
  InventoryTest() {
    LinkGameCharacters();
    LinkInventory();
    scene->SetEventStage(5);  // a running scene: events take messages at once
    AnswerLevelIntsFromMap();
    ZWQ3Inventory::s_nCycleIndex = 0;
  }
  ~InventoryTest() override { ZWQ3Inventory::s_nCycleIndex = 0; }

  ZVelmor3* MakePlayer() { return MakePlayerOf(PlayerSetup{}); }

  // A game item of a fresh game template `templateName`, named `name` (nullptr: nameless).
  ZWQ3Item* GameItem(const char* templateName, const char* name, std::int32_t type = 0) {
    ZItem* item = ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, templateName);
    EXPECT_TRUE(item && item->IsKindOf<ZWQ3Item>());
    if (!item || !item->IsKindOf<ZWQ3Item>()) return nullptr;
    item->GetBaseGeom()->SetName(name);
    auto* gameItem = static_cast<ZWQ3Item*>(item);
    gameItem->SetItemType(type);
    return gameItem;
  }
  // A game weapon template of that item type, its first ammunition of type `ammoType`.
  ZWQ3ItemTemplateWeapon* WeaponTemplate(const char* name, std::int32_t type, std::int32_t ammoType,
                                         ZGROUP* group) {
    auto* ammo = static_cast<ZItemTemplateAmmo*>(MakeGeomOf(ZItemTemplateAmmo::kClassConstant, "Rounds"));
    EXPECT_TRUE(root->AddChild(ammo->GetBaseGeom(), 0));
    ammo->GetBaseGeom()->Disable();
    ammo->m_lItemType = ammoType;
    auto* templ =
        static_cast<ZWQ3ItemTemplateWeapon*>(MakeGeomOf(ZWQ3ItemTemplateWeapon::kClassConstant, name));
    EXPECT_TRUE(group->AddChild(templ->GetBaseGeom(), 0));
    templ->m_pAmmoTemplates->Add(RefWord(GetRefFromGeom(ammo)));
    templ->m_CarryKind = IH_ONEHANDED;
    templ->m_lItemType = type;
    templ->GetBaseGeom()->Disable();
    return templ;
  }
  ZGROUP* Group(const char* name, const char* variable) {
    ZGROUP* group = MakeGroup(name, root);
    levelInts[variable] = std::int32_t(GetRefFromGeom(group));
    return group;
  }
  void Give(ZVelmor3* player, ZItem* item) { ASSERT_EQ(player->AddItem(Ref(item)), item); }
};

// The player gets his inventory event when his init stages run, and the mixin reads its list
// in place: what the event holds is what the look-ups see.
TEST_F(InventoryTest, ThePlayerCarriesAnInventoryEventWhoseListTheMixinReads) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  CInventory* event = FindInventory(player);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(player->m_rInventoryEvent, event->GetRef());
  ASSERT_EQ(player->GetItemList(), &event->GetItemList());

  ZWQ3Item* wrench = GameItem("WrenchT", "Wrench");
  ZWQ3Item* other = GameItem("OtherT", "Other");
  ASSERT_TRUE(wrench && other);
  Give(player, wrench);
  EXPECT_EQ(wrench->GetHolderRef(), Ref(player)) << "a given item is the player's";
  EXPECT_TRUE(player->ContainsItem(Ref(wrench)));
  EXPECT_FALSE(player->ContainsItem(Ref(other)));
  EXPECT_TRUE(player->HasItemWithTemplate(wrench->GetTemplateRef()));
  EXPECT_FALSE(player->HasItemWithTemplate(other->GetTemplateRef()));

  // Removing goes through the player to the event.
  player->SendMessageTo(player, RemoveItemFromInventoryMessage(), Ref(wrench));
  EXPECT_FALSE(player->ContainsItem(Ref(wrench)));

  // Once the event is gone the mixin holds no list, and asks again for none.
  DeleteEvent(event);
  EXPECT_EQ(player->GetItemList(), nullptr);
  player->RefreshItemList();
  EXPECT_EQ(player->GetItemList(), nullptr);
  EXPECT_FALSE(player->ContainsItem(Ref(other)));
}

// Names compare without regard to case; a nameless item reads "<NONAME>"; by template the
// template's name counts. A reference that names no geom any more is skipped with a log line.
TEST_F(InventoryTest, FindItemByNameIsCaseBlindAndNamesTheNamelessNoname) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Item* gone = GameItem("GoneT", "Gone");
  ZWQ3Item* wrench = GameItem("Wrench_T", "Wrench");
  ZWQ3Item* nameless = GameItem("Mystery_T", nullptr);
  ZWQ3Item* second = GameItem("Wrench_T2", "wrench");
  ASSERT_TRUE(gone && wrench && nameless && second);
  for (ZItem* item : {static_cast<ZItem*>(gone), static_cast<ZItem*>(wrench), static_cast<ZItem*>(nameless),
                      static_cast<ZItem*>(second)})
    Give(player, item);
  const ZGEOMREF goneRef = Ref(gone);
  gone->Delete();
  ASSERT_EQ(GetGeomFromRef(goneRef), nullptr);
  ASSERT_TRUE(player->ContainsItem(goneRef)) << "the list keeps the stale reference";

  const struct {
    const char* name;
    bool byTemplate;
    ZItem* expected;
  } kCases[] = {
      {"Wrench", false, wrench},     {"WRENCH", false, wrench},     {"wReNcH", false, wrench},
      {"<NONAME>", false, nameless}, {"<noname>", false, nameless}, {"Mystery_T", false, nullptr},
      {"wrench_t", true, wrench},    {"WRENCH_T2", true, second},   {"Wrench", true, nullptr},
      {"mystery_t", true, nameless}, {"Gone", false, nullptr},      {"", false, nullptr},
      {"Wrenc", false, nullptr},
  };
  for (const auto& c : kCases) {
    ScopedLogCapture log;
    EXPECT_EQ(player->FindItemByName(c.name, c.byTemplate), c.expected ? Ref(c.expected) : 0u)
        << c.name << " by template " << c.byTemplate;
    EXPECT_TRUE(log.Contains("names no geom any more")) << c.name;
  }
  EXPECT_EQ(player->FindItemByName(nullptr, false), 0u);
}

// By type: the first carried game item of the type; the ammunition for a weapon is the rounds
// of the first carried item of its ammunition's type.
TEST_F(InventoryTest, FindItemByTypeAndTheAmmunitionForAWeapon) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Item* a = GameItem("AT", "A", 7);
  ZWQ3Item* b = GameItem("BT", "B", 9);
  ZWQ3Item* c = GameItem("CT", "C", 9);
  ASSERT_TRUE(a && b && c);
  Give(player, a);
  Give(player, b);
  Give(player, c);
  EXPECT_EQ(player->FindItemByType(7), a);
  EXPECT_EQ(player->FindItemByType(9), b);
  EXPECT_EQ(player->FindItemByType(8), nullptr);

  ZWQ3ItemTemplateWeapon* templ = WeaponTemplate("PistolT", 2, 120, root);
  ZItem* weapon = templ->CreateItem(root, kItemCreateTag, false, false);
  ASSERT_TRUE(weapon && weapon->IsKindOf<ZWQ3ItemWeapon>());
  EXPECT_EQ(player->CountAmmoForWeapon(static_cast<ZItemWeapon*>(weapon)), 0) << "no rounds carried";
  ZItemTemplateAmmo* ammoTemplate = templ->GetAmmoTemplate(0);
  ZItem* rounds = ammoTemplate->CreateItem(root, kItemCreateTag, false, false);
  ASSERT_TRUE(rounds && rounds->IsKindOf<ZItemAmmo>());
  static_cast<ZItemAmmo*>(rounds)->SetRounds(17);
  Give(player, rounds);
  EXPECT_EQ(GetGeomItemType(rounds), 120);
  EXPECT_EQ(player->CountAmmoForWeapon(static_cast<ZItemWeapon*>(weapon)), 17);
  EXPECT_EQ(player->CountAmmoForWeapon(nullptr), 0);

  // Weapons: any, or only those that are not covert.
  EXPECT_FALSE(player->HasWeapon(false));
  ZWQ3ItemTemplateWeapon* wireTemplate = WeaponTemplate("WireT", 38, 121, root);
  ZItem* wire = wireTemplate->CreateItem(root, kItemCreateTag, false, false);
  Give(player, wire);
  EXPECT_TRUE(player->HasWeapon(false));
  EXPECT_FALSE(player->HasWeapon(true)) << "the fibre wire is covert";
  Give(player, weapon);
  EXPECT_TRUE(player->HasWeapon(true));

  // Every weapon but those kept leaves the inventory; the rest stay.
  const std::vector<ZGEOMREF> keep{Ref(wire)};
  player->RemoveWeaponsExcept(&keep);
  EXPECT_FALSE(player->ContainsItem(Ref(weapon)));
  EXPECT_TRUE(player->ContainsItem(Ref(wire)));
  EXPECT_TRUE(player->ContainsItem(Ref(a)));
  player->RemoveWeaponsExcept(nullptr);
  EXPECT_FALSE(player->HasWeapon(false));
  EXPECT_TRUE(player->ContainsItem(Ref(rounds)));
}

// Templates are looked for in the level's four groups in order; a template already carried is
// not given twice unless duplicates are allowed; item types outside the table are refused.
TEST_F(InventoryTest, AddingByTemplateNameAndTypeFromTheLevelsGroups) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZGROUP* weapons = Group("Weapons", "WeaponsGroup");
  ZGROUP* items = Group("Items", "ItemsGroup");
  ZGROUP* nested = MakeGroup("Tools", items);
  ZWQ3ItemTemplateWeapon* pistol = WeaponTemplate("Custom_Pistol", 2, 0, weapons);
  auto* wrench = static_cast<ZWQ3ItemTemplate*>(MakeGeomOf(ZWQ3ItemTemplate::kClassConstant, "Item_Wrench"));
  ASSERT_TRUE(nested->AddChild(wrench->GetBaseGeom(), 0));
  wrench->GetBaseGeom()->Disable();
  wrench->m_CarryKind = IH_ONEHANDED;
  wrench->m_lItemType = 77;
  player->Init();  // the weapons group is read again
  EXPECT_EQ(player->m_rWeaponsGroup, Ref(weapons));
  EXPECT_EQ(FindWeaponTemplateByType(player->m_rWeaponsGroup, 2), pistol);
  EXPECT_EQ(FindWeaponTemplateByType(player->m_rWeaponsGroup, 3), nullptr);

  ZItem* first = player->AddItemByTemplateName("item_wrench", false);
  ASSERT_NE(first, nullptr) << "found in a sub-group of the items group";
  EXPECT_EQ(first->GetTemplateRef(), Ref(wrench));
  EXPECT_TRUE(player->ContainsItem(Ref(first)));
  EXPECT_EQ(player->AddItemByTemplateName("Item_Wrench", false), nullptr) << "carried already";
  ZItem* again = player->AddItemByTemplateName("Item_Wrench", true);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, first);
  EXPECT_EQ(player->AddItemByTemplateName("Item_Missing", true), nullptr);

  ZItem* gun = player->AddItemByType(2, false);
  ASSERT_NE(gun, nullptr);
  EXPECT_TRUE(gun->IsKindOf<ZWQ3ItemWeapon>());
  EXPECT_EQ(player->AddItemByType(2, false), nullptr);
  EXPECT_EQ(player->AddItemByType(200, false), nullptr) << "no template of that type";
  for (std::int32_t type : {-1, 0, 321, 100000}) {
    ScopedLogCapture log;
    EXPECT_EQ(player->AddItemByType(type, true), nullptr) << type;
    EXPECT_TRUE(log.Contains("no item type")) << type;
  }

  // AddItem: an item or a template; nothing else.
  ZGROUP* plain = MakeGroup("Plain", root);
  EXPECT_EQ(player->AddItem(Ref(plain)), nullptr);
  EXPECT_EQ(player->AddItem(0), nullptr);
  ZItem* fromTemplate = player->AddItem(Ref(pistol));
  ASSERT_NE(fromTemplate, nullptr);
  EXPECT_EQ(fromTemplate->GetTemplateRef(), Ref(pistol));
  EXPECT_EQ(fromTemplate->GetHolderRef(), Ref(player));
}

// The cycle key selects the carried items in turn, then empties the hands, then starts again.
TEST_F(InventoryTest, CyclingWalksTheItemsThenTheEmptyHandsThenStartsAgain) {
  ZSysInput input;
  input.AddDevice(std::make_unique<ZKeyboardDevice>());
  ASSERT_TRUE(manager.ParseScript("CycleInventory=hold(kb,tab);"));
  ZInputDevice& kb = *input.GetDevice(0);
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  for (const char* name : {"One", "Two", "Three"}) {
    ZWQ3Item* item = GameItem((std::string(name) + "T").c_str(), name);
    ASSERT_NE(item, nullptr);
    Give(player, item);
  }
  // Not pressed: nothing moves.
  player->CycleInventory();
  EXPECT_EQ(ZWQ3Inventory::s_nCycleIndex, 0);

  kb.SetControlState(kb.FindControl("tab"), true, 0);
  std::vector<std::int32_t> walked;
  for (int i = 0; i < 5; ++i) {
    player->CycleInventory();
    walked.push_back(ZWQ3Inventory::s_nCycleIndex);
  }
  EXPECT_EQ(walked, (std::vector<std::int32_t>{1, 2, 3, 0, 1}));

  // Locked controls: nothing moves.
  player->ChangeStateFlags(ZPlayer::kStateControlsLocked, 0);
  player->CycleInventory();
  EXPECT_EQ(ZWQ3Inventory::s_nCycleIndex, 1);
}

// The index is one for the program, but each level's player starts the cycle at the first
// item: a second level played in the same process does not take up where the first one left.
TEST_F(InventoryTest, EachNewPlayerStartsTheCycleAtTheFirstItem) {
  ZWQ3Inventory::s_nCycleIndex = 2;  // as an earlier level's presses left it
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(ZWQ3Inventory::s_nCycleIndex, 0);
}

// A saved game keeps the inventory's list, reference by reference and in order; the player's
// own saved bytes carry nothing of the action control or the inventory mixin.
TEST_F(InventoryTest, TheListRoundTripsThroughASavedGame) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  CInventory* event = FindInventory(player);
  ASSERT_NE(event, nullptr);
  event->m_Items = {ZGEOMREF(0x30), ZGEOMREF(0x10), ZGEOMREF(0x30), ZGEOMREF(0x7FFF0001)};
  const std::vector<std::uint8_t> bytes = SaveOf(*event, 1);

  ZGROUP* other = MakeGroup("Other", root);
  CInventory* loaded = FindOrAddInventory(other);
  ASSERT_NE(loaded, nullptr);
  loaded->m_Items = {ZGEOMREF(5)};
  ASSERT_TRUE(LoadInto(*loaded, bytes));
  EXPECT_EQ(loaded->m_Items, event->m_Items);
  EXPECT_EQ(SaveOf(*loaded, 1), bytes);
  EXPECT_EQ(SaveOf(*event, 0).size(), SaveOf(*FindOrAddInventory(MakeGroup("Empty", root)), 0).size())
      << "scene data carries no list";

  const std::vector<std::uint8_t> before = SaveOf(*player, 1);
  player->m_eCurrentType = 19;
  player->m_pTarget = Ref(other);
  player->m_pCombiner = Ref(other);
  player->m_fActorBearing = 150.0f;
  player->m_nTexts = 3;
  player->m_rWeaponsGroup = Ref(other);
  EXPECT_EQ(SaveOf(*player, 1), before);
}

// The helpers: the item type of items and templates of the game (0 for anything else), and a
// point clamped to a geom's box.
TEST_F(InventoryTest, SharedHelpers) {
  ZWQ3Item* item = GameItem("KeyT", "Key", 0);
  ASSERT_NE(item, nullptr);
  auto* templ = static_cast<ZWQ3ItemTemplate*>(item->GetTemplate());
  templ->m_lItemType = 33;
  EXPECT_EQ(GetGeomItemType(item), 33) << "an item without its own type takes its template's";
  item->SetItemType(34);
  EXPECT_EQ(GetGeomItemType(item), 34);
  EXPECT_EQ(GetGeomItemType(templ), 33);
  EXPECT_EQ(GetGeomItemType(nullptr), 0);
  EXPECT_EQ(GetGeomItemType(MakeGroup("NoItem", root)), 0);
  ZItem* plain = MakeItem("Plain", IH_ONEHANDED, ITEMSIZE_SMALL);
  EXPECT_EQ(GetGeomItemType(plain), 0) << "an engine item is no game item";

  ZGROUP* box = MakeGroup("Box", root);
  box->GetBaseGeom()->SetCenter(ZVec3{10.0f, 0.0f, 0.0f});
  box->GetBaseGeom()->SetSize(ZVec3{5.0f, 2.0f, 1.0f});
  const struct {
    ZVec3 in, out;
  } kCases[] = {
      {{0.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}},
      {{12.0f, 1.0f, -0.5f}, {12.0f, 1.0f, -0.5f}},
      {{100.0f, -9.0f, 3.0f}, {15.0f, -2.0f, 1.0f}},
  };
  for (const auto& c : kCases) {
    const ZVec3 out = ClampPointToGeomBounds(*box, c.in);
    EXPECT_EQ(out.x, c.out.x);
    EXPECT_EQ(out.y, c.out.y);
    EXPECT_EQ(out.z, c.out.z);
  }
}

// An ammunition item for a weapon template: empty, the player's, hidden; a template without
// ammunition gives none.
TEST_F(InventoryTest, AnAmmunitionItemForAWeaponTemplate) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3ItemTemplateWeapon* templ = WeaponTemplate("RifleT", 4, 130, root);
  templ->GetAmmoTemplate(0)->m_ClipSize = 5;
  ZItemAmmo* rounds = CreateAmmoItem(*player, *templ);
  ASSERT_NE(rounds, nullptr);
  EXPECT_EQ(rounds->GetTemplate(), templ->GetAmmoTemplate(0));
  EXPECT_EQ(rounds->GetRounds(), 0u);
  EXPECT_EQ(rounds->GetHolderRef(), Ref(player));
  EXPECT_NE(rounds->GetBaseGeom()->GetFlags() & kGeomDisabled, 0u) << "state 2 hides it";
  EXPECT_EQ(rounds->GetBaseGeom()->GetParentGroup(), player->GetBaseGeom()->GetParentGroup());

  auto* bare =
      static_cast<ZWQ3ItemTemplateWeapon*>(MakeGeomOf(ZWQ3ItemTemplateWeapon::kClassConstant, "BareT"));
  ASSERT_TRUE(root->AddChild(bare->GetBaseGeom(), 0));
  ScopedLogCapture log;
  EXPECT_EQ(CreateAmmoItem(*player, *bare), nullptr);
  EXPECT_TRUE(log.Contains("gives no ammunition item"));
}

// The posture's box is tested only when its extents change; a grown box that hits keeps the old
// posture on the player, a shrunk one that hits only says no.
TEST_F(InventoryTest, PostureClearanceTestsOnlyAChangedBox) {
  struct CountingQuery final : ZCollisionQuery {
    using ZCollisionQuery::ZCollisionQuery;
    bool TestBox(const ZMat3&, const ZVec3& centre, const ZVec3& half) override {
      ++calls;
      testedCentreY = centre.y;
      testedHalfY = half.y;
      return hit;
    }
    int calls = 0;
    float testedCentreY = 0.0f, testedHalfY = 0.0f;
    bool hit = false;
  };
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  const ZVec3 standing{40.0f, 100.0f, 40.0f}, crouched{40.0f, 60.0f, 40.0f}, running{40.0f, 82.0f, 40.0f};
  const struct {
    const char* what;
    bool crouch, run;
    ZVec3 previous;
    std::int32_t postureBefore;
    bool hit;
    bool result;
    int calls;
    float half, centreY, positionY;
    std::int32_t postureAfter;
    bool blocked;
    std::int32_t stanceBits;
    std::uint32_t stateBits;
  } kCases[] = {
      {"standing as before", false, false, standing, 0, true, false, 0, 100.0f, 0.0f, 0.0f, 0, false, 0, 0},
      {"crouched as before", true, false, crouched, 0, true, false, 0, 60.0f, 0.0f, 0.0f, 1, false, 0, 0},
      {"crouching down, free", true, false, standing, 0, false, true, 1, 60.0f, 60.0f, -40.0f, 1, false, 0,
       0},
      {"starting to run, hit", false, true, standing, 0, true, false, 1, 82.0f, 82.0f, 0.0f, 0, false, 0, 0},
      {"standing up, free", false, false, crouched, 1, false, true, 1, 100.0f, 140.0f, 40.0f, 0, false, 0, 0},
      {"standing up, hit", false, false, crouched, 1, true, false, 1, 100.0f, 140.0f, 0.0f, 1, true, 0x80020,
       0},
      {"leaving the run, hit", false, false, running, 2, true, false, 1, 100.0f, 118.0f, 0.0f, 2, true,
       0x100000, 0x400},
  };
  for (const auto& c : kCases) {
    player->m_nStanceFlags = c.crouch ? ZVelmor3::kStanceCrouch : 0;
    player->ChangeStateFlags(c.run ? ZPlayer::kStateRunning : 0,
                             0x400 | (c.run ? 0 : ZPlayer::kStateRunning));
    CountingQuery query(GetCollisionWorld());
    query.hit = c.hit;
    ZVec3 position{0.0f, 0.0f, 0.0f}, half{0.0f, 0.0f, 0.0f};
    std::int32_t posture = c.postureBefore;
    bool blocked = false;
    EXPECT_EQ(TestPostureClearance(*player, query, position, half, ZVec3{0.0f, 100.0f, 0.0f}, c.previous,
                                   posture, blocked),
              c.result)
        << c.what;
    EXPECT_EQ(query.calls, c.calls) << c.what;
    EXPECT_EQ(half.y, c.half) << c.what;
    if (c.calls) {
      EXPECT_EQ(query.testedCentreY, c.centreY) << c.what;
    }
    EXPECT_EQ(position.y, c.positionY) << c.what;
    EXPECT_EQ(posture, c.postureAfter) << c.what;
    EXPECT_EQ(blocked, c.blocked) << c.what;
    EXPECT_EQ(player->m_nStanceFlags, c.stanceBits | (c.crouch ? ZVelmor3::kStanceCrouch : 0)) << c.what;
    EXPECT_EQ(player->GetStateFlags() & 0x400u, c.stateBits) << c.what;
  }
}

}  // namespace
}  // namespace vq::test
