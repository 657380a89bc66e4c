#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/enginedata/particles/ZParticleClasses.h"
#include "engine/enginedata/particles/ZParticleController.h"
#include "engine/enginedata/particles/ZParticleTemplate.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/lights/ZLIGHT.h"
#include "engine/geomsextend/ik/ZCTRLIKLNKOBJ.h"
#include "engine/geomsextend/items/ZItemState.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/geomsextend/items/ZWeaponProjectileLinks.h"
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

// A rate of fire so slow that its interval is too large for any tick count (a tiny rate, or one
// whose interval overflows to infinity) keeps the weapon waiting for its interval, as any slow
// rate does; a rate so fast that the interval is 0 fires every frame.
TEST_F(ZItemWeaponTest, ExtremeRatesOfFireKeepTheirMeaning) {
  struct Case {
    const char* name;
    float interval;  // seconds a shot, as after init stage 0
    std::uint32_t roundsAfter;
  };
  const Case cases[] = {
      {"60 / 1e-30 rounds a minute", 60.0f / 1e-30f, 6},
      {"an infinite interval", std::numeric_limits<float>::infinity(), 6},
      {"five weeks a shot", 3.0e6f, 6},
      {"no interval", 0.0f, 0},
  };
  for (const Case& c : cases) {
    gun->m_fRateOfFire = c.interval;
    ZItemWeapon* weapon = MakeWeapon();
    weapon->SetFireMode(WO_FULLAUTO);
    weapon->SetTriggerDown(true);
    ASSERT_TRUE(weapon->SetState(IS_ACTIVATE));
    for (int frame = 0; frame < 8; ++frame) {
      NextFrame();
      weapon->OnFrameUpdate();
    }
    EXPECT_EQ(weapon->GetRoundsInClip(), c.roundsAfter) << c.name;
    if (c.roundsAfter != 0) {
      EXPECT_TRUE(weapon->IsTriggerDown()) << c.name;
      EXPECT_FALSE(weapon->CanFireNow()) << c.name;
    }
  }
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

// Projectiles learn a weapon item's template, its damage at the distance flown (from the
// loaded ammunition) and the impact force there; anything else is no weapon.
TEST_F(ZItemWeaponTest, ProjectilesLearnTheWeaponsTemplateAndDamage) {
  ammo->m_fNearDamage = 4.0f;
  ammo->m_fFarDamage = 2.0f;
  gun->m_fNearRange = 100.0f;
  gun->m_fFarRange = 300.0f;
  gun->m_fDamageMultiplier = 0.5f;
  ZItemWeapon* weapon = MakeWeapon();
  const ZWeaponProjectileLinks links;
  EXPECT_EQ(links.GetWeaponTemplate(weapon), Ref(gun));
  EXPECT_EQ(links.GetWeaponTemplate(holder), 0u);
  const struct {
    float distance, damage, force;
  } cases[] = {{50.0f, 2.0f, 1.0f}, {200.0f, 1.5f, 0.5f}, {1000.0f, 1.0f, 0.0f}};
  for (const auto& c : cases) {
    float damage = -1.0f, force = -1.0f;
    ASSERT_TRUE(links.GetWeaponDamage(weapon, c.distance, damage));
    EXPECT_FLOAT_EQ(damage, c.damage) << c.distance;
    ASSERT_TRUE(links.GetWeaponImpactForce(weapon, c.distance, force));
    EXPECT_FLOAT_EQ(force, c.force) << c.distance;
  }
  float untouched = 7.0f;
  EXPECT_FALSE(links.GetWeaponDamage(holder, 10.0f, untouched));
  EXPECT_FALSE(links.GetWeaponImpactForce(holder, 10.0f, untouched));
  EXPECT_EQ(untouched, 7.0f);
}

// A firearm with its boxes, parts and effects: the muzzle exit 30 ahead and 3 up, the hand box
// at the weapon's origin, a light box, a slide and a clip, one part template, and an effects
// group with a muzzle light and two particle templates (the ammunition ejects a third).
class ZItemWeaponFirearmTest : public ZItemWeaponTest {
 protected:
  struct System : ZSysInterface {
    System() : ZSysInterface(nullptr) {}
  };
  void SetUp() override {
    ZItemWeaponTest::SetUp();
    InstallParticleGeomClasses();
    system.SetRandomSeed(7, __FILE__, __LINE__);
    controller = static_cast<ZParticleController*>(MakeGeomOf(geomclass::ZParticleController.classConstant, "Particles"));
    ASSERT_TRUE(root->AddChild(controller->GetBaseGeom(), 0));
    ASSERT_TRUE(controller->RunInitStages());
    MakeChild("PosBox_Hand", gun);
    exitBox = MakeChild("PosBox_MuzzleExit", gun);
    exitBox->SetPosition(ZVec3{0, 3, 30});
    MakeChild("PosBox_Light", gun)->SetPosition(ZVec3{0, 2, 25});
    flashBox = MakeChild("PosBox_MuzzleFlash", gun);
    flashBox->SetPosition(ZVec3{0, 3, 32});
    MakeChild("PosBox_MuzzleSmoke", gun)->SetPosition(ZVec3{0, 3, 31});
    MakeChild("PosBox_CartridgeEject", gun)->SetPosition(ZVec3{1, 4, 10});
    MakeChild("Slide", gun)->SetPosition(ZVec3{0, 4, 5});
    MakeChild("Clip", gun)->SetPosition(ZVec3{0, -4, 2});
    gun->m_pMuzzleExit = gun->FindByPath("PosBox_MuzzleExit");
    gun->m_pMuzzleFlash = flashBox;
    gun->m_pMuzzleSmoke = gun->FindByPath("PosBox_MuzzleSmoke");
    gun->m_pCartridgeEject = gun->FindByPath("PosBox_CartridgeEject");
    test::TestGeom* sight = MakeChild("Sight", root);
    sight->SetPosition(ZVec3{0, 6, 8});
    gun->m_pPartTemplates->Add(RefWord(Ref(sight)));

    ZGROUP* effects = MakeGroup("Effects", root);
    ZGEOM* light = MakeGeomOf(geomclass::ZOMNILIGHT.classConstant, "Omni01");
    ASSERT_TRUE(effects->AddChild(light->GetBaseGeom(), 0));
    for (const char* name : {"MuzzleFire", "Smoke"}) ParticleTemplate(name, effects);
    gun->m_rEffectsGroup = Ref(effects);
    ammo->m_rCartridgeTemplate = Ref(ParticleTemplate("Shell", root));
    holder->SetPosition(ZVec3{100, 0, 50});
  }
  ZParticleTemplate* ParticleTemplate(const char* name, ZGROUP* parent) {
    auto* t = static_cast<ZParticleTemplate*>(MakeGeomOf(geomclass::ZParticleTemplate.classConstant, name));
    EXPECT_TRUE(parent->AddChild(t->GetBaseGeom(), 0));
    t->m_Material = 7;
    t->m_fLifetime = 1.0f;
    t->m_fSize = 2.0f;
    return t;
  }
  // The projectile the next shot takes from the ring.
  ZGEOM* NextBullet() const {
    const std::vector<ZGEOMREF>& ring = ammo->GetRing();
    const int at = ammo->m_lRingIndex < 0 || ammo->m_lRingIndex >= int(ring.size()) ? 0 : ammo->m_lRingIndex;
    return GetGeomFromRef(ring[std::size_t(at)]);
  }
  void Shoot(ZItemWeapon* weapon) {
    weapon->SetTriggerDown(true);
    ASSERT_TRUE(weapon->SetState(IS_ACTIVATE));
    NextFrame();
    weapon->OnFrameUpdate();
  }

  System system;
  ZParticleController* controller = nullptr;
  test::TestGeom* exitBox = nullptr;
  test::TestGeom* flashBox = nullptr;
};

// Set-up clones the part templates, the slide and the clip onto the weapon at their places in
// the template, and the muzzle light under the root, switched off and moving with the weapon.
TEST_F(ZItemWeaponFirearmTest, SetUpClonesPartsAndTheMuzzleLight) {
  ZItemWeapon* weapon = MakeWeapon();
  ASSERT_EQ(weapon->GetParts().GetCount(), 1);
  struct Expect {
    ZGEOM* part;
    const char* name;
    ZVec3 at;
  };
  const Expect parts[] = {{GetGeomFromRef(ZGEOMREF(weapon->GetParts().GetAt(0))), "Sight", {0, 6, 8}},
                          {weapon->GetSlide(), "Slide", {0, 4, 5}},
                          {weapon->GetClip(), "Clip", {0, -4, 2}}};
  for (const Expect& e : parts) {
    ASSERT_NE(e.part, nullptr) << e.name;
    EXPECT_STREQ(e.part->GetName(), e.name);
    EXPECT_EQ(e.part->GetBaseGeom()->GetParentGroup(), weapon) << e.name;
    EXPECT_FALSE(e.part->GetBaseGeom()->GetFlags() & kGeomDisabled) << e.name;
    ZVec3 at;
    e.part->GetBaseGeom()->GetPosition(at);
    EXPECT_EQ(at.y, e.at.y) << e.name;
    EXPECT_EQ(at.z, e.at.z) << e.name;
  }
  ZGEOM* light = weapon->GetMuzzleLight();
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->GetBaseGeom()->GetParentGroup(), root);
  const std::uint32_t flags = light->GetBaseGeom()->GetFlags();
  EXPECT_TRUE(flags & kGeomDisabled);
  EXPECT_EQ(flags & (kGeomDynamic | kGeomRoaming | kGeomLightListToUpdate | kGeomLightListed),
            kGeomDynamic | kGeomRoaming | kGeomLightListToUpdate | kGeomLightListed);
  EXPECT_TRUE(static_cast<ZLIGHT*>(light)->m_lLightFlags & 0x2u);
  // Deleting the weapon takes its light and parts along.
  const ZGEOMREF lightRef = Ref(light);
  ZGEOM::DeleteGeom(weapon);
  EXPECT_EQ(GetGeomFromRef(lightRef), nullptr);
}

// A holder in view shoots from the muzzle exit and shows the muzzle effects and light; one out
// of view shoots from 125 up and 200 ahead of itself and shows no effects. The light goes off
// once the shot's frame has passed.
TEST_F(ZItemWeaponFirearmTest, ShotLeavesFromTheMuzzleOrFromBeforeAnUnseenHolder) {
  struct Case {
    bool inView;
    ZVec3 origin;
    std::uint32_t particles;
  };
  const Case cases[] = {
      {true, {40, 23, 90}, 7},        // the weapon at (40, 20, 60): exit box (0, 3, 30) further
      {false, {100, 125, -150}, 0},  // the holder at (100, 0, 50), facing -z
  };
  for (const Case& c : cases) {
    ZItemWeapon* weapon = MakeWeapon();
    weapon->SetPosition(ZVec3{40, 20, 60});
    holder->GetBaseGeom()->ChangeFlags(c.inView ? kGeomInView : 0, c.inView ? 0 : kGeomInView);
    ZGEOM* bullet = NextBullet();
    ASSERT_NE(bullet, nullptr);
    const std::uint32_t before = controller->LiveParticles();
    Shoot(weapon);
    ZVec3 at;
    bullet->GetWorldPosition(at);
    EXPECT_NEAR(at.x, c.origin.x, 1e-3) << c.inView;
    EXPECT_NEAR(at.y, c.origin.y, 1e-3) << c.inView;
    EXPECT_NEAR(at.z, c.origin.z, 1e-3) << c.inView;
    EXPECT_EQ(controller->LiveParticles() - before, c.particles) << "smoke 1, fire 5, cartridge 1";

    ZGEOM* light = weapon->GetMuzzleLight();
    ASSERT_NE(light, nullptr);
    EXPECT_FALSE(light->GetBaseGeom()->GetFlags() & kGeomDisabled) << "lit by the shot";
    ZVec3 lit;
    light->GetWorldPosition(lit);
    if (c.inView) {
      // The light box's offset (0, 2, 25) taken from the shot's place, the muzzle exit.
      EXPECT_NEAR(lit.y, 25.0f, 1e-3);
      EXPECT_NEAR(lit.z, 115.0f, 1e-3);
    }
    NextFrame();
    weapon->OnFrameUpdate();
    EXPECT_TRUE(light->GetBaseGeom()->GetFlags() & kGeomDisabled) << "off after the shot's frame";
  }
}

// A reload shows the clip coming out, unless the holder is a controlled character that
// handles the clip itself (controller type not 0).
TEST_F(ZItemWeaponFirearmTest, ReloadShowsTheClipUnlessAControlledCharacterHoldsIt) {
  for (std::int32_t type : {0, 1}) {
    auto* guard = static_cast<ZCTRLIKLNKOBJ*>(MakeGeomOf(ZCTRLIKLNKOBJ::kClassConstant, "Soldier"));
    ASSERT_TRUE(room->AddChild(guard->GetBaseGeom(), 0));
    guard->SetControllerType(type);
    ZItemWeapon* weapon = MakeWeapon();
    weapon->m_rHolder = Ref(guard);
    ZGEOM* clip = weapon->GetClip();
    ASSERT_NE(clip, nullptr);
    clip->Disable();
    ASSERT_TRUE(weapon->SetState(IS_EXTRA1));
    EXPECT_EQ((clip->GetBaseGeom()->GetFlags() & kGeomDisabled) == 0, type == 0) << "controller type " << type;
  }
}

// A weapon restored from a save shows its muzzle effects again: the emitters are the run's and
// are taken anew when it starts.
TEST_F(ZItemWeaponFirearmTest, RestoredWeaponShowsItsMuzzleEffects) {
  ZItemWeapon* original = MakeWeapon();
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*original);
  // The save names the original's parts and light; they go with it, as if the save had lost them.
  ZGEOM::DeleteGeom(original);
  auto* restored = static_cast<ZItemWeapon*>(MakeGeomOf(ZItemWeapon::kClassConstant, "Pistol"));
  ASSERT_TRUE(room->AddChild(restored->GetBaseGeom(), 0));
  ASSERT_TRUE(test::LoadObjectState(*restored, saved));
  ASSERT_TRUE(restored->RunInitStages());
  restored->m_rHolder = Ref(holder);
  holder->GetBaseGeom()->ChangeFlags(kGeomInView, 0);
  const std::uint32_t before = controller->LiveParticles();
  Shoot(restored);
  EXPECT_EQ(controller->LiveParticles() - before, 7u) << "smoke 1, fire 5, cartridge 1";
}

}  // namespace
}  // namespace vq
