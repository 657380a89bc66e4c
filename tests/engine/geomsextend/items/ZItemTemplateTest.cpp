/*
 * Checks the item templates (plain, weapon, ammunition and container) in a small scene: what their
 * init stages change, what they work out from their fields, and which items they create. Templates
 * hang under one root; a test sets their fields directly and calls RunInitStages first where the
 * result depends on it. For the length of a test the fixture replaces the global g_pGameData with
 * a recorder, so created items are reported there and ammunition asks it for its item type. Where
 * a geom may be deleted, its ZGEOMREF is kept and resolved again, because the pointer is then
 * stale. The last test needs no scene and checks the registered enumerations.
 */
#include <cmath>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/geomsextend/items/ZItemTemplateContainer.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Records the world items it is told of and answers item types by name.
class RecordingGameData : public ZGameData {
 public:
  void AddWorldItem(ZGEOM* item) override { worldItems.push_back(item); }
  // The two answers let AmmunitionLooksUpItsItemType tell a known name (17) from an unknown one
  // (-1).
  std::int32_t GetItemTypeByName(const char* name) const override {
    return std::string(name) == "Cartridges9mm" ? 17 : -1;
  }
  // Grows with each reported item and is not shrunk on deletion, so it counts items ever made; a
  // pointer in it may be stale and must not be followed without care.
  std::vector<ZGEOM*> worldItems;
};

// Owns the scene root and the recorder that g_pGameData points to while a test runs.
class ZItemTemplateTest : public test::SceneTest {
 protected:
  void SetUp() override {
    LinkCharacterRegistrations();
    root = MakeRoot();
    scene->SetInitStageCount(5);
    // The old pointer is saved before the swap so that TearDown can put it back.
    previousGameData = g_pGameData;
    g_pGameData = &gameData;
  }
  // gameData dies with the fixture, so the global must stop pointing to it before the next test.
  void TearDown() override { g_pGameData = previousGameData; }

  // Makes a geom of T's class under the parent. The cast is unchecked: T::kClassConstant has to
  // name the class T itself. Templates are disabled by default because an enabled plain template
  // removes itself when its init stages run, which would leave the returned pointer stale.
  template <class T>
  T* Make(const char* name, ZGROUP* parent, bool disabled = true) {
    auto* geom = static_cast<T*>(MakeGeomOf(T::kClassConstant, name));
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns a pointer.
    EXPECT_TRUE(parent->AddChild(geom->GetBaseGeom(), 0));
    if (disabled) geom->GetBaseGeom()->Disable();
    return geom;
  }
  // A reference to a deleted geom resolves to null, so this can be asked after a deletion, when a
  // pointer could not be used.
  bool Alive(ZGEOMREF ref) const { return GetGeomFromRef(ref) != nullptr; }

  ZGROUP* root = nullptr;
  RecordingGameData gameData;
  ZGameData* previousGameData = nullptr;
};

// Only an enabled plain template removes itself; disabled ones and the other kinds stay.
TEST_F(ZItemTemplateTest, InitStage0RemovesOnlyEnabledPlainTemplates) {
  struct Case {
    const char* name;
    std::int32_t cls;
    bool disabled;
    bool survives;
  } cases[] = {
      {"plain enabled", ZItemTemplate::kClassConstant, false, false},
      {"plain disabled", ZItemTemplate::kClassConstant, true, true},
      {"weapon enabled", ZItemTemplateWeapon::kClassConstant, false, true},
      {"ammo enabled", ZItemTemplateAmmo::kClassConstant, false, true},
      {"container enabled", ZItemTemplateContainer::kClassConstant, false, true},
  };
  for (const Case& c : cases) {
    ZGEOM* geom = MakeGeomOf(c.cls, c.name);
    ASSERT_TRUE(root->AddChild(geom->GetBaseGeom(), 0));
    if (c.disabled) geom->GetBaseGeom()->Disable();
    // Taken before the init stages, since the enabled plain template is gone after them and geom
    // must not be used again.
    const ZGEOMREF ref = Ref(geom);
    geom->RunInitStages();
    EXPECT_EQ(Alive(ref), c.survives) << c.name;
    // The kind check runs first even for the removed template, so it is also called with null
    // here; the second operand then lets that row pass.
    EXPECT_TRUE(ZItemTemplate::IsKindOfItemTemplate(GetGeomFromRef(ref)) || !c.survives) << c.name;
  }
  // A group that is no template is told apart as well.
  EXPECT_FALSE(ZItemTemplate::IsKindOfItemTemplate(root));
}

// An open container with place children takes their number as its capacity, whatever the property
// says: 3 places turn 1 into 3, and 2 places replace 0xFFFFFFFF. A closed one keeps its property
// (5 despite 3 places), and so does one without places (7).
TEST_F(ZItemTemplateTest, ContainerCapacityFollowsPlacesUnlessClosed) {
  struct Case {
    int places;
    bool closed;
    std::uint32_t property;
    std::uint32_t expected;
  } cases[] = {{3, false, 1, 3}, {3, true, 5, 5}, {0, false, 7, 7}, {2, false, 0xFFFFFFFFu, 2}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "box" + std::to_string(n++);
    auto* box = Make<ZItemTemplateContainer>(name.c_str(), root);
    for (int i = 0; i < c.places; ++i) MakeChild(("Mesh_pos_place" + std::to_string(i)).c_str(), box);
    // A child that is no place: with 3 places and this one the expected capacity is still 3.
    MakeChild("Handle", box);
    box->m_bClosed = c.closed;
    box->m_Capacity = c.property;
    box->RunInitStages();
    EXPECT_EQ(box->m_Capacity, c.expected) << name;
  }
}

// The step goes to the next allowed mode, skips those not allowed and wraps round: from
// WO_FULLAUTO back to WO_MANUAL. With no other allowed mode the current one comes back, and an
// unknown mode such as 0x40 is returned unchanged even though WO_MANUAL is allowed.
TEST_F(ZItemTemplateTest, NextFireModeStepsToTheNextAllowedMode) {
  auto* gun = Make<ZItemTemplateWeapon>("gun", root);
  struct Case {
    std::uint32_t allowed;
    std::uint32_t mode;
    std::uint32_t expected;
  } cases[] = {
      {WO_MANUAL | WO_FULLAUTO, WO_MANUAL, WO_FULLAUTO},
      {WO_MANUAL | WO_FULLAUTO, WO_FULLAUTO, WO_MANUAL},
      {0, WO_MANUAL, WO_MANUAL},
      {WO_SEMIAUTO | WO_FULLAUTO3, WO_SEMIAUTO, WO_FULLAUTO3},
      {WO_SEMIAUTO, WO_SEMIAUTO, WO_SEMIAUTO},
      {WO_MANUAL, 0x40, 0x40},
      // Bits outside the four modes allow nothing: the mode comes back instead of a hang.
      {0x100, WO_MANUAL, WO_MANUAL},
  };
  for (const Case& c : cases) {
    gun->m_FireModes = c.allowed;
    EXPECT_EQ(gun->NextFireMode(c.mode), c.expected) << std::hex << c.allowed << " " << c.mode;
  }
}

// Between near and far range the values fall in a straight line. With 1000 and 3000, distance 2500
// is three quarters of the way: damage 100 - 0.75 * 80 = 40, accuracy 0.8 * 0.25 = 0.2, force
// 0.25. Up to the near range the full values hold; past the far range damage stays at the far
// value of 20, while accuracy and force are zero.
TEST_F(ZItemTemplateTest, DamageAndAccuracyFallOffBetweenNearAndFar) {
  auto* gun = Make<ZItemTemplateWeapon>("gun", root);
  auto* ammo = Make<ZItemTemplateAmmo>("ammo", root);
  gun->m_fNearRange = 10;  // metres: x100 at init stage 0
  gun->m_fFarRange = 30;
  gun->m_fReachDistance = 2;
  gun->m_fRateOfFire = 600;
  gun->m_fDamageMultiplier = 1;
  gun->m_fAccuracyMultiplier = 0.8f;
  // The ranges and the reach are scaled here, so the getters below are read after it.
  gun->RunInitStages();
  EXPECT_FLOAT_EQ(gun->GetNearRange(), 1000);
  EXPECT_FLOAT_EQ(gun->GetFarRange(), 3000);
  EXPECT_FLOAT_EQ(gun->GetReachDistance(), 200);
  // 600 shots a minute leave 60 / 600 = 0.1 seconds between shots.
  EXPECT_FLOAT_EQ(gun->GetShotInterval(), 0.1f);
  ammo->m_fNearDamage = 100;
  ammo->m_fFarDamage = 20;
  auto* weapon = static_cast<ZItemWeapon*>(gun->CreateItem(root, kItemCreateTag, false, false));
  ASSERT_NE(weapon, nullptr);
  // The damage figures come from the ammunition loaded in the weapon; the gun's own ammunition
  // list is empty in this test.
  weapon->SetLoadedAmmoTemplate(Ref(ammo));
  struct Case {
    float d, damage, accuracy, force;
  } cases[] = {{0, 100, 0.8f, 1}, {1000, 100, 0.8f, 1}, {2000, 60, 0.4f, 0.5f}, {2500, 40, 0.2f, 0.25f},
               {3000, 20, 0.0f, 0}, {3001, 20, 0.0f, 0}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(gun->GetDamageAtDistance(weapon, c.d), c.damage) << c.d;
    // Accuracy is asked without a weapon, unlike damage, which is zero when the weapon is null.
    EXPECT_NEAR(gun->GetAccuracyAtDistance(nullptr, c.d), c.accuracy, 1e-6) << c.d;
    EXPECT_NEAR(gun->GetImpactForceAtDistance(c.d), c.force, 1e-6) << c.d;
  }
  // A distance that is not a number throws nothing.
  EXPECT_EQ(gun->GetImpactForceAtDistance(std::nanf("")), 0.0f);
  // The multiplier is applied at each call, so a change after the init stages still counts: 60 * 2
  // = 120 at distance 2000.
  gun->m_fDamageMultiplier = 2;
  EXPECT_FLOAT_EQ(gun->GetDamageAtDistance(weapon, 2000), 120);
  // A weapon with nothing loaded does no damage, even at a range where it would be full.
  weapon->SetLoadedAmmoTemplate(0);
  EXPECT_EQ(gun->GetDamageAtDistance(weapon, 1000), 0.0f);
  EXPECT_EQ(gun->GetDamageAtDistance(nullptr, 1000), 0.0f);
}

TEST_F(ZItemTemplateTest, SpreadFactorStaysBetweenHalfAndOne) {
  auto* gun = Make<ZItemTemplateWeapon>("gun", root);
  const float spreads[] = {-3, 0, 1, 5, 6, 8.5f, 11, 40};
  const float factors[] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 1.0f, 1.0f};
  // The bound is the length of both arrays and has to grow with them.
  for (int i = 0; i < 8; ++i) {
    gun->m_fSpread = spreads[i];
    EXPECT_FLOAT_EQ(gun->GetSpreadFactor(), factors[i]) << spreads[i];
  }
}

// The clip capacity is that of the first listed ammunition: 15 here, neither the 30 of the second
// nor the sum. An empty list gives 0, and an index outside the list, negative ones included, gives
// null.
TEST_F(ZItemTemplateTest, AmmunitionListGivesTemplatesAndClipCapacity) {
  auto* gun = Make<ZItemTemplateWeapon>("gun", root);
  EXPECT_EQ(gun->GetClipCapacity(), 0u);
  EXPECT_EQ(gun->GetAmmoTemplate(0), nullptr);
  auto* first = Make<ZItemTemplateAmmo>("first", root);
  auto* second = Make<ZItemTemplateAmmo>("second", root);
  first->m_ClipSize = 15;
  second->m_ClipSize = 30;
  gun->GetAmmoTemplates()->Add(RefWord(Ref(first)));
  gun->GetAmmoTemplates()->Add(RefWord(Ref(second)));
  EXPECT_EQ(gun->GetClipCapacity(), 15u);
  EXPECT_EQ(gun->GetAmmoTemplate(1), second);
  EXPECT_EQ(gun->GetAmmoTemplate(2), nullptr);
  EXPECT_EQ(gun->GetAmmoTemplate(-1), nullptr);
}

// Effects are looked up by child name in the group that m_rEffectsGroup refers to, and position
// boxes among the template's own children. A missing effect gives null, but a missing hand box
// falls back to the gun itself while a missing camera box does not.
TEST_F(ZItemTemplateTest, EffectsAndPositionBoxesComeFromChildren) {
  auto* gun = Make<ZItemTemplateWeapon>("gun", root);
  EXPECT_EQ(gun->GetMuzzleFireEffect(), nullptr);
  ZGROUP* effects = MakeGroup("Effects", gun);
  test::TestGeom* fire = MakeChild("MuzzleFire", effects);
  test::TestGeom* light = MakeChild("Omni01", effects);
  gun->m_rEffectsGroup = Ref(effects);
  EXPECT_EQ(gun->GetMuzzleFireEffect(), fire);
  EXPECT_EQ(gun->GetMuzzleLight(), light);
  EXPECT_EQ(gun->GetSmokeEffect(), nullptr);
  gun->m_rEffectsGroup = Ref(fire);  // not a group
  EXPECT_EQ(gun->GetMuzzleFireEffect(), nullptr);

  EXPECT_EQ(gun->GetHandPosBox(), gun);
  EXPECT_EQ(gun->GetCameraPosBox(), nullptr);
  // The lower-case name is still found as the hand box, so case does not matter in this lookup.
  test::TestGeom* hand = MakeChild("posbox_hand", gun);
  test::TestGeom* muzzleExit = MakeChild("PosBox_MuzzleExit", gun);
  EXPECT_EQ(gun->GetHandPosBox(), hand);
  // The muzzle exit and cartridge eject pointers are checked after the init stages; one without a
  // matching child is null.
  gun->RunInitStages();
  EXPECT_EQ(gun->m_pMuzzleExit, muzzleExit);
  EXPECT_EQ(gun->m_pCartridgeEject, nullptr);
}

TEST_F(ZItemTemplateTest, StateTableListsCollectsAndDropsDeadGeoms) {
  auto* templ = Make<ZItemTemplate>("key", root);
  test::TestGeom* normal = MakeChild("StateNormal", templ);
  test::TestGeom* active = MakeChild("StateActive", templ);
  // A mask with two states makes two table entries for the one geom, so with the next call the
  // table holds three entries for two distinct states.
  templ->SetStateGeomForMask(normal, IS_NORMAL | IS_ACTIVATE);
  templ->SetStateGeomForMask(active, IS_ACTIVATE);
  EXPECT_EQ(templ->GetStateTable()->GetCount(), 3);

  std::unique_ptr<REFTAB> states = templ->ListAvailableStates();
  ASSERT_EQ(states->GetCount(), 2);
  EXPECT_TRUE(states->Contains(RefWord(IS_NORMAL)));
  EXPECT_TRUE(states->Contains(RefWord(IS_ACTIVATE)));

  EXPECT_TRUE(templ->HasState(IS_ACTIVATE));
  EXPECT_TRUE(templ->HasState(IS_ACTIVATE, "stateactive"));
  // The name narrows the question to one geom: the state exists, but StateActive is not registered
  // for it.
  EXPECT_FALSE(templ->HasState(IS_NORMAL, "StateActive"));
  EXPECT_FALSE(templ->HasState(IS_HIDE));

  REFTAB found(8, 0);
  // Both geoms are registered for this state; the pattern leaves out StateNormal.
  templ->CollectStateGeoms(found, IS_ACTIVATE, "*Act*");
  ASSERT_EQ(found.GetCount(), 1);
  EXPECT_EQ(ZGEOMREF(found.GetAt(0)), Ref(active));

  // This geom holds two of the three entries, so one is left after the next collection.
  ZGEOM::DeleteGeom(normal);
  // Emptied so that the count below comes from the second collection alone.
  found.Clear();
  templ->CollectStateGeoms(found, IS_ACTIVATE);
  EXPECT_EQ(found.GetCount(), 1);
  EXPECT_EQ(templ->GetStateTable()->GetCount(), 1) << "entries of the dead geom are dropped";
  EXPECT_EQ(templ->ApplyStateGeom(nullptr, active), 0) << "no ItemState event: no answer";
}

// The seeable argument counts only when the override flag is set; otherwise the template's own
// setting decides. In each row the two values differ, so the result shows which of them was used.
TEST_F(ZItemTemplateTest, CreateItemMakesAnInitialisedItemOfTheTemplatesKind) {
  auto* templ = Make<ZItemTemplate>("Keycard", root);
  auto* gun = Make<ZItemTemplateWeapon>("Pistol", root);
  ZGROUP* shelf = MakeGroup("shelf", root);
  struct Case {
    bool templateSeeable, overrideFlag, seeable, expected;
  } cases[] = {{false, false, true, false}, {true, false, false, true}, {true, true, false, false},
               {false, true, true, true}};
  for (const Case& c : cases) {
    templ->m_bSeeable = c.templateSeeable;
    ZItem* item = templ->CreateItem(shelf, kItemCreateTag, c.overrideFlag, c.seeable);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsKindOf<ZItem>());
    EXPECT_STREQ(item->GetName(), "Keycard");
    EXPECT_EQ(item->GetBaseGeom()->GetParent(), shelf->GetBaseGeom());
    EXPECT_EQ(item->GetTemplate(), templ);
    EXPECT_EQ(item->IsSeeable(), c.expected);
    EXPECT_EQ(gameData.worldItems.back(), item);
  }
  // A weapon template makes its item under the root whatever the parent.
  ZItem* weapon = gun->CreateItem(shelf, kItemCreateTag, false, false);
  ASSERT_NE(weapon, nullptr);
  EXPECT_TRUE(weapon->IsKindOf<ZItemWeapon>());
  EXPECT_EQ(weapon->GetBaseGeom()->GetParent(), root->GetBaseGeom());
  // Unlike CreateItem, this keeps the given parent for a weapon template as well.
  ZItem* plain = gun->CreateItemPlain(shelf, kItemCreateTag);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetBaseGeom()->GetParent(), shelf->GetBaseGeom());
  const ZGEOMREF plainRef = Ref(plain);
  gun->DeleteItem(plain);
  EXPECT_FALSE(Alive(plainRef));
  // Four keycards, the weapon and the plain item. The deleted one is still counted, as the
  // recorder does not take items out.
  EXPECT_EQ(gameData.worldItems.size(), 6u);
}

// An item is accepted if its template is in the list and it is not itself a container; null is
// refused.
TEST_F(ZItemTemplateTest, ContainerAcceptsOnlyListedTemplatesAndNoContainers) {
  auto* box = Make<ZItemTemplateContainer>("Briefcase", root);
  auto* key = Make<ZItemTemplate>("Key", root);
  auto* coin = Make<ZItemTemplate>("Coin", root);
  ZItem* keyItem = key->CreateItem(root, kItemCreateTag, false, false);
  ZItem* boxItem = box->CreateItem(root, kItemCreateTag, false, false);
  ASSERT_TRUE(keyItem && boxItem);
  EXPECT_FALSE(box->CanContain(keyItem)) << "an empty list accepts nothing";
  box->m_pAccepted->Add(RefWord(Ref(key)));
  // The box's own template is listed so that the refusal of boxItem below can only come from its
  // being a container.
  box->m_pAccepted->Add(RefWord(Ref(box)));
  EXPECT_TRUE(box->CanContain(keyItem));
  EXPECT_FALSE(box->CanContain(coin->CreateItem(root, kItemCreateTag, false, false)));
  EXPECT_FALSE(box->CanContain(boxItem)) << "containers never go into containers";
  EXPECT_FALSE(box->CanContain(nullptr));
}

TEST_F(ZItemTemplateTest, AmmunitionLooksUpItsItemType) {
  auto* known = Make<ZItemTemplateAmmo>("Cartridges9mm", root);
  auto* unknown = Make<ZItemTemplateAmmo>("Darts", root);
  known->RunInitStages();
  unknown->RunInitStages();
  std::int32_t type = 0;
  known->GetItemType(type);
  EXPECT_EQ(type, 17);
  // type still holds 17 here, so -1 shows that an unknown name overwrites the value.
  unknown->GetItemType(type);
  EXPECT_EQ(type, -1);
}

// The init stages fill the ring with copies of the projectile template, and NextProjectile hands
// them out in turn, starting again after the last.
TEST_F(ZItemTemplateTest, ProjectileRingHandsOutInOrderAndSurvivesASave) {
  auto* ammo = Make<ZItemTemplateAmmo>("Rockets", root);
  test::TestGeom* rocket = MakeChild("Rocket", root);
  ammo->m_rProjectileTemplate = Ref(rocket);
  ammo->m_lRingSize = 3;
  ammo->RunInitStages();
  ASSERT_TRUE(ammo->HasRing());
  const std::vector<ZGEOMREF> ring = ammo->GetRing();
  ASSERT_EQ(ring.size(), 3u);
  for (ZGEOMREF r : ring) ASSERT_TRUE(Alive(r));
  EXPECT_NE(ring[0], ring[1]);
  // One copy is disabled beforehand to show that handing it out enables it again.
  GetGeomFromRef(ring[1])->GetBaseGeom()->Disable();
  const ZGEOMREF order[] = {ring[0], ring[1], ring[2], ring[0], ring[1]};
  for (ZGEOMREF expected : order) {
    ZGEOM* got = ammo->NextProjectile();
    EXPECT_EQ(Ref(got), expected);
    EXPECT_FALSE(got->GetBaseGeom()->GetFlags() & kGeomDisabled) << "handed out enabled";
  }
  // Five hand-outs from a ring of three: 5 mod 3 = 2.
  EXPECT_EQ(ammo->m_lRingIndex, 2);

  const std::vector<std::uint8_t> saved = test::SaveObjectState(*ammo);
  ammo->NextProjectile();
  // Together with the extra hand-out this moves the index away from the saved 2, so the load has
  // something to restore.
  ammo->m_lRingIndex = 0;
  ASSERT_TRUE(test::LoadObjectState(*ammo, saved));
  EXPECT_EQ(ammo->GetRing(), ring) << "each element read back in its place";
  EXPECT_EQ(Ref(ammo->NextProjectile()), ring[2]) << "continues at the saved index";
}

// Asking before the ring exists is an assertion failure; after the init stages it is merely null,
// since the ring then has its ten places, each with a null reference.
TEST_F(ZItemTemplateTest, RingWithoutProjectileTemplateStaysEmptyAndNextFails) {
  auto* ammo = Make<ZItemTemplateAmmo>("Empty", root);
  test::ScopedAssertThrow asserts;
  EXPECT_THROW(ammo->NextProjectile(), test::AssertionFailure) << "no ring yet";
  ammo->RunInitStages();
  EXPECT_EQ(ammo->GetRing(), std::vector<ZGEOMREF>(10, 0));
  EXPECT_EQ(ammo->NextProjectile(), nullptr);
}

TEST_F(ZItemTemplateTest, CopyFromTakesTheClassesValues) {
  auto* a = Make<ZItemTemplateWeapon>("a", root);
  auto* b = Make<ZItemTemplateWeapon>("b", root);
  auto* ammo = Make<ZItemTemplateAmmo>("ammo", root);
  a->m_CarryKind = IH_TWOHANDED;
  a->m_ItemSize = ITEMSIZE_LARGE;
  a->m_lPhysicsMaterial = 4;
  a->m_bImpactEvents = false;
  a->m_WeaponType = WT_RIFLE;
  a->m_FireModes = WO_SEMIAUTO;
  a->m_fFarRange = 55;
  a->m_bFirearm = true;
  a->GetAmmoTemplates()->Add(RefWord(Ref(ammo)));
  // Set to a non-null value so that the null after the copy shows the old pointer is not kept.
  b->m_pMuzzleExit = b;
  b->CopyFrom(a);
  EXPECT_EQ(b->GetCarryKind(), IH_TWOHANDED);
  EXPECT_EQ(b->GetItemSize(), ITEMSIZE_LARGE);
  EXPECT_EQ(b->GetPhysicsMaterial(), 4);
  EXPECT_FALSE(b->GetImpactEvents());
  EXPECT_EQ(b->GetWeaponType(), WT_RIFLE);
  EXPECT_EQ(b->GetFireModes(), std::uint32_t(WO_SEMIAUTO));
  // Copied as it stands: the init stages have not run, so 55 is not scaled.
  EXPECT_FLOAT_EQ(b->GetFarRange(), 55);
  EXPECT_TRUE(b->IsFirearm());
  EXPECT_EQ(b->GetAmmoTemplate(0), ammo);
  EXPECT_EQ(b->m_pMuzzleExit, nullptr);

  auto* box1 = Make<ZItemTemplateContainer>("box1", root);
  auto* box2 = Make<ZItemTemplateContainer>("box2", root);
  box1->m_pAccepted->Add(RefWord(Ref(ammo)));
  box1->m_Capacity = 9;
  box2->CopyFrom(box1);
  EXPECT_TRUE(box2->m_pAccepted->Contains(RefWord(Ref(ammo))));
  // box2 still has the 1 it was made with, not the 9 of box1.
  EXPECT_EQ(box2->m_Capacity, 1u) << "capacity is not copied";
}

TEST(ZItemEnumsTest, EveryEnumerationIsRegisteredWithItsValueNames) {
  int count = 0;
  const ZItemEnumType* types = ItemEnumTypes(count);
  // Fatal on a mismatch, because the loop below uses count to index the seven names. The order of
  // the types is checked along with their names.
  ASSERT_EQ(count, 7);
  const char* names[] = {"ITEMSTATE", "ITEMHANDS", "ITEMSIZE", "WEAPONTYPE", "WEAPONOPERATION", "eDamageType",
                         "ITEMDEST"};
  for (int i = 0; i < count; ++i) EXPECT_STREQ(types[i].typeName, names[i]);
  std::int32_t v = 0;
  EXPECT_TRUE(WeaponTypeNames().ValueOf("WT_CLOSECOMBAT", v));
  EXPECT_EQ(v, WT_CLOSECOMBAT);
  EXPECT_STREQ(ItemStateNames().NameOf(IS_LASTITEM), "IS_LASTITEM");
  EXPECT_STREQ(WeaponOperationNames().NameOf(WO_FULLAUTO3), "WO_FULLAUTO3");
  EXPECT_STREQ(DamageTypeNames().NameOf(TRANQUILIZING), "TRANQUILIZING");
  EXPECT_STREQ(ItemDestNames().NameOf(ID_ROOT), "ID_ROOT");
}

}  // namespace
}  // namespace vq
