// The player character: his action factory and the requests that start actions. Item actions
// come with the player's own animations (a missing one is reported and the action does its
// work without it); the game's actions are made by id from the table below.
#include <cstdint>
#include <string>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/eventsbase/actions/ZAction.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionChamberItem.h"
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorActionChangeClothes.h"
#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorActionChargeHit.h"
#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorActionCloseCombatDisarmTarget.h"
#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorActionCloseCombatStunTarget.h"
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorActionDieIngame.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionClimbHatch.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionBalconyJump.h"
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorActionDropDeadBody.h"
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorActionHumanShield.h"
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorActionHumanShieldRelease.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionKnockOnDoor.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionPickLock.h"
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionPlaceBomb.h"
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionPlaceItemToPos.h"
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorActionPackUnpackRifle.h"
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorActionPackUnpackSuitcase.h"
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionPlayAnim.h"
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorActionSuitcase.h"
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorCarryBox.h"
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorCarryBurgers.h"
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorCarrySuitcase.h"
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorDropWeight.h"
#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorActionPushActor.h"
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorActionStartDragBody.h"
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionThrowItem.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionUseKeyCard.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionUseSwitch.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorBreakUtilBox.h"
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorBureauAgentActions.h"
#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorStartStrangleInElev.h"
#include "velmor3/characters/zvelmor3actions/items/ZVelmorItemActions.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionPourFluidOverDevice.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionStealTape.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorOpenGas.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorUseComputer.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorPhoning.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorUsePhone.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorUnlockDoor.h"
#include "velmor3/characters/zvelmor3actions/items/ZWQ3PlaceAction.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq {

namespace velmor3actions {

// Item type of the custom pistol, whose left-hand reload and put-away differ.
constexpr std::int32_t kItemTypeCustomPistol = 2;
// Item types of the cases: rifle cases always count, briefcases and suitcases unless only
// rifle cases are asked for.
constexpr std::int32_t kRifleCaseTypes[] = {96, 114, 195};
constexpr std::int32_t kOtherCaseTypes[] = {61, 92, 105, 106, 107, 108, 274, 292};

// The game's actions by id. An entry without a maker names an action this build cannot make;
// the ids the factory never makes (the actions the player constructs himself) are not listed.
struct GameAction {
  // Ids in the table are unique, which matters because FindGameAction returns the first match and
  // a second row with the same id would never be reached.
  std::int32_t id;
  const char* className;
  // The maker receives the id as well as the player, so one function can serve several rows:
  // MakeChargeHitAction gets 0x10000010 from the knife row and 0x10000011 from the hedge cutter
  // row. A null maker is allowed, and CreateAction tests for it before calling.
  ZLnkAction* (*make)(ZVelmor3& player, std::int32_t id);
};

constexpr GameAction kGameActions[] = {
    {0x10000001, "ZVelmorActionChangeClothesFromBundle", &MakeChangeClothesFromBundleAction},
    {0x10000002, "ZVelmorActionChangeClothesFromBody", &MakeChangeClothesFromBodyAction},
    {0x10000003, "ZVelmorActionPushActor", &MakePushActorAction},
    {0x10000004, "ZVelmorActionThrowItem", &MakeThrowItemAction},
    {0x10000005, "ZVelmorActionPickLock", &MakePickLockAction},
    {0x10000009, "ZVelmorActionDropDeadBody", &MakeDropDeadBodyAction},
    {0x1000000A, "ZVelmorActionHumanShield", &MakeHumanShieldAction},
    {0x1000000D, "ZVelmorActionHideWeapon", nullptr},
    {0x1000000F, "ZVelmorActionUseKeyCard", &MakeUseKeyCardAction},
    {0x10000010, "ZVelmorActionChargeHitKnife", &MakeChargeHitAction},
    {0x10000011, "ZVelmorActionChargeHitHedgeCutter", &MakeChargeHitAction},
    {0x10000012, "ZVelmorActionHumanShieldRelease", &MakeHumanShieldReleaseAction},
    {0x10000014, "ZVelmorActionClimbHatch", &MakeClimbHatchAction},
    {0x10000015, "ZVelmorActionChargeHitPickAxe", &MakeChargeHitAction},
    {0x10000016, "ZVelmorActionChargeHitFireExtinguisher", &MakeChargeHitAction},
    {0x10000017, "ZVelmorActionChargeHitBaseballBat", &MakeChargeHitAction},
    {0x10000018, "ZVelmorActionChargeHitPitchfork", &MakeChargeHitAction},
    {0x1000001A, "ZVelmorActionPackUnpackSuitcase", &MakePackUnpackSuitcaseAction},
    {0x1000001B, "ZVelmorActionBalconyJump", &MakeBalconyJumpAction},
    {0x1000001C, "ZVelmorActionPlaceBomb", &MakePlaceBombAction},
    {0x1000001D, "ZVelmorSedateBureauAgent", &MakeSedateBureauAgentAction},
    {0x1000001E, "ZWQ3PlaceAction", &MakePlaceAction},
    {0x1000001F, "ZWQ3PlaceAction", &MakePlaceAction},
    {0x10000020, "ZWQ3RetrieveAction", &MakePlaceAction},
    {0x10000021, "ZWQ3RetrieveAction", &MakePlaceAction},
    {0x10000022, "ZVelmorPutDownSuitcase", &MakePutDownSuitcaseAction},
    {0x10000023, "ZVelmorReviveBureauAgent", &MakeReviveBureauAgentAction},
    {0x10000024, "ZVelmorActionUseSwitch", &MakeUseSwitchAction},
    {0x10000025, "ZVelmorDropWeight", &MakeDropWeightAction},
    {0x10000026, "ZVelmorActionPlaceItemToPos", &MakePlaceItemToPosAction},
    {0x10000027, "ZVelmorBreakUtilBox", &MakeBreakUtilBoxAction},
    {0x10000029, "ZVelmorActionChargeHitHammer", &MakeChargeHitAction},
    {0x1000002A, "ZVelmorUnlockDoor", &MakeUnlockDoorAction},
    {0x1000002B, "ZVelmorActionChargeHitStungun", &MakeChargeHitAction},
    {0x1000002E, "ZVelmorActionPourFluidOverDevice", &MakePourFluidAction},
    {0x1000002F, "ZVelmorActionChargeHitScrewdriver", &MakeChargeHitAction},
    {0x10000030, "ZVelmorActionCloseCombatStunTarget", &MakeCloseCombatStunTargetAction},
    {0x10000031, "ZVelmorActionCloseCombatDisarmTarget", &MakeCloseCombatDisarmTargetAction},
    {0x10000032, "ZVelmorStartStrangleInElev", &MakeStartStrangleInElevAction},
    {0x10000033, "ZVelmorActionStartDragBody", &MakeStartDragBodyAction},
    {0x10000034, "ZVelmorUsePhone", &MakeUsePhoneAction},
    {0x10000035, "ZVelmorOpenGas", &MakeOpenGasAction},
    {0x10000036, "ZVelmorUseComputer", &MakeUseComputerAction},
    {0x10000037, "ZVelmorActionDestroyDualWeapons", nullptr},
    {0x10000038, "ZVelmorPickupSuitcase", &MakePickupSuitcaseAction},
    {0x10000039, "ZVelmorPhoning", &MakePhoningAction},
    {0x1000003A, "ZVelmorPickupBox", &MakePickupBoxAction},
    {0x1000003B, "ZVelmorPutDownBox", &MakePutDownBoxAction},
    {0x1000003C, "ZVelmorBoxFromElevator", &MakeBoxFromElevatorAction},
    {0x1000003D, "ZVelmorBoxToElevator", &MakeBoxToElevatorAction},
    {0x1000003E, "ZVelmorActionDieIngame", &MakeDieIngameAction},
    {0x1000003F, "ZVelmorActionStealTape", &MakeStealTapeAction},
    {0x10000040, "ZVelmorActionChargeHitShovel", &MakeChargeHitAction},
    {0x10000041, "ZVelmorPickupBurgers", &MakePickupBurgersAction},
    {0x10000042, "ZVelmorPutDownBurgers", &MakePutDownBurgersAction},
    {0x10000043, "ZVelmorActionKnockOnDoor", &MakeKnockOnDoorAction},
    {0x10000044, "ZVelmorActionPackUnpackRifle", &MakePackUnpackRifleAction},
    {0x10000045, "ZVelmorActionChargeHitCaneSword", &MakeChargeHitAction},
    {0x10000046, "ZVelmorActionPoisonBottle", &MakePourFluidAction},
};

// Ids of actions the player constructs himself (strangling and syringes, the suitcase) or that
// no longer exist: the factory makes nothing for them, quietly.
constexpr std::int32_t kNotFromTheFactory[] = {0x10000007, 0x1000000C, 0x1000000E};

// Scans the table from the top. Null means the id has no row at all, which CreateAction treats
// differently from a row whose maker is null: the first goes on to the engine's factory, the
// second is reported and stops there.
const GameAction* FindGameAction(std::int32_t id) {
  for (const GameAction& entry : kGameActions)
    if (entry.id == id) return &entry;
  return nullptr;
}

// Reads the type from either of the two game item classes, testing the kind before each
// static_cast so the cast is valid. An empty hand or an item of any other class gives 0, which
// cannot equal kItemTypeCustomPistol (2), so callers may compare without a null check of their
// own.
std::int32_t GameItemType(const ZItem* item) {
  if (!item) return 0;
  if (item->IsKindOf<ZWQ3Item>()) return static_cast<const ZWQ3Item*>(item)->GetItemType();
  if (item->IsKindOf<ZWQ3ItemWeapon>()) return static_cast<const ZWQ3ItemWeapon*>(item)->GetItemType();
  return 0;
}

// StartCutSequenceFrom sends this message to an operation's owner, and only while its id is not
// zero.
ZMessageId CutSequence_StartScene("CutSequence_StartScene");

// Action ids of the starters below.
constexpr std::int32_t kActHideWeapon = 0x1000000D;
// These ids must stay equal to the ones in kGameActions. If one changed here alone, FindGameAction
// would miss it and CreateAction would pass the request to the engine's factory instead of the
// intended maker.
constexpr std::int32_t kActHumanShieldRelease = 0x10000012;
constexpr std::int32_t kActStrangleInElevator = 0x10000032;
constexpr std::int32_t kActBoxToElevator = 0x1000003D;
constexpr std::int32_t kActBoxFromElevator = 0x1000003C;
constexpr std::int32_t kActPickupSuitcase = 0x10000038;
constexpr std::int32_t kActPutDownSuitcase = 0x10000022;
constexpr std::int32_t kActPickupBox = 0x1000003A;
constexpr std::int32_t kActPutDownBox = 0x1000003B;
constexpr std::int32_t kActPickupBurgers = 0x10000041;
constexpr std::int32_t kActPutDownBurgers = 0x10000042;
constexpr std::int32_t kActDropWeight = 0x10000025;
// A box standing more than this above his feet is lifted with the high animation.
constexpr float kHighBoxRise = 50.0f;
// StartSuitcaseAction needs this animation: without it nothing is picked up and no action starts.
constexpr const char* kSuitcaseAnimation = "/Weapon/Retrieve_SniperRifle";

}  // namespace velmor3actions

using namespace velmor3actions;

// Compares the item's type with the two lists of case types. Type 114 counts whatever the flag
// says, type 61 only when rifleCasesOnly is false, and a null item never counts.
bool ZVelmor3::IsSuitcase(const ZItem* item, bool rifleCasesOnly) {
  // Cases are containers: their type is asked of any game item class.
  const std::int32_t type = item ? HandItemType(item) : 0;
  // Zero stands for no item or no type, so it leaves before either list is searched.
  if (type == 0) return false;
  for (std::int32_t t : kRifleCaseTypes)
    if (t == type) return true;
  // The rifle cases have been checked by now, so a caller asking only for those gets its answer
  // before the other list is looked at.
  if (rifleCasesOnly) return false;
  for (std::int32_t t : kOtherCaseTypes)
    if (t == type) return true;
  return false;
}

// Only the left hand is examined; a case held in the right hand does not count. CreateAction
// relies on this to choose the suitcase variants of the right hand's put-away and draw animations.
bool ZVelmor3::IsCarryingSuitcase(bool rifleCasesOnly) { return IsSuitcase(GetLeftHandItem(), rifleCasesOnly); }

// Builds the action for an id but does not start it; the caller passes the result to StartAction.
// The item actions are built in the switch, other ids are looked up in kGameActions, and ids found
// in neither go to ZPlayer. Null means nothing can be started, so every caller has to check for
// it.
ZLnkAction* ZVelmor3::CreateAction(std::int32_t actionId) {
  // A named animation of the player's set; a set that lacks it is reported and the action
  // does its work without it.
  auto anim = [this, actionId](const char* name) -> const Animation::Header* {
    const Animation::Header* header = GetAnimationByName(name);
    // The null header is still returned after the report, so the item actions are constructed with
    // a null animation and must cope with it.
    if (!header) Log("Player: the animation \"%s\" of action %d is missing from his set", name, int(actionId));
    return header;
  };
  const SharedAnimIds& shared = GetSharedAnimationIds();
  // A negative slot id means no animation is assigned. It becomes null without a log line, unlike
  // a name that the lambda above fails to find.
  auto sharedAnim = [this](ZAnimSlotId id) { return id < 0 ? nullptr : ZLNKOBJ::GetAnimation(id); };

  ZLnkAction* action = nullptr;
  // Separates the two ways of leaving the switch with a null action: an id nobody here knows, or a
  // known action that could not be created. Each has its own handling and message below.
  bool known = true;
  switch (actionId) {
    case kActPickupLeft:
      action = new ZVelmorActionPickupItem(actionId, this, &m_LeftHand, anim("/PickPut/Left"));
      break;
    case kActPickupRight:
      action = new ZVelmorActionPickupItem(actionId, this, &m_RightHand, anim("/PickPut/Right"));
      break;
    case kActPutLeft: {
      // The flag is set while the action is being created, not when it starts, so asking the
      // factory for this id changes the player's state even if the action is never started.
      if (GameItemType(GetLeftHandItem()) == kItemTypeCustomPistol) m_bDualWieldPaused = 1;
      const Animation::Header* a = anim("/Weapon/PullGun_Right");
      // The same header is passed for both animation parameters, so this hand does not distinguish
      // an item from a weapon. The right hand without a case passes two different ones.
      action = new ZVelmorActionPutItem(actionId, this, &m_LeftHand, a, a, true);
      break;
    }
    case kActPutRight:
      // With a case in the left hand one suitcase animation fills both parameters. Otherwise the
      // shared set supplies separate animations for putting away an item and a weapon.
      if (IsCarryingSuitcase(false)) {
        const Animation::Header* a = anim("/Weapon/PutGun_Right_Suitcase");
        action = new ZVelmorActionPutItem(actionId, this, &m_RightHand, a, a, true);
      } else {
        action = new ZVelmorActionPutItem(actionId, this, &m_RightHand, sharedAnim(shared.putItemRight),
                                          sharedAnim(shared.putWeaponRight), true);
      }
      break;
    case kActGetLeft: {
      const Animation::Header* a = anim("/Weapon/PullGun_Right");
      action = new ZVelmorActionGetItem(actionId, this, &m_LeftHand, a, a, true);
      break;
    }
    case kActGetRight: {
      // Read once because it decides two things: which draw animation is looked up, and the last
      // argument, which is true only when no case is carried.
      const bool suitcase = IsCarryingSuitcase(false);
      const Animation::Header* a = anim(suitcase ? "/Weapon/PullGun_Right_Suitcase" : "/Weapon/PullGun_Right");
      action = new ZVelmorActionGetItem(actionId, this, &m_RightHand, a, a, !suitcase);
      break;
    }
    case kActDropLeft:
      action = new ZVelmorActionDropItem(actionId, this, &m_LeftHand, sharedAnim(shared.dropLeft));
      break;
    case kActDropRight:
      action = new ZVelmorActionDropItem(actionId, this, &m_RightHand, sharedAnim(shared.dropRight));
      break;
    case kActSwap: {
      // The shift animation only moves an item from the left hand into an empty right one.
      const bool shift = GetLeftHandItem() != nullptr && GetRightHandItem() == nullptr;
      // With both hands full, or the left one empty, the swap gets a null animation on purpose.
      // The lookup is skipped then, so no missing animation is reported.
      action = new ZVelmorActionSwapItems(actionId, this, &m_RightHand, &m_LeftHand,
                                          shift ? anim("/Transitions/UB_Shift_L_to_R_Hand") : nullptr);
      break;
    }
    case kActReloadLeft:
      // The left hand uses the first reload animation and the right hand the second. The last
      // argument is true only for a custom pistol in the left hand; the right hand passes false
      // whatever it holds.
      action = new ZVelmorActionReloadItem(actionId, this, &m_LeftHand, GetReloadAnimation(),
                                           GameItemType(GetLeftHandItem()) == kItemTypeCustomPistol);
      break;
    case kActReloadRight:
      action = new ZVelmorActionReloadItem(actionId, this, &m_RightHand, GetSecondReloadAnimation(), false);
      break;
    case kActChamberRight:
      action = new ZVelmorActionChamberItem(actionId, this, &m_RightHand);
      break;
    case kActChamberLeft:
      action = new ZVelmorActionChamberItem(actionId, this, &m_LeftHand);
      break;
    default: {
      // This list is checked before the table and returns directly, so these ids neither reach the
      // engine's factory nor produce a log line.
      for (std::int32_t id : kNotFromTheFactory)
        if (id == actionId) return nullptr;
      const GameAction* entry = FindGameAction(actionId);
      if (!entry) {
        // The break leaves the switch, not a loop, and control goes on to the engine's factory
        // below.
        known = false;
        break;
      }
      if (!entry->make) {
        Log("Player: action 0x%08X (%s) cannot be made in this build; nothing starts", unsigned(actionId),
            entry->className);
        // Returning here keeps a row without a maker from falling through to the message about a
        // full pool, which would give the wrong reason.
        return nullptr;
      }
      action = entry->make(*this, actionId);
      break;
    }
  }
  // Reached only for ids missing from the switch, the quiet list and the table.
  if (!known) {
    // The engine's factory knows the rest, which is nothing beyond the item actions.
    action = ZPlayer::CreateAction(actionId);
    if (!action) Log("Player: no such action %d (0x%08X); nothing starts", int(actionId), unsigned(actionId));
    // Returns at once, so an unknown id is reported as unknown and not a second time as a full
    // pool.
    return action;
  }
  // A null from new and a null from a table maker both end here and get the same message.
  if (!action) Log("Player: the action pool is full; action 0x%08X does not start", unsigned(actionId));
  return action;
}

// Adds nothing to the engine's handling; the request goes straight to ZPlayer.
bool ZVelmor3::DoItemAction(std::int32_t actionType, ZGEOMREF item) { return ZPlayer::DoItemAction(actionType, item); }

// Asks the queue about one particular id, whereas PrepareActionStart asks for whichever action is
// current. Without a queue no action counts as active.
bool ZVelmor3::IsActionActive(std::int32_t actionId) const {
  return m_pActionQueue && m_pActionQueue->HasQueuedAction(actionId);
}

// The common gate of most starters. A nonzero result is the id of the action already running, and
// the caller must return it without starting anything; 0 means go ahead. The order matters: the
// state word is masked first, then the running action is checked, then a dragged body is released.
std::int32_t ZVelmor3::PrepareActionStart(bool keepDragBitOnly, bool refuseWhileRunning) {
  // The mask is applied before the running check, so a start that is refused has still cleared
  // every state flag except the drag bit.
  if (keepDragBitOnly) SetStateFlags(GetStateFlags() & kStateDragging);
  if (refuseWhileRunning) {
    const std::int32_t running = GetCurrentActionId();
    if (running != 0) return running;
  }
  // Done only after the refusal check, so a refused start leaves the dragged body in his hands.
  if (GetDraggedBody() != 0) EndDrag(nullptr);
  return 0;
}

// Starts at once without PrepareActionStart, so it neither refuses while another action runs nor
// ends a drag. It returns 0 whether or not the action started.
std::int32_t ZVelmor3::StartPlayAnimAction(const Animation::Header* anim, std::uint32_t value) {
  auto* action = new ZVelmorActionPlayAnim(this, anim, value);
  if (!action) {
    Log("Player: the action pool is full; the animation action does not start");
    return 0;
  }
  StartAction(action);
  return 0;
}

// The common end of the starters: the factory's action, started; nothing when it makes none.
static std::int32_t StartMadeAction(ZVelmor3& player, std::int32_t actionId) {
  // A null action has already been explained, or deliberately passed over, by CreateAction, so it
  // is skipped here without another message. The 0 returned does not tell the caller whether
  // anything started.
  if (ZLnkAction* action = player.CreateAction(actionId)) player.StartAction(action);
  return 0;
}

// Leaves the state flags alone, unlike the carry starters, but still refuses while another action
// runs.
std::int32_t ZVelmor3::StartHumanShieldRelease() {
  if (const std::int32_t running = PrepareActionStart(false, true)) return running;
  return StartMadeAction(*this, kActHumanShieldRelease);
}

// Unlike most starters it does not go through PrepareActionStart, so a running action does not
// make it refuse. Two steps follow each other: the case is requested into the right hand, then the
// suitcase action is started on the same reference.
std::int32_t ZVelmor3::StartSuitcaseAction(ZGEOM* suitcase) {
  if (!suitcase) return 0;
  // Looked up before the pickup is requested, so a missing animation leaves the case where it is.
  const Animation::Header* anim = FindStarterAnimation(kSuitcaseAnimation);
  if (!anim) {
    Log("Player: the animation \"%s\" is missing from his set; the suitcase is not put away", kSuitcaseAnimation);
    return 0;
  }
  const ZGEOMREF ref = GetRefFromGeom(suitcase);
  DoItemAction(kActPickupRight, ref);
  auto* action = new ZVelmorActionSuitcase(this, ref, anim, 1);
  if (!action) {
    Log("Player: the action pool is full; the suitcase action does not start");
    return 0;
  }
  StartAction(action);
  return 0;
}

std::int32_t ZVelmor3::StartHideWeapon(ZGEOM* container) {
  if (const std::int32_t running = PrepareActionStart(false, true)) return running;
  ZItem* right = GetRightHandItem();
  // The item in the right hand must be one of the two game item classes, the same two that
  // GameItemType reads; an item of another class is refused like an empty hand.
  if (!container || !right || !(right->IsKindOf<ZWQ3Item>() || right->IsKindOf<ZWQ3ItemWeapon>())) {
    Log("Player: nothing to hide, or nowhere to hide it; the hide-weapon action does not start");
    return 0;
  }
  return StartMadeAction(*this, kActHideWeapon);
}

// Fills an ActionStart itself instead of using StartCarryAction, because it needs two geoms: the
// victim in slot 0 and the elevator in slot 1. The order of the slots must be kept.
std::int32_t ZVelmor3::StartStrangleInElevator(ZGEOMREF victim, ZGEOMREF elevator) {
  if (const std::int32_t running = PrepareActionStart(true, true)) return running;
  ActionStart start;
  start.id = kActStrangleInElevator;
  start.anims[0] = FindStarterAnimation(ZVelmorStartStrangleInElev::kAnimation);
  start.geoms[0] = victim;
  start.geoms[1] = elevator;
  StartGameAction(start);
  return 0;
}

// The carry and agent starters: each keeps only the drag bit of the state word and refuses
// while an action runs (the weight drop does not ask).
static std::int32_t StartCarryAction(ZVelmor3& player, std::int32_t id, const char* anim, ZGEOMREF item,
                                     ZGEOMREF geom, bool refuseWhileRunning = true) {
  // The state word is masked even for a caller that passes false for refuseWhileRunning; that flag
  // only turns off the check for a running action.
  if (const std::int32_t running = player.PrepareActionStart(true, refuseWhileRunning)) return running;
  ZVelmor3::ActionStart start;
  start.id = id;
  // A null name means the action is started without an animation, as the suitcase and box
  // put-downs do, and no lookup is made.
  start.anims[0] = anim ? player.FindStarterAnimation(anim) : nullptr;
  start.item = item;
  start.geoms[0] = geom;
  player.StartGameAction(start);
  return 0;
}

// The agent's actions: the factory's action with the animation, the agent and the syringe.
void ZVelmor3::StartSedateAgent(ZGEOM* agent, ZItem* syringe) {
  StartCarryAction(*this, ZVelmorSedateBureauAgent::kActionId, "/_Special/WqKillAgent", GetRefFromGeom(syringe),
                   GetRefFromGeom(agent));
}

// Returns the id of a running action when refused, which the sedating counterpart above discards
// because it returns nothing.
std::int32_t ZVelmor3::StartReviveAgent(ZGEOM* agent, ZItem* syringe) {
  return StartCarryAction(*this, ZVelmorReviveBureauAgent::kActionId, "/_Special/Bureau_WakeUp",
                          GetRefFromGeom(syringe), GetRefFromGeom(agent));
}

// There is no item reference to pass, so the item is 0 and the elevator goes into geom slot 0.
// Taking a box out of the elevator passes both.
std::int32_t ZVelmor3::StartBoxToElevator(ZGEOMREF elevator) {
  return StartCarryAction(*this, kActBoxToElevator, "/_Special/Crate_To_Elevator", 0, elevator);
}

std::int32_t ZVelmor3::StartBoxFromElevator(ZItem* box, ZGEOMREF elevator) {
  return StartCarryAction(*this, kActBoxFromElevator, "/_Special/Crate_From_Elevator", GetRefFromGeom(box), elevator);
}

// Written out instead of using StartCarryAction because it supplies two animations, the ground one
// in slot 0 and the one from the right in slot 1. The starter does not choose between them.
std::int32_t ZVelmor3::StartPickupSuitcase(ZItem* suitcase) {
  if (const std::int32_t running = PrepareActionStart(true, true)) return running;
  ActionStart start;
  start.id = kActPickupSuitcase;
  start.anims[0] = FindStarterAnimation("/PickPut/PickUp_Suitcase_Ground");
  start.anims[1] = FindStarterAnimation("/PickPut/PickUp_Suitcase_From_Right");
  start.item = GetRefFromGeom(suitcase);
  StartGameAction(start);
  return 0;
}

std::int32_t ZVelmor3::StartPutDownSuitcase() { return StartCarryAction(*this, kActPutDownSuitcase, nullptr, 0, 0); }

// Chooses the lift animation from the height of the box above the player's own position. With his
// feet at y 100, a box at 160 is 60 higher and takes the high animation; one at 150 is exactly 50
// higher and takes the normal one.
std::int32_t ZVelmor3::StartPickupBox(ZItem* box) {
  // Both positions start at zero so the height comparison never reads unset values, even when
  // there is no box to ask.
  ZVec3 feet{0.0f, 0.0f, 0.0f}, at{0.0f, 0.0f, 0.0f};
  GetWorldPosition(feet);
  if (box) box->GetWorldPosition(at);
  // The box is tested first, so without one the normal animation is chosen. A box below his feet
  // gives a negative difference and is also lifted normally.
  const bool high = box && at.y - feet.y > kHighBoxRise;
  return StartCarryAction(*this, kActPickupBox, high ? "/PickPut/PickUp_Box_75" : "/PickPut/PickUp_Box",
                          GetRefFromGeom(box), 0);
}

std::int32_t ZVelmor3::StartPutDownBox() { return StartCarryAction(*this, kActPutDownBox, nullptr, 0, 0); }

std::int32_t ZVelmor3::StartPickupBurgers(ZItem* plate) {
  return StartCarryAction(*this, kActPickupBurgers, "/_Special/Burger_Plate_Up", GetRefFromGeom(plate), 0);
}

// The target goes into the geom slot and the item stays 0, the reverse of picking the plate up,
// where the plate is the item and there is no geom.
std::int32_t ZVelmor3::StartPutDownBurgers(ZGEOM* target) {
  return StartCarryAction(*this, kActPutDownBurgers, "/_Special/Burger_Plade_Down", 0, GetRefFromGeom(target));
}

// The false lets the weight drop start while another action is running. The state flags are still
// reduced to the drag bit and a dragged body is still released.
std::int32_t ZVelmor3::StartDropWeight(ZGEOM* weight, ZItem* item) {
  return StartCarryAction(*this, kActDropWeight, "/_Special/Drop_Weight", GetRefFromGeom(item), GetRefFromGeom(weight),
                          false);
}

// The result reads differently from the other starters: 1 means the message was sent and 0 that
// nothing happened. No player action is created; the owner of the operation is only told to start
// the scene.
std::int32_t ZVelmor3::StartCutSequenceFrom(ZAction* operation) {
  ZGEOM* owner = operation ? operation->GetOwnerGeom() : nullptr;
  // Covers a null operation, an operation without an owner and a message without an id, so nothing
  // is sent in any of these cases.
  if (!owner || !CutSequence_StartScene.Id()) return 0;
  SendMessageTo(owner, CutSequence_StartScene.Id(), 0);
  return 1;
}

}  // namespace vq
