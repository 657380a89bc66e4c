// The player's close-combat blow: the sweep's closed-form distances, each weapon's hit segment
// and hit frame, the factory's blows, who is a valid victim, and the states of a blow as the
// input is held and released: a miss, a strike that lands at its hit frame, a strike whose
// victim is gone when it lands, a lined-up kill, and a refusing level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/CloseCombatTestPlayer.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/background/inventory/CInventory.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3actions/closecombat/ZMeleeSweep.h"
#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorActionChargeHit.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementKillTargetAnimLineup.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace chargehittest {

constexpr float kFrame = 1.0f / 25.0f;
constexpr std::int32_t kKnife = 0x10000010;
constexpr std::int32_t kHedgeCutter = 0x10000011;
constexpr std::int32_t kHammer = 0x10000029;

// Segment-segment distances against hand-worked answers: crossing, skew, parallel and
// overlapping, end points nearest, and segments that are points.
TEST(MeleeSweepTest, ClosestSegmentSegment) {
  const struct {
    const char* what;
    ZVec3 p0, p1, q0, q1;
    float distance, s, t;
  } kCases[] = {
      {"crossing", {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, 0.0f, 0.5f, 0.5f},
      {"skew", {-1, 0, 0}, {1, 0, 0}, {0, -1, 3}, {0, 1, 3}, 3.0f, 0.5f, 0.5f},
      {"beyond the ends", {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {3, 4, 0}, 2.0f, 1.0f, 0.0f},
      {"t clamped", {0, 0, 0}, {4, 0, 0}, {2, 2, 0}, {2, 5, 0}, 2.0f, 0.5f, 0.0f},
      {"parallel apart", {0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {1, 2, 0}, 2.0f, 0.0f, 0.0f},
      {"point to segment", {1, 1, 0}, {1, 1, 0}, {0, 0, 0}, {2, 0, 0}, 1.0f, 0.0f, 0.5f},
      {"segment to point", {0, 0, 0}, {0, 4, 0}, {3, 1, 0}, {3, 1, 0}, 3.0f, 0.25f, 0.0f},
      {"two points", {0, 0, 0}, {0, 0, 0}, {0, 0, 2}, {0, 0, 2}, 2.0f, 0.0f, 0.0f},
  };
  for (const auto& c : kCases) {
    const SegmentClosest r = ClosestSegmentSegment(c.p0, c.p1, c.q0, c.q1);
    EXPECT_NEAR(std::sqrt(r.distanceSq), c.distance, 1e-5f) << c.what;
    EXPECT_NEAR(r.s, c.s, 1e-5f) << c.what;
    EXPECT_NEAR(r.t, c.t, 1e-5f) << c.what;
  }
}

// A chain of bones: the segment meets the bone it passes within the radius at the smallest
// fraction; bone 0 and a parent outside the skeleton make no bone; only fractions below `best`
// count; a radius just short of the distance meets nothing.
TEST(MeleeSweepTest, SweepThroughBonesTakesTheFirstBoneWithinTheRadius) {
  // Joints: 0 origin; 1 (0,100,0) from 0; 2 (0,150,0) from 1; 3 (30,150,0) from 2 (an arm);
  // 4 far away with a parent out of range.
  const ZVec3 joints[] = {{0, 0, 0}, {0, 100, 0}, {0, 150, 0}, {30, 150, 0}, {0, 300, 0}};
  const std::uint8_t parents[] = {255, 0, 1, 2, 200};
  const struct {
    const char* what;
    ZVec3 start, end;
    float radius, best;
    int bone;
    float fraction;
  } kCases[] = {
      {"across the spine at 120", {-100, 120, -5}, {100, 120, -5}, 10, 2, 2, 0.5f},
      {"across the arm first", {20, 200, 0}, {20, 0, 0}, 10, 2, 3, 0.25f},
      {"upward: the spine's foot first", {-5, 0, 0}, {-5, 200, 0}, 10, 2, 1, 0.0f},
      {"just out of reach", {-100, 120, -10.5f}, {100, 120, -10.5f}, 10, 2, -1, 1.0f},
      {"behind the best", {-100, 120, -5}, {100, 120, -5}, 10, 0.4f, -1, 1.0f},
      {"the parentless bone is none", {-100, 300, 0}, {100, 300, 0}, 10, 2, -1, 1.0f},
  };
  for (const auto& c : kCases) {
    MeleeBoneHit hit;
    const bool met = SweepSegmentThroughBones(c.start, c.end, c.radius, joints, parents, 5, c.best, hit);
    EXPECT_EQ(met, c.bone >= 0) << c.what;
    EXPECT_EQ(hit.bone, c.bone) << c.what;
    EXPECT_NEAR(hit.fraction, c.fraction, 1e-4f) << c.what;
  }
}

// A level control that may refuse blows and counts kills.
class CountingLevelControl final : public ZWQ3LevelControl {
 public:
  bool AllowCloseCombatHit(ZGEOM*, ZGEOM*) override { return allow; }
  void CountKill(ZGEOM*) override { ++kills; }
  void CountKnockOut(ZGEOM*) override { ++knockOuts; }
  bool allow = true;
  int kills = 0;
  int knockOuts = 0;
};

struct TestAnimation {
  const char* name;
  int frames;
  std::vector<ZAnimResourceDesc::Event> events;
};

class ChargeHitTest : public PlayerTestScene {
 protected:
  ChargeHitTest() {
    m_pPrevious = g_pGameData;
    g_pGameData = &gameData;
    gameData.m_pLevelControl = &levelControl;
  }
  ~ChargeHitTest() override { g_pGameData = m_pPrevious; }

  CloseCombatVelmor3* MakePlayer() {
    const std::vector<TestAnimation> animations = {
        {"/CloseCombat/UB_TightenKnife", 20, {}},
        {"/CloseCombat/Stab_01", 30, {}},
        {"/CloseCombat/Stab_02", 30, {}},
        {"/CloseCombat/UB_Tighten_Hammer", 20, {}},
        {"/CloseCombat/Swing_Hammer", 30, {}},
        {"/CloseCombat/UB_Tighten_HedgeCutter", 20, {}},
        {"/CloseCombat/Stab_HedgeCutter", 30, {}},
        {"/CloseCombat/UB_Miss_HedgeCutter", 30, {}},
        {"/Die/Knife_01", 30, {{10, 9, 0, ""}}},
        {"/Die/Knife_02", 30, {{10, 9, 0, ""}}},
        {"/Die/Knife_03", 30, {{10, 9, 0, ""}}},
    };
    std::vector<ZAnimResourceDesc::Animation> set;
    for (const auto& animation : animations) {
      set.push_back(Plain(animation.name, animation.frames));
      set.back().events = animation.events;
    }
    LoadAnimations(SetOf("Sets\\Hero", set));
    PlayerSetup setup;
    setup.animationSet = "Sets\\Hero";
    setup.classConstant = kCloseCombatVelmorConstant;
    return static_cast<CloseCombatVelmor3*>(MakePlayerOf(setup));
  }
  // A guard `z` units along the player's facing (he faces -z), facing `away` from the player
  // (the player stands behind him) or toward him.
  ZWQ3Actor* MakeGuard(const char* name, float z, bool away) {
    ZGEOM* geom = MakeGeomOf(ZWQ3Actor::kClassConstant, name);
    ZGROUP* group = MakeGroup((std::string(name) + "Group").c_str(), root);
    EXPECT_TRUE(geom && group->AddChild(geom->GetBaseGeom(), 0));
    ZMat3 rotation;
    ZMat3::SetIdentity(rotation);
    if (!away) {
      rotation.row0 = ZVec3{-1.0f, 0.0f, 0.0f};
      rotation.row2 = ZVec3{0.0f, 0.0f, -1.0f};
    }
    group->GetBaseGeom()->SetMatrixAndPosition(rotation, ZVec3{0.0f, 0.0f, -z});
    auto* guard = static_cast<ZWQ3Actor*>(geom);
    guard->SetActorState(ZActor::kStateAlive);
    return guard;
  }
  void Frame(ZVelmor3* player) { PlayerTestScene::Frame(player, kFrame); }
  void Hold(ZVelmor3* player, bool held) {
    if (held)
      player->m_nButtons |= ZWQ3WeaponsControl::kFireHeld;
    else
      player->m_nButtons &= std::uint8_t(~ZWQ3WeaponsControl::kFireHeld);
  }
  // The running blow, or null.
  ZVelmorActionCloseCombatHit* Blow(CloseCombatVelmor3* player) {
    return player->GetCurrentActionId() != 0 ? dynamic_cast<ZVelmorActionCloseCombatHit*>(player->last) : nullptr;
  }

  ZWQ3GameData gameData;
  CountingLevelControl levelControl;

 private:
  ZGameData* m_pPrevious = nullptr;
};

// Every charge-hit id makes its weapon's class from the factory, with its table's segment and
// radius; the knife's follow the stab toggle and (first person and crouched) the short stab,
// the pitchfork's the view. Posture moves the segment: crouched 65 down, stance bit 2 40 along z.
TEST_F(ChargeHitTest, SegmentsByWeaponViewAndPosture) {
  CloseCombatVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  const struct {
    std::int32_t id;
    const char* className;
    int toggle;
    bool firstPerson;
    std::int32_t stance;
    ZVec3 start, end;
    float radius;
  } kCases[] = {
      {kKnife, "ZVelmorActionChargeHitKnife", 0, false, 0, {43, 112, -48}, {-56, 157, -59}, 40},
      {kKnife, "ZVelmorActionChargeHitKnife", 1, false, 0, {-64, 81, 0}, {35, 164, -64}, 40},
      {kKnife, "ZVelmorActionChargeHitKnife", 1, true, ZVelmor3::kStanceCrouch, {0, 40, -10}, {0, 35, -80}, 50},
      {kHedgeCutter, "ZVelmorActionChargeHitHedgeCutter", 0, false, 0, {0, 135, -10}, {0, 135, -100}, 10},
      {0x10000015, "ZVelmorActionChargeHitPickAxe", 0, false, 0x4, {-65, 135, 40}, {40, 100, -60}, 40},
      {0x10000016, "ZVelmorActionChargeHitFireExtinguisher", 0, false, 0, {60, 110, -20}, {-30, 140, -135}, 40},
      {0x10000017, "ZVelmorActionChargeHitBaseballBat", 0, false, 0, {-100, 135, 20}, {40, 110, -150}, 40},
      {0x10000018, "ZVelmorActionChargeHitPitchfork", 0, false, 0, {-45, 90, -75}, {0, 120, -195}, 15},
      {0x10000018, "ZVelmorActionChargeHitPitchfork", 0, true, 0, {-10, 110, -50}, {10, 120, -130}, 10},
      {0x1000002B, "ZVelmorActionChargeHitStungun", 0, false, ZVelmor3::kStanceCrouch, {-35, 5, 0}, {5, 45, -130}, 15},
      {kHammer, "ZVelmorActionChargeHitHammer", 0, false, 0, {-45, 135, 40}, {14, 130, -100}, 40},
      {0x1000002F, "ZVelmorActionChargeHitScrewdriver", 0, false, 0, {-45, 135, 20}, {-5, 110, -130}, 40},
      {0x10000040, "ZVelmorActionChargeHitShovel", 0, false, 0, {-90, 125, -20}, {30, 130, -140}, 40},
      {0x10000045, "ZVelmorActionChargeHitCaneSword", 0, false, 0, {-90, 125, -20}, {30, 130, -140}, 40},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.className) + " toggle " + std::to_string(c.toggle) + (c.firstPerson ? " 1P" : ""));
    player->m_iKnifeStabToggle = c.toggle;
    player->firstPerson = c.firstPerson;
    player->m_nStanceFlags = c.stance;
    ZLnkAction* action = player->CreateAction(c.id);
    auto* hit = dynamic_cast<ZVelmorActionCloseCombatHit*>(action);
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->GetName(), c.className);
    EXPECT_EQ(hit->GetActionId(), c.id);
    ZVec3 start, end;
    float radius = 0.0f;
    hit->GetHitSegment(start, end, radius);
    hit->AdjustSegmentForPosture(start, end);
    EXPECT_TRUE(ZVec3::Equals(start, c.start)) << start.x << " " << start.y << " " << start.z;
    EXPECT_TRUE(ZVec3::Equals(end, c.end)) << end.x << " " << end.y << " " << end.z;
    EXPECT_EQ(radius, c.radius);
    delete action;
  }
  player->m_nStanceFlags = 0;
}

// The hit frame from the fraction at which the blow met: most weapons f x 10 + 3 (3 at the
// segment's start), the knife f x 9 + 3 after a toggle to 1, the fire extinguisher f x 5 + 11,
// the bat f x 4 + 6, the shovel and the cane sword f x 4 + 8.
TEST_F(ChargeHitTest, HitFrameFollowsTheFraction) {
  CloseCombatVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  const struct {
    std::int32_t id;
    int toggle;
    float atStart, atHalf, atEnd;
  } kCases[] = {
      {kKnife, 0, 3, 8, 13},         {kKnife, 1, 3, 7.5f, 12},      {kHedgeCutter, 0, 3, 8, 13},
      {0x10000015, 0, 3, 8, 13},     {0x10000016, 0, 11, 13.5f, 16}, {0x10000017, 0, 6, 8, 10},
      {0x10000018, 0, 3, 8, 13},     {0x1000002B, 0, 3, 8, 13},     {kHammer, 0, 3, 8, 13},
      {0x1000002F, 0, 3, 8, 13},     {0x10000040, 0, 8, 10, 12},    {0x10000045, 0, 8, 10, 12},
  };
  for (const auto& c : kCases) {
    player->m_iKnifeStabToggle = c.toggle;
    ZLnkAction* action = player->CreateAction(c.id);
    auto* hit = dynamic_cast<ZVelmorActionCloseCombatHit*>(action);
    ASSERT_NE(hit, nullptr);
    const float fractions[3] = {0.0f, 0.5f, 1.0f};
    const float frames[3] = {c.atStart, c.atHalf, c.atEnd};
    for (int i = 0; i < 3; ++i) {
      hit->SetBestFraction(fractions[i]);
      EXPECT_FLOAT_EQ(hit->GetHitFrame(), frames[i]) << hit->GetName() << " f " << fractions[i];
    }
    delete action;
  }
}

// A lined-up kill's victim stands before the player and faces his way; a seated one only for
// the knife; not within a second of the last attack; only characters of the game.
TEST_F(ChargeHitTest, ValidVictims) {
  CloseCombatVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Actor* away = MakeGuard("Away", 60.0f, true);
  ZWQ3Actor* toward = MakeGuard("Toward", 60.0f, false);
  ZWQ3Actor* seated = MakeGuard("Seated", 60.0f, true);
  seated->m_eBodyPosition = 1;
  ZLnkAction* knifeAction = player->CreateAction(kKnife);
  ZLnkAction* hammerAction = player->CreateAction(kHammer);
  auto* knife = dynamic_cast<ZVelmorActionCloseCombatHit*>(knifeAction);
  auto* hammer = dynamic_cast<ZVelmorActionCloseCombatHit*>(hammerAction);
  ASSERT_TRUE(knife && hammer);
  player->m_ttLastAttackTime = -5000;
  const struct {
    const char* what;
    ZGEOM* who;
    bool knife, hammer;
  } kCases[] = {
      {"facing away", away, true, true},
      {"facing him", toward, false, false},
      {"seated", seated, true, false},
      {"not a character of the game", player, false, false},
      {"none", nullptr, false, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(knife->IsValidTarget(c.who), c.knife) << c.what;
    EXPECT_EQ(hammer->IsValidTarget(c.who), c.hammer) << c.what;
  }
  player->m_ttLastAttackTime = SceneGameTime() - 512;
  EXPECT_FALSE(knife->IsValidTarget(away)) << "half a second after an attack";
  delete knifeAction;
  delete hammerAction;
}

// Released before any victim is in reach, the hedge cutter ends at once without a swing; the
// hammer swings its miss and ends at its last frame.
TEST_F(ChargeHitTest, ReleasedWithoutAVictimMisses) {
  CloseCombatVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  const struct {
    std::int32_t (ZVelmor3::*start)();
    bool swings;
  } kCases[] = {{&ZVelmor3::StartHedgeCutterChargeHit, false}, {&ZVelmor3::StartHammerChargeHit, true}};
  for (const auto& c : kCases) {
    player->CancelQueuedActions();
    Hold(player, true);
    (player->*c.start)();
    Frame(player);
    ZVelmorActionCloseCombatHit* blow = Blow(player);
    ASSERT_NE(blow, nullptr);
    EXPECT_EQ(blow->GetState(), ZVelmorActionCloseCombatHit::kCharging);
    Hold(player, false);
    Frame(player);
    if (!c.swings) {
      EXPECT_EQ(player->GetCurrentActionId(), 0) << "no swing: the blow ends at once";
      continue;
    }
    ASSERT_NE(Blow(player), nullptr);
    EXPECT_EQ(Blow(player)->GetState(), ZVelmorActionCloseCombatHit::kMissed);
    int frames = 0;
    while (player->GetCurrentActionId() != 0 && frames < 100) {
      Frame(player);
      ++frames;
    }
    EXPECT_GE(frames, 25) << "the miss plays to its last frame";
    EXPECT_LT(frames, 40);
  }
}

// Standing behind an unaware guard with the knife: held, the blow is charged once he is in
// reach; released, the kill lines up (state 5), the line-up plays out and the guard dies,
// counted once by the level.
TEST_F(ChargeHitTest, KnifeBehindAnUnawareGuardLinesUpTheKill) {
  CloseCombatVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Actor* guard = MakeGuard("Guard", 60.0f, true);
  player->candidate = GetRefFromGeom(guard);
  player->m_ttLastAttackTime = -5000;
  ZVelmor3::s_iKnifeKillCycle = 0;
  Hold(player, true);
  player->StartKnifeChargeHit();
  Frame(player);
  ASSERT_NE(Blow(player), nullptr);
  EXPECT_EQ(Blow(player)->GetState(), ZVelmorActionCloseCombatHit::kCharged);
  EXPECT_TRUE(Blow(player)->IsTargetInReach());
  Hold(player, false);
  Frame(player);
  ASSERT_NE(Blow(player), nullptr);
  EXPECT_EQ(Blow(player)->GetState(), ZVelmorActionCloseCombatHit::kLinedUpKill);
  auto* lineup = static_cast<ZWQ3MovementKillTargetAnimLineup*>(player->GetKillLineupMovement());
  ASSERT_NE(lineup, nullptr);
  EXPECT_TRUE(lineup->IsLineupActive());
  EXPECT_EQ(lineup->GetVictim(), GetRefFromGeom(guard));
  for (int i = 0; i < 60 && (lineup->IsLineupActive() || player->GetMovementModeId() == 20); ++i) Frame(player);
  EXPECT_FALSE(lineup->IsLineupActive());
  EXPECT_TRUE(guard->IsDead());
  EXPECT_EQ(levelControl.kills, 1);
  EXPECT_EQ(player->GetCurrentActionId(), 0) << "the blow ends with the line-up";
  EXPECT_EQ(ZVelmor3::s_iKnifeKillCycle, 1);
  ZVelmor3::s_iKnifeKillCycle = 0;
}

// The line from the player's chest to the guard's leaves both of them out: a guard who is solid
// to the level's queries, as every character of a level is, is in reach with nothing between;
// a wall or another solid guard between them blocks the blow.
TEST_F(ChargeHitTest, OnlySomethingBetweenBlocksTheLineToTheTarget) {
  CloseCombatVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  player->m_ttLastAttackTime = -5000;
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  // Solid as a level's character: its category bits and a high flag bit besides.
  auto makeSolid = [&](ZGEOM* geom) {
    geom->GetBaseGeom()->ChangeFlags(CollisionBoxLevel::kBoxFlags | 0x10000u, 0);
    level->AddRecordBox(geom->GetBaseGeom(), ZVec3{20.0f, 120.0f, 20.0f});
  };
  enum class Between { kNothing, kWall, kGuard };
  const struct {
    const char* what;
    Between between;
    bool inReach;
  } kCases[] = {
      {"nothing between", Between::kNothing, true},
      {"a wall between", Between::kWall, false},
      {"another guard between", Between::kGuard, false},
  };
  int index = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Solid" + std::to_string(index++);
    ZWQ3Actor* guard = MakeGuard(name.c_str(), 80.0f, true);
    makeSolid(guard);
    ZBaseGeom* wall = nullptr;
    ZWQ3Actor* other = nullptr;
    if (c.between == Between::kWall)
      wall = level->AddBox(identity, ZVec3{0.0f, 100.0f, -40.0f}, ZVec3{100.0f, 40.0f, 5.0f});
    if (c.between == Between::kGuard) {
      other = MakeGuard((name + "Between").c_str(), 40.0f, true);
      makeSolid(other);
    }
    ASSERT_TRUE(level->Build());
    player->candidate = GetRefFromGeom(guard);
    Hold(player, true);
    player->StartHammerChargeHit();
    Frame(player);
    ASSERT_NE(Blow(player), nullptr);
    EXPECT_EQ(Blow(player)->IsTargetInReach(), c.inReach);
    Hold(player, false);
    player->CancelQueuedActions();
    for (int i = 0; i < 100 && player->GetCurrentActionId() != 0; ++i) Frame(player);
    level->RemoveRecordBox(guard->GetBaseGeom());
    if (wall) level->RemoveRecordBox(wall);
    if (other) {
      level->RemoveRecordBox(other->GetBaseGeom());
      ZGEOM::DeleteGeom(other);
    }
    ASSERT_TRUE(level->Build());
    ZGEOM::DeleteGeom(guard);
  }
}

// A low wall in front leaves no room for a kill: the hammer strikes the aimed guard instead.
// The damage lands at the hit frame, once; the blow ends at the animation's last frame and the
// strike bit leaves the player. A level that refuses the blow ends the action at once without
// damage. A guard gone before the hit frame is reported and nothing is delivered.
TEST_F(ChargeHitTest, StrikesLandAtTheHitFrame) {
  CloseCombatVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  player->m_ttLastAttackTime = -5000;
  AddBox(ZVec3{0.0f, 40.0f, -110.0f}, ZVec3{100.0f, 40.0f, 10.0f});  // below his chest, past the guard
  enum class Twist { kNone, kLevelRefuses, kGuardGone };
  int index = 0;
  for (Twist twist : {Twist::kNone, Twist::kLevelRefuses, Twist::kGuardGone}) {
    SCOPED_TRACE(int(twist));
    ZWQ3Actor* guard = MakeGuard(("Guard" + std::to_string(index++)).c_str(), 60.0f, true);
    player->candidate = GetRefFromGeom(guard);
    levelControl.allow = twist != Twist::kLevelRefuses;
    Hold(player, true);
    player->StartHammerChargeHit();
    Frame(player);
    ASSERT_NE(Blow(player), nullptr);
    EXPECT_TRUE(Blow(player)->IsTargetInReach());
    Hold(player, false);
    ScopedLogCapture log;
    Frame(player);
    if (twist == Twist::kLevelRefuses) {
      EXPECT_EQ(player->GetCurrentActionId(), 0);
      EXPECT_EQ(guard->m_fHealth, 100.0f);
      continue;
    }
    ASSERT_NE(Blow(player), nullptr);
    EXPECT_EQ(Blow(player)->GetState(), ZVelmorActionCloseCombatHit::kStriking) << "no room for a kill";
    EXPECT_NE(player->GetStateFlags() & ZVelmorActionCloseCombatHit::kStateStrike, 0u);
    if (twist == Twist::kGuardGone) ZGEOM::DeleteGeom(guard);
    int frames = 0;
    bool landedBeforeEnd = false;
    while (player->GetCurrentActionId() != 0 && frames < 100) {
      Frame(player);
      ++frames;
      if (twist == Twist::kNone && guard->m_fHealth < 100.0f && player->GetCurrentActionId() != 0)
        landedBeforeEnd = true;
    }
    EXPECT_EQ(player->GetCurrentActionId(), 0);
    EXPECT_EQ(player->GetStateFlags() & ZVelmorActionCloseCombatHit::kStateStrike, 0u);
    if (twist == Twist::kNone) {
      EXPECT_TRUE(landedBeforeEnd) << "the damage goes out at the hit frame, before the last";
      EXPECT_FLOAT_EQ(guard->m_fHealth, 90.0f) << "one blow of 10";
      EXPECT_GE(frames, 25);
      EXPECT_EQ(levelControl.kills, 0);
    } else {
      EXPECT_TRUE(log.Contains("lands on nobody"));
      EXPECT_LT(frames, 20) << "the blow ends when it would have landed, before its last frame";
    }
  }
}

// A blow with a bladed or blunt weapon draws blood: the guard bleeds, blood spurts where the
// weapon met him, back along the blow; and a weapon with a blood-stained variant in the level's
// weapons group gives way to it in the player's hand and inventory. A knife has no such
// variant and stays; a stun gun draws no blood but knocks him out; a variant without its model
// is not made.
TEST_F(ChargeHitTest, ABloodyBlowStainsTheWeaponAndTheVictimBleeds) {
  LinkInventory();
  scene->SetEventStage(5);  // his inventory's event runs
  CloseCombatVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  player->m_ttLastAttackTime = -5000;
  AddBox(ZVec3{0.0f, 40.0f, -110.0f}, ZVec3{100.0f, 40.0f, 10.0f});  // no room for a kill
  ZGROUP* weapons = MakeGroup("Weapons", root);
  auto usedTemplate = [&](const char* name, bool model) {
    auto* templ = static_cast<ZWQ3ItemTemplateWeapon*>(MakeGeomOf(ZWQ3ItemTemplateWeapon::kClassConstant, name));
    EXPECT_TRUE(weapons->AddChild(templ->GetBaseGeom(), 0));
    templ->GetBaseGeom()->Disable();
    templ->m_CarryKind = IH_ONEHANDED;
    if (model) MakeChild("GroundUsed", templ);
    return templ;
  };
  ZWQ3ItemTemplateWeapon* usedHammer = usedTemplate("Weapons_CC_Hammer_Used_01", true);
  usedTemplate("cc_baseballbat_used_01", false);
  levelInts["WeaponsGroup"] = std::int32_t(GetRefFromGeom(weapons));
  AnswerLevelIntsFromMap();

  const struct {
    const char* what;
    std::int32_t type;
    bool bleeds;
    const ZItemTemplate* stainedAs;  // null: the weapon stays in his hand
  } kCases[] = {
      {"a hammer", 201, true, usedHammer},
      {"a bowie knife", 40, true, nullptr},
      {"a stun gun", 47, false, nullptr},
      {"a bat whose variant lacks its model", 37, true, nullptr},
  };
  int index = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::to_string(index++);
    ZWQ3Actor* guard = MakeGuard(("Guard" + name).c_str(), 60.0f, true);
    ZItem* weapon = ItemOfTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, ("Weapon" + name).c_str());
    ASSERT_TRUE(guard && weapon && weapon->IsKindOf<ZWQ3ItemWeapon>());
    static_cast<ZWQ3ItemTemplateWeapon*>(weapon->GetTemplate())->m_lItemType = c.type;
    const ZGEOMREF weaponRef = GetRefFromGeom(weapon);
    player->AddItem(weaponRef);
    player->AttachToRightHand(weaponRef);
    player->candidate = GetRefFromGeom(guard);
    Hold(player, true);
    player->StartHammerChargeHit();
    Frame(player);
    Hold(player, false);
    for (int frames = 0; player->GetCurrentActionId() != 0 && frames < 100; ++frames) Frame(player);
    ASSERT_FLOAT_EQ(guard->m_fHealth, 90.0f) << "the blow landed";

    EXPECT_EQ(guard->GetActorState() == ZActor::kStateDown, c.type == ZWQ3Actor::kStunGunType)
        << "only the stun gun's blow knocks him out";
    EXPECT_EQ(guard->m_bBleeding, c.bleeds);
    EXPECT_EQ(guard->m_nBloodSpurts, c.bleeds ? 1 : 0);
    if (c.bleeds) {
      EXPECT_EQ(guard->m_nLastBloodKind, ZWQ3Actor::kBloodKnifeImpact);
      ZVec3 at;
      guard->GetWorldPosition(at);
      EXPECT_LT(std::hypot(guard->m_vLastBloodAt.x - at.x, guard->m_vLastBloodAt.z - at.z), 60.0f) << "on him";
      EXPECT_NEAR(ZVec3::Length(guard->m_vLastBloodDirection), 1.0f, 1e-4f);
      EXPECT_GT(guard->m_vLastBloodDirection.z, 0.0f) << "back toward the player, against the blow";
    }
    ZItem* held = player->GetRightHandItem();
    ASSERT_NE(held, nullptr);
    if (c.stainedAs) {
      EXPECT_NE(held, weapon);
      EXPECT_EQ(held->GetTemplate(), c.stainedAs);
      EXPECT_EQ(held->GetState(), IS_NORMAL);
      EXPECT_EQ(held->GetHolderRef(), GetRefFromGeom(player));
      EXPECT_TRUE(player->ContainsItem(GetRefFromGeom(held)));
      EXPECT_FALSE(player->ContainsItem(weaponRef));
      EXPECT_EQ(weapon->GetState(), IS_HIDE);
    } else {
      EXPECT_EQ(held, weapon);
      EXPECT_TRUE(player->ContainsItem(weaponRef));
    }
    player->AttachToRightHand(0);
  }
}

}  // namespace chargehittest
}  // namespace vq::test
