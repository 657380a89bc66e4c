// The questions the game asks the player about what he does (busy, reloading, close combat,
// whether damage may interrupt him, whether he may toggle the view, whether he sets off), the
// drag leash, the room to fall forward, his render queries and the small services.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/actions/ZLnkAction.h"
#include "engine/geomsextend/player/ZMovementBase.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZGui.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace {

// An action of any id that runs until it is ended; it counts its endings.
class QueriedAction final : public ZLnkAction {
 public:
  QueriedAction(std::int32_t id, int* ends) : ZLnkAction(id), m_pEnds(ends) {}
  bool Begin() override { return true; }
  bool Update() override { return true; }
  void OnEnd() override {
    if (m_pEnds) ++*m_pEnds;
  }

 private:
  int* m_pEnds;
};

class QueriesTest : public PlayerTestScene {
 protected:
  QueriesTest() {
    m_pPreviousData = g_pGameData;
    g_pGameData = &gameData;
    gameData.m_pGui = &gui;
  }
  ~QueriesTest() override { g_pGameData = m_pPreviousData; }

  ZVelmor3* MakePlayer(const ZVec3& feet = ZVec3{0.0f, 0.0f, 0.0f}) {
    PlayerSetup setup;
    setup.feet = feet;
    return MakePlayerOf(setup);
  }
  // The action runs as the player's current one.
  void Run(ZVelmor3* player, std::int32_t id, int* ends = nullptr) {
    player->StartAction(new QueriedAction(id, ends));
    player->GetActionQueue()->Update();
    ASSERT_EQ(player->GetCurrentActionId(), id);
  }
  ZWQ3Actor* MakeActor(const char* name, const ZVec3& at) { return MakeActorInGroup(name, at); }

  ZWQ3GameData gameData;
  ZGui gui;

 private:
  ZGameData* m_pPreviousData = nullptr;
};

// What each running action makes of the player: busy (item actions 3-11 and five player
// actions; a reload is not busy), reloading, throwing, close combat, whether the view may
// toggle and whether damage may interrupt him (a lock pick is cancelled by it).
TEST_F(QueriesTest, WhatTheRunningActionMakesOfThePlayer) {
  const struct {
    std::int32_t action;
    bool busy, reloading, throwing, closeCombat, action7, toggleView, damageInterrupts;
  } kCases[] = {
      {0, false, false, false, false, false, true, true},
      {3, true, false, false, false, false, true, true},
      {11, true, false, false, false, false, true, true},
      {12, false, true, false, false, false, true, true},
      {13, false, true, false, false, false, true, true},
      {14, false, false, false, false, false, true, true},
      {0x1000001E, true, false, false, false, false, true, true},
      {0x10000021, true, false, false, false, false, true, true},
      {0x1000000F, true, false, false, false, false, true, true},
      {0x10000004, false, false, true, false, false, false, true},
      {0x10000006, false, false, false, true, false, true, true},
      {0x10000045, false, false, false, true, false, true, true},
      {0x10000007, false, false, false, false, true, true, true},
      {0x10000009, false, false, false, false, false, true, false},
      {0x10000014, false, false, false, false, false, false, false},
      {0x10000022, false, false, false, false, false, true, false},
      {0x10000044, false, false, false, false, false, false, false},
      {0x10000012, false, false, false, false, false, false, true},
      {0x10000030, false, false, false, false, false, true, true},
  };
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  for (const auto& c : kCases) {
    player->CancelQueuedActions();
    if (c.action != 0) Run(player, c.action);
    EXPECT_EQ(player->IsBusyWithAction(), c.busy) << std::hex << c.action;
    EXPECT_EQ(player->IsReloading(), c.reloading) << std::hex << c.action;
    EXPECT_EQ(player->IsReloadActionRunning(), c.reloading) << std::hex << c.action;
    EXPECT_EQ(player->IsThrowRunning(), c.throwing) << std::hex << c.action;
    EXPECT_EQ(player->IsCloseCombatActionRunning(), c.closeCombat) << std::hex << c.action;
    EXPECT_EQ(player->IsPlayerAction7Running(), c.action7) << std::hex << c.action;
    EXPECT_EQ(player->CanToggleFirstPerson(), c.toggleView) << std::hex << c.action;
    EXPECT_EQ(player->IsInGuidedOrClimbingMode(), c.action != 0) << std::hex << c.action;
    EXPECT_EQ(player->CanDamageInterrupt(), c.damageInterrupts) << std::hex << c.action;
    EXPECT_EQ(player->GetCurrentActionId(), c.action) << std::hex << c.action;
  }
}

// A pending reload counts as reloading; damage cancels a lock pick; with nothing running,
// damage interrupts him except while he climbs walls, boxes, obstacles, windows, ladders and
// pipes.
TEST_F(QueriesTest, ReloadPendingLockPickAndTheModesDamageLeavesAlone) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  player->m_bReloadPending = 1;
  EXPECT_TRUE(player->IsReloading());
  EXPECT_FALSE(player->IsReloadActionRunning());
  player->m_bReloadPending = 0;

  int ends = 0;
  Run(player, 0x10000005, &ends);
  EXPECT_TRUE(player->IsPickLockRunning());
  EXPECT_FALSE(player->CanToggleFirstPerson());
  EXPECT_TRUE(player->CanDamageInterrupt());
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(player->GetCurrentActionId(), 0);
  EXPECT_FALSE(player->IsPickLockRunning());

  for (int id = 9; id <= 24; ++id)
    if (id != 16) player->RegisterMovementMode(new ZMovementBase(player, id));
  const struct {
    std::int32_t mode;
    bool interrupts;
  } kModes[] = {{3, true},   {9, true},   {10, false}, {11, true},  {12, false}, {13, false}, {14, false},
                {15, false}, {17, false}, {18, false}, {19, true},  {20, true},  {23, true},  {24, true}};
  for (const auto& m : kModes) {
    player->SetMovementMode(m.mode);
    EXPECT_EQ(player->CanDamageInterrupt(), m.interrupts) << m.mode;
  }
}

// Cancelling ends the running action and drops the waiting ones unended.
TEST_F(QueriesTest, CancellingEndsTheRunningActionAndDropsTheQueue) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  int ends = 0;
  Run(player, 0x10000030, &ends);
  player->StartAction(new QueriedAction(0x10000031, &ends));
  player->StartAction(new QueriedAction(0x10000032, &ends));
  ASSERT_EQ(player->GetActionQueue()->GetQueuedCount(), 3);
  player->CancelQueuedActions();
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(player->GetActionQueue()->GetQueuedCount(), 0);
  EXPECT_EQ(player->GetCurrentActionId(), 0);
}

// The stance and state words answer the small stance questions.
TEST_F(QueriesTest, StanceQuestionsReadTheirBits) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  const struct {
    std::int32_t stance;
    std::uint32_t state;
    bool sneakWalking, sneakWalkingT, crouchSneaking, crouchSneakingT, notDragging, special;
  } kCases[] = {
      {0, 0, false, false, false, false, true, false},
      {0, 0x400, true, true, false, false, true, false},
      {0x100000, 0, false, true, false, true, true, false},
      {0x80000, 0x400, true, false, false, true, true, false},
      {0x800, 0, false, false, true, true, true, false},
      {0, 0x800, false, false, false, false, false, false},
      {0, 0x10000000, false, false, false, false, true, true},
      {0, 0x40000000, false, false, false, false, true, true},
  };
  for (const auto& c : kCases) {
    player->m_nStanceFlags = c.stance;
    player->SetStateFlags(c.state);
    EXPECT_EQ(player->IsSneakWalking(false), c.sneakWalking) << c.stance << " " << c.state;
    EXPECT_EQ(player->IsSneakWalking(true), c.sneakWalkingT) << c.stance << " " << c.state;
    EXPECT_EQ(player->IsCrouchSneaking(false), c.crouchSneaking) << c.stance << " " << c.state;
    EXPECT_EQ(player->IsCrouchSneaking(true), c.crouchSneakingT) << c.stance << " " << c.state;
    EXPECT_EQ(player->IsNotDragging(), c.notDragging) << c.stance << " " << c.state;
    EXPECT_EQ(player->IsInSpecialMovement(), c.special) << c.stance << " " << c.state;
  }
  player->SetStateFlags(0);
  player->m_nStanceFlags = 0;
}

// With the keyboard he sets off on the frame a movement bit comes while he was not in motion.
TEST_F(QueriesTest, HeSetsOffWhenMovementFollowsStillness) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  player->m_bIsInMotion = false;
  player->SetStateFlags(0x1);
  EXPECT_TRUE(player->IsStartingToMove());
  player->m_bIsInMotion = true;
  EXPECT_FALSE(player->IsStartingToMove());
  player->m_bIsInMotion = false;
  player->SetStateFlags(0x100);
  EXPECT_FALSE(player->IsStartingToMove());
}

// A dragged body pulled 250 units away stays dragged while the GUI is in its menu mode and is
// let go otherwise; within 200 it stays either way.
TEST_F(QueriesTest, TheDragLeashIsLongerWhileAMenuIsOpen) {
  const struct {
    float distance;
    bool menu, dragged;
  } kCases[] = {{150.0f, false, true}, {250.0f, true, true}, {250.0f, false, false}, {520.0f, true, false}};
  int index = 0;
  for (const auto& c : kCases) {
    const float x = float(index++) * 2000.0f;
    ZVelmor3* player = MakePlayer(ZVec3{x, 0.0f, 0.0f});
    ASSERT_NE(player, nullptr);
    ZWQ3Actor* body = MakeActor(("Body" + std::to_string(index)).c_str(), ZVec3{x, 0.0f, 0.0f});
    player->EndDrag(body);
    ASSERT_EQ(player->GetDraggedBody(), Ref(body));
    ZVec3 held;
    body->GetHeadPosition(held);
    ZVec3 origin;
    player->GetWorldPosition(origin);
    // Move the body so that the held point lies `distance` beside his origin.
    body->GetBaseGeom()->GetParentGroup()->GetBaseGeom()->SetPosition(
        ZVec3{x + (origin.x - held.x) + c.distance, origin.y - held.y, origin.z - held.z});
    gui.m_nModeFlags = c.menu ? ZGui::kModeMenu : 0;
    player->CheckDragDistance();
    EXPECT_EQ(player->GetDraggedBody() != 0, c.dragged) << c.distance << " " << c.menu;
    EXPECT_EQ(player->IsNotDragging(), !c.dragged) << c.distance << " " << c.menu;
  }
  gui.m_nModeFlags = 0;
}

// He falls forward only onto level ground at his own height with nothing in between.
TEST_F(QueriesTest, RoomToFallForward) {
  const struct {
    const char* what;
    ZVec3 centre, half;  // a box put in relative to his feet; none when half is zero
    bool room;
  } kCases[] = {
      {"open floor", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, true},
      {"a wall behind him", {0.0f, 50.0f, 120.0f}, {200.0f, 50.0f, 10.0f}, true},
      {"a crate ahead", {0.0f, 60.0f, -110.0f}, {20.0f, 60.0f, 10.0f}, false},
      {"a step 8 high under his head", {0.0f, 4.0f, -140.0f}, {60.0f, 4.0f, 20.0f}, true},
      {"a step 15 high under his head", {0.0f, 7.5f, -140.0f}, {60.0f, 7.5f, 20.0f}, false},
      {"a low kerb beside his left", {-60.0f, 7.5f, 0.0f}, {10.0f, 7.5f, 10.0f}, false},
      // Thin posts that cross one of the two diagonals between the landing points only.
      {"a post across the right diagonal", {45.0f, 60.0f, -23.0f}, {4.0f, 60.0f, 4.0f}, false},
      {"a post across the left diagonal", {-45.0f, 60.0f, -23.0f}, {4.0f, 60.0f, 4.0f}, false},
      {"a post between the diagonals", {0.0f, 60.0f, -10.0f}, {4.0f, 60.0f, 4.0f}, true},
  };
  int index = 0;
  for (const auto& c : kCases) {
    const float x = float(index++) * 500.0f;
    ZVelmor3* player = MakePlayer(ZVec3{x, 0.0f, 0.0f});
    ASSERT_NE(player, nullptr);
    if (c.half.x > 0.0f) AddBox(ZVec3{x + c.centre.x, c.centre.y, c.centre.z}, c.half);
    EXPECT_EQ(player->HasRoomToFallForward(), c.room) << c.what;
  }
}

// No ground under a landing point leaves no room either: beyond the end of a small platform at
// the floor's height, and over the edge of a high one.
TEST_F(QueriesTest, NoRoomToFallOverAnEdge) {
  ZVelmor3* onLedge = MakePlayer(ZVec3{6000.0f, 0.0f, 0.0f});
  ASSERT_NE(onLedge, nullptr);
  AddBox(ZVec3{6000.0f, -50.0f, 0.0f}, ZVec3{80.0f, 50.0f, 30.0f});
  onLedge->GetBaseGeom()->GetParentGroup()->GetBaseGeom()->SetPosition(ZVec3{6000.0f, 0.0f, 0.0f});
  EXPECT_FALSE(onLedge->HasRoomToFallForward());

  ZVelmor3* player = MakePlayer(ZVec3{0.0f, 100.0f, 0.0f});
  ASSERT_NE(player, nullptr);
  // He stands on a platform 100 high that ends 100 in front of him (he faces -z).
  AddBox(ZVec3{0.0f, 50.0f, 300.0f}, ZVec3{300.0f, 50.0f, 400.0f});
  EXPECT_FALSE(player->HasRoomToFallForward());
  // Further back on it he has room.
  player->GetBaseGeom()->GetParentGroup()->GetBaseGeom()->SetPosition(ZVec3{0.0f, 100.0f, 200.0f});
  EXPECT_TRUE(player->HasRoomToFallForward());
}

// Render queries: first-person priority and which passes leave him out.
TEST_F(QueriesTest, RenderQueriesFollowTheViewAndTheHiddenStance) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  const struct {
    bool shown, prepared, hidden;
    std::uint32_t mask, argument;
    int priority;
    bool first, second;
  } kCases[] = {
      {true, false, false, 0x1, 0, 7, false, false},  {true, false, false, 0x2, 0, 7, true, true},
      {false, false, false, 0x1, 0, 7, true, false},  {true, true, false, 0x1, 1, 9, true, false},
      {true, true, false, 0x80, 1, 9, false, true},   {true, true, false, 0x1, 0, 9, false, false},
      {true, true, true, 0x1, 0, 9, true, true},      {true, false, true, 0x1, 0, 7, false, true},
  };
  for (const auto& c : kCases) {
    player->m_bShown = c.shown;
    player->m_bFirstPersonPrepared = c.prepared;
    player->m_nStanceFlags = c.hidden ? ZVelmor3::kStanceHidden : 0;
    EXPECT_EQ(player->GetDrawPriority(), c.priority);
    EXPECT_EQ(player->RenderQuery58(c.mask, c.argument), c.first) << c.shown << c.prepared << c.hidden << c.mask;
    EXPECT_EQ(player->RenderQuery59(c.mask), c.second) << c.shown << c.prepared << c.hidden << c.mask;
    EXPECT_EQ(player->IsControlLocked(), !c.shown);
  }
}

// Interaction targets are NPCs nothing else holds; a hostage aims only with the shield aim.
TEST_F(QueriesTest, InteractionTargetsAndTheShieldAim) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Actor* guard = MakeActor("Guard", ZVec3{0.0f, 0.0f, -100.0f});
  EXPECT_TRUE(player->IsValidInteractionTarget(guard));
  guard->m_nInteractionBlock = 1;
  EXPECT_FALSE(player->IsValidInteractionTarget(guard));
  EXPECT_FALSE(player->IsValidInteractionTarget(nullptr));
  EXPECT_FALSE(player->IsValidInteractionTarget(player));
  guard->m_eBodyPosition = 2;
  EXPECT_TRUE(ZVelmor3::IsSitting(guard));
  guard->m_eBodyPosition = 3;
  EXPECT_FALSE(ZVelmor3::IsSitting(guard));

  player->m_bShieldAim = true;
  EXPECT_FALSE(player->IsHumanShieldAiming());
  player->m_pHostage = guard;
  EXPECT_TRUE(player->IsHumanShieldAiming());
  player->m_bShieldAim = false;
  EXPECT_FALSE(player->IsHumanShieldAiming());
  player->m_pHostage = nullptr;

  player->SetMovementSpeed(1.7f);
  EXPECT_EQ(player->m_fMovementSpeedPrc, 1.0f);
  player->SetMovementSpeed(-0.5f);
  EXPECT_EQ(player->m_fMovementSpeedPrc, 0.0f);
  player->m_fInjectingTime = 0.5f;
  EXPECT_TRUE(player->IsInjecting());
  player->m_fInjectingTime = 0.0f;
  EXPECT_FALSE(player->IsInjecting());
}

}  // namespace
}  // namespace vq::test
