// The player's message handler, the use of offered operations and their small exchanges
// (grabbing, combining, the elevator's height), and the offer checks that need no reach test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/eventsbase/actions/ZAction.h"
#include "engine/eventsbase/actions/ZActionUsers.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/ik/ZCharacterActionUsers.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/zstdlib/containers/CCom.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/background/bodycontainer/ZBodyContainer.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/ZDamageInfo.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test::playermessages {

// The player with the operations the use reaches recorded instead of carried out.
class MessagesTestVelmor3 final : public ZVelmor3 {
  VQ_GEOM_CLASS(MessagesTestVelmor3)

 public:
  static constexpr std::int32_t kClassConstant = 0x7E20A0D2;

  // What the player's base saw when it handled a drop or a pick-up.
  struct BaseSaw {
    std::string what;
    bool aiming = false;
    float actionTime = 0.0f;
  };

  void OnAim() {}
  void Aim() {
    GetAimTarget().SetCallback(static_cast<ZIKTargetOwner::Callback>(&MessagesTestVelmor3::OnAim));
  }

  void DropItem(ZItem* item) override {
    saw.push_back({item ? "drop" : "drop none", GetAimTarget().GetCallback() != nullptr, m_fActionTime});
  }
  std::int32_t TakeItem(ZItem*) override {
    saw.push_back({"take", GetAimTarget().GetCallback() != nullptr, m_fActionTime});
    return 0;
  }
  void SendPickupItemMessage(ZGEOM* item) override {
    calls.push_back(std::string("pick up ") + item->GetName());
  }
  ZLnkAction* CreateAction(std::int32_t id) override {
    char text[32];
    std::snprintf(text, sizeof text, "action 0x%08X", unsigned(id));
    calls.emplace_back(text);
    return ZVelmor3::CreateAction(id);
  }
  bool EnterHidingPlace(ZAction*) override { return Call("hide"); }
  bool StartBalconyJump(ZAction*) override { return Call("balcony"); }
  bool StartChangeClothesFromBundle(ZAction*) override { return Call("clothes from bundle"); }
  bool StartChangeClothesFromBody(ZGEOMREF, ZGEOM*) override { return Call("clothes from body"); }
  bool StartHideBodyOnTable(ZAction*) override { return Call("body on table"); }
  // Every spot takes a bomb or an item.
  bool CanPlaceBombAt(ZGEOM*) override { return true; }
  bool CanPlaceItemAt(ZGEOM*) override { return true; }
  bool OnDeath(bool presentation, bool forceRagdoll) override {
    calls.push_back(std::string("death ") + (presentation ? "shown" : "plain") +
                    (forceRagdoll ? " ragdoll" : ""));
    return ZVelmor3::OnDeath(presentation, forceRagdoll);
  }

  bool Call(const char* what) {
    calls.emplace_back(what);
    return true;
  }

  std::vector<BaseSaw> saw;
  std::vector<std::string> calls;
};

namespace {

ZGeomClassEntry s_MessagesTestVelmor3(MessagesTestVelmor3::kClassConstant,
                                      ZGeomClassInfo("MessagesTestVelmor3", sizeof(MessagesTestVelmor3),
                                                     "ZVelmor3", MessagesTestVelmor3::kClassConstant),
                                      &CreateGeomOfClass<MessagesTestVelmor3>);

// The scene's ids of the messages the player sends and handles.
struct MessageIds {
  std::uint16_t grab = 0, release = 0, getCombineWithItem = 0, combineItems = 0, requestDeltaY = 0,
                doorLocked = 0, forceDie = 0, projectileHit = 0, biteAttack = 0, activateObject = 0,
                press = 0;
};

// A level object's stand-in: records what it hears, accepts grabs while `acceptsGrab`, answers
// the combination question with `combineWith` and the elevator's height with `deltaY`.
class OperationRecorder final : public CBaseEvent<ZGEOM> {
 public:
  int OnMessage(std::uint16_t message, std::uint32_t data) override {
    heard.emplace_back(message, data);
    if (!ids) return 0;
    if (message == ids->grab || message == ids->release) {
      if (ZVelmor3::GrabRequest* const* request = ZMessagePayload<ZVelmor3::GrabRequest*>::Resolve(data)) {
        (*request)->accepted = acceptsGrab;
        grabPoint = (*request)->point;
      }
    }
    if (message == ids->getCombineWithItem)
      if (ZGEOMREF* const* out = ZMessagePayload<ZGEOMREF*>::Resolve(data)) **out = combineWith;
    if (message == ids->combineItems)
      if (const ZGEOMREF* const* pair = ZMessagePayload<const ZGEOMREF*>::Resolve(data))
        combined = {(*pair)[0], (*pair)[1]};
    if (ZVelmor3::OfferRequest* const* request = ZMessagePayload<ZVelmor3::OfferRequest*>::Resolve(data))
      (*request)->refused = refuses;
    if (message == ids->requestDeltaY)
      if (float* const* out = ZMessagePayload<float*>::Resolve(data)) **out = deltaY;
    return 0;
  }
  const RTP::cDescriptor* GetPropertyDescriptor() const override {
    return ZEventBase::GetPropertyDescriptor();
  }
  bool Heard(std::uint16_t message) const {
    for (const auto& entry : heard)
      if (entry.first == message) return true;
    return false;
  }

  const MessageIds* ids = nullptr;
  std::vector<std::pair<std::uint16_t, std::uint32_t>> heard;
  bool acceptsGrab = false;
  ZVec3 grabPoint{0.0f, 0.0f, 0.0f};
  ZGEOMREF combineWith = 0;
  std::pair<ZGEOMREF, ZGEOMREF> combined{0, 0};
  float deltaY = 0.0f;
  bool refuses = false;  // says no to an offer request
};

VQ_ROUTINE_CLASS(OperationRecorder, ZGEOM, MessagesTestRecorder, 0, kEventKindMessage);

class PlayerMessagesTest : public PlayerTestScene {
 protected:
  PlayerMessagesTest() {
    LinkGameCharacters();
    LinkObjectActions();
    scene->SetEventStage(5);  // a running scene: events take messages at once
    // The player resolves his messages through the scene, as the named ids are.
    scene->SetMessageRegistry(&messages.names);
    m_pPreviousUsers = SetActionUsers(&m_Users);
    ids.grab = scene->RegisterMessageName("Grab");
    ids.release = scene->RegisterMessageName("Release");
    ids.getCombineWithItem = scene->RegisterMessageName("GetCombineWithItem");
    ids.combineItems = scene->RegisterMessageName("CombineItems");
    ids.requestDeltaY = scene->RegisterMessageName("RequestDeltaY");
    ids.doorLocked = scene->RegisterMessageName("DoorLocked");
    ids.forceDie = scene->RegisterMessageName("ForceDie");
    ids.projectileHit = scene->RegisterMessageName("ProjectileHit");
    ids.biteAttack = scene->RegisterMessageName("BiteAttack");
    ids.activateObject = scene->RegisterMessageName("ActivateObject");
    ids.press = scene->RegisterMessageName("TestPress");
  }
  ~PlayerMessagesTest() override {
    g_pGameData = m_pPreviousGameData;
    scene->SetMessageRegistry(nullptr);
    SetActionUsers(m_pPreviousUsers);
  }

  // An item of `count` rounds of that ammunition, lying in the scene.
  ZItemAmmo* MakeRounds(ZItemTemplateAmmo* rounds, std::uint32_t count) {
    auto* ammo = static_cast<ZItemAmmo*>(rounds->CreateItem(root, kItemCreateTag, false, false));
    EXPECT_TRUE(ammo && ammo->IsKindOf<ZItemAmmo>());
    if (ammo) ammo->SetRounds(count);
    return ammo;
  }

  MessagesTestVelmor3* MakePlayer() {
    PlayerSetup setup;
    setup.classConstant = MessagesTestVelmor3::kClassConstant;
    return static_cast<MessagesTestVelmor3*>(MakePlayerOf(setup));
  }
  // A geom `name` under the root at `at` (half size `half`), with a recorder.
  ZGEOM* Object(const char* name, const ZVec3& at, const ZVec3& half = {20.0f, 20.0f, 20.0f}) {
    ZGEOM* geom = MakeChild(name, root);
    geom->GetBaseGeom()->SetPosition(at);
    geom->GetBaseGeom()->SetSize(half);
    auto* recorder = static_cast<OperationRecorder*>(geom->AddEvent("ZGEOM_MessagesTestRecorder"));
    EXPECT_NE(recorder, nullptr);
    if (recorder) recorder->ids = &ids;
    recorders.push_back(recorder);
    return geom;
  }
  OperationRecorder* RecorderOf(ZGEOM* geom) {
    for (OperationRecorder* r : recorders)
      if (r->GetOwnerGeom() == geom) return r;
    return nullptr;
  }
  ZAction* Offer(ZGEOM* owner, std::int32_t code, ZGEOMREF linked = 0, std::uint16_t message = 0,
                 ZGEOMREF linkedItem = 0) {
    return SetupGeomAction(owner, "Do it", nullptr, code, message, linked, 0, linkedItem);
  }
  // A message with the store naming the item, straight to the player's handler.
  void SendItemMessage(ZVelmor3* player, std::uint16_t message, ZGEOM* item, CCom& com) {
    com.SetInt("rItem", std::int32_t(item ? Ref(item) : 0));
    CCom* store = &com;
    ZMessagePayload<CCom*> payload(store);
    player->OnMessage(message, payload.Handle());
  }
  void SendItemMessage(ZVelmor3* player, std::uint16_t message, ZGEOM* item) {
    CCom com;
    SendItemMessage(player, message, item, com);
  }
  void InstallHud() {
    gameData.m_pOSD = &osd;
    g_pGameData = &gameData;
  }

  MessageIds ids;
  std::vector<OperationRecorder*> recorders;
  ZWQ3GameData gameData;
  ZOSD osd;

 private:
  ZGameData* m_pPreviousGameData = g_pGameData;
  ZCharacterActionUsers m_Users;  // the characters answer the actions' questions, as in the game
  IActionUsers* m_pPreviousUsers = nullptr;
};

// A drop or a pick-up ends the aim (and the weapons' action time) before the player's base
// handles the message; without an aim the time is left alone.
TEST_F(PlayerMessagesTest, DropAndPickUpStopAimingBeforeTheBaseHandlesThem) {
  MessagesTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZItem* item = MakeItem("Wrench", IH_ONEHANDED, ITEMSIZE_SMALL, ZVec3{0.0f, 0.0f, -30.0f});
  ASSERT_NE(item, nullptr);
  struct Case {
    const char* name;
    std::uint16_t message;
    const char* baseDoes;
  };
  const Case cases[] = {{"drop", charmsg::MSG_DROPITEM.Id(), "drop"},
                        {"pick up", charmsg::MSG_PICKUPITEM.Id(), "take"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player->saw.clear();
    player->Aim();
    player->m_fActionTime = 3.0f;
    SendItemMessage(player, c.message, item);
    ASSERT_EQ(player->saw.size(), 1u);
    EXPECT_EQ(player->saw[0].what, c.baseDoes);
    EXPECT_FALSE(player->saw[0].aiming) << "the aim ended first";
    EXPECT_EQ(player->saw[0].actionTime, 0.0f);
    EXPECT_EQ(player->GetAimTarget().GetCallback(), nullptr);

    player->saw.clear();
    player->m_fActionTime = 3.0f;
    SendItemMessage(player, c.message, item);
    ASSERT_EQ(player->saw.size(), 1u);
    EXPECT_EQ(player->saw[0].actionTime, 3.0f) << "not aiming: the action time stays";
  }
}

// Rounds in his reach for a weapon he carries join his weapon's in the frame, without a key;
// other pick-ups, rounds before he carries a weapon for them and rounds out of reach stay
// where they lie, and the frame's offer is still chosen.
TEST_F(PlayerMessagesTest, RoundsHeWalksOverJoinHisWeaponsAtOnce) {
  MessagesTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZItemWeapon* pistol = MakeWeapon("Pistol", 12, 12);
  ASSERT_NE(pistol, nullptr);
  ZItemTemplateAmmo* rounds = pistol->GetWeaponTemplate()->GetAmmoTemplate(0);
  ASSERT_NE(rounds, nullptr);
  auto ammoItem = [&](std::uint32_t count) {
    ZItemAmmo* ammo = MakeRounds(rounds, count);
    if (ammo) SetupGeomAction(ammo, "Take", nullptr, AT_PICKUP, 0, 0, 0, 0);
    return ammo;
  };
  ZItemAmmo* carried = ammoItem(6);
  ZItemAmmo* underfoot = ammoItem(12);
  ZItemAmmo* away = ammoItem(5);
  ZItem* wrench = MakeItem("Wrench", IH_ONEHANDED, ITEMSIZE_SMALL);
  ASSERT_TRUE(carried && underfoot && away && wrench);
  SetupGeomAction(wrench, "Take", nullptr, AT_PICKUP, 0, 0, 0, 0);
  ZAction* useWrench = SetupGeomAction(wrench, "Use", nullptr, AT_GENERIC, 0, 0, 10, 0);
  ASSERT_NE(useWrench, nullptr);
  useWrench->m_Flags = 0;  // usable, as the level's controller leaves it
  player->AddActionInReach(Ref(underfoot));
  player->AddActionInReach(Ref(wrench));
  auto frame = [&] {
    ++player->m_nFrameUpdates;
    return player->GetCachedBestAction();
  };

  // No weapon for them yet: they wait for the pickup key.
  EXPECT_EQ(frame(), useWrench);
  EXPECT_EQ(underfoot->GetRounds(), 12u);
  EXPECT_EQ(underfoot->GetHolderRef(), 0u);

  ASSERT_EQ(player->AddItem(Ref(pistol)), pistol);
  ASSERT_EQ(player->AddItem(Ref(carried)), carried);
  EXPECT_EQ(frame(), useWrench);
  EXPECT_EQ(carried->GetRounds(), 18u);
  EXPECT_EQ(underfoot->GetRounds(), 0u);
  EXPECT_FALSE(player->ContainsItem(Ref(underfoot)));
  EXPECT_EQ(away->GetRounds(), 5u) << "out of his reach";
  EXPECT_EQ(wrench->GetHolderRef(), 0u) << "a wrench waits for the pickup key";

  // Emptied, the clip that brought them is taken no more.
  EXPECT_EQ(frame(), useWrench);
  EXPECT_EQ(carried->GetRounds(), 18u);
}

// Ammunition for a carried weapon goes onto the rounds carried for it; without such a weapon
// the ammunition itself is carried. Either way it is hidden, the HUD shows it, the store's
// item is cleared and the base never sees the message.
TEST_F(PlayerMessagesTest, PickedUpAmmunitionJoinsTheCarriedWeaponOrIsCarried) {
  MessagesTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  InstallHud();
  ZItemWeapon* pistol = MakeWeapon("Pistol", 12, 12);
  ASSERT_NE(pistol, nullptr);
  ZItemTemplateAmmo* rounds = pistol->GetWeaponTemplate()->GetAmmoTemplate(0);
  ASSERT_NE(rounds, nullptr);
  auto ammoItem = [&](std::uint32_t count) { return MakeRounds(rounds, count); };

  // No weapon for it: the box is carried.
  ZItemAmmo* first = ammoItem(10);
  ASSERT_NE(first, nullptr);
  CCom store;
  SendItemMessage(player, charmsg::MSG_PICKUPITEM.Id(), first, store);
  EXPECT_TRUE(player->ContainsItem(Ref(first)));
  EXPECT_EQ(first->GetRounds(), 10u);
  std::int32_t named = -1;
  ASSERT_TRUE(store.GetIntKind("rItem", &named));
  EXPECT_EQ(named, 0);
  EXPECT_TRUE(player->saw.empty()) << "the base never sees an ammunition pick-up";
  EXPECT_EQ(osd.GetHeldItemShown(), Ref(first));

  // With the pistol carried, a second box goes onto the carried rounds and stays behind.
  ASSERT_EQ(player->AddItem(Ref(pistol)), pistol);
  ZItemAmmo* second = ammoItem(7);
  ASSERT_NE(second, nullptr);
  CCom secondStore;
  SendItemMessage(player, charmsg::MSG_PICKUPITEM.Id(), second, secondStore);
  EXPECT_EQ(first->GetRounds(), 17u);
  EXPECT_EQ(second->GetRounds(), 0u);
  EXPECT_FALSE(player->ContainsItem(Ref(second)));
  named = -1;
  ASSERT_TRUE(secondStore.GetIntKind("rItem", &named));
  EXPECT_EQ(named, 0);
  EXPECT_TRUE(player->saw.empty());
  EXPECT_EQ(osd.GetHeldItemShown(), Ref(second));

  // An item that is gone is said so, and the message goes on to the base.
  ZItemAmmo* gone = ammoItem(5);
  const ZGEOMREF goneRef = Ref(gone);
  ZGEOM::DeleteGeom(gone);
  CCom com;
  com.SetInt("rItem", std::int32_t(goneRef));
  CCom* goneStore = &com;
  ZMessagePayload<CCom*> payload(goneStore);
  ScopedLogCapture log;
  player->OnMessage(charmsg::MSG_PICKUPITEM.Id(), payload.Handle());
  EXPECT_TRUE(log.Contains("no longer exists"));
}

// "ActivateObject" uses the named operation when the player can; an event that is gone or no
// operation is refused with a log line. A locked door shows the HUD's "Locked" line.
TEST_F(PlayerMessagesTest, ActivateObjectAndDoorLocked) {
  MessagesTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZGEOM* target = Object("Target", ZVec3{0.0f, 0.0f, 2000.0f});
  ZGEOM* near = Object("Button", ZVec3{0.0f, 100.0f, -40.0f});
  ZGEOM* far = Object("FarButton", ZVec3{0.0f, 100.0f, -600.0f});
  ZAction* usable = Offer(near, AT_GENERIC, Ref(target), ids.press);
  ZAction* distant = Offer(far, AT_GENERIC, Ref(target), ids.press);
  ASSERT_TRUE(usable && distant);
  OperationRecorder* heard = RecorderOf(target);

  player->SendMessageTo(player, ids.activateObject, distant->GetRef());
  EXPECT_FALSE(heard->Heard(ids.press)) << "out of reach";
  player->SendMessageTo(player, ids.activateObject, usable->GetRef());
  EXPECT_TRUE(heard->Heard(ids.press));

  const ZEVENTREF goneRef = distant->GetRef();
  DeleteEvent(distant);
  {
    ScopedLogCapture log;
    player->SendMessageTo(player, ids.activateObject, goneRef);
    EXPECT_TRUE(log.Contains("no offered operation"));
  }

  player->SendMessageTo(player, ids.doorLocked, 0);  // no HUD: nothing to show it on
  InstallHud();
  player->SendMessageTo(player, ids.doorLocked, 0);
  EXPECT_EQ(osd.GetInformation(), "Locked");
  EXPECT_TRUE(osd.GetInformationSound());
}

// Hits: a projectile naming attacker and weapon hurts unless the attacker is gone or the
// player himself; a record without them is plain damage; a bite hurts; "ForceDie" kills at
// once, and the death shown starts the in-game death action. (Every body part counts once
// here: the multipliers have their own tests.)
TEST_F(PlayerMessagesTest, HitsHurtAndForceDieKills) {
  MessagesTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  float* const multipliers[] = {&ZLNKWHANDS::m_fDmgMultDefault, &ZLNKWHANDS::m_fDmgMultLeftArm,
                                &ZLNKWHANDS::m_fDmgMultRightArm, &ZLNKWHANDS::m_fDmgMultLeftLeg,
                                &ZLNKWHANDS::m_fDmgMultRightLeg, &ZLNKWHANDS::m_fDmgMultTorso,
                                &ZLNKWHANDS::m_fDmgMultHead,     &ZLNKWHANDS::m_fDmgMultFace,
                                &ZLNKWHANDS::m_fDmgMultLeftHand, &ZLNKWHANDS::m_fDmgMultRightHand};
  std::vector<float> kept;
  for (float* m : multipliers) {
    kept.push_back(*m);
    *m = 1.0f;
  }
  struct Restore {
    float* const* multipliers;
    const std::vector<float>& kept;
    ~Restore() {
      for (std::size_t i = 0; i < kept.size(); ++i) *multipliers[i] = kept[i];
    }
  } restore{multipliers, kept};
  ZGEOM* shooter = Object("Shooter", ZVec3{0.0f, 0.0f, -500.0f});
  ZGEOM* gun = Object("Gun", ZVec3{0.0f, 0.0f, -500.0f});
  ZGEOM* gone = Object("Gone", ZVec3{0.0f, 0.0f, -500.0f});
  const ZGEOMREF goneRef = Ref(gone);
  ZGEOM::DeleteGeom(gone);
  Frame(player);  // the game clock past the initial invulnerability

  struct Case {
    const char* name;
    std::uint16_t message;
    ZGEOMREF attacker;
    ZGEOMREF weapon;
    float amount;
    float healthAfter;
  };
  const float full = player->m_fHealth;
  const Case cases[] = {
      {"projectile", ids.projectileHit, Ref(shooter), Ref(gun), 5.0f, full - 5.0f},
      {"no weapon: plain damage", ids.projectileHit, Ref(shooter), 0, 4.0f, full - 4.0f},
      {"no attacker: plain damage", ids.projectileHit, 0, Ref(gun), 3.0f, full - 3.0f},
      {"attacker gone", ids.projectileHit, goneRef, Ref(gun), 5.0f, full},
      {"shot himself", ids.projectileHit, Ref(player), Ref(gun), 5.0f, full},
      {"bite", ids.biteAttack, 0, 0, 6.0f, full - 6.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player->m_fHealth = full;
    ZDamageInfo hit;
    hit.Init(ZVelmor3::kDamageKindPlain, c.attacker);
    hit.m_rWeapon = c.weapon;
    hit.m_fAmount = c.amount;
    ZMessagePayload<ZDamageInfo> payload(hit);
    player->SendMessageTo(player, c.message, payload.Handle());
    EXPECT_FLOAT_EQ(player->m_fHealth, c.healthAfter);
    EXPECT_FALSE(player->IsDead());
  }

  player->m_fHealth = full;
  player->m_tInvulnerableUntil = std::int32_t(scene->GetGameTime()) + 1024;
  {
    ZDamageInfo hit;
    hit.Init(ZVelmor3::kDamageKindPlain, Ref(shooter));
    hit.m_rWeapon = Ref(gun);
    hit.m_fAmount = 5.0f;
    ZMessagePayload<ZDamageInfo> payload(hit);
    player->SendMessageTo(player, ids.projectileHit, payload.Handle());
    EXPECT_FLOAT_EQ(player->m_fHealth, full) << "invulnerable";
  }

  player->SendMessageTo(player, ids.forceDie, 0);
  EXPECT_TRUE(player->IsDead());
  EXPECT_EQ(player->calls, (std::vector<std::string>{"death shown", "action 0x1000003E"}));
}

// Each operation code reaches its own handler; the door codes are the action control's and
// are refused here, as an operation without owner is.
TEST_F(PlayerMessagesTest, EachOperationCodeReachesItsHandler) {
  MessagesTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  struct Case {
    std::int32_t code;
    bool result;
    const char* call;                  // nullptr: nothing is called
    const char* ownerHears = nullptr;  // a message the owner is sent
  };
  const Case cases[] = {
      {AT_CLOTHES, true, "clothes from bundle"},
      {AT_DRAG, true, "action 0x10000033"},
      {AT_HIDECLOSET, true, "hide"},
      {AT_JUMPBALCONY, true, "balcony"},
      {AT_ACTIONKILL, true, nullptr, "CutSequence_StartScene"},
      {AT_HIDEBODYTABLE, true, "body on table"},
      {AT_WQUSEWEAPONSTORAGE, false, nullptr},  // the owner is no weapon storage
      {AT_DROPBODY, false, nullptr},            // not dragging
      {AT_RELEASE, false, nullptr},             // nothing grabbed
      {AT_OPENDOOR, false, nullptr},
      {AT_CLOSEDOOR, false, nullptr},
      {AT_PICKDOOR, false, nullptr},
      {AT_PEEKHOLE, false, nullptr},
      {AT_OPERATEDOOR, false, nullptr},
      // The engine hands a surrender back to the player, who has nothing more to do.
      {AT_SURRENDWEAPON, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ActionTypeName(c.code));
    player->calls.clear();
    ZGEOM* owner = Object("Owner", ZVec3{0.0f, 100.0f, -40.0f});
    ZAction* operation = Offer(owner, c.code);
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(player->UseGeomAction(operation), c.result);
    if (c.call)
      EXPECT_EQ(player->calls, std::vector<std::string>{c.call});
    else
      EXPECT_TRUE(player->calls.empty());
    if (c.ownerHears) {
      EXPECT_TRUE(RecorderOf(owner)->Heard(scene->RegisterMessageName(c.ownerHears)));
    }
  }

  // A drag ends on AT_DROPBODY; crouched he starts none.
  player->calls.clear();
  player->saw.clear();
  player->ChangeStateFlags(ZPlayer::kStateDragging, 0);
  EXPECT_TRUE(player->UseGeomAction(Offer(Object("Body", {}), AT_DROPBODY)));
  ASSERT_EQ(player->saw.size(), 1u);
  EXPECT_EQ(player->saw[0].what, "drop none");
  player->ChangeStateFlags(0, ZPlayer::kStateDragging);
  player->m_nStanceFlags |= ZVelmor3::kStanceCrouch;
  EXPECT_FALSE(player->UseGeomAction(Offer(Object("Body2", {}), AT_DRAG)));
  EXPECT_TRUE(player->calls.empty());
  player->m_nStanceFlags = 0;

  EXPECT_FALSE(player->UseGeomAction(static_cast<ZAction*>(nullptr)));
}

// Picking up takes the owner when it is an item, else its group when that is one, else the
// linked item, which is placed at the owner first.
TEST_F(PlayerMessagesTest, PickUpTakesTheOwnerItsGroupOrTheLinkedItem) {
  MessagesTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZItem* wrench = MakeItem("Wrench", IH_ONEHANDED, ITEMSIZE_SMALL, ZVec3{0.0f, 0.0f, -30.0f});
  ZItem* box = MakeItem("Box", IH_ONEHANDED, ITEMSIZE_SMALL, ZVec3{0.0f, 0.0f, -30.0f});
  ZItem* key = MakeItem("Key", IH_ONEHANDED, ITEMSIZE_SMALL, ZVec3{500.0f, 0.0f, 500.0f});
  ASSERT_TRUE(wrench && box && key);
  ZGEOM* lid = MakeChild("Lid", box);
  ASSERT_NE(lid, nullptr);
  ZGEOM* shelf = Object("Shelf", ZVec3{30.0f, 90.0f, -50.0f});

  EXPECT_TRUE(player->UseGeomAction(Offer(wrench, AT_PICKUP)));
  EXPECT_TRUE(player->UseGeomAction(Offer(lid, AT_PICKUP)));
  EXPECT_TRUE(player->UseGeomAction(Offer(shelf, AT_PICKUP, 0, 0, Ref(key))));
  EXPECT_EQ(player->calls, (std::vector<std::string>{"pick up WrenchT", "pick up BoxT", "pick up KeyT"}));
  ZVec3 at;
  key->GetWorldPosition(at);
  EXPECT_NEAR(at.x, 30.0f, 1e-3f);
  EXPECT_NEAR(at.y, 90.0f, 1e-3f);
  EXPECT_NEAR(at.z, -50.0f, 1e-3f);
}

// References in an operation that no longer resolve are refused with a log line, and so are
// a generic operation without its linked geom or message.
TEST_F(PlayerMessagesTest, OperationsWhoseReferencesAreGoneAreRefused) {
  MessagesTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZGEOM* owner = Object("Owner", ZVec3{0.0f, 100.0f, -40.0f});
  ZGEOM* goneGeom = Object("Gone", {});
  const ZGEOMREF gone = Ref(goneGeom);
  ZGEOM::DeleteGeom(goneGeom);
  struct Case {
    const char* name;
    std::int32_t code;
    ZGEOMREF linked;
    std::uint16_t message;
    ZGEOMREF linkedItem;
    const char* log;
  };
  const Case cases[] = {
      {"pick-up of a gone item", AT_PICKUP, 0, 0, gone, "names no item that exists"},
      {"generic to a gone geom", AT_GENERIC, gone, ids.press, 0, "no longer exists"},
      {"generic without message", AT_GENERIC, Ref(owner), 0, 0, "has no linked geom or message"},
      {"generic without linked geom", AT_GENERIC, 0, ids.press, 0, "has no linked geom or message"},
      {"combination with a gone geom", AT_LAST, gone, 0, 0, "names no geom that exists"},
      {"door code", AT_OPERATEDOOR, 0, 0, 0, "the action control does those"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZAction* operation = Offer(owner, c.code, c.linked, c.message, c.linkedItem);
    ASSERT_NE(operation, nullptr);
    ScopedLogCapture log;
    EXPECT_FALSE(player->UseGeomAction(operation));
    EXPECT_TRUE(log.Contains(c.log));
    EXPECT_TRUE(player->calls.empty());
  }

  // The handle-based entry points the level's actions use: a gone event is refused.
  ZAction* operation = Offer(owner, AT_HIDECLOSET);
  const ZEVENTREF handle = operation->GetRef();
  DeleteEvent(operation);
  ScopedLogCapture log;
  EXPECT_FALSE(player->CanUseGeomAction(handle, 0, 0, 0));
  player->UseGeomAction(handle);
  EXPECT_TRUE(log.Contains("no longer exists; it cannot be used"));
  EXPECT_TRUE(log.Contains("no longer exists; nothing is done"));
  EXPECT_TRUE(player->calls.empty());
}

// A grab sends the request with a fresh grab point and keeps the geom only when it accepts; a
// release that the geom no longer accepts forgets it, as does a grabbed geom that went away.
TEST_F(PlayerMessagesTest, GrabAndRelease) {
  MessagesTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZGEOM* crate = Object("Crate", ZVec3{0.0f, 0.0f, -40.0f});
  OperationRecorder* recorder = RecorderOf(crate);
  ZAction* grab = Offer(crate, AT_GRAB);
  ZAction* release = Offer(crate, AT_RELEASE);

  player->m_GrabRequest.point = ZVec3{1e6f, 1e6f, 1e6f};
  player->m_GrabRequest.word = 7;
  EXPECT_FALSE(player->UseGeomAction(grab));
  EXPECT_EQ(player->m_pGrabbedGeom, 0u) << "not accepted";
  EXPECT_LT(ZVec3::Length(recorder->grabPoint), 1e5f) << "the grab point was refreshed for the request";
  EXPECT_EQ(player->m_GrabRequest.word, 0);

  recorder->acceptsGrab = true;
  EXPECT_TRUE(player->UseGeomAction(grab));
  EXPECT_EQ(player->m_pGrabbedGeom, Ref(crate));
  EXPECT_FALSE(player->UseGeomAction(grab)) << "one geom at a time";
  EXPECT_TRUE(player->CanUseGeomAction(release));

  EXPECT_TRUE(player->UseGeomAction(release));
  EXPECT_EQ(player->m_pGrabbedGeom, Ref(crate)) << "still held while it accepts";
  recorder->acceptsGrab = false;
  player->m_GrabRequest.word = 3;
  EXPECT_TRUE(player->UseGeomAction(release));
  EXPECT_EQ(player->m_pGrabbedGeom, 0u);
  EXPECT_EQ(player->m_GrabRequest.word, 0);
  EXPECT_FALSE(player->CanUseGeomAction(release));

  recorder->acceptsGrab = true;
  ASSERT_TRUE(player->UseGeomAction(grab));
  ZGEOM* other = Object("Other", {});
  ZAction* otherRelease = Offer(other, AT_RELEASE);
  ZGEOM::DeleteGeom(crate);
  EXPECT_FALSE(player->CanUseGeomAction(otherRelease));
  ScopedLogCapture log;
  EXPECT_FALSE(player->UseGeomAction(otherRelease));
  EXPECT_EQ(player->m_pGrabbedGeom, 0u);
  EXPECT_TRUE(log.Contains("no longer exists; it is forgotten"));
}

// Combining: the linked geom names a template, the hand item made from it (right before left)
// is sent back to the linked geom with "CombineItems"; the elevator tells its height.
TEST_F(PlayerMessagesTest, CombineItemsAndElevatorHeight) {
  MessagesTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZItemTemplate* shared = AddTemplate(ZItemTemplate::kClassConstant, "SharedT");
  shared->m_CarryKind = IH_ONEHANDED;
  ZItem* left = shared->CreateItem(root, kItemCreateTag, false, false);
  ZItem* right = shared->CreateItem(root, kItemCreateTag, false, false);
  ZItem* other = ItemOfTemplate(ZItemTemplate::kClassConstant, "OtherT");
  ASSERT_TRUE(left && right && other);
  player->TakeInLeftHand(left, true);
  player->TakeInRightHand(right, true);
  ZGEOM* bench = Object("Bench", ZVec3{0.0f, 0.0f, 2000.0f});
  OperationRecorder* recorder = RecorderOf(bench);
  ZGEOM* owner = Object("Owner", ZVec3{0.0f, 100.0f, -40.0f});
  ZAction* combine = Offer(owner, AT_LAST, Ref(bench));

  EXPECT_EQ(player->GetCombineWithItem(combine), nullptr) << "no answer";
  EXPECT_FALSE(player->CanUseGeomAction(combine));
  recorder->combineWith = other->GetTemplateRef();
  EXPECT_EQ(player->GetCombineWithItem(combine), nullptr) << "no hand item of that template";
  recorder->combineWith = Ref(shared);
  EXPECT_EQ(player->GetCombineWithItem(combine), right) << "the right hand first";
  EXPECT_TRUE(player->CanUseGeomAction(combine));
  EXPECT_TRUE(player->UseGeomAction(combine));
  EXPECT_EQ(recorder->combined.first, Ref(right));
  player->DetachRightHandItem();
  EXPECT_EQ(player->GetCombineWithItem(combine), left);

  EXPECT_EQ(player->GetElevatorDeltaY(), 0.0f) << "in no elevator";
  ZGEOM* elevator = Object("Elevator", {});
  RecorderOf(elevator)->deltaY = 42.5f;
  player->m_rElevator = Ref(elevator);
  EXPECT_EQ(player->GetElevatorDeltaY(), 42.5f);
  ZGEOM::DeleteGeom(elevator);
  EXPECT_EQ(player->GetElevatorDeltaY(), 0.0f) << "an elevator that went away";
}

// The offer checks that need no reach test, at and beyond their limits; while a hostage is
// held or the scope is up only doors and elevator buttons pass the first test.
TEST_F(PlayerMessagesTest, OfferChecksWithoutReachTests) {
  MessagesTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  struct Case {
    const char* name;
    std::int32_t code;
    ZVec3 at;
    bool usable;
    bool facesPlayer = false;  // turned to face +z, towards the player
  };
  const Case cases[] = {
      {"generic touching", AT_GENERIC, {0.0f, 100.0f, -100.0f}, true},
      {"generic out of the box", AT_GENERIC, {0.0f, 100.0f, -120.0f}, false},
      {"surrender near", AT_SURRENDWEAPON, {0.0f, 500.0f, -199.0f}, true},
      {"surrender far", AT_SURRENDWEAPON, {0.0f, 0.0f, -201.0f}, false},
      {"tape in front", AT_STEALTAPE, {0.0f, 100.0f, -90.0f}, true, true},
      {"tape turned away", AT_STEALTAPE, {0.0f, 100.0f, -90.0f}, false},
      {"tape behind him", AT_STEALTAPE, {0.0f, 100.0f, 90.0f}, false, true},
      {"tape too high", AT_STEALTAPE, {0.0f, 160.0f, -90.0f}, false, true},
      {"tape too far", AT_STEALTAPE, {0.0f, 0.0f, -110.0f}, false, true},
      {"drop body without one", AT_DROPBODY, {}, false},
      {"release without grab", AT_RELEASE, {}, false},
      {"clothes of a plain object", AT_CLOTHES, {0.0f, 0.0f, -30.0f}, false},
      {"button", AT_BUTTON, {0.0f, 100.0f, -40.0f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZGEOM* owner = Object(c.name, c.at);
    if (c.facesPlayer) {
      const ZMat3 turned{{0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}};
      owner->GetBaseGeom()->SetMatrixAndPosition(turned, c.at);
    }
    ZAction* operation = Offer(owner, c.code, Ref(owner), ids.press);
    EXPECT_EQ(player->CanUseGeomAction(operation), c.usable);
  }

  ZAction* generic = Offer(Object("Near", ZVec3{0.0f, 100.0f, -40.0f}), AT_GENERIC, 0, 0);
  ASSERT_TRUE(player->CanUseGeomAction(generic));
  player->m_pHostage = player;
  EXPECT_FALSE(player->CanUseGeomAction(generic)) << "holding a hostage";
  player->m_pHostage = nullptr;
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZWQ3Camera* camera = MakeGameCamera("Camera", identity, ZVec3{0.0f, 160.0f, -300.0f});
  ASSERT_NE(camera, nullptr);
  player->m_pCamera = camera;
  EXPECT_TRUE(player->CanUseGeomAction(generic));
  player->m_bScopeActive = true;
  EXPECT_FALSE(player->CanUseGeomAction(generic)) << "the scope is up";
  player->m_bScopeActive = false;
  player->m_pCamera = nullptr;

  // Dragging, he can drop the body; the hiding place waits half a second after he left one.
  player->ChangeStateFlags(ZPlayer::kStateDragging, 0);
  EXPECT_TRUE(player->CanUseGeomAction(Offer(Object("Body", {}), AT_DROPBODY)));
  player->ChangeStateFlags(0, ZPlayer::kStateDragging);
  ZGEOM* closet = Object("Closet", ZVec3{0.0f, 115.0f, -20.0f}, ZVec3{60.0f, 100.0f, 60.0f});
  ZAction* hide = Offer(closet, AT_HIDECLOSET);
  EXPECT_TRUE(player->CanUseGeomAction(hide));
  player->m_fClosetLeaveTime = float(scene->GetGameTime()) / 1024.0f;
  EXPECT_FALSE(player->CanUseGeomAction(hide)) << "just left one";
  Frame(player, 0.6f);
  EXPECT_TRUE(player->CanUseGeomAction(hide));
}

// Each code asks its own reach test: one object where that test passes and one where it fails,
// the pairs chosen so that another test would answer otherwise for one of them. The player
// faces -z; a yaw of 180 faces an object towards him.
TEST_F(PlayerMessagesTest, EachCodeAsksItsReachTest) {
  MessagesTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZMat3 rotation;
  ZVec3 eye, origin, chest, local;
  player->GetEyeTransform(rotation, eye);
  player->GetWorldPosition(origin);
  chest = eye;
  if (player->GetChannelBoneTransform(5, rotation, local)) {
    player->GetBaseGeom()->LocalToWorldPoint(local);
    chest = local;
  }
  auto at = [](const ZVec3& from, float x, float y, float z) {
    return ZVec3{from.x + x, from.y + y, from.z + z};
  };
  const float view = player->GetHeightOffset();
  struct Case {
    const char* what;
    std::int32_t code;
    ZVec3 at;
    float yaw;
    bool usable;
  };
  const Case cases[] = {
      {"balcony 95 ahead", AT_JUMPBALCONY, at(origin, 0, 0, -95), 180, true},
      {"balcony 105 ahead", AT_JUMPBALCONY, at(origin, 0, 0, -105), 180, false},
      {"kill 190 ahead, heading 25", AT_ACTIONKILL, at(eye, 0, 0, -190), -25, true},
      {"kill heading 35", AT_ACTIONKILL, at(eye, 0, 0, -190), 35, false},
      {"utility box face to face at 100", AT_BREAKUTILBOX, at(eye, 0, 0, -100), 180, true},
      {"utility box at 120", AT_BREAKUTILBOX, at(eye, 0, 0, -120), 180, false},
      {"key card reader facing him", AT_USEKEYCARD, at(chest, 0, 0, -75), 180, true},
      {"key card reader from behind", AT_USEKEYCARD, at(chest, 0, 0, -75), 0, false},
      {"key card reader turned 50: still in front of it", AT_USEKEYCARD, at(chest, 0, 0, -75), 130, true},
      {"switch at 75", AT_USESWITCH, at(chest, 0, 0, -75), 180, true},
      {"switch at 85", AT_USESWITCH, at(chest, 0, 0, -85), 180, false},
      {"light switch turned 25", AT_USELIGHTSWITCH, at(chest, 0, 0, -75), 155, true},
      {"light switch turned 35", AT_USELIGHTSWITCH, at(chest, 0, 0, -75), 145, false},
      {"fire alarm 55 lower", AT_USEFIREALARM, at(chest, 0, -55, -75), 180, true},
      {"fire alarm 55 lower at 85", AT_USEFIREALARM, at(chest, 0, -55, -85), 180, false},
      {"grab 45 apart", AT_GRAB, at(origin, 0, 0, -45), 20, true},
      {"grab 55 apart", AT_GRAB, at(origin, 0, 0, -55), 0, false},
      {"door touching", AT_OPERATEDOOR, at(eye, 0, 0, -95), 180, true},
      {"door out of touch", AT_OPERATEDOOR, at(eye, 0, 0, -105), 180, false},
      {"elevator button in sight", AT_ELEVATORBUTTON, at(chest, 0, 0, -90), 180, true},
      {"elevator button out of sight, a bomb spot within 135", AT_ELEVATORBUTTON, at(eye, 0, 0, -130), 180,
       true},
      {"elevator button beyond both", AT_ELEVATORBUTTON, at(eye, 0, 0, -140), 180, false},
      {"bomb spot within 135", AT_PLACEBOMB, at(eye, 0, 0, -130), 180, true},
      {"bomb spot at 140", AT_PLACEBOMB, at(eye, 0, 0, -140), 180, false},
      {"item spot 95 ahead", AT_PLACEITEMTOPOS, at(origin, 0, 50, -95), 180, true},
      {"item spot 105 ahead", AT_PLACEITEMTOPOS, at(origin, 0, 50, -105), 180, false},
      {"item spot behind", AT_PLACEITEMTOPOS, at(origin, 0, 50, 50), 180, false},
      {"pick-up at 75", AT_PICKUP, at(chest, 0, 0, -75), 180, true},
      {"pick-up at 85", AT_PICKUP, at(chest, 0, 0, -85), 180, false},
      {"pick-up aside at 35", AT_PICKUP, at(chest, 35, 0, 0), 180, true},
      {"pick-up aside at 60: half the reach", AT_PICKUP, at(chest, 60, 0, 0), 180, false},
      {"pick-up behind him", AT_PICKUP, at(chest, 0, 0, 40), 180, false},
      {"pick-up overhead", AT_PICKUP, at(origin, 0, 2 * view - 40, -25), 180, true},
      {"place into no container", AT_PLACEITEM, at(origin, 0, 0, -500), 180, true},
      {"retrieve from no container", AT_RETRIEVEITEM, at(origin, 0, 0, -500), 180, true},
      {"climb hatch outside an elevator", AT_CLIMBHATCH, at(origin, 0, 0, -20), 180, false},
      {"hatch victim without the wire", AT_STRANGELINELEVATOR, at(origin, 0, 0, -20), 180, false},
      {"body table while not dragging", AT_HIDEBODYTABLE, at(origin, 0, 0, -50), 180, false},
      {"lid without a body container", AT_OPENLID, at(origin, 0, 0, -50), 180, false},
      {"item elevator without a mission controller", AT_PUTITEMELEVATOR, at(eye, 0, 0, -20), 180, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZGEOM* owner = Object(c.what, {});
    owner->GetBaseGeom()->SetCenter(ZVec3{0.0f, 0.0f, 0.0f});
    owner->GetBaseGeom()->SetSize(ZVec3{10.0f, 10.0f, 10.0f});
    ZMat3 yaw;
    ZMat3::SetAxisAngleDeg(yaw, c.yaw, ZVec3{0.0f, 1.0f, 0.0f});
    owner->GetBaseGeom()->SetWorldTransform(yaw, c.at);
    ZAction* operation = Offer(owner, c.code);
    ASSERT_NE(operation, nullptr);
    player->m_pCurrentDoor = 0;
    player->m_pBombSpot = Ref(player);
    EXPECT_EQ(player->CanUseGeomAction(operation), c.usable);
    if (c.code == AT_OPERATEDOOR) {
      EXPECT_EQ(player->m_pCurrentDoor, c.usable ? Ref(owner) : 0u);
    }
    if (c.code == AT_PLACEBOMB) {
      EXPECT_EQ(player->m_pBombSpot, c.usable ? Ref(owner) : 0u);
    }
    ZGEOM::DeleteGeom(owner);
  }

  // Holding a hostage, the elevator button and the door are still usable.
  player->m_pHostage = player;
  ZGEOM* button = Object("Button", at(chest, 0, 0, -90));
  EXPECT_TRUE(player->CanUseGeomAction(Offer(button, AT_ELEVATORBUTTON)));
  ZGEOM* door = Object("Door", at(eye, 0, 0, -60));
  EXPECT_TRUE(player->CanUseGeomAction(Offer(door, AT_OPERATEDOOR)));
  EXPECT_FALSE(player->CanUseGeomAction(Offer(door, AT_USESWITCH)));
  player->m_pHostage = nullptr;
}

// A level controller that has its say (or none) over the operations it is asked about, and
// remembers which of its checks was asked.
class SayingLevelControl final : public ZWQ3LevelControl {
 public:
  enum Say { kSilent, kYes, kNo };
  bool DecideGenericAction(ZAction*, bool& usable) override { return Answer("generic", usable); }
  bool DecidePlacementAction(ZAction*, bool& usable) override { return Answer("placement", usable); }
  bool DecideElevatorAction(ZAction*, bool& usable) override { return Answer("elevator", usable); }
  bool Answer(const char* check, bool& usable) {
    asked = check;
    if (say == kSilent) return false;
    usable = say == kYes;
    return true;
  }
  Say say = kSilent;
  std::string asked;
};

// The mission controller decides first over generic operations, containers and elevators,
// each through its own check; where it has no say (or there is none) the player's own test
// decides, but a box goes into an elevator only when a controller says yes, and in touch.
TEST_F(PlayerMessagesTest, TheMissionControllerHasTheFirstSayOverItsOperations) {
  MessagesTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZMat3 rotation;
  ZVec3 eye, origin, chest, local;
  player->GetEyeTransform(rotation, eye);
  player->GetWorldPosition(origin);
  chest = eye;
  if (player->GetChannelBoneTransform(5, rotation, local)) {
    player->GetBaseGeom()->LocalToWorldPoint(local);
    chest = local;
  }
  auto at = [](const ZVec3& from, float x, float y, float z) {
    return ZVec3{from.x + x, from.y + y, from.z + z};
  };
  SayingLevelControl level;
  g_pGameData = &gameData;
  struct Case {
    const char* what;
    std::int32_t code;
    ZVec3 at;
    bool container;
    const char* check;   // the controller's check asked; "" none
    bool usable[4];      // no controller, one with no say, one that says yes, one that says no
  };
  const Case cases[] = {
      {"generic near", AT_GENERIC, at(origin, 0, 100, -40), false, "generic", {true, true, true, false}},
      {"generic far", AT_GENERIC, at(origin, 0, 100, -500), false, "generic", {false, false, true, false}},
      {"place into a far container", AT_PLACEITEM, at(origin, 0, 0, -500), true, "placement",
       {false, false, true, false}},
      {"take from a far container", AT_RETRIEVEITEM, at(origin, 0, 0, -500), true, "placement",
       {false, false, true, false}},
      {"place into no container", AT_PLACEITEM, at(origin, 0, 0, -500), false, "", {true, true, true, true}},
      {"elevator button in sight", AT_ELEVATORBUTTON, at(chest, 0, 0, -90), false, "elevator",
       {true, true, true, false}},
      {"elevator button out of reach", AT_ELEVATORBUTTON, at(eye, 0, 0, -140), false, "",
       {false, false, false, false}},
      {"box into an elevator in touch", AT_PUTITEMELEVATOR, at(eye, 0, 0, -20), false, "elevator",
       {false, false, true, false}},
      {"box into an elevator out of touch", AT_PUTITEMELEVATOR, at(eye, 0, 0, -300), false, "elevator",
       {false, false, false, false}},
      {"switch: no say", AT_USESWITCH, at(chest, 0, 0, -75), false, "", {true, true, true, true}},
  };
  for (const Case& c : cases) {
    ZGEOM* owner = c.container ? static_cast<ZGEOM*>(MakeContainer(c.what)) : Object(c.what, {});
    ASSERT_NE(owner, nullptr) << c.what;
    owner->GetBaseGeom()->SetCenter(ZVec3{0.0f, 0.0f, 0.0f});
    owner->GetBaseGeom()->SetSize(ZVec3{10.0f, 10.0f, 10.0f});
    ZMat3 yaw;
    ZMat3::SetAxisAngleDeg(yaw, 180.0f, ZVec3{0.0f, 1.0f, 0.0f});
    owner->GetBaseGeom()->SetWorldTransform(yaw, c.at);
    ZAction* operation = Offer(owner, c.code);
    ASSERT_NE(operation, nullptr) << c.what;
    for (int mode = 0; mode < 4; ++mode) {
      gameData.m_pLevelControl = mode == 0 ? nullptr : &level;
      level.say = mode == 2 ? SayingLevelControl::kYes : mode == 3 ? SayingLevelControl::kNo : SayingLevelControl::kSilent;
      level.asked.clear();
      EXPECT_EQ(player->CanUseGeomAction(operation), c.usable[mode]) << c.what << ", controller " << mode;
      if (mode > 0) {
        EXPECT_EQ(level.asked, c.check) << c.what << ", controller " << mode;
      }
    }
    ZGEOM::DeleteGeom(owner);
  }
  gameData.m_pLevelControl = nullptr;
}

// A weapon whose template does not stack is not picked up while one of its item type is
// carried, also when a character holds it out; one that stacks, or of another type, is.
TEST_F(PlayerMessagesTest, AWeaponThatDoesNotStackIsNotTakenBesideOneOfItsType) {
  MessagesTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZMat3 rotation;
  ZVec3 eye, chest, local;
  player->GetEyeTransform(rotation, eye);
  chest = eye;
  if (player->GetChannelBoneTransform(5, rotation, local)) {
    player->GetBaseGeom()->LocalToWorldPoint(local);
    chest = local;
  }
  int made = 0;
  auto weapon = [&](std::int32_t type, bool stacks) {
    const std::string name = "StackWeapon" + std::to_string(made++);
    ZItem* item = ItemOfTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, name.c_str());
    EXPECT_TRUE(item && item->IsKindOf<ZWQ3ItemWeapon>());
    auto* templ = static_cast<ZWQ3ItemTemplateWeapon*>(item->GetTemplate());
    templ->m_lItemType = type;
    templ->m_bStackable = stacks;
    return item;
  };
  ZItem* carried = weapon(7, true);
  ASSERT_EQ(player->AddItem(Ref(carried)), carried);
  ZMat3 yaw;
  ZMat3::SetAxisAngleDeg(yaw, 180.0f, ZVec3{0.0f, 1.0f, 0.0f});
  const ZVec3 ahead{chest.x, chest.y, chest.z - 75.0f};
  const struct {
    const char* what;
    std::int32_t type;
    bool stacks;
    bool heldOut;  // a character holds it out
    bool usable;
  } kCases[] = {
      {"of the carried type, not stacking", 7, false, false, false},
      {"held out, of the carried type, not stacking", 7, false, true, false},
      {"of the carried type, stacking", 7, true, false, true},
      {"of another type, not stacking", 26, false, false, true},
      {"held out, of another type, not stacking", 26, false, true, true},
  };
  for (const auto& c : kCases) {
    ZItem* picked = weapon(c.type, c.stacks);
    ZGEOM* owner = picked;
    if (c.heldOut) owner = MakeGeomOf(ZWQ3Actor::kClassConstant, "Giver");
    ASSERT_NE(owner, nullptr) << c.what;
    ASSERT_TRUE(owner->GetBaseGeom()->GetParentGroup() || root->AddChild(owner->GetBaseGeom(), 0)) << c.what;
    owner->GetBaseGeom()->SetCenter(ZVec3{0.0f, 0.0f, 0.0f});
    owner->GetBaseGeom()->SetSize(ZVec3{10.0f, 10.0f, 10.0f});
    owner->GetBaseGeom()->SetWorldTransform(yaw, ahead);
    ZAction* operation = Offer(owner, AT_PICKUP, 0, 0, c.heldOut ? Ref(picked) : 0);
    ASSERT_NE(operation, nullptr) << c.what;
    EXPECT_EQ(player->CanUseGeomAction(operation), c.usable) << c.what;
  }
}

// Picking a lock needs the door's consent and a lock pick carried; looking through a peek hole
// needs him crouched and the hole's consent. A body container's lid is used facing the body
// it holds, and refused once that body is gone.
TEST_F(PlayerMessagesTest, LocksPeekHolesAndLids) {
  MessagesTestVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  LinkBodyContainer();
  ZMat3 rotation;
  ZVec3 eye, origin;
  player->GetEyeTransform(rotation, eye);
  player->GetWorldPosition(origin);

  ZGEOM* door = Object("Door", ZVec3{eye.x, eye.y, eye.z - 60.0f});
  OperationRecorder* doorHears = RecorderOf(door);
  ZAction* pick = Offer(door, AT_PICKDOOR);
  ZAction* peek = Offer(door, AT_PEEKHOLE, 0, ids.press);
  EXPECT_FALSE(player->CanUseGeomAction(pick)) << "no lock pick";
  ZItem* lockPick = MakeItem("Pick", IH_ONEHANDED, ITEMSIZE_SMALL);
  ASSERT_NE(lockPick, nullptr);
  lockPick->GetBaseGeom()->SetName("lockpick");
  ASSERT_EQ(player->AddItem(Ref(lockPick)), lockPick);
  EXPECT_TRUE(player->CanUseGeomAction(pick));
  EXPECT_TRUE(doorHears->Heard(scene->RegisterMessageName("MSG_PICKLOCKREQUEST")));
  doorHears->refuses = true;
  EXPECT_FALSE(player->CanUseGeomAction(pick)) << "the door says no";

  doorHears->refuses = false;
  EXPECT_FALSE(player->CanUseGeomAction(peek)) << "standing";
  player->m_nStanceFlags |= ZVelmor3::kStanceCrouch;
  EXPECT_TRUE(player->CanUseGeomAction(peek));
  doorHears->refuses = true;
  EXPECT_FALSE(player->CanUseGeomAction(peek)) << "the hole says no";
  player->m_nStanceFlags = 0;

  ZGEOM* crate = Object("Crate", ZVec3{origin.x, origin.y, origin.z - 60.0f});
  auto* container = static_cast<ZBodyContainer*>(crate->AddEvent("ZGEOM_BodyContainer"));
  ASSERT_NE(container, nullptr);
  ZAction* lid = Offer(crate, AT_CLOSELID);
  ZGEOM* body = Object("Body", ZVec3{origin.x, origin.y, origin.z - 95.0f});
  ZMat3 yaw;
  ZMat3::SetAxisAngleDeg(yaw, 40.0f, ZVec3{0.0f, 1.0f, 0.0f});
  body->GetBaseGeom()->SetWorldTransform(yaw, ZVec3{origin.x, origin.y, origin.z - 95.0f});
  container->m_rBody = Ref(body);
  EXPECT_TRUE(player->CanUseGeomAction(lid)) << "near the body, facing it within 45 degrees";
  ZGEOM::DeleteGeom(body);
  ScopedLogCapture log;
  EXPECT_FALSE(player->CanUseGeomAction(lid));
  EXPECT_TRUE(log.Contains("no longer exists; its lid cannot be used"));
}

}  // namespace

ZGeomClassEntry& MessagesTestVelmor3::StaticClassEntry() { return s_MessagesTestVelmor3; }

}  // namespace vq::test::playermessages
