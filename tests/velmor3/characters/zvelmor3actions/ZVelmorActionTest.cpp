// The player's actions: the lifecycle an action goes through in the player's queue (begun on
// the next frame, updated, ended through its answers, OnEnd restoring the player, deleted), the
// refusal of a start while another action runs, the action factory's answers by id, a full
// action pool, the base's animation helpers and callbacks, the damage record, and saved games
// taken while an item action or the player's chamber action runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/system/input/ZActionManager.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/ZDamageInfo.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionChamberItem.h"
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionPlayAnim.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/characters/zvelmor3actions/items/ZVelmorItemActions.h"

namespace vq::test {
namespace {

constexpr float kActionFrame = 1.0f / 25.0f;
constexpr std::int32_t kProbeId = 0x10000100;

std::vector<std::string> g_actionCalls;

// A player action that logs its calls, marks the player in Begin and restores him in OnEnd,
// and says "done" after `updates` updates or at its `events`-th animation event.
class LifecycleProbe final : public ZVelmorAction {
 public:
  LifecycleProbe(ZVelmor3* player, bool begins, int updates, int events = 1000)
      : ZVelmorAction(kProbeId, player), m_begins(begins), m_updates(updates), m_events(events) {}
  ~LifecycleProbe() override { g_actionCalls.push_back("deleted"); }
  bool Begin() override {
    g_actionCalls.push_back("begin");
    m_pPlayer->m_nStanceFlags |= kMark;
    return m_begins;
  }
  bool Update() override {
    g_actionCalls.push_back("update");
    return --m_updates > 0;
  }
  bool OnAnimationEvent() override {
    const float frame = m_pActiveAnimation ? m_pActiveAnimation->m_fFrame : -1.0f;
    g_actionCalls.push_back("event " + std::to_string(int(frame)));
    return --m_events > 0;
  }
  void OnEnd() override {
    g_actionCalls.push_back(std::string("end ") + ((m_pPlayer->m_nStanceFlags & kMark) ? "marked" : "unmarked"));
    m_pPlayer->m_nStanceFlags &= ~kMark;
  }
  static constexpr std::int32_t kMark = 0x4000;

 private:
  bool m_begins;
  int m_updates;
  int m_events;
};

// The base's answers: a class that overrides nothing.
class BareVelmorAction final : public ZVelmorAction {
 public:
  explicit BareVelmorAction(ZVelmor3* player) : ZVelmorAction(0x10000101, player) {}
};

struct ActionAnimation {
  const char* name;
  int frames;
  std::vector<ZAnimResourceDesc::Event> events;
};

class VelmorActionTest : public PlayerTestScene {
 protected:
  VelmorActionTest() { g_actionCalls.clear(); }

  // The set "Sets\Hero" of these animations, slots 1, 2, ... in order.
  void LoadPlayerSet(const std::vector<ActionAnimation>& animations) {
    std::vector<ZAnimResourceDesc::Animation> set;
    for (const auto& animation : animations) {
      set.push_back(Plain(animation.name, animation.frames));
      set.back().events = animation.events;
    }
    LoadAnimations(SetOf("Sets\\Hero", set));
  }

  // The player "Body" in the group "Hero" on the floor, on the set "Sets\Hero", his init stages
  // run.
  ZVelmor3* MakePlayer() {
    PlayerSetup setup;
    setup.animationSet = "Sets\\Hero";
    return MakePlayerOf(setup);
  }
  void Frame(ZVelmor3* player) { PlayerTestScene::Frame(player, kActionFrame); }
  const Animation::Header* Named(ZVelmor3* player, const char* name) { return player->GetAnimationByName(name); }
};

// An action handed to the player runs only from his next frame on: Begin, then an update per
// frame until one says "done", then OnEnd (which finds the player as Begin left him and
// restores him) and the deletion. While it runs its id is active. An action whose Begin fails
// still gets OnEnd and is deleted, in the same frame.
TEST_F(VelmorActionTest, AnActionRunsBeginFramesEndRestoreDelete) {
  LoadPlayerSet({{"/Test/Idle", 10, {}}});
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  const int poolBefore = ZLnkAction::s_LinkActionPool.GetBytesInUse();
  const struct {
    bool begins;
    int updates;
    std::vector<std::vector<std::string>> perFrame;
  } kCases[] = {
      {true, 3, {{"begin", "update"}, {"update"}, {"update", "end marked", "deleted"}, {}}},
      {false, 3, {{"begin", "end marked", "deleted"}, {}}},
  };
  for (const auto& c : kCases) {
    g_actionCalls.clear();
    player->StartAction(new LifecycleProbe(player, c.begins, c.updates));
    EXPECT_TRUE(g_actionCalls.empty()) << "starting only queues the action";
    EXPECT_TRUE(player->IsActionActive(kProbeId));
    for (std::size_t frame = 0; frame < c.perFrame.size(); ++frame) {
      g_actionCalls.clear();
      Frame(player);
      EXPECT_EQ(g_actionCalls, c.perFrame[frame]) << "begins " << c.begins << " frame " << frame;
      const bool over = frame + 1 >= c.perFrame.size() - 1;
      EXPECT_EQ(player->GetCurrentActionId(), over ? 0 : kProbeId) << frame;
      EXPECT_EQ((player->m_nStanceFlags & LifecycleProbe::kMark) != 0, !over) << "restored only by OnEnd";
    }
    EXPECT_FALSE(player->IsActionActive(kProbeId));
    EXPECT_EQ(player->m_Active & std::uint32_t(kProbeId), 0u);
    EXPECT_EQ(ZLnkAction::s_LinkActionPool.GetBytesInUse(), poolBefore) << "back in the pool";
  }
}

// While an action runs, a start request answers its id; with the drag-bit rule the state word
// keeps only the drag bit even when refused. The play-animation action holds the player's
// one-animation byte for its animation's length on the game clock, and lets go of it when it
// is cancelled before that.
TEST_F(VelmorActionTest, AStartWhileAnActionRunsAnswersItsId) {
  LoadPlayerSet({{"/Test/Wave", 26, {}}});  // 25 frames of 0.04 s: 1 s
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  const Animation::Header* wave = Named(player, "/Test/Wave");
  ASSERT_NE(wave, nullptr);

  EXPECT_EQ(player->StartPlayAnimAction(wave, 0), 0);
  Frame(player);
  EXPECT_EQ(player->GetCurrentActionId(), ZVelmorActionPlayAnim::kActionId);
  EXPECT_EQ(player->m_bPlayingOneAnimation, 1);
  player->SetStateFlags(0x800u | 0x3u);
  EXPECT_EQ(player->PrepareActionStart(false, true), ZVelmorActionPlayAnim::kActionId);
  EXPECT_EQ(player->GetStateFlags(), 0x803u);
  EXPECT_EQ(player->PrepareActionStart(true, true), ZVelmorActionPlayAnim::kActionId);
  EXPECT_EQ(player->GetStateFlags(), 0x800u);
  EXPECT_EQ(player->GetActionQueue()->GetQueuedCount(), 1) << "a refused start makes nothing";
  player->SetStateFlags(0);

  int frames = 1;
  while (player->GetCurrentActionId() != 0 && frames < 100) Frame(player), ++frames;
  EXPECT_EQ(frames, 26) << "ends once its second has passed";
  EXPECT_EQ(player->m_bPlayingOneAnimation, 0);
  EXPECT_EQ(player->PrepareActionStart(false, true), 0);

  player->StartPlayAnimAction(wave, 0);
  Frame(player);
  ASSERT_EQ(player->m_bPlayingOneAnimation, 1);
  player->GetActionQueue()->Clear();
  EXPECT_EQ(player->m_bPlayingOneAnimation, 0) << "a cancelled animation action lets go of the byte";

  // Without an animation it ends at once.
  ScopedLogCapture log;
  player->StartPlayAnimAction(nullptr, 0);
  Frame(player);
  EXPECT_EQ(player->GetActionQueue()->GetQueuedCount(), 0);
  EXPECT_EQ(player->m_bPlayingOneAnimation, 0);
  EXPECT_TRUE(log.Contains("no animation"));
}

// The factory by id: each item action under the player's class name, with his hand and
// animation; a missing animation is reported and the action made without it; the ids made
// elsewhere yield nothing quietly; an action this build cannot make, and an unknown id, yield
// nothing with a message.
TEST_F(VelmorActionTest, TheFactoryMakesEachIdsAction) {
  LoadPlayerSet({{"/PickPut/Right", 30, {}},
                 {"/Weapon/PullGun_Right", 30, {}},
                 {"/Transitions/UB_Shift_L_to_R_Hand", 30, {}}});
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZIKHAND* left = player->GetLeftHandIK();
  ZIKHAND* right = player->GetRightHandIK();
  const Animation::Header* pickRight = Named(player, "/PickPut/Right");
  const Animation::Header* pullGun = Named(player, "/Weapon/PullGun_Right");
  ASSERT_TRUE(pickRight && pullGun);

  struct Made {
    const char* name;
    ZIKHAND* hand;
    const Animation::Header* anim;
    bool consistent;
  };
  auto made = [&](ZLnkAction* a) -> Made {
    if (auto* p = dynamic_cast<ZActionPickupItem*>(a)) return {a->GetName(), p->m_pHand, p->m_pAnimPickupItem, a->IsConsistent()};
    if (auto* p = dynamic_cast<ZActionPutItem*>(a)) return {a->GetName(), p->m_pHand, p->m_pAnimPutItem, a->IsConsistent()};
    if (auto* p = dynamic_cast<ZActionGetItem*>(a)) return {a->GetName(), p->m_pHand, p->m_pAnimGetItem, a->IsConsistent()};
    if (auto* p = dynamic_cast<ZActionDropItem*>(a)) return {a->GetName(), p->m_pHand, p->m_pAnimDropItem, a->IsConsistent()};
    if (auto* p = dynamic_cast<ZActionSwapItems*>(a)) return {a->GetName(), p->m_pRightHand, p->m_pAnimSwapItems, a->IsConsistent()};
    if (auto* p = dynamic_cast<ZActionReloadItem*>(a)) return {a->GetName(), p->m_pHand, nullptr, a->IsConsistent()};
    if (auto* p = dynamic_cast<ZVelmorActionChamberItem*>(a)) return {a->GetName(), p->m_pHand, nullptr, a->IsConsistent()};
    return {a->GetName(), nullptr, nullptr, a->IsConsistent()};
  };
  const struct {
    std::int32_t id;
    Made expected;
  } kCases[] = {
      {3, {"ZVelmorActionPickupItem", left, nullptr, true}},  // "/PickPut/Left" is missing
      {4, {"ZVelmorActionPickupItem", right, pickRight, true}},
      {5, {"ZVelmorActionPutItem", left, pullGun, true}},
      {7, {"ZVelmorActionGetItem", left, pullGun, true}},
      {8, {"ZVelmorActionGetItem", right, pullGun, true}},
      {9, {"ZVelmorActionDropItem", left, nullptr, true}},
      {10, {"ZVelmorActionDropItem", right, nullptr, true}},
      {11, {"ZVelmorActionSwapItems", right, nullptr, true}},  // both hands empty: no shift
      {12, {"ZVelmorActionReloadItem", left, nullptr, false}},
      {13, {"ZVelmorActionReloadItem", right, nullptr, true}},
      {14, {"ZVelmorActionChamberItem", right, nullptr, true}},
      {15, {"ZVelmorActionChamberItem", left, nullptr, true}},
  };
  for (const auto& c : kCases) {
    ScopedLogCapture log;
    std::unique_ptr<ZLnkAction> action(player->CreateAction(c.id));
    ASSERT_NE(action, nullptr) << c.id;
    EXPECT_EQ(action->GetActionId(), c.id);
    const Made got = made(action.get());
    EXPECT_STREQ(got.name, c.expected.name) << c.id;
    EXPECT_EQ(got.hand, c.expected.hand) << c.id;
    EXPECT_EQ(got.anim, c.expected.anim) << c.id;
    EXPECT_EQ(got.consistent, c.expected.consistent) << c.id;
    EXPECT_EQ(log.Contains("\"/PickPut/Left\""), c.id == 3) << c.id;
  }

  // The shift animation only moves an item from the left hand into an empty right hand.
  ZItem* held = MakeItem("Held", IH_ONEHANDED, ITEMSIZE_SMALL);
  ASSERT_NE(held, nullptr);
  player->TakeInLeftHand(held, true);
  {
    std::unique_ptr<ZLnkAction> swap(player->CreateAction(11));
    ASSERT_NE(swap, nullptr);
    EXPECT_EQ(static_cast<ZActionSwapItems*>(swap.get())->m_pAnimSwapItems,
              Named(player, "/Transitions/UB_Shift_L_to_R_Hand"));
  }

  for (std::int32_t id : {0x10000007, 0x1000000C, 0x1000000E}) {
    ScopedLogCapture log;
    EXPECT_EQ(player->CreateAction(id), nullptr) << id;
    EXPECT_TRUE(log.Lines().empty()) << id;
  }
  const struct {
    std::int32_t id;
    const char* message;
  } kRefused[] = {
      {0x1000000D, "ZVelmorActionHideWeapon"},
      {0x10000028, "no such action"},
      {0x10007777, "no such action"},
      {0, "no such action"},
      {-5, "no such action"},
  };
  for (const auto& c : kRefused) {
    ScopedLogCapture log;
    EXPECT_EQ(player->CreateAction(c.id), nullptr) << c.id;
    EXPECT_TRUE(log.Contains(c.message)) << c.id;
  }
}

// With the action pool full the factory and the animation starter make nothing, say so, and
// the player goes on; once there is room again they work.
TEST_F(VelmorActionTest, AFullActionPoolMakesNothingAndSaysSo) {
  LoadPlayerSet({{"/PickPut/Right", 30, {}}, {"/Test/Wave", 26, {}}});
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  std::vector<void*> blocks;
  for (void* block = nullptr; (block = ZLnkAction::s_LinkActionPool.Alloc(ZLnkAction::kMaxActionBytes));)
    blocks.push_back(block);
  ASSERT_FALSE(blocks.empty());
  {
    ScopedLogCapture log;
    EXPECT_EQ(player->CreateAction(4), nullptr);
    EXPECT_EQ(player->StartPlayAnimAction(Named(player, "/Test/Wave"), 0), 0);
    EXPECT_FALSE(player->DoItemAction(10, 0));
    Frame(player);
    EXPECT_EQ(player->GetActionQueue()->GetQueuedCount(), 0);
    EXPECT_TRUE(log.Contains("pool is full"));
  }
  for (void* block : blocks) ZLnkAction::s_LinkActionPool.Free(block);
  std::unique_ptr<ZLnkAction> action(player->CreateAction(4));
  EXPECT_NE(action, nullptr);
}

// The base: its name and answers, the player it acts on, PlayAnimation's end frame (-1 the
// last frame, another value as given, an impossible range nothing), and the frame callbacks
// by event name, event key and frame, which reach OnAnimationEvent in frame order; the answer
// "done" from there ends the action.
TEST_F(VelmorActionTest, TheBasePlaysAnimationsAndCallsBackAtTheirEvents) {
  LoadPlayerSet({{"/Test/Events",
                  40,
                  {{4, 5, 0, ""}, {8, 1024, 0, "Hit"}, {12, 5, 0, ""}, {20, 1024, 0, "Hit"}, {16, 1024, 0, "Miss"}}}});
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  const Animation::Header* anim = Named(player, "/Test/Events");
  ASSERT_NE(anim, nullptr);

  BareVelmorAction bare(player);
  EXPECT_STREQ(bare.GetName(), "UNKNOWN(ZVelmorAction)");
  EXPECT_FALSE(bare.IsConsistent());
  EXPECT_TRUE(bare.DeleteWhenDone());
  EXPECT_FALSE(bare.Begin());
  EXPECT_TRUE(bare.Update());
  EXPECT_TRUE(bare.OnAnimationEvent());
  EXPECT_FALSE(bare.OnAnimationEnded(nullptr));
  EXPECT_EQ(bare.m_pPlayer, player);
  EXPECT_EQ(bare.m_pActiveAnimation, nullptr);

  const struct {
    float end;
    bool plays;
    float expectedEnd;
  } kEnds[] = {{-1.0f, true, 39.0f}, {10.0f, true, 10.0f}, {0.0f, true, 0.0f}, {-2.0f, false, 0.0f}};
  for (const auto& c : kEnds) {
    Animation::ActiveAnimation* channel = bare.PlayAnimation(anim, 0.0f, c.end);
    EXPECT_EQ(channel != nullptr, c.plays) << c.end;
    EXPECT_EQ(bare.m_pActiveAnimation, channel);
    if (channel) {
      EXPECT_EQ(channel->m_fEndFrame, c.expectedEnd) << c.end;
    }
  }
  {
    ScopedLogCapture log;
    EXPECT_EQ(bare.PlayAnimation(nullptr, 0.0f, -1.0f), nullptr);
    bare.AddFrameCallback(3.0f, 0);
    EXPECT_TRUE(log.Contains("missing"));
    EXPECT_TRUE(log.Contains("without an animation"));
  }
  player->StopAnimations(false);

  // An action that plays the animation in Begin and sets its callbacks; the fifth ends it.
  class Caller final : public ZVelmorAction {
   public:
    Caller(ZVelmor3* player, const Animation::Header* anim) : ZVelmorAction(kProbeId, player), m_anim(anim) {}
    bool Begin() override {
      if (!PlayAnimation(m_anim, 0.0f, -1.0f)) return false;
      AddEventCallbacksByName("Hit", 0);
      AddEventCallbacksByKey(5, 0);
      AddFrameCallback(25.5f, 0);
      AddFrameCallback(30.0f, 0);
      return true;
    }
    bool OnAnimationEvent() override {
      g_actionCalls.push_back("event " + std::to_string(int(m_pActiveAnimation->m_fFrame)));
      return ++m_count < 5;
    }
    void OnEnd() override { g_actionCalls.push_back("end"); }

   private:
    const Animation::Header* m_anim;
    int m_count = 0;
  };
  g_actionCalls.clear();
  player->StartAction(new Caller(player, anim));
  for (int i = 0; i < 45 && player->IsActionActive(kProbeId); ++i) Frame(player);
  EXPECT_EQ(g_actionCalls, (std::vector<std::string>{"event 4", "event 8", "event 12", "event 20", "event 26", "end"}));
}

// The damage record: Init clears it and sets kind, attacker and amount 1; a copy's hit-record
// pointer points at the copy's own hit record.
TEST(ZDamageInfoTest, InitClearsAndACopyPointsAtItsOwnHitRecord) {
  ZDamageInfo info;
  info.m_rWeapon = 9;
  info.m_Hit.hitGeom = 5;
  info.m_Hit.flags = 1;
  info.m_Hit.hitPoint = ZVec3{1.0f, 2.0f, 3.0f};
  info.m_fAmount = 4.0f;
  info.Init(ZDamageInfo::kKindChargeHit, 77);
  EXPECT_EQ(info.m_pHit, &info.m_Hit);
  EXPECT_EQ(info.m_nKind, 8);
  EXPECT_EQ(info.m_rAttacker, 77u);
  EXPECT_EQ(info.m_rWeapon, 0u);
  EXPECT_EQ(info.m_fAmount, 1.0f);
  EXPECT_EQ(info.m_Hit.hitGeom, 0u);
  EXPECT_EQ(info.m_Hit.flags, 0);
  EXPECT_EQ(info.m_Hit.hitPoint.y, 0.0f);

  info.m_fAmount = 10.0f;
  info.m_Hit.hitPoint = ZVec3{1.0f, 2.0f, 3.0f};
  ZDamageInfo copy(info);
  ZDamageInfo assigned;
  assigned = info;
  for (const ZDamageInfo* c : {&copy, &assigned}) {
    EXPECT_EQ(c->m_pHit, &c->m_Hit);
    EXPECT_EQ(c->m_pHit->hitPoint.z, 3.0f);
    EXPECT_EQ(c->m_fAmount, 10.0f);
    EXPECT_EQ(c->m_rAttacker, 77u);
  }
}

std::vector<std::uint8_t> SavePlayerGame(ZVelmor3& player) {
  VectorSink sink;
  ZPackedOutput out(&sink, nullptr, 1 | 2 | 8, 1, 0);
  out.SerializeObject(player);
  EXPECT_TRUE(out.Finish());
  return sink.bytes;
}

bool LoadPlayerGame(ZVelmor3& player, const std::vector<std::uint8_t>& bytes) {
  VectorSource source(bytes);
  ZPackedInput in(&source, nullptr);
  in.SerializeObject(player);
  return in.Finish();
}

// A game saved while the player puts an item away (with another action waiting) loads into
// the player and goes on exactly as it went on after the save: the same hand contents, item
// state and actions frame by frame. A game saved during an action that cannot be saved (the
// left-hand reload) keeps no actions.
TEST_F(VelmorActionTest, ASaveTakenWhileAnActionRunsGoesOnIdentically) {
  LoadPlayerSet({{"/Weapon/PullGun_Right", 30, {}}, {"/PickPut/Right", 30, {}}});
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZItem* item = MakeItem("Held", IH_ONEHANDED, ITEMSIZE_SMALL);
  ASSERT_NE(item, nullptr);
  player->TakeInLeftHand(item, true);
  ASSERT_TRUE(player->DoItemAction(5, 0));   // put the left-hand item away
  ASSERT_TRUE(player->DoItemAction(7, Ref(item)));  // and get it out again
  for (int i = 0; i < 4; ++i) Frame(player);
  ASSERT_EQ(player->GetCurrentActionId(), 5);

  const ITEMSTATE savedItemState = item->GetState();
  const std::vector<std::uint8_t> bytes = SavePlayerGame(*player);
  auto trace = [&] {
    std::vector<std::string> lines;
    for (int i = 0; i < 60; ++i) {
      Frame(player);
      lines.push_back(std::to_string(player->GetCurrentActionId()) + " " +
                      std::to_string(player->GetActionQueue()->GetQueuedCount()) + " " +
                      std::to_string(Ref(player->GetLeftHandItem())) + " " + std::to_string(int(item->GetState())));
    }
    return lines;
  };
  const std::vector<std::string> after = trace();
  ASSERT_EQ(player->GetActionQueue()->GetQueuedCount(), 0) << "both actions ran to their ends";
  ASSERT_EQ(player->GetLeftHandItem(), item);
  EXPECT_NE(after.front(), after.back());

  // The game clock goes on (the actions count animation frames, not the clock); the item's
  // own state is the item's part of a saved game.
  item->SetState(savedItemState);
  ASSERT_TRUE(LoadPlayerGame(*player, bytes));
  EXPECT_EQ(player->GetCurrentActionId(), 5);
  EXPECT_EQ(trace(), after);

  // The left-hand reload is not saved: the queue comes back empty.
  ZVelmorActionReloadItem* reload = static_cast<ZVelmorActionReloadItem*>(player->CreateAction(12));
  ASSERT_NE(reload, nullptr);
  player->StartAction(reload);
  ASSERT_TRUE(LoadPlayerGame(*player, SavePlayerGame(*player)));
  EXPECT_EQ(player->GetActionQueue()->GetQueuedCount(), 0);
}

// The player's chamber action saved while it runs (its holder the player, not an NPC) loads
// and chambers the round when it would have.
TEST_F(VelmorActionTest, ASavedChamberOfThePlayerLoadsAndGoesOn) {
  LoadPlayerSet({{"/Reload/Gun_OneHand", 30, {}}});
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  // A firearm with ammunition and a model of its own ("Ground01"), so the chamber plays.
  ZGROUP* group = MakeGroup("Templates", root);
  auto* gun = static_cast<ZWQ3ItemTemplateWeapon*>(MakeGeomOf(ZWQ3ItemTemplateWeapon::kClassConstant, "ChamberGunT"));
  ASSERT_NE(gun, nullptr);
  ASSERT_TRUE(group->AddChild(gun->GetBaseGeom(), 0));
  auto* ammo = static_cast<ZItemTemplateAmmo*>(MakeGeomOf(ZItemTemplateAmmo::kClassConstant, "ChamberRoundsT"));
  ASSERT_TRUE(root->AddChild(ammo->GetBaseGeom(), 0));
  ammo->GetBaseGeom()->Disable();
  ammo->m_ClipSize = 8;
  gun->m_pAmmoTemplates->Add(RefWord(GetRefFromGeom(ammo)));
  gun->m_CarryKind = IH_ONEHANDED;
  gun->m_lItemType = 5;
  gun->SetIsFirearm(true);
  gun->GetBaseGeom()->Disable();
  ZItem* item = gun->CreateItem(root, kItemCreateTag, false, false);
  ASSERT_TRUE(item && item->IsKindOf<ZWQ3ItemWeapon>());
  auto* pistol = static_cast<ZWQ3ItemWeapon*>(item);
  pistol->SetHolder(0, root, false, false);
  pistol->SetRoundsInClip(3);
  ZGEOM* model = MakeGeomOf(ZLNKOBJ::kClassConstant, "Ground01");
  ASSERT_NE(model, nullptr);
  ASSERT_TRUE(pistol->AddChild(model->m_pBaseGeom, 0));
  player->AttachToRightHand(Ref(pistol));
  pistol->m_bNeedsChamber = true;

  ASSERT_TRUE(player->DoItemAction(14, Ref(pistol)));
  for (int i = 0; i < 4; ++i) Frame(player);
  ASSERT_EQ(player->GetCurrentActionId(), 14);
  ASSERT_TRUE(pistol->m_bNeedsChamber) << "the round goes in half way through the animation";

  const ITEMSTATE savedState = pistol->GetState();
  const std::vector<std::uint8_t> bytes = SavePlayerGame(*player);
  auto trace = [&] {
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) {
      Frame(player);
      lines.push_back(std::to_string(player->GetCurrentActionId()) + " " + std::to_string(pistol->m_bNeedsChamber) +
                      " " + std::to_string(int(pistol->GetState())));
    }
    return lines;
  };
  const std::vector<std::string> after = trace();
  ASSERT_FALSE(pistol->m_bNeedsChamber);
  ASSERT_EQ(player->GetCurrentActionId(), 0);

  pistol->m_bNeedsChamber = true;
  pistol->SetState(savedState);
  ASSERT_TRUE(LoadPlayerGame(*player, bytes));
  EXPECT_EQ(player->GetCurrentActionId(), 14);
  EXPECT_EQ(trace(), after);
  EXPECT_FALSE(pistol->m_bNeedsChamber);
}

}  // namespace
}  // namespace vq::test
