// The player putting things somewhere in the level: planting a remote bomb at a bomb place
// (placed, armed, then set off), the bomb place's saved state, planting where he aims, the
// weapon storage's offer and the storing, and a prepared item spot (its offer, the placing,
// and the spot that is full or gone).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/eventsbase/actions/ZAction.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "velmor3/background/inventory/CInventory.h"
#include "velmor3/background/placing/ZPlaceBomb.h"
#include "velmor3/background/placing/ZPlaceItemToPos.h"
#include "velmor3/background/placing/ZVelmorWeaponStorage.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionPlaceBomb.h"
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionPlaceItemToPos.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZProfileData.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace placingtest {

constexpr float kFrame = 1.0f / 25.0f;
constexpr int kPlantFrames = 30;
constexpr float kPlantCallback = 12.0f;

class BombLevelControl final : public ZWQ3LevelControl {
 public:
  void OnBombPlaced() override { heard.push_back("bomb placed"); }
  void OnBombArmed() override { heard.push_back("bomb armed"); }
  std::vector<std::string> heard;
};

class PlacingTest : public PlayerTestScene {
 protected:
  PlacingTest() {
    LinkGameCharacters();
    LinkInventory();
    LinkPlacing();
    scene->SetEventStage(5);
    LoadAnimations(SetOf("Sets\\Hero", {Plain("/PickPut/Right", 181), Plain("/PickPut/Left", 181),
                                        Plain("/Hero_Generic/PlantBomb", kPlantFrames),
                                        Plain("/Hero_Generic/PutDown_Suitcase", 30), Plain("/_Special/Put_Suitcase", 40)}));
    m_pPrevious = g_pGameData;
    g_pGameData = &gameData;
    gameData.m_pOSD = &osd;
    gameData.m_pLevelControl = &levelControl;
    PlayerSetup setup;
    setup.animationSet = "Sets\\Hero";
    player = MakePlayerOf(setup);
    if (player) gameData.SetPlayer(player, 0);
  }
  ~PlacingTest() override {
    g_pGameData = m_pPrevious;
    ZProfileData::SetCurrentMission(0);
  }

  // A remote bomb (item type 8) he carries.
  ZItem* RemoteBomb(const char* name) {
    ZItem* bomb = ItemOfTemplate(ZWQ3ItemTemplateBomb::kClassConstant, name);
    EXPECT_TRUE(bomb && bomb->IsKindOf<ZWQ3ItemBomb>());
    if (!bomb) return nullptr;
    static_cast<ZWQ3ItemTemplateWeapon*>(bomb->GetTemplate())->m_lItemType = 8;
    player->AddItem(GetRefFromGeom(bomb));
    return bomb;
  }
  ZGEOM* Spot(const char* name, const ZVec3& at) {
    ZGEOM* geom = MakeChild(name, root);
    if (geom) geom->GetBaseGeom()->SetPosition(at);
    return geom;
  }
  static ZVec3 WorldOf(ZGEOM* geom) {
    ZVec3 at;
    geom->GetWorldPosition(at);
    return at;
  }
  int RunToEnd(int limit = 300) {
    int frames = 0;
    while (player->GetCurrentActionId() != 0 && frames < limit) {
      Frame(player, kFrame);
      ++frames;
    }
    return frames;
  }

  ZWQ3GameData gameData;
  ZOSD osd;
  BombLevelControl levelControl;
  ZVelmor3* player = nullptr;

 private:
  ZGameData* m_pPrevious = nullptr;
};

// Chosen at a bomb place, the bomb in his hand is planted: the controls are locked while he
// plants; at the place's callback frame the bomb leaves his hand for the place's final point,
// is listed among his placed bombs, the mission controller hears it placed and then armed, and
// the place holds it (no second bomb is offered there). The remote then sets it off.
TEST_F(PlacingTest, ABombPlantedAtABombPlaceIsPlacedArmedAndSetOff) {
  ASSERT_NE(player, nullptr);
  ZItem* bomb = RemoteBomb("RemoteBombT");
  ZGEOM* spot = Spot("BombPlace", ZVec3{0.0f, 0.0f, -60.0f});
  ZGEOM* end = Spot("BombFinal", ZVec3{10.0f, 30.0f, -70.0f});
  ASSERT_TRUE(bomb && spot && end);
  auto* place = dynamic_cast<ZPlaceBomb*>(spot->AddEvent("ZGEOM_PlaceBomb"));
  ASSERT_NE(place, nullptr);
  place->m_sAnimation = "/Hero_Generic/PlantBomb";
  place->m_fCallbackFrame = kPlantCallback;
  place->m_rFinal = GetRefFromGeom(end);
  place->m_nActionEnable = 0;
  player->TakeInRightHand(bomb, true);
  EXPECT_TRUE(ZVelmor3::IsBombTemplate(bomb->GetTemplate()));
  EXPECT_FALSE(ZVelmor3::IsBombTemplate(bomb));
  EXPECT_TRUE(player->CanPlaceBombAt(spot));
  EXPECT_FALSE(player->CanPlaceBombAt(end)) << "no bomb place there";

  ASSERT_NE(PlaceBombMessage(), 0);
  player->SendMessageTo(spot, PlaceBombMessage(), 0);
  Frame(player, kFrame);
  ASSERT_EQ(player->GetCurrentActionId(), ZVelmorActionPlaceBomb::kActionId);
  EXPECT_GT(player->GetControlLockCount(), 0);
  int frames = 1;
  while (player->GetRightHandItem() == bomb && frames < 60) {
    Frame(player, kFrame);
    ++frames;
  }
  EXPECT_NEAR(float(frames), kPlantCallback, 2.0f);
  RunToEnd();
  EXPECT_EQ(player->GetControlLockCount(), 0);
  EXPECT_EQ(bomb->GetHolderRef(), 0u);
  const ZVec3 at = WorldOf(bomb);
  EXPECT_NEAR(at.x, 10.0f, 1e-3f);
  EXPECT_NEAR(at.y, 30.0f, 1e-3f);
  EXPECT_NEAR(at.z, -70.0f, 1e-3f);
  EXPECT_TRUE(player->HasPlacedBombs());
  EXPECT_EQ(player->GetPlacedBomb(0), GetRefFromGeom(bomb));
  EXPECT_EQ(levelControl.heard, (std::vector<std::string>{"bomb placed", "bomb armed"}));
  EXPECT_EQ(place->m_rBomb, GetRefFromGeom(bomb));
  EXPECT_FALSE(player->CanPlaceBombAt(spot)) << "the place holds a bomb";

  EXPECT_EQ(player->DetonateBomb(), std::int32_t(GetRefFromGeom(bomb)));
  EXPECT_FALSE(player->HasPlacedBombs());
}

// The remote in his hand sets a placed bomb off when fire is pressed, once a second has passed
// since his last attack.
TEST_F(PlacingTest, TheRemoteSetsOffAPlacedBomb) {
  ASSERT_NE(player, nullptr);
  ZItem* bomb = RemoteBomb("RemoteBombT");
  ZItem* remote = ItemOfTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, "BombRemoteT");
  ASSERT_TRUE(bomb && remote && remote->IsKindOf<ZWQ3ItemWeapon>());
  static_cast<ZWQ3ItemTemplateWeapon*>(remote->GetTemplate())->m_lItemType = ZVelmor3::kItemTypeBombRemote;
  bomb->SetHolder(0, nullptr, false, false);
  bomb->SetWorldPosition(ZVec3{0.0f, 0.0f, -500.0f});
  ASSERT_EQ(player->AddPlacedBomb(bomb), 1);
  player->AddItem(GetRefFromGeom(remote));
  player->TakeInRightHand(remote, true);
  Frame(player, 1.5f);
  ASSERT_TRUE(player->HasPlacedBombs());
  player->m_nFireFlags = ZWQ3InputControl::kFire;
  player->ReadButtons();
  player->ZWQ3WeaponsControl::Update();
  EXPECT_FALSE(player->HasPlacedBombs());
}

// The bomb place keeps its bomb and its switch through a saved game.
TEST_F(PlacingTest, ABombPlaceKeepsItsBombThroughASave) {
  ASSERT_NE(player, nullptr);
  ZItem* bomb = RemoteBomb("RemoteBombT");
  ZGEOM* spot = Spot("BombPlace", ZVec3{0.0f, 0.0f, -60.0f});
  ZGEOM* twin = Spot("BombPlaceTwin", ZVec3{0.0f, 0.0f, -60.0f});
  ASSERT_TRUE(bomb && spot && twin);
  auto* place = dynamic_cast<ZPlaceBomb*>(spot->AddEvent("ZGEOM_PlaceBomb"));
  auto* restored = dynamic_cast<ZPlaceBomb*>(twin->AddEvent("ZGEOM_PlaceBomb"));
  ASSERT_TRUE(place && restored);
  bomb->SetHolder(0, nullptr, false, false);  // it lies at the place
  place->m_rBomb = GetRefFromGeom(bomb);
  place->m_bEnabled = false;
  const std::vector<std::uint8_t> bytes = SaveObjectState(*place);
  ASSERT_TRUE(LoadObjectState(*restored, bytes));
  EXPECT_EQ(SaveObjectState(*restored), bytes);
  EXPECT_EQ(restored->m_rBomb, GetRefFromGeom(bomb));
  EXPECT_FALSE(restored->m_bEnabled);
  EXPECT_TRUE(restored->HoldsBomb());
}

// Planting where he aims sets the weapon in his right hand down on the surface the aim ray
// rests on, turned out along its normal, the bomb remembering the bomb spot as its place;
// while an action runs nothing more starts and that action's id is answered.
TEST_F(PlacingTest, ABombPlantedAtTheAimLiesOnTheSurfaceAimedAt) {
  ASSERT_NE(player, nullptr);
  ZItem* bomb = RemoteBomb("RemoteBombT");
  ZGEOM* spot = Spot("BombPlace", ZVec3{0.0f, 0.0f, -60.0f});
  ASSERT_TRUE(bomb && spot);
  auto* place = dynamic_cast<ZPlaceBomb*>(spot->AddEvent("ZGEOM_PlaceBomb"));
  ASSERT_NE(place, nullptr);
  AddBox(ZVec3{0.0f, 50.0f, -80.0f}, ZVec3{40.0f, 50.0f, 10.0f});  // its near face at z = -70
  player->TakeInRightHand(bomb, true);
  player->m_pBombSpot = GetRefFromGeom(spot);
  player->GetAimRay().SetSegment(ZVec3{0.0f, 20.0f, -30.0f}, ZVec3{0.0f, 20.0f, -4000.0f});
  player->GetAimRay().Update(1);
  EXPECT_EQ(player->PlaceBombAtAim(bomb), 0);
  EXPECT_EQ(static_cast<ZWQ3ItemBomb*>(bomb)->m_rBombPlace, GetRefFromGeom(spot));
  Frame(player, kFrame);
  ASSERT_EQ(player->GetCurrentActionId(), ZVelmorActionPlaceItemToPos::kActionId);
  EXPECT_EQ(player->PlaceBombAtAim(bomb), ZVelmorActionPlaceItemToPos::kActionId) << "an action runs";
  RunToEnd();
  EXPECT_EQ(bomb->GetHolderRef(), 0u);
  ZMat3 rotation;
  ZVec3 at;
  bomb->GetWorldTransform(rotation, at);
  EXPECT_NEAR(at.x, 0.0f, 1e-3f);
  EXPECT_NEAR(at.y, 20.0f, 1e-3f);
  EXPECT_NEAR(at.z, -70.0f, 1e-3f);
  EXPECT_NEAR(rotation.row0.z, 1.0f, 1e-4f);  // facing out of the block, towards him
  EXPECT_TRUE(player->HasPlacedBombs());
  EXPECT_EQ(place->m_rBomb, GetRefFromGeom(bomb));
}

// A remote bomb he drops while standing at a bomb place takes that place as its own, and the
// place holds it once it lies there (no second bomb is offered); dropped anywhere else it
// names no place.
TEST_F(PlacingTest, ABombDroppedAtABombPlaceTakesThatPlace) {
  ASSERT_NE(player, nullptr);
  for (const bool atPlace : {true, false}) {
    SCOPED_TRACE(atPlace ? "at the bomb place" : "away from any");
    ZItem* bomb = RemoteBomb(atPlace ? "DroppedBombT" : "StrayBombT");
    ZGEOM* spot = Spot(atPlace ? "DropPlace" : "FarPlace", ZVec3{0.0f, 0.0f, -60.0f});
    ASSERT_TRUE(bomb && spot);
    auto* place = dynamic_cast<ZPlaceBomb*>(spot->AddEvent("ZGEOM_PlaceBomb"));
    ASSERT_NE(place, nullptr);
    player->TakeInRightHand(bomb, true);
    player->m_pBombSpot = atPlace ? GetRefFromGeom(spot) : 0;
    player->DropItem(bomb);
    RunToEnd();
    for (int i = 0; i < 60 && bomb->GetHolderRef() != 0; ++i) Frame(player, kFrame);
    EXPECT_EQ(bomb->GetHolderRef(), 0u) << "the bomb was dropped";
    EXPECT_EQ(static_cast<ZWQ3ItemBomb*>(bomb)->m_rBombPlace, atPlace ? GetRefFromGeom(spot) : 0u);
    EXPECT_EQ(player->CanPlaceBombAt(spot), !atPlace);
  }
}

// The weapon storage is offered by where the box stands (within 150 in height, 200 on the
// ground, not behind him), not for a pistol pair or a weapon that may not be stored, and not
// when the box is full. Stored, the weapon lies in the box and the box keeps it.
TEST_F(PlacingTest, TheWeaponStorageIsOfferedNearbyAndStoresTheWeapon) {
  ASSERT_NE(player, nullptr);
  ZItem* pistol = ItemOfTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, "StoredPistolT");
  ASSERT_TRUE(pistol && pistol->IsKindOf<ZWQ3ItemWeapon>());
  auto* templ = static_cast<ZWQ3ItemTemplateWeapon*>(pistol->GetTemplate());
  player->AddItem(GetRefFromGeom(pistol));
  player->TakeInRightHand(pistol, true);
  ZGEOM* box = Spot("WeaponBox", ZVec3{0.0f, 0.0f, -100.0f});
  ASSERT_NE(box, nullptr);
  auto* storage = dynamic_cast<ZVelmorWeaponStorage*>(box->AddEvent("ZGEOM_ZVelmorWeaponStorage"));
  ASSERT_NE(storage, nullptr);
  ZAction* operation = SetupGeomAction(box, "Store", nullptr, AT_WQUSEWEAPONSTORAGE, 0, 0, 0, 0);
  ASSERT_NE(operation, nullptr);

  const struct {
    const char* what;
    ZVec3 at;
    bool pair = false;
    bool storable = true;
    std::int32_t capacity = ZVelmorWeaponStorage::kDefaultCapacity;
    bool offered;
  } kCases[] = {
      {"190 ahead on the ground", {0.0f, 0.0f, -190.0f}, false, true, 8, true},
      {"160 above", {0.0f, 160.0f, -50.0f}, false, true, 8, false},
      {"160 below", {0.0f, -160.0f, -50.0f}, false, true, 8, false},
      {"210 ahead", {0.0f, 0.0f, -210.0f}, false, true, 8, false},
      {"behind him", {0.0f, 0.0f, 50.0f}, false, true, 8, false},
      {"a pistol pair in his hands", {0.0f, 0.0f, -100.0f}, true, true, 8, false},
      {"a weapon that may not be stored", {0.0f, 0.0f, -100.0f}, false, false, 8, false},
      {"a full box", {0.0f, 0.0f, -100.0f}, false, true, 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    box->GetBaseGeom()->SetPosition(c.at);
    player->m_pDualPartner = c.pair ? GetRefFromGeom(pistol) : 0;
    templ->m_bStorable = c.storable;
    storage->m_nCapacity = c.capacity;
    EXPECT_EQ(player->CanUseWeaponStorage(operation), c.offered);
  }
  player->m_pDualPartner = 0;
  templ->m_bStorable = true;
  storage->m_nCapacity = ZVelmorWeaponStorage::kDefaultCapacity;
  box->GetBaseGeom()->SetPosition(ZVec3{0.0f, 0.0f, -100.0f});

  EXPECT_EQ(player->StartUseWeaponStorage(operation), 0);
  Frame(player, kFrame);
  EXPECT_EQ(player->GetCurrentActionId(), ZVelmorActionPlaceItemToPos::kActionId);
  RunToEnd();
  EXPECT_EQ(player->GetRightHandItem(), nullptr);
  EXPECT_EQ(pistol->GetHolderRef(), 0u);
  EXPECT_TRUE(storage->IsStored(GetRefFromGeom(pistol)));
  EXPECT_FALSE(storage->Accepts(pistol, false)) << "stored once";
  EXPECT_FALSE(player->CanUseWeaponStorage(operation)) << "no weapon in his hand";
  // Taken out again, the box forgets it at its next refresh.
  player->TakeInRightHand(pistol, true);
  storage->Refresh();
  EXPECT_FALSE(storage->IsStored(GetRefFromGeom(pistol)));
}

// A prepared spot is offered while he carries what it wants; chosen, the item is set down on
// the spot's transform and the spot is full: it is offered no more and a second placing is
// refused with a log line. A spot that is gone is refused with a log line too.
TEST_F(PlacingTest, AnItemSpotTakesItsItemOnceAndAGoneSpotNone) {
  ASSERT_NE(player, nullptr);
  ZItem* vase = ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, "VaseT");
  ZItem* cup = ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, "CupT");
  ZGEOM* spotGeom = Spot("VaseSpot", ZVec3{0.0f, 80.0f, -60.0f});
  ASSERT_TRUE(vase && cup && spotGeom);
  auto* spot = dynamic_cast<ZPlaceItemToPos*>(spotGeom->AddEvent("ZGEOM_PlaceItemToPos"));
  ASSERT_NE(spot, nullptr);
  spot->m_rWanted = vase->GetTemplateRef();
  EXPECT_FALSE(player->CanPlaceItemAt(spotGeom)) << "he carries no vase";
  player->AddItem(GetRefFromGeom(cup));
  EXPECT_FALSE(player->CanPlaceItemAt(spotGeom)) << "a cup is not wanted";
  player->AddItem(GetRefFromGeom(vase));
  player->TakeInRightHand(vase, true);
  EXPECT_TRUE(player->CanPlaceItemAt(spotGeom));

  player->SendMessageTo(spotGeom, PlaceItemToPosMessage(), 0);
  Frame(player, kFrame);
  ASSERT_EQ(player->GetCurrentActionId(), ZVelmorActionPlaceItemToPos::kActionId);
  RunToEnd();
  EXPECT_EQ(vase->GetHolderRef(), 0u);
  const ZVec3 at = WorldOf(vase);
  EXPECT_NEAR(at.y, 80.0f, 1e-3f);
  EXPECT_NEAR(at.z, -60.0f, 1e-3f);
  EXPECT_TRUE(spot->IsFull());
  EXPECT_FALSE(player->CanPlaceItemAt(spotGeom)) << "the spot is full";
  {
    ScopedLogCapture log;
    player->SendMessageTo(spotGeom, PlaceItemToPosMessage(), 0);
    Frame(player, kFrame);
    EXPECT_EQ(player->GetCurrentActionId(), 0);
    EXPECT_TRUE(log.Contains("holds an item already"));
  }
  // A full spot refuses an action started on it directly as well.
  player->TakeInRightHand(cup, true);
  {
    ScopedLogCapture log;
    player->StartPlaceItemToPos(spotGeom, cup, 1);
    Frame(player, kFrame);
    EXPECT_EQ(player->GetCurrentActionId(), 0);
    EXPECT_TRUE(log.Contains("holds an item already"));
    EXPECT_EQ(player->GetRightHandItem(), cup);
  }
  // A spot that went away between the start and the action's begin.
  ZGEOM* gone = Spot("GoneSpot", ZVec3{0.0f, 0.0f, -60.0f});
  ASSERT_NE(gone, nullptr);
  player->StartPlaceItemToPos(gone, cup, 1);
  ZGEOM::DeleteGeom(gone);
  {
    ScopedLogCapture log;
    Frame(player, kFrame);
    EXPECT_EQ(player->GetCurrentActionId(), 0);
    EXPECT_TRUE(log.Contains("is gone"));
    EXPECT_EQ(player->GetRightHandItem(), cup);
  }
}

// A briefcase is put down with the case animation: the special one in missions M06 and M12
// (the item leaving the hand at frame 24), the ordinary one elsewhere (frame 18).
TEST_F(PlacingTest, ABriefcaseIsPutDownWithTheMissionsCaseAnimation) {
  ASSERT_NE(player, nullptr);
  const struct {
    int mission;
    const char* animation;
    float callback;
  } kCases[] = {{6, "/_Special/Put_Suitcase", 24.0f}, {12, "/_Special/Put_Suitcase", 24.0f},
                {3, "/Hero_Generic/PutDown_Suitcase", 18.0f}};
  int made = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mission);
    ZProfileData::SetCurrentMission(c.mission);
    const std::string name = "Briefcase_0" + std::to_string(++made);
    ZItem* briefcase = ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, name.c_str());
    ZGEOM* floor = Spot(("CaseSpot" + std::to_string(made)).c_str(), ZVec3{0.0f, 0.0f, -60.0f});
    ASSERT_TRUE(briefcase && floor);
    player->AddItem(GetRefFromGeom(briefcase));
    player->TakeInLeftHand(briefcase, true);
    player->StartPlaceItemToPos(floor, briefcase, 1);
    Frame(player, kFrame);
    ASSERT_EQ(player->GetCurrentActionId(), ZVelmorActionPlaceItemToPos::kActionId);
    auto* action = dynamic_cast<ZVelmorActionPlaceItemToPos*>(player->GetActionQueue()->GetCurrentAction());
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->m_pAnimation, player->GetAnimationByName(c.animation));
    EXPECT_EQ(action->m_fCallbackFrame, c.callback);
    int frames = 1;
    while (player->GetLeftHandItem() == briefcase && frames < 60) {
      Frame(player, kFrame);
      ++frames;
    }
    EXPECT_NEAR(float(frames), c.callback, 2.0f);
    RunToEnd();
  }
}

}  // namespace placingtest
}  // namespace vq::test
