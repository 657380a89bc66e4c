// Taking a character's weapon face to face: lined up or directly (first person, an elevator car),
// the moment the weapon changes hands, what the character, the mission controller and the HUD
// hear, a weapon of a carried kind giving only its rounds, the slow-motion effect at most once
// in ten seconds, and the disarms refused at their start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZTimeMultEffectControl.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorActionCloseCombatDisarmTarget.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementKillTargetAnimLineup.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace disarmtargettest {

using Disarm = ZVelmorActionCloseCombatDisarmTarget;
constexpr float kDisarmTick = 1.0f / 25.0f;
constexpr int kLineupFrames = 40;
constexpr int kDirectFrames = 25;
constexpr std::int32_t kPistolType = 21;

class DisarmLevelControl final : public ZWQ3LevelControl {
 public:
  void OnTargetDisarmed(ZGEOM* character) override { disarmed.push_back(character); }
  std::vector<ZGEOM*> disarmed;
};

class DisarmTargetTest : public PlayerTestScene {
 protected:
  DisarmTargetTest() {
    LinkInventory();
    scene->SetEventStage(5);
    LoadAnimations(SetOf("Sets\\Hero", {Plain("/CloseCombat/Pacify_Front_Take_Gun01", kLineupFrames),
                                        Plain("/CloseCombat/UB_Pacify_Front_Take_Gun", kDirectFrames)}));
    m_pPrevious = g_pGameData;
    g_pGameData = &gameData;
    gameData.m_pOSD = &osd;
    gameData.m_pLevelControl = &levelControl;
    PlayerSetup setup;
    setup.animationSet = "Sets\\Hero";
    player = MakePlayerOf(setup);
    if (player) gameData.SetPlayer(player, 0);
    m_bSlowMotion = ZTimeMultEffectControl::s_bTimeMultEnabled;
  }
  ~DisarmTargetTest() override {
    ZTimeMultEffectControl::s_bTimeMultEnabled = m_bSlowMotion;
    g_pGameData = m_pPrevious;
  }

  // A pistol of a fresh template of item type `type` that takes rounds.
  ZWQ3ItemWeapon* Pistol(const char* name, std::int32_t type = kPistolType) {
    auto* rounds = static_cast<ZItemTemplateAmmo*>(MakeGeomOf(ZItemTemplateAmmo::kClassConstant,
                                                              (std::string(name) + "Rounds").c_str()));
    EXPECT_TRUE(rounds && root->AddChild(rounds->GetBaseGeom(), 0));
    if (!rounds) return nullptr;
    rounds->m_ClipSize = 10;
    ZItem* item = ItemOfTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, name);
    EXPECT_TRUE(item && item->IsKindOf<ZWQ3ItemWeapon>());
    if (!item || !item->IsKindOf<ZWQ3ItemWeapon>()) return nullptr;
    auto* templ = static_cast<ZWQ3ItemTemplateWeapon*>(item->GetTemplate());
    templ->m_lItemType = type;
    templ->m_pAmmoTemplates->Add(RefWord(GetRefFromGeom(rounds)));
    item->SetAttachBox(GetRefFromGeom(MakeChild((std::string(name) + "Handle").c_str(), root)));
    return static_cast<ZWQ3ItemWeapon*>(item);
  }
  // A guard 70 in front of the player holding `weapon` in his right hand (none: unarmed).
  ZWQ3Actor* ArmedGuard(const char* name, ZItem* weapon) {
    ZWQ3Actor* guard = MakeActorInGroup(name, ZVec3{0.0f, 0.0f, -70.0f});
    if (!guard) return nullptr;
    guard->SetActorState(ZActor::kStateAlive);
    guard->m_bPacifyFlag = true;
    if (weapon) {
      weapon->SetHolder(GetRefFromGeom(guard), guard->GetBaseGeom()->GetParentGroup(), false, false);
      guard->AttachToRightHand(GetRefFromGeom(weapon));
    }
    return guard;
  }
  void DisarmWith(ZWQ3Actor* guard, bool withAnimations) {
    ZVelmor3::ActionStart start;
    start.id = Disarm::kActionId;
    if (withAnimations) {
      start.anims[0] = player->GetAnimationByName("/CloseCombat/Pacify_Front_Take_Gun01");
      start.anims[1] = player->GetAnimationByName("/CloseCombat/UB_Pacify_Front_Take_Gun");
    }
    start.geoms[0] = GetRefFromGeom(guard);
    EXPECT_TRUE(player->StartGameAction(start));
  }
  bool Disarming() const { return player->IsActionActive(Disarm::kActionId); }
  Disarm* Running() const {
    ZLnkAction* action = player->GetActionQueue()->GetCurrentAction();
    return action && action->GetActionId() == Disarm::kActionId ? static_cast<Disarm*>(action) : nullptr;
  }

  ZWQ3GameData gameData;
  ZOSD osd;
  DisarmLevelControl levelControl;
  ZVelmor3* player = nullptr;

 private:
  ZGameData* m_pPrevious = nullptr;
  bool m_bSlowMotion = false;
};

// Lined up, the weapon changes hands once the line-up is 75 % through and the guard is left
// stunned in his ambient animation, remembered as the last target; directly (first person, an
// elevator car, no room for the line-up) at 53 % of the direct animation, and he is let go. Either way he hears 2354 once,
// the mission controller and the HUD are told, and his pacify flag is back at the end.
TEST_F(DisarmTargetTest, TheWeaponChangesHandsAtTheThreshold) {
  ASSERT_NE(player, nullptr);
  enum Way { kLinedUp, kFirstPerson, kInElevator, kNoRoom };
  const struct {
    Way way;
    const char* what;
    float threshold;
    std::uint32_t endMessage;
    bool remembered;
  } kCases[] = {
      {kLinedUp, "lined up", 0.75f, 2351, true},
      {kFirstPerson, "in the first-person view", 0.53f, 2353, false},
      {kInElevator, "in an elevator car", 0.53f, 2353, false},
      {kNoRoom, "a wall beside him", 0.53f, 2353, false},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Guard" + std::to_string(++n);
    // A kind of his own each time: the player keeps the pistols he took.
    const std::int32_t type = kPistolType + n;
    ZWQ3ItemWeapon* pistol = Pistol(("Pistol" + std::to_string(n)).c_str(), type);
    ASSERT_NE(pistol, nullptr);
    ZWQ3Actor* guard = ArmedGuard(name.c_str(), pistol);
    ASSERT_NE(guard, nullptr);
    ZGROUP* car = nullptr;
    if (c.way == kFirstPerson) {
      ZMat3 identity;
      ZMat3::SetIdentity(identity);
      ZWQ3Camera* camera = MakeGameCamera(("Camera" + name).c_str(), identity, ZVec3{0.0f, 160.0f, 300.0f});
      ASSERT_NE(camera, nullptr);
      camera->SetCameraMode(WQ3CAM_FIRSTPERSON);
      player->m_pCamera = camera;
    }
    if (c.way == kInElevator) {
      car = MakeElevatorCar(("Car" + name).c_str(), ZVec3{0.0f, 0.0f, 0.0f}, ZVec3{150.0f, 120.0f, 150.0f});
      ASSERT_NE(car, nullptr);
    }
    if (c.way == kNoRoom) AddBox(ZVec3{0.0f, 90.0f, -40.0f}, ZVec3{100.0f, 100.0f, 5.0f});
    player->m_rLastCloseCombatTarget = 0;
    levelControl.disarmed.clear();
    osd.HideWeapon();

    DisarmWith(guard, true);
    float shareBefore = 0.0f, shareAt = -1.0f;
    for (int tick = 0; tick < 80 && shareAt < 0.0f; ++tick) {
      Frame(player, kDisarmTick);
      const Disarm* action = Running();
      const float share = !action ? 1.0f
                          : action->m_bDirectMode
                              ? action->m_fProgress
                              : player->GetKillLineupMovement()->GetPhase();
      if (player->GetRightHandItem() == pistol)
        shareAt = share;
      else
        shareBefore = share;
    }
    EXPECT_GT(shareAt, c.threshold) << "not before the threshold";
    EXPECT_LE(shareBefore, c.threshold) << "the frame before it, he had not got it";
    EXPECT_EQ(guard->GetRightHandItem(), nullptr);
    EXPECT_EQ(pistol->GetHolder(), player);
    EXPECT_EQ(player->m_rLastCloseCombatTarget, c.remembered ? GetRefFromGeom(guard) : 0u);
    EXPECT_FALSE(guard->m_bPacifyFlag) << "cleared while the disarm holds him";
    for (int tick = 0; tick < 80 && Disarming(); ++tick) Frame(player, kDisarmTick);
    EXPECT_FALSE(Disarming());
    EXPECT_EQ(guard->TimesHeard(ZWQ3Actor::kMsgDisarmed), 1);
    EXPECT_EQ(guard->TimesHeard(c.endMessage), 1);
    EXPECT_EQ(guard->TimesHeard(c.endMessage == 2351 ? 2353 : 2351), 0);
    EXPECT_EQ(levelControl.disarmed, std::vector<ZGEOM*>{guard});
    EXPECT_EQ(osd.GetWeaponShown(), type);
    EXPECT_TRUE(guard->m_bPacifyFlag) << "set again at the end";
    player->m_pCamera = nullptr;
    if (car) ZGEOM::DeleteGeom(car);
    player->TakeInRightHand(nullptr, true);
  }
}

// Carrying a pistol of the same kind, the taken one only gives its rounds: it is hidden and
// disabled, and the carried pistol comes into his hand. Without a direct animation the disarm is
// over at once. A guard whose pacify flag was clear does not get it at the end.
TEST_F(DisarmTargetTest, ACarriedKindTakesOnlyTheRounds) {
  ASSERT_NE(player, nullptr);
  ZWQ3ItemWeapon* carried = Pistol("CarriedPistol");
  ASSERT_NE(carried, nullptr);
  auto* templ = static_cast<ZWQ3ItemTemplateWeapon*>(carried->GetTemplate());
  ZItem* taken = templ->CreateItem(root, kItemCreateTag, false, false);
  ASSERT_TRUE(taken && taken->IsKindOf<ZWQ3ItemWeapon>());
  taken->SetAttachBox(GetRefFromGeom(MakeChild("TakenHandle", root)));
  static_cast<ZItemWeapon*>(taken)->SetRoundsInClip(7);
  ZItem* ammo = templ->GetAmmoTemplate(0)->CreateItem(root, kItemCreateTag, false, false);
  ASSERT_TRUE(ammo && ammo->IsKindOf<ZItemAmmo>());
  static_cast<ZItemAmmo*>(ammo)->SetRounds(12);
  player->AddItem(GetRefFromGeom(carried));
  player->AddItem(GetRefFromGeom(ammo));
  ZWQ3Actor* guard = ArmedGuard("Guard", taken);
  ASSERT_NE(guard, nullptr);
  guard->m_bPacifyFlag = false;
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZWQ3Camera* camera = MakeGameCamera("Camera", identity, ZVec3{0.0f, 160.0f, 300.0f});
  ASSERT_NE(camera, nullptr);
  camera->SetCameraMode(WQ3CAM_FIRSTPERSON);
  player->m_pCamera = camera;

  DisarmWith(guard, false);
  // Refused for want of the line-up animation: nothing moves.
  Frame(player, kDisarmTick);
  EXPECT_EQ(guard->GetRightHandItem(), taken);

  ZVelmor3::ActionStart start;
  start.id = Disarm::kActionId;
  start.anims[0] = player->GetAnimationByName("/CloseCombat/Pacify_Front_Take_Gun01");
  start.geoms[0] = GetRefFromGeom(guard);
  ASSERT_TRUE(player->StartGameAction(start));
  Frame(player, kDisarmTick);
  EXPECT_FALSE(Disarming()) << "no direct animation: over at once";
  EXPECT_EQ(static_cast<ZItemAmmo*>(ammo)->GetRounds(), 19u);
  EXPECT_EQ(player->GetRightHandItem(), carried);
  EXPECT_EQ(guard->GetRightHandItem(), nullptr);
  EXPECT_EQ(taken->GetState(), IS_HIDE);
  EXPECT_NE(taken->GetBaseGeom()->GetFlags() & kGeomDisabled, 0u);
  EXPECT_EQ(guard->TimesHeard(ZWQ3Actor::kMsgDisarmed), 1);
  EXPECT_EQ(guard->TimesHeard(2353), 1);
  EXPECT_FALSE(guard->m_bPacifyFlag) << "it was clear before";
  player->m_pCamera = nullptr;
}

// With the slow-motion switch on, a disarm starts the effect unless it started less than ten
// seconds before; with the switch off it never starts.
TEST_F(DisarmTargetTest, SlowMotionAtMostOnceInTenSeconds) {
  ASSERT_NE(player, nullptr);
  ZTimeMultEffectControl& effect = *player->GetTimeMultEffect();
  const struct {
    const char* what;
    bool enabled;
    float secondsSinceLast;  // when the disarm begins
    bool starts;
  } kCases[] = {
      {"switched off", false, 60.0f, false},
      // The weapon changes hands about 1.2 s after the disarm begins.
      {"10 s before the disarm begins", true, 10.0f, true},
      {"8 s before the disarm begins", true, 8.0f, false},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ZTimeMultEffectControl::s_bTimeMultEnabled = c.enabled;
    effect.Stop();
    const EngineTicks start = scene->now - SecondsToTicks(c.secondsSinceLast);
    effect.m_tStart = effect.m_tRampEnd = effect.m_tEnd = start;
    const std::string name = "Guard" + std::to_string(++n);
    ZWQ3ItemWeapon* pistol = Pistol(("Pistol" + name).c_str(), kPistolType + n);
    ZWQ3Actor* guard = ArmedGuard(name.c_str(), pistol);
    ASSERT_TRUE(pistol && guard);
    DisarmWith(guard, true);
    for (int tick = 0; tick < 80 && player->GetRightHandItem() != pistol; ++tick) Frame(player, kDisarmTick);
    ASSERT_EQ(player->GetRightHandItem(), pistol);
    EXPECT_EQ(effect.m_tStart != start, c.starts);
    if (c.starts) {
      EXPECT_FLOAT_EQ(effect.m_fTargetScale, Disarm::kSlowScale);
    }
    for (int tick = 0; tick < 80 && Disarming(); ++tick) Frame(player, kDisarmTick);
    player->TakeInRightHand(nullptr, true);
  }
}

// Refused at the start, with a log line: nothing runs, nobody is remembered or told.
TEST_F(DisarmTargetTest, RefusedDisarms) {
  ASSERT_NE(player, nullptr);
  enum Fault { kGone, kDead, kDown, kNoAnimation };
  const struct {
    Fault fault;
    const char* what;
    const char* log;
  } kCases[] = {
      {kGone, "the guard is gone", "is gone"},
      {kDead, "the guard is dead", "down or dead"},
      {kDown, "the guard is down", "down or dead"},
      {kNoAnimation, "no animation", "animation is missing"},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Guard" + std::to_string(++n);
    ZWQ3ItemWeapon* pistol = Pistol(("Pistol" + name).c_str());
    ZWQ3Actor* guard = ArmedGuard(name.c_str(), pistol);
    ASSERT_TRUE(pistol && guard);
    const ZGEOMREF ref = GetRefFromGeom(guard);
    if (c.fault == kDead) guard->SetActorState(ZActor::kStateDead);
    if (c.fault == kDown) guard->SetActorState(ZActor::kStateDown);
    if (c.fault == kGone) {
      guard->AttachToRightHand(0);
      ZGEOM::DeleteGeom(guard->GetBaseGeom()->GetParentGroup());
    }
    player->m_rLastCloseCombatTarget = 0;
    levelControl.disarmed.clear();
    ScopedLogCapture log;
    ZVelmor3::ActionStart start;
    start.id = Disarm::kActionId;
    if (c.fault != kNoAnimation) start.anims[0] = player->GetAnimationByName("/CloseCombat/Pacify_Front_Take_Gun01");
    start.geoms[0] = ref;
    ASSERT_TRUE(player->StartGameAction(start));
    Frame(player, kDisarmTick);
    Frame(player, kDisarmTick);
    EXPECT_TRUE(log.Contains(c.log));
    EXPECT_FALSE(Disarming());
    EXPECT_EQ(player->GetRightHandItem(), nullptr);
    EXPECT_EQ(player->m_rLastCloseCombatTarget, 0u);
    EXPECT_TRUE(levelControl.disarmed.empty());
    EXPECT_NE(player->GetMovementModeId(), ZWQ3MovementKillTargetAnimLineup::kMovementId);
  }
}

}  // namespace disarmtargettest
}  // namespace vq::test
