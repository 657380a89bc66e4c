// The kill line-up: the room test that refuses a plain line-up by a wall, what each kill type
// and lethality leave of the victim and the level's counts, a victim that dies of something
// else meanwhile, and a player who cannot reach his place.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/groups/ZGROUP.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementKillTargetAnimLineup.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace killlineuptest {

using Lineup = ZWQ3MovementKillTargetAnimLineup;

class LineupLevelControl final : public ZWQ3LevelControl {
 public:
  void CountKill(ZGEOM*) override { ++kills; }
  void CountKnockOut(ZGEOM*) override { ++knockOuts; }
  int kills = 0;
  int knockOuts = 0;
};

class KillLineupTest : public PlayerTestScene {
 protected:
  KillLineupTest() {
    m_pPrevious = g_pGameData;
    g_pGameData = &gameData;
    gameData.m_pLevelControl = &levelControl;
  }
  ~KillLineupTest() override { g_pGameData = m_pPrevious; }

  ZVelmor3* MakePlayer() {
    LoadSet({"/Die/Knife_01"});
    PlayerSetup setup;
    setup.animationSet = "Sets\\Hero";
    return MakePlayerOf(setup);
  }
  ZWQ3Actor* MakeVictim(const char* name, const ZVec3& at = ZVec3{0.0f, 0.0f, -60.0f}) {
    ZWQ3Actor* victim = MakeActorInGroup(name, at);
    if (victim) victim->SetActorState(ZActor::kStateAlive);
    return victim;
  }
  static Lineup* LineupOf(ZVelmor3* player) { return static_cast<Lineup*>(player->GetKillLineupMovement()); }
  // Frames until the line-up has ended and its mode was left (at most `limit`).
  int PlayOut(ZVelmor3* player, int limit = 80) {
    int frames = 0;
    while ((LineupOf(player)->IsLineupActive() || player->GetMovementModeId() == Lineup::kMovementId) &&
           frames < limit) {
      Frame(player, 1.0f / 25.0f);
      ++frames;
    }
    return frames;
  }

  ZWQ3GameData gameData;
  LineupLevelControl levelControl;

 private:
  ZGameData* m_pPrevious = nullptr;
};

// A wall just behind the victim (where his body would fall) refuses a plain line-up and starts
// nothing; a line-up of another kill type does not ask for room.
TEST_F(KillLineupTest, APlainLineupNeedsRoomAroundTheVictim) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Actor* victim = MakeVictim("Guard");
  Lineup* lineup = LineupOf(player);
  ASSERT_NE(lineup, nullptr);
  const Animation::Header* anim = player->GetAnimationByName("/Die/Knife_01");
  ASSERT_NE(anim, nullptr);
  AddBox(ZVec3{0.0f, 90.0f, -30.0f}, ZVec3{100.0f, 100.0f, 5.0f});
  ScopedLogCapture log;
  EXPECT_FALSE(lineup->StartLineup(nullptr, victim, anim, nullptr, Lineup::kKillPlain));
  EXPECT_FALSE(lineup->IsLineupActive());
  EXPECT_TRUE(log.Contains("no room"));
  Frame(player, 1.0f / 25.0f);
  EXPECT_NE(player->GetMovementModeId(), Lineup::kMovementId);
  EXPECT_EQ(victim->m_nLastLineupMessage, 0u) << "the victim heard nothing";

  EXPECT_TRUE(lineup->StartLineup(nullptr, victim, anim, nullptr, 7));
  EXPECT_TRUE(lineup->IsLineupActive());
  PlayOut(player);
  level->Clear();
  AddBox(ZVec3{0.0f, -500.0f, 0.0f}, ZVec3{1.0f, 1.0f, 1.0f});
  ZWQ3Actor* other = MakeVictim("Other");
  EXPECT_TRUE(lineup->StartLineup(nullptr, other, anim, nullptr, Lineup::kKillPlain)) << "without the wall";
}

// The room test runs through the victim's own body and leaves it (and the player) out: a victim
// solid to the level's queries, as a level's characters are, still has room with nothing about
// him; another solid character just behind him leaves none.
TEST_F(KillLineupTest, TheVictimsOwnBodyLeavesHimRoom) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  Lineup* lineup = LineupOf(player);
  ASSERT_NE(lineup, nullptr);
  const Animation::Header* anim = player->GetAnimationByName("/Die/Knife_01");
  ASSERT_NE(anim, nullptr);
  // Solid as a level's character: its category bits and a high flag bit besides.
  auto makeSolid = [&](ZGEOM* geom) {
    geom->GetBaseGeom()->ChangeFlags(CollisionBoxLevel::kBoxFlags | 0x10000u, 0);
    level->AddRecordBox(geom->GetBaseGeom(), ZVec3{20.0f, 120.0f, 20.0f});
    EXPECT_TRUE(level->Build());
  };
  ZWQ3Actor* victim = MakeVictim("Guard");
  ASSERT_NE(victim, nullptr);
  makeSolid(victim);
  EXPECT_TRUE(lineup->StartLineup(nullptr, victim, anim, nullptr, Lineup::kKillPlain)) << "nothing about him";
  PlayOut(player);

  ZWQ3Actor* next = MakeVictim("Next");
  ZWQ3Actor* behind = MakeVictim("Behind", ZVec3{0.0f, 0.0f, -20.0f});
  ASSERT_TRUE(next && behind);
  makeSolid(next);
  makeSolid(behind);
  ScopedLogCapture log;
  EXPECT_FALSE(lineup->StartLineup(nullptr, next, anim, nullptr, Lineup::kKillPlain)) << "a guard behind him";
  EXPECT_TRUE(log.Contains("no room"));
}

// Kill types and lethality: the victim is taken (message 2344), then killed and counted as a
// kill, or knocked out and counted as a knock-out; the player's in-a-kill bit comes and goes.
TEST_F(KillLineupTest, KillTypesEndInDeathOrKnockOut) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  const Animation::Header* anim = player->GetAnimationByName("/Die/Knife_01");
  const struct {
    std::int32_t killType;
    bool lethal;
    std::int8_t state;
    int kills, knockOuts;
  } kCases[] = {
      {Lineup::kKillPlain, true, ZActor::kStateDead, 1, 0},
      {Lineup::kKillPlain, false, ZActor::kStateDown, 0, 1},
      {Lineup::kKillSpecialPose, true, ZActor::kStateDead, 1, 0},
      {7, true, ZActor::kStateDead, 1, 0},
      {5, false, ZActor::kStateDown, 0, 1},
  };
  int index = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE("type " + std::to_string(c.killType) + (c.lethal ? " lethal" : " not lethal"));
    levelControl.kills = levelControl.knockOuts = 0;
    ZWQ3Actor* victim = MakeVictim(("Victim" + std::to_string(index++)).c_str());
    Lineup* lineup = LineupOf(player);
    lineup->m_bLethal = c.lethal;
    lineup->SetTargetOffset(ZVec3{0.0f, 0.0f, 60.0f});
    ASSERT_TRUE(lineup->StartLineup(nullptr, victim, anim, nullptr, c.killType));
    Frame(player, 1.0f / 25.0f);
    EXPECT_EQ(player->GetMovementModeId(), Lineup::kMovementId);
    EXPECT_NE(player->GetStateFlags() & 0x20000u, 0u);
    EXPECT_EQ(victim->m_nLastLineupMessage, Lineup::kMsgHeld);
    PlayOut(player);
    EXPECT_FALSE(lineup->IsLineupActive());
    EXPECT_EQ(victim->GetActorState(), c.state);
    EXPECT_EQ(levelControl.kills, c.kills);
    EXPECT_EQ(levelControl.knockOuts, c.knockOuts);
    EXPECT_EQ(player->GetStateFlags() & 0x20000u, 0u);
    lineup->m_bLethal = true;
  }
}

// Blood asked for by the kill comes at the animation's blood frame (5 without events; the
// line-up's first frame is spent entering it, so the tick after): a weapon
// held in the knife's style splatters the victim's bone once, a strength-3 splatter again 25
// and 50 frames later; any other weapon is stained instead (its used variant is looked for in
// the level's weapons group); without blood asked for, nothing. The line-up's end clears it.
TEST_F(KillLineupTest, BloodComesAtTheBloodFrame) {
  LoadAnimations(SetOf("Sets\\Hero", {Plain("/Die/Knife_01", 61)}));
  PlayerSetup setup;
  setup.animationSet = "Sets\\Hero";
  ZVelmor3* player = MakePlayerOf(setup);
  ASSERT_NE(player, nullptr);
  const Animation::Header* anim = player->GetAnimationByName("/Die/Knife_01");
  ASSERT_NE(anim, nullptr);
  const struct {
    const char* what;
    std::int32_t holdClass, itemType, bone, strength;
    bool pending;
    std::vector<int> splatterTicks;
    bool stained;
  } kCases[] = {
      {"a knife, strength 2", 3, 40, 7, 2, true, {6}, false},
      {"a knife, strength 3", 3, 40, 3, 3, true, {6, 31, 56}, false},
      {"a hammer", 0, 201, 7, 3, true, {}, true},
      {"a knife, no blood asked", 3, 40, 7, 2, false, {}, false},
  };
  int index = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::to_string(index++);
    ZWQ3Actor* victim = MakeVictim(("Bled" + name).c_str());
    ZItem* weapon = ItemOfTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, ("Blade" + name).c_str());
    ASSERT_TRUE(victim && weapon);
    auto* templ = static_cast<ZWQ3ItemTemplateWeapon*>(weapon->GetTemplate());
    templ->m_lHoldClass = c.holdClass;
    templ->m_lItemType = c.itemType;
    player->TakeInRightHand(weapon, true);
    Lineup* lineup = LineupOf(player);
    lineup->SetTargetOffset(ZVec3{0.0f, 0.0f, 60.0f});
    if (c.pending) lineup->SetBloodPending(c.bone, c.strength);
    ScopedLogCapture log;
    ASSERT_TRUE(lineup->StartLineup(weapon, victim, anim, nullptr, Lineup::kKillPlain));
    std::vector<int> ticks;
    for (int tick = 1; tick <= 80 && (lineup->IsLineupActive() || player->GetMovementModeId() == Lineup::kMovementId);
         ++tick) {
      const int before = victim->m_nBloodSplatters;
      Frame(player, 1.0f / 25.0f);
      if (victim->m_nBloodSplatters != before) ticks.push_back(tick);
    }
    ASSERT_EQ(ticks.size(), c.splatterTicks.size());
    for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.splatterTicks[i], 1) << i;
    if (!ticks.empty()) {
      EXPECT_EQ(victim->m_nLastSplatterBone, c.bone);
      EXPECT_EQ(victim->m_nLastSplatterStrength, c.strength);
    }
    EXPECT_EQ(log.Contains("WeaponsGroup"), c.stained) << "the used variant looked for";
    player->AttachToRightHand(0);
  }
}

// A victim who dies of something else during the line-up ends it at once: nothing more is done
// to him and no kill is counted.
TEST_F(KillLineupTest, AVictimDeadOfAnotherCauseEndsItUncounted) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Actor* victim = MakeVictim("Guard");
  Lineup* lineup = LineupOf(player);
  const Animation::Header* anim = player->GetAnimationByName("/Die/Knife_01");
  ASSERT_TRUE(lineup->StartLineup(nullptr, victim, anim, nullptr, Lineup::kKillPlain));
  Frame(player, 1.0f / 25.0f);
  ASSERT_TRUE(lineup->IsLineupActive());
  victim->SetActorState(ZActor::kStateDead);
  victim->m_fHealth = 55.0f;
  EXPECT_LE(PlayOut(player), 3);
  EXPECT_FALSE(lineup->IsLineupActive());
  EXPECT_EQ(levelControl.kills, 0);
  EXPECT_EQ(victim->m_fHealth, 55.0f) << "no second death";
}

// A player held more than 30 units from his place who gets no closer ends a line-up that may
// abort: the victim is told he is let go (2353) and lives; nothing is counted.
TEST_F(KillLineupTest, AnUnreachablePlaceAbortsAndLetsTheVictimGo) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Actor* victim = MakeVictim("Guard", ZVec3{0.0f, 0.0f, -200.0f});
  Lineup* lineup = LineupOf(player);
  const Animation::Header* anim = player->GetAnimationByName("/Die/Knife_01");
  lineup->m_bMayAbort = true;
  lineup->SetTargetOffset(ZVec3{0.0f, 0.0f, 60.0f});
  ASSERT_TRUE(lineup->StartLineup(nullptr, victim, anim, nullptr, 7));
  ZMat3 rotation, newRotation;
  ZMat3::SetIdentity(rotation);
  const ZVec3 stuck{0.0f, 0.0f, 0.0f};  // 140 units from his place, and he does not move
  ZVec3 newPosition, velocity;
  lineup->Move(rotation, stuck, newRotation, newPosition, velocity);
  EXPECT_TRUE(lineup->IsLineupActive()) << "the first step only measures";
  lineup->Move(rotation, stuck, newRotation, newPosition, velocity);
  EXPECT_FALSE(lineup->IsLineupActive());
  EXPECT_EQ(victim->m_nLastLineupMessage, Lineup::kMsgReleased);
  lineup->Leave();
  EXPECT_TRUE(victim->IsAlive());
  EXPECT_EQ(levelControl.kills + levelControl.knockOuts, 0);
  lineup->m_bMayAbort = false;
}

// A victim standing across the player's way turns to face it in the first half of the window
// when the line-up aligns him, and stays as he is when it does not.
TEST_F(KillLineupTest, AnAlignedVictimTurnsToThePlayersWay) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  const Animation::Header* anim = player->GetAnimationByName("/Die/Knife_01");
  int index = 0;
  for (bool align : {true, false}) {
    SCOPED_TRACE(align ? "aligning" : "not aligning");
    ZWQ3Actor* victim = MakeVictim(("Across" + std::to_string(index++)).c_str());
    ZMat3 across;
    ZMat3::SetIdentity(across);
    const ZMat3 facing = across;
    across.row0 = facing.row2;
    across.row2 = ZVec3{-facing.row0.x, -facing.row0.y, -facing.row0.z};
    victim->GetBaseGeom()->SetWorldTransform(across, ZVec3{0.0f, 0.0f, -60.0f});
    Lineup* lineup = LineupOf(player);
    lineup->m_bAlign = align;
    ASSERT_TRUE(lineup->StartLineup(nullptr, victim, anim, nullptr, 7));
    for (int i = 0; i < 3; ++i) Frame(player, 1.0f / 25.0f);
    ZMat3 rotation, own;
    ZVec3 position, ownPosition;
    victim->GetBaseGeom()->GetWorldTransform(rotation, position);
    player->GetBaseGeom()->GetWorldTransform(own, ownPosition);
    const float agreement = ZVec3::Dot(rotation.row2, own.row2);
    if (align)
      EXPECT_GT(agreement, 0.5f) << "a quarter of the way each frame";
    else
      EXPECT_LT(agreement, 0.01f);
    PlayOut(player);
    lineup->m_bAlign = false;
  }
}

}  // namespace killlineuptest
}  // namespace vq::test
