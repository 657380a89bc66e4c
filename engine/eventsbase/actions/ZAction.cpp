// ZAction: life, the shared list, use, evaluation and range. The scene values, the saved
// fields and the type names are in ZActionValues.cpp.
#include "engine/eventsbase/actions/ZAction.h"

#include <algorithm>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/actions/ZActionController.h"
#include "engine/eventsbase/actions/ZActionMessages.h"
#include "engine/eventsbase/actions/ZActionUsers.h"
#include "engine/eventsbase/services/ZEventGameLinks.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

// Gives an object a set of usable actions that share one list. One action of the geom owns the
// list and the characters in range; the others hold only a reference to it and reach the list
// through GetSharedList. Register finds the owner by sending a message to the geom, or makes this
// action the owner, and Unregister hands the list to an heir. Evaluate asks CanUse for each listed
// action, then moves the character in or out of range, and Use carries an action out. Messages can
// stop or destroy actions midway, so code that sends one looks its references up again before
// going on.
VQ_ROUTINE_CLASS_WITH_VALUES(ZAction, ZGEOM, Action, 0, 0x20, &ZAction::s_SceneValues);

namespace objectaction {

// The record flag an object that offers actions carries (a category bit).
constexpr std::uint32_t kRecordActionFlag = 0x2;
// The scene root's list of the objects that offer actions.
constexpr const char* kActionObjectsList = "ActionObjects";

// A null or empty wanted text is a wildcard and matches even an action that has no text; otherwise
// a missing text fails and case is ignored.
bool TextsMatch(const ZInternString& text, const char* wanted) {
  if (!wanted || !*wanted) return true;
  const char* have = text.Text();
  return have && CompareNoCase(have, wanted) == 0;
}

// The text a message's data word names, or null (data 0, or a word that is no text payload).
const char* PayloadText(std::uint32_t data) {
  const char* const* text = data ? ZMessagePayload<const char*>::Resolve(data) : nullptr;
  return text ? *text : nullptr;
}

// The actions among the geom's events, in attach order.
template <class Visit>
void ForEachActionEvent(ZGEOM* geom, Visit&& visit) {
  // The visitor returns false to end the walk early. Events of other classes are skipped by the
  // cast.
  if (!geom || !geom->m_pEventList) return;
  ZGeomEventList& list = geom->m_pEventList->m_List;
  ZGeomEventListIterator it;
  for (list.Begin(it); ZEVENTREF h = list.GetEvent(it); list.Next(it)) {
    if (auto* action = dynamic_cast<ZAction*>(GetEventFromRef(h))) {
      if (!visit(action)) return;
    }
  }
}

void RemoveFromActionObjects(ZGEOMREF object) {
  ZGEOM* list = FindGeomByScenePath(kActionObjectsList);
  if (list && list->IsKindOf<ZLIST>()) static_cast<ZLIST*>(list)->RemoveRef(object);
}

}  // namespace objectaction

using namespace objectaction;

void LinkObjectActions() {}

ZAction* CastToAction(ZEventBase* event) { return dynamic_cast<ZAction*>(event); }

// After OnStop this does nothing, because Unregister returns at once when m_bRegistered is already
// false.
ZAction::~ZAction() { Unregister(); }

// --- The shared list

ZAction::List* ZAction::GetSharedList() {
  // The owner is looked up by reference on each call and must still carry m_bListOwner, so a
  // reference to an action that has given the list up yields null instead of an old list.
  ZAction* owner = GetActionFromRef(m_rListOwner);
  return owner && owner->m_bListOwner ? &owner->m_OwnList : nullptr;
}

// The caller's array needs room for kMaxActions pointers. References that no longer resolve are
// skipped, so the result can be smaller than list->count; the order of the list is kept.
int ZAction::CollectList(ZAction** out) {
  const List* list = GetList();
  int n = 0;
  if (!list) return 0;
  for (int i = 0; i < list->count; ++i) {
    if (ZAction* action = GetActionFromRef(list->actions[std::size_t(i)])) out[n++] = action;
  }
  return n;
}

// Joins the geom's shared list, or starts one when no other action answers. Does nothing without a
// geom or when already registered.
void ZAction::Register() {
  ZGEOM* geom = GetOwnerGeom();
  if (m_bRegistered || !geom) return;
  if (!GetList()) {
    m_bListOwner = false;
    m_rListOwner = 0;
    // Must start at 0: OnMessage answers only into a slot that is still 0, so the first owner to
    // answer wins.
    ZEVENTREF found = 0;
    {
      ZMessagePayload<ZEVENTREF*> payload(&found);
      const ZEVENTREF self = GetRef();
      geom->SendMessageTo(geom, actionmsg::Action_GetActionList.Id(), payload.Handle());
      // The message may have ended this action; from here on its fields may be touched only if the
      // reference still leads back to it.
      if (GetEventFromRef(self) != this) return;
    }
    ZAction* owner = GetActionFromRef(found);
    // The answer counts only if it names another action that owns a list on this same geom.
    // Otherwise this action becomes the owner with an empty list and enters itself below.
    if (owner && owner != this && owner->m_bListOwner && owner->GetOwnerGeom() == geom) {
      m_rListOwner = found;
    } else {
      m_bListOwner = true;
      m_rListOwner = GetRef();
      m_OwnList = List{};
    }
  }
  List* list = GetList();
  const ZEVENTREF self = GetRef();
  if (std::find(list->actions.begin(), list->actions.begin() + list->count, self) != list->actions.begin() + list->count)
    return;
  if (list->count >= kMaxActions) {
    // The limit is the data's to respect: the action stays out of the object's list.
    Log("Action: \"%s\" carries more than %d actions; one is left out", geom->GetName(), kMaxActions);
    if (m_bListOwner) m_bListOwner = false;
    m_rListOwner = 0;
    return;
  }
  list->actions[std::size_t(list->count++)] = self;
  m_bRegistered = true;
  // Only the list owner is handed to the controller; members are reached through its list.
  if (m_bListOwner) {
    if (ZActionController* controller = GetActionController(true)) controller->AddAction(this);
  }
}

// Leaves the shared list. A member just drops out and flags its owner; an owner passes list and
// range on to an heir, or, as the last action, sends the characters away and withdraws the object
// from the scene's list.
void ZAction::Unregister() {
  if (!m_bRegistered) return;
  // Cleared first, so a second call from OnStop or the destructor finds nothing to do.
  m_bRegistered = false;
  const ZEVENTREF self = GetRef();
  ZGEOM* geom = GetOwnerGeom();
  if (m_bListOwner) {
    if (ZActionController* controller = GetActionController(false)) controller->RemoveAction(this);
  }
  // Has to come before m_bListOwner and m_rListOwner are cleared below, since the list is found
  // through them.
  List* list = GetList();
  if (list) {
    auto end = list->actions.begin() + list->count;
    auto at = std::find(list->actions.begin(), end, self);
    if (at != end) {
      // Closes the gap and keeps the order: removing B from A, B, C leaves A, C, 0 with count 2.
      std::copy(at + 1, end, at);
      list->actions[std::size_t(--list->count)] = 0;
    }
  }
  if (!m_bListOwner) {
    if (ZAction* owner = GetActionFromRef(m_rListOwner)) owner->m_RefreshState = 3;
    m_rListOwner = 0;
    return;
  }
  m_bListOwner = false;
  m_rListOwner = 0;
  // The first action left takes the list over, with the characters in range.
  ZAction* heir = nullptr;
  // Drops references at the front that no longer resolve until a live action turns up or the list
  // is empty. This action was taken out above, so it cannot become its own heir.
  while (m_OwnList.count > 0 && !heir) {
    heir = GetActionFromRef(m_OwnList.actions[0]);
    if (!heir) {
      std::copy(m_OwnList.actions.begin() + 1, m_OwnList.actions.begin() + m_OwnList.count, m_OwnList.actions.begin());
      m_OwnList.actions[std::size_t(--m_OwnList.count)] = 0;
    }
  }
  if (heir) {
    heir->m_bListOwner = true;
    heir->m_rListOwner = heir->GetRef();
    // The range is copied along with the list, so characters already in range stay there and get
    // no leave message for the change of owner.
    heir->m_OwnList = m_OwnList;
    heir->m_InRange = m_InRange;
    heir->m_nInRange = m_nInRange;
    heir->m_RefreshState = 3;
    m_OwnList = List{};
    m_nInRange = 0;
    const ZEVENTREF heirRef = heir->GetRef();
    // Walks the geom's events, not the list, so each other action on the geom points to the new
    // owner. This action is skipped because its reference was just cleared.
    ForEachActionEvent(geom, [&](ZAction* action) {
      if (action != this) action->m_rListOwner = heirRef;
      return true;
    });
    if (ZActionController* controller = GetActionController(false)) controller->AddAction(heir);
    return;
  }
  m_OwnList = List{};
  const ZGEOMREF object = GetRefFromGeom(geom);
  // Works on a local copy with the count already 0: a leave message may change or end this action
  // while the loop runs.
  const std::array<ZGEOMREF, kMaxInRange> left = m_InRange;
  const int leftCount = m_nInRange;
  m_nInRange = 0;
  for (int i = 0; i < leftCount && geom; ++i) {
    // If the geom is gone after a send, geom becomes null, which ends the loop before it is used
    // again.
    if (geom->SendMessageToRef(left[std::size_t(i)], actionmsg::MSG_LEAVEITEMRANGE.Id(), object) &&
        GetGeomFromRef(object) != geom)
      geom = nullptr;
  }
  // Checked by reference once more, because the steps below need the geom itself.
  if (!GetGeomFromRef(object)) return;
  RemoveFromActionObjects(object);
  // The flag is left alone when m_bRecordFlag1 says the geom already had it at OnInit or OnStart.
  if (!m_bRecordFlag1) geom->GetBaseGeom()->ChangeFlags(0, kRecordActionFlag);
}

// --- Life

void ZAction::OnInit() {
  m_bListOwner = false;
  m_RefreshState = 3;
  // The scene's "m_bEnabled" false was read before the init: it stays.
  m_Flags = kFlagNotUsable | (m_Flags & kFlagDisabled);
  ZGEOM* geom = GetOwnerGeom();
  m_bIsItem = actionusers::IsItem(geom);
  // Read before Register, so it tells what the geom carried before this action joined.
  m_bRecordFlag1 = (geom->GetBaseGeom()->GetFlags() & kRecordActionFlag) != 0;
  const ZEVENTREF self = GetRef();
  GetActionController(true);
  // Getting the controller and registering may both run other code, so each is followed by a check
  // that this action still exists.
  if (GetEventFromRef(self) != this) return;
  Register();
  if (GetEventFromRef(self) != this) return;
  if (m_bStarted) NotifyChange();
}

void ZAction::OnStage1() { m_bStarted = true; }

void ZAction::OnStart() {
  m_bRecordFlag1 = (GetOwnerGeom()->GetBaseGeom()->GetFlags() & kRecordActionFlag) != 0;
  if (m_bListOwner) m_rListOwner = GetRef();
}

void ZAction::OnStop() {
  Unregister();
  m_sText.Release();
  m_sTextId.Release();
}

void ZAction::NotifyChange() {
  if (ZGEOM* geom = GetOwnerGeom()) geom->SendMessageTo(geom, actionmsg::ACTIONCHANGE.Id(), 1);
}

int ZAction::OnMessage(std::uint16_t message, std::uint32_t data) {
  // Every object in the player's reach is asked for its list each frame. The list owner
  // answers from its own fields, so that path makes no call and needs no stack frame; a
  // member looks its owner up out of line, and every other message goes on to OnOtherMessage.
  if (actionmsg::Is(message, actionmsg::Action_GetActionList)) {
    ZEVENTREF* const* out = ZMessagePayload<ZEVENTREF*>::Resolve(data);
    // A slot that is already filled means another action has answered; that answer stands.
    if (!out || !*out || **out != 0) return 0;
    if (m_bListOwner) {
      **out = GetRef();
      return 0;
    }
    return AnswerFromSharedList(**out);
  }
  return OnOtherMessage(message, data);
}

int ZAction::AnswerFromSharedList(ZEVENTREF& answer) {
  // The answer stays 0 when the owner cannot be found, and an action that asks from Register then
  // starts a list of its own.
  if (GetSharedList()) answer = m_rListOwner;
  return 0;
}

int ZAction::OnOtherMessage(std::uint16_t message, std::uint32_t data) {
  using actionmsg::Is;
  // Returns straight after Stop, so nothing below works on a stopped action.
  if (Is(message, actionmsg::ActionRemove)) {
    Stop();
    return 0;
  }
  // Hide and show apply to this action alone, so they are handled before the owner check. An id of
  // 0 means none is set, and if both ids are equal, hide wins.
  if (m_HideMessage && message == m_HideMessage) {
    m_Flags |= kFlagDisabled;
  } else if (m_ShowMessage && message == m_ShowMessage) {
    m_Flags &= ~kFlagDisabled;
  }
  // The orders below act on the whole list, so only its owner carries them out; otherwise each
  // member that received the message would repeat them.
  if (!m_bListOwner) return 0;
  if (Is(message, actionmsg::EnableAction) || Is(message, actionmsg::DisableAction)) {
    // A word that names no text is not an order for every action.
    const char* textId = PayloadText(data);
    // Data 0 gives a null text, which TextsMatch takes as a match for all actions in the list.
    if (data == 0 || textId) SetDisabledByName(textId, Is(message, actionmsg::DisableAction));
  } else if (Is(message, actionmsg::RemoveNamedAction)) {
    if (const char* text = PayloadText(data)) RemoveNamed(text);
  } else if (Is(message, actionmsg::CharacterEnterRange)) {
    EnterRange(data);
  } else if (Is(message, actionmsg::CharacterLeaveRange)) {
    LeaveRange(data);
  } else if (Is(message, actionmsg::GetNearObjects)) {
    Log("Action: GetNearObjects reached \"%s\"; objects with actions do not answer it", GetOwnerGeom()->GetName());
  }
  return 0;
}

// --- Operations

bool ZAction::CanUse(ZGEOM* character) {
  // The disabled flags come first and beat even AT_ALWAYSINRANGE, which in turn is the only type
  // usable without a character. A player is judged through IActionUsers, and the answer is no when
  // there is none; other characters are asked by message.
  if (m_Flags & (kFlagDisabled | kFlagDisabledByName)) return false;
  if (m_eType == AT_ALWAYSINRANGE) return true;
  if (!character) return false;
  if (actionusers::IsPlayer(character)) {
    IActionUsers* users = GetActionUsers();
    return users && users->CanUseGeomAction(character, GetRef());
  }
  ZCanOperateObject question;
  question.action = GetRef();
  ZCanOperateObject* answer = &question;
  ZMessagePayload<ZCanOperateObject*> payload(answer);
  GetOwnerGeom()->SendMessageTo(character, actionmsg::CanOperateObject.Id(), payload.Handle());
  // The receiver writes into the question on this stack frame, so the answer is read once the send
  // has returned. Only exactly 1 means yes.
  return question.allowed == 1;
}

// Returns the first action that meets all the conditions, or null. A null or empty textId, type -1
// and userRef 0 each leave their condition out; the unnamed second parameter has no effect.
ZAction* ZAction::FindAction(const char* textId, std::uint32_t, std::int32_t type, ZGEOMREF userRef) {
  auto matches = [&](ZAction* a) {
    return TextsMatch(a->m_sTextId, textId) && (type == -1 || a->m_eType == type) &&
           (userRef == 0 || a->m_rUserRef == userRef);
  };
  // Once started, the shared list is searched; before that, the geom's events are, which also
  // finds actions that have not joined the list.
  if (m_bStarted) {
    ZAction* actions[kMaxActions];
    const int n = CollectList(actions);
    for (int i = 0; i < n; ++i)
      if (matches(actions[i])) return actions[i];
    return nullptr;
  }
  ZAction* found = nullptr;
  ForEachActionEvent(GetOwnerGeom(), [&](ZAction* a) {
    if (matches(a)) found = a;
    return found == nullptr;
  });
  return found;
}

// Carries the action out if CanUse allows it. AT_PLACEITEM tells the character first and then the
// target; AT_GENERIC with both message and target sends just that message; the rest, including
// AT_GENERIC without a target, goes to IActionUsers for a controlled character.
void ZAction::Use(ZGEOMREF characterRef) {
  ZGEOM* character = GetGeomFromRef(characterRef);
  if (!CanUse(character)) return;
  const ZEVENTREF self = GetRef();
  ZGEOM* geom = GetOwnerGeom();
  const bool sends = m_Message != 0 && m_rTarget != 0;
  if (m_eType == AT_PLACEITEM) {
    if (character) geom->SendMessageTo(character, actionmsg::PlaceItem2.Id(), self);
    // Placing the item may end this action, and the target message below still needs its fields.
    if (GetEventFromRef(self) != this) return;
    if (sends) GetOwnerGeom()->SendMessageToRef(m_rTarget, m_Message, characterRef);
  } else if (m_eType == AT_GENERIC && sends) {
    geom->SendMessageToRef(m_rTarget, m_Message, characterRef);
  } else if (actionusers::IsControlled(character)) {
    if (IActionUsers* users = GetActionUsers()) users->UseGeomAction(character, self);
  }
}

void ZAction::UseAll(ZGEOMREF character) {
  ZAction* actions[kMaxActions];
  const int n = CollectList(actions);
  ZEVENTREF chosen[kMaxActions];
  int count = 0;
  // Used only in the loop before the first Use, since a use may stop this action and OnStop
  // releases its text. If this action has no text, all listed actions are chosen.
  const char* text = m_sText.Text();
  for (int i = 0; i < n; ++i) {
    if (TextsMatch(actions[i]->m_sText, text)) chosen[count++] = actions[i]->GetRef();
  }
  // A use may stop actions: each is looked up again before its turn.
  for (int i = 0; i < count; ++i) {
    if (ZAction* action = GetActionFromRef(chosen[i])) action->Use(character);
  }
}

void ZAction::SetPromptText(const char* text) {
  // The null id leaves m_sTextId as it was.
  SetText(text, nullptr);
  if (m_bStarted) NotifyChange();
}

void ZAction::SetType(std::int32_t type) {
  if (!ActionTypeName(type)) {
    Log("Action: type %d is not an action type; the type stays", type);
    return;
  }
  m_eType = EActionType(type);
  if (m_bStarted) NotifyChange();
}

void ZAction::SetMessage(std::uint16_t message) { m_Message = message; }

void ZAction::SetValue(std::uint32_t value) {
  m_iValue = value;
  if (m_bStarted) NotifyChange();
}

// Passes on the reference, not the pointer. Without a controller nothing happens.
void ZAction::RemoveLater() {
  if (ZActionController* controller = GetActionController(false)) controller->RemoveLater(GetRef());
}

// Fills in all values at once without sending a change message. An unknown type is logged and
// skipped, but the other values are still set.
void ZAction::Setup(const char* text, const char* textId, std::int32_t type, std::uint16_t message, ZGEOMREF target,
                    std::uint32_t value, std::uint32_t value2, ZGEOMREF userRef) {
  if (ActionTypeName(type)) {
    m_eType = EActionType(type);
  } else {
    Log("Action: type %d is not an action type; the type stays", type);
  }
  m_Message = message;
  m_rTarget = target;
  m_iValue = value;
  m_iValue2 = value2;
  m_rUserRef = userRef;
  // These are the ids OnOtherMessage compares with to set and clear kFlagDisabled.
  m_HideMessage = actionmsg::ActionHide.Id();
  m_ShowMessage = actionmsg::ActionShow.Id();
  SetText(text, textId);
}

// Refreshes kFlagNotUsable on each listed action for this character and reports only real changes.
// One usable action out of three is enough to bring the character into range; with none, the
// character leaves it.
void ZAction::Evaluate(ZGEOM* character) {
  ZGEOM* geom = GetOwnerGeom();
  if (m_bIsItem && (geom->GetBaseGeom()->GetFlags() & kGeomDisabled)) return;
  const ZEVENTREF self = GetRef();
  const ZGEOMREF characterRef = GetRefFromGeom(character);
  ZAction* actions[kMaxActions];
  ZEVENTREF refs[kMaxActions];
  const int n = CollectList(actions);
  // References are taken up front because CanUse and NotifyChange send messages that may end any
  // action still to come.
  for (int i = 0; i < n; ++i) refs[i] = actions[i]->GetRef();
  bool usable = false;
  for (int i = 0; i < n; ++i) {
    ZAction* action = GetActionFromRef(refs[i]);
    if (!action) continue;
    const bool was = (action->m_Flags & kFlagNotUsable) != 0;
    if (action->CanUse(GetGeomFromRef(characterRef))) {
      // Set before the existence check, so an action that ended while answering yes still counts.
      usable = true;
      if (GetActionFromRef(refs[i]) != action) continue;
      action->m_Flags &= ~kFlagNotUsable;
      if (was && action->m_bStarted) action->NotifyChange();
    } else {
      if (GetActionFromRef(refs[i]) != action) continue;
      action->m_Flags |= kFlagNotUsable;
      if (!was && action->m_bStarted) action->NotifyChange();
    }
    // The range calls after the loop use this action's own fields, so the work stops if it has
    // gone.
    if (GetEventFromRef(self) != this) return;
  }
  if (usable) {
    EnterRange(characterRef);
  } else {
    LeaveRange(characterRef);
  }
}

void ZAction::Enable() {
  // Clears only this bit; an action disabled by name stays disabled.
  m_Flags &= ~kFlagDisabled;
  if (m_bListOwner) {
    if (ZActionController* controller = GetActionController(false)) controller->RefreshAction(this);
  }
}

// The two arguments treat null differently: a null text clears the old one, a null textId keeps
// it.
void ZAction::SetText(const char* text, const char* textId) {
  m_sText.Release();
  if (text) m_sText.Assign(text);
  if (textId) {
    m_sTextId.Release();
    m_sTextId.Assign(textId);
  }
}

// --- Range

void ZAction::EnterRange(ZGEOMREF characterRef) {
  if (!m_bListOwner) return;
  ZGEOM* character = GetGeomFromRef(characterRef);
  if (!actionusers::IsCharacter(character)) return;
  const auto end = m_InRange.begin() + m_nInRange;
  // A character already listed, or one too many for kMaxInRange, is ignored without a message, so
  // a character in range is not told again on each Evaluate.
  if (std::find(m_InRange.begin(), end, characterRef) != end || m_nInRange >= kMaxInRange) return;
  // Entered before the message goes out, so a nested call for the same character finds it listed.
  m_InRange[std::size_t(m_nInRange++)] = characterRef;
  ZGEOM* geom = GetOwnerGeom();
  geom->SendMessageTo(character, actionmsg::MSG_ENTERITEMRANGE.Id(), GetRefFromGeom(geom));
}

void ZAction::LeaveRange(ZGEOMREF characterRef) {
  if (!m_bListOwner) return;
  const auto end = m_InRange.begin() + m_nInRange;
  const auto at = std::find(m_InRange.begin(), end, characterRef);
  if (at == end) return;
  *at = m_InRange[std::size_t(m_nInRange - 1)];
  // The last entry has moved into the freed slot, so order is not kept: A leaving A, B, C gives C,
  // B, 0 with count 2.
  m_InRange[std::size_t(--m_nInRange)] = 0;
  // When the player leaves, all listed actions become not usable, so the next Evaluate that finds
  // one usable sees a change and reports it.
  if (characterRef != 0 && characterRef == GetPlayerGeomRef(0)) {
    ZAction* actions[kMaxActions];
    const int n = CollectList(actions);
    for (int i = 0; i < n; ++i) actions[i]->m_Flags |= kFlagNotUsable;
  }
  ZGEOM* geom = GetOwnerGeom();
  geom->SendMessageToRef(characterRef, actionmsg::MSG_LEAVEITEMRANGE.Id(), GetRefFromGeom(geom));
}

// Uses a bit of its own, so enabling by name does not undo a hide message, nor the reverse.
void ZAction::SetDisabledByName(const char* textId, bool disabled) {
  ZAction* actions[kMaxActions];
  const int n = CollectList(actions);
  for (int i = 0; i < n; ++i) {
    if (!TextsMatch(actions[i]->m_sTextId, textId)) continue;
    if (disabled) {
      actions[i]->m_Flags |= kFlagDisabledByName;
    } else {
      actions[i]->m_Flags &= ~kFlagDisabledByName;
    }
  }
}

void ZAction::RemoveNamed(const char* text) {
  ZAction* actions[kMaxActions];
  const int n = CollectList(actions);
  for (int i = 0; i < n; ++i) {
    const char* have = actions[i]->m_sText.Text();
    // Compares the prompt text, not the text id, and has no wildcard: an action without text is
    // never picked.
    if (have && CompareNoCase(have, text) == 0) actions[i]->RemoveLater();
  }
}

// --- Made by code

ZAction* SetupGeomAction(ZGEOM* geom, const char* textKey, const char* textId, std::int32_t type,
                         std::uint16_t message, ZGEOMREF target, std::uint32_t value, ZGEOMREF userRef) {
  // Returns null without a geom, or when the event could not be made or is not a ZAction.
  if (!geom) return nullptr;
  ZEventBase* made = geom->AddEvent("ZGEOM_Action");
  const ZEVENTREF ref = made ? made->GetRef() : 0;
  ZAction* action = GetActionFromRef(ref);
  if (!action) return nullptr;
  const char* text = textKey ? LocaliseActionText(textKey) : nullptr;
  action->Setup(text, textId, type, message, target, value, 0, userRef);
  // Looked up again so that the caller gets null, not a dead pointer, if the action ended during
  // the setup.
  return GetActionFromRef(ref);
}

}  // namespace vq
