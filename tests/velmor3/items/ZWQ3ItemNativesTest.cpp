// The game's item classes: their rows in the class registry, the game classes their templates
// make, the use count, and the script natives that reach only game items, containers and
// weapons, each working on its class and answering neutral on every other geom.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/items/ZItemLinks.h"
#include "engine/geomsextend/items/ZItemTemplateContainer.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "tests/engine/geomsextend/hands/HandsTestScene.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemContainer.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq {
namespace {

using namespace scriptnatives;

// Builds game items from their templates on the hands test scene and drives them through script
// natives, which take a ref, not a pointer; `R` makes that ref. Tests set template limits or
// attach a model first, call the native, then read the item's fields or the model's playing
// animations to see what it really did. Order counts where state is gathered once: templates take
// their type while their init stages run, and an item knows its model after `FindModel`.
class WQ3ItemTest : public test::HandsTest {
 protected:
  WQ3ItemTest() {
    LinkGameCharacters();
    // The model tests play these by number: id 1 is expected to start Use and id 2 Open, in the
    // order of this list, and id 9 must have no animation. Adding or reordering names here can
    // change what those ids mean.
    LoadSet({"/Movement/Use", "/Movement/Open"});
  }
  // A linked object "Ground_Model" below `item` on the test set, playing nothing yet.
  ZLNKOBJ* AddModel(ZItem* item) {
    ZGEOM* geom = MakeGeomOf(ZLNKOBJ::kClassConstant, "Ground_Model");
    EXPECT_TRUE(geom && item->AddChild(geom->GetBaseGeom(), 0));
    geom->GetBaseGeom()->SetRenderPrim(skeletonPrim);
    auto* model = static_cast<ZLNKOBJ*>(geom);
    model->SetAnimationSet("Sets\\Hero");
    model->m_NameTable.Locate();
    // The stage count is set on the scene before the model runs its stages; the item type test
    // does the same for its templates.
    scene->SetInitStageCount(5);
    model->RunInitStages();
    return model;
  }
  std::uint32_t R(const ZGEOM* geom) { return GetRefFromGeom(geom); }
};

TEST_F(WQ3ItemTest, GameClassesAreRegisteredUnderTheirBases) {
  const struct {
    std::int32_t id;
    const char* name;
    const char* base;
  } rows[] = {
      {1049640, "ZWQ3ItemTemplate", "ZItemTemplate"},
      {1049641, "ZWQ3ItemTemplateWeapon", "ZItemTemplateWeapon"},
      {1049642, "ZWQ3Item", "ZItem"},
      {1049643, "ZWQ3ItemWeapon", "ZItemWeapon"},
      {1049649, "ZWQ3ItemTemplateContainer", "ZItemTemplateContainer"},
      {1049650, "ZWQ3ItemContainer", "ZItemContainer"},
      {1049680, "ZWQ3ItemBomb", "ZWQ3ItemWeapon"},
      {1049681, "ZWQ3ItemTemplateBomb", "ZWQ3ItemTemplateWeapon"},
      {2098153, "ZWQ3Actor", "ZActor"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row is looked up by id and then by name, and both must give the same entry object, so
    // an id registered under another class's name fails here. The ASSERT guards the dereferences
    // below and ends the whole test at the first missing id.
    const ZGeomClassEntry* entry = FindGeomClass(GetGeomClassRegistry(), row.id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry, FindGeomClassByName(GetGeomClassRegistry(), row.name));
    EXPECT_STREQ(entry->info.baseName, row.base);
    EXPECT_NE(entry->create, nullptr);
  }

  // Each game template makes items of its own game class, which pass their bases' tests.
  const struct {
    std::int32_t templ;
    std::int32_t item;
    std::int32_t engineBase;
  } makes[] = {
      {ZWQ3ItemTemplate::kClassConstant, ZWQ3Item::kClassConstant, ZItem::kClassConstant},
      {ZWQ3ItemTemplateWeapon::kClassConstant, ZWQ3ItemWeapon::kClassConstant, ZItemWeapon::kClassConstant},
      {ZWQ3ItemTemplateBomb::kClassConstant, ZWQ3ItemBomb::kClassConstant, ZWQ3ItemWeapon::kClassConstant},
      {ZWQ3ItemTemplateContainer::kClassConstant, ZWQ3ItemContainer::kClassConstant, ZItemContainer::kClassConstant},
  };
  for (const auto& m : makes) {
    SCOPED_TRACE(m.item);
    ZItem* item = ItemOfTemplate(m.templ, "Thing");
    ASSERT_NE(item, nullptr);
    // The exact class is compared first, because `IsKindOf` alone would also pass for a template
    // that made some other class derived from the same base. For the bomb the base asked for is
    // the game weapon, not an engine class.
    EXPECT_EQ(item->GetClassInfo()->classConstant, m.item);
    EXPECT_TRUE(item->IsKindOf(FindGeomClass(GetGeomClassRegistry(), m.engineBase)));
  }
}

// Answers item types by template name as the game's data does.
class TypedGameData : public ZGameData {
 public:
  // An unknown name answers -1, which must not reach the item: the "Nothing_01" item below is
  // expected to have type 0.
  std::int32_t GetItemTypeByName(const char* name) const override {
    const std::string n(name);
    return n == "CC_Knife_Kitchen_01" ? 42 : n == "Pistol_01" ? 12 : n == "Suitcase_01" ? 61 : -1;
  }
};

TEST_F(WQ3ItemTest, TemplatesTakeTheirItemTypeFromTheirName) {
  TypedGameData data;
  // The global is pointed at a local object, so the previous pointer has to be put back before
  // this test returns. No ASSERT stands between the two assignments, since a failing one would
  // return early and leave the global dangling.
  ZGameData* previous = g_pGameData;
  g_pGameData = &data;
  auto* knife = static_cast<ZWQ3Item*>(ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, "CC_Knife_Kitchen_01"));
  auto* pistol = static_cast<ZWQ3ItemWeapon*>(ItemOfTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, "Pistol_01"));
  auto* suitcase = static_cast<ZWQ3ItemContainer*>(ItemOfTemplate(ZWQ3ItemTemplateContainer::kClassConstant, "Suitcase_01"));
  auto* unknown = static_cast<ZWQ3Item*>(ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, "Nothing_01"));
  scene->SetInitStageCount(5);
  // The casts give the braced list one element type, which the loop needs in order to deduce it.
  for (ZItem* item : {static_cast<ZItem*>(knife), static_cast<ZItem*>(pistol), static_cast<ZItem*>(suitcase),
                      static_cast<ZItem*>(unknown)})
    item->GetTemplate()->RunInitStages();
  g_pGameData = previous;

  EXPECT_EQ(knife->GetItemType(), 42);
  EXPECT_EQ(pistol->GetItemType(), 12);
  EXPECT_EQ(suitcase->GetItemType(), 61);
  EXPECT_EQ(unknown->GetItemType(), 0);
  // An item's own type, once set, goes before its template's.
  knife->SetItemType(7);
  EXPECT_EQ(knife->GetItemType(), 7);
}

// The smoking question asks a plain item template for its item type: the game's own plain
// templates answer it like the engine's; its weapon, bomb and container templates do not.
TEST_F(WQ3ItemTest, GameItemsAnswerWhetherTheyAreSmokes) {
  const struct {
    std::int32_t templ;
    const char* name;
    bool smoke;
  } cases[] = {
      {ZWQ3ItemTemplate::kClassConstant, "Item_CigaretteLit_01", true},
      {ZWQ3ItemTemplate::kClassConstant, "Item_Cigar_01", true},
      {ZWQ3ItemTemplate::kClassConstant, "Item_Lighter_01", false},
      {ZWQ3ItemTemplateWeapon::kClassConstant, "Item_Cigarette_01", false},
      {ZWQ3ItemTemplateBomb::kClassConstant, "Item_CigarUnLit_01", false},
      {ZWQ3ItemTemplateContainer::kClassConstant, "Item_Cigar_01", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The last three names speak of cigars or cigarettes too and still answer false, so the name
    // decides only once the template's class has passed.
    EXPECT_EQ(ItemIsCigarOrCigarette(R(ItemOfTemplate(c.templ, c.name))), c.smoke);
  }
}

TEST_F(WQ3ItemTest, UseCountStaysWithinTheTemplatesMostUses) {
  auto* item = static_cast<ZWQ3Item*>(ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, "Syringe"));
  static_cast<ZWQ3ItemTemplate*>(item->GetTemplate())->m_nMaxUseCount = 3;
  const struct {
    std::uint32_t asked, kept;
  } cases[] = {{2, 2}, {3, 3}, {4, 0}, {0, 0}, {1, 1}};
  // The cases share one item, so their order matters: 4 comes right after 3 was kept, and the
  // expected 0 shows that a count above the maximum of 3 is dropped to none, neither clamped to 3
  // nor ignored. The closing 1 shows the item still takes a valid count afterwards.
  for (const auto& c : cases) {
    item->SetUseCount(c.asked);
    EXPECT_EQ(item->m_nUseCount, c.kept) << c.asked;
  }
  // Without a game template an item has no uses.
  auto* loose = static_cast<ZWQ3Item*>(MakeGeomOf(ZWQ3Item::kClassConstant, "Loose"));
  ASSERT_TRUE(loose && root->AddChild(loose->GetBaseGeom(), 0));
  loose->SetUseCount(1);
  EXPECT_EQ(loose->m_nUseCount, 0u);
}

TEST_F(WQ3ItemTest, PuttingDownAGameItemResetsItsUseCount) {
  auto* item = static_cast<ZWQ3Item*>(ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, "Syringe"));
  static_cast<ZWQ3ItemTemplate*>(item->GetTemplate())->m_nMaxUseCount = 3;
  // 2 is within the maximum of 3 and is therefore kept, so the 0 found afterwards comes from
  // putting the item down and not from the limit.
  item->SetUseCount(2);
  ItemPutDown(R(item), 10.0f, 0.0f, 20.0f);
  EXPECT_EQ(item->m_nUseCount, 0u);
  ZVec3 at;
  item->GetWorldPosition(at);
  EXPECT_FLOAT_EQ(at.x, 10.0f);
  EXPECT_FLOAT_EQ(at.z, 20.0f);
}

TEST_F(WQ3ItemTest, GameFlagsOfItemsAndContainers) {
  auto* item = static_cast<ZWQ3Item*>(ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, "Drink"));
  auto* container = static_cast<ZWQ3ItemContainer*>(ItemOfTemplate(ZWQ3ItemTemplateContainer::kClassConstant, "Case"));

  // Clearing takes off the additives (bits 0, 1 and 3) only.
  item->m_AdditiveFlags = 0xFFu;
  ItemClearGameFlags(R(item));
  // Bits 0, 1 and 3 are 1 + 2 + 8 = 0x0B, and 0xFF without 0x0B leaves 0xF4.
  EXPECT_EQ(item->m_AdditiveFlags, 0xF4u);

  ItemSetGameFlag(R(item), true);
  EXPECT_EQ(item->m_bPickupLock, 1);
  EXPECT_TRUE(ItemGetGameFlag(R(item)));
  // The item's flag was just set, so this shows the lock belongs to each geom and is not shared
  // between them.
  EXPECT_FALSE(ItemGetGameFlag(R(container)));
  ItemSetGameFlag(R(container), true);
  EXPECT_EQ(container->m_bPickupLock, 1);
  EXPECT_TRUE(ItemGetGameFlag(R(container)));
  ItemSetGameFlag(R(item), false);
  EXPECT_EQ(item->m_bPickupLock, 0);
  EXPECT_FALSE(ItemGetGameFlag(R(item)));
}

TEST_F(WQ3ItemTest, ModelAndUseAnimations) {
  auto* item = static_cast<ZWQ3Item*>(ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, "Lighter"));
  auto* container = static_cast<ZWQ3ItemContainer*>(ItemOfTemplate(ZWQ3ItemTemplateContainer::kClassConstant, "Case"));
  auto* weapon = static_cast<ZWQ3ItemWeapon*>(ItemOfTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, "Pistol"));

  // Without a model nothing plays; the weapon still answers that it is one.
  EXPECT_EQ(ItemPlayModelAnimation(R(item), 1, 0, 0.0f, -1.0f, 1.0f), 0);
  // The answer tells the kind of geom, not whether anything played, which is why the later call is
  // checked on the model itself.
  EXPECT_TRUE(WeaponPlayUseAnimation(R(weapon)));

  ZLNKOBJ* itemModel = AddModel(item);
  ZLNKOBJ* caseModel = AddModel(container);
  ZLNKOBJ* gunModel = AddModel(weapon);
  // The models were attached after the items were made, so each item is told to look for its model
  // now; `m_rModel` then holds the child's ref.
  item->FindModel();
  container->FindModel();
  weapon->FindModel();
  EXPECT_EQ(item->m_rModel, R(itemModel));

  const std::int32_t play = ItemPlayModelAnimation(R(item), 2, 0, 0.0f, -1.0f, 1.0f);
  EXPECT_NE(play, 0);
  // The value returned is the id of the running animation on the model, not the animation number 2
  // that was asked for.
  EXPECT_TRUE(itemModel->IsActiveAnimationId(play));
  EXPECT_TRUE(itemModel->IsAnimationPlaying(itemModel->GetAnimationByName("/Movement/Open")));
  EXPECT_NE(ItemPlayModelAnimation(R(container), 1, 0, 0.0f, -1.0f, 1.0f), 0);
  EXPECT_TRUE(caseModel->IsAnimationPlaying(caseModel->GetAnimationByName("/Movement/Use")));
  // An id the model has no animation for, or one beyond the short ids.
  EXPECT_EQ(ItemPlayModelAnimation(R(item), 9, 0, 0.0f, -1.0f, 1.0f), 0);
  // 0x10001 cut to 16 bits would be 1, which is a playable id here, so a native that merely
  // truncated the number would start Use and return nonzero.
  EXPECT_EQ(ItemPlayModelAnimation(R(item), 0x10001, 0, 0.0f, -1.0f, 1.0f), 0);

  // Checked before the call, so that finding Use playing afterwards can be put down to the native.
  EXPECT_FALSE(gunModel->IsAnimationPlaying(gunModel->GetAnimationByName("/Movement/Use")));
  EXPECT_TRUE(WeaponPlayUseAnimation(R(weapon)));
  EXPECT_TRUE(gunModel->IsAnimationPlaying(gunModel->GetAnimationByName("/Movement/Use")));
}

TEST_F(WQ3ItemTest, GameNativesAnswerNeutralOnOtherGeoms) {
  // The engine's own item, container and weapon, a game item for the weapon native, a geom that
  // is no item, a stale ref and ref 0.
  ZItem* plain = MakeItem("Plain", IH_ONEHANDED, ITEMSIZE_SMALL);
  ZItem* plainCase = MakeContainer("PlainCase");
  ZItemWeapon* plainGun = MakeWeapon("PlainGun", 6, 6);
  ZItem* gameItem = ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, "Drink");
  ZGEOM* other = MakeChild("Other", root);
  ZGEOM* gone = MakeChild("Gone", root);
  // The ref has to be taken while the geom still exists, because the pointer may not be used after
  // the delete. It gives the natives a nonzero ref that no longer names a live geom, a different
  // case from 0.
  const std::uint32_t stale = R(gone);
  ZGEOM::DeleteGeom(gone);

  for (ZItem* item : {plain, plainCase, static_cast<ZItem*>(plainGun)}) {
    // The three engine items each carry a model child, so the 0 expected from the play native
    // below is not for want of one.
    AddModel(item);
    ItemSetGameFlag(R(item), true);
    ItemClearGameFlags(R(item));
  }
  for (std::uint32_t ref : {R(plain), R(plainCase), R(plainGun), R(other), stale, 0u}) {
    SCOPED_TRACE(ref);
    // Setting the flag first makes the next check meaningful: it must still read false, as nothing
    // was stored on a geom of another class.
    ItemSetGameFlag(ref, true);
    EXPECT_FALSE(ItemGetGameFlag(ref));
    ItemClearGameFlags(ref);
    EXPECT_EQ(ItemPlayModelAnimation(ref, 1, 0, 0.0f, -1.0f, 1.0f), 0);
    EXPECT_FALSE(WeaponPlayUseAnimation(ref));
  }
  // The game item stays out of the loop above because the flag natives do work on it; only the
  // weapon native has to refuse it.
  EXPECT_FALSE(WeaponPlayUseAnimation(R(gameItem)));
}

}  // namespace
}  // namespace vq
