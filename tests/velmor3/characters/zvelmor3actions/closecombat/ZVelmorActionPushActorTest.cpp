// Pushing a character: the frame of the push by the animation's key-5 event and the view,
// the end at the last frame, turning to the target, the bar fighters of mission 8, and the
// push toggle that all pushes share.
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
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorActionPushActor.h"
#include "velmor3/levelcontrol/ZProfileData.h"

namespace vq::test {
namespace pushactortest {

constexpr float kTick = 1.0f / 25.0f;  // one animation frame a tick
constexpr std::int32_t kPush = ZVelmorActionPushActor::kActionId;

class PushActorTest : public PlayerTestScene {
 protected:
  PushActorTest() {
    ZVelmorActionPushActor::s_nPushToggle = 1;
    m_nMission = ZProfileData::GetCurrentMission();
    std::vector<ZAnimResourceDesc::Animation> set = {Plain("/CloseCombat/Push", 20),
                                                     Plain("/Test/PushNoKey", 20)};
    set[0].events = {{7, 5, 0, ""}};
    LoadAnimations(SetOf("Sets\\Hero", set));
    PlayerSetup setup;
    setup.animationSet = "Sets\\Hero";
    setup.classConstant = kCloseCombatVelmorConstant;
    player = static_cast<CloseCombatVelmor3*>(MakePlayerOf(setup));
  }
  ~PushActorTest() override {
    ZProfileData::SetCurrentMission(m_nMission);
    ZVelmorActionPushActor::s_nPushToggle = 1;
  }

  // A guard standing at `at` in the group `group`.
  ZWQ3Actor* Guard(const char* name, const char* group, const ZVec3& at) {
    ZGEOM* geom = MakeGeomOf(ZWQ3Actor::kClassConstant, name);
    ZGROUP* parent = MakeGroup(group, root);
    EXPECT_TRUE(geom && parent->AddChild(geom->GetBaseGeom(), 0));
    parent->GetBaseGeom()->SetPosition(at);
    auto* guard = static_cast<ZWQ3Actor*>(geom);
    guard->SetActorState(ZActor::kStateAlive);
    return guard;
  }
  // Queues the push through the factory; the next frame begins it.
  void Push(ZWQ3Actor* target, const char* animation, bool keepFacing = false) {
    ZVelmor3::ActionStart start;
    start.id = kPush;
    start.anims[0] = player->GetAnimationByName(animation);
    start.geoms[0] = target ? Ref(target) : 0;
    start.values[0] = keepFacing ? 1.0f : 0.0f;
    start.values[1] = 1.0f;
    EXPECT_TRUE(player->StartGameAction(start));
    Tick();
  }
  bool Running() const { return player->GetCurrentActionId() == kPush; }
  void Tick() { Frame(player, kTick); }
  // Where `geom` lies in the player's own frame (he faces -z).
  ZVec3 SeenFromPlayer(ZGEOM* geom) {
    ZVec3 at, origin, local;
    ZMat3 rotation;
    geom->GetWorldPosition(at);
    player->GetBaseGeom()->GetWorldTransform(rotation, origin);
    ZVec3::Sub(at, at, origin);
    ZMat3::InvRotateVec(local, at, rotation);
    return local;
  }

  CloseCombatVelmor3* player = nullptr;

 private:
  int m_nMission = 0;
};

// The push lands at the first key-5 event, else at frame 4 (frame 15 in first person), and the
// action ends at the last frame; the target hears it from where the player stands.
TEST_F(PushActorTest, PushFrameAndEnd) {
  ASSERT_NE(player, nullptr);
  const struct {
    const char* what;
    const char* animation;
    bool firstPerson;
    int pushAt, endAt;
  } kCases[] = {
      {"key-5 event", "/CloseCombat/Push", false, 7, 19},
      {"no key 5, third person", "/Test/PushNoKey", false, 4, 19},
      {"no key 5, first person", "/Test/PushNoKey", true, 15, 19},
  };
  int guards = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Guard" + std::to_string(++guards);
    ZWQ3Actor* guard = Guard(name.c_str(), (name + "Group").c_str(), ZVec3{0.0f, 0.0f, -80.0f});
    ASSERT_NE(guard, nullptr);
    player->firstPerson = c.firstPerson;
    Push(guard, c.animation, true);
    ASSERT_TRUE(Running());
    EXPECT_TRUE(player->m_bPushing);
    EXPECT_EQ(player->m_rStrangleVictim, Ref(guard));
    int pushedAt = -1, endedAt = -1;
    for (int tick = 1; tick <= 40 && endedAt < 0; ++tick) {
      Tick();
      if (pushedAt < 0 && guard->m_nPushes == 1) pushedAt = tick;
      if (!Running()) endedAt = tick;
    }
    EXPECT_EQ(pushedAt, c.pushAt);
    EXPECT_EQ(endedAt, c.endAt);
    EXPECT_EQ(guard->m_nPushes, 1);
    ZVec3 feet;
    player->GetWorldPosition(feet);
    EXPECT_LT(ZVec3::Distance(guard->m_vPushedFrom, feet), 0.5f) << "pushed from where the player stands";
    EXPECT_TRUE(guard->m_bPushKeepFacing);
    EXPECT_FALSE(player->m_bPushing);
    EXPECT_EQ(player->m_rStrangleVictim, 0u);
  }
  player->firstPerson = false;
}

// Pushing a guard beside him, the player turns to face him as the push begins, unless the push
// keeps his facing (the guard is then told so too).
TEST_F(PushActorTest, PushTurnsHimToTheTarget) {
  ASSERT_NE(player, nullptr);
  ZWQ3Actor* guard = Guard("Beside", "BesideGroup", ZVec3{100.0f, 0.0f, 0.0f});
  ASSERT_NE(guard, nullptr);
  Push(guard, "/CloseCombat/Push", false);
  const ZVec3 seen = SeenFromPlayer(guard);
  EXPECT_NEAR(seen.x, 0.0f, 0.01f);
  EXPECT_NEAR(seen.z, -100.0f, 0.01f) << "he faces the target";
  while (Running()) Tick();
  EXPECT_FALSE(guard->m_bPushKeepFacing);
}

TEST_F(PushActorTest, PushKeepingHisFacingDoesNotTurnHim) {
  ASSERT_NE(player, nullptr);
  ZWQ3Actor* guard = Guard("Beside", "BesideGroup", ZVec3{100.0f, 0.0f, 0.0f});
  ASSERT_NE(guard, nullptr);
  const ZVec3 before = SeenFromPlayer(guard);
  Push(guard, "/CloseCombat/Push", true);
  const ZVec3 seen = SeenFromPlayer(guard);
  EXPECT_NEAR(seen.x, before.x, 0.01f);
  EXPECT_NEAR(seen.z, before.z, 0.01f);
}

// In mission 8 a bar fighter (his group named "barfighter" in any case) is pushed without it
// counting as a push, and no target becomes the close-combat victim; other missions count it.
TEST_F(PushActorTest, BarFightersOfMissionEight) {
  ASSERT_NE(player, nullptr);
  const struct {
    int mission;
    const char* group;
    bool pushing, victim;
  } kCases[] = {
      {8, "BarFighter", false, false},
      {8, "Bouncers", true, false},
      {3, "barfighter", true, true},
  };
  int guards = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.group) + " in mission " + std::to_string(c.mission));
    ZProfileData::SetCurrentMission(c.mission);
    ZWQ3Actor* guard =
        Guard(("Fighter" + std::to_string(++guards)).c_str(), c.group, ZVec3{0.0f, 0.0f, -80.0f});
    ASSERT_NE(guard, nullptr);
    Push(guard, "/CloseCombat/Push");
    ASSERT_TRUE(Running());
    EXPECT_EQ(player->m_bPushing, c.pushing);
    EXPECT_EQ(player->m_rStrangleVictim, c.victim ? Ref(guard) : 0u);
    while (Running()) Tick();
    EXPECT_EQ(guard->m_nPushes, 1) << "pushed all the same";
  }
}

// A push cancelled after it pushed leaves the shared toggle at 0: the next push ends at its
// first callback without pushing and sets the toggle back, so the one after pushes again.
TEST_F(PushActorTest, ACancelledPushMakesTheNextOneEndWithoutPushing) {
  ASSERT_NE(player, nullptr);
  ZWQ3Actor* first = Guard("First", "FirstGroup", ZVec3{0.0f, 0.0f, -80.0f});
  ZWQ3Actor* second = Guard("Second", "SecondGroup", ZVec3{0.0f, 0.0f, -80.0f});
  ASSERT_TRUE(first && second);

  Push(first, "/CloseCombat/Push");
  while (first->m_nPushes == 0 && Running()) Tick();
  ASSERT_EQ(first->m_nPushes, 1);
  player->CancelQueuedActions();
  EXPECT_FALSE(Running());
  EXPECT_EQ(ZVelmorActionPushActor::s_nPushToggle, 0);

  Push(second, "/CloseCombat/Push");
  int ticks = 1;
  while (Running() && ticks < 40) {
    Tick();
    ++ticks;
  }
  EXPECT_EQ(second->m_nPushes, 0) << "ended at its first callback without pushing";
  EXPECT_LE(ticks, 9);
  EXPECT_EQ(ZVelmorActionPushActor::s_nPushToggle, 1);

  Push(second, "/CloseCombat/Push");
  while (Running()) Tick();
  EXPECT_EQ(second->m_nPushes, 1);
}

// Without a character of the game to push the action does not start.
TEST_F(PushActorTest, NoTargetNoPush) {
  ASSERT_NE(player, nullptr);
  ScopedLogCapture log;
  Push(nullptr, "/CloseCombat/Push");
  EXPECT_FALSE(Running());
  EXPECT_FALSE(player->m_bPushing);
  EXPECT_TRUE(log.Contains("push needs a character"));
}

}  // namespace pushactortest
}  // namespace vq::test
