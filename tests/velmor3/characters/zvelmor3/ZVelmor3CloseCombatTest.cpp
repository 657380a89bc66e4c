// The player's close combat: which blow each starter makes and with which animations, the knife's
// alternating stab, the knife and garrote kill choices (with the program-wide knife cycle), the
// syringe and poison animation names, the space probes around him and the hostage flag.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/groups/ZGROUP.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/CloseCombatTestPlayer.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorActionChargeHit.h"

namespace vq::test {
namespace closecombattest {

// Every animation the starters and the choosers name.
const std::vector<std::string> kAnimations = {
    "/CloseCombat/UB_TightenKnife", "/FirstPerson/UB_1P_Tighten_Knife", "/CloseCombat/Stab_01", "/CloseCombat/Stab_02",
    "/FirstPerson/UB_1P_Slash_Knife_01", "/FirstPerson/UB_1P_Slash_Knife_02", "/CloseCombat/UB_Tighten_HedgeCutter",
    "/CloseCombat/Stab_HedgeCutter", "/CloseCombat/UB_Miss_HedgeCutter", "/CloseCombat/UB_Tighten_baseballbat",
    "/CloseCombat/Swing_Pickaxe", "/CloseCombat/UB_Tighten_FireExtinguisher", "/CloseCombat/Swing_FireExtinguisher",
    "/CloseCombat/Swing_baseballbat", "/CloseCombat/UB_Tighten_Pitchfork", "/CloseCombat/Stab_Pitchfork",
    "/CloseCombat/UB_Thighten_Shovel", "/CloseCombat/Swing_Shovel", "/CloseCombat/UB_Tighten_Sword",
    "/CloseCombat/Swing_Sword", "/CloseCombat/UB_Tighten_Stungun", "/CloseCombat/Stab_Stungun",
    "/CloseCombat/UB_Tighten_Hammer", "/CloseCombat/Swing_Hammer", "/CloseCombat/UB_Tighten_Scredriver",
    "/CloseCombat/Stab_Screwdriver", "/CloseCombat/Swing_Hammer_Behind", "/Die/Knife_01", "/Die/Knife_02",
    "/Die/Knife_03", "/Die/Knife_Costume", "/Die/Knife_Sit", "/Die/Hammer_Behind", "/Die/Garotte_01",
    "/Die/Garotte_02", "/Die/Garotte_03", "/Die/Garotte_Costume"};

class CloseCombatTest : public PlayerTestScene {
 protected:
  ZVelmor3* MakePlayer() {
    LoadSet(kAnimations);
    PlayerSetup setup;
    setup.animationSet = "Sets\\Hero";
    setup.classConstant = kCloseCombatVelmorConstant;
    return MakePlayerOf(setup);
  }
  ZWQ3Actor* MakeVictim(const char* name, const ZVec3& at = ZVec3{0.0f, 0.0f, -60.0f}) {
    return MakeActorInGroup(name, at);
  }
  std::string NameOf(ZVelmor3* player, const Animation::Header* anim) {
    for (const std::string& name : kAnimations)
      if (anim && player->GetAnimationByName(name.c_str()) == anim) return name;
    return anim ? "?" : "none";
  }
  // The blow the player's factory made last.
  ZVelmorActionCloseCombatHit* Queued(ZVelmor3* player) {
    return dynamic_cast<ZVelmorActionCloseCombatHit*>(static_cast<CloseCombatVelmor3*>(player)->last);
  }
};

// Each starter queues its weapon's blow with the tighten, strike and miss pairs of its table
// row (a weapon without a miss swings its strike; the cane sword has third-person animations in
// both views; a missing first-person animation plays the third-person one).
TEST_F(CloseCombatTest, StartersQueueTheirWeaponsBlowWithItsAnimations) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  const struct {
    std::int32_t (ZVelmor3::*start)();
    std::int32_t id;
    const char* className;
    const char* tighten;
    const char* strike;
    const char* miss;
  } kCases[] = {
      {&ZVelmor3::StartHedgeCutterChargeHit, 0x10000011, "ZVelmorActionChargeHitHedgeCutter",
       "/CloseCombat/UB_Tighten_HedgeCutter", "/CloseCombat/Stab_HedgeCutter", "/CloseCombat/UB_Miss_HedgeCutter"},
      {&ZVelmor3::StartPickAxeChargeHit, 0x10000015, "ZVelmorActionChargeHitPickAxe",
       "/CloseCombat/UB_Tighten_baseballbat", "/CloseCombat/Swing_Pickaxe", "/CloseCombat/Swing_Pickaxe"},
      {&ZVelmor3::StartFireExtinguisherChargeHit, 0x10000016, "ZVelmorActionChargeHitFireExtinguisher",
       "/CloseCombat/UB_Tighten_FireExtinguisher", "/CloseCombat/Swing_FireExtinguisher",
       "/CloseCombat/Swing_FireExtinguisher"},
      {&ZVelmor3::StartBaseballBatChargeHit, 0x10000017, "ZVelmorActionChargeHitBaseballBat",
       "/CloseCombat/UB_Tighten_baseballbat", "/CloseCombat/Swing_baseballbat", "/CloseCombat/Swing_baseballbat"},
      {&ZVelmor3::StartPitchforkChargeHit, 0x10000018, "ZVelmorActionChargeHitPitchfork",
       "/CloseCombat/UB_Tighten_Pitchfork", "/CloseCombat/Stab_Pitchfork", "/CloseCombat/Stab_Pitchfork"},
      {&ZVelmor3::StartShovelChargeHit, 0x10000040, "ZVelmorActionChargeHitShovel", "/CloseCombat/UB_Thighten_Shovel",
       "/CloseCombat/Swing_Shovel", "/CloseCombat/Swing_Shovel"},
      {&ZVelmor3::StartCaneSwordChargeHit, 0x10000045, "ZVelmorActionChargeHitCaneSword",
       "/CloseCombat/UB_Tighten_Sword", "/CloseCombat/Swing_Sword", "/CloseCombat/Swing_Sword"},
      {&ZVelmor3::StartStungunChargeHit, 0x1000002B, "ZVelmorActionChargeHitStungun",
       "/CloseCombat/UB_Tighten_Stungun", "/CloseCombat/Stab_Stungun", "/CloseCombat/Stab_Stungun"},
      {&ZVelmor3::StartHammerChargeHit, 0x10000029, "ZVelmorActionChargeHitHammer", "/CloseCombat/UB_Tighten_Hammer",
       "/CloseCombat/Swing_Hammer", "/CloseCombat/Swing_Hammer"},
      {&ZVelmor3::StartScrewdriverChargeHit, 0x1000002F, "ZVelmorActionChargeHitScrewdriver",
       "/CloseCombat/UB_Tighten_Scredriver", "/CloseCombat/Stab_Screwdriver", "/CloseCombat/Stab_Screwdriver"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.className);
    player->CancelQueuedActions();
    ScopedLogCapture log;
    EXPECT_EQ((player->*c.start)(), 0);
    ZVelmorActionCloseCombatHit* hit = Queued(player);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetActionId(), c.id);
    EXPECT_STREQ(hit->GetName(), c.className);
    EXPECT_EQ(NameOf(player, hit->GetTightenAnimation()), c.tighten);
    EXPECT_EQ(NameOf(player, hit->GetStrikeAnimation()), c.strike);
    EXPECT_EQ(NameOf(player, hit->GetMissAnimation()), c.miss);
    EXPECT_FALSE(log.Contains("cannot be made"));
  }
}

// While an action runs every starter answers its id and queues nothing; the knife's stabs
// alternate Stab_02, Stab_01, Stab_02 from a new player on.
TEST_F(CloseCombatTest, KnifeStabsAlternateAndARunningActionRefuses) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  std::vector<std::string> stabs;
  for (int i = 0; i < 3; ++i) {
    player->CancelQueuedActions();
    EXPECT_EQ(player->StartKnifeChargeHit(), 0);
    ZVelmorActionCloseCombatHit* hit = Queued(player);
    ASSERT_NE(hit, nullptr);
    stabs.push_back(NameOf(player, hit->GetStrikeAnimation()));
  }
  EXPECT_EQ(stabs, (std::vector<std::string>{"/CloseCombat/Stab_02", "/CloseCombat/Stab_01", "/CloseCombat/Stab_02"}));

  player->GetActionQueue()->Update();  // the last knife blow runs now
  ASSERT_EQ(player->GetCurrentActionId(), 0x10000010);
  const int queued = player->GetActionQueue()->GetQueuedCount();
  EXPECT_EQ(player->StartHammerChargeHit(), 0x10000010);
  EXPECT_EQ(player->StartChargeHitForItemType(40), 0x10000010);
  EXPECT_EQ(player->GetActionQueue()->GetQueuedCount(), queued);
}

// Knife kills: a costume beats a seated victim, a seated victim gets the seated kill (pose 4),
// with free sides the program-wide cycle runs 01, 02, 03, 01 (the counter is the
// class's, shared by every player); a wall at a side gives Knife_03 and leaves the cycle.
TEST_F(CloseCombatTest, KnifeKillChoices) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Actor* costume = MakeVictim("AssassinCostumeMale_07");
  costume->m_eBodyPosition = 1;
  ZWQ3Actor* seated = MakeVictim("Sitter");
  seated->m_eBodyPosition = 2;
  ZWQ3Actor* guard = MakeVictim("Guard");
  struct Choice {
    std::string anim;
    float distance;
    std::int32_t pose, first, second;
  };
  auto choose = [&](ZVelmor3* who, ZWQ3Actor* victim) {
    const Animation::Header* mine = nullptr;
    const Animation::Header* theirs = nullptr;
    Choice c{"", 0.0f, -1, 0, 0};
    who->ChooseKnifeKillAnimations(victim, mine, theirs, c.distance, c.pose, c.first, c.second);
    c.anim = NameOf(who, mine);
    return c;
  };
  Choice c = choose(player, costume);
  EXPECT_EQ(c.anim, "/Die/Knife_Costume");
  EXPECT_EQ(c.pose, 0);
  EXPECT_EQ(c.first, 0);
  c = choose(player, seated);
  EXPECT_EQ(c.anim, "/Die/Knife_Sit");
  EXPECT_EQ(c.pose, 4);
  EXPECT_FLOAT_EQ(c.distance, -60.0f);

  ZVelmor3::s_iKnifeKillCycle = 0;
  std::vector<std::string> cycle;
  std::vector<std::int32_t> params;
  for (int i = 0; i < 4; ++i) {
    c = choose(player, guard);
    cycle.push_back(c.anim);
    params.push_back(c.first * 10 + c.second);
  }
  EXPECT_EQ(cycle, (std::vector<std::string>{"/Die/Knife_01", "/Die/Knife_02", "/Die/Knife_03", "/Die/Knife_01"}));
  EXPECT_EQ(params, (std::vector<std::int32_t>{72, 33, 72, 72}));
  EXPECT_EQ(ZVelmor3::s_iKnifeKillCycle, 1);

  // A wall 60 units to his right: the side probe is blocked.
  AddBox(ZVec3{80.0f, 50.0f, 0.0f}, ZVec3{10.0f, 50.0f, 100.0f});
  c = choose(player, guard);
  EXPECT_EQ(c.anim, "/Die/Knife_03");
  EXPECT_EQ(c.first * 10 + c.second, 72);
  EXPECT_EQ(ZVelmor3::s_iKnifeKillCycle, 1) << "a blocked side does not advance the cycle";
  ZVelmor3::s_iKnifeKillCycle = 0;
}

// Garrote kills: a wall ahead gives Garotte_02 and one behind Garotte_01, neither advancing the
// cycle; in the open the cycle runs 01, 02, 03, 01; a costume gets the costume pair.
TEST_F(CloseCombatTest, GarroteKillChoices) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Actor* guard = MakeVictim("Guard");
  const char* victimAnim = nullptr;
  std::vector<std::string> open;
  for (int i = 0; i < 4; ++i) open.push_back(NameOf(player, player->ChooseGarroteKillAnimations(guard, victimAnim)));
  EXPECT_EQ(open, (std::vector<std::string>{"/Die/Garotte_01", "/Die/Garotte_02", "/Die/Garotte_03", "/Die/Garotte_01"}));
  EXPECT_STREQ(victimAnim, "/Die/Garotte_01");
  EXPECT_EQ(player->m_iGarroteKillCycle, 1);

  ZWQ3Actor* costume = MakeVictim("assassincostumemale");
  EXPECT_EQ(NameOf(player, player->ChooseGarroteKillAnimations(costume, victimAnim)), "/Die/Garotte_Costume");
  EXPECT_STREQ(victimAnim, "/Die/Knife_Costume");

  AddBox(ZVec3{0.0f, 50.0f, -80.0f}, ZVec3{100.0f, 50.0f, 10.0f});  // ahead
  EXPECT_EQ(NameOf(player, player->ChooseGarroteKillAnimations(guard, victimAnim)), "/Die/Garotte_02");
  EXPECT_EQ(player->m_iGarroteKillCycle, 1);
  level->Clear();
  AddBox(ZVec3{0.0f, 50.0f, 80.0f}, ZVec3{100.0f, 50.0f, 10.0f});  // behind
  EXPECT_EQ(NameOf(player, player->ChooseGarroteKillAnimations(guard, victimAnim)), "/Die/Garotte_01");
  EXPECT_EQ(player->m_iGarroteKillCycle, 1);
}

// Each probe sees only its own side: a wall ahead, behind, to either side or on the diagonal
// blocks exactly the probes that run into it.
TEST_F(CloseCombatTest, SpaceProbesSeeOnlyTheirOwnSide) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  const struct {
    const char* where;
    ZVec3 centre;
    ZVec3 half;
    bool front, back, right, left, rightDiagonal, leftDiagonal;
  } kCases[] = {
      {"nothing", {0.0f, -500.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, false, false, false, false, false, false},
      {"ahead", {0.0f, 50.0f, -100.0f}, {10.0f, 50.0f, 10.0f}, true, false, false, false, false, false},
      {"behind", {0.0f, 50.0f, 100.0f}, {10.0f, 50.0f, 10.0f}, false, true, false, false, false, false},
      {"right", {100.0f, 50.0f, 0.0f}, {10.0f, 50.0f, 10.0f}, false, false, true, false, false, false},
      {"left", {-100.0f, 50.0f, 0.0f}, {10.0f, 50.0f, 10.0f}, false, false, false, true, false, false},
      {"front right", {70.0f, 50.0f, -70.0f}, {10.0f, 50.0f, 10.0f}, false, false, false, false, true, false},
      {"front left", {-70.0f, 50.0f, -70.0f}, {10.0f, 50.0f, 10.0f}, false, false, false, false, false, true},
      {"too high", {0.0f, 200.0f, -100.0f}, {100.0f, 50.0f, 10.0f}, false, false, false, false, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.where);
    level->Clear();
    AddBox(c.centre, c.half);
    EXPECT_EQ(player->IsBlockedFrontOrBack(false), c.front);
    EXPECT_EQ(player->IsBlockedFrontOrBack(true), c.back);
    EXPECT_EQ(player->IsBlockedAtSide(false, false), c.right);
    EXPECT_EQ(player->IsBlockedAtSide(true, false), c.left);
    EXPECT_EQ(player->IsBlockedAtSide(false, true), c.rightDiagonal);
    EXPECT_EQ(player->IsBlockedAtSide(true, true), c.leftDiagonal);
  }
}

// The syringe and poison names; both seated positions take the seated syringe animation, and a
// standing victim has none (a message, no abort).
TEST_F(CloseCombatTest, SyringeAndPoisonAnimationNames) {
  EXPECT_STREQ(ZVelmor3::GetSyringeKillAnim(true), "/Die/Syringe_Quick");
  EXPECT_STREQ(ZVelmor3::GetSyringeKillAnim(false), "/Die/Syringe");
  const struct {
    std::int32_t posture;
    const char* anim;
  } kPostures[] = {{1, "/Die/Syringe_Sit"}, {2, "/Die/Syringe_Sit"}, {3, "/Hero_Generic/Poison_Bed"}, {0, nullptr}, {4, nullptr}};
  for (const auto& c : kPostures) {
    ScopedLogCapture log;
    const char* anim = ZVelmor3::GetSyringePostureAnim(c.posture);
    if (c.anim) {
      EXPECT_STREQ(anim, c.anim) << c.posture;
    } else {
      EXPECT_EQ(anim, nullptr) << c.posture;
      EXPECT_TRUE(log.Contains("no syringe animation")) << c.posture;
    }
  }
  const struct {
    float height;
    const char* anim;
  } kHeights[] = {{0.0f, "/Hero_Generic/Poison_Ground"},  {49.9f, "/Hero_Generic/Poison_Ground"},
                  {50.0f, "/Hero_Generic/Poison"},        {109.9f, "/Hero_Generic/Poison"},
                  {110.0f, "/Hero_Generic/Poison_100"},   {129.9f, "/Hero_Generic/Poison_100"},
                  {130.0f, "/Hero_Generic/Poison_120"}};
  for (const auto& c : kHeights) EXPECT_STREQ(ZVelmor3::GetPoisonAnimByHeight(c.height), c.anim) << c.height;
}

// The hostage's flag bit is set on the new hostage and cleared on the old one when the hostage
// is let go; the close-combat flags clear together.
TEST_F(CloseCombatTest, HostageFlagAndCloseCombatFlags) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Actor* guard = MakeVictim("Guard");
  guard->m_nFlagByte = 0x01;
  player->SetHumanShieldHostage(guard);
  EXPECT_EQ(player->m_pHostage, guard);
  EXPECT_EQ(guard->m_nFlagByte, 0x05);
  player->SetHumanShieldHostage(nullptr);
  EXPECT_EQ(player->m_pHostage, nullptr);
  EXPECT_EQ(guard->m_nFlagByte, 0x01);

  player->m_bStrangulating = player->m_bInjecting = player->m_bPunching = player->m_bPushing = true;
  player->m_rStrangleVictim = GetRefFromGeom(guard);
  player->ClearCloseCombatFlags();
  EXPECT_FALSE(player->m_bStrangulating || player->m_bInjecting || player->m_bPunching || player->m_bPushing);
  EXPECT_EQ(player->m_rStrangleVictim, 0u);
}

}  // namespace closecombattest
}  // namespace vq::test
