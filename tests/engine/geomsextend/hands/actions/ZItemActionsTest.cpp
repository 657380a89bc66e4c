#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/hands/actions/ZActionChamberItem.h"
#include "engine/geomsextend/hands/actions/ZActionDropItem.h"
#include "engine/geomsextend/hands/actions/ZActionGetItem.h"
#include "engine/geomsextend/hands/actions/ZActionPickupItem.h"
#include "engine/geomsextend/hands/actions/ZActionPutItem.h"
#include "engine/geomsextend/hands/actions/ZActionReloadItem.h"
#include "engine/geomsextend/hands/actions/ZActionSwapItems.h"
#include "engine/geomsextend/hands/actions/ZItemActionSupport.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializable.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace itemactions_test {

constexpr std::int32_t kHandsCharacterConstant = 0x7E200074;  // base ZLNKWHANDS

// A character with hands that makes the item actions through the test's factory, carries a
// count of rounds, records what it lays down in front of itself and the messages it hears.
class HandsCharacter final : public ZLNKWHANDS {
  VQ_GEOM_CLASS(HandsCharacter)
 public:
  ZLnkAction* CreateAction(std::int32_t type) override { return make ? make(type) : nullptr; }
  std::int32_t GetAmmoForWeapon(ZItemWeapon*) override { return carried; }
  void SetAmmoForWeapon(ZItemWeapon*, std::int32_t rounds) override { carried = rounds; }
  void PlaceItemInFront(ZItem* item, bool physical, std::uint8_t) override {
    placed.push_back(std::string(item->GetName()) + (physical ? " physical" : ""));
  }
  int OnMessage(std::uint32_t message, std::uint32_t data) override {
    heard.push_back(message);
    return ZLNKWHANDS::OnMessage(message, data);
  }
  bool Heard(std::uint32_t message) const {
    for (std::uint32_t m : heard)
      if (m == message) return true;
    return false;
  }

  std::function<ZLnkAction*(std::int32_t)> make;
  std::int32_t carried = 0;
  std::vector<std::string> placed;
  std::vector<std::uint32_t> heard;
};

ZGeomClassEntry s_HandsCharacter(kHandsCharacterConstant,
                                 ZGeomClassInfo("HandsCharacter", sizeof(HandsCharacter), "ZLNKWHANDS",
                                                kHandsCharacterConstant),
                                 &CreateGeomOfClass<HandsCharacter>);

constexpr std::int32_t kLoopWeaponConstant = 0x7E1007D2;  // base ZItemWeapon

// A weapon with a model of its own: it records the restarts a looped reload asks of it.
class LoopWeapon final : public ZItemWeapon, public IReloadLoopWeapon {
  VQ_GEOM_CLASS(LoopWeapon)
 public:
  void PlayWeaponAnimationAt(float frame) override { Record("anim", frame); }
  void RestartLoadEvent(float seconds) override { Record("load", seconds); }
  void Record(const char* what, float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%s %.2f", what, value);
    restarts.push_back(text);
  }
  std::vector<std::string> restarts;
};

ZGeomClassEntry s_LoopWeapon(kLoopWeaponConstant,
                             ZGeomClassInfo("LoopWeapon", sizeof(LoopWeapon), "ZItemWeapon", kLoopWeaponConstant),
                             &CreateGeomOfClass<LoopWeapon>);
ZGeomClassEntry& LoopWeapon::StaticClassEntry() { return s_LoopWeapon; }

// Gives every declared message id its id from a name registry, as a scene load does.
class ActionMessages final : public IMessageRegistry {
 public:
  ActionMessages() { ZMessageIdList::GetList().ResolveAll(this); }
  ~ActionMessages() override { ZMessageIdList::GetList().ResetAll(); }
  std::int32_t RegisterMessage(const char* name, std::int32_t, std::int32_t, std::int32_t) override {
    return names.Register(name);
  }
  ZMessageNameRegistry names;
};

// The character's dispatcher as one saved object.
struct DispatcherState : ZSerializable {
  explicit DispatcherState(ZActionDispatcher& d) : dispatcher(d) {}
  void Serialize(ISerializerStream* stream) override { ok = dispatcher.Serialize(*stream, stream->IsWriting()); }
  ZActionDispatcher& dispatcher;
  bool ok = false;
};

// Animations by index.
enum Anim : int {
  kPickup,
  kGetItem,      // grab event 12 at frame 8
  kGetWeapon,    // no grab event: frame 12
  kPutEarly,     // hide event 11 at frame 5
  kPutLate,      // hide event 11 at frame 20
  kDrop,
  kSwap,
  kReloadClip,   // 26 frames: one second, no loop
  kReloadLoop,   // 51 frames: two seconds, loop from 0.4 s to 0.8 s
  kChamber,      // 11 frames: 0.4 s
  kOneFrame,
};

ZAnimResourceDesc::Animation WithEvents(const std::string& name, int frames,
                                        std::vector<ZAnimResourceDesc::Event> events) {
  ZAnimResourceDesc::Animation a = test::Plain(name, frames);
  a.events = std::move(events);
  return a;
}

class ZItemActionsTest : public test::LinkedTest {
 protected:
  ZItemActionsTest() {
    LinkCharacterRegistrations();
    ZAnimResourceDesc d;
    d.animations = {test::Plain("Pickup", 181),
                    WithEvents("GetItem", 30, {{8, 12, 0, ""}}),
                    test::Plain("GetWeapon", 30),
                    WithEvents("PutEarly", 25, {{5, 11, 0, ""}}),
                    WithEvents("PutLate", 25, {{20, 11, 0, ""}}),
                    test::Plain("Drop", 20),
                    test::Plain("Swap", 20),
                    test::Plain("ReloadClip", 26),
                    WithEvents("ReloadLoop", 51, {{10, 1, 0, ""}, {20, 2, 0, ""}}),
                    test::Plain("Chamber", 11),
                    test::Plain("OneFrame", 1)};
    LoadAnimations(d);
    scene->SetInitStageCount(5);
    scene->SetEventStage(5);
    scene->SetSceneLoaded(true);
    character = static_cast<HandsCharacter*>(MakeCharacter(5, "Body", kHandsCharacterConstant));
    character->make = [this](std::int32_t type) { return Make(type); };

    pen = MakeTemplate<ZItemTemplate>("Pen");
    pen->m_CarryKind = IH_ONEHANDED;
    crate = MakeTemplate<ZItemTemplate>("Crate");
    crate->m_CarryKind = IH_TWOHANDED;
    crate->m_ItemSize = ITEMSIZE_LARGE;
    bullets = MakeTemplate<ZItemTemplateAmmo>("Bullets");
    bullets->m_ClipSize = 8;
    gun = MakeTemplate<ZItemTemplateWeapon>("Gun");
    gun->m_CarryKind = IH_ONEHANDED;
    gun->m_bFirearm = true;
    gun->m_pAmmoTemplates->Add(RefWord(Ref(bullets)));
    gun->m_WeaponType = WT_REVOLVER;
  }

  // The engine's own actions with this test's animations.
  ZLnkAction* Make(std::int32_t type) {
    ZIKHAND* left = character->GetLeftHandIK();
    ZIKHAND* right = character->GetRightHandIK();
    // Types 3 to 10: odd left, even right; reload 12 left, 13 right; chamber 14 right, 15 left.
    const bool leftHand = type >= 3 && type <= 10 ? type % 2 == 1 : type == 12 || type == 15;
    ZIKHAND* hand = leftHand ? left : right;
    switch (type) {
      case 3:
      case 4:
        return new ZActionPickupItem(type, character, hand, Anim(kPickup));
      case 5:
      case 6:
        return new ZActionPutItem(type, character, hand, Anim(putAnim), Anim(putAnim), false);
      case 7:
      case 8:
        return new ZActionGetItem(type, character, hand, Anim(kGetItem), Anim(kGetWeapon), true);
      case 9:
      case 10:
        return new ZActionDropItem(type, character, hand, withAnimations ? Anim(kDrop) : nullptr);
      case 11:
        return new ZActionSwapItems(type, character, right, left, Anim(kSwap));
      case 12:
      case 13:
        return new ZActionReloadItem(type, character, hand, Anim(reloadAnim), nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr);
      case 14:
      case 15:
        return new ZActionChamberItem(type, character, hand, withAnimations ? Anim(chamberAnim) : nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
      default:
        return nullptr;
    }
  }
  const Animation::Header* Anim(int index) const { return db->GetHeader(index); }

  template <class T>
  T* MakeTemplate(const char* name) {
    auto* templ = static_cast<T*>(MakeGeomOf(T::kClassConstant, name));
    EXPECT_TRUE(root->AddChild(templ->GetBaseGeom(), 0));
    MakeChild("PosBox_Hand", templ);
    templ->GetBaseGeom()->Disable();
    templ->RunInitStages();
    return templ;
  }
  ZItem* MakeItem(ZItemTemplate* templ, const ZVec3& at = ZVec3{0.0f, 0.0f, 0.0f}) {
    ZItem* item = templ->CreateItem(root, kItemCreateTag, false, false);
    EXPECT_NE(item, nullptr);
    if (item) item->SetPosition(at);
    return item;
  }
  ZItemWeapon* MakeGun(std::uint32_t rounds) {
    auto* weapon = static_cast<ZItemWeapon*>(MakeItem(gun));
    weapon->SetRoundsInClip(rounds);
    return weapon;
  }
  // Starts the action of `type` through the character (item for the types that take one).
  bool Start(std::int32_t type, ZItem* item = nullptr) {
    ZLnkAction* action = Make(type);
    if (item && (type == 3 || type == 4)) static_cast<ZActionPickupItem*>(action)->SetItem(item);
    if (item && (type == 7 || type == 8)) static_cast<ZActionGetItem*>(action)->SetItem(item);
    return character->GetActionDispatcher()->StartAction(action);
  }
  ZLnkAction* Current() const { return character->GetCurrentAction(); }
  // Game time moves on by `seconds` (rounded to ticks) in frames of at most 20 ticks; the
  // character updates its animations and its action each frame.
  void Run(float seconds) {
    for (EngineTicks left = EngineTicks(seconds * 1024.0f + 0.5f); left > 0;) {
      const EngineTicks step = left < 20 ? left : 20;
      left -= step;
      scene->now += step;
      character->OnFrameUpdate();
      character->UpdateAction();
    }
  }
  static bool Hidden(const ZItem* item) { return (item->GetBaseGeom()->GetFlags() & kGeomDisabled) != 0; }
  std::vector<std::uint8_t> SaveAction() {
    DispatcherState state(*character->GetActionDispatcher());
    std::vector<std::uint8_t> bytes = test::SaveObjectState(state);
    EXPECT_TRUE(state.ok);
    return bytes;
  }
  bool LoadAction(const std::vector<std::uint8_t>& bytes) {
    DispatcherState state(*character->GetActionDispatcher());
    return test::LoadObjectState(state, bytes) && state.ok;
  }

  ActionMessages messages;
  HandsCharacter* character = nullptr;
  ZItemTemplate* pen = nullptr;
  ZItemTemplate* crate = nullptr;
  ZItemTemplateAmmo* bullets = nullptr;
  ZItemTemplateWeapon* gun = nullptr;
  int putAnim = kPutLate;
  int reloadAnim = kReloadClip;
  int chamberAnim = kChamber;
  bool withAnimations = true;
};

ZGeomClassEntry& HandsCharacter::StaticClassEntry() { return s_HandsCharacter; }

// The hand reaches for the item while the pickup plays the 45-frame window of the item's
// height against the pelvis; when it arrives the item is in the hand.
TEST_F(ZItemActionsTest, PickupPlaysTheWindowOfTheItemsHeight) {
  ZVec3 pelvis;
  ASSERT_TRUE(character->GetBonePosition(character->GetPelvisBone(), pelvis));
  struct Case {
    float below;  // units below the pelvis
    float first;
  } cases[] = {{40.0f, 0.0f}, {29.0f, 45.0f}, {0.0f, 90.0f}, {-15.0f, 90.0f}, {-20.0f, 135.0f}};
  for (const Case& c : cases) {
    ZItem* item = MakeItem(pen, ZVec3{20.0f, pelvis.y - c.below, -30.0f});
    ASSERT_TRUE(Start(4, item)) << c.below;
    Animation::ActiveAnimation* channel = character->FindActiveAnimationByHeader(Anim(kPickup));
    ASSERT_NE(channel, nullptr) << c.below;
    EXPECT_EQ(channel->m_fStartFrame, c.first) << c.below;
    EXPECT_EQ(channel->m_fEndFrame, c.first + 45.0f) << c.below;
    EXPECT_TRUE(character->GetRightHandIK()->IsEnabled()) << "the hand reaches";
    ZVec3 target;
    ASSERT_TRUE(character->GetRightHandIK()->GetTargetPosition(target));
    EXPECT_NEAR(target.y, pelvis.y - c.below, 1e-3f);

    Run(0.8f);
    EXPECT_NE(Current(), nullptr) << "the hand is on its way";
    Run(0.06f);  // it arrives after 0.84 s
    EXPECT_EQ(Current(), nullptr) << c.below;
    EXPECT_EQ(character->GetRightHandItem(), item) << c.below;
    EXPECT_EQ(item->GetHolderRef(), Ref(character));
    EXPECT_EQ(item->GetState(), IS_NORMAL);
    character->AttachToRightHand(0);
    character->StopAnimations(false);
    Run(0.4f);  // the hand lets go of its target
  }
}

// Ammunition goes to the inventory, never into a hand; an item someone took meanwhile is left
// alone.
TEST_F(ZItemActionsTest, PickupOfAmmunitionAndOfATakenItem) {
  ZItem* ammo = MakeItem(bullets, ZVec3{10.0f, 5.0f, -20.0f});
  ASSERT_TRUE(ammo->IsKindOf<ZItemAmmo>());
  ASSERT_TRUE(Start(3, ammo));
  Run(0.9f);
  EXPECT_EQ(Current(), nullptr);
  EXPECT_EQ(character->GetLeftHandItem(), nullptr);
  EXPECT_EQ(ammo->GetHolderRef(), Ref(character));
  EXPECT_TRUE(Hidden(ammo));
  EXPECT_TRUE(character->Heard(charmsg::MSG_ADDITEMTOINVENTORY.Id()));

  // A level without the pickup animation: the hand still reaches and takes the item.
  ZItem* plain = MakeItem(pen, ZVec3{10.0f, 5.0f, -20.0f});
  auto* bare = new ZActionPickupItem(3, character, character->GetLeftHandIK(), nullptr);
  bare->SetItem(plain);
  ASSERT_TRUE(character->GetActionDispatcher()->StartAction(bare));
  Run(0.9f);
  EXPECT_EQ(Current(), nullptr);
  EXPECT_EQ(character->GetLeftHandItem(), plain);
  character->AttachToLeftHand(0);
  Run(0.4f);

  ZItem* taken = MakeItem(pen, ZVec3{10.0f, 5.0f, -20.0f});
  test::TestGeom* thief = MakeChild("Thief", root);
  ASSERT_TRUE(Start(3, taken));
  taken->SetHolder(Ref(thief), nullptr, false, false);
  Run(0.9f);
  EXPECT_EQ(Current(), nullptr);
  EXPECT_EQ(character->GetLeftHandItem(), nullptr);
  EXPECT_EQ(taken->GetHolderRef(), Ref(thief));
}

// Getting an item out: a large item in the hand is put down first; a small one goes back to the
// inventory at the grab frame (event 12, else frame 12), when the new item comes into the hand;
// the action ends with its own animation.
TEST_F(ZItemActionsTest, GetItemTakesTurnsWithWhatTheHandHeld) {
  struct Case {
    ZItemTemplate* held;
    ZItemTemplate* taken;
    float before, after;  // seconds before and after the grab frame
  } cases[] = {{crate, pen, 0.30f, 0.04f}, {pen, gun, 0.46f, 0.04f}};
  for (const Case& c : cases) {
    ZItem* held = MakeItem(c.held);
    ZItem* taken = MakeItem(c.taken);
    taken->SetHolder(Ref(character), nullptr, false, false);
    taken->SetState(IS_HIDE);
    character->AttachToRightHand(Ref(held));
    ASSERT_EQ(character->GetRightHandItem(), held);
    character->placed.clear();

    ASSERT_TRUE(Start(8, taken));
    const bool large = c.held == crate;
    EXPECT_EQ(character->placed, large ? std::vector<std::string>{"Crate physical"} : std::vector<std::string>{});
    EXPECT_EQ(character->GetRightHandItem(), large ? nullptr : held);
    Run(c.before);
    EXPECT_NE(character->GetRightHandItem(), taken) << "before the grab frame";
    Run(c.after);
    EXPECT_EQ(character->GetRightHandItem(), taken) << "at the grab frame";
    EXPECT_FALSE(Hidden(taken));
    EXPECT_EQ(Hidden(held), !large) << "a small item goes back to the inventory";
    ASSERT_NE(Current(), nullptr) << "until its animation ends";
    Run(1.0f);
    EXPECT_EQ(Current(), nullptr);
    character->AttachToRightHand(0);
  }
}

// Putting away hides the item at frame 12.5; an animation whose event 11 comes earlier hides it
// there already, a later one does not.
TEST_F(ZItemActionsTest, PutAwayHidesAtTheEarlierOfItsFrames) {
  struct Case {
    int anim;
    bool hiddenAtFrame6;
  } cases[] = {{kPutEarly, true}, {kPutLate, false}};
  for (const Case& c : cases) {
    putAnim = c.anim;
    ZItem* item = MakeItem(pen);
    character->AttachToLeftHand(Ref(item));
    ASSERT_TRUE(Start(5));
    Run(0.24f);  // frame 6
    EXPECT_EQ(Hidden(item), c.hiddenAtFrame6) << c.anim;
    EXPECT_EQ(character->GetLeftHandItem(), item) << "still in the hand";
    Run(0.28f);  // frame 13
    EXPECT_EQ(Current(), nullptr);
    EXPECT_EQ(character->GetLeftHandItem(), nullptr);
    EXPECT_TRUE(Hidden(item));
    EXPECT_EQ(item->GetHolderRef(), Ref(character)) << "in the inventory";
  }
  EXPECT_FALSE(Start(5)) << "nothing in the hand";
}

// Dropping lays the item in front of the character at frame 10, or at once without an animation.
TEST_F(ZItemActionsTest, DropLaysTheItemDownAtFrameTen) {
  for (bool animated : {true, false}) {
    withAnimations = animated;
    character->placed.clear();
    ZItem* item = MakeItem(pen);
    character->AttachToRightHand(Ref(item));
    EXPECT_EQ(Start(10), animated);
    if (animated) {
      Run(0.36f);  // frame 9
      EXPECT_EQ(character->GetRightHandItem(), item);
      EXPECT_TRUE(character->placed.empty());
      Run(0.06f);
    }
    EXPECT_EQ(Current(), nullptr);
    EXPECT_EQ(character->GetRightHandItem(), nullptr);
    EXPECT_EQ(character->placed, std::vector<std::string>{"Pen physical"});
    EXPECT_EQ(item->GetState(), IS_NORMAL);
  }
}

TEST_F(ZItemActionsTest, SwapExchangesTheHandsItems) {
  ZItem* a = MakeItem(pen);
  ZItem* b = MakeItem(gun);
  character->AttachToRightHand(Ref(a));
  character->AttachToLeftHand(Ref(b));
  ASSERT_TRUE(Start(11));
  Run(0.48f);
  EXPECT_EQ(character->GetRightHandItem(), a) << "frame 12";
  Run(0.04f);
  EXPECT_EQ(Current(), nullptr);
  EXPECT_EQ(character->GetRightHandItem(), b);
  EXPECT_EQ(character->GetLeftHandItem(), a);
}

// Reloading 3 carried rounds into a clip of 8 holding 6: a whole-clip reload loads 2 at the end
// of its animation; a looped one loads one a cycle and stops when the clip is full. Either way
// the character hears "Reload" and "ReloadDone" and the weapon ends normal.
TEST_F(ZItemActionsTest, ReloadFillsTheClipFromWhatIsCarried) {
  struct Case {
    int anim;
    std::vector<std::uint32_t> roundsEachTenth;  // rounds in the clip after 0.1 s, 0.2 s, ...
  } cases[] = {
      {kReloadClip, {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 8}},
      {kReloadLoop, {6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 8}},
  };
  for (const Case& c : cases) {
    reloadAnim = c.anim;
    character->heard.clear();
    character->carried = 3;
    ZItemWeapon* weapon = MakeGun(6);
    ASSERT_EQ(weapon->GetClipCapacity(), 8);
    ASSERT_NE(weapon->GetAmmoTemplate(), nullptr);
    character->AttachToRightHand(Ref(weapon));
    ASSERT_TRUE(Start(13)) << c.anim;
    EXPECT_TRUE(character->Heard(itemaction::MSG_Reload.Id()));
    std::vector<std::uint32_t> rounds;
    for (std::size_t i = 0; i < c.roundsEachTenth.size(); ++i) {
      Run(0.1f);
      rounds.push_back(weapon->GetRoundsInClip());
    }
    EXPECT_EQ(rounds, c.roundsEachTenth) << c.anim;
    EXPECT_EQ(character->carried, 1);
    Run(2.0f);
    EXPECT_EQ(Current(), nullptr) << c.anim;
    EXPECT_TRUE(character->Heard(itemaction::MSG_ReloadDone.Id()));
    EXPECT_FALSE(weapon->IsReloading());
    EXPECT_EQ(weapon->GetRoundsInClip(), 8u);
    character->AttachToRightHand(0);
  }

  // A single-frame animation gives the reload nothing to measure by: it loads at its first
  // update and ends.
  reloadAnim = kOneFrame;
  character->carried = 3;
  ZItemWeapon* quick = MakeGun(6);
  character->AttachToRightHand(Ref(quick));
  ASSERT_TRUE(Start(13));
  Run(0.02f);
  EXPECT_EQ(Current(), nullptr);
  EXPECT_EQ(quick->GetRoundsInClip(), 8u);
  EXPECT_FALSE(quick->IsReloading());
  character->AttachToRightHand(0);

  // Nothing to load: the reload does not start, and still says it is done.
  character->heard.clear();
  character->carried = 0;
  ZItemWeapon* weapon = MakeGun(2);
  character->AttachToLeftHand(Ref(weapon));
  EXPECT_FALSE(Start(12));
  EXPECT_TRUE(character->Heard(itemaction::MSG_ReloadDone.Id()));
  EXPECT_EQ(weapon->GetRoundsInClip(), 2u);
}

// Each further time round the loop the weapon's own model restarts at the loop's start; asked
// to finish after the running cycle, the reload loads that cycle's round and stops there.
TEST_F(ZItemActionsTest, LoopedReloadRestartsTheWeaponModelAndCanFinishEarly) {
  reloadAnim = kReloadLoop;
  for (bool finishEarly : {false, true}) {
    auto* weapon = static_cast<LoopWeapon*>(MakeGeomOf(kLoopWeaponConstant, "Loop"));
    ASSERT_TRUE(root->AddChild(weapon->GetBaseGeom(), 0));
    weapon->m_rTemplate = Ref(gun);
    ASSERT_TRUE(weapon->RunInitStages());
    weapon->SetRoundsInClip(5);
    character->carried = 5;
    character->AttachToRightHand(Ref(weapon));
    ASSERT_TRUE(Start(13));
    if (finishEarly) static_cast<ZActionReloadItem*>(Current())->m_bFinishInNextCycle = true;
    Run(4.0f);
    EXPECT_EQ(Current(), nullptr);
    EXPECT_EQ(weapon->GetRoundsInClip(), finishEarly ? 6u : 8u);
    EXPECT_EQ(character->carried, finishEarly ? 4 : 2);
    // Rounds 6 and 7 each start another cycle; the eighth fills the clip.
    const std::vector<std::string> twice = {"anim 10.00", "load 0.40", "anim 10.00", "load 0.40"};
    EXPECT_EQ(weapon->restarts, finishEarly ? std::vector<std::string>(twice.begin(), twice.begin() + 2) : twice);
    character->AttachToRightHand(0);
  }
}

// The reload's animation choice by weapon kind, and its numbering.
TEST_F(ZItemActionsTest, ReloadChoosesItsAnimationByWeaponKind) {
  const Animation::Header* a[7];
  for (int i = 0; i < 7; ++i) a[i] = Anim(i);
  ZActionReloadItem full(13, character, character->GetRightHandIK(), a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
  ZActionReloadItem bare(13, character, character->GetRightHandIK(), a[0], nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr);
  struct Case {
    WEAPONTYPE type;
    const Animation::Header* full;
    const Animation::Header* bare;
  } cases[] = {
      {WT_PISTOL, a[1], nullptr},       {WT_SUBMACHINEGUN, a[2], nullptr}, {WT_MACHINEGUN, a[3], a[0]},
      {WT_RIFLE, a[3], a[0]},           {WT_PUMPGUN, a[4], a[0]},          {WT_SHOTGUN, a[5], a[0]},
      {WT_ROCKETLAUNCHER, a[6], a[0]},  {WT_GRENADE, nullptr, nullptr},    {WT_MOLOTOV, nullptr, nullptr},
      {WT_REVOLVER, a[0], a[0]},        {WT_KNIFE, a[0], a[0]},
  };
  for (const Case& c : cases) {
    gun->m_WeaponType = c.type;
    EXPECT_EQ(full.SelectReloadAnimation(gun), c.full) << c.type;
    EXPECT_EQ(bare.SelectReloadAnimation(gun), c.bare) << c.type;
  }
  const int order[7] = {1, 2, 3, 4, 6, 5, 7};  // revolver, pistol, SMG, rifle, pump gun, shotgun, RPG
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(full.GetAnimationIndex(a[i]), order[i]);
    EXPECT_EQ(full.GetAnimationByIndex(order[i]), a[i]);
  }
  test::ScopedAssertThrow throwing;
  EXPECT_THROW(full.GetAnimationByIndex(8), test::AssertionFailure);
  EXPECT_THROW(full.GetAnimationIndex(Anim(kChamber)), test::AssertionFailure);
}

// Chambering starts moving about 0.3 s after it begins and ends with the trigger ready and
// "ChamberDone"; without an animation, or with one of a single frame, at the first update.
TEST_F(ZItemActionsTest, ChamberStartsLateAndReadiesTheTrigger) {
  struct Case {
    int anim;
    bool animated;
    float startsAfter;
    float endsAfter;
  } cases[] = {{kChamber, true, 0.30f, 0.70f}, {kChamber, false, 0.0f, 0.0f}, {kOneFrame, true, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    chamberAnim = c.anim;
    withAnimations = c.animated;
    character->heard.clear();
    ZItemWeapon* weapon = MakeGun(5);
    weapon->m_bTriggerDown = false;
    character->AttachToRightHand(Ref(weapon));
    ASSERT_TRUE(Start(14));
    if (c.startsAfter > 0.0f) {
      Run(c.startsAfter - 0.02f);
      EXPECT_FALSE(weapon->IsChambering()) << "not yet";
      Run(0.04f);
      EXPECT_TRUE(weapon->IsChambering());
      Run(c.endsAfter - c.startsAfter - 0.04f);
      EXPECT_NE(Current(), nullptr);
    }
    Run(0.04f);
    EXPECT_EQ(Current(), nullptr) << c.anim << " " << c.animated;
    EXPECT_FALSE(weapon->IsChambering());
    EXPECT_TRUE(weapon->IsTriggerDown());
    EXPECT_TRUE(character->Heard(itemaction::MSG_ChamberDone.Id()));
    character->AttachToRightHand(0);
  }
}

// A reload in progress, left hand or right, is saved and continues from its saved state.
TEST_F(ZItemActionsTest, ReloadInProgressIsSavedAndRestored) {
  reloadAnim = kReloadLoop;
  for (std::int32_t type : {12, 13}) {
    character->carried = 3;
    ZItemWeapon* weapon = MakeGun(6);
    ZIKHAND* hand = type == 12 ? character->GetLeftHandIK() : character->GetRightHandIK();
    character->AttachToHand(hand, Ref(weapon));
    ASSERT_TRUE(Start(type));
    Run(0.9f);  // one round loaded, the second cycle running
    ASSERT_EQ(weapon->GetRoundsInClip(), 7u);
    auto* running = static_cast<ZActionReloadItem*>(Current());
    const float start = running->m_fReloadStartTime;
    const float cycle = running->m_fCycleTime;
    const std::vector<std::uint8_t> bytes = SaveAction();
    character->GetActionDispatcher()->CancelAction();

    ASSERT_TRUE(LoadAction(bytes)) << type;
    auto* loaded = static_cast<ZActionReloadItem*>(Current());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetActionId(), type);
    EXPECT_EQ(loaded->GetHand(), hand);
    EXPECT_EQ(loaded->GetCharacter(), character);
    EXPECT_EQ(loaded->m_pCurrentReloadAnim, Anim(kReloadLoop));
    EXPECT_EQ(loaded->m_pAnimReloadRevolver, Anim(kReloadLoop));
    EXPECT_EQ(loaded->m_pAnimReloadPistol, nullptr);
    EXPECT_EQ(loaded->GetReloadStartTime(), start);
    EXPECT_EQ(loaded->m_fCycleTime, cycle);
    EXPECT_FLOAT_EQ(loaded->m_fSingleLoadTimeStart, 0.4f);
    EXPECT_FLOAT_EQ(loaded->m_fSingleLoadTimeEnd, 0.8f);
    Run(3.0f);
    EXPECT_EQ(Current(), nullptr);
    EXPECT_EQ(weapon->GetRoundsInClip(), 8u) << "it went on where it was";
    character->AttachToHand(hand, 0);
  }
}

// A damaged save's reload loop (its start, its end, the running cycle) lying outside the
// two-second animation is taken within it, with a line: the reload still ends, where unbounded
// it would hold the character for ever.
TEST_F(ZItemActionsTest, ASavedReloadLoopOutsideItsAnimationStillEnds) {
  reloadAnim = kReloadLoop;
  struct Case {
    const char* name;
    float loopStart, loopEnd, cycle;
    const char* key;  // the key the log names; null when nothing moves
  } cases[] = {
      {"as saved", 0.4f, 0.8f, 0.1f, nullptr},
      {"loop starting after the animation", 1.0e9f, 1.0e9f, 0.0f, "m_fSingleLoadTimeStart"},
      {"cycle far back", 0.4f, 0.8f, -1.0e30f, "m_fCycleTime"},
      {"loop ending before it starts", 0.4f, -5.0f, 0.0f, "m_fSingleLoadTimeEnd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    character->carried = 3;
    ZItemWeapon* weapon = MakeGun(6);
    character->AttachToRightHand(Ref(weapon));
    ASSERT_TRUE(Start(13));
    auto* running = static_cast<ZActionReloadItem*>(Current());
    running->m_fSingleLoadTimeStart = c.loopStart;
    running->m_fSingleLoadTimeEnd = c.loopEnd;
    running->m_fCycleTime = c.cycle;
    const std::vector<std::uint8_t> bytes = SaveAction();
    character->GetActionDispatcher()->CancelAction();
    test::ScopedLogCapture log;
    ASSERT_TRUE(LoadAction(bytes));
    auto* loaded = static_cast<ZActionReloadItem*>(Current());
    ASSERT_NE(loaded, nullptr);
    EXPECT_GE(loaded->m_fSingleLoadTimeStart, 0.0f);
    EXPECT_LE(loaded->m_fSingleLoadTimeStart, loaded->m_fSingleLoadTimeEnd);
    EXPECT_LE(loaded->m_fSingleLoadTimeEnd, 2.0f);
    EXPECT_GE(loaded->m_fCycleTime, 0.0f);
    EXPECT_EQ(log.Contains("lies outside the reload's"), c.key != nullptr);
    if (c.key) {
      EXPECT_TRUE(log.Contains(c.key));
    }
    Run(6.0f);
    EXPECT_EQ(Current(), nullptr) << "the reload ended";
    EXPECT_EQ(weapon->GetRoundsInClip(), 8u);
    character->AttachToRightHand(0);
  }
}

// Every action saves and loads its own fields; the get action resumes waiting for the
// animation it started, the put action finds its playing channel again.
TEST_F(ZItemActionsTest, EveryActionRoundTripsItsFields) {
  ZItem* item = MakeItem(pen);
  character->AttachToLeftHand(Ref(item));
  putAnim = kPutEarly;
  ASSERT_TRUE(Start(5));
  auto* put = static_cast<ZActionPutItem*>(Current());
  Animation::ActiveAnimation* channel = put->m_pActiveAnim;
  ASSERT_NE(channel, nullptr);
  std::vector<std::uint8_t> bytes = SaveAction();
  put->m_pActiveAnim = nullptr;
  put->m_fHideItemFrame = 99.0f;
  ASSERT_TRUE(LoadAction(bytes));
  put = static_cast<ZActionPutItem*>(Current());
  EXPECT_EQ(put->m_pActiveAnim, channel);
  EXPECT_EQ(put->m_fHideItemFrame, 5.0f);
  EXPECT_EQ(put->m_pHand, character->GetLeftHandIK());
  Run(0.6f);
  EXPECT_EQ(Current(), nullptr) << "the loaded action still gets its frame callback";

  ZItem* other = MakeItem(pen);
  other->SetHolder(Ref(character), nullptr, false, false);
  ASSERT_TRUE(Start(7, other));
  const std::uint32_t playId = static_cast<ZActionGetItem*>(Current())->m_SequenceID;
  bytes = SaveAction();
  ASSERT_TRUE(LoadAction(bytes));
  auto* get = static_cast<ZActionGetItem*>(Current());
  EXPECT_EQ(get->m_SequenceID, playId);
  EXPECT_EQ(get->GetItem(), other);
  EXPECT_TRUE(get->m_bMirrorLHandAnims);
  EXPECT_EQ(get->m_pAnimGetWeapon, Anim(kGetWeapon));
  Run(2.0f);
  EXPECT_EQ(Current(), nullptr) << "ends with the animation it started";
  EXPECT_EQ(character->GetLeftHandItem(), other);

  struct Case {
    std::int32_t type;
    const char* name;
  } cases[] = {{4, "ZActionPickupItem"}, {10, "ZActionDropItem"}, {11, "ZActionSwapItem"}, {15, "ZActionChamberItem"}};
  for (const Case& c : cases) {
    ZLnkAction* action = Make(c.type);
    EXPECT_TRUE(action->IsConsistent()) << c.name;
    EXPECT_STREQ(action->GetName(), c.name);
    delete action;
  }
  ZActionDropItem wrong(4, character, character->GetRightHandIK(), nullptr);
  EXPECT_FALSE(wrong.IsConsistent()) << "a pickup's type";
}

// A saved chamber or reload whose start lies after the latest start it can have (now, for a
// chamber now plus its delay) fails the load: it would keep the character waiting in the action.
// The latest start itself loads and the action ends as it would have.
TEST_F(ZItemActionsTest, ASavedActionStartAfterTheLatestPossibleFailsTheLoad) {
  chamberAnim = kChamber;
  reloadAnim = kReloadLoop;
  struct Case {
    const char* name;
    std::int32_t type;
    float later;  // seconds added to the saved start
    bool loads;
  } cases[] = {
      {"chamber as started", 14, 0.0f, true},
      {"chamber a second late", 14, 1.0f, false},
      {"chamber a million seconds late", 14, 1.0e6f, false},
      {"reload as started", 12, 0.0f, true},
      {"reload a second late", 12, 1.0f, false},
  };
  Run(2.0f);  // a clock that has run
  for (const Case& c : cases) {
    character->carried = 3;
    ZItemWeapon* weapon = MakeGun(c.type == 14 ? 5 : 6);
    ZIKHAND* hand = c.type == 12 ? character->GetLeftHandIK() : character->GetRightHandIK();
    character->AttachToHand(hand, Ref(weapon));
    ASSERT_TRUE(Start(c.type)) << c.name;
    if (c.type == 14) {
      static_cast<ZActionChamberItem*>(Current())->m_fChamberStartTime += c.later;
    } else {
      static_cast<ZActionReloadItem*>(Current())->m_fReloadStartTime += c.later;
    }
    const std::vector<std::uint8_t> bytes = SaveAction();
    character->GetActionDispatcher()->CancelAction();
    test::ScopedLogCapture log;
    EXPECT_EQ(LoadAction(bytes), c.loads) << c.name;
    EXPECT_EQ(Current() != nullptr, c.loads) << c.name;
    EXPECT_EQ(log.Contains("lies after the latest start"), !c.loads) << c.name;
    Run(4.0f);
    EXPECT_EQ(Current(), nullptr) << c.name << ": the action ended";
    character->AttachToHand(hand, 0);
  }
}

// A saved action written by a damaged save game: a hand that is neither hand, an animation
// outside the level's, a character that is no character, a time that is not a number. The load
// fails and the character is left without an action.
TEST_F(ZItemActionsTest, DamagedSavedActionsFailTheLoad) {
  struct Forged final : ZLnkAction {
    explicit Forged(std::int32_t id) : ZLnkAction(id) {}
    bool Begin() override { return true; }
    const char* GetName() const override { return "ZActionReloadItem"; }
    bool IsConsistent() const override { return true; }
    bool Serialize(ISerializerStream& stream, bool saving) override {
      ZLnkAction::Serialize(stream, saving);
      SerializeKeyedUInt(stream, "pGeom", character);
      SerializeKeyedUInt(stream, "handID", hand);
      for (const char* key : {"m_pAnimReloadRevolver", "m_pAnimReloadPistol", "m_pAnimReloadSubMachineGun",
                              "m_pAnimReloadRifle", "m_pAnimReloadPumpgun", "m_pAnimReloadShotgun",
                              "m_pAnimReloadRPG", "m_pCurrentReloadAnim"})
        SerializeKeyedUInt(stream, key, anim);
      for (const char* key : {"m_fReloadStartTime", "m_fCycleTime", "m_fSingleLoadTimeStart", "m_fSingleLoadTimeEnd"})
        SerializeKeyedFloat(stream, key, time);
      bool flag = false;
      for (const char* key : {"m_bMirrorAnim", "m_bFinishInNextCycle", "m_bFinishCycle"})
        SerializeKeyedBool(stream, key, flag);
      return true;
    }
    std::uint32_t character = 0, hand = 1, anim = 0;
    float time = 0.0f;
  };
  struct Case {
    const char* name;
    std::uint32_t character;  // 0: the character, 1: a template, 2: another character
    std::uint32_t hand;
    std::uint32_t anim;
    float time;
    bool loads;
  } cases[] = {
      {"sound", 0, 2, 9, 0.5f, true},
      {"hand 3", 0, 3, 0, 0.0f, false},
      {"hand 0", 0, 0, 0, 0.0f, false},
      {"animation past the last", 0, 1, 12, 0.0f, false},
      {"no character", 1, 1, 0, 0.0f, false},
      {"another character", 2, 1, 0, 0.0f, false},
      {"time not a number", 0, 1, 0, std::nanf(""), false},
      {"start far in the future", 0, 1, 0, 1.0e9f, false},
  };
  ZGROUP* heroGroup = hero;
  const ZGEOMREF other = Ref(MakeCharacter(5, "Other", kHandsCharacterConstant));
  hero = heroGroup;
  for (const Case& c : cases) {
    ZActionDispatcher forger(character);
    auto* forged = new Forged(13);
    forged->character = c.character == 0 ? Ref(character) : c.character == 1 ? Ref(pen) : other;
    forged->hand = c.hand;
    forged->anim = c.anim;
    forged->time = c.time;
    ASSERT_TRUE(forger.StartAction(forged));
    DispatcherState state(forger);
    const std::vector<std::uint8_t> bytes = test::SaveObjectState(state);
    forger.CancelAction();
    character->GetActionDispatcher()->CancelAction();
    EXPECT_EQ(LoadAction(bytes), c.loads) << c.name;
    EXPECT_EQ(Current() != nullptr, c.loads) << c.name;
    if (c.loads) {
      auto* loaded = static_cast<ZActionReloadItem*>(Current());
      EXPECT_EQ(loaded->GetHand(), character->GetLeftHandIK());
      EXPECT_EQ(loaded->m_pCurrentReloadAnim, Anim(8));
    }
  }
}

}  // namespace itemactions_test
}  // namespace vq
