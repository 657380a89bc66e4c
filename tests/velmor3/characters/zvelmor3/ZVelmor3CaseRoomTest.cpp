// Room for a case animation: the search for a clear patch of floor around the player, behind
// him first, the guided turn it starts and its end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/items/ZWQ3ItemContainer.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq::test {
namespace {

class CaseRoomTest : public PlayerTestScene {
 protected:
  // The player at `x` on the floor, his frame run once so that he stands on it.
  ZVelmor3* PlayerAt(float x) {
    if (!player) {
      PlayerSetup setup;
      setup.feet = ZVec3{x, 0.0f, 0.0f};
      player = MakePlayerOf(setup);
    } else {
      player->GetBaseGeom()->GetParentGroup()->GetBaseGeom()->SetPosition(ZVec3{x, 0.0f, 0.0f});
    }
    if (player) Frame(player);
    return player;
  }
  // The direction (sideways, front-back) of search index `i` in the player's frame.
  static ZVec3 Direction(const ZVelmor3& p, int i) {
    static const float kSide[8] = {0.0f, 0.7071f, 1.0f, 0.7071f, 0.0f, -0.7071f, -1.0f, -0.7071f};
    static const float kBack[8] = {1.0f, 0.7071f, 0.0f, -0.7071f, -1.0f, -0.7071f, 0.0f, 0.7071f};
    ZMat3 rotation;
    ZVec3 origin;
    p.GetBaseGeom()->GetWorldTransform(rotation, origin);
    ZVec3 d{kSide[i], 0.0f, kBack[i]};
    ZVec3::RotateByMat3(d, rotation);
    return d;
  }
  // A thin post in the middle of direction i's patch.
  void Post(int i) {
    ZVec3 origin;
    player->GetWorldPosition(origin);
    const ZVec3 d = Direction(*player, i);
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    level->AddBox(identity, ZVec3{origin.x + d.x * 30.0f, 25.0f, origin.z + d.z * 30.0f}, ZVec3{4.0f, 25.0f, 4.0f}, 1);
  }

  ZVelmor3* player = nullptr;
};

// Behind first, then round by his right: the first clear direction wins. Behind or
// behind-right need no turn and leave him his controls; the front is reached by a left turn,
// front-left and on by a right turn, and the controls wait for the end of the turn.
TEST_F(CaseRoomTest, TheFirstClearDirectionWinsAndTurnsHimWhenItMust) {
  const struct {
    std::vector<int> blocked;
    int direction;
    const char* turn;  // nullptr: no turn
  } kCases[] = {
      {{}, 0, nullptr},
      {{0}, 1, nullptr},
      {{0, 1}, 2, "/Turn/Left_90"},
      {{0, 1, 2, 3}, 4, "/Turn/Left_90"},
      {{0, 1, 2, 3, 4}, 5, "/Turn/Right_90"},
      {{0, 1, 2, 3, 4, 5, 6}, 7, "/Turn/Right_90"},
  };
  int index = 0;
  for (const auto& c : kCases) {
    ASSERT_NE(PlayerAt(float(index++) * 400.0f), nullptr);
    for (int i : c.blocked) Post(i);
    ASSERT_TRUE(level->Build());
    EXPECT_TRUE(player->MakeRoomForCase(false, false)) << c.direction;
    EXPECT_EQ(player->m_nCaseDirection, c.direction);
    EXPECT_TRUE(player->m_bGuidedTurnActive);
    EXPECT_EQ(player->m_bGuidedTurnKeepsControls, c.turn == nullptr) << c.direction;
    EXPECT_EQ(player->AreControlsEnabled(), c.turn == nullptr) << c.direction;
    EXPECT_EQ(std::string(player->m_pGuidedTurnAnimation ? player->m_pGuidedTurnAnimation : ""),
              std::string(c.turn ? c.turn : ""));
    if (c.turn) {
      // He ends the turn with his back towards the patch.
      const ZVec3 d = Direction(*player, c.direction);
      EXPECT_NEAR(player->m_GuidedTurnTarget.row0.x, d.x, 1e-3f);
      EXPECT_NEAR(player->m_GuidedTurnTarget.row0.z, d.z, 1e-3f);
    }
    player->EndGuidedTurn();
    EXPECT_FALSE(player->m_bGuidedTurnActive);
    EXPECT_TRUE(player->AreControlsEnabled());
    EXPECT_EQ(player->GetControlLockCount(), 0);
  }
}

// A sniper case needs a shorter patch; with every direction blocked in his frame the world's
// axes are tried; with no room at all, or where he may not kneel, the answer is no.
TEST_F(CaseRoomTest, ShorterForASniperCaseAndNoWhereThereIsNoRoom) {
  ASSERT_NE(PlayerAt(0.0f), nullptr);
  ZVec3 origin;
  player->GetWorldPosition(origin);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  // A board 58 to 62 behind him: beyond a sniper case's patch, inside a flight case's.
  const ZVec3 back = Direction(*player, 0);
  level->AddBox(identity, ZVec3{origin.x + back.x * 60.0f, 25.0f, origin.z + back.z * 60.0f},
                ZVec3{2.0f + std::fabs(back.z) * 8.0f, 25.0f, 2.0f + std::fabs(back.x) * 8.0f}, 1);
  ASSERT_TRUE(level->Build());
  EXPECT_TRUE(player->MakeRoomForCase(true, false));
  EXPECT_EQ(player->m_nCaseDirection, 0);
  player->EndGuidedTurn();
  EXPECT_TRUE(player->MakeRoomForCase(false, false));
  EXPECT_NE(player->m_nCaseDirection, 0);
  player->EndGuidedTurn();

  // Boxed in on every side.
  ASSERT_NE(PlayerAt(1000.0f), nullptr);
  for (int i = 0; i < 8; ++i) Post(i);
  ASSERT_TRUE(level->Build());
  EXPECT_FALSE(player->MakeRoomForCase(false, false));
  EXPECT_EQ(player->m_nCaseDirection, -1);
  EXPECT_FALSE(player->m_bGuidedTurnActive);
  EXPECT_TRUE(player->AreControlsEnabled());

  // Open floor, but in an elevator, hidden or riding: no.
  ASSERT_NE(PlayerAt(2000.0f), nullptr);
  player->m_rElevator = 1;
  EXPECT_FALSE(player->MakeRoomForCase(false, false));
  player->m_rElevator = 0;
  player->SetStateFlags(player->GetStateFlags() | 0x40000000u);
  EXPECT_FALSE(player->MakeRoomForCase(false, false));
  player->SetStateFlags(player->GetStateFlags() & ~0x70000000u);
  player->GetBaseGeom()->ChangeFlags(kGeomHidden, 0);
  EXPECT_FALSE(player->MakeRoomForCase(false, false));
  player->GetBaseGeom()->ChangeFlags(0, kGeomHidden);
  EXPECT_TRUE(player->MakeRoomForCase(false, false));
  player->EndGuidedTurn();
}

// With a rifle case to place he is turned at once, his back towards the patch, and nothing
// waits for a turn.
TEST_F(CaseRoomTest, ARifleCaseTurnsHimAtOnce) {
  ASSERT_NE(PlayerAt(0.0f), nullptr);
  Post(0);
  Post(1);
  Post(2);
  ASSERT_TRUE(level->Build());
  const ZVec3 d = Direction(*player, 3);
  player->m_bRifleCasePlacementPending = true;
  EXPECT_TRUE(player->MakeRoomForCase(false, false));
  EXPECT_EQ(player->m_nCaseDirection, 3);
  EXPECT_FALSE(player->m_bGuidedTurnActive);
  EXPECT_TRUE(player->AreControlsEnabled());
  ZMat3 rotation;
  ZVec3 at;
  player->GetBaseGeom()->GetWorldTransform(rotation, at);
  EXPECT_NEAR(rotation.row0.x, d.x, 1e-3f);
  EXPECT_NEAR(rotation.row0.z, d.z, 1e-3f);
}

// Choosing the rifle case he holds opens it: with room on the floor behind or around him (a
// sniper rifle's case needs less) the case and what it holds wait as the item to use, his turn
// first; boxed in, the content comes out by hand. A placement left pending is forgotten first.
TEST_F(CaseRoomTest, ChoosingTheHeldRifleCaseWaitsForRoomOrTakesTheContentOut) {
  constexpr std::int32_t kRetrieveRight = 0x10000020;
  enum Around { kOpen, kBoardBehind, kBoxedIn };
  const struct {
    const char* what;
    std::int32_t contentType;
    Around around;
    int direction;  // -1: no room
  } kCases[] = {
      {"open floor", 6, kOpen, 0},
      {"a sniper rifle on open floor", 4, kOpen, 0},
      {"a board behind: the flight case goes behind-right", 6, kBoardBehind, 1},
      {"a board behind: the sniper case fits before it", 4, kBoardBehind, 0},
      {"boxed in", 6, kBoxedIn, -1},
      {"a sniper rifle boxed in", 4, kBoxedIn, -1},
  };
  int index = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(PlayerAt(float(index++) * 400.0f), nullptr);
    if (c.around == kBoxedIn)
      for (int i = 0; i < 8; ++i) Post(i);
    if (c.around == kBoardBehind) {
      ZVec3 origin;
      player->GetWorldPosition(origin);
      const ZVec3 back = Direction(*player, 0);
      ZMat3 identity;
      ZMat3::SetIdentity(identity);
      level->AddBox(identity, ZVec3{origin.x + back.x * 60.0f, 25.0f, origin.z + back.z * 60.0f},
                    ZVec3{2.0f + std::fabs(back.z) * 8.0f, 25.0f, 2.0f + std::fabs(back.x) * 8.0f}, 1);
    }
    ASSERT_TRUE(level->Build());

    const std::string name = "RifleCase" + std::to_string(index);
    auto* rifleCase = static_cast<ZWQ3ItemContainer*>(ItemOfTemplate(ZWQ3ItemTemplateContainer::kClassConstant, name.c_str()));
    auto* rifle = static_cast<ZWQ3ItemWeapon*>(
        ItemOfTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, ("Rifle" + std::to_string(index)).c_str()));
    ASSERT_TRUE(rifleCase && rifleCase->IsKindOf<ZWQ3ItemContainer>() && rifle && rifle->IsKindOf<ZWQ3ItemWeapon>());
    static_cast<ZWQ3ItemTemplateContainer*>(rifleCase->GetTemplate())->m_lItemType = 96;
    static_cast<ZWQ3ItemTemplateWeapon*>(rifle->GetTemplate())->m_lItemType = c.contentType;
    rifleCase->Insert(Ref(rifle), true);
    ASSERT_TRUE(rifleCase->Contains(Ref(rifle)));
    player->AttachToLeftHand(Ref(rifleCase));
    player->m_ActionStart = ZVelmor3::ActionStart{};
    player->m_UseItemRequest = ZVelmor3::UseItemRequest{};
    player->m_bRifleCasePlacementPending = true;

    const bool answer = player->SelectInventoryItem(Ref(rifleCase));
    EXPECT_FALSE(player->m_bRifleCasePlacementPending);
    EXPECT_EQ(player->m_nCaseDirection, c.direction);
    if (c.direction >= 0) {
      EXPECT_TRUE(answer);
      EXPECT_TRUE(player->m_bGuidedTurnActive);
      EXPECT_TRUE(player->m_UseItemRequest.pending);
      EXPECT_FALSE(player->m_UseItemRequest.confirmed);
      EXPECT_EQ(player->m_UseItemRequest.object, Ref(rifleCase));
      EXPECT_EQ(player->m_UseItemRequest.item, Ref(rifle));
      EXPECT_EQ(player->m_ActionStart.id, 0) << "nothing is taken out yet";
    } else {
      EXPECT_FALSE(player->m_UseItemRequest.pending);
      EXPECT_EQ(player->m_ActionStart.id, kRetrieveRight);
      EXPECT_EQ(player->m_ActionStart.item, Ref(rifle));
      EXPECT_EQ(player->m_ActionStart.geoms[0], Ref(rifleCase));
      EXPECT_EQ(player->m_ActionStart.flag, c.contentType == 4) << "the sniper variant";
    }
    player->EndGuidedTurn();
    player->AttachToLeftHand(0);
  }
}

}  // namespace
}  // namespace vq::test
