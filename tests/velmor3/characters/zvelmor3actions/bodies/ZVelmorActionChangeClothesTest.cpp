// Changing clothes: when the outfits change hands and the controls come back by the
// animation's events, when each version ends, the exchange from a body (its hats come over,
// the old suit is left as a bundle carrying the player's own geoms) and back from that bundle
// (nothing left behind), and a body or bundle gone before the exchange.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/eventsbase/actions/ZAction.h"
#include "engine/eventsbase/attach/ZAttachGeomToBone.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/CloseCombatTestPlayer.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/background/clothbundle/ZWQ3ClothBundle.h"
#include "velmor3/background/clothbundle/ZWQ3WqAs.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorActionChangeClothes.h"
#include "velmor3/gui/ZGui.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace changeclothestest {

constexpr float kTick = 1.0f / 25.0f;  // one animation frame a tick
constexpr std::int32_t kFromBundle = 0x10000001;
constexpr std::int32_t kFromBody = 0x10000002;

using Pairs = std::vector<std::pair<ZGEOMREF, int>>;

class BundleLevelControl final : public ZWQ3LevelControl {
 public:
  void OnClothBundleDropped(ZGEOM* bundle) override { dropped.push_back(GetRefFromGeom(bundle)); }
  std::vector<ZGEOMREF> dropped;
};

struct ClothesAnimation {
  const char* name;
  int frames;
  std::vector<ZAnimResourceDesc::Event> events;
};

const std::vector<ClothesAnimation> kAnimations = {
    {"/Movement/Ambient/ChangeClothes", 60, {{10, 1, 0, ""}, {30, 5, 0, ""}}},
    {"/Test/NoKey5", 60, {{10, 1, 0, ""}}},
    {"/Test/Short", 40, {{5, 1, 0, ""}, {25, 5, 0, ""}}},
};

class ChangeClothesTest : public PlayerTestScene {
 protected:
  ChangeClothesTest() {
    m_pPrevious = g_pGameData;
    g_pGameData = &gameData;
    gameData.m_pLevelControl = &levelControl;
    gameData.m_pGui = &gui;
    std::vector<ZAnimResourceDesc::Animation> set;
    for (const ClothesAnimation& a : kAnimations) {
      set.push_back(Plain(a.name, a.frames));
      set.back().events = a.events;
    }
    LoadAnimations(SetOf("Sets\\Hero", set));
    PlayerSetup setup;
    setup.animationSet = "Sets\\Hero";
    setup.classConstant = kCloseCombatVelmorConstant;
    player = static_cast<CloseCombatVelmor3*>(MakePlayerOf(setup));
    suit = Outfit("VelmorTemplate", ZWQ3WqAs::kQualityVelmor, 2);
    uniform = Outfit("GuardUniform", ZWQ3WqAs::kQualityGood, 2);
    if (player) player->m_rDefaultOutfit = player->m_rCurrentOutfit = Ref(suit);
  }
  ~ChangeClothesTest() override { g_pGameData = m_pPrevious; }

  // A disguise with its "Ground" and a pool of `bundles` free bundles.
  ZWQ3WqAs* Outfit(const char* name, std::int32_t quality, int bundles) {
    auto* outfit = static_cast<ZWQ3WqAs*>(MakeGroup(name, root, ZWQ3WqAs::kClassConstant));
    outfit->m_eDressQuality = quality;
    MakeChild("Ground", outfit)->GetBaseGeom()->SetRenderPrim(render.AddSkinned(SmallSkeleton(8)));
    ZGROUP* pool = MakeGroup((std::string(name) + "Bundles").c_str(), root);
    for (int i = 0; i < bundles; ++i) {
      ZGEOM* bundle = MakeGeomOf(ZWQ3ClothBundle::kClassConstant, (std::string(name) + "Bundle").c_str());
      EXPECT_TRUE(pool->AddChild(bundle->GetBaseGeom(), 0));
    }
    outfit->m_rBundlePool = Ref(pool);
    return outfit;
  }
  // A guard lying knocked out `z` ahead, in `outfit`, his clothes free to take.
  ZWQ3Actor* DownedGuard(const char* name, ZWQ3WqAs* outfit, float z = 60.0f) {
    ZWQ3Actor* guard = MakeActorInGroup(name, ZVec3{0.0f, 0.0f, -z});
    if (!guard) return nullptr;
    guard->GetBaseGeom()->SetRenderPrim(skeletonPrim);
    guard->RunInitStages();
    guard->SetActorState(ZActor::kStateDown);
    guard->m_rDisguise = Ref(outfit);
    guard->m_bClothesAvailable = true;
    return guard;
  }
  // A geom hung on `bone` of `wearer` by an attach event.
  ZAttachGeomToBone* Hang(ZLNKOBJ* wearer, const char* name, eBoneID bone) {
    const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), "AttachGeomToBone");
    EXPECT_NE(entry, nullptr);
    if (!entry) return nullptr;
    auto* event = static_cast<ZAttachGeomToBone*>(entry->Create());
    event->m_rAttachGeom = Ref(MakeChild(name, root));
    event->m_eBone = bone;
    EXPECT_TRUE(wearer->AttachEvent(event));
    event->Attach();
    EXPECT_TRUE(event->m_bAttached) << name;
    return event;
  }
  // A bundle lying `z` ahead standing for `outfit`.
  ZWQ3ClothBundle* LyingBundle(ZWQ3WqAs* outfit, float z = 60.0f) {
    ZWQ3ClothBundle* bundle = GetFreeBundle(outfit);
    if (!bundle) return nullptr;
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    bundle->Place(identity, ZVec3{0.0f, 0.0f, -z});
    return bundle;
  }
  ZWQ3ClothBundle* GetFreeBundle(ZWQ3WqAs* outfit) {
    ZWQ3ClothBundle* bundle = outfit->GetFreeClothBundle(outfit);
    EXPECT_NE(bundle, nullptr);
    return bundle;
  }
  const Animation::Header* Named(const char* name) { return player->GetAnimationByName(name); }
  // Makes the action through the factory from the start record and queues it; the next
  // frame begins it (that frame plays the animation's frame 0).
  void Start(std::int32_t id, const char* animation, ZGEOM* source, ZGEOMREF outfit) {
    ZVelmor3::ActionStart start;
    start.id = id;
    start.anims[0] = Named(animation);
    start.geoms[0] = Ref(source);
    start.geoms[1] = outfit;
    EXPECT_TRUE(player->StartGameAction(start));
    Tick();
  }
  static Pairs AttachedTo(ZLNKOBJ* wearer) {
    Pairs out;
    const ZBones* bones = wearer->GetBones();
    for (int i = 0; bones && i < bones->GetAttachmentCount(); ++i)
      out.emplace_back(bones->GetAttachment(i).geom, int(bones->GetAttachment(i).bone));
    return out;
  }
  bool Running(std::int32_t id) const { return player->GetCurrentActionId() == id; }
  void Tick() { Frame(player, kTick); }
  // He starts to walk.
  void Walk() { player->SetStateFlags(player->GetStateFlags() | ZPlayer::kStateMoving); }
  // Back in his suit with nothing on his bones, every bundle of both pools free.
  void Reset() {
    player->CancelQueuedActions();
    player->SetStateFlags(player->GetStateFlags() & ~ZPlayer::kStateMoving);
    ASSERT_TRUE(player->ApplyOutfit(suit, 0, 0, nullptr, 0));
    for (ZWQ3WqAs* outfit : {suit, uniform})
      for (ZBaseGeom* b = static_cast<ZGROUP*>(GetGeomFromRef(outfit->m_rBundlePool))->GetFirstChild(); b;
           b = b->GetNextSibling())
        static_cast<ZWQ3ClothBundle*>(b->GetGeom())->Remove();
  }

  ZWQ3GameData gameData;
  BundleLevelControl levelControl;
  ZGui gui;
  CloseCombatVelmor3* player = nullptr;
  ZWQ3WqAs* suit = nullptr;
  ZWQ3WqAs* uniform = nullptr;

 private:
  ZGameData* m_pPrevious = nullptr;
};

// A suit with no bundle to leave it in goes onto the body it was exchanged with: the body wears
// it and is drawn in it.
TEST_F(ChangeClothesTest, ASuitWithoutABundleIsLeftOnTheBody) {
  ASSERT_NE(player, nullptr);
  ZWQ3WqAs* own = Outfit("OwnSuit", ZWQ3WqAs::kQualityVelmor, 0);
  ASSERT_TRUE(player->ApplyOutfit(own, 0, 0, nullptr, 0));
  ZWQ3Actor* guard = DownedGuard("Guard", uniform);
  ASSERT_NE(guard, nullptr);
  ASSERT_NE(guard->GetBaseGeom()->m_RenderPrim, own->FindGround()->GetBaseGeom()->m_RenderPrim);

  ASSERT_TRUE(player->StartChangeClothesFromBody(guard->m_rDisguise, guard));
  Tick();
  ASSERT_TRUE(Running(kFromBody));
  while (player->m_rCurrentOutfit != Ref(uniform) && Running(kFromBody)) Tick();

  EXPECT_EQ(player->m_rCurrentOutfit, Ref(uniform));
  EXPECT_TRUE(levelControl.dropped.empty());
  EXPECT_EQ(guard->m_rDisguise, Ref(own));
  EXPECT_EQ(guard->GetBaseGeom()->m_RenderPrim, own->FindGround()->GetBaseGeom()->m_RenderPrim);
  EXPECT_FALSE(guard->m_bClothesAvailable) << "what he wears now is not offered";
}

// The clothes change hands at the animation's key-5 event less its key-1 event (at once
// without a key-5 event) and the controls come back at frame 50, or at the last frame of a
// shorter animation. Taken from a bundle the action then waits for him to move; taken from a
// body it also ends with its animation.
TEST_F(ChangeClothesTest, ExchangeAndUnlockFollowTheAnimationsEvents) {
  ASSERT_NE(player, nullptr);
  const struct {
    const char* what;
    std::int32_t id;
    const char* animation;
    int swapAt, unlockAt;  // the tick after the start: frame f on tick f (frame 0 on tick 1)
    int endsAt;            // -1: he walks away once the controls are back
  } kCases[] = {
      {"bundle, both events", kFromBundle, "/Movement/Ambient/ChangeClothes", 20, 50, -1},
      {"bundle, no key-5 event", kFromBundle, "/Test/NoKey5", 1, 50, -1},
      {"bundle, short animation", kFromBundle, "/Test/Short", 20, 39, -1},
      {"body, both events", kFromBody, "/Movement/Ambient/ChangeClothes", 20, 50, 60},
      {"body, short animation", kFromBody, "/Test/Short", 20, 39, 40},
      {"body, walks away", kFromBody, "/Movement/Ambient/ChangeClothes", 20, 50, -1},
  };
  int guards = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Reset();
    ZGEOM* source = nullptr;
    if (c.id == kFromBundle)
      source = LyingBundle(uniform);
    else
      source = DownedGuard(("Guard" + std::to_string(++guards)).c_str(), uniform);
    ASSERT_NE(source, nullptr);
    Start(c.id, c.animation, source, Ref(uniform));
    ASSERT_TRUE(Running(c.id));
    EXPECT_TRUE(player->m_bChangingClothes);
    EXPECT_EQ(player->GetControlLockCount(), 1);
    EXPECT_TRUE(gui.AreMenusLocked());

    int swappedAt = -1, unlockedAt = -1, endedAt = -1;
    for (int tick = 1; tick <= 80 && endedAt < 0; ++tick) {
      Tick();
      if (swappedAt < 0 && player->m_rCurrentOutfit == Ref(uniform)) swappedAt = tick;
      if (!Running(c.id)) endedAt = tick;
      if (unlockedAt < 0 && player->GetControlLockCount() == 0) {
        unlockedAt = tick;
        if (endedAt < 0) {
          EXPECT_TRUE(gui.AreMenusLocked()) << "the menus stay locked until the end";
        }
        if (c.endsAt < 0) {
          EXPECT_LT(endedAt, 0);
          Tick();
          EXPECT_TRUE(Running(c.id)) << "standing still he stays in the action";
          Walk();
          Tick();
          EXPECT_FALSE(Running(c.id)) << "he walks away";
          break;
        }
      }
    }
    EXPECT_EQ(swappedAt, c.swapAt);
    EXPECT_EQ(unlockedAt, c.unlockAt);
    if (c.endsAt >= 0) {
      EXPECT_EQ(endedAt, c.endsAt);
    }
    EXPECT_FALSE(player->m_bChangingClothes);
    EXPECT_FALSE(gui.AreMenusLocked());
    EXPECT_EQ(player->GetControlLockCount(), 0);
  }
}

// From a knocked-out guard: his hat comes over to the player's head while his badge stays on
// him; the suit is left where the player stood as a bundle carrying the player's tie pin
// (hidden, off his bones). Taking the suit back from that bundle puts the tie pin back on and
// leaves the uniform (with the hat) as a bundle in turn: nothing is left on a bone or lost.
TEST_F(ChangeClothesTest, ClothesFromABodyAndBackFromTheBundleLeaveNothingBehind) {
  ASSERT_NE(player, nullptr);
  const ZGEOMREF pin = Ref(MakeChild("TiePin", root));
  ASSERT_TRUE(player->AttachGeomToBone(pin, 3, nullptr, nullptr));
  player->m_aFirstPersonHidden = {{pin, 3}};
  ZWQ3Actor* guard = DownedGuard("Guard", uniform);
  ASSERT_NE(guard, nullptr);
  ZAttachGeomToBone* hat = Hang(guard, "Cap", eBoneID::HEAD);
  ZAttachGeomToBone* badge = Hang(guard, "Badge", eBoneID::SPINE_2);
  ASSERT_TRUE(hat && badge);
  const ZGEOMREF cap = hat->m_rAttachGeom;
  ZAction* clothesOffer = SetupGeomAction(guard, "TakeClothes", nullptr, AT_CLOTHES, 0, 0, 0, 0);
  ZAction* dragOffer = SetupGeomAction(guard, "Drag", nullptr, AT_DRAG, 0, 0, 0, 0);
  ASSERT_TRUE(clothesOffer && dragOffer);
  const ZEVENTREF clothesOfferRef = clothesOffer->GetRef(), dragOfferRef = dragOffer->GetRef();

  ASSERT_EQ(player->StartChangeClothesFromBody(guard->m_rDisguise, guard), true);
  Tick();
  ASSERT_TRUE(Running(kFromBody));
  while (player->m_rCurrentOutfit != Ref(uniform) && Running(kFromBody)) Tick();

  EXPECT_EQ(player->m_rCurrentOutfit, Ref(uniform));
  EXPECT_EQ(player->GetBaseGeom()->m_RenderPrim, uniform->FindGround()->GetBaseGeom()->m_RenderPrim);
  EXPECT_EQ(AttachedTo(player), (Pairs{{cap, int(eBoneID::HEAD)}}));
  EXPECT_EQ(AttachedTo(guard), (Pairs{{badge->m_rAttachGeom, int(eBoneID::SPINE_2)}}));
  EXPECT_FALSE(hat->m_bAttached);
  EXPECT_FALSE(guard->m_bClothesAvailable);
  EXPECT_FALSE(player->CanTakeClothesFrom(guard)) << "a stripped body offers nothing";
  EXPECT_EQ(GetActionFromRef(clothesOfferRef), nullptr) << "his clothes are no longer offered";
  EXPECT_NE(GetActionFromRef(dragOfferRef), nullptr) << "his body still is";

  EXPECT_EQ(guard->m_rDisguise, Ref(uniform)) << "the suit lies in its bundle, not on him";
  ASSERT_EQ(levelControl.dropped.size(), 1u);
  auto* suitBundle = static_cast<ZWQ3ClothBundle*>(GetGeomFromRef(levelControl.dropped[0]));
  ASSERT_NE(suitBundle, nullptr);
  EXPECT_EQ(suitBundle->m_rOwner, Ref(suit));
  EXPECT_TRUE(suitBundle->m_bInUse);
  EXPECT_FALSE(suitBundle->GetBaseGeom()->GetFlags() & kGeomHidden);
  ZVec3 at, feet;
  suitBundle->GetWorldPosition(at);
  player->GetWorldPosition(feet);
  EXPECT_LT(ZVec3::Distance(at, feet), 0.5f) << "left where he stands";
  EXPECT_EQ(suitBundle->m_aAttachments[0].geom, pin);
  EXPECT_EQ(suitBundle->m_aAttachments[0].bone, 3);
  EXPECT_TRUE(GetGeomFromRef(pin)->GetBaseGeom()->GetFlags() & kGeomHidden);

  while (Running(kFromBody)) Tick();
  EXPECT_FALSE(player->m_bChangingClothes);

  // Back into the suit from its bundle.
  Start(kFromBundle, "/Movement/Ambient/ChangeClothes", suitBundle, 0);
  ASSERT_TRUE(Running(kFromBundle));
  while (player->m_rCurrentOutfit != Ref(suit) && Running(kFromBundle)) Tick();
  EXPECT_EQ(player->m_rCurrentOutfit, Ref(suit));
  EXPECT_EQ(AttachedTo(player), (Pairs{{pin, 3}}));
  EXPECT_FALSE(GetGeomFromRef(pin)->GetBaseGeom()->GetFlags() & kGeomHidden);
  EXPECT_FALSE(suitBundle->m_bInUse);
  EXPECT_TRUE(suitBundle->GetBaseGeom()->GetFlags() & kGeomHidden);
  EXPECT_EQ(suitBundle->m_aAttachments[0].geom, 0u);
  ASSERT_EQ(levelControl.dropped.size(), 2u);
  auto* uniformBundle = static_cast<ZWQ3ClothBundle*>(GetGeomFromRef(levelControl.dropped[1]));
  ASSERT_NE(uniformBundle, nullptr);
  EXPECT_EQ(uniformBundle->m_rOwner, Ref(uniform));
  EXPECT_EQ(uniformBundle->m_aAttachments[0].geom, cap);
  EXPECT_TRUE(GetGeomFromRef(cap)->GetBaseGeom()->GetFlags() & kGeomHidden);
  while (player->GetControlLockCount() != 0 && Running(kFromBundle)) Tick();
  Walk();
  Tick();
  EXPECT_FALSE(Running(kFromBundle));
  EXPECT_EQ(player->GetControlLockCount(), 0);
}

// A body or bundle that is gone when the clothes should change hands: a log line says so,
// nothing changes (outfit, bones, no bundle dropped), the action ends and gives back the
// controls, the menus and the flag. A body still alive is refused at the start.
TEST_F(ChangeClothesTest, ASourceGoneOrAliveIsRefusedWithAMessage) {
  ASSERT_NE(player, nullptr);
  for (std::int32_t id : {kFromBody, kFromBundle}) {
    SCOPED_TRACE(id == kFromBody ? "body" : "bundle");
    Reset();
    levelControl.dropped.clear();
    ZGEOM* source =
        id == kFromBody ? static_cast<ZGEOM*>(DownedGuard("Doomed", uniform)) : LyingBundle(uniform);
    ASSERT_NE(source, nullptr);
    Start(id, "/Movement/Ambient/ChangeClothes", source, Ref(uniform));
    ASSERT_TRUE(Running(id));
    const ZGEOMREF sourceRef = Ref(source);
    ZGEOM::DeleteGeom(source);
    ASSERT_EQ(GetGeomFromRef(sourceRef), nullptr);
    ScopedLogCapture log;
    for (int tick = 0; tick < 30 && Running(id); ++tick) Tick();
    EXPECT_FALSE(Running(id));
    EXPECT_TRUE(log.Contains("gone")) << "the log says why";
    EXPECT_EQ(player->m_rCurrentOutfit, Ref(suit));
    EXPECT_TRUE(levelControl.dropped.empty());
    EXPECT_EQ(player->GetControlLockCount(), 0);
    EXPECT_FALSE(gui.AreMenusLocked());
    EXPECT_FALSE(player->m_bChangingClothes);
  }

  Reset();
  ZWQ3Actor* awake = DownedGuard("Awake", uniform);
  ASSERT_NE(awake, nullptr);
  awake->SetActorState(ZActor::kStateAlive);
  ScopedLogCapture log;
  Start(kFromBody, "/Movement/Ambient/ChangeClothes", awake, Ref(uniform));
  EXPECT_FALSE(Running(kFromBody));
  EXPECT_TRUE(log.Contains("alive"));
  EXPECT_EQ(player->GetControlLockCount(), 0);
  EXPECT_FALSE(player->m_bChangingClothes);
  EXPECT_TRUE(awake->m_bClothesAvailable);
}

}  // namespace changeclothestest
}  // namespace vq::test
