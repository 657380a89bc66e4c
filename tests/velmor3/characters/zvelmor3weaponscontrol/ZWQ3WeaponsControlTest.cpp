// The player's weapons control: the button edges, reloading (wanted, possible, chambering,
// blocked), the fire lock's release, the clips counted and shown, the arms' aim after the last
// shot, the saved fields and a remote bomb planted where the aim rests.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/eventsbase/keyanim/ZMatPosAnim.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "tests/velmor3/characters/SavedBytes.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionPlaceItemToPos.h"
#include "velmor3/gui/ZGui.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace {

constexpr std::uint8_t kFire = ZWQ3InputControl::kFire;
constexpr std::uint8_t kFire2 = ZWQ3InputControl::kFireSecondary;
constexpr std::uint8_t kReload = ZWQ3InputControl::kReload;
using W = ZWQ3WeaponsControl;

class WeaponsControlTest : public PlayerTestScene {
 protected:
  WeaponsControlTest() {
    LinkGameCharacters();
    LinkInventory();
    scene->SetEventStage(5);
    AnswerLevelIntsFromMap();
    player = MakePlayerOf(PlayerSetup{});
    m_pPreviousGameData = g_pGameData;
    gameData.m_pOSD = &hud;
    g_pGameData = &gameData;
  }
  ~WeaponsControlTest() override {
    g_pGameData = m_pPreviousGameData;
    ZItemWeapon::SetInfiniteAmmo(false);
  }

  // A pistol (item type 5) whose clip holds `capacity` rounds, `rounds` of them loaded, in the
  // player's right hand, and `carried` rounds of its ammunition in his inventory (none for a
  // negative count).
  ZWQ3ItemWeapon* Pistol(std::uint32_t capacity, std::uint32_t rounds, std::int32_t carried) {
    ZGROUP* group = MakeGroup(("Templates" + std::to_string(m_nMade++)).c_str(), root);
    auto* templ = static_cast<ZWQ3ItemTemplateWeapon*>(
        MakeGeomOf(ZWQ3ItemTemplateWeapon::kClassConstant, ("PistolT" + std::to_string(m_nMade++)).c_str()));
    EXPECT_TRUE(group->AddChild(templ->GetBaseGeom(), 0));
    auto* ammo = static_cast<ZItemTemplateAmmo*>(MakeGeomOf(ZItemTemplateAmmo::kClassConstant, "RoundsT"));
    EXPECT_TRUE(root->AddChild(ammo->GetBaseGeom(), 0));
    ammo->GetBaseGeom()->Disable();
    ammo->m_lItemType = 70 + m_nMade;
    ammo->m_ClipSize = capacity;
    templ->m_pAmmoTemplates->Add(RefWord(GetRefFromGeom(ammo)));
    templ->m_CarryKind = IH_ONEHANDED;
    templ->m_lItemType = 5;
    templ->GetBaseGeom()->Disable();
    ZItem* item = templ->CreateItem(root, kItemCreateTag, false, false);
    EXPECT_TRUE(item && item->IsKindOf<ZWQ3ItemWeapon>());
    auto* weapon = static_cast<ZWQ3ItemWeapon*>(item);
    weapon->SetHolder(0, root, false, false);
    weapon->SetRoundsInClip(rounds);
    player->AttachToRightHand(Ref(weapon));
    if (carried >= 0) {
      ZItemAmmo* carriedAmmo = CreateAmmoItem(*player, *templ);
      EXPECT_NE(carriedAmmo, nullptr);
      EXPECT_EQ(player->AddItem(Ref(carriedAmmo)), carriedAmmo);
      carriedAmmo->SetRounds(std::uint32_t(carried));
    }
    return weapon;
  }
  // One sample of the buttons.
  void Buttons(std::uint8_t input) {
    player->m_nFireFlags = input;
    player->ReadButtons();
  }

  ZVelmor3* player = nullptr;
  ZWQ3GameData gameData;
  ZOSD hud;
  ZGui gui;

 private:
  ZGameData* m_pPreviousGameData = nullptr;
  int m_nMade = 0;
};

TEST_F(WeaponsControlTest, ButtonEdgesFollowTheInput) {
  struct Step {
    std::uint8_t input;
    std::uint8_t buttons;
  } kSteps[] = {
      {0, 0},
      {kFire, W::kFireHeld | W::kFirePressed},
      {kFire, W::kFireHeld | W::kFireHeldLast},
      {kFire | kFire2, W::kFireHeld | W::kFireHeldLast | W::kFire2Held | W::kFire2Pressed},
      {kFire2, W::kFire2Held | W::kFire2HeldLast | W::kFireHeldLast | W::kFireReleased},
      {0, W::kFire2HeldLast | W::kFire2Released},
      {0, 0},
  };
  int i = 0;
  for (const Step& step : kSteps) {
    Buttons(step.input);
    EXPECT_EQ(int(player->GetButtons()), int(step.buttons)) << "step " << i++;
  }
  // Buttons switched off clear what is held and pressed; the controls locked read nothing.
  Buttons(kFire);
  player->EnableButtons(false);
  Buttons(kFire);
  EXPECT_EQ(player->GetButtons() & (W::kFireHeld | W::kFirePressed | W::kFireHeldLast), 0);
  player->EnableButtons(true);
  player->m_bActive = false;
  Buttons(kFire);
  EXPECT_EQ(player->GetButtons() & W::kFireHeld, 0);
}

// Each row: the weapon as it stands, the reload asked for, and whether a reload action (13) or
// a chamber action (14) is queued.
TEST_F(WeaponsControlTest, ReloadStartsOnlyWhenWantedAndPossible) {
  struct Case {
    const char* what;
    std::uint32_t rounds;   // loaded, of 8
    std::int32_t carried;   // -1 none
    bool force;
    bool infinite;
    bool needsChamber;
    bool reloads;
    bool chambers;
    bool fromEmpty;
  } kCases[] = {
      {"empty, a clip carried", 0, 8, false, false, false, true, false, true},
      {"empty, a part clip carried", 0, 3, false, false, false, true, false, true},
      {"empty, nothing carried", 0, -1, false, false, false, false, false, false},
      {"empty, an empty ammunition item", 0, 0, false, false, false, false, false, false},
      {"unlimited: never empty", 0, -1, false, true, false, false, false, false},
      {"unlimited, forced, nothing carried", 0, -1, true, true, false, true, false, false},
      {"half full, not forced", 4, 8, false, false, false, false, false, false},
      {"half full, forced", 4, 8, true, false, false, true, false, false},
      {"half full, not forced, a round to chamber", 4, 8, false, false, true, false, true, false},
      {"empty, nothing carried, a round to chamber but none shown", 0, -1, false, false, true, false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    if (player->GetActionQueue()) player->GetActionQueue()->Clear();
    player->AttachToRightHand(0);
    player->m_bReloadFromEmpty = false;
    ZItemWeapon::SetInfiniteAmmo(c.infinite);
    ZWQ3ItemWeapon* weapon = Pistol(8, c.rounds, c.carried);
    weapon->m_bNeedsChamber = c.needsChamber;
    player->UpdateAmmoDisplay(weapon);
    player->ZWQ3WeaponsControl::StartReload(weapon, c.force);
    EXPECT_EQ(player->IsActionActive(13), c.reloads);
    EXPECT_EQ(player->IsActionActive(14), c.chambers);
    EXPECT_EQ(player->m_bReloadFromEmpty, c.fromEmpty);
  }
}

// The reload button reloads a weapon that is not full, and only when the view and the
// movement allow weapons.
TEST_F(WeaponsControlTest, ReloadButtonNeedsRoomInTheClipAndAFreePlayer) {
  struct Case {
    const char* what;
    std::uint32_t rounds;
    std::function<void()> arrange;
    bool reloads;
  } kCases[] = {
      {"half full", 4, [] {}, true},
      {"full", 8, [] {}, false},
      {"hidden in a hiding place", 4, [&] { player->m_nStanceFlags |= W::kStanceNoAim; }, false},
      {"a player menu open", 4, [&] { gameData.m_pGui = &gui; gui.m_bPlayerMenuOpen = true; }, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    if (player->GetActionQueue()) player->GetActionQueue()->Clear();
    player->AttachToRightHand(0);
    player->m_nStanceFlags &= ~W::kStanceNoAim;
    gameData.m_pGui = nullptr;
    gui.m_bPlayerMenuOpen = false;
    Pistol(8, c.rounds, 16);
    c.arrange();
    Buttons(kReload);
    EXPECT_EQ(player->IsActionActive(13), c.reloads);
  }
}

// The fire lock an action sets holds while fire stays held and goes with its release.
TEST_F(WeaponsControlTest, FireLockIsReleasedOnlyAfterFireIsReleased) {
  Pistol(8, 8, 16);
  struct Step {
    std::uint8_t input;
    bool lockBefore;  // set before the frame (an action taking the press)
    bool lockAfter;
  } kSteps[] = {
      {kFire, true, true},   // the press that started the action
      {kFire, false, true},  // still held
      {kFire, false, true},
      {0, false, false},     // released
      {kFire, false, false}, // a new press is a shot
  };
  int i = 0;
  for (const Step& step : kSteps) {
    if (step.lockBefore) player->m_bFireLock = true;
    player->m_nFireFlags = step.input;
    scene->now += 34;
    player->UpdateFiring();
    EXPECT_EQ(player->m_bFireLock, step.lockAfter) << "step " << i++;
  }
}

// Holding fire aims and arms the shot; after the last shot the arms stay up for a second,
// and the callback wait clears three seconds after it.
TEST_F(WeaponsControlTest, ArmsStayAimedForASecondAfterTheLastShot) {
  Pistol(8, 8, 16);
  player->m_nFireFlags = kFire;
  player->UpdateFiring();
  const EngineTicks shot = player->m_ttLastAttackTime;
  EXPECT_NE(shot, 0);
  EXPECT_TRUE(player->m_bAiming);
  EXPECT_TRUE(player->IsAiming());
  EXPECT_TRUE(player->m_bFireTargetCallBackWait);
  struct Step {
    EngineTicks after;
    bool aiming;
    bool attackKept;
    bool callbackWait;
  } kSteps[] = {{500, true, true, true}, {1023, true, true, true}, {1030, false, false, true}};
  player->m_nFireFlags = 0;
  for (const Step& step : kSteps) {
    scene->now = shot + step.after;
    player->UpdateFiring();
    EXPECT_EQ(player->IsAiming() && !player->GetAimTarget().IsBlendingOut(), step.aiming) << step.after;
    EXPECT_EQ(player->m_ttLastAttackTime != 0, step.attackKept) << step.after;
    EXPECT_FALSE(player->m_bAiming);
  }
  // With a hostage (and no aim over his shoulder) the attack time is kept after the arms drop:
  // the wait clears 3 s after it.
  player->m_pHostage = MakeChild("Hostage", root);
  player->m_bFireTargetCallBackWait = true;
  player->m_ttLastAttackTime = shot;
  scene->now = shot + W::kCallbackWaitTicks - 1;
  player->Update();
  EXPECT_TRUE(player->m_bFireTargetCallBackWait);
  EXPECT_EQ(player->m_ttLastAttackTime, shot);
  scene->now = shot + W::kCallbackWaitTicks;
  player->Update();
  EXPECT_FALSE(player->m_bFireTargetCallBackWait);
  player->m_pHostage = nullptr;
}

TEST_F(WeaponsControlTest, SpareClipsAndTheAmmunitionDisplay) {
  struct Case {
    const char* what;
    std::uint32_t capacity;
    std::int32_t carried;
    bool infinite;
    std::int32_t clips;    // CountSpareClips
    std::int32_t display;  // the clip count shown
  } kCases[] = {
      {"none carried", 8, -1, false, 0, 0},
      {"an empty item", 8, 0, false, 0, 0},
      {"one round", 8, 1, false, 1, 1},
      {"one round short of a clip", 8, 7, false, 1, 7},
      {"two clips and a bit", 8, 19, false, 2, 19},
      {"a clip size of 0", 0, 5, false, 1, 5},
      {"unlimited", 8, 3, true, 1, W::kUnlimitedClips},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    player->AttachToRightHand(0);
    ZItemWeapon::SetInfiniteAmmo(c.infinite);
    ZWQ3ItemWeapon* weapon = Pistol(c.capacity, 2, c.carried);
    EXPECT_EQ(player->CountSpareClips(weapon), c.clips);
    player->UpdateAmmoDisplay(weapon);
    if (!c.infinite) {
      EXPECT_EQ(hud.GetAmmoMagazine(), 2);
    }
    EXPECT_EQ(hud.GetAmmoClips(), c.display);
  }
}

TEST_F(WeaponsControlTest, SavedFieldsComeBack) {
  ZGEOM* target = MakeChild("Target", root);
  player->m_ttLastAttackTime = 3 * 1024 + 512;
  player->m_bFireLock = true;
  player->m_bHumanShieldAimModeActive = true;
  player->m_bDualActionEnabled = true;
  player->m_iNumberOfAmmoClips = 4;
  player->m_iProjectilesInMagazine = 7;
  player->m_iPrevProjectilesInMagazine = 8;
  player->m_iNrAmmoProjectiles = 33;
  player->m_pAimLastTarget = Ref(target);
  player->m_fTargetDistance = 120.5f;
  const std::vector<std::uint8_t> bytes = SaveOf(*player, 1);
  ZVelmor3* loaded = MakePlayerOf(PlayerSetup{"Other"});
  ASSERT_NE(loaded, nullptr);
  ASSERT_TRUE(LoadInto(*loaded, bytes));
  EXPECT_EQ(loaded->m_ttLastAttackTime, 3 * 1024 + 512);
  EXPECT_TRUE(loaded->m_bFireLock);
  EXPECT_FALSE(loaded->m_bFireTargetCallBackWait);
  EXPECT_TRUE(loaded->m_bHumanShieldAimModeActive);
  EXPECT_TRUE(loaded->m_bDualActionEnabled);
  EXPECT_EQ(loaded->m_iNumberOfAmmoClips, 4);
  EXPECT_EQ(loaded->m_iProjectilesInMagazine, 7);
  EXPECT_EQ(loaded->m_iPrevProjectilesInMagazine, 8);
  EXPECT_EQ(loaded->m_iNrAmmoProjectiles, 33);
  EXPECT_EQ(loaded->m_pAimLastTarget, Ref(target));
  EXPECT_EQ(loaded->m_fTargetDistance, 120.5f);
}

TEST_F(WeaponsControlTest, ATargetDistanceThatIsNoNumberLoadsAsNone) {
  for (const float distance : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(distance);
    player->m_fTargetDistance = distance;
    const std::vector<std::uint8_t> bytes = SaveOf(*player, 1);
    ZVelmor3* loaded = MakePlayerOf(PlayerSetup{"Other"});
    ASSERT_NE(loaded, nullptr);
    loaded->m_fTargetDistance = 55.0f;
    ASSERT_TRUE(LoadInto(*loaded, bytes));
    EXPECT_EQ(loaded->m_fTargetDistance, 0.0f);
  }
}

// Holding fire aims the arms at the point and, once they are aimed, the held pistol fires at
// it: its shot is sent at the point, and the trigger of a pistol that needs no round chambered
// is ready while its clip holds rounds (and stays so through the aim's update of the weapon).
// One that must be chambered first does not fire.
TEST_F(WeaponsControlTest, AimingToFireSendsTheShotAtThePointAimedAt) {
  for (const bool needsChamber : {false, true}) {
    SCOPED_TRACE(needsChamber ? "a round must be chambered" : "no chambering");
    player->AttachToRightHand(0);
    ZWQ3ItemWeapon* weapon = Pistol(6, 6, -1);
    weapon->m_bNeedsChamber = needsChamber;
    const ZVec3 point{-35.0f, 140.0f, -420.0f};
    player->AimAtPoint(weapon, point, true);
    const ZVec3& target = weapon->GetShotOffsetVector();
    EXPECT_EQ(target.x, point.x);
    EXPECT_EQ(target.y, point.y);
    EXPECT_EQ(target.z, point.z);
    ASSERT_TRUE(player->m_bAiming);
    player->UpdateHeldWeapons();
    EXPECT_EQ(weapon->GetState(), IS_ACTIVATE);
    EXPECT_EQ(weapon->IsTriggerDown(), !needsChamber);
    player->StopFiring();
    EXPECT_EQ(weapon->GetState(), IS_NORMAL);
  }
}

// The mission controller as the shot tests hear it: the weapons it was told fired.
class ShotCountingLevelControl final : public ZWQ3LevelControl {
 public:
  void OnPlayerShotFired(ZItem* weapon) override { shots.push_back(weapon); }
  std::vector<ZItem*> shots;
};

// A shot of a weapon in the player's hand ("WeaponFired", which the weapon sends its holder
// after each shot) reaches the weapons control: the mission controller hears of it and the
// player's recoil is kicked. A weapon he does not hold fires for nobody.
TEST_F(WeaponsControlTest, AShotOfAHeldWeaponIsThePlayersShot) {
  ShotCountingLevelControl control;
  gameData.m_pLevelControl = &control;
  scene->SetMessageRegistry(&messages.names);
  const std::uint16_t fired = eventvalues::MessageId("WeaponFired");
  ASSERT_NE(fired, 0);
  ZWQ3ItemWeapon* held = Pistol(6, 6, -1);
  player->AttachToRightHand(0);
  ZWQ3ItemWeapon* loose = Pistol(6, 6, -1);
  player->AttachToRightHand(Ref(held));

  player->m_fRecoil = 0.0f;
  EXPECT_TRUE(player->HandleMessage(fired, 0, loose));
  EXPECT_TRUE(control.shots.empty());
  EXPECT_EQ(player->m_fRecoil, 0.0f);

  EXPECT_TRUE(player->HandleMessage(fired, 0, held));
  ASSERT_EQ(control.shots.size(), 1u);
  EXPECT_EQ(control.shots[0], held);
  EXPECT_EQ(player->m_fRecoil, 1.0f);

  // Another message from the held weapon is no shot.
  EXPECT_TRUE(player->HandleMessage(eventvalues::MessageId("ShotTestOtherMessage"), 0, held));
  EXPECT_EQ(control.shots.size(), 1u);
  gameData.m_pLevelControl = nullptr;
  scene->SetMessageRegistry(nullptr);
}

// The level's doors and windows as the bomb's aim asks for them: events with nothing in them
// but their names.
class BombAimDoorEvent final : public CBaseEvent<ZGEOM> {};
VQ_ROUTINE_CLASS(BombAimDoorEvent, ZGEOM, SingleDoor, 0, 0);
VQ_ROUTINE_CLASS(BombAimDoorEvent, ZGEOM, MultiDoor, 0, 0);
VQ_ROUTINE_CLASS(BombAimDoorEvent, ZGEOM, WindowNormal, 0, 0);

// A remote bomb in his right hand, fire pressed (or only held), and the aim ray resting on a
// block of the level in front of him (he stands at the origin facing -z). Within reach the
// crosshair marks the spot and the press plants the bomb there; what moves, or nothing at all,
// takes no bomb and the press does nothing; doors, windows, animated geoms and the far side of
// a block are not the bomb's at all, and the bomb goes on as any weapon.
TEST_F(WeaponsControlTest, ABombInHandIsPlantedWhereTheAimRestsWithinReach) {
  LinkMatPosAnim();
  ZItem* bomb = ItemOfTemplate(ZWQ3ItemTemplateBomb::kClassConstant, "AimedBombT");
  ASSERT_TRUE(bomb && bomb->IsKindOf<ZWQ3ItemBomb>());
  static_cast<ZWQ3ItemTemplateWeapon*>(bomb->GetTemplate())->m_lItemType = 8;
  player->AddItem(Ref(bomb));
  player->TakeInRightHand(bomb, true);
  ASSERT_EQ(player->GetRightHandItem(), bomb);

  enum Event { kNoEvent, kMatPosAnim, kSingleDoor, kParentMultiDoor, kWindow };
  struct Case {
    const char* what;
    ZVec3 centre, half;  // the block's
    float aimY;          // the ray runs along -z at this height from z = -30
    float aimFromZ;      // ... or, when not 0, from this z towards +z
    Event event;
    bool dynamic;
    bool pressed;        // fire pressed this frame (else held since the last)
    W::ItemUse use;
    std::int32_t crosshair;  // -1: left as it was
  } kCases[] = {
      {"low on a block 70 ahead", {0, 50, -80}, {40, 50, 10}, 20, 0, kNoEvent, false, true, W::ItemUse::kPlantBomb,
       W::kCrosshairTarget},
      {"held, not pressed", {0, 50, -80}, {40, 50, 10}, 20, 0, kNoEvent, false, false, W::ItemUse::kHandled,
       W::kCrosshairTarget},
      {"too high up the block", {0, 50, -80}, {40, 50, 10}, 60, 0, kNoEvent, false, true, W::ItemUse::kHandled,
       W::kCrosshairFree},
      {"a block 110 ahead", {0, 50, -120}, {40, 50, 10}, 20, 0, kNoEvent, false, true, W::ItemUse::kHandled,
       W::kCrosshairFree},
      {"the far side of a block", {0, 50, -80}, {40, 50, 10}, 20, -200, kNoEvent, false, true, W::ItemUse::kNone, -1},
      {"a door", {0, 50, -80}, {40, 50, 10}, 20, 0, kSingleDoor, false, true, W::ItemUse::kNone, -1},
      {"a leaf of a double door", {0, 50, -80}, {40, 50, 10}, 20, 0, kParentMultiDoor, false, true, W::ItemUse::kNone,
       -1},
      {"a window", {0, 50, -80}, {40, 50, 10}, 20, 0, kWindow, false, true, W::ItemUse::kNone, -1},
      {"nothing within the ray", {0, 50, -8000}, {40, 50, 10}, 20, 0, kNoEvent, false, true, W::ItemUse::kHandled, -1},
      {"a block that moves", {0, 50, -80}, {40, 50, 10}, 20, 0, kNoEvent, true, true, W::ItemUse::kHandled, -1},
      {"an animated block", {0, 50, -80}, {40, 50, 10}, 20, 0, kMatPosAnim, false, true, W::ItemUse::kNone, -1},
  };
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  int made = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // This row's block alone (and the floor) in the level, in a group of its own.
    level->Clear();
    level->AddBox(identity, ZVec3{0.0f, -50.0f, 0.0f}, ZVec3{5000.0f, 50.0f, 5000.0f}, 3);
    const std::string name = "BombBlock" + std::to_string(made++);
    ZGROUP* group = MakeGroup((name + "Group").c_str(), level->room);
    ZGEOM* block = MakeGeomOf(geomclass::ZSTDOBJ.classConstant, name.c_str());
    ASSERT_TRUE(group && block && group->AddChild(block->GetBaseGeom(), 0));
    ZBaseGeom* record = block->GetBaseGeom();
    record->ChangeFlags(CollisionBoxLevel::kBoxFlags | (c.dynamic ? kGeomDynamic : 0u), 0);
    record->SetWorldTransform(identity, c.centre);
    level->AddRecordBox(record, c.half);
    ASSERT_TRUE(level->Build());
    const char* events[] = {nullptr, "ZGEOM_MatPosAnim", "ZGEOM_SingleDoor", nullptr, "ZGEOM_WindowNormal"};
    // Attached, not started: an animation without keys would stop itself.
    if (events[c.event]) {
      const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), events[c.event]);
      ASSERT_NE(entry, nullptr) << events[c.event];
      ASSERT_NE(block->MakeAttachedEvent(*entry), nullptr) << events[c.event];
    }
    if (c.event == kParentMultiDoor) {
      ASSERT_NE(group->AddEvent("ZGEOM_MultiDoor"), nullptr);
    }

    player->GetAimRay() = ZWQ3AimRay(true, true, false);
    const float fromZ = c.aimFromZ != 0.0f ? c.aimFromZ : -30.0f;
    const float toZ = c.aimFromZ != 0.0f ? 4000.0f : -4000.0f;
    player->GetAimRay().SetSegment(ZVec3{0.0f, c.aimY, fromZ}, ZVec3{0.0f, c.aimY, toZ});
    player->GetAimRay().Update(1);
    Buttons(c.pressed ? 0 : kFire);
    Buttons(kFire);
    player->m_nCrosshair = -1;
    EXPECT_EQ(int(player->UseByItemType(static_cast<ZItemWeapon*>(bomb), 8)), int(c.use));
    EXPECT_EQ(player->m_nCrosshair, c.crosshair);
    EXPECT_EQ(player->IsActionActive(ZVelmorActionPlaceItemToPos::kActionId), c.use == W::ItemUse::kPlantBomb);
    if (player->GetActionQueue()) player->GetActionQueue()->Clear();
  }
}

}  // namespace
}  // namespace vq::test
