// The player's upper body over what he holds: the hold and recoil animations the aim plays for
// the held weapons, the carry animations item templates name and how they resolve into his
// carry table, and the hold pose laid over his movement each frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3/ZVelmor3AnimationSet.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementIds.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemContainer.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq::test {

namespace holdtest {

// Every animation the cases name, slots 1, 2, ... in this order, ten frames each.
const char* const kAnims[] = {
    "/Human_Shield/UB_Shield_Aim_Hold",     "/Human_Shield/UB_Shield_Recoil",
    "/FirstPerson/UB_1P_Hold_Dual_Duel",    "/FirstPerson/UB_1P_Recoil_Dual_Duel",
    "/FirstPerson/UB_1P_Recoil_DualDuel_Auto", "/FirstPerson/UB_1P_Hold_MP5",
    "/FirstPerson/UB_1P_Recoil_Mp5",        "/FirstPerson/UB_1P_Hold_Custom_SMg",
    "/FirstPerson/UB_1P_Recoil_CusSMG",     "/Weapon/UB_HoldSMG",
    "/Weapon/UB_HoldRifle",                 "/Weapon/UB_HoldGun",
    "/UB/UB_Hold_Suitcase",                 "/UB/UB_Hold_Toolbox",
    "/UB/UB_Hold_Crate",                    "/UB/UB_Hold_Tray",
    "/UB/UB_Hold_Glass",                    "/UB/UB_Hold_Bottle",
    "/UB/UB_Hold_Mobile",                   "/Other/NotCarried",
    "/UB/UB_Hold_Gun_Behind",               "/UB/UB_Hold_Gun_Side",
    "/UB/UB_Hold_Gun_Front",
};

// The slot id of an animation of kAnims.
ZAnimSlotId SlotOf(const char* name) {
  for (std::size_t i = 0; i < std::size(kAnims); ++i)
    if (std::string(kAnims[i]) == name) return ZAnimSlotId(i + 1);
  return -1;
}

}  // namespace holdtest

class HoldTest : public PlayerTestScene {
 protected:
  HoldTest() {
    LinkGameCharacters();
    std::vector<ZAnimResourceDesc::Animation> set;
    for (const char* name : holdtest::kAnims) set.push_back(Plain(name, 10));
    LoadAnimations(SetOf("Sets\\Hero", set));
  }

  ZVelmor3* MakePlayer() {
    PlayerSetup setup;
    setup.animationSet = "Sets\\Hero";
    return MakePlayerOf(setup);
  }
  ZWQ3ItemWeapon* Weapon(std::int32_t type, std::uint64_t upgrades = 0) {
    const std::string name = "Weapon" + std::to_string(m_nMade++);
    ZItem* item = ItemOfTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, name.c_str());
    EXPECT_TRUE(item && item->IsKindOf<ZWQ3ItemWeapon>());
    if (!item || !item->IsKindOf<ZWQ3ItemWeapon>()) return nullptr;
    static_cast<ZWQ3ItemTemplateWeapon*>(item->GetTemplate())->m_lItemType = type;
    static_cast<ZWQ3ItemWeapon*>(item)->m_nUpgrades = upgrades;
    return static_cast<ZWQ3ItemWeapon*>(item);
  }
  // A game item (or container) of a fresh template naming the two carry animations.
  ZItem* Carried(const char* first, const char* second, bool container = false) {
    const std::string name = "Carried" + std::to_string(m_nMade++);
    ZItem* item = ItemOfTemplate(container ? ZWQ3ItemTemplateContainer::kClassConstant : ZWQ3ItemTemplate::kClassConstant,
                                 name.c_str());
    ZWQ3CarryAnims* carry = item ? CarryAnimsOfTemplate(item->GetTemplate()) : nullptr;
    EXPECT_NE(carry, nullptr);
    if (!carry) return nullptr;
    carry->names[0] = first;
    carry->names[1] = second;
    return item;
  }
  void Hold(ZVelmor3* player, ZItem* right, ZItem* left) {
    player->AttachToRightHand(0);
    player->AttachToLeftHand(0);
    player->AttachToRightHand(Ref(right));
    player->AttachToLeftHand(Ref(left));
  }
  // The pose channel holding `header`; null when none does.
  static Animation::ActiveAnimation* PoseOf(ZVelmor3* player, const Animation::Header* header) {
    for (Animation::ActiveAnimation& channel : player->GetController()->m_Channels)
      if (channel.GetState() == Animation::kStatePose && channel.m_pHeader == header) return &channel;
    return nullptr;
  }
  const Animation::Header* Anim(ZVelmor3* player, const char* name) {
    return name ? player->GetAnimation(holdtest::SlotOf(name)) : nullptr;
  }

 private:
  int m_nMade = 0;
};

// The hold and recoil of each kind of held weapon, first match from the hostage down to the
// weapon template's own animations and the engine's choice.
TEST_F(HoldTest, EachHeldWeaponHasItsHoldAndRecoil) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  constexpr std::uint64_t kFullAuto = 1ull << 15, kShortBarrel = 1ull << 39, kPistolGrip = 1ull << 40;
  ZWQ3ItemWeapon* pistol = Weapon(2);
  ZWQ3ItemWeapon* second = Weapon(2);
  ZWQ3ItemWeapon* autoPistol = Weapon(2, kFullAuto);
  ZWQ3ItemWeapon* mp5 = Weapon(5);
  ZWQ3ItemWeapon* shortMp5 = Weapon(5, kShortBarrel);
  ZWQ3ItemWeapon* smg = Weapon(6, kPistolGrip);
  ZWQ3ItemWeapon* plainSmg = Weapon(6);
  ZWQ3ItemWeapon* rifle = Weapon(22);
  ZItem* tray = Carried("/UB/UB_Hold_Tray", "/UB/UB_Hold_Tray");
  ASSERT_TRUE(pistol && second && autoPistol && mp5 && shortMp5 && smg && plainSmg && rifle && tray);
  for (ZWQ3ItemWeapon* own : {shortMp5, plainSmg, rifle}) {
    auto* templ = static_cast<ZWQ3ItemTemplateWeapon*>(own->GetTemplate());
    templ->m_nHoldAnimId = holdtest::SlotOf("/Weapon/UB_HoldSMG");
    templ->m_nRecoilAnimId = holdtest::SlotOf("/FirstPerson/UB_1P_Recoil_Mp5");
  }
  static_cast<ZWQ3ItemTemplateWeapon*>(rifle->GetTemplate())->m_nHoldAnimId = -1;
  ZGEOM* hostage = MakeChild("Hostage", root);
  ZGEOM* partner = MakeChild("Partner", root);

  const struct {
    const char* what;
    ZItem* right;
    ZItem* left;
    bool hostage, pair;
    const char* hold;    // null: none (or the engine's choice, with `engine`)
    const char* recoil;  // null: none
    std::uint32_t mask;
    bool engine = false;  // the hold is the engine's own choice for the held weapons
  } kCases[] = {
      {"a hostage before all", mp5, nullptr, true, false, "/Human_Shield/UB_Shield_Aim_Hold",
       "/Human_Shield/UB_Shield_Recoil", ZVelmor3::kHostageHoldMask},
      {"a pistol pair", pistol, second, false, true, "/FirstPerson/UB_1P_Hold_Dual_Duel",
       "/FirstPerson/UB_1P_Recoil_Dual_Duel", 0},
      {"a full-auto pistol pair", autoPistol, second, false, true, "/FirstPerson/UB_1P_Hold_Dual_Duel",
       "/FirstPerson/UB_1P_Recoil_DualDuel_Auto", 0},
      {"no right-hand weapon: none", tray, pistol, false, false, nullptr, nullptr, 0},
      {"empty hands: none", nullptr, nullptr, false, false, nullptr, nullptr, 0},
      {"the MP5", mp5, nullptr, false, false, "/FirstPerson/UB_1P_Hold_MP5", "/FirstPerson/UB_1P_Recoil_Mp5", 0},
      {"the MP5 with the short barrel: its template's", shortMp5, nullptr, false, false, "/Weapon/UB_HoldSMG",
       "/FirstPerson/UB_1P_Recoil_Mp5", 0},
      {"the custom SMG with the pistol grip", smg, nullptr, false, false, "/FirstPerson/UB_1P_Hold_Custom_SMg",
       "/FirstPerson/UB_1P_Recoil_CusSMG", 0},
      {"the custom SMG without: its template's", plainSmg, nullptr, false, false, "/Weapon/UB_HoldSMG",
       "/FirstPerson/UB_1P_Recoil_Mp5", 0},
      {"a template with a recoil but no hold: the engine's hold", rifle, nullptr, false, false, nullptr,
       "/FirstPerson/UB_1P_Recoil_Mp5", 0, true},
      {"two pistols that are no pair: the engine's", pistol, second, false, false, nullptr, nullptr, 0, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Hold(player, c.right, c.left);
    player->m_pHostage = c.hostage ? hostage : nullptr;
    player->m_pDualPartner = c.pair ? Ref(partner) : 0;
    const Animation::Header* recoil = Anim(player, "/Weapon/UB_HoldGun");  // overwritten
    std::uint32_t mask = 0xFFFFFFFFu;
    const Animation::Header* engineRecoil = nullptr;
    std::uint32_t engineFlags = 0;
    const Animation::Header* expected =
        c.engine ? player->ZLNKWHANDS::GetHoldAnimation(engineRecoil, engineFlags) : Anim(player, c.hold);
    EXPECT_EQ(player->GetHoldAnimation(recoil, mask), expected);
    EXPECT_EQ(recoil, Anim(player, c.recoil));
    EXPECT_EQ(mask, c.mask);
  }
  player->m_pHostage = nullptr;
  player->m_pDualPartner = 0;
}

// A template's two carry names resolve into his carry table: an animation named by several
// entries takes the last; an empty name leaves both unresolved; an unknown name leaves its own.
// The carried item's hold pose is its first carry animation, else its second, right hand first.
TEST_F(HoldTest, CarryNamesResolveIntoTheCarryTable) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(player->m_aCarryAnims.size(), std::size_t(kVelmor3CarryAnimCount));
  const struct {
    const char* what;
    const char* first;
    const char* second;
    bool container;
    std::int32_t indices[2];
  } kCases[] = {
      {"a toolbox and a crate", "/UB/UB_Hold_Toolbox", "/UB/UB_Hold_Crate", false, {8, 9}},
      {"the suitcase's last entry; the tray's", "/UB/UB_Hold_Suitcase", "/UB/UB_Hold_Tray", false, {2, 11}},
      {"a container the same way", "/UB/UB_Hold_Glass", "/UB/UB_Hold_Mobile", true, {12, 15}},
      {"an empty first name: nothing", "", "/UB/UB_Hold_Crate", false, {-1, -1}},
      {"an empty second name: nothing", "/UB/UB_Hold_Crate", "", true, {-1, -1}},
      {"a name the skeleton lacks", "/UB/NoSuchHold", "/UB/UB_Hold_Bottle", false, {-1, 13}},
      {"an animation no entry holds", "/Other/NotCarried", "/UB/UB_Hold_Bottle", false, {-1, 13}},
  };
  std::vector<ZItem*> items;
  for (const auto& c : kCases) items.push_back(Carried(c.first, c.second, c.container));
  player->BuildCarryAnimTable();
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const auto& c = kCases[i];
    SCOPED_TRACE(c.what);
    ASSERT_NE(items[i], nullptr);
    const ZWQ3CarryAnims* carry = CarryAnimsOfTemplate(items[i]->GetTemplate());
    EXPECT_EQ(carry->indices[0], c.indices[0]);
    EXPECT_EQ(carry->indices[1], c.indices[1]);
    const Animation::Header* anims[2] = {};
    player->GetItemCarryAnims(items[i], anims);
    for (int k = 0; k < 2; ++k)
      EXPECT_EQ(anims[k], c.indices[k] >= 0 ? player->m_aCarryAnims[std::size_t(c.indices[k])] : nullptr);
  }

  // The hold pose of carried items: the right-hand item's, else the left-hand one's.
  ZItem* toolbox = items[0];
  ZItem* bottle = items[5];
  ZItem* bare = items[3];
  Hold(player, bare, bottle);
  EXPECT_EQ(player->GetHoldPose(), Anim(player, "/UB/UB_Hold_Bottle")) << "the second when the first is none";
  Hold(player, toolbox, bottle);
  EXPECT_EQ(player->GetHoldPose(), Anim(player, "/UB/UB_Hold_Toolbox"));
  Hold(player, bare, nullptr);
  EXPECT_EQ(player->GetHoldPose(), nullptr);

  // An index past the table (the item data's, not his) gives none.
  CarryAnimsOfTemplate(bare->GetTemplate())->indices[0] = 400;
  const Animation::Header* anims[2] = {};
  player->GetItemCarryAnims(bare, anims);
  EXPECT_EQ(anims[0], nullptr);
}

// A pistol in the right hand is held out of the nearest watcher's sight: behind the back with the
// watcher ahead, at the side and, after the delay, in front with him behind; held as usual
// without a watcher near and in the first-person view.
TEST_F(HoldTest, TheHoldPoseKeepsTheGunOutOfTheWatchersSight) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Actor* guard = MakeActorInGroup("Watcher", ZVec3{0.0f, 0.0f, -300.0f});
  ZWQ3ItemWeapon* pistol = Weapon(2);
  ASSERT_TRUE(guard && pistol);
  Hold(player, pistol, nullptr);
  scene->now = 100 * 1024;
  const struct {
    const char* what;
    float distance, angle, later;  // the watcher; then the clock on by `later` seconds
    bool firstPerson;
    const char* pose;
  } kSteps[] = {
      {"no watcher near", 700.0f, 0.2f, 1.0f, false, "/Weapon/UB_HoldGun"},
      {"the watcher ahead", 300.0f, 0.2f, 1.0f, false, "/UB/UB_Hold_Gun_Behind"},
      {"the watcher behind", 300.0f, 3.0f, 1.0f, false, "/UB/UB_Hold_Gun_Side"},
      {"within the delay", 300.0f, 3.0f, 0.3f, false, "/UB/UB_Hold_Gun_Side"},
      {"after the delay", 300.0f, 3.0f, 0.1f, false, "/UB/UB_Hold_Gun_Front"},
      {"in the first-person view", 300.0f, 0.2f, 1.0f, true, "/Weapon/UB_HoldGun"},
  };
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.what);
    player->m_nNearestActors = 1;
    player->m_aNearestActors[0] = ZVelmor3::NearestActor{Ref(guard), step.distance, step.angle, true};
    player->m_bFirstPersonPrepared = step.firstPerson;
    scene->now += EngineTicks(step.later * 1024.0f + 0.5f);
    const Animation::Header* pose = player->GetHoldPose();
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose, Anim(player, step.pose));
  }
  player->m_bFirstPersonPrepared = false;
}

// Each frame the hold pose lies over the movement's animation: at the movement's phase while he
// walks, at its start while he stands; nothing with empty hands.
TEST_F(HoldTest, TheHoldPoseLiesOverTheMovementEachFrame) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3ItemWeapon* pistol = Weapon(2);
  ASSERT_NE(pistol, nullptr);
  const Animation::Header* hold = Anim(player, "/Weapon/UB_HoldGun");
  const Animation::Header* moving = Anim(player, "/Other/NotCarried");
  ASSERT_TRUE(hold && moving);

  player->m_pLastAnimation = moving;
  Frame(player);
  EXPECT_EQ(PoseOf(player, hold), nullptr) << "empty hands hold nothing";

  Hold(player, pistol, nullptr);
  const Animation::Header* poses[2] = {};
  std::uint32_t flags = 0;
  player->GetActionForObject(poses, flags);
  EXPECT_EQ(poses[0], hold);
  EXPECT_EQ(poses[1], nullptr);
  EXPECT_EQ(flags, ZVelmor3::kHoldPoseBlendFlags);
  Frame(player);
  Animation::ActiveAnimation* channel = PoseOf(player, hold);
  ASSERT_NE(channel, nullptr) << "the frame lays the hold pose over the movement";
  player->m_StateFlags &= ~(ZPlayer::kStateMoving | ZPlayer::kStateRunning);
  player->UpdateMovementFlags(0.5f);
  channel = PoseOf(player, hold);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->m_fFrame, 0.0f) << "standing: its first frame, whatever the movement's phase";

  player->m_StateFlags |= ZPlayer::kStateMoving;
  player->UpdateMovementFlags(0.5f);
  channel = PoseOf(player, hold);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->m_fFrame, 4.5f) << "walking: the movement's phase";
}

}  // namespace vq::test
