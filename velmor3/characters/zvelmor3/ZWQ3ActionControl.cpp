/*
 * Turns the operation offered to the player, together with what he holds, carries and has in front
 * of him, into one action type, and later carries that type out. BeginChoose settles the type and
 * leaves it in m_eCurrentType, with the objects involved stored as references such as m_pTarget,
 * m_pOperation and m_pActorInFront. PerformAction reads that state, so it acts on the last choice
 * made, and it resolves the references again because an object may have gone in between. It then
 * starts a movement on the player or sends a message to the target. Doors take a path of their
 * own: DecideForDoor gathers facts by asking the door and the player, and DecideDoorAction judges
 * them without touching anything.
 */
#include "velmor3/characters/zvelmor3/ZWQ3ActionControl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/eventsbase/actions/ZAction.h"
#include "engine/eventsbase/actions/ZActionMessages.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/background/bodycontainer/ZBodyContainer.h"
#include "velmor3/background/doors/ZDoorRequests.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3/ZWQ3ActionTypes.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementHumanShield.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemContainer.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace actioncontrol {

// The strings double as lookup keys: SendNamed finds its message by comparing names, so the text
// passed there has to match one of these exactly.
ZMessageId MSG_LOCKDOOR("MSG_LOCKDOOR");
ZMessageId CombineItems("CombineItems");
ZMessageId ContainerOpen("ContainerOpen");
ZMessageId ContainerClose("ContainerClose");
ZMessageId ContainerState("ContainerState");
ZMessageId MSG_USEKEYCARD("MSG_USEKEYCARD");
ZMessageId PlaceBomb("PlaceBomb");
ZMessageId PlaceItemToPos("PlaceItemToPos");
ZMessageId RequestDoorInfo("RequestDoorInfo");
ZMessageId CanWQUnlockDoor("CanWQUnlockDoor");
ZMessageId MSG_DETERMINELNKOBJLOC("MSG_DETERMINELNKOBJLOC");

// IdOf searches just this table. A message defined above but not listed here can still be sent
// through its Id(), but SendNamed would not find it and would return false.
const ZMessageId* const kNamed[] = {&MSG_LOCKDOOR,    &CombineItems,          &ContainerOpen,
                                    &ContainerClose,  &ContainerState,        &MSG_USEKEYCARD,
                                    &PlaceBomb,       &PlaceItemToPos,        &RequestDoorInfo,
                                    &CanWQUnlockDoor, &MSG_DETERMINELNKOBJLOC};

// Returns 0 for a name that is not in the table, and also for a listed message whose own id is 0;
// SendNamed treats both as nothing to send.
std::uint16_t IdOf(const char* name) {
  for (const ZMessageId* id : kNamed)
    if (std::strcmp(id->Name(), name) == 0) return id->Id();
  return 0;
}

// One null test covers three cases for the caller: a zero reference, a reference that no longer
// resolves, and a geom that is not an item.
ZItem* ItemOf(ZGEOMREF ref) {
  ZGEOM* geom = ref ? GetGeomFromRef(ref) : nullptr;
  return geom && geom->IsKindOf<ZItem>() ? static_cast<ZItem*>(geom) : nullptr;
}

// Null becomes 0, the value the stored references use for "nothing". The const_cast is there
// because GetRefFromGeom is given a non-const pointer.
ZGEOMREF RefOf(const ZGEOM* geom) { return geom ? GetRefFromGeom(const_cast<ZGEOM*>(geom)) : 0; }

// The choices below are the HUD's action menu's: a HUD without its menus leaves them as
// without a HUD.
bool HasHud() { return CurrentHudWithMenus() != nullptr; }

// The clock value is divided by 1024, so 2560 gives 2.5. Without a scene the result is 0.
float GameSeconds() {
  const ZSceneServices* scene = FindSceneServices();
  return scene ? float(scene->GetGameTime()) / 1024.0f : 0.0f;
}

// The item type a weapon's template reports for its kind, or the item type of an ordinary item.
std::int32_t WeaponKindOf(const ZGEOM* geom) {
  if (geom && geom->IsKindOf<ZItemWeapon>())
    if (const ZItemTemplate* templ = static_cast<const ZItemWeapon*>(geom)->GetTemplate();
        templ && templ->IsKindOf<ZItemTemplateWeapon>())
      return static_cast<const ZItemTemplateWeapon*>(templ)->GetWeaponType();
  // -1 is in none of the kind lists tested in this code, so a geom that is no weapon, or has no
  // weapon template, fails those tests without a separate check.
  return -1;
}

// The absolute angle (degrees, 0 to 180) between where `from` faces (its local -z) and the
// direction to `to`, on the ground plane; 0 when they stand at one point.
float BearingDegrees(const ZGEOM& from, const ZGEOM& to) {
  ZMat3 rotation;
  ZVec3 origin, target;
  from.GetWorldTransform(rotation, origin);
  to.GetWorldPosition(target);
  // Height is left out of both vectors, so a target on a stair above gives the same bearing as one
  // on the level.
  const float fx = -rotation.row0.x, fz = -rotation.row0.z;
  const float dx = target.x - origin.x, dz = target.z - origin.z;
  const float lf = std::sqrt(fx * fx + fz * fz), ld = std::sqrt(dx * dx + dz * dz);
  // Prevents a division by zero when the two stand on one vertical line, or when the facing has no
  // horizontal part.
  if (lf <= 0.0f || ld <= 0.0f) return 0.0f;
  // Rounding can push the cosine just past 1, where acos returns NaN; the clamp prevents that. For
  // example, facing (1, 0) with the target at (0, 2) gives a dot product of 0, hence 90 degrees.
  const float c = std::clamp((fx * dx + fz * dz) / (lf * ld), -1.0f, 1.0f);
  return std::acos(c) * 57.29578f;
}

// The kind of push the control asks for: a plain shove of the character in front.
constexpr std::int32_t kPlainPush = 1;

bool IsOneOf(std::int32_t value, std::initializer_list<std::int32_t> set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

}  // namespace actioncontrol

using namespace actioncontrol;
namespace at = actiontype;

// An unchecked downcast: it holds only while each object of this class is the base part of a
// ZVelmor3. An object of this class on its own would make the uses of Player() undefined.
ZVelmor3& ZWQ3ActionControl::Player() { return static_cast<ZVelmor3&>(*this); }

// Resolved afresh on each call, so the result should not be kept across calls that may remove the
// operation.
ZAction* ZWQ3ActionControl::GetOperation() const {
  return m_pOperation ? GetActionFromRef(m_pOperation) : nullptr;
}

ZGEOM* ZWQ3ActionControl::GetTarget() const { return m_pTarget ? GetGeomFromRef(m_pTarget) : nullptr; }

// True means that the message was sent, not that the receiver acted on it. The data word is a
// plain 32-bit value: callers pass the player's reference, a payload handle or 0.
bool ZWQ3ActionControl::SendNamed(ZGEOMREF target, const char* name, std::uint32_t data) {
  const std::uint16_t id = IdOf(name);
  ZGEOM* geom = target ? GetGeomFromRef(target) : nullptr;
  if (!id || !geom) return false;
  ZVelmor3& player = Player();
  player.SendMessageTo(geom, id, data);
  return true;
}

// --- Texts

void ZWQ3ActionControl::BuildTexts() {
  ZVelmor3* player = ZVelmor3::GetGamePlayer();
  m_pPlayer = player ? player : &Player();
  m_rPlayer = RefOf(m_pPlayer);
  // The cast gives null when there is no system or the database is of another class; the action
  // names then serve as texts.
  auto* database = g_pSys ? dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase()) : nullptr;
  // Starting from 0 and adding one text per type keeps the slot number equal to the type number,
  // which GetActionText relies on. Skipping a type in the loop would shift the texts of all types
  // after it.
  m_nTexts = 0;
  for (std::int32_t type = 0; type < at::kCount; ++type) {
    VQ_ASSERT_MSG(m_nTexts < kMaxTexts, "ZWQ3ActionControl: more action texts than slots");
    const char* name = at::GetName(type);
    // Types without a fixed text still fill their slot with the placeholder, so that the numbering
    // stays aligned.
    const char* text = kOperationTextPlaceholder;
    if (type != at::kNone && !at::IsOperationTextType(type)) {
      text = database ? database->Resources().GetText(kTextSection, name) : nullptr;
      // A missing or empty text falls back to the type's name, so a gap in the resources shows up
      // as a readable word.
      if (!text || !*text) text = name;
    }
    m_aTexts[std::size_t(m_nTexts++)] = text;
  }
}

const char* ZWQ3ActionControl::GetActionText(std::int32_t type, ZAction* operation) {
  if (at::IsOperationTextType(type)) {
    // The operation passed in goes before the stored one, so a caller can ask for the text of an
    // operation that has not been chosen.
    ZAction* source = operation ? operation : GetOperation();
    if (!source) return kNoOperationText;
    const char* text = source->GetText();
    return text ? text : "";
  }
  // Bounds by the number of texts built, not by the number of types: before BuildTexts has filled
  // any slot, a fixed-text type ends here with an empty string instead of reading an unfilled one.
  if (type < 0 || type >= m_nTexts) {
    Log("Action control: no text for action type %d (%d texts built)\n", int(type), int(m_nTexts));
    return "";
  }
  return m_aTexts[std::size_t(type)].c_str();
}

// --- Choosing

std::int32_t ZWQ3ActionControl::GetActionTypeForOperation(std::int32_t code, ZAction* operation,
                                                          bool remember) {
  // The owner may be null, as may the operation; the cases that use the owner test for it.
  // `remember` controls whether m_pTarget is written here and in DecideForDoor.
  ZGEOM* owner = operation ? operation->GetOwnerGeom() : nullptr;
  switch (code) {
    case AT_PICKUP:
      if (HasHud()) {
        ZItem* item = owner && owner->IsKindOf<ZItem>() ? static_cast<ZItem*>(owner) : nullptr;
        // A match does more than pick the type: FindCombination also stores the two items and the
        // group that PerformAction needs for kCombine.
        return item && FindCombination(item) ? at::kCombine : at::kPickup;
      }
      if (remember) m_pTarget = RefOf(owner);
      return at::kPickup;
    case AT_OPENDOOR:
      return at::kOpenDoor;
    case AT_CLOSEDOOR:
      return at::kCloseDoor;
    case AT_CLOTHES:
      if (remember && !HasHud()) m_pTarget = RefOf(owner);
      return at::kChangeClothes;
    case AT_DIALOG:
      return at::kTalk;
    case AT_GENERIC:
      return at::kGeneric;
    case AT_PLACEITEM:
      return at::kPlaceItem;
    case AT_DRAG:
      return at::kDragBody;
    case AT_PICKDOOR:
      return at::kPickLock;
    case AT_PEEKHOLE:
      return at::kLookKeyhole;
    case AT_DROPBODY:
      return at::kDropBody;
    case AT_HIDECLOSET:
      return at::kHideInCloset;
    case AT_GRAB:
      return at::kGrab;
    case AT_RELEASE:
      return at::kRelease;
    case AT_PUTITEMELEVATOR:
      return at::kPutItemElev;
    case AT_JUMPBALCONY:
      return at::kJumpBalcony;
    case AT_PLACEBOMB:
      return at::kPlaceBomb;
    case AT_ACTIONKILL:
      return at::kActionKill;
    case AT_USESWITCH:
      return at::kUseSwitch;
    case AT_HIDEBODYTABLE:
      return at::kHideBodyTable;
    case AT_RETRIEVEITEM:
      return at::kRetrieveItem;
    case AT_OPERATEDOOR:
      return owner ? DecideForDoor(owner, remember) : at::kNone;
    case AT_BODYCONTAINER: {
      // The container writes its state through the pointer while the message is being sent. If it
      // does not answer, or there is no owner, -1 stays and the result is kNone; 1 offers opening
      // the lid and 0 closing it.
      std::int32_t state = -1;
      if (owner) {
        ZMessagePayload<std::int32_t*> payload(&state);
        if (ContainerState.Id()) Player().SendMessageTo(owner, ContainerState.Id(), payload.Handle());
      }
      return state == 1 ? at::kOpenLid : state == 0 ? at::kCloseLid : at::kNone;
    }
    case AT_USEKEYCARD:
      return at::kUseKeyCard;
    case AT_CLIMBHATCH:
      return at::kClimbHatch;
    case AT_STRANGELINELEVATOR:
      return at::kStrangleInElevator;
    case AT_ELEVATORBUTTON:
      return at::kElevatorButton;
    case AT_PLACEITEMTOPOS:
      return at::kPlaceItemToPos;
    case AT_WQUSEWEAPONSTORAGE:
      return at::kUseWeaponStorage;
    case AT_BREAKUTILBOX:
      return at::kBreakUtilBox;
    case AT_USELIGHTSWITCH:
      return at::kToggleLight;
    case AT_USEFIREALARM:
      return at::kActivateFirealarm;
    case AT_SURRENDWEAPON:
      return at::kSurrendWeapons;
    case AT_STEALTAPE:
      return at::kStealTape;
    case AT_LAST:
      return at::kCombine;
    default:
      return at::kNone;
  }
}

bool ZWQ3ActionControl::TakeGroundAmmunition(ZAction* pickup) {
  ZGEOM* owner = pickup ? pickup->GetOwnerGeom() : nullptr;
  if (!owner || !owner->IsKindOf<ZItemAmmo>()) return false;
  auto* ammo = static_cast<ZItemAmmo*>(owner);
  // Taken before the clip is changed, because removing its event or handing it over may delete it.
  // Comparing the reference with the old pointer afterwards shows whether the clip still exists
  // without touching its memory.
  const ZGEOMREF ammoRef = RefOf(ammo);
  ammo->RemoveEventByName("QRigidBody");
  // Taken as a picked-up clip is, so that its rounds reach his inventory: made his without
  // telling him, the clip would be held by him and carried nowhere, its rounds lost.
  if (GetGeomFromRef(ammoRef) == ammo) Player().TakeAmmunition(ammo);
  // False tells BeginChoose that the clip is gone, and it then drops its owner pointer rather than
  // use a deleted geom in the later rules.
  return GetGeomFromRef(ammoRef) == ammo;
}

void ZWQ3ActionControl::BeginChoose(ZAction* operation) {
  ZVelmor3& player = Player();
  // Kept so that step 4 can check that the operation still exists: taking ammunition in step 2 may
  // remove the clip together with its operation, leaving the pointer dangling.
  const ZGEOMREF operationRef = operation ? operation->GetRef() : 0;
  // 1. The character in front, the hands, no type yet.
  m_pActorInFront = 0;
  m_fPlayerBearing = m_fActorBearing = 0.0f;
  if (ZGEOM* actor = m_rActorInFront ? GetGeomFromRef(m_rActorInFront) : nullptr;
      actor && actor->IsKindOf<ZWQ3Actor>()) {
    // The choice keeps its own copy of the character, and PerformAction acts on this copy rather
    // than on m_rActorInFront.
    m_pActorInFront = m_rActorInFront;
    m_fPlayerBearing = BearingDegrees(player, *actor);
    // Measured from the character's side, so it grows as the player gets behind him: a character
    // facing north with the player due south of him gives 180, and one looking straight at the
    // player gives 0. The human shield needs more than kBehindBearing.
    m_fActorBearing = BearingDegrees(*actor, player);
  }
  ZItem* right = player.GetRightHandItem();
  ZItem* left = player.GetLeftHandItem();
  m_pRightItem = RefOf(right);
  m_pLeftItem = RefOf(left);
  m_eCurrentType = at::kNone;
  m_pOperation = operationRef;

  ZGEOM* owner = operation ? operation->GetOwnerGeom() : nullptr;
  const std::int32_t code = operation ? std::int32_t(operation->m_eType) : -1;

  // 2. Ammunition on the ground is taken at once.
  if (code == AT_PICKUP && owner && owner->IsKindOf<ZItemAmmo>() && !TakeGroundAmmunition(operation)) owner = nullptr;

  // 3. The types the control chooses itself; a later rule overrides an earlier one.
  const bool hostage = player.m_pHostage != nullptr;
  const bool dragging = (player.GetStateFlags() & ZPlayer::kStateDragging) != 0;
  // A human shield needs a character in front who can be taken, approached from behind, and a
  // weapon of kind 0 or 1 in the right hand. A player already holding a hostage or dragging a body
  // cannot start one.
  if (!hostage && right && !dragging && m_pActorInFront) {
    const auto* actor = static_cast<const ZWQ3Actor*>(GetGeomFromRef(m_pActorInFront));
    if (actor && actor->CanBeTakenAsHostage() && m_fActorBearing > kBehindBearing &&
        right->IsKindOf<ZItemWeapon>() && IsOneOf(WeaponKindOf(right), {0, 1}))
      m_eCurrentType = at::kHumanShield;
  }
  // The hostage's release is offered only while the human-shield walk lets the prompt show
  // (not while it turns, reloads or knocks him out).
  if (hostage)
    m_eCurrentType = (player.m_nPromptFlags & ZWQ3MovementHumanShield::kPromptBit) ? at::kHumanShieldRelease : at::kNone;
  // With the right hand empty and a suitcase in the left, a firearm on offer goes into the
  // suitcase instead of into the hand. The target is the firearm, not the suitcase.
  if (!right && code == AT_PICKUP && owner && IsFirearmKind(owner)) {
    const bool suitcase =
        left && ((left->IsKindOf<ZWQ3Item>() && static_cast<ZWQ3Item*>(left)->GetItemType() == 61) ||
                 ZVelmor3::IsSuitcase(left, true));
    if (suitcase) {
      m_eCurrentType = at::kPutInSuitcase;
      m_pTarget = RefOf(owner);
    }
  }
  // The reverse case: the weapon is in the right hand, the left is free, and the suitcase is what
  // is on offer. Here the target is the container.
  if (right && !left && code == AT_PICKUP && owner && IsConcealableWeapon(right) &&
      IsSuitcaseContainer(owner)) {
    m_eCurrentType = at::kHideWeapon;
    m_pTarget = RefOf(owner);
  }
  if (dragging || hostage) {
    if (code == AT_BODYCONTAINER && !hostage) {
      // A container that refuses the body ends the choice with kNone. No earlier rule can have
      // matched, since they need a player who is not dragging, a hostage or a pickup, and
      // returning here keeps step 4 from offering the lid while a body is being dragged.
      if (!ChooseBodyContainer(owner)) return;
    } else {
      // Has to come before m_RailInfo is read, so that the rail tested is the one ahead of him
      // now. A rail goes before a chute when both are there, and it is not offered while he holds
      // a hostage.
      player.ProbeRailAhead();
      if (player.m_RailInfo.pRailGeom && !hostage)
        m_eCurrentType = at::kThrowOverRail;
      else if (player.m_rChute)
        m_eCurrentType = at::kThrowIntoChute;
    }
  }
  const std::int32_t cameraMode = player.m_pCamera ? player.m_pCamera->GetCurrentMode() : WQ3CAM_NONE;
  // These two come last among the control's own rules, so while the camera is in a peek hole or
  // hiding place, leaving it replaces whatever was chosen above. Without a camera the mode is
  // WQ3CAM_NONE and neither applies.
  if (cameraMode == WQ3CAM_PEEKHOLE) m_eCurrentType = at::kExitKeyhole;
  if (cameraMode == WQ3CAM_HIDINGPLACE) m_eCurrentType = at::kExitCloset;

  // 4. Otherwise the operation's own type.
  if (m_eCurrentType == at::kNone && operation && GetActionFromRef(operationRef) == operation) {
    const std::int32_t type = GetActionTypeForOperation(code, operation, true);
    // With the HUD's menus present, a change of clothes is not chosen here: the type stays kNone
    // and m_pTarget is left as it was.
    if (!(type == at::kChangeClothes && HasHud())) {
      m_eCurrentType = type;
      m_pTarget = RefOf(operation->GetOwnerGeom());
    }
  }

  // 5. Looking through a keyhole: the view ends once the door is no longer closed.
  if (m_eCurrentType == at::kExitKeyhole && code == AT_OPERATEDOOR && cameraMode == WQ3CAM_PEEKHOLE) {
    // State 1 is the closed door, the one state in which DecideDoorAction offers the keyhole.
    if (RequestDoorInfo(owner).state != 1) {
      // The camera needs no null test here: cameraMode can be WQ3CAM_PEEKHOLE only if there was a
      // camera to read it from.
      player.m_pCamera->PopCameraMode(WQ3CAM_PEEKHOLE);
      m_eCurrentType = at::kNone;
    }
  }
}

bool ZWQ3ActionControl::PlaceOrRetrieve(bool retrieve) {
  ZGEOM* first = m_pPlaceItem ? GetGeomFromRef(m_pPlaceItem) : nullptr;
  ZGEOM* second = m_pPlaceTarget ? GetGeomFromRef(m_pPlaceTarget) : nullptr;
  // Both references are used up before they are checked, so a failed attempt cannot leave a stale
  // pair behind for the next one.
  m_pPlaceItem = 0;
  m_pPlaceTarget = 0;
  ZVelmor3& player = Player();
  if (retrieve) {
    // Taken from the container (the first) is the item (the second).
    if (!first || !first->IsKindOf<ZWQ3ItemContainer>() || !second || !second->IsKindOf<ZItem>()) {
      Log("Action control: nothing to take, or no container to take it from; nothing is retrieved\n");
      return false;
    }
    player.StartRetrieveItem(first, static_cast<ZItem*>(second));
    return true;
  }
  // For placing, the first is the item and the second is what receives it, which may be a geom of
  // any kind. StartPlaceItem takes them the other way round, receiver first.
  if (!first || !first->IsKindOf<ZItem>() || !second) {
    Log("Action control: nothing to place, or nowhere to place it; nothing is placed\n");
    return false;
  }
  player.StartPlaceItem(second, static_cast<ZItem*>(first));
  return true;
}

bool ZWQ3ActionControl::DisposeOfDraggedBody(std::int32_t type, ZAction* operation) {
  ZVelmor3& player = Player();
  const ZGEOMREF body = player.GetDraggedBody();
  if (body == 0 || !GetGeomFromRef(body)) {
    Log("Action control: no body is dragged; \"%s\" is not done\n", at::GetName(type));
    return false;
  }
  // Into a body container by its kind (the operation's owner); over a rail or down a chute
  // into none.
  std::int32_t variant = 0;
  ZGEOM* container = nullptr;
  // The variant does not follow the kind number: kinds 0, 1 and 2 give 3, 2 and 6, so it cannot be
  // computed from the kind. The rail gives 4, and the default of 5 serves the chute, the one other
  // type PerformAction passes in.
  switch (type) {
    case at::kDisposeBodyKind1:
      variant = 2;
      break;
    case at::kDisposeBodyKind0:
      variant = 3;
      break;
    case at::kDisposeBodyKind2:
      variant = 6;
      break;
    case at::kThrowOverRail:
      variant = 4;
      break;
    default:
      variant = 5;
      break;
  }
  // For these three variants PerformAction has already refused a missing operation, but its owner
  // may still be null, and is then passed on as null.
  if (variant == 2 || variant == 3 || variant == 6) container = operation ? operation->GetOwnerGeom() : nullptr;
  player.StartDisposeBody(variant, body, container);
  return true;
}

// Writes the type and target only after all tests have passed; on false both are as they were
// before the call.
bool ZWQ3ActionControl::ChooseBodyContainer(ZGEOM* container) {
  const ZBodyContainer* event = FindBodyContainer(container);
  if (!event) {
    Log("Action control: \"%s\" offers a body container but has none; no choice\n",
        container ? container->GetBaseGeom()->GetDisplayName() : "(none)");
    return false;
  }
  // Refused without a log line, unlike the other refusals here: a container that is in use, shut
  // or shutting is an ordinary passing state.
  if (event->m_bBusy || event->m_nState == ZBodyContainer::kClosed || event->m_nState == ZBodyContainer::kClosing)
    return false;
  if (event->IsFull()) {
    Log("Action control: the body container \"%s\" is full; no body can go in\n",
        container->GetBaseGeom()->GetDisplayName());
    return false;
  }
  // Indexed by the container's kind, so the order has to follow the kind numbers: kind 2 gives
  // kDisposeBodyKind2. The range check below has to stay ahead of the lookup.
  static constexpr std::int32_t kByKind[ZBodyContainer::kKindCount] = {
      at::kDisposeBodyKind0, at::kDisposeBodyKind1, at::kDisposeBodyKind2};
  if (event->m_nKind < 0 || event->m_nKind >= ZBodyContainer::kKindCount) {
    Log("Action control: the body container \"%s\" is of kind %d, which takes no body\n",
        container->GetBaseGeom()->GetDisplayName(), int(event->m_nKind));
    return false;
  }
  m_eCurrentType = kByKind[event->m_nKind];
  m_pTarget = RefOf(container);
  return true;
}

bool ZWQ3ActionControl::FindCombination(ZItem* item) {
  if (!item) return false;
  ZVelmor3& player = Player();
  const std::int32_t type = GetGeomItemType(item);
  for (int i = 0; i < player.m_nCombineEntries; ++i) {
    const ZVelmor3::CombineEntry& entry = player.m_aCombineEntries[i];
    // An entry counts whichever way round it names the pair. For an entry (12, 30) and an item of
    // type 30, the other type is 12; for (5, 5) it is 5 again, so a second item of the same type
    // is looked for in the hands.
    if (entry.firstType != type && entry.secondType != type) continue;
    const std::int32_t other = entry.firstType == type ? entry.secondType : entry.firstType;
    ZItem* with = nullptr;
    if (ZItem* right = player.GetRightHandItem(); right && GetGeomItemType(right) == other)
      with = right;
    else if (ZItem* left = player.GetLeftHandItem(); left && GetGeomItemType(left) == other)
      with = left;
    // The first entry that names the item's type decides: if neither hand holds its partner, the
    // search ends there. The right hand is tried before the left.
    if (!with) return false;
    // The three references are written together, on a full match only. After a failed search they
    // still hold an earlier match, so the return value has to be checked before they are used.
    m_pCombineItem = RefOf(item);
    m_pCombineWith = RefOf(with);
    m_pCombiner = entry.group;
    return true;
  }
  return false;
}

bool ZWQ3ActionControl::HasPickupOrClothesOffer() {
  ZVelmor3& player = Player();
  const ZInventoryList* list = player.GetItemList();
  if (!list) return false;
  const ZGEOMREF self = RefOf(&player);
  const ZItem* right = player.GetRightHandItem();
  const ZItem* left = player.GetLeftHandItem();
  // The list may change while the items answer: walk a copy.
  const ZInventoryList items = *list;
  for (ZGEOMREF ref : items) {
    ZItem* item = ItemOf(ref);
    // Each reference is resolved when its turn comes, so an item removed while an earlier one was
    // answering is passed over. What he already has in his hands is not an offer.
    if (!item || item == right || item == left) continue;
    if (item->GetBaseGeom()->GetFlags() & 0x800u) continue;
    // Items held by someone else are left out; those held by nobody or by the player himself are
    // asked.
    if (item->GetHolderRef() != 0 && item->GetHolderRef() != self) continue;
    // The item answers with the event that carries its action list. The payload lives in a block
    // of its own, so it is released before the answer is used.
    ZEVENTREF found = 0;
    {
      ZMessagePayload<ZEVENTREF*> payload(&found);
      player.SendMessageTo(item, actionmsg::Action_GetActionList.Id(), payload.Handle());
    }
    ZAction* owner = GetActionFromRef(found);
    ZAction::List* actions = owner ? owner->GetList() : nullptr;
    if (!actions) continue;
    // Limited by the array size as well as by the reported count, so a count that is too large
    // cannot read past the end.
    for (int i = 0; i < actions->count && i < ZAction::kMaxActions; ++i) {
      const ZAction* action = GetActionFromRef(actions->actions[std::size_t(i)]);
      if (action && (action->m_eType == AT_PICKUP || action->m_eType == AT_CLOTHES)) return true;
    }
  }
  return false;
}

// --- Doors

ZDoorInfo ZWQ3ActionControl::RequestDoorInfo(ZGEOM* door) {
  ZDoorInfo info;
  // The qualifier is needed because this method has the same name as the message id and would hide
  // it. When nothing is asked or the door does not reply, the default record comes back, so
  // callers that need a real reply should check `answered`.
  if (!door || !actioncontrol::RequestDoorInfo.Id()) return info;
  ZDoorInfo* out = &info;
  ZMessagePayload<ZDoorInfo*> payload(out);
  Player().SendMessageTo(door, actioncontrol::RequestDoorInfo.Id(), payload.Handle());
  return info;
}

// Tests whether the player stands within a box in front of the door, on whichever side he is,
// without facing away from it.
bool ZWQ3ActionControl::PassesApproachTest(ZGEOM* door, const ZDoorInfo& info) {
  ZMat3 rotation;
  ZVec3 centre, feet;
  door->GetWorldTransform(rotation, centre);
  Player().GetWorldPosition(feet);
  ZVec3 normal = info.normal;
  const ZVec3 toPlayer{feet.x - centre.x, feet.y - centre.y, feet.z - centre.z};
  // Turns the normal towards the player's side, so one test serves both sides of the door. With
  // the door at the origin, normal (1, 0, 0) and the player at x = -50, the dot product is -50 and
  // the normal becomes (-1, 0, 0).
  if (ZVec3::Dot(normal, toPlayer) < 0.0f) normal = ZVec3{-normal.x, -normal.y, -normal.z};
  const ZVec3 facing{-rotation.row0.x, -rotation.row0.y, -rotation.row0.z};
  // The normal now points from the door to the player, so a positive product means that he looks
  // away from it. Continuing the example, facing (1, 0, 0) gives -1 and goes on, while facing (-1,
  // 0, 0) gives 1 and fails.
  if (ZVec3::Dot(normal, facing) > 0.0f) return false;
  const ZVec3 reference{centre.x + normal.x * kApproachDistance, centre.y + normal.y * kApproachDistance,
                        centre.z + normal.z * kApproachDistance};
  // The offset is taken from a point kApproachDistance out from the door, then split along the
  // door's own axes, so the limits turn with the door instead of following the world axes.
  const ZVec3 rel{feet.x - reference.x, feet.y - reference.y, feet.z - reference.z};
  const float across = ZVec3::Dot(rel, rotation.row2);
  const float height = ZVec3::Dot(rel, rotation.row1);
  const float depth = ZVec3::Dot(rel, rotation.row0);
  const float halfWidth = door->GetBaseGeom()->GetSize().x;
  return std::fabs(across) <= halfWidth && std::fabs(height) <= kApproachHeight &&
         std::fabs(depth) <= kApproachDepth;
}

std::int32_t ZWQ3ActionControl::DecideForDoor(ZGEOM* door, bool remember) {
  ZVelmor3& player = Player();
  if (remember) m_pTarget = RefOf(door);
  const ZGEOMREF doorRef = RefOf(door);
  ZDoorDecision d;
  d.door = RequestDoorInfo(door);
  // Sending the question may have removed the door, so the pointer is compared with its reference
  // before it is used again. A door that gives no answer offers nothing.
  if (GetGeomFromRef(doorRef) != door || !d.door.answered) return at::kNone;
  const std::int32_t cameraMode = player.m_pCamera ? player.m_pCamera->GetCurrentMode() : WQ3CAM_NONE;
  d.scopeView = player.m_bScopeActive || cameraMode == WQ3CAM_SCOPE || cameraMode == WQ3CAM_BINOCULARS;
  ZItem* right = player.GetRightHandItem();
  d.reloading = right && right->IsKindOf<ZItemWeapon>() && static_cast<ZItemWeapon*>(right)->IsReloading();
  d.peekHoleView = cameraMode == WQ3CAM_PEEKHOLE;
  d.crouched = player.IsCrouched(false);
  d.hostage = player.m_pHostage != nullptr;
  d.approach = PassesApproachTest(door, d.door);
  // Ends the keyhole view once the door is no longer closed. d.peekHoleView stays true, so this
  // call still yields kNone and the door's own action can be offered at the next choice.
  if (d.peekHoleView && d.door.state != 1 && player.m_pCamera)
    player.m_pCamera->PopCameraMode(WQ3CAM_PEEKHOLE);
  // The unlock question is put only for a door that is locked and closed, the one case in which
  // DecideDoorAction looks at mayUnlock.
  if (d.door.locked && d.door.state == 1) {
    bool may = false;
    if (CanWQUnlockDoor.Id()) {
      ZMessagePayload<bool*> payload(&may);
      player.SendMessageTo(door, CanWQUnlockDoor.Id(), payload.Handle());
    }
    // A door that requires no key can be unlocked even when the answer is no or never comes.
    d.mayUnlock = may || !d.door.keyRequired;
  }
  // One character is enough to ask about: when both places are filled, DecideDoorAction does not
  // look at the answer.
  const ZGEOMREF oneInTheWay = d.door.inTheWay[0] ? d.door.inTheWay[0] : d.door.inTheWay[1];
  if (oneInTheWay && MSG_DETERMINELNKOBJLOC.Id()) {
    // The player says whether the character stands in the door's way; without an answer it does.
    struct {
      ZGEOMREF character;
      bool inTheWay;
    } question{oneInTheWay, true};
    ZMessagePayload<decltype(&question)> payload(&question);
    // The player sends this to himself, and the answer comes back in `question`, which starts as
    // true so that silence counts as blocked.
    player.SendMessageTo(&player, MSG_DETERMINELNKOBJLOC.Id(), payload.Handle());
    d.inTheWayStands = question.inTheWay;
  }
  return DecideDoorAction(d);
}

// Works from the gathered facts alone and changes nothing, so it can be called with a record made
// by hand. The order of the tests is the priority of the actions.
std::int32_t ZWQ3ActionControl::DecideDoorAction(const ZDoorDecision& d) {
  const ZDoorInfo& door = d.door;
  // A scope or binocular view blocks the door action, except while the weapon in his right hand is
  // reloading.
  if (d.scopeView && !d.reloading) return at::kNone;
  if (d.peekHoleView) return at::kNone;
  // Comes before the lock test, so a crouched player close to a closed, locked door with a keyhole
  // is offered the look through it rather than the lock.
  if (door.keyhole && d.crouched && door.state == 1 && d.approach) return at::kLookKeyhole;
  const bool someone = door.inTheWay[0] != 0 || door.inTheWay[1] != 0;
  // Used where opening depends on who is there: characters in both places rule it out, and a
  // single one does so only if he really stands in the way.
  auto throughTheWay = [&]() -> std::int32_t {
    if (door.inTheWay[0] && door.inTheWay[1]) return at::kNone;
    return d.inTheWayStands ? at::kNone : at::kOpenDoor;
  };
  if (!d.hostage && d.approach && door.locked && door.state == 1) {
    if (someone) return throughTheWay();
    return d.mayUnlock ? at::kUnLockDoor : at::kPickLock;
  }
  if (!someone) {
    // A locked door that is closed gets here when he holds a hostage or is not in the approach
    // box, and offers nothing. State 3 offers closing here, while for an unlocked door it offers
    // opening.
    if (door.locked) return IsOneOf(door.state, {0, 2, 3, 4}) ? at::kCloseDoor : at::kNone;
    if (IsOneOf(door.state, {0, 2, 4})) return at::kCloseDoor;
    // For example, an unlocked door in state 1 with nobody near is not in the list above but is in
    // this one, so it offers opening.
    return IsOneOf(door.state, {1, 3}) ? at::kOpenDoor : at::kNone;
  }
  // Closing is offered even with a character there; his position matters only for a door that gets
  // past both of these tests, such as a closed one.
  if (IsOneOf(door.state, {0, 2, 4})) return at::kCloseDoor;
  if (door.state == 3) return at::kOpenDoor;
  return throughTheWay();
}

// --- Item kinds

bool ZWQ3ActionControl::IsFirearmKind(const ZGEOM* geom) {
  if (!geom) return false;
  std::int32_t kind = -1;
  // The weapon class is tested first because its kind comes from the template, while another
  // item's own type is read from the item. Both numbers are then held against the same list.
  if (geom->IsKindOf<ZWQ3ItemWeapon>())
    kind = WeaponKindOf(geom);
  else if (geom->IsKindOf<ZWQ3Item>())
    kind = static_cast<const ZWQ3Item*>(geom)->GetItemType();
  return IsOneOf(kind, {2, 4, 5, 6, 7});
}

bool ZWQ3ActionControl::IsConcealableWeapon(const ZGEOM* geom) {
  if (!geom || !geom->IsKindOf<ZWQ3ItemWeapon>()) return false;
  const ZItemTemplate* templ = static_cast<const ZItemWeapon*>(geom)->GetTemplate();
  // A weapon carried in two hands is refused whatever its kind, and so is one without a template,
  // since its carry kind cannot be known.
  if (!templ || templ->GetCarryKind() == IH_TWOHANDED) return false;
  return IsOneOf(WeaponKindOf(geom), {0, 1, 8, 9, 10, 13});
}

bool ZWQ3ActionControl::IsSuitcaseContainer(const ZGEOM* geom) {
  return geom && geom->IsKindOf<ZWQ3ItemContainer>() &&
         IsOneOf(static_cast<const ZWQ3ItemContainer*>(geom)->GetItemType(), {61, 63, 64});
}

// --- Performing

bool ZWQ3ActionControl::PerformAction() {
  ZVelmor3& player = Player();
  const ZGEOMREF self = RefOf(&player);
  const std::int32_t type = m_eCurrentType;
  ZAction* operation = GetOperation();
  ZGEOM* target = GetTarget();
  // The types below act on the target and need it still there.
  const bool needsTarget =
      IsOneOf(type, {at::kOpenDoor, at::kCloseDoor, at::kLockDoor, at::kUnLockDoor, at::kPickLock, at::kTalk,
                     at::kSurrendWeapons, at::kStealTape, at::kElevatorButton, at::kDragBody, at::kPutInSuitcase,
                     at::kHideWeapon, at::kOpenLid, at::kCloseLid, at::kUseKeyCard, at::kClimbHatch,
                     at::kStrangleInElevator, at::kPutItemElev, at::kPlaceBomb, at::kUseSwitch, at::kToggleLight,
                     at::kActivateFirealarm, at::kPlaceItemToPos, at::kBreakUtilBox, at::kLookKeyhole});
  // Checked once for the whole list, so the cases below can use `target` without a test. A new
  // case that uses it has to be added to the list above.
  if (needsTarget && !target) {
    Log("Action control: the target of \"%s\" is gone; nothing is done\n", at::GetName(type));
    return false;
  }
  // And these start from the offered operation.
  const bool needsOperation =
      IsOneOf(type, {at::kActionKill, at::kUseWeaponStorage, at::kHideInCloset, at::kHideBodyTable,
                     at::kDisposeBodyKind0, at::kDisposeBodyKind1, at::kDisposeBodyKind2});
  if (needsOperation && !operation) {
    Log("Action control: the operation of \"%s\" is gone; nothing is done\n", at::GetName(type));
    return false;
  }
  switch (type) {
    case at::kOpenDoor:
      return RequestDoorOpen(target, self);
    case at::kCloseDoor:
      return RequestDoorClose(target, self);
    case at::kLockDoor:
      return SendNamed(m_pTarget, "MSG_LOCKDOOR", self);
    case at::kUnLockDoor:
      player.StartUnlockDoor(target);
      return true;
    case at::kPickLock:
      player.StartPickLock(target);
      return true;
    case at::kPushPerson:
    case at::kHumanShield: {
      // Resolved again here because these two types act on the character rather than on m_pTarget,
      // so the target check above does not cover them.
      ZGEOM* actor = m_pActorInFront ? GetGeomFromRef(m_pActorInFront) : nullptr;
      if (!actor) {
        Log("Action control: the character in front of the player is gone; \"%s\" is not done\n", at::GetName(type));
        return false;
      }
      if (type == at::kPushPerson)
        player.StartPushActor(actor, true, kPlainPush, 0.0f);
      else
        player.StartHumanShield(actor);
      return true;
    }
    case at::kDragBody:
      player.StartDragBody(target);
      return true;
    case at::kClimbHatch:
      player.StartClimbHatch(target);
      return true;
    case at::kPlaceItem:
    case at::kPlace:
      return PlaceOrRetrieve(false);
    case at::kRetrieveItem:
    case at::kRetrieve:
      return PlaceOrRetrieve(true);
    case at::kUseSwitch:
    case at::kToggleLight:
    case at::kActivateFirealarm:
      // The type is passed along because three different actions share this call, and it is what
      // tells them apart.
      player.StartUseSwitch(target, type, 0);
      return true;
    case at::kBreakUtilBox:
      player.StartBreakUtilBox(target);
      return true;
    case at::kDisposeBodyKind1:
    case at::kDisposeBodyKind0:
    case at::kDisposeBodyKind2:
    case at::kThrowOverRail:
    case at::kThrowIntoChute:
      return DisposeOfDraggedBody(type, operation);
    case at::kCombine: {
      // All three references are checked together, as the items or the group may have gone since
      // FindCombination stored them.
      if (!ItemOf(m_pCombineItem) || !ItemOf(m_pCombineWith) || !GetGeomFromRef(m_pCombiner)) {
        Log("Action control: a combination whose items or group are gone; nothing is done\n");
        return false;
      }
      // The item on offer comes first and the one in his hand second. The array has to outlive the
      // send, because the payload carries its address rather than a copy of the pair.
      const ZGEOMREF pair[2] = {m_pCombineItem, m_pCombineWith};
      ZMessagePayload<const ZGEOMREF*> payload(pair);
      return SendNamed(m_pCombiner, "CombineItems", payload.Handle());
    }
    case at::kTalk:
    case at::kSurrendWeapons:
    case at::kStealTape:
    case at::kElevatorButton:
      // These four have no fixed message: the operation brings its own, and an operation whose
      // message is 0 has nothing to send.
      if (!operation || !operation->m_Message) return false;
      player.SendMessageTo(target, operation->m_Message, self);
      return true;
    case at::kLookKeyhole:
      player.EnterPeekHole(target);
      return true;
    case at::kHumanShieldRelease:
      player.StartHumanShieldRelease();
      return true;
    case at::kPutInSuitcase:
      player.StartSuitcaseAction(target);
      return true;
    case at::kHideWeapon:
      player.StartHideWeapon(target);
      return true;
    case at::kHideInCloset:
      player.EnterHidingPlace(operation);
      return true;
    case at::kOpenLid:
      return SendNamed(m_pTarget, "ContainerOpen", self);
    case at::kCloseLid:
      return SendNamed(m_pTarget, "ContainerClose", self);
    case at::kUseKeyCard:
      return SendNamed(m_pTarget, "MSG_USEKEYCARD", self);
    case at::kStrangleInElevator:
      player.StartStrangleInElevator(m_pTarget, player.m_rElevator);
      return true;
    case at::kPutItemElev:
      player.StartBoxToElevator(m_pTarget);
      return true;
    case at::kPlaceBomb:
      return SendNamed(m_pTarget, "PlaceBomb", 0);
    case at::kActionKill:
      player.StartCutSequenceFrom(operation);
      return true;
    case at::kHideBodyTable:
      player.StartHideBodyOnTable(operation);
      return true;
    case at::kPlaceItemToPos:
      return SendNamed(m_pTarget, "PlaceItemToPos", 0);
    case at::kUseWeaponStorage:
      player.StartUseWeaponStorage(operation);
      return true;
    case at::kExitKeyhole:
      // The mode is checked again so that the pop cannot be asked for when another view has taken
      // over since the choice. The result is true even when there is nothing left to end.
      if (player.m_pCamera && player.m_pCamera->GetCurrentMode() == WQ3CAM_PEEKHOLE)
        player.m_pCamera->PopCameraMode(WQ3CAM_PEEKHOLE);
      return true;
    case at::kExitCloset:
      // A request to leave that comes sooner than kClosetLeaveDelay after he entered is ignored,
      // yet it still returns true, so it counts as dealt with rather than as left to the offered
      // operation.
      if (player.m_pCamera && player.m_pCamera->GetCurrentMode() == WQ3CAM_HIDINGPLACE &&
          GameSeconds() - player.m_fClosetEnterTime >= kClosetLeaveDelay)
        player.m_pCamera->PopCameraMode(WQ3CAM_HIDINGPLACE);
      return true;
    default:
      // The other types are carried out through the offered operation.
      return false;
  }
}

}  // namespace vq
