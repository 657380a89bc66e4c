// The player's item actions: the HUD and player bookkeeping around the engine's steps (pick up,
// put away, swap, the end of a reload), the chamber action's begin, and the hide-weapon
// action's choice of segment by height and its hand-over frame within the segment.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/system/memory/ZPoolAllocRefTab.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionChamberItem.h"
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionHideWeapon.h"
#include "velmor3/characters/zvelmor3actions/items/ZVelmorItemActions.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace {

constexpr std::int32_t kPistolType = 5;

// The game's data with the one template name the tests give a type.
class NamedTypes final : public ZWQ3GameData {
 public:
  std::int32_t GetItemTypeByName(const char* name) const override {
    return name && std::string(name) == "PistolT" ? kPistolType : -1;
  }
};

class ItemActionsTest : public PlayerTestScene {
 protected:
  ItemActionsTest() {
    LinkGameCharacters();
    LinkInventory();
    scene->SetEventStage(5);
    AnswerLevelIntsFromMap();
    player = MakePlayerOf(PlayerSetup{});
    m_pPreviousGameData = g_pGameData;
    gameData.m_pOSD = &hud;
    g_pGameData = &gameData;
  }
  ~ItemActionsTest() override { g_pGameData = m_pPreviousGameData; }

  // A firearm of the template "PistolT" (item type 5) with ammunition, 3 rounds loaded.
  ZWQ3ItemWeapon* Pistol() {
    if (!m_pPistolT) {
      ZGROUP* group = MakeGroup("Templates", root);
      m_pPistolT = static_cast<ZWQ3ItemTemplateWeapon*>(MakeGeomOf(ZWQ3ItemTemplateWeapon::kClassConstant, "PistolT"));
      EXPECT_TRUE(group->AddChild(m_pPistolT->GetBaseGeom(), 0));
      auto* ammo = static_cast<ZItemTemplateAmmo*>(MakeGeomOf(ZItemTemplateAmmo::kClassConstant, "RoundsT"));
      EXPECT_TRUE(root->AddChild(ammo->GetBaseGeom(), 0));
      ammo->GetBaseGeom()->Disable();
      ammo->m_ClipSize = 8;
      m_pPistolT->m_pAmmoTemplates->Add(RefWord(GetRefFromGeom(ammo)));
      m_pPistolT->m_CarryKind = IH_ONEHANDED;
      m_pPistolT->m_lItemType = kPistolType;
      m_pPistolT->SetIsFirearm(true);
      m_pPistolT->GetBaseGeom()->Disable();
    }
    ZItem* item = m_pPistolT->CreateItem(root, kItemCreateTag, false, false);
    EXPECT_TRUE(item && item->IsKindOf<ZWQ3ItemWeapon>());
    item->SetHolder(0, root, false, false);
    static_cast<ZWQ3ItemWeapon*>(item)->SetRoundsInClip(3);
    return static_cast<ZWQ3ItemWeapon*>(item);
  }

  ZVelmor3* player = nullptr;
  NamedTypes gameData;
  ZOSD hud;

 private:
  ZGameData* m_pPreviousGameData = nullptr;
  ZWQ3ItemTemplateWeapon* m_pPistolT = nullptr;
};

// A pick-up shows the item and runs the player's bookkeeping only when the hand took it.
TEST_F(ItemActionsTest, PickUpBookkeepingOnlyForATakenItem) {
  struct Case {
    const char* what;
    std::int32_t id;
    bool heldElsewhere;
    bool taken;
    bool shown;
  } kCases[] = {
      {"right hand, a free item", 4, false, true, true},
      {"left hand, a free item", 3, false, true, false},
      {"right hand, an item someone holds", 4, true, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    player->AttachToRightHand(0);
    player->AttachToLeftHand(0);
    hud.HideHeldItem(hud.GetHeldItemShown());
    ZItem* item = MakeItem(("Cup" + std::to_string(c.id) + (c.heldElsewhere ? "x" : "")).c_str(), IH_ONEHANDED,
                           ITEMSIZE_SMALL);
    ASSERT_NE(item, nullptr);
    if (c.heldElsewhere) item->SetHolder(Ref(MakeChild("Other", root)), nullptr, true, true);
    ZIKHAND* hand = c.id == 3 ? player->GetLeftHandIK() : player->GetRightHandIK();
    ZVelmorActionPickupItem action(c.id, player, hand, nullptr);
    action.SetItem(item);
    EXPECT_FALSE(action.OnAnimationEvent());
    EXPECT_EQ(hand->GetItem() == item, c.taken);
    EXPECT_EQ(hud.GetHeldItemShown(), c.shown ? Ref(item) : 0u);
  }
}

TEST_F(ItemActionsTest, PutAwayRemembersTheWeaponAndClearsTheHud) {
  ZWQ3ItemWeapon* pistol = Pistol();
  player->AttachToRightHand(Ref(pistol));
  hud.ShowWeapon(kPistolType);
  hud.ShowCrosshair(true);
  ZVelmorActionPutItem action(6, player, player->GetRightHandIK(), nullptr, nullptr, false);
  action.OnAnimationEvent();
  EXPECT_EQ(hud.GetWeaponShown(), 0);
  EXPECT_FALSE(hud.IsCrosshairShown());
  EXPECT_EQ(hud.m_nCurrentWeapon, kPistolType);

  // The left hand's put-away ends a paused dual wield and leaves the HUD's weapon alone.
  player->AttachToLeftHand(Ref(Pistol()));
  player->m_bDualWieldPaused = 1;
  hud.ShowWeapon(kPistolType);
  ZVelmorActionPutItem left(5, player, player->GetLeftHandIK(), nullptr, nullptr, false);
  left.OnAnimationEvent();
  EXPECT_EQ(player->m_bDualWieldPaused, 0);
  EXPECT_EQ(hud.GetWeaponShown(), kPistolType);
}

// After a swap the HUD shows the weapon the right hand holds now, not the one that left it.
TEST_F(ItemActionsTest, SwapShowsTheWeaponNowInTheRightHand) {
  ZWQ3ItemWeapon* pistol = Pistol();
  player->AttachToLeftHand(Ref(pistol));
  ZVelmorActionSwapItems toRight(11, player, player->GetRightHandIK(), player->GetLeftHandIK(), nullptr);
  toRight.OnAnimationEvent();
  ASSERT_EQ(player->GetRightHandItem(), pistol);
  EXPECT_EQ(hud.GetWeaponShown(), kPistolType);
  ZVelmorActionSwapItems toLeft(11, player, player->GetRightHandIK(), player->GetLeftHandIK(), nullptr);
  toLeft.OnAnimationEvent();
  ASSERT_EQ(player->GetLeftHandItem(), pistol);
  EXPECT_EQ(hud.GetWeaponShown(), 0);
}

TEST_F(ItemActionsTest, TheEndOfAReloadClearsThePendingReload) {
  for (std::int32_t id : {12, 13}) {
    player->m_bReloadPending = true;
    player->m_bDualWieldPaused = 1;
    {
      ZVelmorActionReloadItem action(id, player, id == 12 ? player->GetLeftHandIK() : player->GetRightHandIK(), nullptr,
                                     false);
      action.OnEnd();
    }
    EXPECT_FALSE(player->m_bReloadPending) << id;
    EXPECT_EQ(player->m_bDualWieldPaused, 0) << id;
  }
}

TEST_F(ItemActionsTest, ChamberBeginsOnlyWithAWeaponAndChambersAtOnceWithoutAModel) {
  // An empty hand ends the action at once.
  ZVelmorActionChamberItem empty(14, player, player->GetRightHandIK());
  EXPECT_FALSE(empty.Begin());
  EXPECT_EQ(empty.m_rWeapon, 0u);

  // A weapon without "Ground01": the round is chambered in Begin, which ends the action.
  ZWQ3ItemWeapon* pistol = Pistol();
  pistol->m_bNeedsChamber = true;
  player->AttachToRightHand(Ref(pistol));
  ZVelmorActionChamberItem chamber(14, player, player->GetRightHandIK());
  EXPECT_FALSE(chamber.Begin());
  EXPECT_EQ(chamber.m_rWeapon, Ref(pistol));
  EXPECT_TRUE(pistol->IsChambered());
  EXPECT_EQ(pistol->GetState(), IS_NORMAL);

  // A hand item that is no weapon is refused.
  player->AttachToRightHand(Ref(MakeItem("Cup", IH_ONEHANDED, ITEMSIZE_SMALL)));
  ZVelmorActionChamberItem cup(14, player, player->GetRightHandIK());
  EXPECT_FALSE(cup.Begin());
  EXPECT_EQ(cup.m_rWeapon, 0u);
}

TEST(HideWeaponTest, TheSegmentFollowsTheContainersHeight) {
  const struct {
    float height;
    float start, end;
  } kCases[] = {{120.0f, 0.0f, 31.0f},  {80.5f, 0.0f, 31.0f},    {80.0f, 46.0f, 76.0f},   {50.5f, 46.0f, 76.0f},
                {50.0f, 91.0f, 121.0f}, {20.0f, 136.0f, 166.0f}, {-59.5f, 136.0f, 166.0f}, {-60.0f, 181.0f, 228.0f},
                {-300.0f, 181.0f, 228.0f}};
  for (const auto& c : kCases) {
    const ZVelmorActionHideWeapon::Segment s = ZVelmorActionHideWeapon::SegmentForHeight(c.height);
    EXPECT_EQ(s.start, c.start) << c.height;
    EXPECT_EQ(s.end, c.end) << c.height;
  }
}

// The weapon goes into the container kHandOverFrames into the segment that the container's
// height picks, wherever that segment starts in the animation.
TEST_F(ItemActionsTest, TheHideWeaponHandOverCountsFromItsSegment) {
  ZAnimResourceDesc d;
  d.animations.push_back(Plain("/Test/HideWeapon", 229));
  LoadAnimations(d);
  const Animation::Header* hideAnim = db->GetHeader(0);
  ASSERT_NE(hideAnim, nullptr);
  // Heights count from his pelvis.
  ZMat3 pelvisRotation;
  ZVec3 pelvis{0.0f, 0.0f, 0.0f};
  player->GetChannelBoneTransform(ZVelmorActionHideWeapon::kPelvisChannel, pelvisRotation, pelvis);
  const struct {
    float height;  // the container's height above his pelvis
    float start, end;
  } kCases[] = {{120.0f, 0.0f, 31.0f}, {65.0f, 46.0f, 76.0f}, {0.0f, 136.0f, 166.0f}, {-100.0f, 181.0f, 228.0f}};
  int made = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.height);
    ZWQ3ItemWeapon* pistol = Pistol();
    player->AttachToRightHand(Ref(pistol));
    auto* box = static_cast<ZItemContainer*>(
        MakeGeomOf(ZItemContainer::kClassConstant, ("HideBox" + std::to_string(made++)).c_str()));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(root->AddChild(box->GetBaseGeom(), 0));
    box->GetBaseGeom()->SetPosition(ZVec3{0.0f, pelvis.y + c.height, -50.0f});

    ZVelmorActionHideWeapon hide(player);
    hide.m_rContainer = Ref(box);
    hide.m_rWeapon = Ref(pistol);
    hide.m_pAnim = hideAnim;
    ASSERT_TRUE(hide.Begin());
    Animation::ActiveAnimation* channel = player->FindActiveAnimationByHeader(hideAnim);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->m_fStartFrame, c.start);
    EXPECT_EQ(channel->m_fEndFrame, c.end);
    auto* table = const_cast<ZPoolAllocLinkSortRefTab*>(channel->GetCallbacks());
    ASSERT_NE(table, nullptr);
    std::vector<float> keys;
    for (RefWord* e = table->GetElementAtInList(0); e; e = table->NextInList(e)) keys.push_back(table->GetKey(e));
    EXPECT_EQ(keys, std::vector<float>{c.start + ZVelmorActionHideWeapon::kHandOverFrames});
    player->StopAnimations(false);
  }
}

}  // namespace
}  // namespace vq::test
