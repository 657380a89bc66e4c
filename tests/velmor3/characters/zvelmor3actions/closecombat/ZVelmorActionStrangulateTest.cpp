// The fibre wire and the syringes: the wire's tighten phases and what its release does with
// each kind of victim (the garrote kill, the quick and seated kills, giving up), the crouch
// while tightening, the syringes on people, objects and bodies, and victims that are gone or
// dead before the kill.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorActionStrangulate.h"
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionSyringe.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementKillTargetAnimLineup.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace stranglesyringetest {

using Lineup = ZWQ3MovementKillTargetAnimLineup;
constexpr float kFrame = 1.0f / 25.0f;
constexpr std::int32_t kStrangleVelmorConstant = 0x7E20A1D3;  // base ZVelmor3

ZMessageId s_Activate("MSG_ACTIVATEPIANOWIRE");
ZMessageId s_Deactivate("MSG_DEACTIVATEPIANOWIRE");

// A player whose close-combat aim holds the test's choice, who records the messages he sends,
// and whose controls run only when asked (with the test's fire input kept over them).
class StrangleVelmor3 final : public ZVelmor3 {
  VQ_GEOM_CLASS(StrangleVelmor3)
 public:
  void UpdateControls() override {
    if (realControls) ZVelmor3::UpdateControls();
  }
  ZGEOM* GetCloseCombatCandidate() override { return GetGeomFromRef(candidate); }
  bool IsInFirstPersonCamera() override { return false; }
  bool SendMessageTo(ZGEOM* target, std::uint32_t message, std::uint32_t data) override {
    sent.emplace_back(target, message);
    return ZVelmor3::SendMessageTo(target, message, data);
  }
  bool Sent(ZGEOM* target, const ZMessageId& message) const {
    for (const auto& s : sent)
      if (s.first == target && s.second == message.Id()) return true;
    return false;
  }
  ZGEOMREF candidate = 0;
  bool realControls = false;
  std::vector<std::pair<ZGEOM*, std::uint32_t>> sent;
};

static ZGeomClassEntry s_StrangleVelmor3(kStrangleVelmorConstant,
                                         ZGeomClassInfo("StrangleVelmor3", sizeof(StrangleVelmor3), "ZVelmor3",
                                                        kStrangleVelmorConstant),
                                         &CreateGeomOfClass<StrangleVelmor3>);

ZGeomClassEntry& StrangleVelmor3::StaticClassEntry() { return s_StrangleVelmor3; }

// A level that may refuse and records what it is told.
class StrangleLevelControl final : public ZWQ3LevelControl {
 public:
  bool AllowStrangleVictim(ZGEOM*) override { return allowVictim; }
  std::int32_t GetSyringeCount(std::int32_t) override { return doseCount; }
  bool AllowSyringeUse(ZGEOM*, ZItem*) override { return allowSyringe; }
  void OnSyringeUsed(ZGEOM* object) override { dosed.push_back(object); }
  void OnSyringeTypeUsed(std::int32_t type) override { types.push_back(type); }
  void OnBodyPoisoned(std::uint32_t) override { ++poisoned; }
  void CountKill(ZGEOM*) override { ++kills; }
  void CountKnockOut(ZGEOM*) override { ++knockOuts; }
  bool allowVictim = true;
  bool allowSyringe = true;
  std::int32_t doseCount = 999;
  std::vector<ZGEOM*> dosed;
  std::vector<std::int32_t> types;
  int poisoned = 0;
  int kills = 0;
  int knockOuts = 0;
};

class StrangleSyringeTest : public PlayerTestScene {
 protected:
  StrangleSyringeTest() {
    input.AddDevice(std::make_unique<ZKeyboardDevice>());
    EXPECT_TRUE(manager.ParseScript("FireWeapon=hold(kb,f);CrouchSneak=hold(kb,lctrl);"));
    m_pPrevious = g_pGameData;
    g_pGameData = &gameData;
    gameData.m_pLevelControl = &levelControl;
  }
  ~StrangleSyringeTest() override { g_pGameData = m_pPrevious; }

  // `rootReach`: his reach animations (the poison ones) carry root motion.
  StrangleVelmor3* MakePlayer(bool rootReach = false) {
    static const char* const kAnimations[] = {
        "/CloseCombat/UB_TightenGarrot", "/CloseCombat/UB_Tighten_Garrot_Crouch", "/Die/Garotte_01",
        "/Die/Garotte_02", "/Die/Garotte_03", "/Die/Garotte_Sit", "/Die/Garotte_Quick", "/Die/Garotte_Quick_High",
        "/Die/Syringe", "/Die/Syringe_Quick", "/Die/Syringe_Sit", "/Die/Syringe_Costume", "/Hero_Generic/Poison_Bed",
        "/Hero_Generic/Poison_Ground", "/Hero_Generic/Poison", "/Hero_Generic/Poison_100", "/Hero_Generic/Poison_120",
    };
    std::vector<ZAnimResourceDesc::Animation> set;
    for (const char* name : kAnimations) {
      const std::string path(name);
      if (rootReach && path.find("/Hero_Generic/Poison") == 0) {
        set.push_back(RootWalk(path, 30, 0.0f));
        continue;
      }
      set.push_back(Plain(name, path.find("Tighten") != std::string::npos ? 20 : 30));
    }
    LoadAnimations(SetOf("Sets\\Hero", set));
    PlayerSetup setup;
    setup.animationSet = "Sets\\Hero";
    setup.classConstant = kStrangleVelmorConstant;
    auto* player = static_cast<StrangleVelmor3*>(MakePlayerOf(setup));
    if (player) player->m_ttLastAttackTime = -5000;
    return player;
  }
  // A guard `z` units ahead of the player (who faces his -z, row 0 of his rotation being his z
  // axis), facing his way (the player behind him) or turned round toward him, with the
  // player's animations (his halves of the kills).
  ZWQ3Actor* MakeGuard(ZVelmor3* player, const char* name, float z = 60.0f, bool away = true) {
    ZMat3 rotation;
    ZVec3 at;
    player->GetBaseGeom()->GetWorldTransform(rotation, at);
    ZVec3::AddScaledTo(at, rotation.row0, -z);
    at.y = 0.0f;
    ZWQ3Actor* guard = MakeActorInGroup(name, at);
    if (!guard) return nullptr;
    if (!away) {
      ZVec3::Scale(rotation.row0, -1.0f);
      ZVec3::Scale(rotation.row2, -1.0f);
    }
    guard->GetBaseGeom()->GetParentGroup()->GetBaseGeom()->SetMatrixAndPosition(rotation, at);
    guard->SetAnimationSet("Sets\\Hero");
    guard->m_NameTable.Locate();
    guard->SetActorState(ZActor::kStateAlive);
    return guard;
  }
  // A game item of that type: in his right hand, or lying in the world.
  ZWQ3Item* Item(std::int32_t type, StrangleVelmor3* holder) {
    const std::string name = "Item" + std::to_string(m_nItems++);
    ZItem* item = ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, name.c_str());
    EXPECT_TRUE(item && item->IsKindOf<ZWQ3Item>());
    if (!item || !item->IsKindOf<ZWQ3Item>()) return nullptr;
    static_cast<ZWQ3Item*>(item)->SetItemType(type);
    if (holder) {
      holder->AddItem(GetRefFromGeom(item));
      holder->AttachToRightHand(GetRefFromGeom(item));
    }
    return static_cast<ZWQ3Item*>(item);
  }
  // A game weapon of that type in his right hand.
  ZWQ3ItemWeapon* Weapon(std::int32_t type, StrangleVelmor3* holder) {
    const std::string name = "Weapon" + std::to_string(m_nItems++);
    ZItem* item = ItemOfTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, name.c_str());
    EXPECT_TRUE(item && item->IsKindOf<ZWQ3ItemWeapon>());
    if (!item || !item->IsKindOf<ZWQ3ItemWeapon>()) return nullptr;
    static_cast<ZWQ3ItemTemplateWeapon*>(item->GetTemplate())->m_lItemType = type;
    holder->AddItem(GetRefFromGeom(item));
    holder->AttachToRightHand(GetRefFromGeom(item));
    return static_cast<ZWQ3ItemWeapon*>(item);
  }
  void Frame(ZVelmor3* player) { PlayerTestScene::Frame(player, kFrame); }
  // The fire input (key f) held down or let go.
  void Hold(bool held) {
    ZInputDevice& kb = *input.GetDevice(0);
    kb.SetControlState(kb.FindControl("f"), held, 0);
  }
  ZLnkAction* Current(ZVelmor3* player) { return player->GetActionQueue()->GetCurrentAction(); }
  static Lineup* LineupOf(ZVelmor3* player) { return static_cast<Lineup*>(player->GetKillLineupMovement()); }
  // The player's animation of the running line-up.
  static const Animation::Header* LineupAnimation(ZVelmor3* player) {
    const Animation::Header* animation = nullptr;
    ZMat3 r;
    ZMat3::SetIdentity(r);
    const ZVec3 p{0.0f, 0.0f, 0.0f};
    std::uint32_t flags = 0;
    LineupOf(player)->SelectAnimation(animation, r, p, r, p, flags);
    return animation;
  }
  // Frames until the action and the line-up have ended (at most `limit`).
  int PlayOut(ZVelmor3* player, int limit = 120) {
    int frames = 0;
    while ((Current(player) || LineupOf(player)->IsLineupActive() || player->GetMovementModeId() == Lineup::kMovementId) &&
           frames < limit) {
      Frame(player);
      ++frames;
    }
    return frames;
  }
  // Draws the wire for `seconds` with the fire input held (as the weapons control starts it:
  // the input is read first).
  void Tighten(StrangleVelmor3* player, ZItem* wire, float seconds) {
    Hold(true);
    Frame(player);
    player->StartStrangleOrInject(wire, nullptr);
    for (float t = 0.0f; t < seconds; t += kFrame) Frame(player);
  }

  // Lets the fire input go; the wire sees it at the next frame, after the input is read.
  void LetGo(StrangleVelmor3* player) {
    Hold(false);
    Frame(player);
    Frame(player);
  }

  ZSysInput input;
  ZWQ3GameData gameData;
  StrangleLevelControl levelControl;

 private:
  int m_nItems = 0;
  ZGameData* m_pPrevious = nullptr;
};

// Drawn, the wire is activated; held past half the tighten animation (20 frames: 0.38 s) the
// player counts as strangling, not before. Let go with nobody in reach, he gives up: the wire is
// put away, the flags are cleared and the release counts as his last attack.
TEST_F(StrangleSyringeTest, TighteningAndGivingUp) {
  StrangleVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Item* wire = Item(38, player);
  ASSERT_NE(wire, nullptr);
  ASSERT_NE(s_Activate.Id(), 0);
  const struct {
    float seconds;
    bool strangling;
  } kCases[] = {{0.2f, false}, {0.6f, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.seconds);
    player->sent.clear();
    Tighten(player, wire, c.seconds);
    auto* action = dynamic_cast<ZVelmorActionStrangulate*>(Current(player));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetState(), ZVelmorActionStrangulate::kTightening);
    EXPECT_TRUE(player->Sent(wire, s_Activate));
    EXPECT_EQ(player->m_bStrangleTightening, 1);
    EXPECT_EQ(player->m_bStrangulating, c.strangling);
    EXPECT_EQ(player->m_rStrangleVictim, 0u) << "the victim is only taken at the release";
    ScopedLogCapture log;
    LetGo(player);
    EXPECT_EQ(Current(player), nullptr);
    EXPECT_TRUE(log.Contains("no one in reach"));
    EXPECT_TRUE(player->Sent(wire, s_Deactivate));
    EXPECT_FALSE(player->m_bStrangulating);
    EXPECT_EQ(player->m_bStrangleTightening, 0);
    EXPECT_EQ(player->m_ttLastAttackTime, SceneGameTime());
  }
}

// What the release does with the character in reach. A fit victim behind whom the player
// stands takes the garrote kill of the cycle (victim animation, line-up 50 behind him); one on
// flagged ground the quick kill (no victim animation, 40 behind); a seated one the seated kill
// (position 1 with his own animation 85 down, position 2 the quick kill without one). Every
// other victim is no fit: the player gives up, the wire is put away and nobody is harmed.
TEST_F(StrangleSyringeTest, ReleaseChoosesTheKillOrGivesUp) {
  StrangleVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Item* wire = Item(38, player);
  ASSERT_NE(wire, nullptr);
  enum class Twist { kNone, kFacing, kBeingKilled, kDead, kDiesMeanwhile, kGone, kNotHuman, kLevelRefuses,
                     kFlaggedGround, kSeated1, kSeated2 };
  const struct {
    const char* what;
    Twist twist;
    const char* playerAnim;  // null: given up
    std::int32_t killType;
    bool victimAnim;
    ZVec3 offset;
    const char* logged;
  } kCases[] = {
      {"behind a fit victim", Twist::kNone, "/Die/Garotte_01", Lineup::kKillPlain, true, {0, 0, -50}, "from behind"},
      {"on flagged ground", Twist::kFlaggedGround, "/Die/Garotte_Quick", 3, false, {0, 0, -40}, "kill kind 3"},
      {"seated", Twist::kSeated1, "/Die/Garotte_Sit", Lineup::kKillSpecialPose, true, {0, 0, -85}, "kill kind 4"},
      {"on the second seat", Twist::kSeated2, "/Die/Garotte_Quick", 3, false, {0, 0, -40}, "kill kind 3"},
      {"facing the player", Twist::kFacing, nullptr, 0, false, {}, "not in front of him"},
      {"being killed already", Twist::kBeingKilled, nullptr, 0, false, {}, "being killed already"},
      {"dead", Twist::kDead, nullptr, 0, false, {}, "dead already"},
      {"dies while the wire tightens", Twist::kDiesMeanwhile, nullptr, 0, false, {}, "dead already"},
      {"gone while the wire tightens", Twist::kGone, nullptr, 0, false, {}, "no one in reach"},
      {"no human", Twist::kNotHuman, nullptr, 0, false, {}, "no human"},
      {"refused by the level", Twist::kLevelRefuses, nullptr, 0, false, {}, "level does not allow"},
  };
  int index = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    player->m_iGarroteKillCycle = 0;
    ZWQ3Actor* guard = MakeGuard(player, ("Guard" + std::to_string(index++)).c_str(), 60.0f, c.twist != Twist::kFacing);
    ASSERT_NE(guard, nullptr);
    player->candidate = GetRefFromGeom(guard);
    if (c.twist == Twist::kBeingKilled) guard->m_nKillFlags = ZWQ3Actor::kKillFlagBeingKilled;
    if (c.twist == Twist::kDead) guard->SetActorState(ZActor::kStateDead);
    if (c.twist == Twist::kNotHuman) guard->m_eActorSpecies = 2;
    if (c.twist == Twist::kFlaggedGround) guard->m_bOnFlaggedContact = true;
    if (c.twist == Twist::kSeated1) guard->m_eBodyPosition = 1;
    if (c.twist == Twist::kSeated2) guard->m_eBodyPosition = 2;
    levelControl.allowVictim = c.twist != Twist::kLevelRefuses;
    levelControl.kills = 0;
    player->sent.clear();
    Tighten(player, wire, 0.6f);
    if (c.twist == Twist::kDiesMeanwhile) guard->SetActorState(ZActor::kStateDead);
    if (c.twist == Twist::kGone) ZGEOM::DeleteGeom(guard);
    ScopedLogCapture log;
    LetGo(player);
    EXPECT_EQ(Current(player), nullptr) << "the action ends at the release";
    EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
    if (!c.playerAnim) {
      EXPECT_FALSE(LineupOf(player)->IsLineupActive());
      EXPECT_TRUE(player->Sent(wire, s_Deactivate));
      EXPECT_FALSE(player->m_bStrangulating);
      if (c.twist != Twist::kGone && c.twist != Twist::kDead && c.twist != Twist::kDiesMeanwhile) {
        EXPECT_TRUE(guard->IsAlive());
      }
      continue;
    }
    Lineup* lineup = LineupOf(player);
    ASSERT_TRUE(lineup->IsLineupActive());
    EXPECT_EQ(lineup->GetVictim(), GetRefFromGeom(guard));
    EXPECT_EQ(lineup->m_eKillType, c.killType);
    EXPECT_TRUE(ZVec3::Equals(lineup->m_vTargetOffset, c.offset));
    EXPECT_EQ(LineupAnimation(player), player->FindStarterAnimation(c.playerAnim));
    EXPECT_TRUE(player->m_bStrangulating);
    EXPECT_EQ(player->m_rStrangleVictim, GetRefFromGeom(guard));
    EXPECT_FALSE(player->Sent(wire, s_Deactivate)) << "the wire stays out for the kill";
    Frame(player);
    EXPECT_EQ(guard->IsActiveAnimationId(lineup->GetVictimPlayId()), c.victimAnim);
    PlayOut(player);
    EXPECT_TRUE(guard->IsDead());
    EXPECT_EQ(levelControl.kills, 1);
    EXPECT_EQ(player->m_rStrangleVictim, 0u) << "the line-up clears the close-combat flags";
  }
}

// With the fibre wire in his hand, the fire input draws it (the weapons control starts the
// wire, its victim left to the release); half a second after his last attack, not before.
TEST_F(StrangleSyringeTest, TheFireInputDrawsTheWireInHand) {
  StrangleVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3ItemWeapon* wire = Weapon(38, player);
  ASSERT_NE(wire, nullptr);
  for (EngineTicks since : {EngineTicks(2000), EngineTicks(100)}) {
    SCOPED_TRACE(since);
    player->m_ttLastAttackTime = SceneGameTime() - since;
    Hold(true);
    Frame(player);
    Frame(player);
    auto* action = dynamic_cast<ZVelmorActionStrangulate*>(Current(player));
    EXPECT_EQ(action != nullptr, since >= 512);
    LetGo(player);
    EXPECT_EQ(Current(player), nullptr);
  }
}

// Tightening the wire, the player crouches on his own while m_bAutoCrouch is set (and stands
// up again once it is let go); with it off he stays standing.
TEST_F(StrangleSyringeTest, AutoCrouchWhileTightening) {
  StrangleVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Item* wire = Item(38, player);
  ASSERT_NE(wire, nullptr);
  player->realControls = true;
  for (bool autoCrouch : {true, false}) {
    SCOPED_TRACE(autoCrouch);
    player->m_bAutoCrouch = autoCrouch;
    Frame(player);
    ASSERT_FALSE(player->IsCrouched(false));
    Tighten(player, wire, 0.3f);
    ASSERT_NE(dynamic_cast<ZVelmorActionStrangulate*>(Current(player)), nullptr);
    EXPECT_EQ(player->IsCrouched(false), autoCrouch);
    LetGo(player);
    Frame(player);
    EXPECT_EQ(Current(player), nullptr);
    EXPECT_FALSE(player->IsCrouched(false));
  }
}

// Each syringe on a guard who stands, sits or lies: the line-up with the player's animation for
// his posture (the costume's own, the quick one with no room beside the player), the offset and
// kill kind; the anaesthetic knocks him out, the others kill him. The player counts as
// injecting while the line-up runs; the end counts as his last attack.
TEST_F(StrangleSyringeTest, SyringesOnPeople) {
  StrangleVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  const struct {
    const char* what;
    std::int32_t type;
    std::int32_t bodyPosition;
    bool costume;
    bool wallBehind;
    const char* playerAnim;
    ZVec3 offset;
    std::int32_t killType;
    bool dies;
  } kCases[] = {
      {"anaesthetic", 51, 0, false, false, "/Die/Syringe", {0, 0, -68}, 0, false},
      {"heart attack", 52, 0, false, false, "/Die/Syringe", {0, 0, -68}, 0, true},
      {"laxative", 53, 0, false, false, "/Die/Syringe", {0, 0, -68}, 0, true},
      {"poison", 54, 0, false, false, "/Die/Syringe", {0, 0, -68}, 0, true},
      {"aphrodisiac", 115, 0, false, false, "/Die/Syringe", {0, 0, -68}, 0, true},
      {"poison on a costume", 54, 0, true, false, "/Die/Syringe_Costume", {0, 0, -68}, 0, true},
      {"poison seated", 54, 1, false, false, "/Die/Syringe_Sit", {0, 0, -85}, 4, true},
      {"poison on the second seat", 54, 2, false, false, "/Die/Syringe_Sit", {0, 0, -85}, 3, true},
      {"anaesthetic in bed", 51, 3, false, false, "/Hero_Generic/Poison_Bed", {0, 40, 0}, 4, false},
      // Last: the wall stays.
      {"poison with a wall behind", 54, 0, false, true, "/Die/Syringe_Quick", {0, 0, -40}, 1, true},
  };
  int index = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ZWQ3Item* syringe = Item(c.type, player);
    ZWQ3Actor* guard = MakeGuard(player, ("Patient" + std::to_string(index++)).c_str());
    ASSERT_TRUE(syringe && guard);
    guard->m_eBodyPosition = c.bodyPosition;
    guard->m_bCostumeDeath = c.costume;
    guard->m_nKillFlags = ZWQ3Actor::kKillFlagBit7;
    if (c.wallBehind) {
      // Across his back, 60 behind him (he faces -z: along row 0 is behind).
      ZMat3 rotation;
      ZVec3 at;
      player->GetBaseGeom()->GetWorldTransform(rotation, at);
      ZVec3::AddScaledTo(at, rotation.row0, 60.0f);
      at.y = 50.0f;
      const bool alongX = std::fabs(rotation.row0.z) > std::fabs(rotation.row0.x);
      AddBox(at, alongX ? ZVec3{100.0f, 50.0f, 10.0f} : ZVec3{10.0f, 50.0f, 100.0f});
    }
    levelControl.kills = levelControl.knockOuts = 0;
    const EngineTicks started = SceneGameTime();
    player->StartStrangleOrInject(syringe, guard);
    Frame(player);
    auto* action = dynamic_cast<ZVelmorActionSyringe*>(Current(player));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetMode(), ZVelmorActionSyringe::kOnPerson);
    EXPECT_TRUE(player->m_bInjecting);
    Lineup* lineup = LineupOf(player);
    ASSERT_TRUE(lineup->IsLineupActive());
    EXPECT_EQ(LineupAnimation(player), player->FindStarterAnimation(c.playerAnim));
    EXPECT_TRUE(ZVec3::Equals(lineup->m_vTargetOffset, c.offset));
    EXPECT_EQ(lineup->m_eKillType, c.killType);
    EXPECT_EQ(lineup->m_bStun, c.type == 51);
    EXPECT_EQ(guard->m_nKillFlags & ZWQ3Actor::kKillFlagBit7, (c.type == 52 || c.type == 54) ? 0 : 0x80);
    Frame(player);
    EXPECT_NE(Current(player), nullptr) << "the syringe lasts while the line-up runs";
    PlayOut(player);
    EXPECT_EQ(Current(player), nullptr);
    EXPECT_FALSE(player->m_bInjecting);
    EXPECT_EQ(guard->IsDead(), c.dies);
    EXPECT_EQ(guard->IsDown(), !c.dies);
    EXPECT_EQ(levelControl.kills, c.dies ? 1 : 0);
    EXPECT_EQ(levelControl.knockOuts, c.dies ? 0 : 1);
    EXPECT_GT(player->m_ttLastAttackTime, started) << "the end counts as his last attack";
  }
}

// A syringe on a drink: the drink is taken from the world while the player reaches it (his
// animation by its height, controls locked) and given back when the dose goes in, 5 frames
// before the end; the dose leaves exactly one poison bit, so the anaesthetic after the poison
// leaves only its own. The level hears of the drink and the syringe. A refusing level starts
// nothing.
TEST_F(StrangleSyringeTest, SyringesOnObjects) {
  StrangleVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Item* drink = Item(46, nullptr);
  ASSERT_NE(drink, nullptr);
  drink->m_AdditiveFlags = 0x10;  // a flag the syringes leave alone
  const struct {
    std::int32_t type;
    float height;
    const char* anim;
    std::uint32_t bits;
  } kCases[] = {
      {54, 20.0f, "/Hero_Generic/Poison_Ground", 0x11},
      {51, 100.0f, "/Hero_Generic/Poison", 0x12},
      {53, 120.0f, "/Hero_Generic/Poison_100", 0x14},
      {52, 140.0f, "/Hero_Generic/Poison_120", 0x10},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.type);
    ZWQ3Item* syringe = Item(c.type, player);
    ASSERT_NE(syringe, nullptr);
    levelControl.dosed.clear();
    levelControl.types.clear();
    player->StartSyringeAction(syringe, drink, c.height);
    Frame(player);
    auto* action = dynamic_cast<ZVelmorActionSyringe*>(Current(player));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetMode(), ZVelmorActionSyringe::kOnObject);
    EXPECT_EQ(action->GetAnimation(), player->FindStarterAnimation(c.anim));
    EXPECT_EQ(drink->GetHolderRef(), GetRefFromGeom(player)) << "taken over while he reaches it";
    EXPECT_FALSE(player->AreControlsEnabled());
    int frames = PlayOut(player);
    EXPECT_GE(frames, 20);
    EXPECT_LE(frames, 30) << "ends 5 frames before the animation's end";
    EXPECT_EQ(drink->m_AdditiveFlags, c.bits);
    EXPECT_EQ(drink->GetHolderRef(), 0u);
    EXPECT_EQ(drink->GetBaseGeom()->GetFlags() & 0x44000u, 0u);
    EXPECT_TRUE(player->AreControlsEnabled());
    EXPECT_FALSE(player->m_bInjecting);
    EXPECT_EQ(levelControl.dosed, std::vector<ZGEOM*>{drink});
    EXPECT_EQ(levelControl.types, std::vector<std::int32_t>{c.type});
  }
  levelControl.allowSyringe = false;
  ZWQ3Item* poison = Item(54, player);
  ScopedLogCapture log;
  player->StartSyringeAction(poison, drink, 100.0f);
  Frame(player);
  EXPECT_EQ(Current(player), nullptr);
  EXPECT_TRUE(log.Contains("does not let the syringe"));
}

// Reaching for an object, he turns to it and comes to stand 40 units from it: carried there by
// his reach animation's root motion over its first 20 frames, or placed there at once when the
// animation has none.
TEST_F(StrangleSyringeTest, HeTurnsToTheObjectHeDosesAndStandsAtReach) {
  for (const bool rootReach : {true, false}) {
    SCOPED_TRACE(rootReach ? "root motion" : "no root motion");
    StrangleVelmor3* player = MakePlayer(rootReach);
    ASSERT_NE(player, nullptr);
    ZWQ3Item* drink = Item(46, nullptr);
    ZWQ3Item* syringe = Item(54, player);
    ASSERT_TRUE(drink && syringe);
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    ZVec3 feet;
    player->GetWorldPosition(feet);
    const ZVec3 at{feet.x + 100.0f, feet.y, feet.z - 100.0f};
    drink->GetBaseGeom()->SetMatrixAndPosition(identity, at);
    const float s = ZVelmorActionSyringe::kReachDistance / std::sqrt(2.0f);
    const ZVec3 stand{at.x - s, feet.y, at.z + s};
    auto distanceToStand = [&] {
      ZVec3 now;
      player->GetWorldPosition(now);
      return std::hypot(now.x - stand.x, now.z - stand.z);
    };

    player->StartSyringeAction(syringe, drink, 100.0f);
    Frame(player);
    Frame(player);
    ASSERT_NE(dynamic_cast<ZVelmorActionSyringe*>(Current(player)), nullptr);
    if (rootReach) {
      EXPECT_GT(distanceToStand(), 80.0f) << "carried there, not placed";
      for (int i = 0; i < 10; ++i) Frame(player);
      EXPECT_GT(distanceToStand(), 20.0f) << "over 20 frames";
      for (int i = 0; i < 10; ++i) Frame(player);
    }
    EXPECT_LT(distanceToStand(), 1.0f);
    ZMat3 rotation;
    ZVec3 position;
    player->GetBaseGeom()->GetWorldTransform(rotation, position);
    const ZVec3 toDrink{at.x - position.x, 0.0f, at.z - position.z};
    // He faces his -z (row 0 is his z axis).
    EXPECT_GT(-ZVec3::Dot(rotation.row0, toDrink) / ZVec3::Length(toDrink), 0.999f) << "faces the drink";
    PlayOut(player);
  }
}

// On a dead body only the poison syringe is used: the player bends down to it, and near the end
// of his animation the body is poisoned (the syringe recorded as what killed it, the level and
// the program's counters told). Another syringe on a body, a victim that is gone when the
// syringe starts or when the dose would go in, and a victim held in place are each reported,
// and nothing is delivered.
TEST_F(StrangleSyringeTest, SyringesOnBodiesAndMissingVictims) {
  StrangleVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  enum class Twist { kNone, kNotPoison, kGoneAtStart, kGoneBeforeDose, kHeld };
  const struct {
    const char* what;
    Twist twist;
    std::int32_t type;
    const char* logged;
  } kCases[] = {
      {"poison on a body", Twist::kNone, 54, "poisons the body"},
      {"anaesthetic on a body", Twist::kNotPoison, 51, "only the poison syringe"},
      {"heart attack on a body", Twist::kNotPoison, 52, "only the poison syringe"},
      {"a victim gone at the start", Twist::kGoneAtStart, 54, "used on no one"},
      {"a body gone before the dose", Twist::kGoneBeforeDose, 54, "body for the syringe is gone"},
      {"a victim held in place", Twist::kHeld, 54, "held in place"},
  };
  int index = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ZWQ3Item* syringe = Item(c.type, player);
    ZWQ3Actor* body = MakeGuard(player, ("Body" + std::to_string(index++)).c_str());
    ASSERT_TRUE(syringe && body);
    if (c.twist == Twist::kHeld)
      body->m_eBodyPosition = 4;
    else
      body->SetActorState(ZActor::kStateDead);
    const std::int32_t poisonings = ZWQ3LevelControl::s_nPoisonings;
    const std::int32_t syringeKills = ZWQ3LevelControl::s_nSyringeKills;
    levelControl.poisoned = 0;
    levelControl.types.clear();
    ScopedLogCapture log;
    if (c.twist == Twist::kGoneAtStart) {
      // What the caller held resolves to nothing any more.
      const ZGEOMREF gone = GetRefFromGeom(body);
      ZGEOM::DeleteGeom(body);
      body = nullptr;
      player->StartStrangleOrInject(syringe, GetGeomFromRef(gone));
    } else {
      player->StartStrangleOrInject(syringe, body);
    }
    Frame(player);
    auto* action = dynamic_cast<ZVelmorActionSyringe*>(Current(player));
    const bool runs = c.twist == Twist::kNone || c.twist == Twist::kGoneBeforeDose;
    EXPECT_EQ(action != nullptr, runs);
    if (runs) {
      EXPECT_EQ(action->GetMode(), ZVelmorActionSyringe::kOnBody);
      EXPECT_EQ(action->GetAnimation(), player->FindStarterAnimation("/Hero_Generic/Poison_Ground"));
      EXPECT_EQ(body->m_nLastLineupMessage, Lineup::kMsgHeld);
      EXPECT_FALSE(player->AreControlsEnabled());
    }
    if (c.twist == Twist::kGoneBeforeDose) {
      Frame(player);
      ZGEOM::DeleteGeom(body);
      body = nullptr;
    }
    PlayOut(player);
    EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
    EXPECT_EQ(Current(player), nullptr);
    EXPECT_FALSE(player->m_bInjecting);
    EXPECT_TRUE(player->AreControlsEnabled());
    const bool poisoned = c.twist == Twist::kNone;
    EXPECT_EQ(ZWQ3LevelControl::s_nPoisonings - poisonings, poisoned ? 1 : 0);
    EXPECT_EQ(ZWQ3LevelControl::s_nSyringeKills - syringeKills, poisoned ? 1 : 0);
    EXPECT_EQ(levelControl.poisoned, poisoned ? 1 : 0);
    if (poisoned) {
      EXPECT_EQ(body->m_rKilledByItem, GetRefFromGeom(syringe));
      EXPECT_EQ(body->m_nLastLineupMessage, Lineup::kMsgKilled);
      EXPECT_EQ(levelControl.types, std::vector<std::int32_t>{54});
    }
    if (body && !poisoned) {
      EXPECT_EQ(body->m_rKilledByItem, 0u);
    }
  }
}

// The syringe row of the weapons control: what the camera's view meets within 1000 gets the
// target crosshair when the syringe may be used on it, and the fire input doses it. A guard
// must be the character in front of the player, who stands behind him; the level's dose count
// must not be spent.
TEST_F(StrangleSyringeTest, TheFireInputDosesTheGuardTheViewMeets) {
  StrangleVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZMat3 rotation;
  ZVec3 at;
  player->GetBaseGeom()->GetWorldTransform(rotation, at);
  // Behind him at head height, looking his way (his forward is -row 0; a camera's is row 0).
  ZMat3 view = rotation;
  ZVec3::Scale(view.row0, -1.0f);
  ZVec3::Scale(view.row2, -1.0f);
  ZVec3 eye = at;
  ZVec3::AddScaledTo(eye, rotation.row0, 150.0f);
  eye.y = 60.0f;
  ZWQ3Camera* camera = MakeGameCamera("SyringeView", view, eye);
  ASSERT_NE(camera, nullptr);
  player->m_pCamera = camera;
  const struct {
    const char* what;
    bool inFront, facingHim, fire;
    std::int32_t doses;
    std::int32_t crosshair;
    bool doses_him;
  } kCases[] = {
      {"behind him, fire held", true, false, true, 999, ZWQ3WeaponsControl::kCrosshairTarget, true},
      {"behind him, no fire", true, false, false, 999, ZWQ3WeaponsControl::kCrosshairTarget, false},
      {"not the one in front", false, false, true, 999, ZWQ3WeaponsControl::kCrosshairFree, false},
      {"he faces the player", true, true, true, 999, ZWQ3WeaponsControl::kCrosshairFree, false},
      {"no doses left", true, false, true, 0, ZWQ3WeaponsControl::kCrosshairNone, false},
  };
  int index = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ZItemWeapon* syringe = Weapon(51, player);
    ZWQ3Actor* guard = MakeGuard(player, ("Dosed" + std::to_string(index++)).c_str(), 60.0f, !c.facingHim);
    ASSERT_TRUE(syringe && guard);
    // Solid to the view's line filter.
    guard->GetBaseGeom()->m_Flags |= 0x10002u;
    level->AddRecordBox(guard->GetBaseGeom(), ZVec3{20.0f, 90.0f, 20.0f});
    ASSERT_TRUE(level->Build());
    player->m_rActorInFront = c.inFront ? GetRefFromGeom(guard) : 0;
    levelControl.doseCount = c.doses;
    player->m_nCrosshair = ZWQ3WeaponsControl::kCrosshairNone;
    player->m_nFireFlags = c.fire ? ZWQ3InputControl::kFire : 0;
    player->ReadButtons();
    player->UseByItemType(syringe, 51);
    EXPECT_EQ(player->m_nCrosshair, c.crosshair);
    EXPECT_EQ(player->GetActionQueue()->HasQueuedAction(ZVelmorActionSyringe::kActionId), c.doses_him);
    EXPECT_EQ(player->m_rStrangleVictim, c.doses_him ? GetRefFromGeom(guard) : 0u);
    player->CancelQueuedActions();
    level->RemoveRecordBox(guard->GetBaseGeom());
    ZGEOM::DeleteGeom(guard);
  }
  levelControl.doseCount = 999;
}

// Which doses a drink or food may take: only where nothing stronger went in before.
TEST_F(StrangleSyringeTest, ADrinkTakesADoseOnlyWhereNothingStrongerWentIn) {
  ZWQ3Item* drink = Item(46, nullptr);
  ASSERT_NE(drink, nullptr);
  const struct {
    std::int32_t type;
    std::uint32_t additives;  // 0x1 poisoned, 0x2 sedated, 0x8 aphrodisiac
    bool takes;
  } kCases[] = {
      {51, 0x0, true},  {51, 0x2, false}, {51, 0x1, false},  {54, 0x2, true},   {54, 0x1, false},
      {52, 0x1, true},  {52, 0xB, true},  {115, 0x0, true},  {115, 0x8, false}, {115, 0x2, false},
      {115, 0x1, false}, {53, 0x0, false}, {312, 0x0, false},
  };
  for (const auto& c : kCases) {
    drink->m_AdditiveFlags = c.additives;
    EXPECT_EQ(ZWQ3WeaponsControl::MayTakeDose(*drink, c.type), c.takes) << c.type << " on " << c.additives;
  }
}

// A syringe cleared from the queue before it began (his death clears the queue) takes off the
// marks its constructor set: he no longer counts as injecting and the victim is let go. An
// action that did begin is ended as before.
TEST_F(StrangleSyringeTest, ASyringeClearedBeforeItBeganLeavesNoMark) {
  StrangleVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  for (const bool begun : {false, true}) {
    SCOPED_TRACE(begun ? "begun" : "waiting");
    ZWQ3Item* syringe = Item(51, player);
    ZWQ3Actor* guard = MakeGuard(player, begun ? "BegunPatient" : "WaitingPatient");
    ASSERT_TRUE(syringe && guard);
    player->StartStrangleOrInject(syringe, guard);
    if (begun) {
      Frame(player);
      ASSERT_NE(dynamic_cast<ZVelmorActionSyringe*>(Current(player)), nullptr);
    } else {
      ASSERT_EQ(Current(player), nullptr);
      ASSERT_EQ(player->GetActionQueue()->GetQueuedCount(), 1);
    }
    EXPECT_TRUE(player->IsInjecting());
    EXPECT_EQ(player->m_rStrangleVictim, GetRefFromGeom(guard));
    player->CancelQueuedActions();
    EXPECT_EQ(player->GetActionQueue()->GetQueuedCount(), 0);
    EXPECT_FALSE(player->IsInjecting());
    EXPECT_EQ(player->m_rStrangleVictim, 0u);
    PlayOut(player);
  }
}

}  // namespace stranglesyringetest
}  // namespace vq::test
