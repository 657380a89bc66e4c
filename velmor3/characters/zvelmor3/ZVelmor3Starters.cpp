// The entry points through which the level, the mission controller and the player's own
// controls start his actions. Each frees the hands its action needs, then hands what the
// action is to do (ActionStart: animations, targets, values) to the action factory, which
// builds the action from it. A starter that may not interrupt answers the id of the action
// that runs and does nothing else; otherwise it answers 0 (the action queue shows what was
// started). "Reset state" keeps only the dragging bit of the state word and lets a dragged
// body go.
#include <cstdint>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/actions/ZAction.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionClimbHatch.h"
#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorActionStrangulate.h"
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionSyringe.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementIds.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace velmor3starters {

// These ids go into ActionStart::id, and CreateAction picks the action to build from that number
// alone. An id the factory answers with null makes StartGameAction fail.
constexpr std::int32_t kActChangeClothesFromBundle = 0x10000001;
constexpr std::int32_t kActChangeClothesFromBody = 0x10000002;
constexpr std::int32_t kActPushActor = 0x10000003;
constexpr std::int32_t kActThrowItem = 0x10000004;
// Right-hand weapons wound up like a knife for a throw.
constexpr std::int32_t kKnifeLikeTypes[] = {40, 41, 42, 60, 188, 200};
constexpr std::int32_t kActDisposeBody = 0x10000009;
constexpr std::int32_t kActHumanShield = 0x1000000A;
constexpr std::int32_t kActUseKeyCard = 0x1000000F;
constexpr std::int32_t kActPackUnpackSuitcase = 0x1000001A;
constexpr std::int32_t kActPlaceBomb = 0x1000001C;
constexpr std::int32_t kActPlaceRight = 0x1000001E;
constexpr std::int32_t kActPlaceLeft = 0x1000001F;
constexpr std::int32_t kActRetrieveRight = 0x10000020;
constexpr std::int32_t kActRetrieveLeft = 0x10000021;
constexpr std::int32_t kActUseSwitch = 0x10000024;
constexpr std::int32_t kActPlaceItemToPos = 0x10000026;
constexpr std::int32_t kActBreakUtilBox = 0x10000027;
constexpr std::int32_t kActUnlockDoor = 0x1000002A;
constexpr std::int32_t kActPourFluid = 0x1000002E;
constexpr std::int32_t kActStun = 0x10000030;
constexpr std::int32_t kActDisarm = 0x10000031;
constexpr std::int32_t kActDragBody = 0x10000033;
constexpr std::int32_t kActOpenGas = 0x10000035;
constexpr std::int32_t kActUseComputer = 0x10000036;
constexpr std::int32_t kActStealTape = 0x1000003F;
constexpr std::int32_t kActPhoning = 0x10000039;
constexpr std::int32_t kActPackUnpackRifle = 0x10000044;
constexpr std::int32_t kActPoisonBottle = 0x10000046;
constexpr std::int32_t kActBalconyJump = 0x1000001B;
constexpr std::int32_t kActClimbHatch = 0x10000014;
// Actions the player builds himself (StartSuitcaseAction) rather than the factory.
constexpr std::int32_t kBuiltByThePlayer[] = {0x1000000C};

// Item types as HandItemType reports them. The starters compare against them to decide which items
// need special handling when a hand is freed or an action is picked.
constexpr std::int32_t kTypeRemoteBomb = 8;
constexpr std::int32_t kTypeSniperRifle = 4;
constexpr std::int32_t kTypePistolPickup = 3;
constexpr std::int32_t kTypeCustomPistol = 2;
constexpr std::int32_t kTypeFibreWire = 38;
constexpr std::int32_t kTypeAphrodisiac = 115;

}  // namespace velmor3starters


// Keeps only the dragging bit of the state word; a dragged body is let go.
static void ResetStarterState(ZVelmor3& player) {
  // The mask leaves the dragging bit in place, so the test on the next line still sees whether a
  // body was being dragged. Clearing the whole word here would leave the body undropped.
  player.SetStateFlags(player.GetStateFlags() & ZPlayer::kStateDragging);
  if (player.GetStateFlags() & ZPlayer::kStateDragging) player.DropItem(nullptr);
}

// The hand's item stored at once without its animation (a template that keeps it out of the
// inventory lets it be stored this way too).
static void StoreLeftNow(ZVelmor3& player) {
  if (ZItem* left = player.GetLeftHandItem()) player.StoreSecondHandItem(left);
}

// Common last step of the starters that go through the factory. It answers true once an action was
// built and passed to StartAction; callers that queue a follow-up, such as taking an item back
// into the hand, depend on that answer.
bool ZVelmor3::StartGameAction(const ActionStart& start) {
  // CreateAction receives just the id, so the animations, targets and values must already be in
  // m_ActionStart when it is called. Each call overwrites what the previous start left there.
  m_ActionStart = start;
  ZLnkAction* action = CreateAction(start.id);
  if (!action) {
    // The loop only chooses whether to log: an id from the list gets a message that explains the
    // refusal, any other id fails silently. Both end in false.
    for (std::int32_t id : velmor3starters::kBuiltByThePlayer)
      if (id == start.id) Log("Player: action 0x%08X is made by its own starter, not the factory; nothing starts", unsigned(start.id));
    return false;
  }
  StartAction(action);
  return true;
}

// Looks in the player's animation set first and falls back to the lookup by name, so an entry in
// the set wins over a general animation of the same path. The answer can be null if the fallback
// finds nothing, and the starters store it as it comes.
const Animation::Header* ZVelmor3::FindStarterAnimation(const char* path) {
  if (const Animation::Header* member = GetSetAnimation(path)) return member;
  return GetAnimationByName(path);
}

// Answers a bool instead of an action id: a running action, a null operation or hands that cannot
// be emptied all give false. The owner of the operation goes into geoms[0] and its target, the
// outfit, into geoms[1].
bool ZVelmor3::StartChangeClothesFromBundle(ZAction* operation) {
  if (GetCurrentActionId() != 0 || !operation) return false;
  if (!PutAwayBoth()) return false;
  ActionStart start;
  start.id = velmor3starters::kActChangeClothesFromBundle;
  start.anims[0] = FindStarterAnimation("/Movement/Ambient/ChangeClothes");
  start.geoms[0] = GetRefFromGeom(operation->GetOwnerGeom());
  start.geoms[1] = operation->m_rTarget;
  const bool started = StartGameAction(start);
  if (ZWQ3LevelControl* level = CurrentLevelControl()) level->OnClothesChanged(operation->m_rTarget);
  return started;
}

// Same sequence and slot layout as the bundle starter, with the body in geoms[0] and the outfit in
// geoms[1]. Here the caller passes the outfit as a reference instead of it being read from an
// operation.
bool ZVelmor3::StartChangeClothesFromBody(ZGEOMREF outfit, ZGEOM* actor) {
  if (GetCurrentActionId() != 0 || !actor) return false;
  if (!PutAwayBoth()) return false;
  ActionStart start;
  start.id = velmor3starters::kActChangeClothesFromBody;
  start.anims[0] = FindStarterAnimation("/Movement/Ambient/ChangeClothes");
  start.geoms[0] = GetRefFromGeom(actor);
  start.geoms[1] = outfit;
  const bool started = StartGameAction(start);
  if (ZWQ3LevelControl* level = CurrentLevelControl()) level->OnClothesChanged(outfit);
  return started;
}

// The parameter value is the reference of the key card, carried as a plain integer: it is compared
// with the right-hand item and then handed on in start.kind.
std::int32_t ZVelmor3::StartUseKeyCard(ZGEOM* reader, std::int32_t value, bool flag) {
  // A nonzero answer means the player was busy and nothing was changed. Zero does not prove a
  // start, since bad input answers zero as well.
  if (const std::int32_t running = GetCurrentActionId()) return running;
  if (!reader) return 0;
  // Cleared first so that a swap noted by an earlier start cannot carry over; it is set again
  // below only if this start really causes one.
  m_bSwapPending = false;
  ResetStarterState(*this);
  // The card itself stays in the hand: the swipe then skips taking it out.
  ZItem* right = GetRightHandItem();
  if (!right || GetRefFromGeom(right) != ZGEOMREF(value)) PutAwayRight(true);
  // Must come after PutAwayRight, because that call may be what sets the swap going. The flag is
  // raised when a weapon is still in the right hand while the swap is active.
  if (GetRightHandWeapon() && IsActionActive(kActSwap)) m_bSwapPending = true;
  ActionStart start;
  start.id = velmor3starters::kActUseKeyCard;
  start.anims[0] = FindStarterAnimation("/Hero_Generic/Swipe_KeyCard");
  start.flag = flag;
  start.geoms[0] = GetRefFromGeom(reader);
  start.kind = value;
  StartGameAction(start);
  return 0;
}

std::int32_t ZVelmor3::StartDisposeBody(std::int32_t variant, ZGEOMREF body, ZGEOM* container) {
  if (const std::int32_t running = GetCurrentActionId()) return running;
  // The range guards the table lookup further down: variant 2 reads entry 0 and variant 7 reads
  // entry 5, the last one. A new variant needs both a new table entry and a wider range here.
  if (variant < 2 || variant > 7) {
    Log("Player: a body is disposed of in variant %d, which does not exist; nothing starts", int(variant));
    return 0;
  }
  // The body arrives as a reference, so it may no longer resolve to an object. This is checked
  // before the hands are touched, so a refused start leaves them as they were.
  if (!GetGeomFromRef(body)) {
    Log("Player: the body to dispose of is gone; nothing starts");
    return 0;
  }
  ZItem* right = GetRightHandItem();
  // A two-handed weapon or a usable item in the right hand is stored; anything else stays there
  // during the disposal.
  if ((GetRightHandWeapon() && IsTwoHanded(right)) || (right && IsUsableHandItem(right))) StoreRightNow(false);
  static const char* const kAnims[] = {"/Throw_Body/Throw_Dumpster", "/Throw_Body/Throw_Dumpster",
                                       "/Throw_Body/Throw_Dumpster", "/Carry/Dispose",
                                       "/Throw_Body/Throw_Dumpster", "/Throw_Body/Throw_75cm"};
  ActionStart start;
  start.id = velmor3starters::kActDisposeBody;
  start.geoms[0] = body;
  start.kind = variant;
  start.geoms[1] = GetRefFromGeom(container);
  // For example, variant 5 gives index 3, "/Carry/Dispose", and variant 7 gives index 5,
  // "/Throw_Body/Throw_75cm", which is the one StartHideBodyOnTable asks for.
  start.anims[0] = FindStarterAnimation(kAnims[variant - 2]);
  StartGameAction(start);
  return 0;
}

// Unlike most starters this one does not test for a running action, so the drag is handed to
// StartAction even while another action is going on. Just the left hand is freed.
std::int32_t ZVelmor3::StartDragBody(ZGEOM* body) {
  if (!body) return 0;
  if (GetLeftHandItem()) PutAwayLeft(true, false);
  ActionStart start;
  start.id = velmor3starters::kActDragBody;
  start.anims[0] = FindStarterAnimation("/Drag/PickUpBody");
  start.geoms[0] = GetRefFromGeom(body);
  StartGameAction(start);
  return 0;
}

std::int32_t ZVelmor3::StartOpenGas(std::int32_t messageId, ZGEOM* geom, ZGEOM* second, float first, float last) {
  // Both checks come before PutAwayRight, so an incomplete call does not cost the player what he
  // holds.
  if (messageId == 0 || !geom) {
    Log("Player: the gas valve is opened without a message or valve; nothing starts");
    return 0;
  }
  PutAwayRight(false);
  ActionStart start;
  start.id = velmor3starters::kActOpenGas;
  start.geoms[0] = GetRefFromGeom(geom);
  start.kind = messageId;
  start.geoms[1] = GetRefFromGeom(second);
  start.anims[0] = FindStarterAnimation("/_Special/Open_Gas");
  start.values[0] = first;
  start.values[1] = last;
  StartGameAction(start);
  return 0;
}

std::int32_t ZVelmor3::StartUseComputer(ZGEOM* target, float value) {
  if (const std::int32_t running = GetCurrentActionId()) return running;
  if (!target) return 0;
  // The two results are kept in variables so that both hands are asked to empty. Joined directly
  // with a logical and, a refusal by the right hand would skip the left one.
  const bool right = PutAwayRight(false);
  const bool left = PutAwayLeft(false, false);
  // If either hand cannot be freed nothing starts, yet the answer is 0 as for a successful start.
  if (!right || !left) return 0;
  ActionStart start;
  start.id = velmor3starters::kActUseComputer;
  start.geoms[0] = GetRefFromGeom(target);
  start.anims[0] = FindStarterAnimation("/_Special/Use_Laptop");
  start.values[0] = value;
  StartGameAction(start);
  return 0;
}

// The lock is picked through BeginPickLockAction, not through the factory, so no ActionStart is
// filled. There is no test for a running action here; a null door is the one refusal.
std::int32_t ZVelmor3::StartPickLock(ZGEOM* door) {
  if (!door) return 0;
  m_bSwapPending = false;
  ZItem* left = GetLeftHandItem();
  // A weapon or a suitcase may stay in the left hand. Other items are put away, and those that are
  // not storable are stored at once instead of through PutAwayLeft.
  if (left && !left->IsKindOf<ZItemWeapon>() && !IsSuitcase(left, false)) {
    if (IsNotStorable(left))
      StoreLeftNow(*this);
    else
      PutAwayLeft(false, true);
  }
  PutAwayRight(true);
  if (GetRightHandWeapon() && IsActionActive(kActSwap)) m_bSwapPending = true;
  BeginPickLockAction(door);
  return 0;
}

// Frees the left hand, then chooses between disarming, stunning and pushing. Just kind 2 can
// become a disarm or a stun; other nonzero kinds end in the push.
std::int32_t ZVelmor3::StartPushActor(ZGEOM* actorGeom, bool plain, std::int32_t kind, float value) {
  if (const std::int32_t running = GetCurrentActionId()) return running;
  if (!actorGeom || !actorGeom->IsKindOf<ZWQ3Actor>() || kind == 0) {
    Log("Player: a push needs a character of the game and a kind of push; nothing starts");
    return 0;
  }
  auto* actor = static_cast<ZWQ3Actor*>(actorGeom);
  const ZGEOMREF actorRef = GetRefFromGeom(actor);
  if (GetDraggedBody() != 0) EndDrag(nullptr);
  if (ZItem* left = GetLeftHandItem()) {
    // A suitcase, or a two-handed item other than the custom pistol, is dropped. Other items are
    // stowed, while a custom pistol that is no suitcase stays in the hand.
    if (IsSuitcase(left, false) || (HandItemType(left) != velmor3starters::kTypeCustomPistol && IsTwoHanded(left)))
      DropLeftHandItem(0);
    else if (HandItemType(left) != velmor3starters::kTypeCustomPistol)
      StowLeftHandItem();
  }
  // The character is looked up again through its reference because ending the drag and emptying
  // the hand ran in between; if it no longer resolves, the push is given up.
  if (!GetGeomFromRef(actorRef)) return 0;

  const bool firstPerson = m_pCamera && m_pCamera->GetCurrentMode() == WQ3CAM_FIRSTPERSON;
  ActionStart start;
  start.geoms[0] = actorRef;
  start.values[0] = value;
  ZWQ3LevelControl* level = CurrentLevelControl();
  // Needs an armed character and the consent of the level. Without a level control there is no one
  // to object, so the disarm is allowed.
  const bool disarm = kind == 2 && actor->GetRightHandWeapon() && (!level || level->AllowDisarm(actor));
  // The stun is ruled out in first person, in an elevator, and for the character handled last. So
  // kind 2 on the same unarmed character twice in a row gives a stun first and a push the second
  // time.
  const bool stun = !disarm && kind == 2 && !firstPerson && m_rElevator == 0 && m_rLastCloseCombatTarget != actorRef;
  if (disarm || stun) {
    start.id = disarm ? velmor3starters::kActDisarm : velmor3starters::kActStun;
    const char* path = disarm ? "/CloseCombat/Pacify_Front_Take_Gun01" : "/CloseCombat/Pacify_Front_01";
    start.anims[0] = FindStarterAnimation(path);
    start.anims[1] = disarm ? FindStarterAnimation("/CloseCombat/UB_Pacify_Front_Take_Gun") : nullptr;
    // The victim's half of the move is looked up on the character itself under the same path, so
    // the two animations match. Slots 0, 1 and 3 belong to the player.
    start.anims[2] = actor->GetAnimationByName(path);
    start.anims[3] = FindStarterAnimation("/CloseCombat/Pacify_Ambient_01");
    // Remembered for disarms as well as stuns, so a character who has just been disarmed is not
    // stunned by the next push.
    m_rLastCloseCombatTarget = actorRef;
    StartGameAction(start);
    // In this branch the right hand is cleared after the action has been started, not before.
    // Fibre wire and remote bomb go through PutAwayRight, everything else through StoreRightNow.
    const std::int32_t rightType = HandItemType(GetRightHandItem());
    if (rightType == velmor3starters::kTypeFibreWire || rightType == velmor3starters::kTypeRemoteBomb)
      PutAwayRight(false);
    else
      StoreRightNow(false);
    return 0;
  }
  start.id = velmor3starters::kActPushActor;
  // The default for values[1]; the first-person hit combo raises it to 2.
  start.values[1] = 1.0f;
  if (kind == 2 && !plain) {
    start.anims[0] = FindStarterAnimation(firstPerson ? "/FirstPerson/UB_1P_Front_Hit_Combo" : "/CloseCombat/Front_Hit_Combo");
    if (firstPerson) start.values[1] = 2.0f;
  } else {
    start.anims[0] = FindStarterAnimation("/CloseCombat/Push");
  }
  start.anims[1] = actor->GetAnimationByName("/Push/Trip_Front");
  StartGameAction(start);
  if (ZItem* right = GetRightHandItem(); right && IsNotStorable(right)) StoreRightNow(false);
  return 0;
}

// Picks three animations, one for winding up and two for the release, from which hand holds the
// item, whether it is a suitcase and what the right hand holds.
std::int32_t ZVelmor3::StartThrowItem(ZItem* item) {
  if (const std::int32_t running = GetCurrentActionId()) return running;
  // This answer is a plain 1, not an action id, so callers should treat any nonzero result as busy
  // and not look it up.
  if (IsBusyWithAction()) return 1;
  if (!item) return 0;
  static const char* const kStraight = "/Weapon/UB_Throw_Item_Release_Straight";
  static const char* const kDown = "/Weapon/UB_Throw_Item_Release_Down";
  static const char* const kSuitcase = "/Weapon/Throw_Suitcase_Straight";
  static const char* const kTightenSuitcase = "/Weapon/UB_Tighten_Suitcase";
  ZItem* left = GetLeftHandItem();
  const std::int32_t rightType = HandItemType(GetRightHandItem());
  bool knifeLike = false;
  // The right-hand item decides this, not the item passed in. The result matters only in the last
  // branch below, where the item is neither a suitcase nor in the left hand.
  for (std::int32_t type : velmor3starters::kKnifeLikeTypes) knifeLike = knifeLike || type == rightType;
  const bool valueOne = item->GetTemplate() && item->GetTemplate()->GetTemplateRef() == 1;
  const char *straight = kStraight, *down = kDown, *tighten = nullptr;
  bool twoHanded = true;
  if (IsSuitcase(item, false)) {
    straight = down = kSuitcase;
    tighten = kTightenSuitcase;
  } else if (item == left) {
    if (valueOne) straight = down = kSuitcase;
    tighten = kTightenSuitcase;
  } else {
    twoHanded = false;
    // Comes down to this: the suitcase release is used when the template reference is 1 and the
    // left hand is empty. With such an item and no knife-like type in the right hand, the wind-up
    // becomes "/Weapon/UB_Tighten_R_Hand"; with something in the left hand it is
    // "/Weapon/UB_Throw_Item_Tighten".
    if (!((left && left != item) || !valueOne)) straight = down = kSuitcase;
    const bool suitcaseRelease = straight == kSuitcase;
    tighten = knifeLike ? "/Weapon/UB_Throw_Knife_Tighten"
                        : (suitcaseRelease ? "/Weapon/UB_Tighten_R_Hand" : "/Weapon/UB_Throw_Item_Tighten");
  }
  ActionStart start;
  start.id = velmor3starters::kActThrowItem;
  start.anims[0] = FindStarterAnimation(tighten);
  start.anims[1] = FindStarterAnimation(straight);
  start.anims[2] = FindStarterAnimation(down);
  start.flag = twoHanded;
  start.item = GetRefFromGeom(item);
  StartGameAction(start);
  return 0;
}

std::int32_t ZVelmor3::StartHumanShield(ZGEOM* actor) {
  if (const std::int32_t running = GetCurrentActionId()) return running;
  if (!actor) return 0;
  ZItem* left = GetLeftHandItem();
  // Just one of these branches runs, and their order sets the priority: a custom pistol in the
  // left hand comes before a dragged body, and the body before any other left-hand item.
  if (left && HandItemType(left) == velmor3starters::kTypeCustomPistol) {
    PutAwayDualSecond(left, true);
  } else if (GetDraggedBody() != 0) {
    EndDrag(nullptr);
  } else if (left) {
    if (IsTwoHanded(left))
      DropLeftHandItem(0);
    else
      StowLeftHandItem();
  }
  ActionStart start;
  start.id = velmor3starters::kActHumanShield;
  start.anims[0] = FindStarterAnimation("/Human_Shield/Grab");
  start.geoms[0] = GetRefFromGeom(actor);
  StartGameAction(start);
  return 0;
}

// Gets the bomb into the right hand, then starts the placing. The caller supplies the animation
// itself rather than a path, and actionEnable travels in start.kind.
std::int32_t ZVelmor3::StartPlaceBomb(std::int32_t actionEnable, float callbackFrame, ZItem* item, ZGEOMREF approach,
                                      ZGEOMREF finalGeom, const Animation::Header* animation, bool specialPlay) {
  if (!item) return 0;
  m_bSwapPending = false;
  const ZGEOMREF ref = GetRefFromGeom(item);
  // From the left hand the bomb is swapped over; from neither hand the right one is emptied first
  // and then fetches it. A bomb already in the right hand needs no step.
  if (item == GetLeftHandItem()) {
    StartItemActionUnlessQueued(kActSwap, 0);
  } else if (item != GetRightHandItem()) {
    PutAwayRight(true);
    StartItemActionUnlessQueued(kActGetRight, ref);
  }
  if (IsActionActive(kActSwap)) m_bSwapPending = true;
  ActionStart start;
  start.id = velmor3starters::kActPlaceBomb;
  start.item = ref;
  start.kind = actionEnable;
  start.values[0] = callbackFrame;
  start.geoms[0] = approach;
  start.geoms[1] = finalGeom;
  start.anims[0] = animation;
  start.flag = specialPlay;
  StartGameAction(start);
  return 0;
}

std::int32_t ZVelmor3::StartStrangleOrInject(ZItem* item, ZGEOM* victim) {
  if (const std::int32_t running = GetCurrentActionId()) return running;
  // While the player is being lined up with a target for a kill, a second close-combat start is
  // ignored.
  if (GetMovementModeId() == wq3movement::kKillTargetAnimLineup || !item) return 0;
  if (ZItem* left = GetLeftHandItem(); left && left != item) {
    if (IsTwoHanded(left))
      StoreLeftNow(*this);
    else
      PutAwayLeft(false, true);
  }
  if (GetDraggedBody() != 0) EndDrag(nullptr);
  const std::int32_t type = HandItemType(item);
  // He makes both actions himself: the wire takes its victim when it is let go, the syringe
  // needs one now.
  ZLnkAction* action = nullptr;
  // The item type selects the action: 38 is the wire, 51 to 54 and 115 are syringes. Any other
  // type answers 0 without a message, though the left hand and the drag have already been dealt
  // with by then.
  if (type == velmor3starters::kTypeFibreWire) {
    action = new ZVelmorActionStrangulate(this, item);
  } else if ((type >= 51 && type <= 54) || type == velmor3starters::kTypeAphrodisiac) {
    if (!victim) {
      Log("Player: a syringe is used on no one; nothing starts");
      return 0;
    }
    action = new ZVelmorActionSyringe(this, item, victim);
  } else {
    return 0;
  }
  if (!action) {
    Log("Player: the action pool is full; the %s is not used", type == velmor3starters::kTypeFibreWire ? "wire" : "syringe");
    return 0;
  }
  StartAction(action);
  return 0;
}

// Uses a syringe on an object instead of a victim and passes on a height. The level may forbid it;
// without a level control it is allowed. The hands and any running action are left to the caller.
std::int32_t ZVelmor3::StartSyringeAction(ZItem* syringe, ZGEOM* object, float height) {
  if (!syringe || !object) return 0;
  if (ZWQ3LevelControl* level = CurrentLevelControl(); level && !level->AllowSyringeUse(object, syringe)) {
    Log("Player: the level does not let the syringe be used there");
    return 0;
  }
  ZLnkAction* action = new ZVelmorActionSyringe(this, syringe, object, height);
  if (!action) {
    Log("Player: the action pool is full; the syringe is not used");
    return 0;
  }
  StartAction(action);
  return 0;
}

std::int32_t ZVelmor3::StartUseItemOnObject(ZGEOM* object, ZItem* item, bool pack) {
  if (!object || !item) return 0;
  // Unpacking frees the right hand and packing frees the left, unless the left holds the very item
  // to be packed. Items that are not storable are stored at once, the others through a queued
  // action.
  if (!pack) {
    if (ZItem* right = GetRightHandItem()) {
      if (IsNotStorable(right))
        StoreRightNow(false);
      else
        StartItemActionUnlessQueued(kActPutRight, 0);
    }
  } else if (ZItem* left = GetLeftHandItem(); left && left != item) {
    if (IsNotStorable(left))
      StoreLeftNow(*this);
    else
      StartItemActionUnlessQueued(kActPutLeft, 0);
  }
  // Id, animation and geoms[1] have to change together. Type 4 takes the first set, with
  // m_rPackSniper or m_rUnpackSniper; every other type takes the flight case set.
  const bool sniper = HandItemType(item) == velmor3starters::kTypeSniperRifle;
  ActionStart start;
  start.item = GetRefFromGeom(item);
  start.geoms[0] = GetRefFromGeom(object);
  start.flag = pack;
  if (sniper) {
    start.id = velmor3starters::kActPackUnpackSuitcase;
    start.anims[0] = FindStarterAnimation(pack ? "/Weapon/Pack_Sniper" : "/Weapon/Retrieve_SniperRifle");
    start.geoms[1] = pack ? m_rPackSniper : m_rUnpackSniper;
  } else {
    start.id = velmor3starters::kActPackUnpackRifle;
    start.anims[0] = FindStarterAnimation(pack ? "/Weapon/Pack_Flightcase" : "/Weapon/Unpack_Flightcase");
    start.geoms[1] = pack ? m_rPackFlightCase : m_rUnpackFlightCase;
  }
  StartGameAction(start);
  return 0;
}

std::int32_t ZVelmor3::StartClimbHatch(ZGEOM* hatch) {
  if (const std::int32_t running = GetCurrentActionId()) return running;
  if (!hatch) return 0;
  ResetStarterState(*this);
  ZGEOMREF remembered = 0;
  // Dual weapons stay in the hands and their layer is hidden for the climb. Otherwise a two-handed
  // right item is stored and the left item is put away and remembered.
  if (HasDualWeapons()) {
    m_bHideHandsLayer = 1;
  } else {
    if (ZItem* right = GetRightHandItem(); right && IsTwoHanded(right)) StoreRightNow(false);
    if (ZItem* left = GetLeftHandItem()) {
      remembered = GetRefFromGeom(left);
      StartItemActionUnlessQueued(kActPutLeft, 0);
    }
  }
  ActionStart start;
  start.id = velmor3starters::kActClimbHatch;
  start.anims[0] = FindStarterAnimation(ZVelmorActionClimbHatch::kAnimation);
  start.geoms[0] = GetRefFromGeom(hatch);
  start.item = remembered;
  // Requested after the climb has been started, so that the item returns afterwards. Nothing is
  // requested if the left hand was empty or the climb did not start.
  if (StartGameAction(start) && remembered != 0) DoItemAction(kActGetLeft, remembered);
  return 0;
}

bool ZVelmor3::StartBalconyJump(ZAction* operation) {
  if (PrepareActionStart(true, true) != 0) return false;
  const ZGEOMREF target = operation ? operation->m_rTarget : 0;
  if (!target || !GetGeomFromRef(target)) {
    Log("Player: the balcony to jump to has no landing marker; nothing starts");
    return false;
  }
  ActionStart start;
  start.id = velmor3starters::kActBalconyJump;
  start.anims[0] = FindStarterAnimation("/Hero_Generic/JumpBalcony");
  start.geoms[0] = target;
  return StartGameAction(start);
}

// The action type is sorted out first, so an unknown type or a null switch is refused before the
// state is reset or the left hand is emptied.
std::int32_t ZVelmor3::StartUseSwitch(ZGEOM* sw, std::int32_t actionType, std::uint8_t value) {
  if (const std::int32_t running = GetCurrentActionId()) return running;
  ActionStart start;
  start.id = velmor3starters::kActUseSwitch;
  switch (actionType) {
    case 43:
      start.anims[0] = FindStarterAnimation("/Hero_Generic/PushButtonLeft");
      start.values[0] = 45.0f;
      break;
    case 49:
      start.anims[0] = FindStarterAnimation("/Hero_Generic/PushButtonLeft");
      start.values[0] = 55.0f;
      start.values[1] = 13.0f;
      break;
    case 50:
      start.anims[0] = FindStarterAnimation("/Hero_Generic/Pull_Lever");
      start.values[0] = 75.0f;
      break;
    default:
      Log("Player: a switch of action type %d is no switch he can use; nothing starts", int(actionType));
      return 0;
  }
  if (!sw) return 0;
  ResetStarterState(*this);
  // The first argument is true just when the right hand is empty, so what happens to the left item
  // depends on whether the other hand is free.
  PutAwayLeft(GetRightHandItem() == nullptr, false);
  start.kind = value;
  start.geoms[0] = GetRefFromGeom(sw);
  StartGameAction(start);
  return 0;
}

std::int32_t ZVelmor3::StartPlaceItem(ZGEOM* target, ZItem* item) {
  if (const std::int32_t running = GetCurrentActionId()) return running;
  if (!target || !item) return 0;
  if (ZWQ3LevelControl* level = CurrentLevelControl()) {
    bool started = false;
    // The level may take over the placing entirely. The answer is then 1 or 0 for whether it
    // started something, not an action id, and the hands are left untouched here.
    if (level->TakeOverPlacing(target, item, started)) return started ? 1 : 0;
  }
  if (HasDualWeapons()) PutAwayDual(false);
  const ZGEOMREF ref = GetRefFromGeom(item);
  // Assumes the right hand. An item in the left is placed from there; an item in neither hand is
  // first fetched into the right, which keeps this id valid.
  std::int32_t id = velmor3starters::kActPlaceRight;
  if (item == GetLeftHandItem()) {
    id = velmor3starters::kActPlaceLeft;
  } else if (item != GetRightHandItem()) {
    PutAwayRight(true);
    StartItemActionUnlessQueued(kActGetRight, ref);
  }
  return StartPlaceAction(id, target, item);
}

std::int32_t ZVelmor3::StartRetrieveItem(ZGEOM* container, ZItem* item) {
  if (const std::int32_t running = GetCurrentActionId()) return running;
  if (!container || !item) return 0;
  if (ZWQ3LevelControl* level = CurrentLevelControl()) {
    bool started = false;
    if (level->TakeOverRetrieving(container, item, started)) return started ? 1 : 0;
  }
  // A bomb taken back is no longer one he placed.
  RemovePlacedBomb(GetRefFromGeom(item));
  // The hand holding the container keeps it; the other takes the item.
  const bool intoLeft = container == GetRightHandItem();
  if (intoLeft) {
    if (GetLeftHandItem()) StartItemActionUnlessQueued(kActPutLeft, 0);
  } else if (GetRightHandItem() && container != GetRightHandItem()) {
    StartItemActionUnlessQueued(kActPutRight, 0);
  }
  ZLnkActionQueue* queue = GetActionQueue();
  // Counted after the put-away actions above were requested, so that they are not mistaken for the
  // retrieval. Moving this line up would make an occupied hand look like a successful start.
  const int before = queue ? queue->GetQueuedCount() : 0;
  StartRetrieveAction(intoLeft ? velmor3starters::kActRetrieveLeft : velmor3starters::kActRetrieveRight, container,
                      item);
  // A longer queue is the sign that the retrieval was accepted. Without a queue this is false and
  // the weapon display is not updated.
  const bool started = queue && queue->GetQueuedCount() > before;
  if (started && item->IsKindOf<ZItemWeapon>() && HandItemType(item) != velmor3starters::kTypePistolPickup)
    if (ZOSD* hud = CurrentHud()) hud->ShowWeapon(HandItemType(item));
  return 0;
}

bool ZVelmor3::StartHideBodyOnTable(ZAction* operation) {
  if (GetCurrentActionId() != 0 || !operation) return false;
  // The dragged body is what goes onto the table: the drag is not ended here.
  const ZGEOMREF body = GetDraggedBody();
  if (body == 0) return false;
  // The state is masked directly instead of through ResetStarterState, which would drop the body
  // that is about to be laid on the table.
  SetStateFlags(GetStateFlags() & kStateDragging);
  ZLnkActionQueue* queue = GetActionQueue();
  // StartDisposeBody answers 0 for a refusal and for a start alike, so the queue length before and
  // after the call has to tell them apart.
  const int before = queue ? queue->GetQueuedCount() : 0;
  StartDisposeBody(7, body, operation->GetOwnerGeom());
  const bool started = queue && queue->GetQueuedCount() > before;
  operation->Disable();
  return started;
}

// An item in either hand is used from where it is; otherwise the right hand is emptied and fetches
// it. No animation is set, and a running action is not checked for.
std::int32_t ZVelmor3::StartPlaceItemToPos(ZGEOM* target, ZItem* item, std::int32_t actionEnable) {
  if (!item) return 0;
  if (!target) {
    Log("Player: the place to set an item down is gone; nothing starts");
    return 0;
  }
  if (item != GetRightHandItem() && item != GetLeftHandItem()) {
    PutAwayRight(true);
    StartItemActionUnlessQueued(kActGetRight, GetRefFromGeom(item));
  }
  ActionStart start;
  start.id = velmor3starters::kActPlaceItemToPos;
  start.kind = actionEnable;
  start.geoms[0] = GetRefFromGeom(target);
  start.item = GetRefFromGeom(item);
  StartGameAction(start);
  return 0;
}

std::int32_t ZVelmor3::StartBreakUtilBox(ZGEOM* box) {
  if (const std::int32_t running = GetCurrentActionId()) return running;
  if (!box) return 0;
  ResetStarterState(*this);
  // The box is broken with both hands empty: if one of them cannot be freed nothing starts,
  // although the state has already been reset.
  if (!PutAwayBoth()) return 0;
  ActionStart start;
  start.id = velmor3starters::kActBreakUtilBox;
  start.anims[0] = FindStarterAnimation("/Hero_Generic/BreakSatBox");
  start.geoms[0] = GetRefFromGeom(box);
  StartGameAction(start);
  return 0;
}

std::int32_t ZVelmor3::StartUnlockDoor(ZGEOM* door) {
  if (const std::int32_t running = GetCurrentActionId()) return running;
  if (!door) return 0;
  ResetStarterState(*this);
  // Read before PutAwayRight, since the weapon may have left the right hand afterwards. The swap
  // test below must in turn come after it, because that call can request the swap.
  const bool hadWeapon = GetRightHandWeapon() != nullptr;
  if (GetRightHandItem()) PutAwayRight(true);
  const bool swapQueued = IsActionActive(kActSwap);
  ActionStart start;
  start.id = velmor3starters::kActUnlockDoor;
  start.geoms[0] = GetRefFromGeom(door);
  start.anims[0] = FindStarterAnimation("/Hero_Generic/Unlock_Door");
  // The weapon moved to the left hand comes back once the door is open.
  if (StartGameAction(start) && hadWeapon && swapQueued) DoItemAction(kActSwap, 0);
  return 0;
}

// The device comes into the right hand (unless there), the action runs, the device is put away.
static std::int32_t StartDeviceAction(ZVelmor3& player, std::int32_t id, const char* anim, ZGEOM* device,
                                      float value) {
  if (const std::int32_t running = player.GetCurrentActionId()) return running;
  if (!device) return 0;
  if (device != player.GetRightHandItem()) {
    player.PutAwayRight(false);
    player.StartItemActionUnlessQueued(ZLNKWHANDS::kActGetRight, GetRefFromGeom(device));
  }
  ZVelmor3::ActionStart start;
  start.id = id;
  start.anims[0] = player.FindStarterAnimation(anim);
  start.geoms[0] = GetRefFromGeom(device);
  start.values[0] = value;
  // The put-away follows the action, so the device stays in the hand while it is used. If the
  // factory refuses the action, the device is not put away by this function.
  if (player.StartGameAction(start)) player.DoItemAction(ZLNKWHANDS::kActPutRight, 0);
  return 0;
}

std::int32_t ZVelmor3::StartPourFluid(ZGEOM* device, float value) {
  return StartDeviceAction(*this, velmor3starters::kActPourFluid, "/_Special/Barbecue", device, value);
}

std::int32_t ZVelmor3::StartPoisonBottle(ZGEOM* bottle, float value) {
  return StartDeviceAction(*this, velmor3starters::kActPoisonBottle, "/_Special/Poison_Martini", bottle, value);
}

std::int32_t ZVelmor3::StartStealTape(ZGEOM* target) {
  if (const std::int32_t running = GetCurrentActionId()) return running;
  if (!target) return 0;
  ResetStarterState(*this);
  if (GetLeftHandItem()) PutAwayLeft(false, false);
  ActionStart start;
  start.id = velmor3starters::kActStealTape;
  start.geoms[0] = GetRefFromGeom(target);
  // The steal animation comes from his animation slot, which the character framework does not
  // give yet: the action gets none and plays nothing.
  StartGameAction(start);
  return 0;
}

// The phone is handed over as the item without any hand being emptied or filled here. A dragged
// body is let go first.
std::int32_t ZVelmor3::StartPhoning(ZItem* phone) {
  if (const std::int32_t running = GetCurrentActionId()) return running;
  if (!phone) return 0;
  if (GetDraggedBody() != 0) EndDrag(nullptr);
  ActionStart start;
  start.id = velmor3starters::kActPhoning;
  start.item = GetRefFromGeom(phone);
  start.anims[0] = FindStarterAnimation("/_Special/Velmor_Phone_Maren");
  StartGameAction(start);
  return 0;
}

// Starts no action of its own: it frees the left hand and drops a dragged body. A running action
// blocks both steps, and its id is the answer.
std::int32_t ZVelmor3::PutAwayForWeaponsControl() {
  if (const std::int32_t running = GetCurrentActionId()) return running;
  PutAwayLeft(false, false);
  if (GetDraggedBody() != 0) DropItem(nullptr);
  return 0;
}

}  // namespace vq
