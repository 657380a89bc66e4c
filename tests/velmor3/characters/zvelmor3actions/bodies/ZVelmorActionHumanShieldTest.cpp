// Taking a hostage as a human shield and knocking him out: the grab draws him in front of the
// player unless something is in the way, and the knock-out tells him once, also when it is
// cancelled before its end.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "tests/velmor3/characters/BodiesTestScene.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorActionHumanShield.h"
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorActionHumanShieldRelease.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementIds.h"

namespace vq::test {
namespace humanshieldactiontest {

using Grab = ZVelmorActionHumanShield;
using Release = ZVelmorActionHumanShieldRelease;

class HumanShieldActionTest : public BodiesTestScene {
 protected:
  static ZVec3 FeetOf(ZGEOM* geom) {
    ZMat3 r;
    ZVec3 p;
    geom->GetBaseGeom()->GetWorldTransform(r, p);
    return p;
  }
  // The player with a hostage taken and the grab played out.
  ZWQ3Actor* TakeHostage(ZVelmor3* player) {
    ZWQ3Actor* guard = MakeGuard("Guard", ZVec3{0.0f, 0.0f, -60.0f});
    player->StartHumanShield(guard);
    RunWhile(player, [&] { return player->IsActionActive(Grab::kActionId); });
    Frame(player, 1.0f / 25.0f);
    return guard;
  }
};

// The grab: the hostage hears 2340 and is the player's, drawn 72.75 in front of him when the
// way is free and left where he stands when it is not; the HUD shows the hostage mode and the
// view comes in close. At the grab's end the hostage bit is set, the level hears of it and the
// human-shield walk takes over.
TEST_F(HumanShieldActionTest, TheGrabDrawsTheHostageInFrontUnlessBlocked) {
  for (const bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "blocked" : "free");
    if (blocked) AddBox(ZVec3{0.0f, 90.0f, -1110.0f}, ZVec3{200.0f, 90.0f, 5.0f});
    const float z = blocked ? -1000.0f : 0.0f;
    ZVelmor3* player = MakePlayer(ZVec3{0.0f, 0.0f, z});
    ASSERT_NE(player, nullptr);
    ZWQ3Actor* guard = MakeGuard(blocked ? "Blocked" : "Free", ZVec3{0.0f, 0.0f, z - 150.0f});
    ASSERT_NE(guard, nullptr);
    levelControl.heard.clear();
    player->StartHumanShield(guard);
    Frame(player, 1.0f / 25.0f);
    ASSERT_TRUE(player->IsActionActive(Grab::kActionId));
    EXPECT_EQ(guard->TimesHeard(ZWQ3Actor::kMsgTakenHostage), 1);
    EXPECT_EQ(player->m_pHostage, guard);
    EXPECT_NEAR(FeetOf(guard).z, blocked ? z - 150.0f : z - Grab::kHoldDistance, 0.01f);
    EXPECT_TRUE(osd.IsHostageMode());
    EXPECT_FLOAT_EQ(FollowDistance(), Grab::kFollowDistance);
    EXPECT_EQ(player->m_nStanceFlags & Grab::kStanceHostage, 0);

    RunWhile(player, [&] { return player->IsActionActive(Grab::kActionId); });
    EXPECT_NE(player->m_nStanceFlags & Grab::kStanceHostage, 0);
    ASSERT_EQ(levelControl.heard.size(), 1u);
    EXPECT_EQ(levelControl.heard[0], "hostage");
    Frame(player, 1.0f / 25.0f);
    EXPECT_EQ(player->GetMovementModeId(), wq3movement::kHumanShield);
    EXPECT_FLOAT_EQ(FollowDistance(), 100.0f) << "the walk's own distance; the grab's was popped";
  }
}

// The way in front is tested from the hostage's own pelvis: his own body, solid to the level's
// queries as a level's characters are, does not count as in the way, and he is drawn in front.
TEST_F(HumanShieldActionTest, TheHostagesOwnBodyIsNotInTheWay) {
  ZVelmor3* player = MakePlayer(ZVec3{0.0f, 0.0f, 0.0f});
  ASSERT_NE(player, nullptr);
  ZWQ3Actor* guard = MakeGuard("Solid", ZVec3{0.0f, 0.0f, -150.0f});
  ASSERT_NE(guard, nullptr);
  // Its category bits and a high flag bit besides.
  guard->GetBaseGeom()->ChangeFlags(CollisionBoxLevel::kBoxFlags | 0x10000u, 0);
  level->AddRecordBox(guard->GetBaseGeom(), ZVec3{20.0f, 120.0f, 20.0f});
  ASSERT_TRUE(level->Build());
  player->StartHumanShield(guard);
  Frame(player, 1.0f / 25.0f);
  ASSERT_TRUE(player->IsActionActive(Grab::kActionId));
  EXPECT_NEAR(FeetOf(guard).z, -Grab::kHoldDistance, 0.01f);
}

// A hostage who dies during the grab ends it: he is no longer the player's and the HUD leaves
// its hostage mode.
TEST_F(HumanShieldActionTest, AHostageWhoDiesDuringTheGrabIsLetGo) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Actor* guard = MakeGuard("Guard", ZVec3{0.0f, 0.0f, -60.0f});
  player->StartHumanShield(guard);
  Frame(player, 1.0f / 25.0f);
  ASSERT_TRUE(player->IsActionActive(Grab::kActionId));
  guard->SetActorState(ZActor::kStateDead);
  Frame(player, 1.0f / 25.0f);
  EXPECT_FALSE(player->IsActionActive(Grab::kActionId));
  EXPECT_EQ(player->m_pHostage, nullptr);
  EXPECT_EQ(player->m_nStanceFlags & Grab::kStanceHostage, 0);
  EXPECT_FALSE(osd.IsHostageMode());
  EXPECT_FLOAT_EQ(FollowDistance(), 250.0f);
}

// The knock-out: played out or cancelled before its end, the hostage hears 2349 once, is let
// go and the hostage bit is cleared; leaving the walk he hears 2353 once.
TEST_F(HumanShieldActionTest, TheKnockOutTellsTheHostageOnce) {
  for (const bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "played out");
    ZVelmor3* player = MakePlayer();
    ASSERT_NE(player, nullptr);
    ZWQ3Actor* guard = TakeHostage(player);
    ASSERT_EQ(player->GetMovementModeId(), wq3movement::kHumanShield);
    player->StartHumanShieldRelease();
    Frame(player, 1.0f / 25.0f);
    ASSERT_TRUE(player->IsActionActive(Release::kActionId));
    EXPECT_EQ(guard->TimesHeard(Release::kMsgKnockedOut), 0);
    if (cancelled)
      player->CancelQueuedActions();
    else
      RunWhile(player, [&] { return player->IsActionActive(Release::kActionId); });
    EXPECT_FALSE(player->IsActionActive(Release::kActionId));
    EXPECT_EQ(guard->TimesHeard(Release::kMsgKnockedOut), 1);
    EXPECT_EQ(guard->GetActorState(), ZActor::kStateDown);
    EXPECT_EQ(player->m_pHostage, nullptr);
    EXPECT_EQ(player->m_nStanceFlags & Grab::kStanceHostage, 0);
    RunWhile(player, [&] { return player->GetMovementModeId() == wq3movement::kHumanShield; }, 5);
    EXPECT_NE(player->GetMovementModeId(), wq3movement::kHumanShield);
    EXPECT_EQ(guard->TimesHeard(Release::kMsgKnockedOut), 1);
    EXPECT_EQ(guard->TimesHeard(2353), 1);
  }
}

}  // namespace humanshieldactiontest
}  // namespace vq::test
