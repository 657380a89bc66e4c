// Putting an item into a container and taking it back: the reach window for the container's
// height, the near animation for a case in the other hand, the move itself (hands, container,
// HUD, mission controller, item watch), the merge of a retrieved weapon into a carried one of
// its kind, and the starts that are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/geomsextend/items/ZItemTemplateContainer.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/background/inventory/CInventory.h"
#include "velmor3/background/itemwatch/ZItemWatch.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/items/ZWQ3PlaceAction.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace placeactiontest {

constexpr int kReachFrames = 181;

class PlacingLevelControl final : public ZWQ3LevelControl {
 public:
  void OnItemPlaced(ZItem*) override { heard.push_back("placed"); }
  void OnItemRetrieved(ZItem*) override { heard.push_back("retrieved"); }
  std::vector<std::string> heard;
};

class PlaceActionTest : public PlayerTestScene {
 protected:
  PlaceActionTest() {
    LinkGameCharacters();
    LinkInventory();
    LinkItemWatch();
    scene->SetEventStage(5);
    LoadAnimations(SetOf("Sets\\Hero", {Plain("/PickPut/Right", kReachFrames), Plain("/PickPut/Left", kReachFrames)}));
    m_pPrevious = g_pGameData;
    g_pGameData = &gameData;
    gameData.m_pOSD = &osd;
    gameData.m_pLevelControl = &levelControl;
    PlayerSetup setup;
    setup.animationSet = "Sets\\Hero";
    player = MakePlayerOf(setup);
    if (player) gameData.SetPlayer(player, 0);
  }
  ~PlaceActionTest() override { g_pGameData = m_pPrevious; }

  // A carried game item of a fresh template, set up (with its attach box) to go into a
  // container at once.
  ZItem* Carried(const char* name) {
    ZItem* item = ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, name);
    EXPECT_NE(item, nullptr);
    if (!item) return nullptr;
    item->SetAttachBox(GetRefFromGeom(MakeChild((std::string(name) + "Handle").c_str(), root)));
    player->AddItem(GetRefFromGeom(item));
    return item;
  }
  // A container of capacity `capacity` taking items of `item`'s template, its origin at `at`.
  ZItemContainer* ContainerFor(const char* name, ZItem* item, std::uint32_t capacity, const ZVec3& at) {
    ZItem* made = MakeContainer(name);
    if (!made || !made->IsKindOf<ZItemContainer>()) return nullptr;
    auto* container = static_cast<ZItemContainer*>(made);
    auto* templ = static_cast<ZItemTemplateContainer*>(container->GetTemplate());
    templ->m_Capacity = capacity;
    templ->m_pAccepted->Add(RefWord(item->GetTemplateRef()));
    container->GetBaseGeom()->SetPosition(at);
    return container;
  }
  bool Running(std::int32_t id) const { return player->GetCurrentActionId() == id; }
  Animation::ActiveAnimation* Channel() const {
    auto* action = dynamic_cast<ZVelmorAction*>(player->GetActionQueue()->GetCurrentAction());
    return action ? action->m_pActiveAnimation : nullptr;
  }
  // Frames (of one animation frame each) until no action runs; how many ran.
  int RunToEnd(int limit = 300) {
    int frames = 0;
    while (player->GetCurrentActionId() != 0 && frames < limit) {
      Frame(player, 1.0f / 25.0f);
      ++frames;
    }
    return frames;
  }

  ZWQ3GameData gameData;
  ZOSD osd;
  PlacingLevelControl levelControl;
  ZVelmor3* player = nullptr;

 private:
  ZGameData* m_pPrevious = nullptr;
};

// The reach windows meet at -15, 5 and 30: each bound belongs to the window above it.
TEST(ReachWindowTest, TheHeightChoosesTheWindow) {
  const struct {
    float h;
    ZReachWindow window;
  } kCases[] = {
      {-40.0f, {135.0f, 180.0f, 156.0f}}, {-15.01f, {135.0f, 180.0f, 156.0f}}, {-15.0f, {90.0f, 135.0f, 113.0f}},
      {4.99f, {90.0f, 135.0f, 113.0f}},   {5.0f, {45.0f, 90.0f, 68.0f}},        {29.99f, {45.0f, 90.0f, 68.0f}},
      {30.0f, {0.0f, 45.0f, 20.0f}},      {200.0f, {0.0f, 45.0f, 20.0f}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.h);
    const ZReachWindow window = ReachWindowForHeight(c.h);
    EXPECT_EQ(window.first, c.window.first);
    EXPECT_EQ(window.last, c.window.last);
    EXPECT_EQ(window.callback, c.window.callback);
  }
}

// An item goes from the right hand into a box on a table and comes back out into the right
// hand: the reach plays the window for the box's height, the item moves at the callback (not
// before), and the HUD, the mission controller and the item's watchers hear of each move.
TEST_F(PlaceActionTest, AnItemGoesIntoAContainerAndComesBack) {
  ASSERT_NE(player, nullptr);
  ZItem* tool = Carried("Tool");
  ASSERT_NE(tool, nullptr);
  // His reference height without a pelvis bone is 100: the box 120 up gives h = -20.
  ZItemContainer* box = ContainerFor("Box", tool, 2, ZVec3{0.0f, 120.0f, -40.0f});
  ASSERT_NE(box, nullptr);
  ZGEOM* watcher = MakeChild("Watcher", root);
  ZItemWatch* watch = FindOrAddItemWatch(tool);
  ASSERT_TRUE(watcher && watch);
  watch->AddWatcher(GetRefFromGeom(watcher));
  player->TakeInRightHand(tool, true);
  osd.ShowHeldItem(GetRefFromGeom(tool));

  EXPECT_EQ(player->StartPlaceItem(box, tool), 0);
  Frame(player, 1.0f / 25.0f);
  ASSERT_TRUE(Running(ZWQ3PlaceAction::kFromRight));
  Animation::ActiveAnimation* channel = Channel();
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->m_fStartFrame, 135.0f);
  EXPECT_EQ(channel->m_fEndFrame, 180.0f);
  EXPECT_EQ(player->GetRightHandItem(), tool) << "not before the callback";
  const int frames = RunToEnd();
  EXPECT_GE(frames, 20);
  EXPECT_TRUE(box->Contains(GetRefFromGeom(tool)));
  EXPECT_EQ(player->GetRightHandItem(), nullptr);
  EXPECT_FALSE(player->ContainsItem(GetRefFromGeom(tool)));
  EXPECT_EQ(osd.GetHeldItemShown(), 0u);
  EXPECT_EQ(levelControl.heard, std::vector<std::string>{"placed"});

  EXPECT_EQ(player->StartRetrieveItem(box, tool), 0);
  Frame(player, 1.0f / 25.0f);
  ASSERT_TRUE(Running(ZWQ3PlaceAction::kIntoRight));
  RunToEnd();
  EXPECT_FALSE(box->Contains(GetRefFromGeom(tool)));
  EXPECT_EQ(player->GetRightHandItem(), tool);
  EXPECT_TRUE(player->ContainsItem(GetRefFromGeom(tool)));
  EXPECT_EQ(osd.GetHeldItemShown(), GetRefFromGeom(tool));
  EXPECT_EQ(levelControl.heard, (std::vector<std::string>{"placed", "retrieved"}));
}

// Putting an item into the case in the other hand plays the near animation whole, the item
// moving at its frame 5; without animations the place completes in its start and ends at once.
TEST_F(PlaceActionTest, TheCaseInTheOtherHandTakesTheNearAnimation) {
  ASSERT_NE(player, nullptr);
  ZItem* tool = Carried("Tool");
  ASSERT_NE(tool, nullptr);
  ZItemContainer* suitcase = ContainerFor("Suitcase", tool, 1, ZVec3{0.0f, 0.0f, 0.0f});
  ASSERT_NE(suitcase, nullptr);
  player->TakeInLeftHand(suitcase, true);
  player->TakeInRightHand(tool, true);

  player->StartPlaceItem(suitcase, tool);
  Frame(player, 1.0f / 25.0f);
  ASSERT_TRUE(Running(ZWQ3PlaceAction::kFromRight));
  Animation::ActiveAnimation* channel = Channel();
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->m_fStartFrame, 0.0f);
  EXPECT_EQ(channel->m_fEndFrame, float(kReachFrames - 1));
  int frames = 0;
  while (player->GetRightHandItem() == tool && frames < 20) {
    Frame(player, 1.0f / 25.0f);
    ++frames;
  }
  EXPECT_GE(frames, 3);
  EXPECT_LE(frames, 6);
  EXPECT_TRUE(Running(ZWQ3PlaceAction::kFromRight)) << "it goes on to the animation's end";
  RunToEnd();
  EXPECT_TRUE(suitcase->Contains(GetRefFromGeom(tool)));
  EXPECT_EQ(player->GetLeftHandItem(), suitcase);

  // Without animations: the item comes back out at the start and the action is over.
  auto* bare = new ZWQ3RetrieveAction(ZWQ3PlaceAction::kIntoRight, player);
  ASSERT_NE(bare, nullptr);
  bare->m_rItem = GetRefFromGeom(tool);
  bare->m_rTarget = GetRefFromGeom(suitcase);
  player->StartAction(bare);
  Frame(player, 1.0f / 25.0f);
  EXPECT_EQ(player->GetCurrentActionId(), 0);
  EXPECT_EQ(player->GetRightHandItem(), tool);
  EXPECT_FALSE(suitcase->Contains(GetRefFromGeom(tool)));
}

// A pistol taken out of a container while he carries one of its type: its rounds go onto the
// carried pistol's ammunition, it is hidden and disabled, and the carried pistol comes into
// the hand instead.
TEST_F(PlaceActionTest, ARetrievedWeaponOfACarriedKindMergesItsRounds) {
  ASSERT_NE(player, nullptr);
  auto* rounds = static_cast<ZItemTemplateAmmo*>(MakeGeomOf(ZItemTemplateAmmo::kClassConstant, "PistolRounds"));
  ASSERT_NE(rounds, nullptr);
  ASSERT_TRUE(root->AddChild(rounds->GetBaseGeom(), 0));
  rounds->m_ClipSize = 10;
  ZItem* carried = ItemOfTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, "PistolT");
  ASSERT_TRUE(carried && carried->IsKindOf<ZWQ3ItemWeapon>());
  auto* templ = static_cast<ZWQ3ItemTemplateWeapon*>(carried->GetTemplate());
  templ->m_lItemType = 20;
  templ->m_pAmmoTemplates->Add(RefWord(GetRefFromGeom(rounds)));
  ZItem* found = templ->CreateItem(root, kItemCreateTag, false, false);
  ASSERT_TRUE(found && found->IsKindOf<ZWQ3ItemWeapon>());
  static_cast<ZItemWeapon*>(found)->SetRoundsInClip(7);
  ZItem* ammo = rounds->CreateItem(root, kItemCreateTag, false, false);
  ASSERT_TRUE(ammo && ammo->IsKindOf<ZItemAmmo>());
  static_cast<ZItemAmmo*>(ammo)->SetRounds(12);
  player->AddItem(GetRefFromGeom(carried));
  player->AddItem(GetRefFromGeom(ammo));
  ZItemContainer* crate = ContainerFor("Crate", found, 1, ZVec3{0.0f, 60.0f, -40.0f});
  ASSERT_NE(crate, nullptr);
  found->SetAttachBox(GetRefFromGeom(MakeChild("FoundHandle", root)));
  crate->Insert(GetRefFromGeom(found), true);
  ASSERT_TRUE(crate->Contains(GetRefFromGeom(found)));

  player->StartRetrieveItem(crate, found);
  Frame(player, 1.0f / 25.0f);
  ASSERT_TRUE(Running(ZWQ3PlaceAction::kIntoRight));
  RunToEnd();
  EXPECT_EQ(static_cast<ZItemAmmo*>(ammo)->GetRounds(), 19u);
  EXPECT_EQ(player->GetRightHandItem(), carried);
  EXPECT_FALSE(crate->Contains(GetRefFromGeom(found)));
  EXPECT_EQ(found->GetState(), IS_HIDE);
  EXPECT_NE(found->GetBaseGeom()->GetFlags() & kGeomDisabled, 0u);
}

// Starts that cannot be carried out end at once with a log line and move nothing: a full
// container, a container that is gone, an item that is not in the container.
TEST_F(PlaceActionTest, FullGoneOrEmptyContainersAreRefused) {
  ASSERT_NE(player, nullptr);
  ZItem* tool = Carried("Tool");
  ZItem* other = Carried("Other");
  ASSERT_TRUE(tool && other);
  ZItemContainer* full = ContainerFor("Full", tool, 0, ZVec3{0.0f, 60.0f, -40.0f});
  ZItemContainer* empty = ContainerFor("Empty", tool, 1, ZVec3{0.0f, 60.0f, -40.0f});
  ZItemContainer* gone = ContainerFor("Gone", tool, 1, ZVec3{0.0f, 60.0f, -40.0f});
  ASSERT_TRUE(full && empty && gone);
  const ZGEOMREF goneRef = GetRefFromGeom(gone);
  ZGEOM::DeleteGeom(gone);
  ASSERT_EQ(GetGeomFromRef(goneRef), nullptr);

  const struct {
    const char* what;
    std::int32_t id;
    ZGEOMREF container;
    const char* logged;
  } kCases[] = {
      {"into a full container", ZWQ3PlaceAction::kFromRight, GetRefFromGeom(full), "is full"},
      {"into a container that is gone", ZWQ3PlaceAction::kFromRight, goneRef, "gone or no container"},
      {"out of a container without it", ZWQ3PlaceAction::kIntoRight, GetRefFromGeom(empty), "is not in the container"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    player->TakeInRightHand(tool, true);
    ZWQ3PlaceAction* action = c.id == ZWQ3PlaceAction::kIntoRight ? new ZWQ3RetrieveAction(c.id, player)
                                                                   : new ZWQ3PlaceAction(c.id, player);
    ASSERT_NE(action, nullptr);
    action->m_rItem = GetRefFromGeom(tool);
    action->m_rTarget = c.container;
    action->m_pReach = player->GetAnimationByName("/PickPut/Right");
    ScopedLogCapture log;
    player->StartAction(action);
    Frame(player, 1.0f / 25.0f);
    EXPECT_EQ(player->GetCurrentActionId(), 0);
    EXPECT_TRUE(log.Contains(c.logged));
    EXPECT_EQ(player->GetRightHandItem(), tool);
  }
  EXPECT_TRUE(levelControl.heard.empty());
}

}  // namespace placeactiontest
}  // namespace vq::test
