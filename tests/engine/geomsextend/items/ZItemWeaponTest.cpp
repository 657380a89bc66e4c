#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "tests/engine/geomsextend/items/ItemSceneTest.h"

namespace vq {
namespace {

class ZItemWeaponTest : public test::ItemSceneTest {
 protected:
  void SetUp() override {
    SetUpItemScene();
    holder = MakeChild("Guard", room);
    bullet = MakeChild("Bullet", root);
    ammo = static_cast<ZItemTemplateAmmo*>(MakeGeomOf(ZItemTemplateAmmo::kClassConstant, "Rounds"));
    ASSERT_TRUE(root->AddChild(ammo->GetBaseGeom(), 0));
    ammo->m_ClipSize = 6;
    ammo->m_rProjectileTemplate = Ref(bullet);
    ammo->m_lRingSize = 8;
    ammo->OnInitStage3();
    gun = static_cast<ZItemTemplateWeapon*>(MakeGeomOf(ZItemTemplateWeapon::kClassConstant, "Pistol"));
    ASSERT_TRUE(root->AddChild(gun->GetBaseGeom(), 0));
    gun->m_FireModes = WO_MANUAL | WO_SEMIAUTO | WO_FULLAUTO | WO_FULLAUTO3;
    gun->m_pAmmoTemplates->Add(RefWord(Ref(ammo)));
    gun->SetIsFirearm(true);
    gun->m_fRateOfFire = 0.05f;  // seconds a shot, as after init stage 0
    gun->GetBaseGeom()->Disable();
  }
  void TearDown() override { ZItemWeapon::SetInfiniteAmmo(false); }

  ZItemWeapon* MakeWeapon() {
    auto* weapon = static_cast<ZItemWeapon*>(gun->CreateItem(room, 0, false, false));
    EXPECT_NE(weapon, nullptr);
    weapon->m_rHolder = Ref(holder);
    return weapon;
  }
  void NextFrame() { scene->now += 100; }  // longer than the shot interval (51 ticks)

  test::TestGeom* holder = nullptr;
  test::TestGeom* bullet = nullptr;
  ZItemTemplateAmmo* ammo = nullptr;
  ZItemTemplateWeapon* gun = nullptr;
};

// Set-up loads the first ammunition, fills the clip and picks the first allowed fire mode.
TEST_F(ZItemWeaponTest, SetUpLoadsTheFirstAmmunitionAndFillsTheClip) {
  ZItemWeapon* weapon = MakeWeapon();
  EXPECT_EQ(weapon->GetAmmoTemplate(), ammo);
  EXPECT_EQ(weapon->GetClipCapacity(), 6);
  EXPECT_EQ(weapon->GetRoundsInClip(), 6u);
  EXPECT_EQ(weapon->GetFireMode(), WO_SEMIAUTO);
  EXPECT_FALSE(weapon->IsTriggerDown());
  weapon->CycleFireMode();
  EXPECT_EQ(weapon->GetFireMode(), WO_FULLAUTO3);
}

// Bursts by fire mode, never longer than the clip; a manual weapon puts its trigger up.
TEST_F(ZItemWeaponTest, BurstFollowsTheFireModeAndTheRoundsLeft) {
  struct Case {
    WEAPONOPERATION mode;
    std::uint32_t rounds;
    std::uint32_t shots;
    bool triggerAfter;
  };
  const Case cases[] = {
      {WO_MANUAL, 5, 1, false},   {WO_SEMIAUTO, 5, 1, true},  {WO_FULLAUTO3, 5, 3, true},
      {WO_FULLAUTO3, 2, 2, false}, {WO_FULLAUTO, 4, 4, false}, {WO_FULLAUTO, 0, 0, false},
  };
  for (const Case& c : cases) {
    ZItemWeapon* weapon = MakeWeapon();
    weapon->SetFireMode(c.mode);
    weapon->SetRoundsInClip(c.rounds);
    weapon->SetTriggerDown(true);
    const int before = ammo->m_lRingIndex;
    ASSERT_TRUE(weapon->SetState(IS_ACTIVATE));
    for (int frame = 0; frame < 8; ++frame) {
      NextFrame();
      weapon->OnFrameUpdate();
    }
    const int launched = (ammo->m_lRingIndex - before + ammo->m_lRingSize) % ammo->m_lRingSize;
    EXPECT_EQ(std::uint32_t(launched), c.shots) << "mode " << c.mode << " rounds " << c.rounds;
    EXPECT_EQ(weapon->GetRoundsInClip(), c.rounds - c.shots) << "mode " << c.mode;
    EXPECT_EQ(weapon->IsTriggerDown(), c.triggerAfter) << "mode " << c.mode << " rounds " << c.rounds;
    EXPECT_EQ(weapon->GetBurstLeft(), 0u);
  }
}

// Shots wait for the shot interval: a burst fired in consecutive frames within the interval
// takes one shot per interval.
TEST_F(ZItemWeaponTest, ShotsWaitForTheShotInterval) {
  ZItemWeapon* weapon = MakeWeapon();
  weapon->SetFireMode(WO_FULLAUTO3);
  weapon->SetTriggerDown(true);
  ASSERT_TRUE(weapon->SetState(IS_ACTIVATE));
  scene->now += 100;
  weapon->OnFrameUpdate();
  EXPECT_EQ(weapon->GetRoundsInClip(), 5u);
  scene->now += 30;  // 30 of 51 ticks
  weapon->OnFrameUpdate();
  EXPECT_EQ(weapon->GetRoundsInClip(), 5u);
  scene->now += 30;
  weapon->OnFrameUpdate();
  EXPECT_EQ(weapon->GetRoundsInClip(), 4u);
}

// Non-player weapons share three shots a frame; the fourth fires in the next frame.
TEST_F(ZItemWeaponTest, FourthNonPlayerShotWaitsForTheNextFrame) {
  std::vector<ZItemWeapon*> weapons;
  for (int i = 0; i < 4; ++i) {
    ZItemWeapon* weapon = MakeWeapon();
    weapon->SetTriggerDown(true);
    ASSERT_TRUE(weapon->SetState(IS_ACTIVATE));
    weapons.push_back(weapon);
  }
  NextFrame();
  for (ZItemWeapon* weapon : weapons) weapon->OnFrameUpdate();
  EXPECT_EQ(ZItemWeapon::ShotsThisFrame(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(weapons[std::size_t(i)]->GetRoundsInClip(), 5u) << i;
  EXPECT_EQ(weapons[3]->GetRoundsInClip(), 6u);
  EXPECT_EQ(weapons[3]->GetBurstLeft(), 1u);
  NextFrame();
  weapons[3]->OnFrameUpdate();
  EXPECT_EQ(weapons[3]->GetRoundsInClip(), 5u);
  EXPECT_EQ(ZItemWeapon::ShotsThisFrame(), 1);
}

// With the infinite-ammunition flag the clip reads 999 while the rounds still go down.
TEST_F(ZItemWeaponTest, InfiniteAmmunitionReadsFullWhileRoundsGoDown) {
  ZItemWeapon* weapon = MakeWeapon();
  weapon->SetRoundsInClip(1);
  ZItemWeapon::SetInfiniteAmmo(true);
  EXPECT_EQ(weapon->GetRoundsInClip(), ZItemWeapon::kInfiniteRounds);
  weapon->SetFireMode(WO_FULLAUTO3);
  weapon->SetTriggerDown(true);
  ASSERT_TRUE(weapon->SetState(IS_ACTIVATE));
  EXPECT_EQ(weapon->GetBurstLeft(), 3u);
  for (int frame = 0; frame < 4; ++frame) {
    NextFrame();
    weapon->OnFrameUpdate();
  }
  EXPECT_EQ(weapon->m_RoundsInClip, 0u) << "rounds never wrap below zero";
  ZItemWeapon::SetInfiniteAmmo(false);
  EXPECT_EQ(weapon->GetRoundsInClip(), 0u);
}

// After a reload the next shot comes 102 ticks later, even with a longer shot interval.
TEST_F(ZItemWeaponTest, NextShotAfterAReloadComesAboutATenthOfASecondLater) {
  gun->m_fRateOfFire = 2.0f;
  ZItemWeapon* weapon = MakeWeapon();
  ASSERT_TRUE(weapon->SetState(IS_EXTRA1));
  EXPECT_TRUE(weapon->IsReloading());
  ASSERT_TRUE(weapon->SetState(IS_NORMAL));
  EXPECT_FALSE(weapon->IsReloading());
  EXPECT_TRUE(weapon->IsTriggerDown());
  scene->now += ZItemWeapon::kReloadPauseTicks - 1;
  EXPECT_FALSE(weapon->CanFireNow());
  scene->now += 1;
  EXPECT_TRUE(weapon->CanFireNow());
}

// A stop request ends the burst at the next update; hiding changes no activity.
TEST_F(ZItemWeaponTest, StopRequestEndsTheBurstAndHidingKeepsTheActivity) {
  ZItemWeapon* weapon = MakeWeapon();
  weapon->SetFireMode(WO_FULLAUTO);
  weapon->SetTriggerDown(true);
  ASSERT_TRUE(weapon->SetState(IS_ACTIVATE));
  NextFrame();
  weapon->OnFrameUpdate();
  ASSERT_TRUE(weapon->SetState(IS_HIDE));
  EXPECT_TRUE(weapon->IsFiring());
  EXPECT_TRUE(weapon->GetBaseGeom()->GetFlags() & kGeomDisabled);
  ASSERT_TRUE(weapon->SetState(IS_NORMAL));
  EXPECT_FALSE(weapon->IsFiring());
  EXPECT_FALSE(weapon->GetBaseGeom()->GetFlags() & kGeomDisabled);
  NextFrame();
  weapon->OnFrameUpdate();
  EXPECT_EQ(weapon->GetBurstLeft(), 0u);
  EXPECT_EQ(weapon->GetRoundsInClip(), 4u) << "the stop came before the third shot";
}

// Saved state comes back; rounds, bursts, fire modes and ammunition the weapon cannot hold are
// refused when restored.
TEST_F(ZItemWeaponTest, RestoredStateIsCheckedAndBadValuesAreRefused) {
  ZItemWeapon* weapon = MakeWeapon();
  weapon->SetFireMode(WO_FULLAUTO3);
  weapon->SetRoundsInClip(4);
  weapon->m_BurstLeft = 2;
  weapon->SetShotOffset(ZVec3{1.0f, 2.0f, 3.0f});
  {
    const std::vector<std::uint8_t> saved = test::SaveObjectState(*weapon);
    ZItemWeapon* copy = MakeWeapon();
    ASSERT_TRUE(test::LoadObjectState(*copy, saved));
    EXPECT_EQ(copy->GetFireMode(), WO_FULLAUTO3);
    EXPECT_EQ(copy->GetRoundsInClip(), 4u);
    EXPECT_EQ(copy->GetBurstLeft(), 2u);
    EXPECT_EQ(copy->GetAmmoTemplate(), ammo);
    EXPECT_EQ(copy->GetShotOffsetVector().z, 3.0f);
  }
  struct Case {
    const char* what;
    std::uint32_t rounds, burst, mode;
    ZGEOMREF ammoRef;
    std::uint32_t roundsAfter, burstAfter, modeAfter;
    bool ammoAfter;
  };
  const Case cases[] = {
      {"huge clip", 0xFFFFFFF0u, 0, WO_MANUAL, Ref(ammo), 0, 0, WO_MANUAL, true},
      {"burst over the clip", 2, 7, WO_FULLAUTO, Ref(ammo), 2, 0, WO_FULLAUTO, true},
      {"unknown fire mode", 3, 1, 0x30, Ref(ammo), 3, 1, WO_MANUAL, true},
      {"not ammunition", 3, 1, WO_SEMIAUTO, Ref(holder), 3, 0, WO_SEMIAUTO, false},
  };
  for (const Case& c : cases) {
    weapon->m_RoundsInClip = c.rounds;
    weapon->m_BurstLeft = c.burst;
    weapon->m_FireMode = WEAPONOPERATION(c.mode);
    weapon->m_rAmmoTemplate = c.ammoRef;
    const std::vector<std::uint8_t> saved = test::SaveObjectState(*weapon);
    ZItemWeapon* copy = MakeWeapon();
    ASSERT_TRUE(test::LoadObjectState(*copy, saved)) << c.what;
    EXPECT_EQ(copy->m_RoundsInClip, c.roundsAfter) << c.what;
    EXPECT_EQ(copy->m_BurstLeft, c.burstAfter) << c.what;
    EXPECT_EQ(std::uint32_t(copy->m_FireMode), c.modeAfter) << c.what;
    EXPECT_EQ(copy->GetAmmoTemplate() != nullptr, c.ammoAfter) << c.what;
  }
}

}  // namespace
}  // namespace vq
