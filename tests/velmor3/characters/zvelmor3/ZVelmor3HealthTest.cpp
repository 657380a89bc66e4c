// The player's health: damage by body part and what keeps it off, projectile hits with the
// weapon's damage and the kevlar vest, the hurt animation's pace, temporary health, near death
// and death with the game clock's scale and its locks, the slow-motion effect, remote bombs
// and the threat value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/eventsbase/postfilter/ZPostFilterAnimEvent.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "tests/velmor3/characters/SavedBytes.h"
#include "velmor3/camera/ZWQ3CameraEventCameraClass.h"
#include "velmor3/characters/zvelmor3/ZTimeMultEffectControl.h"
#include "velmor3/characters/zvelmor3actions/ZDamageInfo.h"
#include "velmor3/gui/ZGui.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZProfileData.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test::playerhealth {

// The player with his hurt animations and death actions recorded.
class HealthTestVelmor3 final : public ZVelmor3 {
  VQ_GEOM_CLASS(HealthTestVelmor3)

 public:
  static constexpr std::int32_t kClassConstant = 0x7E20A0E1;

  void PlayHurtAnimation(ZAnimSlotId id) override { hurt.push_back(id); }
  ZSoundInstanceHandle PlayNearDeathSound() override {
    ++nearDeathSounds;
    return 0x5000 + ZSoundInstanceHandle(nearDeathSounds);
  }
  ZLnkAction* CreateAction(std::int32_t id) override {
    actions.push_back(id);
    return ZVelmor3::CreateAction(id);
  }

  std::vector<ZAnimSlotId> hurt;
  std::vector<std::int32_t> actions;
  int nearDeathSounds = 0;
};

ZGeomClassEntry s_HealthTestVelmor3(HealthTestVelmor3::kClassConstant,
                                    ZGeomClassInfo("HealthTestVelmor3", sizeof(HealthTestVelmor3), "ZVelmor3",
                                                   HealthTestVelmor3::kClassConstant),
                                    &CreateGeomOfClass<HealthTestVelmor3>);
ZGeomClassEntry& HealthTestVelmor3::StaticClassEntry() { return s_HealthTestVelmor3; }

// What a level object hears.
class HeardMessages final : public CBaseEvent<ZGEOM> {
 public:
  int OnMessage(std::uint16_t message, std::uint32_t) override {
    heard.push_back(message);
    return 0;
  }
  const RTP::cDescriptor* GetPropertyDescriptor() const override {
    return ZEventBase::GetPropertyDescriptor();
  }
  std::vector<std::uint16_t> heard;
};

VQ_ROUTINE_CLASS(HeardMessages, ZGEOM, HealthTestHeard, 0, kEventKindMessage);

// The mission controller's hooks, counted.
class CountingLevelControl final : public ZWQ3LevelControl {
 public:
  void OnHealthCritical(float) override { ++critical; }
  void OnPlayerDied() override { ++died; }
  int critical = 0;
  int died = 0;
};

class PlayerHealthTest : public PlayerTestScene {
 protected:
  PlayerHealthTest() {
    LinkPostFilterAnimEvent();
    scene->SetEventStage(5);  // a running scene: events take messages at once
    scene->SetMessageRegistry(&messages.names);
    gameData.m_pOSD = &osd;
    gameData.m_pGui = &gui;
    pip = static_cast<ZWQ3CameraEventCameraClass*>(MakeGeomOf(ZWQ3CameraEventCameraClass::kClassConstant, "WQ3EventCamera"));
    gameData.m_pPipCamera = pip;
    gameData.m_pLevelControl = &control;
    g_pGameData = &gameData;
    for (int part = 0; part <= 9; ++part) kept.push_back(*Multiplier(std::uint8_t(part)));
    for (ZAnimSlotId id : ZVelmor3::s_aHitAnimIds) keptHitIds.push_back(id);
    ZProfileData::SetCurrentMission(0);
    ZProfileData::ClearSelectedItems();
  }
  ~PlayerHealthTest() override {
    for (int part = 0; part <= 9; ++part) *Multiplier(std::uint8_t(part)) = kept[std::size_t(part)];
    for (int i = 0; i < kVelmor3HitAnimCount; ++i) ZVelmor3::s_aHitAnimIds[i] = keptHitIds[std::size_t(i)];
    ZPlayer::s_bInvulnerable = false;
    ZTimeMultEffectControl::s_bTimeMultEnabled = false;
    ZProfileData::SetCurrentMission(0);
    ZProfileData::ClearSelectedItems();
    g_pGameData = m_pPreviousGameData;
    scene->SetMessageRegistry(nullptr);
  }

  // The class-wide multiplier of a body part.
  static float* Multiplier(std::uint8_t part) {
    float* const table[] = {&ZLNKWHANDS::m_fDmgMultDefault,  &ZLNKWHANDS::m_fDmgMultTorso,
                            &ZLNKWHANDS::m_fDmgMultHead,     &ZLNKWHANDS::m_fDmgMultFace,
                            &ZLNKWHANDS::m_fDmgMultLeftHand, &ZLNKWHANDS::m_fDmgMultLeftArm,
                            &ZLNKWHANDS::m_fDmgMultLeftLeg,  &ZLNKWHANDS::m_fDmgMultRightHand,
                            &ZLNKWHANDS::m_fDmgMultRightArm, &ZLNKWHANDS::m_fDmgMultRightLeg};
    return table[part];
  }
  // Each body part p hurts by (p + 1) / 2 times the amount, so no two parts can be mistaken.
  static void DistinctMultipliers() {
    for (int part = 0; part <= 9; ++part) *Multiplier(std::uint8_t(part)) = float(part + 1) * 0.5f;
  }
  static void UniformMultipliers() {
    for (int part = 0; part <= 9; ++part) *Multiplier(std::uint8_t(part)) = 1.0f;
  }

  HealthTestVelmor3* MakePlayer() {
    PlayerSetup setup;
    setup.classConstant = HealthTestVelmor3::kClassConstant;
    auto* player = static_cast<HealthTestVelmor3*>(MakePlayerOf(setup));
    if (player) Frame(player, 1.0f);  // the clock a second on: the first hurt animation may play
    return player;
  }
  static ZVelmor3::HitRecord Hit(float amount, std::uint8_t part) {
    ZVelmor3::HitRecord hit;
    hit.amount = amount;
    hit.bodyPart = part;
    hit.direction = ZVec3{0.0f, 0.0f, -1.0f};  // from in front of him
    return hit;
  }
  // A projectile's record: the shooter, the weapon, the kind and the amount.
  ZDamageInfo Shot(ZGEOM* shooter, ZGEOM* weapon, std::int32_t kind, float amount) {
    ZDamageInfo record;
    record.Init(kind, shooter ? Ref(shooter) : 0);
    record.m_rWeapon = weapon ? Ref(weapon) : 0;
    record.m_fAmount = amount;
    return record;
  }
  // A game pistol at `at` whose template does (near 30, far 10) x 1 between 10 and 30 metres,
  // loaded, with threat value `threat`.
  ZItem* MakeGamePistol(const char* name, const ZVec3& at, float threat = 0.0f) {
    auto* gun =
        static_cast<ZWQ3ItemTemplateWeapon*>(AddTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, name));
    auto* ammo =
        static_cast<ZItemTemplateAmmo*>(AddTemplate(ZItemTemplateAmmo::kClassConstant, "HealthAmmo"));
    if (!gun || !ammo) return nullptr;
    gun->m_fNearRange = 10;
    gun->m_fFarRange = 30;
    gun->m_fDamageMultiplier = 1;
    gun->m_fThreatValue = threat;
    gun->RunInitStages();
    ammo->m_fNearDamage = 30;
    ammo->m_fFarDamage = 10;
    auto* weapon = static_cast<ZItemWeapon*>(gun->CreateItem(root, kItemCreateTag, false, false));
    if (!weapon) return nullptr;
    weapon->SetLoadedAmmoTemplate(Ref(ammo));
    weapon->m_pBaseGeom->SetPosition(at);
    return weapon;
  }
  // A geom under the root at `at` that records what it hears.
  ZGEOM* Listener(const char* name, const ZVec3& at, std::int32_t classConstant = 0) {
    ZGEOM* geom = classConstant ? MakeGeomOf(classConstant, name) : MakeChild(name, root);
    if (!geom) return nullptr;
    if (classConstant) {
      EXPECT_TRUE(root->AddChild(geom->m_pBaseGeom, 0));
    }
    geom->m_pBaseGeom->SetPosition(at);
    heard.push_back(static_cast<HeardMessages*>(geom->AddEvent("ZGEOM_HealthTestHeard")));
    EXPECT_NE(heard.back(), nullptr);
    return geom;
  }
  HeardMessages* HeardBy(ZGEOM* geom) {
    for (HeardMessages* h : heard)
      if (h && h->GetOwnerGeom() == geom) return h;
    return nullptr;
  }
  std::uint16_t Id(const char* name) { return scene->RegisterMessageName(name); }

  ZSysInterface sys{nullptr};
  ZWQ3GameData gameData;
  ZOSD osd;
  ZGui gui;
  ZWQ3CameraEventCameraClass* pip = nullptr;
  CountingLevelControl control;
  std::vector<HeardMessages*> heard;

 private:
  std::vector<float> kept;
  std::vector<ZAnimSlotId> keptHitIds;
  ZGameData* m_pPreviousGameData = g_pGameData;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Each body part takes its own multiplier; head and face count as the torso unless head hits
// count. The class-wide switch keeps health, as near death and death do; amounts that are not
// numbers, or below 0, are refused.
TEST_F(PlayerHealthTest, DamageByBodyPartAndWhatKeepsItOff) {
  HealthTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  DistinctMultipliers();
  struct Case {
    const char* name;
    float amount;
    std::uint8_t part;
    bool headHitsCount;
    bool invulnerable;
    float lost;
  };
  const Case cases[] = {
      {"torso", 2.0f, 1, false, false, 2.0f},         {"head as torso", 2.0f, 2, false, false, 2.0f},
      {"face as torso", 2.0f, 3, false, false, 2.0f}, {"head", 2.0f, 2, true, false, 3.0f},
      {"face", 2.0f, 3, true, false, 4.0f},           {"left hand", 2.0f, 4, false, false, 5.0f},
      {"left arm", 2.0f, 5, false, false, 6.0f},      {"left leg", 2.0f, 6, false, false, 7.0f},
      {"right hand", 2.0f, 7, false, false, 8.0f},    {"right arm", 2.0f, 8, false, false, 9.0f},
      {"right leg", 2.0f, 9, false, false, 10.0f},    {"torso, head hits count", 2.0f, 1, true, false, 2.0f},
      {"invulnerable", 2.0f, 9, false, true, 0.0f},   {"not a number", kNaN, 1, false, false, 0.0f},
      {"infinite", kInf, 1, false, false, 0.0f},      {"below 0", -5.0f, 1, false, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player->m_fHealth = 50.0f;
    player->m_bHeadHitsCount = c.headHitsCount;
    ZPlayer::s_bInvulnerable = c.invulnerable;
    player->ApplyHit(Hit(c.amount, c.part));
    EXPECT_FLOAT_EQ(player->m_fHealth, 50.0f - c.lost);
    EXPECT_FALSE(player->IsNearDeath());
  }
  ZPlayer::s_bInvulnerable = false;
  // Body part 0: the hit-zone test of the point and direction names the body part.
  player->m_fHealth = 50.0f;
  player->m_bHeadHitsCount = true;
  ZVelmor3::HitRecord located = Hit(2.0f, 0);
  located.point = ZVec3{0.0f, 150.0f, 0.0f};
  std::uint16_t zone = 0;
  player->GetHitZoneAtPoint(zone, located.point, located.direction);
  player->ApplyHit(located);
  EXPECT_FLOAT_EQ(player->m_fHealth, 50.0f - 2.0f * *Multiplier(std::uint8_t(zone & 0xFF)));
  player->m_fHealth = 50.0f;
  EXPECT_FALSE(player->ApplyDamage(kNaN));
  EXPECT_FALSE(player->ApplyDamage(-kInf));
  EXPECT_TRUE(player->ApplyDamage(3.0f));
  EXPECT_FLOAT_EQ(player->m_fHealth, 47.0f);
  EXPECT_FLOAT_EQ(osd.GetHealth(), 47.0f / 60.0f * 100.0f);
  ZPlayer::s_bInvulnerable = true;
  EXPECT_FALSE(player->OnDeath(true, false)) << "the invulnerable player does not die";
  EXPECT_FALSE(player->IsDead());
}

// Each hit that takes health says in the log where it struck (the body part the damage table
// used, head hits counting as the torso unless they count), how much it was and what is left;
// a hit that takes nothing says nothing.
TEST_F(PlayerHealthTest, AHitSaysWhereItStruckAndHowMuchItTook) {
  HealthTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  DistinctMultipliers();
  const struct {
    std::uint8_t part;
    bool invulnerable;
    const char* said;  // null: no line
  } cases[] = {
      {1, false, "Player: hit in the torso for 2 (x1), health 50 -> 48"},
      {2, false, "Player: hit in the torso for 2 (x1), health 50 -> 48"},
      {9, false, "Player: hit in the right leg for 2 (x5), health 50 -> 40"},
      {4, false, "Player: hit in the left hand for 2 (x2.5), health 50 -> 45"},
      {9, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.part));
    player->m_fHealth = 50.0f;
    ZPlayer::s_bInvulnerable = c.invulnerable;
    ScopedLogCapture log;
    player->ApplyHit(Hit(2.0f, c.part));
    if (c.said)
      EXPECT_TRUE(log.Contains(c.said)) << (log.Lines().empty() ? "" : log.Lines().back());
    else
      EXPECT_FALSE(log.Contains("Player: hit in the"));
  }
  ZPlayer::s_bInvulnerable = false;
}

// A projectile hurts by the record's amount (kind 7) or the weapon's damage at the shooter's
// distance; the vest lessens it by the outfit and its upgrade bits. Hits are ignored while he
// is invulnerable, from himself, from a shooter gone or with no weapon to measure.
TEST_F(PlayerHealthTest, ProjectileHitsByWeaponDistanceAndTheVest) {
  HealthTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  UniformMultipliers();
  ZGEOM* near = Listener("NearShooter", ZVec3{0.0f, 0.0f, -500.0f});
  ZGEOM* mid = Listener("MidShooter", ZVec3{0.0f, 0.0f, -2000.0f});
  ZGEOM* gone = Listener("GoneShooter", ZVec3{0.0f, 0.0f, -500.0f});
  ZGEOM* plain = Listener("NotAWeapon", ZVec3{0.0f, 0.0f, -500.0f});
  ZItem* gun = MakeGamePistol("HealthPistol", ZVec3{0.0f, 0.0f, -500.0f});
  ASSERT_TRUE(near && mid && gone && plain && gun);
  const ZDamageInfo goneShot = Shot(gone, gun, 0, 1.0f);
  ZGEOM::DeleteGeom(gone);
  const ZGEOMREF suit = 77, disguise = 78;
  const std::int32_t now = std::int32_t(scene->GetGameTime());

  struct Case {
    const char* name;
    ZDamageInfo shot;
    bool vest;
    std::uint32_t upgrades;
    ZGEOMREF outfit;
    std::int32_t invulnerableUntil;
    float lost;
  };
  const Case cases[] = {
      {"plain kind: its amount", Shot(near, gun, 7, 4.0f), false, 0, suit, 0, 4.0f},
      {"weapon near", Shot(near, gun, 0, 4.0f), false, 0, suit, 0, 30.0f},
      {"weapon at 20 m", Shot(mid, gun, 0, 4.0f), false, 0, suit, 0, 20.0f},
      {"vest in his suit", Shot(near, gun, 7, 10.0f), true, 0, suit, 0, 8.5f},
      {"upgraded vest in his suit", Shot(near, gun, 7, 10.0f), true, 0x80, suit, 0, 6.5f},
      {"vest of any outfit in his suit", Shot(near, gun, 7, 10.0f), true, 0x400, suit, 0, 6.5f},
      {"vest in a disguise", Shot(near, gun, 7, 10.0f), true, 0, disguise, 0, 10.0f},
      {"suit upgrade in a disguise", Shot(near, gun, 7, 10.0f), true, 0x80, disguise, 0, 10.0f},
      {"any-outfit upgrade in a disguise", Shot(near, gun, 7, 10.0f), true, 0x400, disguise, 0, 6.5f},
      {"invulnerable for a tick more", Shot(near, gun, 7, 4.0f), false, 0, suit, now + 1, 0.0f},
      {"invulnerability just over", Shot(near, gun, 7, 4.0f), false, 0, suit, now, 4.0f},
      {"shot himself", Shot(player, gun, 7, 4.0f), false, 0, suit, 0, 0.0f},
      {"shooter gone", goneShot, false, 0, suit, 0, 0.0f},
      {"no shooter", Shot(nullptr, gun, 7, 4.0f), false, 0, suit, 0, 0.0f},
      {"weapon is no weapon", Shot(near, plain, 0, 4.0f), false, 0, suit, 0, 0.0f},
      {"amount not a number", Shot(near, gun, 7, kNaN), false, 0, suit, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player->m_fHealth = 50.0f;
    player->m_rDefaultOutfit = suit;
    player->m_rCurrentOutfit = c.outfit;
    player->m_tInvulnerableUntil = c.invulnerableUntil;
    ZProfileData::ClearSelectedItems();
    if (c.vest) ZProfileData::SelectItem(ZVelmor3::kItemTypeKevlarVest, c.upgrades);
    player->ApplyProjectileHit(c.shot);
    EXPECT_FLOAT_EQ(player->m_fHealth, 50.0f - c.lost);
  }
  player->ChangeStateFlags(ZPlayer::kStateDown, 0);
  player->m_fHealth = 50.0f;
  player->ApplyProjectileHit(Shot(near, gun, 7, 4.0f));
  EXPECT_FLOAT_EQ(player->m_fHealth, 50.0f) << "the dead are not hit";
}

// A hit's reaction is the hurt animation of the body part and side hit; two hits within half a
// second play it once. A sneaking player stops sneaking.
TEST_F(PlayerHealthTest, AHurtAnimationAtMostOnceInHalfASecond) {
  HealthTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  for (int i = 0; i < kVelmor3HitAnimCount; ++i) ZVelmor3::s_aHitAnimIds[i] = ZAnimSlotId(100 + i);
  player->m_bSneaking = true;
  player->ChangeStateFlags(ZPlayer::kStateSneaking, 0);
  player->ApplyHit(Hit(1.0f, 1));  // torso, from the front: "/Hit/TorsoFront"
  EXPECT_FALSE(player->m_bSneaking);
  EXPECT_EQ(player->GetStateFlags() & ZPlayer::kStateSneaking, 0u);
  Frame(player, 0.25f);
  player->ApplyHit(Hit(1.0f, 6));
  Frame(player, 0.25f);  // 512 ticks after the first: still too soon
  player->ApplyHit(Hit(1.0f, 6));
  Frame(player, 0.02f);  // 520 ticks
  player->ApplyHit(Hit(1.0f, 9));
  // "/Hit/TorsoFront", then "/Hit/RightLegFrontBig".
  EXPECT_EQ(player->hurt, (std::vector<ZAnimSlotId>{101, 109}));
  EXPECT_EQ(player->m_nLastPainSound, 0);
}

// Healing never passes the maximum; temporary health stays two minutes, then drains a point a
// second, never below 1.
TEST_F(PlayerHealthTest, TemporaryHealthStaysTwoMinutesThenDrains) {
  HealthTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  player->m_fHealth = 40.0f;
  player->AddHealth(kNaN, true);
  player->AddHealth(-3.0f, true);
  EXPECT_FLOAT_EQ(player->m_fHealth, 40.0f);
  player->AddHealth(30.0f, true);  // capped at the maximum
  EXPECT_FLOAT_EQ(player->m_fHealth, 60.0f);
  EXPECT_FLOAT_EQ(player->m_fTemporaryHealth, 20.0f);
  EXPECT_FLOAT_EQ(osd.GetHealth(), 100.0f);
  player->UpdateTemporaryHealth(119.0f);
  EXPECT_FLOAT_EQ(player->m_fHealth, 60.0f);
  player->UpdateTemporaryHealth(1.0f);  // the delay runs out
  player->UpdateTemporaryHealth(5.0f);
  EXPECT_FLOAT_EQ(player->m_fHealth, 55.0f);
  EXPECT_FLOAT_EQ(player->m_fTemporaryHealth, 15.0f);
  player->m_fHealth = 3.0f;  // hurt meanwhile
  player->UpdateTemporaryHealth(5.0f);
  EXPECT_FLOAT_EQ(player->m_fHealth, 1.0f);
  player->UpdateTemporaryHealth(5.0f);
  EXPECT_FLOAT_EQ(player->m_fHealth, 1.0f);
  EXPECT_FLOAT_EQ(player->m_fTemporaryHealth, 0.0f);
}

// Lethal damage slows the clock and locks it; damage is ignored meanwhile; the effect starts
// after half a second; three rescues let him survive with health 1 and two seconds without
// projectile hits, the clock back at 1 and free; the next lethal damage kills him at once and
// speeds the effect up.
TEST_F(PlayerHealthTest, NearDeathSurvivedByRescuesThenTheNextLethalHitKills) {
  HealthTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  UniformMultipliers();
  // The level's effect, attached but not started (it has no animation data here).
  const ZRoutClassEntry* filterClass = FindRoutClass(GetRoutClassRegistry(), "ZGEOM_PostFilterAnim");
  ASSERT_NE(filterClass, nullptr);
  auto* filter = static_cast<ZPostFilterAnimEvent*>(player->MakeAttachedEvent(*filterClass));
  ASSERT_NE(filter, nullptr);
  filter->m_StartMessage = ZVelmor3::s_msgVelmorAboutToDie;
  ASSERT_EQ(player->GetEventByName("PostFilterAnim"), filter) << "the name init stage 1 looks for";
  player->m_rPostFilterAnim = filter->GetRef();
  ZItem* gun = MakeGamePistol("HeldPistol", ZVec3{0.0f, 0.0f, 0.0f});
  ASSERT_NE(gun, nullptr);
  player->TakeInRightHand(gun, true);
  auto* weapon = static_cast<ZWQ3ItemWeapon*>(gun);
  ZGEOM* shooter = Listener("Shooter", ZVec3{0.0f, 0.0f, -500.0f});

  player->m_fHealth = 5.0f;
  player->ApplyDamage(10.0f);
  EXPECT_TRUE(player->IsNearDeath());
  EXPECT_FLOAT_EQ(player->m_fHealth, 0.0f);
  EXPECT_FLOAT_EQ(sys.GetTimeScale(), 0.2f);
  sys.SetTimeScale(1.0f);
  EXPECT_FLOAT_EQ(sys.GetTimeScale(), 0.2f) << "near death locks the clock's scale";
  EXPECT_TRUE(gui.AreMenusLocked());
  EXPECT_FALSE(weapon->IsWeaponEnabled());
  EXPECT_TRUE(pip->IsHidden());
  EXPECT_FALSE(player->ApplyDamage(10.0f));
  EXPECT_FLOAT_EQ(player->m_fHealth, 0.0f);

  Frame(player, 0.25f);
  EXPECT_FALSE(player->m_bNearDeathEffectOn) << "not at once";
  Frame(player, 0.3f);
  EXPECT_TRUE(player->m_bNearDeathEffectOn);
  EXPECT_EQ(filter->GetCursor(0).start, EngineTicks(scene->GetGameTime()))
      << "the effect's animation started";

  EXPECT_TRUE(player->AddNearDeathRescue());
  EXPECT_TRUE(player->AddNearDeathRescue());
  Frame(player, 0.5f);
  EXPECT_TRUE(player->IsNearDeath()) << "two rescues are not enough";
  EXPECT_TRUE(player->AddNearDeathRescue());
  Frame(player, 0.1f);
  EXPECT_FALSE(player->IsNearDeath());
  EXPECT_FALSE(player->IsDead());
  EXPECT_FALSE(player->AddNearDeathRescue());
  EXPECT_FLOAT_EQ(player->m_fHealth, 1.0f);
  EXPECT_FLOAT_EQ(sys.GetTimeScale(), 1.0f);
  sys.SetTimeScale(0.5f);
  EXPECT_FLOAT_EQ(sys.GetTimeScale(), 0.5f) << "the lock was given back";
  sys.SetTimeScale(1.0f);
  EXPECT_TRUE(weapon->IsWeaponEnabled());
  EXPECT_FALSE(gui.AreMenusLocked());
  EXPECT_FALSE(pip->IsHidden());
  EXPECT_FALSE(player->m_bNearDeathEffectOn);

  player->m_fHealth = 5.0f;
  Frame(player, 1.9f);
  player->ApplyProjectileHit(Shot(shooter, gun, 7, 2.0f));
  EXPECT_FLOAT_EQ(player->m_fHealth, 5.0f) << "invulnerable for two seconds";
  Frame(player, 0.2f);
  player->ApplyProjectileHit(Shot(shooter, gun, 7, 2.0f));
  EXPECT_FLOAT_EQ(player->m_fHealth, 3.0f);

  const float speed = filter->m_fSpeed;
  player->ApplyDamage(10.0f);
  EXPECT_TRUE(player->IsDead()) << "the last stand is used";
  EXPECT_FALSE(player->IsNearDeath());
  EXPECT_FLOAT_EQ(filter->m_fSpeed, speed * 1.5f);
  EXPECT_EQ(control.died, 1);
}

// Without enough rescues he dies after two seconds; the clock then is free again for what
// follows his death. Healing ends near death as rescues do. Falling outside mission 0 kills at
// once; a hidden player leaves his hiding place.
TEST_F(PlayerHealthTest, NearDeathRunsOutHealingEndsItAndAFallKills) {
  HealthTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  player->m_fHealth = 1.0f;
  player->ApplyDamage(2.0f);
  ASSERT_TRUE(player->IsNearDeath());
  player->AddHealth(10.0f, false);
  EXPECT_FALSE(player->IsNearDeath());
  EXPECT_FLOAT_EQ(player->m_fHealth, 11.0f) << "survived with 1, then healed";
  EXPECT_FLOAT_EQ(sys.GetTimeScale(), 1.0f);

  player->m_nNearDeathRescues = 0;
  player->m_fHealth = 1.0f;
  player->ApplyDamage(2.0f);
  ASSERT_TRUE(player->IsNearDeath());
  Frame(player, 1.9f);
  EXPECT_FALSE(player->IsDead());
  Frame(player, 0.2f);
  EXPECT_TRUE(player->IsDead());
  EXPECT_EQ(player->actions, std::vector<std::int32_t>{0x1000003E}) << "the in-game death action";
  // Without its animation here the death action ends at once, and its end sets the clock back:
  // death gave near death's lock back.
  EXPECT_FLOAT_EQ(sys.GetTimeScale(), 1.0f);
  Frame(player, 0.1f);
  EXPECT_FALSE(player->IsNearDeath());

  HealthTestVelmor3* faller = MakePlayer();
  ASSERT_NE(faller, nullptr);
  ZProfileData::SetCurrentMission(3);
  faller->m_nStanceFlags |= ZVelmor3::kStanceFalling;
  faller->m_fHealth = 1.0f;
  faller->ApplyDamage(2.0f);
  EXPECT_TRUE(faller->IsDead());
  EXPECT_FALSE(faller->IsNearDeath());
  EXPECT_FLOAT_EQ(sys.GetTimeScale(), 0.2f);
  sys.SetTimeScale(1.0f);
  EXPECT_FLOAT_EQ(sys.GetTimeScale(), 1.0f);
}

// Near death's lock nests with the others: surviving or dying gives back its own lock only,
// and a scene that ends in near death gives it back too. Scales that are not numbers are
// refused.
TEST_F(PlayerHealthTest, TimeScaleLocksNest) {
  HealthTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  player->m_fHealth = 1.0f;
  player->ApplyDamage(2.0f);
  ASSERT_TRUE(player->IsNearDeath());
  sys.LockTimeScale();  // a cut sequence holds the clock too
  player->AddNearDeathRescue();
  player->AddNearDeathRescue();
  player->AddNearDeathRescue();
  Frame(player);
  EXPECT_FALSE(player->IsNearDeath());
  EXPECT_FLOAT_EQ(sys.GetTimeScale(), 0.2f) << "the cut sequence's lock holds";
  sys.UnlockTimeScale();
  sys.SetTimeScale(1.0f);
  EXPECT_FLOAT_EQ(sys.GetTimeScale(), 1.0f);

  // The scene ends while he is near death.
  HealthTestVelmor3* second = MakePlayer();
  ASSERT_NE(second, nullptr);
  second->m_fHealth = 1.0f;
  second->ApplyDamage(2.0f);
  ASSERT_TRUE(second->IsNearDeath());
  ZGEOM::DeleteGeom(second);
  sys.SetTimeScale(1.0f);
  EXPECT_FLOAT_EQ(sys.GetTimeScale(), 1.0f);

  // A slowed scale that is no number leaves the clock as it is.
  HealthTestVelmor3* third = MakePlayer();
  ASSERT_NE(third, nullptr);
  third->m_fNearDeathTimeScale = kNaN;
  third->m_fHealth = 1.0f;
  third->ApplyDamage(2.0f);
  EXPECT_TRUE(third->IsNearDeath());
  EXPECT_FLOAT_EQ(sys.GetTimeScale(), 1.0f);
  third->EndNearDeath();
  sys.SetTimeScale(0.5f);
  EXPECT_FLOAT_EQ(sys.GetTimeScale(), 0.5f);
}

// The effect's start is switched off: it stays inactive and leaves the clock alone; stopping
// sets the scale it holds (1 before any start). Switched on, it eases to the target and back;
// a start to a scale that is no number is refused. It is saved with the player.
TEST_F(PlayerHealthTest, TheSlowMotionEffectStartsOnlyWhenSwitchedOn) {
  HealthTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZTimeMultEffectControl& effect = *player->GetTimeMultEffect();
  sys.SetTimeScale(0.7f);
  player->StartTimeMultEffect(0.3f, 1.0f, 1.0f);
  EXPECT_FALSE(effect.IsActive());
  Frame(player);
  EXPECT_FLOAT_EQ(sys.GetTimeScale(), 0.7f);
  player->StopTimeMultEffect();
  EXPECT_FLOAT_EQ(sys.GetTimeScale(), 1.0f);

  ZTimeMultEffectControl::s_bTimeMultEnabled = true;
  for (float target : {kNaN, kInf, -1.0f}) {
    player->StartTimeMultEffect(target, 1.0f, 1.0f);
    EXPECT_FALSE(effect.IsActive()) << target;
  }
  player->StartTimeMultEffect(0.5f, kNaN, 1.0f);
  EXPECT_FALSE(effect.IsActive());
  player->StartTimeMultEffect(0.5f, 1.0f, 1.0f);
  ASSERT_TRUE(effect.IsActive());
  Frame(player, 0.5f);
  EXPECT_NEAR(sys.GetTimeScale(), 0.75f, 0.01f);
  Frame(player, 0.5f);
  EXPECT_NEAR(sys.GetTimeScale(), 0.5f, 0.01f);
  Frame(player, 0.5f);
  EXPECT_NEAR(sys.GetTimeScale(), 0.75f, 0.01f);
  Frame(player, 0.6f);
  EXPECT_FALSE(effect.IsActive());
  EXPECT_FLOAT_EQ(sys.GetTimeScale(), 1.0f);

  effect.m_fRestoreScale = 0.25f;
  const std::vector<std::uint8_t> bytes = SaveOf(*player);
  effect.m_fRestoreScale = 1.0f;
  EXPECT_TRUE(LoadInto(*player, bytes));
  EXPECT_FLOAT_EQ(effect.m_fRestoreScale, 0.25f);
  effect.m_fRestoreScale = kNaN;
  const std::vector<std::uint8_t> broken = SaveOf(*player);
  EXPECT_TRUE(LoadInto(*player, broken));
  EXPECT_FLOAT_EQ(effect.m_fRestoreScale, 1.0f) << "a saved scale that is no number loads as 1";
}

// Death: dead, the clock slowed, menus and controls locked, input off, the hand items laid
// down, the level's in-game menu and followers told, the mission controller too.
TEST_F(PlayerHealthTest, DeathLocksEverythingAndLaysTheHandItemsDown) {
  HealthTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZGEOM* menu = Listener("InGameMenu", ZVec3{0.0f, 0.0f, 0.0f});
  ZGEOM* track = Listener("Track", ZVec3{0.0f, 0.0f, 0.0f});
  ASSERT_TRUE(menu && track);
  levelInts["rINGAMEMENU"] = std::int32_t(Ref(menu));
  levelInts["TrackLinkObjects"] = std::int32_t(Ref(track));
  AnswerLevelIntsFromMap();
  ZItem* gun = MakeGamePistol("DeathPistol", ZVec3{0.0f, 0.0f, 0.0f});
  ZItem* wrench = MakeItem("Wrench", IH_ONEHANDED, ITEMSIZE_SMALL);
  ASSERT_TRUE(gun && wrench);
  player->TakeInRightHand(gun, true);
  player->TakeInLeftHand(wrench, true);
  gui.m_nModeFlags = ZGui::kModeMenu;
  osd.ShowAuxWindow(true);

  EXPECT_TRUE(player->OnDeath(false, false));
  EXPECT_TRUE(player->IsDead());
  EXPECT_FLOAT_EQ(sys.GetTimeScale(), 0.2f);
  EXPECT_TRUE(gui.AreMenusLocked());
  EXPECT_FALSE(osd.IsAuxWindowShown());
  EXPECT_FALSE(manager.IsInputEnabled());
  EXPECT_FALSE(player->m_bActive);
  EXPECT_EQ(player->m_nLastPainSound, 1);
  EXPECT_EQ(player->GetRightHandItem(), nullptr);
  EXPECT_EQ(player->GetLeftHandItem(), nullptr);
  EXPECT_EQ(gun->GetHolder(), nullptr);
  EXPECT_TRUE(pip->IsHidden());
  EXPECT_EQ(HeardBy(menu)->heard, std::vector<std::uint16_t>{Id("MSG_ENABLECONTINUE")});
  EXPECT_EQ(HeardBy(track)->heard, std::vector<std::uint16_t>{Id("VELMOR_DEAD")});
  EXPECT_EQ(control.died, 1);
  EXPECT_TRUE(player->actions.empty()) << "no death shown: no death action";
  EXPECT_FALSE(player->OnDeath(true, false)) << "dead already";
  EXPECT_EQ(control.died, 1);
}

// Bombs: only bombs, at most three, each once; taking one off moves the last into its place.
// The remote sets off the first within its range (doubled by its upgrade); those before it
// out of range show the distance information; nothing happens while an action runs.
TEST_F(PlayerHealthTest, TheRemoteSetsOffTheFirstBombInRange) {
  HealthTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZGEOM* farthest = Listener("Bomb4000", ZVec3{0.0f, 0.0f, -4000.0f}, ZWQ3ItemBomb::kClassConstant);
  ZGEOM* far = Listener("Bomb3000", ZVec3{3000.0f, 0.0f, 0.0f}, ZWQ3ItemBomb::kClassConstant);
  ZGEOM* nearBomb = Listener("Bomb1000", ZVec3{0.0f, 0.0f, 1000.0f}, ZWQ3ItemBomb::kClassConstant);
  ZGEOM* fourth = Listener("Bomb500", ZVec3{0.0f, 0.0f, 500.0f}, ZWQ3ItemBomb::kClassConstant);
  ZItem* wrench = MakeItem("Wrench", IH_ONEHANDED, ITEMSIZE_SMALL);
  ASSERT_TRUE(farthest && far && nearBomb && fourth && wrench);
  auto bomb = [](ZGEOM* g) { return static_cast<ZItem*>(g); };

  EXPECT_EQ(player->AddPlacedBomb(wrench), 0);
  EXPECT_EQ(player->AddPlacedBomb(bomb(farthest)), 1);
  EXPECT_EQ(player->AddPlacedBomb(bomb(farthest)), 1);
  EXPECT_EQ(player->AddPlacedBomb(bomb(far)), 2);
  EXPECT_EQ(player->AddPlacedBomb(bomb(nearBomb)), 3);
  EXPECT_EQ(player->AddPlacedBomb(bomb(fourth)), 3);

  const std::uint16_t explode = Id("WQ3ExplodeBomb");
  EXPECT_EQ(player->DetonateBomb(), std::int32_t(Ref(nearBomb)));
  EXPECT_EQ(HeardBy(nearBomb)->heard, std::vector<std::uint16_t>{explode});
  EXPECT_TRUE(HeardBy(far)->heard.empty());
  EXPECT_EQ(osd.GetInformation(), "BombDistance");
  EXPECT_EQ(player->GetPlacedBombCount(), 2);
  osd.ShowInformation("", false);
  EXPECT_EQ(player->DetonateBomb(), 0) << "none in range";
  EXPECT_EQ(osd.GetInformation(), "BombDistance");

  ZProfileData::SelectItem(ZVelmor3::kItemTypeBombRemote, 0x10);
  EXPECT_EQ(player->DetonateBomb(), std::int32_t(Ref(farthest))) << "the upgraded remote reaches 5000";
  EXPECT_EQ(player->GetPlacedBomb(0), Ref(far)) << "the last entry took the first's place";
  EXPECT_EQ(player->GetPlacedBombCount(), 1);

  player->AddPlacedBomb(bomb(fourth));
  player->RemovePlacedBomb(Ref(far));
  EXPECT_EQ(player->GetPlacedBomb(0), Ref(fourth));
  EXPECT_EQ(player->GetPlacedBombCount(), 1);
}

// The threat value is the right-hand game weapon's, scaled by the health left.
TEST_F(PlayerHealthTest, TheThreatFollowsTheWeaponAndTheHealthLeft) {
  HealthTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_FLOAT_EQ(player->GetThreatValue(), 0.0f);
  ZItem* gun = MakeGamePistol("ThreatPistol", ZVec3{0.0f, 0.0f, 0.0f}, 8.0f);
  ASSERT_NE(gun, nullptr);
  player->TakeInRightHand(gun, true);
  player->m_fHealth = 15.0f;
  EXPECT_FLOAT_EQ(player->GetThreatValue(), 2.0f);
}

// A first-person hit plays the player's own reaction for the part and side hit; where his set
// has none, the third-person reaction.
TEST_F(PlayerHealthTest, FirstPersonHitsPlayTheirOwnReactions) {
  LoadAnimations(SetOf("Sets\\Hero", {Plain("HitTorsoFront", 10), Plain("HitShoulderRightFront", 10)}));
  PlayerSetup setup;
  setup.classConstant = HealthTestVelmor3::kClassConstant;
  setup.animationSet = "Sets\\Hero";
  auto* player = static_cast<HealthTestVelmor3*>(MakePlayerOf(setup));
  ASSERT_NE(player, nullptr);
  const ZAnimSlotId torso = player->LookupAnimationId("HitTorsoFront");
  const ZAnimSlotId rightArm = player->LookupAnimationId("HitShoulderRightFront");
  ASSERT_GE(torso, 0);
  ASSERT_GE(rightArm, 0);
  for (int i = 0; i < kVelmor3HitAnimCount; ++i) ZVelmor3::s_aHitAnimIds[i] = ZAnimSlotId(100 + i);
  UniformMultipliers();
  const struct {
    std::uint8_t part;
    bool firstPerson;
    ZAnimSlotId expected;
  } kCases[] = {
      {1, true, torso},      // the torso's own first-person reaction
      {1, false, 101},       // "/Hit/TorsoFront" outside first person
      {8, true, rightArm},   // the right arm's
      {6, true, 107},        // none for the left leg in his set: "/Hit/LeftLegFrontBig"
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.part));
    Frame(player, 1.0f);  // the hurt animation may play again
    ZVelmor3::HitRecord hit = Hit(1.0f, c.part);
    hit.firstPerson = c.firstPerson;
    player->ApplyHit(hit);
    ASSERT_FALSE(player->hurt.empty());
    EXPECT_EQ(player->hurt.back(), c.expected);
  }
}

// The difficulty sets his health and its maximum, whether head hits count as such, and the aim
// assist; a health below 1 is refused and the default kept.
TEST_F(PlayerHealthTest, TheDifficultySetsHealthHeadHitsAndTheAimAssist) {
  DistinctMultipliers();
  const struct {
    std::int32_t hitpoints;
    bool headshots;
    bool autoAim;
    float health;
    float headHit;  // what a head hit of 10 takes
  } kCases[] = {
      {100, true, true, 100.0f, 15.0f},  // the head's multiplier, 1.5
      {60, false, false, 60.0f, 10.0f},  // the torso's, 1.0
      {0, false, false, 60.0f, 10.0f},
      {-20, true, false, 60.0f, 15.0f},
  };
  int made = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.hitpoints);
    gameData.m_Difficulty.velmorHitpoints = c.hitpoints;
    gameData.m_Difficulty.headshotsAgainstVelmor = c.headshots;
    gameData.m_Difficulty.autoAim = c.autoAim;
    const std::string group = "Hero" + std::to_string(made++);
    PlayerSetup setup;
    setup.group = group.c_str();
    setup.classConstant = HealthTestVelmor3::kClassConstant;
    ZVelmor3* player = MakePlayerOf(setup);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->m_fHealth, c.health);
    EXPECT_EQ(player->m_fMaxHealth, c.health);
    EXPECT_EQ(player->m_bHeadHitsCount, c.headshots);
    EXPECT_EQ(player->m_bAimAssistActive, c.autoAim);
    player->ApplyHit(Hit(10.0f, 2));
    EXPECT_FLOAT_EQ(player->m_fHealth, c.health - c.headHit);
  }
}

// The last stand's sound plays from its start and is let go when he survives.
TEST_F(PlayerHealthTest, TheNearDeathSoundLastsUntilHeSurvives) {
  HealthTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->ApplyDamage(1000.0f));
  ASSERT_TRUE(player->IsNearDeath());
  EXPECT_EQ(player->nearDeathSounds, 1);
  EXPECT_EQ(player->m_hNearDeathSound, 0x5001u);
  for (int i = 0; i < 3; ++i) player->AddNearDeathRescue();
  Frame(player, 0.1f);
  EXPECT_FALSE(player->IsNearDeath());
  EXPECT_EQ(player->m_hNearDeathSound, 0u);
  EXPECT_EQ(player->nearDeathSounds, 1);
}

}  // namespace vq::test::playerhealth
