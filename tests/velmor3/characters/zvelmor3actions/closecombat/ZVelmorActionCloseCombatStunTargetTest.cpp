// Stunning a character face to face: the line-up runs the action and knocks him out, he is left
// in his stunned ambient animation and remembered as the last target (not the bar fighters of
// mission 8), and the stuns refused at their start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorActionCloseCombatStunTarget.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementKillTargetAnimLineup.h"
#include "velmor3/levelcontrol/ZProfileData.h"

namespace vq::test {
namespace stuntargettest {

using Stun = ZVelmorActionCloseCombatStunTarget;
constexpr float kStunTick = 1.0f / 25.0f;

class StunTargetTest : public PlayerTestScene {
 protected:
  StunTargetTest() {
    m_nMission = ZProfileData::GetCurrentMission();
    LoadAnimations(SetOf("Sets\\Hero", {Plain("/CloseCombat/Pacify_Front_01", 20)}));
    PlayerSetup setup;
    setup.animationSet = "Sets\\Hero";
    player = MakePlayerOf(setup);
  }
  ~StunTargetTest() override { ZProfileData::SetCurrentMission(m_nMission); }

  // A guard at (0, 0, -70) in the group `group`.
  ZWQ3Actor* Guard(const char* name, const char* group) {
    ZGEOM* geom = MakeGeomOf(ZWQ3Actor::kClassConstant, name);
    ZGROUP* parent = MakeGroup(group, root);
    EXPECT_TRUE(geom && parent->AddChild(geom->GetBaseGeom(), 0));
    parent->GetBaseGeom()->SetPosition(ZVec3{0.0f, 0.0f, -70.0f});
    auto* guard = static_cast<ZWQ3Actor*>(geom);
    guard->SetActorState(ZActor::kStateAlive);
    return guard;
  }
  void StunWith(ZGEOMREF victim, bool withAnimation) {
    ZVelmor3::ActionStart start;
    start.id = Stun::kActionId;
    start.anims[0] = withAnimation ? player->GetAnimationByName("/CloseCombat/Pacify_Front_01") : nullptr;
    start.geoms[0] = victim;
    EXPECT_TRUE(player->StartGameAction(start));
    Frame(player, kStunTick);
  }
  bool Stunning() const { return player->IsActionActive(Stun::kActionId); }

  ZVelmor3* player = nullptr;

 private:
  int m_nMission = 0;
};

// The stun runs with the line-up and ends with it: the guard is knocked out and hears his
// ambient animation; he is the player's last target unless he is mission 8's bar fighter.
TEST_F(StunTargetTest, TheLineupKnocksHimOutAndHeIsRemembered) {
  ASSERT_NE(player, nullptr);
  const struct {
    const char* what;
    int mission;
    const char* group;
    bool remembered;
  } kCases[] = {
      {"a guard", 3, "GuardGroup", true},
      {"a guard in mission 8", 8, "DoorGuard", true},
      {"mission 8's bar fighter", 8, "The_BarFighter_2", false},
      {"a bar fighter elsewhere", 5, "BarFighter", true},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ZProfileData::SetCurrentMission(c.mission);
    player->m_rLastCloseCombatTarget = 0;
    const std::string name = "Guard" + std::to_string(++n);
    ZWQ3Actor* guard = Guard(name.c_str(), (std::string(c.group) + std::to_string(n)).c_str());
    ASSERT_NE(guard, nullptr);
    StunWith(GetRefFromGeom(guard), true);
    ASSERT_TRUE(Stunning());
    EXPECT_EQ(player->m_rLastCloseCombatTarget, c.remembered ? GetRefFromGeom(guard) : 0u);
    Frame(player, kStunTick);
    EXPECT_EQ(player->GetMovementModeId(), ZWQ3MovementKillTargetAnimLineup::kMovementId);
    int ticks = 0;
    while (Stunning() && ticks < 60) {
      Frame(player, kStunTick);
      ++ticks;
    }
    EXPECT_FALSE(Stunning()) << "the action ends with the line-up";
    EXPECT_NE(player->GetMovementModeId(), ZWQ3MovementKillTargetAnimLineup::kMovementId);
    EXPECT_TRUE(guard->IsDown()) << "knocked out, not killed";
    EXPECT_EQ(guard->TimesHeard(2351), 1);
  }
}

// Refused at the start, with a log line: nothing runs and nobody is remembered.
TEST_F(StunTargetTest, RefusedStuns) {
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
    ZWQ3Actor* guard = Guard(name.c_str(), (name + "Group").c_str());
    ASSERT_NE(guard, nullptr);
    const ZGEOMREF ref = GetRefFromGeom(guard);
    if (c.fault == kDead) guard->SetActorState(ZActor::kStateDead);
    if (c.fault == kDown) guard->SetActorState(ZActor::kStateDown);
    if (c.fault == kGone) ZGEOM::DeleteGeom(guard->GetBaseGeom()->GetParentGroup());
    player->m_rLastCloseCombatTarget = 0;
    ScopedLogCapture log;
    StunWith(ref, c.fault != kNoAnimation);
    Frame(player, kStunTick);
    EXPECT_TRUE(log.Contains(c.log));
    EXPECT_FALSE(Stunning());
    EXPECT_EQ(player->m_rLastCloseCombatTarget, 0u);
    EXPECT_NE(player->GetMovementModeId(), ZWQ3MovementKillTargetAnimLineup::kMovementId);
  }
}

}  // namespace stuntargettest
}  // namespace vq::test
