// The player choosing items from what he carries, taking items from the world, reloading, and
// the starters of his actions: which item actions each queues (in order) and which action it
// asks the factory for. Then the hands as each frame and the view see them: the drop and throw
// inputs, the confirmed use of an item, the nearest characters, the first-person hiding, the
// end of a drag and the hold pose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/eventsbase/actions/ZAction.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/background/inventory/CInventory.h"
#include "velmor3/background/itemwatch/ZItemWatch.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementIds.h"
#include "velmor3/gui/ZGui.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemContainer.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {

// The registry entry below and the player setups of these tests share this constant: the entry
// registers StartersVelmor3 under it, and a setup that carries it makes MakePlayerOf build that
// class, which is what makes the static_cast of its result valid.
constexpr std::int32_t kStartersVelmorConstant = 0x7E20A125;  // base ZVelmor3

// A player whose movement mode the test sets and who records every action he asks the
// factory for, in order.
class StartersVelmor3 final : public ZVelmor3 {
  // The macro brings in the class entry accessor, whose body follows the registry entry further
  // down because it returns that object.
  VQ_GEOM_CLASS(StartersVelmor3)
 public:
  // Left empty so that the base class's control handling does not run for this player. Tests set
  // the frame's inputs, such as m_bDropItem, themselves and then call the method that reads them.
  void UpdateControls() override {}
  // A mode of zero or more wins over the real movement. At -1 the base class answers, which is the
  // case while the player is being built, since MakePlayer sets the mode only afterwards.
  std::int32_t GetMovementModeId() const override { return mode >= 0 ? mode : ZVelmor3::GetMovementModeId(); }
  ZLnkAction* CreateAction(std::int32_t actionId) override;
  // Set to one of the wq3movement ids to pretend that movement. No movement mode is switched by
  // it; just the answer of GetMovementModeId changes.
  std::int32_t mode = -1;
  // The ids in the order they were asked for, whether or not an action came of it. Hold and Run
  // empty it, so a test compares just what its own call asked for.
  std::vector<std::int32_t> made;
  // Ids the factory has no action for yet that this player makes anyway (an action that runs
  // until it is cancelled), so that what follows them can be seen.
  std::vector<std::int32_t> madeHere;
};

// A namespace-scope object, so it is constructed before the tests run and the class is known by
// the time a test makes a player. The name "ZVelmor3" gives the base class in the registry.
static ZGeomClassEntry s_StartersVelmor3(
    kStartersVelmorConstant, ZGeomClassInfo("StartersVelmor3", sizeof(StartersVelmor3), "ZVelmor3", kStartersVelmorConstant),
    &CreateGeomOfClass<StartersVelmor3>);

// Returns the one registered entry, so the class and its registration refer to the same object.
ZGeomClassEntry& StartersVelmor3::StaticClassEntry() { return s_StartersVelmor3; }

// A mission controller that records what it is told.
class RecordingLevelControl : public ZWQ3LevelControl {
 public:
  // "pickup" is what TakeItem leads to before the hands act, while "picked up" comes from
  // OnItemTaken once the item is his. The two strings are kept apart so that a test can tell which
  // call was made.
  void OnItemPickup(ZItem*) override { heard.push_back("pickup"); }
  void OnItemPickedUp(ZItem*) override { heard.push_back("picked up"); }
  void OnItemDropped(ZItem*) override { heard.push_back("dropped"); }
  void OnItemHandled(ZItem*) override { heard.push_back("handled"); }
  void OnClothesChanged(std::uint32_t) override { heard.push_back("clothes"); }
  void OnObjectEntered(ZGEOM*) override { heard.push_back("entered"); }
  // A question and not a notice, so it adds nothing to the record. It stays true unless a test
  // changes allowDisarm.
  bool AllowDisarm(ZGEOM*) override { return allowDisarm; }
  bool allowDisarm = true;
  // Grows in call order over the whole test. Tests clear it just before the call they look at,
  // since making players and items may already have reported something.
  std::vector<std::string> heard;
};

using Ids = std::vector<std::int32_t>;

// An action of any id that runs until it is cancelled.
class StarterHeldAction final : public ZVelmorAction {
 public:
  StarterHeldAction(std::int32_t id, ZVelmor3* player) : ZVelmorAction(id, player) {}
  // Accepting the start and then answering true on each update keeps the action current until the
  // queue is cleared, as Hold does at the start of the next case.
  bool Begin() override { return true; }
  bool Update() override { return true; }
  const char* GetName() const override { return "StarterHeldAction"; }
};

// Records first and creates second, so an id for which no action is made still appears in the
// record. Ids listed in madeHere get a held action, the others go to the real factory. A new
// action is handed to the caller.
ZLnkAction* StartersVelmor3::CreateAction(std::int32_t actionId) {
  made.push_back(actionId);
  // With madeHere = {0x1000001E, 0x1000001F}, a request for 0x1000001E returns a held action,
  // while a request for 3 passes both entries and reaches the base class.
  for (std::int32_t id : madeHere)
    if (id == actionId) return new StarterHeldAction(actionId, this);
  return ZVelmor3::CreateAction(actionId);
}

class StartersTest : public PlayerTestScene {
 protected:
  // Links the game's classes, then puts the recording controller into the game data before the
  // global pointer is set, so code that reads the global finds a controller from the start. The
  // former pointer is kept for the destructor.
  StartersTest() {
    LinkGameCharacters();
    LinkInventory();
    LinkItemWatch();
    scene->SetEventStage(5);
    AnswerLevelIntsFromMap();
    m_pPreviousGameData = g_pGameData;
    gameData.m_pLevelControl = &levelControl;
    g_pGameData = &gameData;
  }
  // The body runs before the members are destroyed, so the global pointer is set back while
  // gameData still exists and does not outlive it.
  ~StartersTest() override {
    g_pGameData = m_pPreviousGameData;
    // The setting belongs to the weapon class and not to one weapon, so it would carry over into
    // the next test if it were left on.
    ZItemWeapon::SetInfiniteAmmo(false);
  }

  // Makes the recording player and, once he is built, pins his movement to walking. Several
  // starters and selections ask for the movement mode, and without a pinned one they would depend
  // on where the scene lets him stand. Returns null when creation fails, which each test checks
  // first.
  StartersVelmor3* MakePlayer() {
    PlayerSetup setup;
    setup.classConstant = kStartersVelmorConstant;
    auto* player = static_cast<StartersVelmor3*>(MakePlayerOf(setup));
    if (player) player->mode = wq3movement::kPrimaryMove;
    return player;
  }
  // A carried game item of a fresh template, of that item type and carry kind.
  ZWQ3Item* Item(StartersVelmor3* player, std::int32_t type, ITEMHANDS carry = IH_ONEHANDED,
                 const char* templateName = nullptr) {
    // The counter is shared with Weapon and Case, so generated names do not repeat within a test:
    // an item, an item and a weapon become Item0, Item1 and Weapon2. A name passed in leaves the
    // counter alone.
    const std::string name = templateName ? templateName : "Item" + std::to_string(m_nMade++);
    ZItem* item = ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, name.c_str());
    EXPECT_TRUE(item && item->IsKindOf<ZWQ3Item>());
    // EXPECT_TRUE records a failure but goes on, so the check is repeated here to keep the cast
    // below from being reached with a wrong or null item. The caller's ASSERT_TRUE then ends the
    // test.
    if (!item || !item->IsKindOf<ZWQ3Item>()) return nullptr;
    auto* gameItem = static_cast<ZWQ3Item*>(item);
    gameItem->SetItemType(type);
    // The carry kind sits on the template and so holds for all items made from it. A fresh
    // template for each item keeps one item's kind from changing another's.
    gameItem->GetTemplate()->SetCarryKind(carry);
    // Added last, when type and carry kind are set, so the inventory receives the finished item. A
    // null player leaves the item lying in the world, which the pickup tests need.
    if (player) player->AddItem(Ref(item));
    return gameItem;
  }
  // A carried game weapon of a fresh template of that item type.
  ZWQ3ItemWeapon* Weapon(StartersVelmor3* player, std::int32_t type, ITEMHANDS carry = IH_ONEHANDED) {
    const std::string name = "Weapon" + std::to_string(m_nMade++);
    ZItem* item = ItemOfTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, name.c_str());
    EXPECT_TRUE(item && item->IsKindOf<ZWQ3ItemWeapon>());
    if (!item || !item->IsKindOf<ZWQ3ItemWeapon>()) return nullptr;
    // A weapon's type is written to its template, unlike the plain item above, which is given it
    // directly. It has to be there before the weapon is added to the player.
    static_cast<ZWQ3ItemTemplateWeapon*>(item->GetTemplate())->m_lItemType = type;
    item->GetTemplate()->SetCarryKind(carry);
    if (player) player->AddItem(Ref(item));
    return static_cast<ZWQ3ItemWeapon*>(item);
  }
  // An empty case of that item type lying in the world.
  ZWQ3ItemContainer* Case(std::int32_t type) {
    const std::string name = "Case" + std::to_string(m_nMade++);
    ZItem* item = ItemOfTemplate(ZWQ3ItemTemplateContainer::kClassConstant, name.c_str());
    EXPECT_TRUE(item && item->IsKindOf<ZWQ3ItemContainer>());
    if (!item || !item->IsKindOf<ZWQ3ItemContainer>()) return nullptr;
    // The type decides how TakeItem treats the container: 96 and 105 act as cases in the tests,
    // while 89, a toolbox, is taken like an ordinary item.
    static_cast<ZWQ3ItemTemplateContainer*>(item->GetTemplate())->m_lItemType = type;
    return static_cast<ZWQ3ItemContainer*>(item);
  }
  // Empty queue, the given hands, nothing recorded.
  void Hold(StartersVelmor3* player, ZItem* right, ZItem* left) {
    // Clearing the queue first removes what the previous case left running or waiting, so it
    // cannot act on the hands that are set next.
    player->GetActionQueue()->Clear();
    // Both hands are emptied before either is filled. Cases move the same item from one hand to
    // the other, and this way it has left its old hand before it is attached to the new one.
    player->AttachToRightHand(0);
    player->AttachToLeftHand(0);
    player->AttachToRightHand(Ref(right));
    player->AttachToLeftHand(Ref(left));
    // Forgets items noted as put away in an earlier case, which could otherwise be taken out again
    // in this one.
    player->m_bItemStoredRight = player->m_bItemStoredLeft = false;
    // Cleared last, so nothing asked for while the hands were changed counts towards the case.
    player->made.clear();
  }
  // An action of that id runs (with nothing waiting behind it); nothing recorded.
  static void Run(StartersVelmor3* player, std::int32_t id) {
    // The held action is built directly and not through CreateAction. StartAction puts it in the
    // queue and the one Update makes it current; without that update it would still be waiting,
    // which the player treats differently from a running action.
    player->StartAction(new StarterHeldAction(id, player));
    player->GetActionQueue()->Update();
    player->made.clear();
  }

  ZWQ3GameData gameData;
  // Reached by the player through gameData, so what he reports can be read here without any
  // lookup.
  RecordingLevelControl levelControl;

 private:
  int m_nMade = 0;
  ZGameData* m_pPreviousGameData = nullptr;
};

// Reads the queued ids as the table shows them: 5 and 6 put the left and right item away, 7 and 8
// take one out into the left and right hand, 10 drops the right item, and 11 moves an item across
// to the other hand. The order matters, since a hand has to be free before the new item comes into
// it.
TEST_F(StartersTest, SelectingACarriedItemFreesTheHandsItNeeds) {
  StartersVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Item* wrench = Item(player, 46);
  ZWQ3Item* tool = Item(player, 46);
  ZWQ3ItemWeapon* pistol = Weapon(player, 5);
  ZWQ3ItemWeapon* kept = Weapon(player, 7);
  ZWQ3ItemWeapon* rifle = Weapon(player, 6, IH_TWOHANDED);
  // Three names around one refused name: "GuidanceSystem" itself is refused, while the shorter
  // "Guidance" and the longer "GuidanceSystem2" are accepted. Together they show that the whole
  // name is compared and not just a beginning.
  ZWQ3Item* guidance = Item(player, 46, IH_ONEHANDED, "GuidanceSystem");
  ZWQ3Item* guidanceShort = Item(player, 46, IH_ONEHANDED, "Guidance");
  ZWQ3Item* guidanceLong = Item(player, 46, IH_ONEHANDED, "GuidanceSystem2");
  ASSERT_TRUE(wrench && tool && pistol && kept && rifle && guidance && guidanceShort && guidanceLong);
  // Marks this weapon as one that cannot be put away. It has a template of its own, so the pistol
  // and the rifle stay storable.
  kept->GetTemplate()->m_lNoStow = 1;

  // What happens to the right item depends on three things: whether it can be put away (6), else
  // whether the left hand is empty and the new item needs one hand (11), else it is dropped (10).
  // For example the kept weapon with an empty left hand gives {11, 8} for the wrench but {10, 8}
  // for the rifle, which needs both hands.
  const struct {
    const char* what;
    ZItem* right;
    ZItem* left;
    ZItem* selected;
    bool result;
    Ids made;
  } kCases[] = {
      {"empty hands: the item comes out", nullptr, nullptr, wrench, true, {8}},
      {"a storable right item is put away first", pistol, nullptr, wrench, true, {6, 8}},
      {"the right item itself: nothing", wrench, nullptr, wrench, false, {}},
      {"the left weapon swaps over", nullptr, pistol, pistol, true, {11}},
      {"a kept weapon moves to the empty left hand", kept, nullptr, wrench, true, {11, 8}},
      {"a kept weapon beside a left item is dropped", kept, tool, wrench, true, {10, 8}},
      {"a kept weapon is dropped for a two-handed item", kept, nullptr, rifle, true, {10, 8}},
      {"a two-handed item puts the left item away", nullptr, tool, rifle, true, {5, 8}},
      {"the guidance system is never selected", nullptr, nullptr, guidance, false, {}},
      {"a name that only begins like it is selected", nullptr, nullptr, guidanceShort, true, {8}},
      {"a longer name is selected", nullptr, nullptr, guidanceLong, true, {8}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Hold(player, c.right, c.left);
    EXPECT_EQ(player->SelectInventoryItem(Ref(c.selected)), c.result);
    EXPECT_EQ(player->made, c.made);
  }

  // With the right hand's get-out waiting (not running), a second item goes to the left hand.
  Hold(player, nullptr, nullptr);
  // Queued without an update, so the request waits and no action is current. The right hand is
  // already spoken for by the pistol, and the wrench therefore gets id 7, the left hand's get-out,
  // instead of 8.
  ASSERT_TRUE(player->DoItemAction(ZLNKWHANDS::kActGetRight, Ref(pistol)));
  player->made.clear();
  EXPECT_TRUE(player->SelectInventoryItem(Ref(wrench)));
  EXPECT_EQ(player->made, Ids{7});

  // While a hand action runs nothing is chosen.
  Hold(player, nullptr, nullptr);
  // The same id as in the step before, but now running. That difference alone turns an accepted
  // selection into a refused one.
  Run(player, ZLNKWHANDS::kActGetRight);
  ASSERT_EQ(player->GetCurrentActionId(), ZLNKWHANDS::kActGetRight);
  EXPECT_FALSE(player->SelectInventoryItem(Ref(wrench)));
  EXPECT_EQ(player->made, Ids{});
}

TEST_F(StartersTest, ASelectionThatNamesNoCarriedItemIsRefusedAndLogged) {
  StartersVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Item* notCarried = Item(nullptr, 46);
  ZWQ3Item* carried = Item(player, 46);
  ASSERT_TRUE(notCarried && carried);
  // Each row fails at a different point: the reference resolves to nothing, it resolves to an item
  // he does not have, or it resolves to something that is not an item. All three end in the same
  // log line.
  const struct {
    const char* what;
    ZGEOMREF ref;
  } kCases[] = {
      {"a reference to nothing", 0x7FFF0001u},
      {"an item in the world", Ref(notCarried)},
      {"a geom that is no item", Ref(player)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Hold(player, nullptr, nullptr);
    // Opened after Hold, so the line searched for must come from the selection itself.
    ScopedLogCapture log;
    EXPECT_FALSE(player->SelectInventoryItem(c.ref));
    EXPECT_TRUE(log.Contains("no item he carries"));
    EXPECT_EQ(player->made, Ids{});
  }
  // The request pair's first byte holds every selection back.
  Hold(player, nullptr, nullptr);
  // The item is carried and the hands are empty, which would otherwise be accepted with {8}, so
  // the refusal comes from this byte. It is set back at once to leave the player as he was.
  player->m_RequestPair[0] = 1;
  EXPECT_FALSE(player->SelectInventoryItem(Ref(carried)));
  player->m_RequestPair[0] = 0;
  EXPECT_EQ(player->made, Ids{});
}

TEST_F(StartersTest, ItemsUsedStraightFromTheInventory) {
  StartersVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZWQ3Camera* camera = MakeGameCamera("Camera", identity, ZVec3{0.0f, 150.0f, 300.0f});
  ASSERT_NE(camera, nullptr);
  player->m_pCamera = camera;

  // Painkillers heal half the maximum for good; adrenaline a quarter, for a while. Both are
  // used up.
  ZWQ3Item* painkillers = Item(player, 265);
  ZWQ3Item* adrenaline = Item(player, 267);
  ASSERT_TRUE(painkillers && adrenaline);
  // With a maximum of 60 and 20 left, painkillers add 60 / 2 = 30 and give 50. Adrenaline would
  // add 60 / 4 = 15, but just 10 fit below the maximum, so health becomes 60 and the temporary
  // part is the 10 really gained, not 15.
  player->m_fMaxHealth = 60.0f;
  player->m_fHealth = 20.0f;
  EXPECT_TRUE(player->SelectInventoryItem(Ref(painkillers)));
  EXPECT_FLOAT_EQ(player->m_fHealth, 50.0f);
  EXPECT_FLOAT_EQ(player->m_fTemporaryHealth, 0.0f);
  EXPECT_FALSE(player->ContainsItem(Ref(painkillers)));
  EXPECT_TRUE(player->SelectInventoryItem(Ref(adrenaline)));
  EXPECT_FLOAT_EQ(player->m_fHealth, 60.0f) << "capped at the maximum";
  EXPECT_FLOAT_EQ(player->m_fTemporaryHealth, 10.0f);
  // The temporary health comes with a delay that is set when the adrenaline is used; until then
  // nothing of it is counted as temporary, as the painkillers' check shows.
  EXPECT_FLOAT_EQ(player->m_fTemporaryHealthDelay, 120.0f);
  EXPECT_FALSE(player->ContainsItem(Ref(adrenaline)));

  // The binoculars only while he walks about, and nothing else is chosen through them.
  ZWQ3Item* binoculars = Item(player, 266);
  ZWQ3Item* wrench = Item(player, 46);
  ASSERT_TRUE(binoculars && wrench);
  // On the ladder the request is refused and the camera stays in the follow view. The same item is
  // accepted as soon as the mode is walking again, so the refusal did not use it up.
  player->mode = wq3movement::kClimbLadder;
  EXPECT_FALSE(player->SelectInventoryItem(Ref(binoculars)));
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_FOLLOW);
  player->mode = wq3movement::kPrimaryMove;
  EXPECT_TRUE(player->SelectInventoryItem(Ref(binoculars)));
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_BINOCULARS);
  // Empties the record, so the final check covers the wrench alone. The camera stays in the
  // binocular view, which is the reason the wrench is refused.
  Hold(player, nullptr, nullptr);
  {
    ScopedLogCapture log;
    EXPECT_FALSE(player->SelectInventoryItem(Ref(wrench)));
    EXPECT_TRUE(log.Contains("binocular view"));
  }
  EXPECT_EQ(player->made, Ids{});
}

// TakeItem queues what frees the hands and answers with a code for how the item is then taken. In
// these rows 2 is the normal hand pickup, 4 a pickup that is not made into the hand, 5 a pistol
// pair taken into an empty right hand, and 0 means that nothing is taken.
TEST_F(StartersTest, TakingAnItemFromTheWorldAnswersHowTheHandsTakeIt) {
  StartersVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3ItemWeapon* pistol = Weapon(player, 5);
  ZWQ3ItemWeapon* kept = Weapon(player, 7);
  ZWQ3Item* tool = Item(player, 46);
  ZWQ3Item* found = Item(nullptr, 46);
  ZWQ3Item* bulky = Item(nullptr, 46, IH_TWOHANDED);
  ZWQ3Item* pocketed = Item(nullptr, 46, IH_NONE);
  ZWQ3ItemWeapon* shotgun = Weapon(nullptr, 9, IH_TWOHANDED);
  ZWQ3ItemWeapon* pair = Weapon(nullptr, 3);
  ASSERT_TRUE(pistol && kept && tool && found && bulky && pocketed && shotgun && pair);
  kept->GetTemplate()->m_lNoStow = 1;

  // A two-handed item frees the right hand before the left, {6, 5}. The pistol pair asks about the
  // right hand first: if it is empty the pair is taken with code 5 and the left item stays,
  // otherwise both hands are freed and the code is 4.
  const struct {
    const char* what;
    ZItem* right;
    ZItem* left;
    ZItem* taken;
    std::int32_t code;
    Ids made;
  } kCases[] = {
      {"empty hands take it", nullptr, nullptr, found, 2, {}},
      {"the right item is put away for it", pistol, nullptr, found, 2, {6}},
      {"a kept weapon is dropped beside a left item", kept, tool, found, 2, {10}},
      {"a kept weapon moves to the empty left hand", kept, nullptr, found, 2, {11}},
      {"an item not carried in the hand is taken normally", pistol, tool, pocketed, 4, {}},
      {"a two-handed item frees both hands", pistol, tool, bulky, 2, {6, 5}},
      {"a two-handed weapon frees both hands", pistol, tool, shotgun, 2, {6, 5}},
      {"a pistol pair into the empty right hand", nullptr, tool, pair, 5, {}},
      {"a pistol pair after both hands are freed", pistol, tool, pair, 4, {6, 5}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Hold(player, c.right, c.left);
    // Cleared before each case, because a pair taken with code 4 sets it and would make a later
    // row appear to have set it too.
    player->m_bHideHandsLayer = 0;
    levelControl.heard.clear();
    EXPECT_EQ(player->TakeItem(c.taken), c.code);
    EXPECT_EQ(player->made, c.made);
    // Code 4 alone does not hide the hands layer: the pocketed item also answers 4 and leaves the
    // flag at zero. It takes the pistol pair together with that code.
    EXPECT_EQ(player->m_bHideHandsLayer != 0, c.taken == pair && c.code == 4);
    // Weapons and hand-carried items are announced to the mission controller first.
    EXPECT_EQ(levelControl.heard.size(), c.taken == pocketed ? 0u : 1u);
  }

  // Nothing is taken while a pickup waits.
  Hold(player, nullptr, nullptr);
  // The pickup is queued but not yet running, and that is enough to refuse a second one: the
  // answer is 0 and the hands are not freed for the bulky item.
  ASSERT_TRUE(player->DoItemAction(ZLNKWHANDS::kActPickupRight, Ref(found)));
  player->made.clear();
  EXPECT_EQ(player->TakeItem(bulky), 0);
  EXPECT_EQ(player->made, Ids{});
}

// An empty case taken beside a weapon takes the weapon in: a rifle case the long arm of the
// right hand, packed where the case lies; a briefcase the one-handed weapon held, placed in it
// before the left hand picks it up. Otherwise the case comes into the left hand (code 1), where
// choosing it opens it, the right hand keeping what it holds.
TEST_F(StartersTest, AnEmptyCaseTakenBesideAWeaponTakesTheWeaponIn) {
  StartersVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  // Both placing actions are made by the test player, so the queue has a real action in front and
  // the pickup that follows it, id 3, is asked for as well.
  player->madeHere = {0x1000001E, 0x1000001F};
  ZWQ3ItemWeapon* pistol = Weapon(player, 5);
  ZWQ3ItemWeapon* revolver = Weapon(player, 17);
  ZWQ3ItemWeapon* rifle = Weapon(player, 6, IH_TWOHANDED);
  ZWQ3ItemWeapon* sniper = Weapon(player, 4, IH_TWOHANDED);
  ZWQ3Item* wrench = Item(player, 46);
  ZWQ3ItemContainer* flightCase = Case(96);
  ZWQ3ItemContainer* sniperCase = Case(195);
  ZWQ3ItemContainer* fullCase = Case(114);
  ZWQ3ItemContainer* briefcase = Case(105);
  ZWQ3ItemContainer* toolbox = Case(89);
  ZWQ3ItemWeapon* inside = Weapon(nullptr, 6, IH_TWOHANDED);
  ASSERT_TRUE(pistol && revolver && rifle && sniper && wrench && flightCase && sniperCase && fullCase && briefcase && toolbox &&
              inside);
  // The weapon inside makes this case count as full. In the table it is then only taken, with code
  // 1, even with a rifle in the right hand.
  fullCase->Insert(Ref(inside), true);
  ASSERT_TRUE(fullCase->Contains(Ref(inside)));

  // The two packing ids depend on the kind of rifle case, the two placing ids on which hand holds
  // the weapon that goes into the briefcase.
  constexpr std::int32_t kPackFlightCase = 0x10000044, kPackSniper = 0x1000001A;
  constexpr std::int32_t kPlaceRight = 0x1000001E, kPlaceLeft = 0x1000001F;
  // Code 0 means that the queued actions do the whole job, 1 that the case comes into the left
  // hand, and 2 an ordinary pickup. A rifle with a wrench beside it and an empty flight case gives
  // {5, 0x10000044}: the wrench is put away, then the rifle is packed. With the full case the same
  // hands give just {5} and code 1.
  const struct {
    const char* what;
    ZItem* right;
    ZItem* left;
    ZItem* taken;
    std::int32_t code;
    Ids made;
  } kCases[] = {
      {"a rifle is packed into a flight case", rifle, nullptr, flightCase, 0, {kPackFlightCase}},
      {"a sniper rifle into its case", sniper, nullptr, sniperCase, 0, {kPackSniper}},
      {"packing puts the left item away first", rifle, wrench, flightCase, 0, {5, kPackFlightCase}},
      {"a pistol does not go into a rifle case", pistol, nullptr, flightCase, 1, {}},
      {"a case that holds something is only taken", rifle, nullptr, fullCase, 1, {}},
      {"a left item is put away for a case", rifle, wrench, fullCase, 1, {5}},
      {"a pistol goes into a briefcase", pistol, nullptr, briefcase, 0, {kPlaceRight, 3}},
      {"the left hand's pistol too", nullptr, pistol, briefcase, 0, {kPlaceLeft, 3}},
      {"the right hand's pistol first", pistol, revolver, briefcase, 0, {kPlaceRight, 3}},
      {"a rifle does not go into a briefcase", rifle, nullptr, briefcase, 1, {}},
      {"no weapon: the briefcase is only taken", wrench, nullptr, briefcase, 1, {}},
      {"a toolbox is no case", pistol, nullptr, toolbox, 2, {6}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Hold(player, c.right, c.left);
    levelControl.heard.clear();
    EXPECT_EQ(player->TakeItem(c.taken), c.code);
    EXPECT_EQ(player->made, c.made);
    // Heard exactly once in each row, including those that answer 0 because the weapon is packed
    // where the case lies.
    EXPECT_EQ(levelControl.heard, std::vector<std::string>{"pickup"}) << "the mission controller hears first";
  }

  // The pair's pistols are not put into a case one by one.
  ZWQ3ItemWeapon* pickup = Weapon(player, 3);
  ASSERT_NE(pickup, nullptr);
  Hold(player, pistol, nullptr);
  // The same hands and the same briefcase as in the row that places the pistol. The one difference
  // is the partner, so a missing placing action is due to the pair.
  player->m_pDualPartner = Ref(pickup);
  player->TakeItem(briefcase);
  EXPECT_EQ(std::count(player->made.begin(), player->made.end(), kPlaceRight), 0);
  player->m_pDualPartner = 0;
}

// A reload needs the weapon in one of his hands, rounds for it and no reload already waiting. The
// tests check the queued ids, 13 for the right hand and 12 for the left, and the flag that tells
// whether a reload was started.
TEST_F(StartersTest, AReloadStartsOnlyWhereItCan) {
  StartersVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZWQ3Camera* camera = MakeGameCamera("Camera", identity, ZVec3{0.0f, 150.0f, 300.0f});
  ASSERT_NE(camera, nullptr);
  ZWQ3ItemWeapon* pistol = Weapon(player, 5);
  ZWQ3ItemWeapon* second = Weapon(player, 5);
  ZWQ3Item* tool = Item(player, 46);
  ZWQ3Item* suitcase = Item(player, 61);
  // A weapon that fires rounds he does not carry.
  auto* dryTemplate = static_cast<ZWQ3ItemTemplateWeapon*>(AddTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, "DryT"));
  ASSERT_NE(dryTemplate, nullptr);
  auto* ammo = static_cast<ZItemTemplateAmmo*>(AddTemplate(ZItemTemplateAmmo::kClassConstant, "DryRoundsT"));
  ASSERT_NE(ammo, nullptr);
  ammo->m_lItemType = 30;
  // Naming a round type makes the weapon depend on carried rounds, and none of type 30 are given
  // to the player. Weapon() adds no such entry, so the pistols in the other rows are not held back
  // by this.
  dryTemplate->m_pAmmoTemplates->Add(RefWord(Ref(ammo)));
  ZItem* dryItem = dryTemplate->CreateItem(root, kItemCreateTag, false, false);
  ASSERT_TRUE(dryItem && dryItem->IsKindOf<ZItemWeapon>());
  auto* dry = static_cast<ZItemWeapon*>(dryItem);
  ASSERT_TRUE(pistol && second && tool && suitcase);

  // The state a case starts from besides the hands: nothing special, a reload of the pistol
  // already queued, or a second pistol that belongs to the first.
  enum Pre { kNone, kReloadQueued, kDualPair };
  // A left item is put away before a right reload, {5, 13}, but the suitcase of type 61 may stay,
  // which leaves {13}. For a pair the right pistol is reloaded first and the left one after it,
  // {13, 12}.
  const struct {
    const char* what;
    ZItem* right;
    ZItem* left;
    ZItemWeapon* weapon;
    Pre pre;
    Ids made;
  } kCases[] = {
      {"the right weapon reloads", pistol, nullptr, pistol, kNone, {13}},
      {"the left weapon reloads", nullptr, pistol, pistol, kNone, {12}},
      {"no carried rounds, no reload", dry, nullptr, dry, kNone, {}},
      {"a left item is put away first", pistol, tool, pistol, kNone, {5, 13}},
      {"a case stays in the left hand", pistol, suitcase, pistol, kNone, {13}},
      {"a weapon in neither hand", nullptr, nullptr, pistol, kNone, {}},
      {"a reload already waits", pistol, nullptr, pistol, kReloadQueued, {}},
      {"a pistol pair reloads both", pistol, second, pistol, kDualPair, {13, 12}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Hold(player, c.right, c.left);
    // A partner that is set marks the pair. The reference is that of the tool, and the weapons
    // reloaded are still those in the two hands.
    player->m_pDualPartner = c.pre == kDualPair ? Ref(tool) : 0;
    if (c.pre == kReloadQueued) {
      // Put in the queue through the player, then taken off the record, so the empty list in this
      // row means that StartReload added no second reload.
      ASSERT_TRUE(player->DoItemAction(ZLNKWHANDS::kActReloadRight, Ref(pistol)));
      player->made.clear();
    }
    player->m_bReloadStarted = 0;
    levelControl.heard.clear();
    player->StartReload(c.weapon);
    EXPECT_EQ(player->made, c.made);
    // The flag follows what was queued: a refused reload, such as the one without rounds, must
    // leave it at zero. It is reset before each case for that reason.
    EXPECT_EQ(player->m_bReloadStarted != 0, !c.made.empty());
    // The controller hears of the attempt in each row, the refused ones included.
    EXPECT_EQ(levelControl.heard, std::vector<std::string>{"handled"});
  }
  player->m_pDualPartner = 0;

  // A reload in the scope view goes back to first person and keeps the view from toggling.
  player->m_pCamera = camera;
  camera->SetCameraMode(WQ3CAM_SCOPE);
  Hold(player, pistol, nullptr);
  player->StartReload(pistol);
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_FIRSTPERSON);
  // The current mode is first person now, but this flag by itself still makes IsInScopeView answer
  // true, so the scope is remembered during the reload. The view toggle is off for the same time.
  EXPECT_TRUE(player->m_bScopeActive);
  EXPECT_FALSE(player->m_bViewToggleAllowed);
}

// Every starter asks the factory for its own action, after the item actions that free the
// hands it needs; those that may not interrupt answer the running action's id instead.
TEST_F(StartersTest, EachStarterAsksTheFactoryForItsAction) {
  StartersVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Item* tool = Item(player, 46);
  ZWQ3ItemWeapon* pistol = Weapon(player, 5);
  ZWQ3Item* wire = Item(player, 38);
  ZWQ3Item* syringe = Item(player, 51);
  ZWQ3Item* bottle = Item(player, 46);
  ZWQ3Item* sniper = Item(player, 4);
  ASSERT_TRUE(tool && pistol && wire && syringe && bottle && sniper);
  ZGEOM* target = MakeChild("Target", root);
  ASSERT_NE(target, nullptr);
  ZGEOM* actor = MakeGeomOf(ZWQ3Actor::kClassConstant, "Guard");
  ASSERT_NE(actor, nullptr);
  ASSERT_TRUE(root->AddChild(actor->GetBaseGeom(), 0));
  // The clothes starter takes an action and not a geom, so the target gets one of type AT_CLOTHES
  // that can be handed over.
  ZAction* operation = SetupGeomAction(target, "Do it", nullptr, AT_CLOTHES, 0, 0, 0, 0);
  ASSERT_NE(operation, nullptr);

  using Start = std::function<std::int32_t()>;
  // The clothes starters answer whether they started: as 0 when they did, else as the running
  // action's id, like the others.
  auto clothes = [&](bool started) { return started ? 0 : player->GetCurrentActionId(); };
  // Some rows end in an item action after the game action. Pouring gives {6, 8, 0x1000002E, 6}:
  // the pistol goes away, the bottle comes out, it is poured, and the bottle is put away again.
  // Others leave the hands as they are, such as the phone report with the pistol still held.
  const struct {
    const char* what;
    ZItem* right;
    ZItem* left;
    Start start;
    Ids made;  // the actions asked for, in order; the game action last
    // False marks starters that may be called while an action runs and still queue everything.
    // True marks those that must leave the queue alone.
    bool refusedWhileBusy;
  } kCases[] = {
      {"clothes from a bundle", pistol, tool, [&] { return clothes(player->StartChangeClothesFromBundle(operation)); },
       {6, 5, 0x10000001}, true},
      {"clothes from a body", nullptr, nullptr, [&] { return clothes(player->StartChangeClothesFromBody(0, actor)); },
       {0x10000002}, true},
      {"key card", pistol, nullptr, [&] { return player->StartUseKeyCard(target, 3, true); }, {6, 0x1000000F}, true},
      {"dispose of a body", nullptr, nullptr, [&] { return player->StartDisposeBody(5, Ref(actor), target); },
       {0x10000009}, true},
      {"drag a body", nullptr, tool, [&] { return player->StartDragBody(actor); }, {5, 0x10000033}, false},
      {"open the gas", pistol, nullptr, [&] { return player->StartOpenGas(7, target, nullptr, 1.0f, 2.0f); },
       {6, 0x10000035}, false},
      {"use a computer", pistol, tool, [&] { return player->StartUseComputer(target, 1.0f); }, {6, 5, 0x10000036}, true},
      {"pick a lock", pistol, tool, [&] { return player->StartPickLock(target); }, {5, 6, 0x10000005}, false},
      {"push a character", nullptr, nullptr, [&] { return player->StartPushActor(actor, true, 1, 1.0f); },
       {0x10000003}, true},
      {"stun a character", nullptr, nullptr, [&] { return player->StartPushActor(actor, false, 2, 1.0f); },
       {0x10000030}, true},
      {"human shield", nullptr, nullptr, [&] { return player->StartHumanShield(actor); }, {0x1000000A}, true},
      {"place a bomb from the left hand", nullptr, tool,
       [&] { return player->StartPlaceBomb(1, 0.0f, tool, 0, 0, nullptr, false); }, {11, 0x1000001C}, false},
      // The wire and the syringe are made by the player himself, not by the factory (their
      // actions have their own tests).
      {"strangle", nullptr, nullptr, [&] { return player->StartStrangleOrInject(wire, actor); }, {}, true},
      {"inject", nullptr, nullptr, [&] { return player->StartStrangleOrInject(syringe, actor); }, {}, true},
      {"unpack the sniper rifle", pistol, nullptr, [&] { return player->StartUseItemOnObject(target, sniper, false); },
       {6, 0x1000001A}, false},
      {"unpack a flight case", nullptr, nullptr, [&] { return player->StartUseItemOnObject(target, tool, false); },
       {0x10000044}, false},
      // The left-hand item put away for the climb is taken again after it.
      {"climb a hatch", nullptr, tool, [&] { return player->StartClimbHatch(target); }, {5, 0x10000014, 7}, true},
      {"use a switch", nullptr, tool, [&] { return player->StartUseSwitch(target, 49, 1); }, {5, 0x10000024}, true},
      {"place an item from the right hand", tool, nullptr, [&] { return player->StartPlaceItem(target, tool); },
       {0x1000001E}, true},
      {"place an item from the left hand", nullptr, tool, [&] { return player->StartPlaceItem(target, tool); },
       {0x1000001F}, true},
      {"retrieve an item", pistol, nullptr, [&] { return player->StartRetrieveItem(target, tool); },
       {6, 0x10000020}, true},
      {"place an item at a spot", nullptr, nullptr, [&] { return player->StartPlaceItemToPos(target, tool, 1); },
       {8, 0x10000026}, false},
      {"break a utility box", pistol, tool, [&] { return player->StartBreakUtilBox(target); }, {6, 5, 0x10000027}, true},
      {"unlock a door", pistol, nullptr, [&] { return player->StartUnlockDoor(target); }, {6, 0x1000002A}, true},
      {"pour fluid", pistol, nullptr, [&] { return player->StartPourFluid(bottle, 1.0f); }, {6, 8, 0x1000002E, 6}, true},
      {"steal a tape", nullptr, tool, [&] { return player->StartStealTape(target); }, {5, 0x1000003F}, true},
      {"poison a bottle", nullptr, nullptr, [&] { return player->StartPoisonBottle(bottle, 1.0f); },
       {8, 0x10000046, 6}, true},
      {"report by phone", pistol, nullptr, [&] { return player->StartPhoning(bottle); }, {0x10000039}, true},
      {"free the left hand for the weapons", nullptr, tool, [&] { return player->PutAwayForWeaponsControl(); }, {5},
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Hold(player, c.right, c.left);
    // The rows share one character, so the last close combat target is forgotten before each
    // start, and again before the busy run, to keep one start from influencing the next.
    player->m_rLastCloseCombatTarget = 0;
    player->m_pDualPartner = 0;
    EXPECT_EQ(c.start(), 0);
    EXPECT_EQ(player->made, c.made);

    // With an action running.
    Hold(player, c.right, c.left);
    // Puts a hand action in front that none of the starters asks for, so its id in an answer can
    // only mean the running action.
    Run(player, ZLNKWHANDS::kActChamberRight);
    ASSERT_EQ(player->GetCurrentActionId(), ZLNKWHANDS::kActChamberRight);
    player->m_rLastCloseCombatTarget = 0;
    if (c.refusedWhileBusy) {
      const std::int32_t answer = c.start();
      // The bool starters answer false, the others the running action's id.
      EXPECT_TRUE(answer == ZLNKWHANDS::kActChamberRight || answer == 0);
      // The real proof of a refusal. An answer of 0 also means "started" for most starters, but an
      // empty record shows that nothing was asked of the factory.
      EXPECT_EQ(player->made, Ids{});
    } else {
      // The answer is not looked at here. What counts is that the same ids are asked for as when
      // he was idle.
      c.start();
      EXPECT_EQ(player->made, c.made);
    }
  }
}

// Values from the level or a mission controller that name nothing the action can do are
// refused with a log line, and nothing is asked of the factory.
TEST_F(StartersTest, StartersRefuseWhatTheirActionCannotDo) {
  StartersVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZGEOM* target = MakeChild("Target", root);
  ZWQ3Item* syringe = Item(player, 51);
  ASSERT_TRUE(target && syringe);
  using Start = std::function<std::int32_t()>;
  // Variants 1 and 8 lie just outside the disposal table, while variant 2 passes that test and is
  // refused because its body reference resolves to nothing. The messages differ, so each row shows
  // which check stopped it.
  const struct {
    const char* what;
    Start start;
    const char* logged;
  } kCases[] = {
      {"a switch type of no switch", [&] { return player->StartUseSwitch(target, 44, 0); }, "action type 44"},
      {"a body disposal variant below the table", [&] { return player->StartDisposeBody(1, Ref(target), nullptr); },
       "variant 1"},
      {"a body disposal variant above the table", [&] { return player->StartDisposeBody(8, Ref(target), nullptr); },
       "variant 8"},
      {"a body that is gone", [&] { return player->StartDisposeBody(2, 0x7FFF0002u, nullptr); }, "body"},
      {"gas without a message", [&] { return player->StartOpenGas(0, target, nullptr, 0.0f, 0.0f); }, "gas"},
      {"a push of something that is no character", [&] { return player->StartPushActor(target, true, 1, 0.0f); },
       "push"},
      {"a syringe on no one", [&] { return player->StartStrangleOrInject(syringe, nullptr); }, "syringe"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Hold(player, nullptr, nullptr);
    ScopedLogCapture log;
    EXPECT_EQ(c.start(), 0);
    EXPECT_TRUE(log.Contains(c.logged));
    EXPECT_EQ(player->made, Ids{});
  }
}

// Both inputs look at the right hand first and at the left hand only when the right is empty.
// Dropping gives 10 or 9 for the two hands, and throwing gives the throw action, except that a
// two-handed item is dropped with 10.
TEST_F(StartersTest, TheDropAndThrowInputsOfAFrame) {
  StartersVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3ItemWeapon* pistol = Weapon(player, 5);
  ZWQ3ItemWeapon* rifle = Weapon(player, 6, IH_TWOHANDED);
  ZWQ3Item* tool = Item(player, 46);
  ZGEOM* hostage = MakeGeomOf(ZWQ3Actor::kClassConstant, "Hostage");
  ASSERT_TRUE(pistol && rifle && tool && hostage);
  ASSERT_TRUE(root->AddChild(hostage->GetBaseGeom(), 0));

  enum Input { kDrop, kThrow };
  // A hostage is pushed away by the drop input when the hands are empty, with the same id that
  // StartPushActor uses for a push. The aiming and inactive rows hold a pistol that would
  // otherwise be dropped, so the empty list comes from the condition.
  const struct {
    const char* what;
    Input input;
    ZItem* right;
    ZItem* left;
    bool aiming, inactive, withHostage;
    Ids made;
  } kCases[] = {
      {"drop: the right item", kDrop, pistol, tool, false, false, false, {10}},
      {"drop: else the left item", kDrop, nullptr, tool, false, false, false, {9}},
      {"drop: a hostage is pushed away", kDrop, nullptr, nullptr, false, false, true, {0x10000003}},
      {"drop: nothing while aiming", kDrop, pistol, nullptr, true, false, false, {}},
      {"drop: nothing while the input is off", kDrop, pistol, nullptr, false, true, false, {}},
      {"throw: a one-handed item flies", kThrow, pistol, nullptr, false, false, false, {0x10000004}},
      {"throw: a two-handed item is dropped", kThrow, rifle, nullptr, false, false, false, {10}},
      {"throw: else the left item", kThrow, nullptr, tool, false, false, false, {0x10000004}},
      {"throw: empty hands, nothing", kThrow, nullptr, nullptr, false, false, false, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Hold(player, c.right, c.left);
    // Both flags are written in each case, so exactly one input is set and the flag of the
    // previous row cannot linger.
    player->m_bDropItem = c.input == kDrop;
    player->m_bThrowItem = c.input == kThrow;
    player->m_bAiming = c.aiming;
    player->m_bActive = !c.inactive;
    player->m_pHostage = c.withHostage ? hostage : nullptr;
    player->UpdateDropAndThrowInput();
    EXPECT_EQ(player->made, c.made);
  }
  // Puts the player back to normal, so he no longer refers to the hostage when the scene is taken
  // down.
  player->m_pHostage = nullptr;
  player->m_bActive = true;
  player->m_bAiming = false;
}

// Follows a request from the lock to the use. RequestUseItem locks menus and controls,
// UpdateUseItemRequest waits for the menu's confirmation, and then the action is started, the
// locks are released and the request is emptied.
TEST_F(StartersTest, AConfirmedUseOfAnItemStartsOnce) {
  StartersVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZGui gui;
  // The GUI is a local of this test while gameData belongs to the fixture, which is why the
  // pointer is cleared again at the end.
  gameData.m_pGui = &gui;
  ZWQ3Item* caseItem = Item(player, 46);
  ZGEOM* object = MakeChild("Crate", root);
  ASSERT_TRUE(caseItem && object);
  Hold(player, nullptr, nullptr);
  player->RequestUseItem(object, caseItem);
  EXPECT_TRUE(gui.AreMenusLocked());
  // One lock is taken by the request and must be given back by the use. A count other than 0
  // afterwards would leave the player without controls.
  EXPECT_EQ(player->GetControlLockCount(), 1);

  // The first look finds no confirmation, so the request stays pending and the locks remain.
  player->UpdateUseItemRequest();
  EXPECT_EQ(player->made, Ids{}) << "not before the menu confirms";
  EXPECT_TRUE(player->m_UseItemRequest.pending);

  gui.m_bItemMenuConfirmed = true;
  player->UpdateUseItemRequest();
  EXPECT_EQ(player->made, Ids{0x10000044});
  // The confirmation is used up together with the request. If it stayed set, the next request
  // would start before anyone answered its menu.
  EXPECT_FALSE(gui.m_bItemMenuConfirmed);
  EXPECT_FALSE(gui.AreMenusLocked());
  EXPECT_EQ(player->GetControlLockCount(), 0);
  EXPECT_FALSE(player->m_UseItemRequest.pending);
  EXPECT_FALSE(player->m_UseItemRequest.confirmed);
  player->made.clear();
  player->UpdateUseItemRequest();
  EXPECT_EQ(player->made, Ids{}) << "once";

  // The game's own GUI has no item menu yet: the use starts at the first look, confirmed as
  // it is asked.
  gui.m_bNoItemMenu = true;
  player->RequestUseItem(object, caseItem);
  player->UpdateUseItemRequest();
  EXPECT_EQ(player->made, Ids{0x10000044});
  EXPECT_FALSE(gui.AreMenusLocked());
  EXPECT_EQ(player->GetControlLockCount(), 0);
  player->made.clear();
  gui.m_bNoItemMenu = false;

  // An object gone by the time of the answer: nothing is used.
  player->m_UseItemRequest = {true, true, 0x7FFF0003u, Ref(caseItem)};
  {
    ScopedLogCapture log;
    player->UpdateUseItemRequest();
    EXPECT_TRUE(log.Contains("gone"));
  }
  EXPECT_EQ(player->made, Ids{});
  // The failed request is dropped too, so it is not tried again each frame.
  EXPECT_FALSE(player->m_UseItemRequest.confirmed);
  gameData.m_pGui = nullptr;
}

// Checks the list of the nearest characters: five places sorted by distance, each with an angle
// from his facing and a mark for being drawn. The whole list is built anew from the candidates at
// each call.
TEST_F(StartersTest, TheNearestFiveCharacters) {
  StartersVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  // Characters ahead of him (he faces -z) at 100, 200, ... 700; one left out, one down.
  std::vector<ZGEOM*> candidates;
  for (int i = 1; i <= 7; ++i) {
    const std::string name = "Npc" + std::to_string(i);
    ZGEOM* npc = MakeGeomOf(ZWQ3Actor::kClassConstant, name.c_str());
    ASSERT_NE(npc, nullptr);
    ASSERT_TRUE(root->AddChild(npc->GetBaseGeom(), 0));
    npc->GetBaseGeom()->SetPosition(ZVec3{0.0f, 0.0f, -100.0f * float(i)});
    candidates.push_back(npc);
  }
  // Listed farthest first: the order of the candidates does not matter.
  std::vector<ZGEOM*> reversed(candidates.rbegin(), candidates.rend());
  auto* excluded = static_cast<ZWQ3Actor*>(MakeGeomOf(ZWQ3Actor::kClassConstant, "Excluded"));
  auto* down = static_cast<ZWQ3Actor*>(MakeGeomOf(ZWQ3Actor::kClassConstant, "Down"));
  ASSERT_TRUE(excluded && down);
  ASSERT_TRUE(root->AddChild(excluded->GetBaseGeom(), 0));
  ASSERT_TRUE(root->AddChild(down->GetBaseGeom(), 0));
  // Excluded and downed characters, the player himself and an item follow in the candidate list.
  // None of them may take one of the five places.
  excluded->m_bExcluded = true;
  down->SetActorState(0);
  reversed.push_back(excluded);
  reversed.push_back(down);
  reversed.push_back(player);
  ZGEOM* item = Item(nullptr, 46);
  reversed.push_back(item);
  // The second, the seventh and the item are drawn. The seventh is too far away to be listed and
  // the item is no character, so just the entry at index 1 ends up visible.
  const std::uint32_t drawn[] = {Ref(candidates[1]), Ref(candidates[6]), Ref(item)};

  player->UpdateNearestActors(reversed.data(), int(reversed.size()), drawn, 3);
  ASSERT_EQ(player->m_nNearestActors, 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(player->m_aNearestActors[i].actor, Ref(candidates[std::size_t(i)]));
    EXPECT_EQ(player->m_aNearestActors[i].visible, i == 1);
  }
  // A nearer one arrives: the fifth leaves.
  ZGEOM* close = MakeGeomOf(ZWQ3Actor::kClassConstant, "Close");
  ASSERT_NE(close, nullptr);
  ASSERT_TRUE(root->AddChild(close->GetBaseGeom(), 0));
  // The distance is sqrt(30 * 30 + 40 * 40) = 50, which puts it in front of the first candidate at
  // 100.
  close->GetBaseGeom()->SetPosition(ZVec3{30.0f, 0.0f, 40.0f});  // 50 away, behind him
  reversed.push_back(close);
  player->UpdateNearestActors(reversed.data(), int(reversed.size()), drawn, 3);
  ASSERT_EQ(player->m_nNearestActors, 5);
  EXPECT_EQ(player->m_aNearestActors[0].actor, Ref(close));
  EXPECT_FLOAT_EQ(player->m_aNearestActors[0].distance, 50.0f);
  // He faces -z and the newcomer lies towards +z, so the angle is beyond a right angle, about 1.57
  // in radians. Those straight ahead come out near 0.
  EXPECT_GT(player->m_aNearestActors[0].angle, 1.5f) << "behind him";
  EXPECT_LT(player->m_aNearestActors[1].angle, 0.01f) << "straight ahead";
  // The distances are now 50, 100, 200, 300 and 400, so the last place goes to the fourth
  // candidate and the one at 500 drops out.
  EXPECT_EQ(player->m_aNearestActors[4].actor, Ref(candidates[3]));
}

// The hiding applies to the models below the held items and to the geoms listed as hidden in first
// person. It follows the hands while the view lasts and ends with it.
TEST_F(StartersTest, TheFirstPersonViewHidesWhatIsInTheHands) {
  StartersVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3ItemWeapon* pistol = Weapon(player, 5);
  ZWQ3Item* tool = Item(player, 46);
  ZGEOM* pistolModel = MakeGeomOf(kTestGeomConstant, "PistolModel");
  ZGEOM* toolModel = MakeGeomOf(kTestGeomConstant, "ToolModel");
  ZGEOM* sleeve = MakeChild("Sleeve", root);
  ASSERT_TRUE(pistol && tool && pistolModel && toolModel && sleeve);
  // The models hang below the items, and the checks look at the flag on the models, since that is
  // where the hiding is done.
  ASSERT_TRUE(pistol->AddChild(pistolModel->GetBaseGeom(), 0));
  ASSERT_TRUE(tool->AddChild(toolModel->GetBaseGeom(), 0));
  // Stands for a part of the player that is not in a hand, so it must stay hidden when the held
  // item changes and come back only when the view ends.
  player->m_aFirstPersonHidden.push_back({Ref(sleeve), 0});
  auto hidden = [](ZGEOM* geom) { return (geom->GetBaseGeom()->GetFlags() & kGeomHidden) != 0; };

  Hold(player, pistol, nullptr);
  player->EnterFirstPersonView();
  EXPECT_TRUE(player->m_bFirstPersonPrepared);
  EXPECT_TRUE(hidden(pistolModel));
  EXPECT_TRUE(hidden(sleeve));
  // What comes into a hand is hidden; what leaves it is drawn again.
  player->AttachToRightHand(Ref(tool));
  EXPECT_TRUE(hidden(toolModel));
  EXPECT_FALSE(hidden(pistolModel));
  player->LeaveFirstPersonView();
  EXPECT_FALSE(player->m_bFirstPersonPrepared);
  EXPECT_FALSE(hidden(toolModel));
  EXPECT_FALSE(hidden(sleeve));
  // Outside the first-person view nothing is hidden.
  player->AttachToRightHand(Ref(pistol));
  EXPECT_FALSE(hidden(pistolModel));
}

// Despite its name, EndDrag with a body starts dragging that body, and with null it ends the drag.
TEST_F(StartersTest, DraggingABodyAndLettingItGo) {
  StartersVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZGEOM* first = MakeGeomOf(ZWQ3Actor::kClassConstant, "First");
  ZGEOM* second = MakeGeomOf(ZWQ3Actor::kClassConstant, "Second");
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(root->AddChild(first->GetBaseGeom(), 0));
  ASSERT_TRUE(root->AddChild(second->GetBaseGeom(), 0));
  // Gives him full speed beforehand, so the 0 that follows shows that taking hold of a body stops
  // him.
  player->m_fMovementSpeedPrc = 1.0f;
  levelControl.heard.clear();
  player->EndDrag(first);
  EXPECT_EQ(player->GetDraggedBody(), Ref(first));
  EXPECT_FLOAT_EQ(player->m_fMovementSpeedPrc, 0.0f);
  EXPECT_EQ(levelControl.heard, std::vector<std::string>{"entered"});
  // Another body while dragging: the first is let go, the second taken, the controller told once.
  levelControl.heard.clear();
  // Letting go of the first body happens inside this call and is not reported, so one "entered" is
  // all the controller hears.
  player->EndDrag(second);
  EXPECT_EQ(player->GetDraggedBody(), Ref(second));
  EXPECT_EQ(levelControl.heard, std::vector<std::string>{"entered"});
  // Switched off beforehand, so finding it on afterwards shows that ending the drag gives the view
  // toggle back.
  player->m_bViewToggleAllowed = false;
  player->EndDrag(nullptr);
  EXPECT_EQ(player->GetDraggedBody(), 0u);
  EXPECT_TRUE(player->m_bViewToggleAllowed);
  EXPECT_EQ(player->GetStateFlags() & ZPlayer::kStateDragging, 0u);
}

// The pose is chosen by order of importance: the binoculars come first, then movements that allow
// no pose, then dragging, then the pistol pair, and after these the held item by its type, with
// variants for crouching and first person.
TEST_F(StartersTest, TheHoldPoseFollowsTheHeldItems) {
  const char* const kPoses[] = {"/FirstPerson/UB_1P_Hold_Binoculars", "/UB/UB_Hold_Gun_Side",
                                "/FirstPerson/UB_1P_Hold_Dual_Duel", "/UB/UB_Hold_Gun_Front",
                                "/CloseCombat/UB_TightenGarrot", "/CloseCombat/UB_Tighten_Garrot_Crouch",
                                "/UB/UB_Hold_Suitcase", "/Crouch/UB_Crouch_HoldSuitcase", "/UB/UB_Hold_Crate",
                                "/Weapon/UB_HoldRifle", "/FirstPerson/UB_1P_Hold_MP5", "/Weapon/UB_HoldGun",
                                "/CloseCombat/UB_Hold_Knife"};
  std::vector<ZAnimResourceDesc::Animation> set;
  // Only the names matter for the choice, so all poses get the same plain animation.
  for (const char* name : kPoses) set.push_back(Plain(name, 10));
  // Loaded before the player is made, because his setup names this set. MakePlayer has no way to
  // pass a set, so he is built by hand here and his mode is set the same way.
  LoadAnimations(SetOf("Sets\\Hero", set));
  PlayerSetup setup;
  setup.classConstant = kStartersVelmorConstant;
  setup.animationSet = "Sets\\Hero";
  auto* player = static_cast<StartersVelmor3*>(MakePlayerOf(setup));
  ASSERT_NE(player, nullptr);
  player->mode = wq3movement::kPrimaryMove;
  ZWQ3ItemWeapon* pistol = Weapon(player, 5);
  ZWQ3ItemWeapon* second = Weapon(player, 5);
  ZWQ3ItemWeapon* rifle = Weapon(player, 6, IH_TWOHANDED);
  ZWQ3ItemWeapon* knife = Weapon(player, 40);
  ZWQ3Item* binoculars = Item(player, 266);
  ZWQ3Item* wire = Item(player, 38);
  ZWQ3Item* suitcase = Item(player, 61);
  ZWQ3Item* crate = Item(player, 99, IH_TWOHANDED);
  ZWQ3Item* tool = Item(player, 46);
  ZGEOM* body = MakeGeomOf(ZWQ3Actor::kClassConstant, "Body");
  ASSERT_TRUE(pistol && second && rifle && knife && binoculars && wire && suitcase && crate && tool && body);
  ASSERT_TRUE(root->AddChild(body->GetBaseGeom(), 0));

  // The rifle appears in four rows and shows the order: with binoculars on the left it gives way
  // to them, while falling it gives none, and otherwise it gives the rifle pose or its first
  // person variant.
  const struct {
    const char* what;
    ZItem* right;
    ZItem* left;
    std::int32_t mode;
    bool firstPerson, crouched, dragging, pair;
    const char* pose;  // null: none
  } kCases[] = {
      {"binoculars before all", rifle, binoculars, wq3movement::kPrimaryMove, false, false, false, false,
       "/FirstPerson/UB_1P_Hold_Binoculars"},
      {"falling: none", rifle, nullptr, wq3movement::kFall, false, false, false, false, nullptr},
      {"a human shield: none", pistol, nullptr, wq3movement::kHumanShield, false, false, false, false, nullptr},
      {"dragging with a weapon", pistol, nullptr, wq3movement::kPrimaryMove, false, false, true, false,
       "/UB/UB_Hold_Gun_Side"},
      {"dragging empty-handed: none", nullptr, nullptr, wq3movement::kPrimaryMove, false, false, true, false, nullptr},
      {"a pistol pair in first person", pistol, second, wq3movement::kPrimaryMove, true, false, false, true,
       "/FirstPerson/UB_1P_Hold_Dual_Duel"},
      {"a pistol pair", pistol, second, wq3movement::kPrimaryMove, false, false, false, true, "/UB/UB_Hold_Gun_Front"},
      {"a knife", knife, nullptr, wq3movement::kPrimaryMove, false, false, false, false, "/CloseCombat/UB_Hold_Knife"},
      {"the fibre wire", wire, nullptr, wq3movement::kPrimaryMove, false, false, false, false,
       "/CloseCombat/UB_TightenGarrot"},
      {"the fibre wire crouched", wire, nullptr, wq3movement::kPrimaryMove, false, true, false, false,
       "/CloseCombat/UB_Tighten_Garrot_Crouch"},
      {"a suitcase", nullptr, suitcase, wq3movement::kPrimaryMove, false, false, false, false, "/UB/UB_Hold_Suitcase"},
      {"a suitcase crouched", nullptr, suitcase, wq3movement::kPrimaryMove, false, true, false, false,
       "/Crouch/UB_Crouch_HoldSuitcase"},
      {"a crate", crate, nullptr, wq3movement::kPrimaryMove, false, false, false, false, "/UB/UB_Hold_Crate"},
      {"a rifle", rifle, nullptr, wq3movement::kPrimaryMove, false, false, false, false, "/Weapon/UB_HoldRifle"},
      {"a rifle in first person", rifle, nullptr, wq3movement::kPrimaryMove, true, false, false, false,
       "/FirstPerson/UB_1P_Hold_MP5"},
      {"a pistol", pistol, nullptr, wq3movement::kPrimaryMove, false, false, false, false, "/Weapon/UB_HoldGun"},
      {"an ordinary item: none", tool, nullptr, wq3movement::kPrimaryMove, false, false, false, false, nullptr},
      {"empty hands: none", nullptr, nullptr, wq3movement::kPrimaryMove, false, false, false, false, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Hold(player, c.right, c.left);
    player->mode = c.mode;
    // The pose choice reads this flag, so no camera is needed to test the first person rows.
    player->m_bFirstPersonPrepared = c.firstPerson;
    player->m_nStanceFlags = c.crouched ? ZVelmor3::kStanceCrouch : 0;
    player->m_pDualPartner = c.pair ? Ref(tool) : 0;
    // Starts a drag in spite of the name. The call with null at the end of each case lets the body
    // go, so the next row starts without one.
    if (c.dragging) player->EndDrag(body);
    const Animation::Header* expected = c.pose ? player->GetAnimationByName(c.pose) : nullptr;
    // An expected pose missing from the set would be null and would match a player who found none.
    // This check keeps such a row from passing.
    ASSERT_TRUE(!c.pose || expected);
    EXPECT_EQ(player->GetHoldPose(), expected);
    player->EndDrag(nullptr);
  }
  player->m_pDualPartner = 0;
  player->m_bFirstPersonPrepared = false;
}

// A remote bomb let go of is one he placed; taken back, or stored in the inventory, it is not.
// The mission controller hears of every item taken or released.
TEST_F(StartersTest, ARemoteBombLetGoOfIsPlaced) {
  StartersVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZItem* bomb = ItemOfTemplate(ZWQ3ItemTemplateBomb::kClassConstant, "RemoteBombT");
  ASSERT_TRUE(bomb && bomb->IsKindOf<ZWQ3ItemBomb>());
  static_cast<ZWQ3ItemTemplateWeapon*>(bomb->GetTemplate())->m_lItemType = 8;
  ZWQ3Item* tool = Item(nullptr, 46);
  ASSERT_NE(tool, nullptr);
  // Drops whatever making the player and the items reported, so the list checked below starts with
  // the release.
  levelControl.heard.clear();
  player->OnItemReleased(bomb);
  EXPECT_EQ(player->GetPlacedBombCount(), 1);
  player->OnItemTaken(bomb);
  EXPECT_EQ(player->GetPlacedBombCount(), 0);
  EXPECT_EQ(levelControl.heard, (std::vector<std::string>{"dropped", "picked up"}));
  // The count is 0 before this call and must stay there, so releasing an ordinary item does not
  // count as placing something.
  player->OnItemReleased(tool);
  EXPECT_EQ(player->GetPlacedBombCount(), 0) << "only bombs";
  // The bomb was taken back before, so the count starts at 0 here too. Putting it into the
  // inventory must not be mistaken for letting it go.
  player->StoreItemInInventory(bomb);
  EXPECT_EQ(player->GetPlacedBombCount(), 0) << "a stored bomb is carried";
}

}  // namespace vq::test
