// The player's action control: the action-type names both ways, the prompts, the type of each
// operation code, the door decision, combinations, the choice of the moment and what the
// control carries out itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/eventsbase/actions/ZAction.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/background/bodycontainer/ZBodyContainer.h"
#include "velmor3/background/doors/ZDoorRequests.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementHumanShield.h"
#include "velmor3/characters/zvelmor3/ZWQ3ActionTypes.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemContainer.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace {

ZMessageId s_LockDoor("MSG_LOCKDOOR");
ZMessageId s_RequestDoorInfo("RequestDoorInfo");
ZMessageId s_CanUnlock("CanWQUnlockDoor");
ZMessageId s_StartScene("CutSequence_StartScene");

// A level object's stand-in: it records the messages it receives and answers a door's
// questions with the info it is given.
class Recorder final : public CBaseEvent<ZGEOM> {
 public:
  int OnMessage(std::uint16_t message, std::uint32_t data) override {
    heard.emplace_back(message, data);
    if (message == s_RequestDoorInfo.Id())
      if (ZDoorInfo* const* out = ZMessagePayload<ZDoorInfo*>::Resolve(data); out && *out && answers)
        **out = door;
    if (message == s_CanUnlock.Id())
      if (bool* const* out = ZMessagePayload<bool*>::Resolve(data); out && *out) **out = mayUnlock;
    if (message == OperateDoorMessage())
      if (const ZDoorRequest* request = ZMessagePayload<ZDoorRequest>::Resolve(data)) doorRequests.push_back(*request);
    return 0;
  }
  const RTP::cDescriptor* GetPropertyDescriptor() const override {
    return ZEventBase::GetPropertyDescriptor();
  }
  bool Heard(std::uint16_t message, std::uint32_t data) const {
    for (const auto& [m, d] : heard)
      if (m == message && d == data) return true;
    return false;
  }

  std::vector<std::pair<std::uint16_t, std::uint32_t>> heard;
  bool answers = false;
  ZDoorInfo door;
  bool mayUnlock = false;
  std::vector<ZDoorRequest> doorRequests;
};

VQ_ROUTINE_CLASS(Recorder, ZGEOM, ActionControlTestRecorder, 0, kEventKindMessage);

constexpr std::int32_t kRowsVelmorConstant = 0x7E20A126;  // base ZVelmor3

// A player who records every action he asks the factory for, with what the starter handed it,
// and makes none: each choice is seen by the action it asks for.
class RowsVelmor3 final : public ZVelmor3 {
  VQ_GEOM_CLASS(RowsVelmor3)
 public:
  struct Made {
    std::int32_t id;
    ActionStart start;
  };
  void UpdateControls() override {}
  ZLnkAction* CreateAction(std::int32_t actionId) override {
    made.push_back({actionId, m_ActionStart});
    return nullptr;
  }
  // The last game action asked for (ids from 0x10000000); null when none was.
  const Made* LastGameAction() const {
    for (auto it = made.rbegin(); it != made.rend(); ++it)
      if (it->id >= 0x10000000) return &*it;
    return nullptr;
  }
  std::vector<Made> made;
};

}  // namespace

static ZGeomClassEntry s_RowsVelmor3(kRowsVelmorConstant,
                                     ZGeomClassInfo("RowsVelmor3", sizeof(RowsVelmor3), "ZVelmor3", kRowsVelmorConstant),
                                     &CreateGeomOfClass<RowsVelmor3>);
ZGeomClassEntry& RowsVelmor3::StaticClassEntry() { return s_RowsVelmor3; }

namespace {

class ActionControlTest : public PlayerTestScene {
 protected:
  ActionControlTest() {
    LinkGameCharacters();
    LinkObjectActions();
    scene->SetEventStage(5);  // a running scene: events take messages at once
  }
  ~ActionControlTest() override { g_pGameData = m_pPreviousGameData; }

  ZVelmor3* MakePlayer() { return MakePlayerOf(PlayerSetup{}); }
  // An operation of `code` on a new geom `name` under the root, with that prompt.
  ZAction* Operation(const char* name, std::int32_t code, const char* prompt = "Do it") {
    ZGEOM* geom = MakeChild(name, root);
    return SetupGeomAction(geom, prompt, nullptr, code, 0, 0, 0, 0);
  }
  Recorder* RecorderOn(ZGEOM* geom) {
    return static_cast<Recorder*>(geom->AddEvent("ZGEOM_ActionControlTestRecorder"));
  }
  // The game's data with a HUD, for the test's life.
  void InstallHud() {
    m_pPreviousGameData = g_pGameData;
    gameData.m_pOSD = &osd;
    g_pGameData = &gameData;
  }

  // A game weapon of a fresh template whose weapon type is `weaponType`.
  ZItem* Weapon(const char* templateName, std::int32_t weaponType) {
    auto* templ = static_cast<ZWQ3ItemTemplateWeapon*>(AddTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, templateName));
    if (!templ) return nullptr;
    templ->m_CarryKind = IH_ONEHANDED;
    templ->m_WeaponType = WEAPONTYPE(weaponType);
    return templ->CreateItem(root, 0, false, false);
  }

  ZWQ3GameData gameData;
  ZOSD osd;

 private:
  ZGameData* m_pPreviousGameData = g_pGameData;
};

// Every type's name, exactly as the HUD and the localised texts use it; a look-up by name
// gives the lowest type of that name.
TEST_F(ActionControlTest, TheNamesOfTheActionTypesBothWays) {
  const char* const kNames[actiontype::kCount] = {"None",          "Cancel",          "OpenDoor",
                                                  "CloseDoor",     "LockDoor",        "UnLockDoor",
                                                  "PickLock",      "Strangle",        "HackSlash",
                                                  "PushPerson",    "Reload",          "Combine",
                                                  "Drop",          "Throw",           "Holster",
                                                  "LookKeyhole",   "Pickup",          "ChangeClothes",
                                                  "Talk",          "HumanShield",     "HumanShieldRelease",
                                                  "DragBody",      "PutInSuitcase",   "ConcealWeapon",
                                                  "HideWeapon",    "HideInCloset",    "DropBody",
                                                  "Open lid",      "Close lid",       "UseKeyCard",
                                                  "Grab",          "Release",         "ClimbHatch",
                                                  "Strangle",      "PutItemElev",     "Place Item",
                                                  "Place Bomb",    "Retrieve Item",   "Jump Balcony",
                                                  "Action Kill",   "Elevator Button", "Place",
                                                  "Retrieve",      "Use Switch",      "Generic",
                                                  "HideBodyTable", "PlaceItemToPos",  "UseWQWeaponStorage",
                                                  "Break UtilBox", "ToggleLight",     "Activate Firealarm",
                                                  "ExitKeyhole",   "ExitCloset",      "Surrend Weapons",
                                                  "StealTape",     "DisposeBody",     "DisposeBody",
                                                  "DisposeBody",   "ThrowOverRail",   "ThrowIntoChute"};
  for (std::int32_t type = 0; type < actiontype::kCount; ++type) {
    const char* name = actiontype::GetName(type);
    ASSERT_NE(name, nullptr) << type;
    EXPECT_STREQ(name, kNames[type]) << type;
    std::int32_t first = 0;
    while (std::strcmp(kNames[first], kNames[type]) != 0) ++first;
    EXPECT_EQ(actiontype::FindByName(kNames[type]), first) << kNames[type];
  }
  EXPECT_EQ(actiontype::FindByName("Strangle"), 7);
  EXPECT_EQ(actiontype::FindByName("DisposeBody"), 55);
}

// Ids outside the table and names it does not hold (other case or spacing included) are
// refused with a log line.
TEST_F(ActionControlTest, UnknownTypesAndNamesAreRefusedWithALogLine) {
  for (std::int32_t type : {-1, 60, 61, 1000}) {
    ScopedLogCapture log;
    EXPECT_EQ(actiontype::GetName(type), nullptr) << type;
    EXPECT_TRUE(log.Contains("no action type " + std::to_string(type))) << type;
  }
  for (const char* name : {"strangle", "Open Lid", "OpenLid", "Open lid ", "Pick Lock", "", "Nothing"}) {
    ScopedLogCapture log;
    EXPECT_EQ(actiontype::FindByName(name), -1) << name;
    EXPECT_TRUE(log.Contains("no action type is named")) << name;
  }
  ScopedLogCapture log;
  EXPECT_EQ(actiontype::FindByName(nullptr), -1);
  EXPECT_TRUE(log.Contains("no action type is named"));
}

// The prompt of a type: the built text, or for the types that show the operation's own text,
// that of the given or the remembered operation, with the fixed text when there is none.
TEST_F(ActionControlTest, PromptsComeFromTheTextsOrFromTheOperation) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(player->m_nTexts, actiontype::kCount) << "built at init";
  EXPECT_EQ(player->ZWQ3ActionControl::m_pPlayer, player);
  EXPECT_EQ(player->m_rPlayer, Ref(player));
  for (std::int32_t type = 0; type < actiontype::kCount; ++type) {
    const bool fromOperation = type == 0 || actiontype::IsOperationTextType(type);
    EXPECT_EQ(player->m_aTexts[std::size_t(type)],
              fromOperation ? ZWQ3ActionControl::kOperationTextPlaceholder : actiontype::GetName(type))
        << type;
  }
  EXPECT_STREQ(player->GetActionText(actiontype::kOpenDoor, nullptr), "OpenDoor");
  EXPECT_STREQ(player->GetActionText(actiontype::kOpenLid, nullptr), "Open lid");
  EXPECT_STREQ(player->GetActionText(actiontype::kHackSlash, nullptr), "Bug This To QA!! (Thanks)");

  ZAction* hack = Operation("Hackable", AT_GENERIC, "Hack it");
  ZAction* remembered = Operation("Other", AT_GENERIC, "Use the other");
  ASSERT_TRUE(hack && remembered);
  EXPECT_STREQ(player->GetActionText(actiontype::kHackSlash, hack), "Hack it");
  player->BeginChoose(remembered);
  EXPECT_EQ(player->GetChosenActionType(), actiontype::kGeneric);
  EXPECT_STREQ(player->GetCurrentActionText(), "Use the other");
  EXPECT_STREQ(player->GetActionText(actiontype::kHackSlash, nullptr), "Use the other");
  EXPECT_STREQ(player->GetActionText(actiontype::kHackSlash, hack), "Hack it");
  EXPECT_STREQ(player->GetActionText(actiontype::kOpenDoor, hack), "OpenDoor");

  // The remembered operation gone: the fixed text again.
  DeleteEvent(remembered);
  EXPECT_STREQ(player->GetActionText(actiontype::kHackSlash, nullptr), "Bug This To QA!! (Thanks)");
  ScopedLogCapture log;
  EXPECT_STREQ(player->GetActionText(60, nullptr), "");
  EXPECT_TRUE(log.Contains("no text for action type 60"));
}

// The action type of every operation code; a code outside the table offers nothing.
TEST_F(ActionControlTest, EachOperationCodeGivesItsActionType) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZAction* operation = Operation("Thing", AT_GENERIC);
  ASSERT_NE(operation, nullptr);
  const struct {
    std::int32_t code, type;
  } kCases[] = {
      {AT_PICKUP, 16},
      {AT_BUTTON, 0},
      {AT_OPENDOOR, 2},
      {AT_CLOSEDOOR, 3},
      {AT_CLOTHES, 17},
      {AT_DIALOG, 18},
      {AT_GENERIC, 44},
      {AT_PLACEITEM, 35},
      {AT_ALWAYSINRANGE, 0},
      {AT_DRAG, 21},
      {AT_PICKDOOR, 6},
      {AT_PEEKHOLE, 15},
      {AT_DROPBODY, 26},
      {AT_CLIMBWINDOW, 0},
      {AT_CLIMBWALL, 0},
      {AT_HIDECLOSET, 25},
      {AT_GRAB, 30},
      {AT_RELEASE, 31},
      {AT_PUTITEMELEVATOR, 34},
      {AT_JUMPBALCONY, 38},
      {AT_PLACEBOMB, 36},
      {AT_ACTIONKILL, 39},
      {AT_USESWITCH, 43},
      {AT_HIDEBODYTABLE, 45},
      {AT_OPENLID, 0},
      {AT_CLOSELID, 0},
      {AT_RETRIEVEITEM, 37},
      {AT_PLACE_NOINIT, 0},
      {AT_PICKUP_NOINIT, 0},
      {AT_OPERATEDOOR, 0},
      {AT_BODYCONTAINER, 0},
      {AT_USEKEYCARD, 29},
      {AT_CLIMBHATCH, 32},
      {AT_STRANGELINELEVATOR, 33},
      {AT_ELEVATORBUTTON, 40},
      {AT_PLACEITEMTOPOS, 46},
      {AT_WQUSEWEAPONSTORAGE, 47},
      {AT_BREAKUTILBOX, 48},
      {AT_USELIGHTSWITCH, 49},
      {AT_USEFIREALARM, 50},
      {AT_SURRENDWEAPON, 53},
      {AT_STEALTAPE, 54},
      {AT_LAST, 11},
      {-1, 0},
      {43, 0},
      {1000, 0},
  };
  for (const auto& c : kCases) {
    player->m_pTarget = 0;
    EXPECT_EQ(player->GetActionTypeForOperation(c.code, operation, false), c.type) << c.code;
    EXPECT_EQ(player->m_pTarget, 0u) << "nothing remembered " << c.code;
  }
  // Remembering: without a HUD a pick-up or clothes operation's owner becomes the target.
  for (std::int32_t code : {std::int32_t(AT_PICKUP), std::int32_t(AT_CLOTHES)}) {
    player->m_pTarget = 0;
    player->GetActionTypeForOperation(code, operation, true);
    EXPECT_EQ(player->m_pTarget, Ref(operation->GetOwnerGeom())) << code;
  }
}

// Doors: what the door's state, lock, keyhole and the characters in its way offer.
TEST_F(ActionControlTest, TheDoorDecision) {
  constexpr ZGEOMREF A = 0x11, B = 0x22;
  const struct {
    const char* what;
    std::int32_t state;
    bool locked, keyhole, crouched, approach, mayUnlock, hostage, scope, reloading, peek;
    ZGEOMREF way0, way1;
    bool stands;
    std::int32_t expected;
  } kCases[] = {
      {"crouched at a keyhole", 1, true, true, true, true, false, false, false, false, false, 0, 0, true, 15},
      {"keyhole, not crouched", 1, false, true, false, true, false, false, false, false, false, 0, 0, true,
       2},
      {"keyhole, not at the door", 1, false, true, true, false, false, false, false, false, false, 0, 0, true,
       2},
      {"locked, may unlock", 1, true, false, false, true, true, false, false, false, false, 0, 0, true, 5},
      {"locked, no key", 1, true, false, false, true, false, false, false, false, false, 0, 0, true, 6},
      {"locked, with a hostage", 1, true, false, false, true, true, true, false, false, false, 0, 0, true, 0},
      {"locked, not at the door", 1, true, false, false, false, true, false, false, false, false, 0, 0, true,
       0},
      {"locked and open", 0, true, false, false, true, false, false, false, false, false, 0, 0, true, 3},
      {"locked and opening", 3, true, false, false, true, false, false, false, false, false, 0, 0, true, 3},
      {"open", 0, false, false, false, true, false, false, false, false, false, 0, 0, true, 3},
      {"closing", 2, false, false, false, true, false, false, false, false, false, 0, 0, true, 3},
      {"moving open", 4, false, false, false, true, false, false, false, false, false, 0, 0, true, 3},
      {"closed", 1, false, false, false, false, false, false, false, false, false, 0, 0, true, 2},
      {"opening", 3, false, false, false, true, false, false, false, false, false, 0, 0, true, 2},
      {"open, someone in the way", 0, false, false, false, true, false, false, false, false, false, A, 0,
       true, 3},
      {"opening, someone in the way", 3, false, false, false, true, false, false, false, false, false, A, 0,
       true, 2},
      {"closed, one standing in the way", 1, false, false, false, true, false, false, false, false, false, A,
       0, true, 0},
      {"closed, one not in the way", 1, false, false, false, true, false, false, false, false, false, 0, B,
       false, 2},
      {"closed, two in the way", 1, false, false, false, true, false, false, false, false, false, A, B, false,
       0},
      {"locked, one not in the way", 1, true, false, false, true, true, false, false, false, false, A, 0,
       false, 2},
      {"scope view", 1, false, false, false, true, false, false, true, false, false, 0, 0, true, 0},
      {"scope view while reloading", 1, false, false, false, true, false, false, true, true, false, 0, 0,
       true, 2},
      {"peek-hole view", 1, false, true, true, true, false, false, false, false, true, 0, 0, true, 0},
  };
  for (const auto& c : kCases) {
    ZDoorDecision d;
    d.door.answered = true;
    d.door.state = c.state;
    d.door.locked = c.locked;
    d.door.keyhole = c.keyhole;
    d.door.inTheWay[0] = c.way0;
    d.door.inTheWay[1] = c.way1;
    d.crouched = c.crouched;
    d.approach = c.approach;
    d.mayUnlock = c.mayUnlock;
    d.hostage = c.hostage;
    d.scopeView = c.scope;
    d.reloading = c.reloading;
    d.peekHoleView = c.peek;
    d.inTheWayStands = c.stands;
    EXPECT_EQ(ZWQ3ActionControl::DecideDoorAction(d), c.expected) << c.what;
  }
}

// A door operation asks the door for its info and, for a locked door, whether the player may
// unlock it; a door that does not answer offers nothing.
TEST_F(ActionControlTest, ADoorOperationAsksTheDoor) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZAction* operation = Operation("Door", AT_OPERATEDOOR);
  ASSERT_NE(operation, nullptr);
  ZGEOM* door = operation->GetOwnerGeom();
  door->GetBaseGeom()->SetSize(ZVec3{60.0f, 100.0f, 5.0f});
  // The door faces away from the player, who stands 35 units before it on the side its normal
  // points to.
  ZMat3 rotation;
  ZMat3::SetIdentity(rotation);
  door->SetWorldTransform(rotation, ZVec3{0.0f, 0.0f, -35.0f});
  Recorder* recorder = RecorderOn(door);
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(player->GetActionTypeForOperation(AT_OPERATEDOOR, operation, true), 0) << "no answer";
  EXPECT_EQ(player->m_pTarget, Ref(door));

  recorder->answers = true;
  recorder->door.answered = true;
  recorder->door.state = 1;
  recorder->door.locked = true;
  recorder->door.keyRequired = true;
  recorder->door.normal = ZVec3{0.0f, 0.0f, 1.0f};
  EXPECT_EQ(player->GetActionTypeForOperation(AT_OPERATEDOOR, operation, false), actiontype::kPickLock);
  recorder->mayUnlock = true;
  EXPECT_EQ(player->GetActionTypeForOperation(AT_OPERATEDOOR, operation, false), actiontype::kUnLockDoor);
  recorder->mayUnlock = false;
  recorder->door.keyRequired = false;
  EXPECT_EQ(player->GetActionTypeForOperation(AT_OPERATEDOOR, operation, false), actiontype::kUnLockDoor);
  // Out of the approach box the locked door offers nothing.
  player->SetPosition(ZVec3{200.0f, 0.0f, 0.0f});
  EXPECT_EQ(player->GetActionTypeForOperation(AT_OPERATEDOOR, operation, false), 0);
}

// A combination entry matches the item with a hand item, right before left; at most ten
// entries are held.
TEST_F(ActionControlTest, CombinationsFindTheHandItemAndAreBounded) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZItem* silencer = ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, "SilencerT");
  ZItem* pistol = ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, "PistolT");
  ZItem* other = ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, "OtherT");
  ASSERT_TRUE(silencer && pistol && other);
  static_cast<ZWQ3Item*>(silencer)->SetItemType(10);
  static_cast<ZWQ3Item*>(pistol)->SetItemType(20);
  static_cast<ZWQ3Item*>(other)->SetItemType(30);
  ZGROUP* combiner = MakeGroup("Combiner", root);
  ASSERT_TRUE(player->AddCombineEntry(30, 40, 0));
  ASSERT_TRUE(player->AddCombineEntry(20, 10, Ref(combiner)));

  EXPECT_FALSE(player->FindCombination(silencer)) << "no pistol in hand";
  player->TakeInLeftHand(pistol, true);
  player->TakeInRightHand(other, true);
  ASSERT_EQ(player->GetLeftHandItem(), pistol);
  ASSERT_EQ(player->GetRightHandItem(), other);
  ASSERT_TRUE(player->FindCombination(silencer));
  EXPECT_EQ(player->m_pCombineItem, Ref(silencer));
  EXPECT_EQ(player->m_pCombineWith, Ref(pistol));
  EXPECT_EQ(player->m_pCombiner, Ref(combiner));
  EXPECT_FALSE(player->FindCombination(other)) << "its partner is in no hand";
  EXPECT_FALSE(player->FindCombination(nullptr));

  // With a HUD, picking up an item that combines with a hand item offers Combine.
  InstallHud();
  ZAction* pickup = SetupGeomAction(silencer, "Pick up", nullptr, AT_PICKUP, 0, 0, 0, 0);
  ASSERT_NE(pickup, nullptr);
  EXPECT_EQ(player->GetActionTypeForOperation(AT_PICKUP, pickup, true), actiontype::kCombine);
  ZAction* plain = SetupGeomAction(other, "Pick up", nullptr, AT_PICKUP, 0, 0, 0, 0);
  EXPECT_EQ(player->GetActionTypeForOperation(AT_PICKUP, plain, true), actiontype::kPickup);

  for (int i = 2; i < ZVelmor3::kMaxCombineEntries; ++i)
    EXPECT_TRUE(player->AddCombineEntry(100 + i, 200, 0));
  ScopedLogCapture log;
  EXPECT_FALSE(player->AddCombineEntry(1, 2, 0));
  EXPECT_TRUE(log.Contains("combination entries are held already"));
  EXPECT_EQ(player->m_nCombineEntries, ZVelmor3::kMaxCombineEntries);
}

// The control's own choices override the operation's type: dragging a body by a rail throws it
// over, the hiding place's view offers its way out, which waits half a second.
TEST_F(ActionControlTest, TheControlsOwnChoicesAndWhatItCarriesOut) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZAction* door = Operation("Door", AT_OPENDOOR);
  ASSERT_NE(door, nullptr);
  player->BeginChoose(door);
  EXPECT_EQ(player->GetChosenActionType(), actiontype::kOpenDoor);
  EXPECT_EQ(player->GetTarget(), door->GetOwnerGeom());

  // Dragging a body, a rail ahead throws it over, a chute ahead into the chute; the probe
  // looks again at every choice.
  ZMat3 upright;
  ZMat3::SetIdentity(upright);
  ZBaseGeom* ahead = level->AddBox(upright, ZVec3{0.0f, 25.0f, -60.0f}, ZVec3{50.0f, 30.0f, 5.0f});
  ASSERT_TRUE(level->Build());
  player->ChangeStateFlags(ZPlayer::kStateDragging, 0);
  const struct {
    const char* name;
    bool hostage;
    std::int32_t expected;
  } kAhead[] = {
      {"Balcony_Rail_01", false, actiontype::kThrowOverRail},
      {"Laundry_chutecontrol", false, actiontype::kThrowIntoChute},
      {"Rail_chutecontrol", false, actiontype::kThrowOverRail},
      {"Rail_chutecontrol", true, actiontype::kThrowIntoChute},
      {"HotelBed_02", false, actiontype::kOpenDoor},
      {"Wall", false, actiontype::kOpenDoor},
  };
  for (const auto& c : kAhead) {
    ahead->SetName(c.name);
    player->m_pHostage = c.hostage ? MakeChild("Hostage", root) : nullptr;
    player->BeginChoose(door);
    EXPECT_EQ(player->GetChosenActionType(), c.expected) << c.name;
  }
  player->m_pHostage = nullptr;
  player->ChangeStateFlags(0, ZPlayer::kStateDragging);
  ahead->SetName("Balcony_Rail_01");
  player->BeginChoose(door);
  EXPECT_EQ(player->GetChosenActionType(), actiontype::kOpenDoor) << "without a body the rail is nothing";

  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZWQ3Camera* camera = MakeGameCamera("Camera", identity, ZVec3{0.0f, 160.0f, -300.0f});
  ASSERT_NE(camera, nullptr);
  player->m_pCamera = camera;
  camera->PushCameraMode(WQ3CAM_HIDINGPLACE);
  player->m_fClosetEnterTime = float(scene->GetGameTime()) / 1024.0f;
  player->BeginChoose(nullptr);
  ASSERT_EQ(player->GetChosenActionType(), actiontype::kExitCloset);
  Frame(player, 0.25f);
  player->PerformAction();
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_HIDINGPLACE) << "within half a second nothing happens";
  Frame(player, 0.3f);
  player->PerformAction();
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_FOLLOW);

  // Looking through a keyhole takes the peek-hole view (a crouch-sneaking player stays low);
  // in it the control offers the way out, which leaves it.
  player->BeginChoose(door);
  player->m_eCurrentType = actiontype::kLookKeyhole;
  player->m_nStanceFlags |= ZVelmor3::kStanceCrouchSneak;
  EXPECT_TRUE(player->PerformAction());
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_PEEKHOLE);
  EXPECT_TRUE(player->m_bForceCrouch);
  player->BeginChoose(door);
  ASSERT_EQ(player->GetChosenActionType(), actiontype::kExitKeyhole);
  EXPECT_TRUE(player->PerformAction());
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_FOLLOW);
  player->m_nStanceFlags &= ~ZVelmor3::kStanceCrouchSneak;
  player->m_bForceCrouch = false;

  // Locking a door sends the door the player's reference; a target that went away meanwhile
  // is not sent to.
  ZGEOM* lockable = MakeChild("Lockable", root);
  Recorder* recorder = RecorderOn(lockable);
  ASSERT_NE(recorder, nullptr);
  player->m_eCurrentType = actiontype::kLockDoor;
  player->m_pTarget = Ref(lockable);
  EXPECT_TRUE(player->PerformAction());
  EXPECT_TRUE(recorder->Heard(s_LockDoor.Id(), Ref(player)));
  player->m_pTarget = Ref(MakeChild("Gone", root));
  ZGEOM::DeleteGeom(GetGeomFromRef(player->m_pTarget));
  ScopedLogCapture log;
  EXPECT_FALSE(player->PerformAction());
  EXPECT_TRUE(log.Contains("is gone"));

  // A type the control does not carry out itself is left to the operation.
  player->m_eCurrentType = actiontype::kPickup;
  EXPECT_FALSE(player->PerformAction());
}

// From behind a character who can be taken, with a pistol or revolver in the right hand, the
// player is offered to take him as a human shield; anything that makes him unfit refuses it.
TEST_F(ActionControlTest, AHumanShieldIsOfferedBehindACharacterWhoCanBeTaken) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZItem* pistol = Weapon("ShieldPistolT", 0);
  ZItem* revolver = Weapon("ShieldRevolverT", 1);
  ZItem* rifle = Weapon("ShieldRifleT", 2);
  ASSERT_TRUE(pistol && revolver && rifle);
  // A character stands in a group of his own, which he moves.
  ZGEOM* geom = MakeGeomOf(ZWQ3Actor::kClassConstant, "Guard");
  ASSERT_TRUE(geom && MakeGroup("GuardGroup", root)->AddChild(geom->GetBaseGeom(), 0));
  auto* guard = static_cast<ZWQ3Actor*>(geom);
  ZMat3 away, facing;
  ZMat3::SetIdentity(away);  // he faces -z, away from the player behind him
  facing = away;
  facing.row0 = ZVec3{0.0f, 0.0f, -1.0f};
  facing.row2 = ZVec3{-1.0f, 0.0f, 0.0f};

  const struct {
    const char* what;
    std::function<void()> change;
    std::int32_t expected;
  } kCases[] = {
      {"behind him with a pistol", [] {}, actiontype::kHumanShield},
      {"behind him with a revolver", [&] { player->TakeInRightHand(revolver, true); }, actiontype::kHumanShield},
      {"with a rifle", [&] { player->TakeInRightHand(rifle, true); }, 0},
      {"empty-handed", [&] { player->TakeInRightHand(nullptr, true); }, 0},
      {"in front of him", [&] { guard->SetWorldTransform(facing, ZVec3{0.0f, 0.0f, -60.0f}); }, 0},
      {"beside him", [&] { guard->SetWorldTransform(away, ZVec3{60.0f, 0.0f, 0.0f}); }, 0},
      {"dragging a body", [&] { player->ChangeStateFlags(ZPlayer::kStateDragging, 0); }, 0},
      {"he is dead", [&] { guard->SetActorState(ZActor::kStateDead); }, 0},
      {"he is seated", [&] { guard->m_eBodyPosition = 2; }, 0},
      {"he is held in place", [&] { guard->m_eBodyPosition = 4; }, 0},
      {"he may not be touched", [&] { guard->m_nFlagByte = 1; }, 0},
      {"he is no human", [&] { guard->m_eActorSpecies = 1; }, 0},
      {"something else has him", [&] { guard->m_nInteractionBlock = 1; }, 0},
      {"nobody in front", [&] { player->m_rActorInFront = 0; }, 0},
      {"the one in front is no game character", [&] { player->m_rActorInFront = Ref(MakeChild("Post", root)); }, 0},
  };
  for (const auto& c : kCases) {
    player->TakeInRightHand(pistol, true);
    player->ChangeStateFlags(0, ZPlayer::kStateDragging);
    guard->SetWorldTransform(away, ZVec3{0.0f, 0.0f, -60.0f});
    guard->SetActorState(ZActor::kStateAlive);
    guard->m_eBodyPosition = 0;
    guard->m_nFlagByte = 0;
    guard->m_eActorSpecies = 0;
    guard->m_nInteractionBlock = 0;
    player->m_rActorInFront = Ref(guard);
    c.change();
    player->BeginChoose(nullptr);
    EXPECT_EQ(player->GetChosenActionType(), c.expected) << c.what;
  }
  // Holding a hostage offers his release whatever else holds, but only while the human-shield
  // walk lets the prompt show (it hides it while it turns, reloads or knocks him out).
  player->m_pHostage = guard;
  player->m_nPromptFlags = ZWQ3MovementHumanShield::kPromptBit;
  player->BeginChoose(nullptr);
  EXPECT_EQ(player->GetChosenActionType(), actiontype::kHumanShieldRelease);
  player->m_nPromptFlags = 0;
  player->BeginChoose(nullptr);
  EXPECT_EQ(player->GetChosenActionType(), actiontype::kNone) << "the walk hides the prompt";
  player->m_pHostage = nullptr;
}

// A dragged body goes into a body container the way its kind says, unless the container is
// busy or its lid closed; then nothing at all is offered, not even the lid.
TEST_F(ActionControlTest, ADraggedBodyGoesIntoAContainerByItsKind) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZAction* operation = Operation("Dumpster", AT_BODYCONTAINER);
  ASSERT_NE(operation, nullptr);
  ZGEOM* dumpster = operation->GetOwnerGeom();
  ASSERT_EQ(FindBodyContainer(dumpster), nullptr);
  player->ChangeStateFlags(ZPlayer::kStateDragging, 0);
  {
    ScopedLogCapture log;
    player->BeginChoose(operation);
    EXPECT_EQ(player->GetChosenActionType(), 0);
    EXPECT_TRUE(log.Contains("offers a body container but has none"));
  }
  auto* container = static_cast<ZBodyContainer*>(dumpster->AddEvent("ZGEOM_BodyContainer"));
  ASSERT_NE(container, nullptr);
  ASSERT_EQ(FindBodyContainer(dumpster), container);
  const struct {
    bool busy;
    std::int32_t state, kind, expected;
  } kCases[] = {
      {false, ZBodyContainer::kOpen, 0, 56},    {false, ZBodyContainer::kOpen, 1, 55},
      {false, ZBodyContainer::kOpen, 2, 57},    {false, ZBodyContainer::kOpening, 0, 56},
      {true, ZBodyContainer::kOpen, 0, 0},      {false, ZBodyContainer::kClosed, 1, 0},
      {false, ZBodyContainer::kClosing, 1, 0},  {false, ZBodyContainer::kOpen, 3, 0},
      {false, ZBodyContainer::kOpen, -1, 0},
  };
  for (const auto& c : kCases) {
    container->m_bBusy = c.busy;
    container->m_nState = c.state;
    container->m_nKind = c.kind;
    player->m_pTarget = 0;
    ScopedLogCapture log;
    player->BeginChoose(operation);
    EXPECT_EQ(player->GetChosenActionType(), c.expected) << c.busy << " " << c.state << " " << c.kind;
    EXPECT_EQ(player->m_pTarget, c.expected ? Ref(dumpster) : 0u) << c.state << " " << c.kind;
    EXPECT_EQ(log.Contains("which takes no body"), c.kind < 0 || c.kind > 2) << c.kind;
  }
  // A container that holds a body already is full: nothing is offered, and the log says why.
  container->m_bBusy = false;
  container->m_nState = ZBodyContainer::kOpen;
  container->m_nKind = 0;
  container->m_rBody = Ref(player);
  {
    ScopedLogCapture log;
    player->BeginChoose(operation);
    EXPECT_EQ(player->GetChosenActionType(), 0);
    EXPECT_TRUE(log.Contains("is full"));
  }
  container->m_rBody = 0;
  // Without a body the container offers its lid.
  player->ChangeStateFlags(0, ZPlayer::kStateDragging);
  container->m_nState = ZBodyContainer::kClosed;
  player->BeginChoose(operation);
  EXPECT_EQ(player->GetChosenActionType(), actiontype::kOpenLid);
  container->m_nState = ZBodyContainer::kOpen;
  player->BeginChoose(operation);
  EXPECT_EQ(player->GetChosenActionType(), actiontype::kCloseLid);
  ASSERT_TRUE(player->PerformAction());
  EXPECT_EQ(container->m_nState, ZBodyContainer::kClosed);
}

// The types the control carries out through the player's own requests and starters. Where the
// game's action cannot be made in this build (or lacks its animation) the log line shows which
// one was asked for.
TEST_F(ActionControlTest, TheControlStartsThePlayersOwnRequests) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZAction* operation = Operation("Thing", AT_GENERIC);
  ASSERT_NE(operation, nullptr);
  ZGEOM* thing = operation->GetOwnerGeom();
  Recorder* recorder = RecorderOn(thing);
  ASSERT_NE(recorder, nullptr);
  ZItem* pistol = Weapon("StarterPistolT", 0);
  ASSERT_NE(pistol, nullptr);
  player->TakeInRightHand(pistol, true);

  const struct {
    std::int32_t type;
    const char* logged;  // nullptr: the recorder checks it
  } kCases[] = {
      {actiontype::kHideWeapon, "action 0x1000000D (ZVelmorActionHideWeapon) cannot be made"},
      {actiontype::kUseWeaponStorage, "the weapon storage is gone or is none"},
      {actiontype::kPutInSuitcase, "the suitcase is not put away"},
  };
  for (const auto& c : kCases) {
    player->BeginChoose(operation);
    player->m_eCurrentType = c.type;
    ScopedLogCapture log;
    EXPECT_TRUE(player->PerformAction()) << c.type;
    EXPECT_TRUE(log.Contains(c.logged)) << c.type;
  }
  // The strangle in an elevator is made and queued.
  player->BeginChoose(operation);
  player->m_eCurrentType = actiontype::kStrangleInElevator;
  EXPECT_TRUE(player->PerformAction());
  EXPECT_TRUE(player->IsActionActive(0x10000032));
  player->CancelQueuedActions();
  // The knock-out of a hostage is made and queued.
  player->BeginChoose(operation);
  player->m_eCurrentType = actiontype::kHumanShieldRelease;
  EXPECT_TRUE(player->PerformAction());
  EXPECT_TRUE(player->IsActionActive(0x10000012));
  player->CancelQueuedActions();
  // So is putting the carried box into the elevator.
  player->BeginChoose(operation);
  player->m_eCurrentType = actiontype::kPutItemElev;
  EXPECT_TRUE(player->PerformAction());
  EXPECT_TRUE(player->IsActionActive(0x1000003D));
  player->CancelQueuedActions();

  // Doors are asked to open or close on the player's behalf.
  player->BeginChoose(operation);
  player->m_eCurrentType = actiontype::kOpenDoor;
  EXPECT_TRUE(player->PerformAction());
  player->m_eCurrentType = actiontype::kCloseDoor;
  EXPECT_TRUE(player->PerformAction());
  ASSERT_EQ(recorder->doorRequests.size(), 2u);
  EXPECT_TRUE(recorder->doorRequests[0].open);
  EXPECT_FALSE(recorder->doorRequests[1].open);
  EXPECT_EQ(recorder->doorRequests[0].actor, Ref(player));
  EXPECT_EQ(recorder->doorRequests[1].actor, Ref(player));

  // A cut scene starts at the operation's owner.
  player->m_eCurrentType = actiontype::kActionKill;
  EXPECT_TRUE(player->PerformAction());
  EXPECT_TRUE(recorder->Heard(s_StartScene.Id(), 0u));

  // Hiding in a closet and laying a body on a table go by the operation too.
  for (std::int32_t type : {actiontype::kHideInCloset, actiontype::kHideBodyTable}) {
    player->m_eCurrentType = type;
    EXPECT_TRUE(player->PerformAction()) << type;
  }

  // The operation gone in between: nothing is started.
  DeleteEvent(operation);
  for (std::int32_t type : {actiontype::kActionKill, actiontype::kUseWeaponStorage, actiontype::kHideInCloset,
                            actiontype::kHideBodyTable}) {
    player->m_eCurrentType = type;
    ScopedLogCapture log;
    EXPECT_FALSE(player->PerformAction()) << type;
    EXPECT_TRUE(log.Contains("is gone")) << type;
    EXPECT_FALSE(log.Contains("cannot be made")) << type;
  }
}

// Each type the control carries out through a starter asks for its action, on the target of
// the choice, the character in front of the player, the item and place chosen, or the body he
// drags; what a row needs and does not find is refused with a log line and asks for nothing.
TEST_F(ActionControlTest, EachRowStartsItsAction) {
  PlayerSetup setup;
  setup.classConstant = kRowsVelmorConstant;
  auto* player = static_cast<RowsVelmor3*>(MakePlayerOf(setup));
  ASSERT_NE(player, nullptr);
  ZAction* operation = Operation("Thing", AT_GENERIC);
  ASSERT_NE(operation, nullptr);
  ZGEOM* thing = operation->GetOwnerGeom();
  ZGEOM* guardGeom = MakeGeomOf(ZWQ3Actor::kClassConstant, "Guard");
  ZGEOM* bodyGeom = MakeGeomOf(ZWQ3Actor::kClassConstant, "Corpse");
  ASSERT_TRUE(guardGeom && MakeGroup("GuardGroup", root)->AddChild(guardGeom->GetBaseGeom(), 0));
  ASSERT_TRUE(bodyGeom && MakeGroup("CorpseGroup", root)->AddChild(bodyGeom->GetBaseGeom(), 0));
  ZItem* wrench = ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, "RowWrenchT");
  ZItem* box = ItemOfTemplate(ZWQ3ItemTemplateContainer::kClassConstant, "RowCaseT");
  ASSERT_TRUE(wrench && box && box->IsKindOf<ZWQ3ItemContainer>());
  const ZGEOMREF guard = Ref(guardGeom), body = Ref(bodyGeom);

  namespace at = actiontype;
  struct Row {
    std::int32_t type;
    bool dragging;             // a body is dragged
    ZGEOMREF placeItem, placeTarget;
    std::int32_t id;           // the action asked for; 0: refused, nothing asked for
    ZGEOMREF first;            // what the action is given first
    ZGEOMREF second;           // and second (the container of a disposal); item of a placing
    std::int32_t kind;         // variant of a disposal; -1 not looked at
    float value;               // first value of a switch; 0 not looked at
    const char* logged;        // the refusal's log line
  };
  const ZGEOMREF t = Ref(thing), w = Ref(wrench), c = Ref(box);
  const Row rows[] = {
      {at::kUnLockDoor, false, 0, 0, 0x1000002A, t, 0, -1, 0.0f, nullptr},
      {at::kPickLock, false, 0, 0, 0x10000005, 0, 0, -1, 0.0f, nullptr},
      {at::kPushPerson, false, 0, 0, 0x10000003, guard, 0, -1, 0.0f, nullptr},
      {at::kHumanShield, false, 0, 0, 0x1000000A, guard, 0, -1, 0.0f, nullptr},
      {at::kDragBody, false, 0, 0, 0x10000033, t, 0, -1, 0.0f, nullptr},
      {at::kClimbHatch, false, 0, 0, 0x10000014, t, 0, -1, 0.0f, nullptr},
      {at::kPlaceItem, false, w, t, 0x1000001E, t, w, -1, 0.0f, nullptr},
      {at::kPlace, false, w, t, 0x1000001E, t, w, -1, 0.0f, nullptr},
      {at::kRetrieveItem, false, c, w, 0x10000020, c, w, -1, 0.0f, nullptr},
      {at::kRetrieve, false, c, w, 0x10000020, c, w, -1, 0.0f, nullptr},
      {at::kUseSwitch, false, 0, 0, 0x10000024, t, 0, -1, 45.0f, nullptr},
      {at::kToggleLight, false, 0, 0, 0x10000024, t, 0, -1, 55.0f, nullptr},
      {at::kActivateFirealarm, false, 0, 0, 0x10000024, t, 0, -1, 75.0f, nullptr},
      {at::kBreakUtilBox, false, 0, 0, 0x10000027, t, 0, -1, 0.0f, nullptr},
      {at::kDisposeBodyKind1, true, 0, 0, 0x10000009, body, t, 2, 0.0f, nullptr},
      {at::kDisposeBodyKind0, true, 0, 0, 0x10000009, body, t, 3, 0.0f, nullptr},
      {at::kDisposeBodyKind2, true, 0, 0, 0x10000009, body, t, 6, 0.0f, nullptr},
      {at::kThrowOverRail, true, 0, 0, 0x10000009, body, 0, 4, 0.0f, nullptr},
      {at::kThrowIntoChute, true, 0, 0, 0x10000009, body, 0, 5, 0.0f, nullptr},
      // What a row needs is missing.
      {at::kDisposeBodyKind1, false, 0, 0, 0, 0, 0, -1, 0.0f, "no body is dragged"},
      {at::kThrowOverRail, false, 0, 0, 0, 0, 0, -1, 0.0f, "no body is dragged"},
      {at::kPlaceItem, false, 0, t, 0, 0, 0, -1, 0.0f, "nothing to place"},
      {at::kPlace, false, w, 0, 0, 0, 0, -1, 0.0f, "nothing to place"},
      {at::kRetrieveItem, false, t, w, 0, 0, 0, -1, 0.0f, "no container to take it from"},
      {at::kRetrieve, false, c, 0, 0, 0, 0, -1, 0.0f, "no container to take it from"},
  };
  for (const Row& r : rows) {
    const std::string what = std::string(at::GetName(r.type)) + " (" + std::to_string(r.type) + ")";
    player->m_rActorInFront = guard;
    player->m_rDraggedBody = r.dragging ? body : 0;
    player->ChangeStateFlags(r.dragging ? ZPlayer::kStateDragging : 0, r.dragging ? 0 : ZPlayer::kStateDragging);
    player->BeginChoose(operation);
    player->m_eCurrentType = r.type;
    player->m_pPlaceItem = r.placeItem;
    player->m_pPlaceTarget = r.placeTarget;
    player->made.clear();
    ScopedLogCapture log;
    EXPECT_EQ(player->PerformAction(), r.id != 0) << what;
    const RowsVelmor3::Made* made = player->LastGameAction();
    if (r.id == 0) {
      EXPECT_EQ(made, nullptr) << what;
      EXPECT_TRUE(log.Contains(r.logged)) << what;
      continue;
    }
    ASSERT_NE(made, nullptr) << what;
    EXPECT_EQ(made->id, r.id) << what;
    EXPECT_EQ(player->m_pPlaceItem, 0u) << what;
    EXPECT_EQ(player->m_pPlaceTarget, 0u) << what;
    if (r.id == 0x10000005) continue;  // the lock pick is given its door once it is made
    EXPECT_EQ(made->start.geoms[0], r.first) << what;
    const bool placing = r.id == 0x1000001E || r.id == 0x10000020;
    EXPECT_EQ(placing ? made->start.item : made->start.geoms[1], r.second) << what;
    if (r.kind >= 0) {
      EXPECT_EQ(made->start.kind, r.kind) << what;
    }
    if (r.value != 0.0f) {
      EXPECT_EQ(made->start.values[0], r.value) << what;
    }
  }

  // The character in front gone between the choice and the deed: neither push nor shield.
  player->m_rDraggedBody = 0;
  player->ChangeStateFlags(0, ZPlayer::kStateDragging);
  for (std::int32_t type : {at::kPushPerson, at::kHumanShield}) {
    player->m_rActorInFront = 0;
    player->BeginChoose(operation);
    player->m_eCurrentType = type;
    player->made.clear();
    ScopedLogCapture log;
    EXPECT_FALSE(player->PerformAction()) << type;
    EXPECT_EQ(player->LastGameAction(), nullptr) << type;
    EXPECT_TRUE(log.Contains("the character in front of the player is gone")) << type;
  }
  // A target gone: the doors, switches and boxes ask for nothing.
  player->BeginChoose(operation);
  ZGEOM::DeleteGeom(thing);
  for (std::int32_t type : {at::kUnLockDoor, at::kPickLock, at::kDragBody, at::kClimbHatch, at::kUseSwitch,
                            at::kBreakUtilBox}) {
    player->m_eCurrentType = type;
    player->made.clear();
    ScopedLogCapture log;
    EXPECT_FALSE(player->PerformAction()) << type;
    EXPECT_EQ(player->LastGameAction(), nullptr) << type;
    EXPECT_TRUE(log.Contains("is gone")) << type;
  }
}

// Ammunition offered on the ground is taken at once, into his inventory, whatever else the
// choice makes of the offer; an ordinary item waits for the player.
TEST_F(ActionControlTest, AmmunitionOnTheGroundIsTakenAtOnce) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZItem* clip = ItemOfTemplate(ZItemTemplateAmmo::kClassConstant, "GroundClipT");
  ZItem* wrench = ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, "GroundWrenchT");
  ASSERT_TRUE(clip && clip->IsKindOf<ZItemAmmo>() && wrench);
  ZAction* takeClip = SetupGeomAction(clip, "Take", nullptr, AT_PICKUP, 0, 0, 0, 0);
  ZAction* takeWrench = SetupGeomAction(wrench, "Take", nullptr, AT_PICKUP, 0, 0, 0, 0);
  ASSERT_TRUE(takeClip && takeWrench);
  ASSERT_EQ(clip->GetHolderRef(), 0u);

  player->BeginChoose(takeWrench);
  EXPECT_EQ(wrench->GetHolderRef(), 0u);
  player->BeginChoose(takeClip);
  EXPECT_TRUE(player->ContainsItem(Ref(clip))) << "carried, not merely held: its rounds are his";
  EXPECT_EQ(clip->GetHolderRef(), Ref(player));
}

}  // namespace
}  // namespace vq::test
