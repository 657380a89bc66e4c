/*
 * Exercises ZAction on small hand-built scenes: how the actions of one object share a list, who
 * may use them, and what they send. One action of the object owns the list and stands for the
 * object in the controller, while the others reach the list through the owner's handle. Evaluating
 * the owner for a character updates the usable flag of each action in the list and brings the
 * character in or out of range. The tests read the results from two logs, one of messages received
 * by sinks and one of what characters were told. Both are emptied when taken, so each check sees
 * only what happened since the last one.
 */
#include "engine/eventsbase/actions/ZAction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "tests/engine/eventsbase/actions/ActionTestFixture.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::CharacterEntry;
using Log = std::vector<test::SinkEntry>;

class ZActionTest : public test::ActionSceneTest {
 protected:
  // Swapping with an empty vector clears the shared log as it is read. Call it once and drop the
  // result to forget what the setup caused.
  static Log TakeSink() {
    Log out;
    out.swap(test::MessageSink::log);
    return out;
  }
  // The handles of the actions in the list of `action`.
  static std::vector<ZEVENTREF> ListOf(ZAction* action) {
    // A member answers with its owner's list, so any action of the object will do here. Only the
    // first `count` entries of the array are in use, and an action that belongs to no list gives
    // an empty result.
    const ZAction::List* list = action->GetList();
    return list ? std::vector<ZEVENTREF>(list->actions.begin(), list->actions.begin() + list->count)
                : std::vector<ZEVENTREF>{};
  }
  void SendText(ZGEOM* geom, const ZMessageId& message, const char* text) {
    // A null text sends the message with no data at all, which receivers treat differently from a
    // word that names no text.
    if (!text) {
      geom->HandleMessage(message.Id(), 0, nullptr);
      return;
    }
    // The payload must outlive the call below, since the receiver gets only its handle.
    ZMessagePayload<const char*> payload(text);
    geom->HandleMessage(message.Id(), payload.Handle(), nullptr);
  }
  // Evaluates the object's actions for the character right away.
  static void Evaluate(ZAction* owner, ZGEOM* character) { owner->Evaluate(character); }
};

TEST_F(ZActionTest, TheFirstActionOwnsTheListAndHandsItOnWhenItStops) {
  ZGEOM* door = Place("door", 0);
  ZAction* open = AddAction(door, "Open");
  ZAction* lock = AddAction(door, "Lock");
  ZAction* knock = AddAction(door, "Knock");
  ASSERT_TRUE(open && lock && knock);
  EXPECT_TRUE(open->IsListOwner());
  EXPECT_FALSE(lock->IsListOwner());
  EXPECT_EQ(ListOf(knock), (std::vector<ZEVENTREF>{open->GetRef(), lock->GetRef(), knock->GetRef()}));
  ZEVENTREF answered = 0;
  {
    // The payload carries the address of `answered`, and the action writes its answer through it.
    // The inner block ends the payload before the answer is read.
    ZMessagePayload<ZEVENTREF*> payload(&answered);
    door->HandleMessage(actionmsg::Action_GetActionList.Id(), payload.Handle(), nullptr);
  }
  EXPECT_EQ(answered, open->GetRef());
  ZActionController* controller = Controller();
  ASSERT_NE(controller, nullptr);
  test::TestCharacter* guard = Character("guard", 10);
  controller->AddEvaluator(Ref(guard));
  // Evaluates directly instead of running a frame, so exactly one "enter" is expected, for the
  // object and not for each of its three actions.
  Evaluate(open, guard);
  ASSERT_EQ(TakeLog(), (std::vector<CharacterEntry>{{"guard", "enter", "door"}}));

  const ZEVENTREF lockRef = lock->GetRef();
  // The owner goes while two members remain. The next in line, lock, must take over the rest of
  // the list, the entry in the controller and the characters in range.
  DeleteEvent(open);
  EXPECT_TRUE(lock->IsListOwner()) << "the next one takes over";
  EXPECT_EQ(ListOf(knock), (std::vector<ZEVENTREF>{lockRef, knock->GetRef()}));
  // The entry now carries lock's handle at index 0, and the count stays at 1.
  EXPECT_EQ(controller->Master().Find(lockRef), 0) << "the object stays registered";
  EXPECT_EQ(controller->Master().Count(), 1);
  EXPECT_EQ(lock->InRangeCount(), 1) << "with its characters in range";
  EXPECT_EQ(lock->m_RefreshState, 3);
  // The handover is silent: the guard neither leaves nor enters again, because the object itself
  // was never out of range.
  EXPECT_EQ(TakeLog(), std::vector<CharacterEntry>{});

  // A member that does not own the list only drops out of it, and the controller's entry is
  // untouched.
  DeleteEvent(knock);
  EXPECT_EQ(ListOf(lock), std::vector<ZEVENTREF>{lockRef});
  EXPECT_EQ(controller->Master().Count(), 1);
  DeleteEvent(lock);
  EXPECT_EQ(TakeLog(), (std::vector<CharacterEntry>{{"guard", "leave", "door"}})) << "the last one lets go";
  EXPECT_EQ(controller->Master().Count(), 0);
  // The guard's evaluator held the object too, and it has to forget it along with the master list.
  EXPECT_EQ(controller->Evaluator(0).Count(), 0);
}

// Each action answers the request for the object's list with the owner's handle: the owner
// from its own fields, a member through the owner it names. An answer already given stands,
// and a request without a word is passed over.
TEST_F(ZActionTest, EveryActionAnswersTheRequestForTheListWithItsOwner) {
  ZGEOM* door = Place("door", 0);
  ZAction* open = AddAction(door, "Open");
  ZAction* lock = AddAction(door, "Lock");
  ASSERT_TRUE(open && lock);
  ASSERT_TRUE(open->IsListOwner());
  ASSERT_FALSE(lock->IsListOwner());
  const ZEVENTREF owner = open->GetRef();
  // An event made and deleted again only to get a handle that no longer resolves.
  ZEventBase* gone = new (ZSourceTag{__FILE__, __LINE__}) ZEventBase();
  ASSERT_TRUE(gone && KeepNewEvent(gone));
  const ZEVENTREF stale = gone->GetRef();
  DeleteEvent(gone);
  struct Case {
    const char* name;
    ZAction* asked;
    ZEVENTREF given;     // the answer before the request
    bool ownerGone;      // the member names an owner that is no more
    ZEVENTREF expected;
  };
  // An answer is written only over a zero. Where 77 is already there it must survive, whether the
  // owner or a member is asked. A member whose owner is gone leaves the zero alone rather than
  // naming a dead handle.
  const Case cases[] = {
      {"the owner", open, 0, false, owner},
      {"a member", lock, 0, false, owner},
      {"an answer already given", open, 77, false, 77},
      {"a member's answer already given", lock, 77, false, 77},
      {"a member whose owner is gone", lock, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.ownerGone) lock->m_rListOwner = stale;
    ZEVENTREF answer = c.given;
    {
      ZMessagePayload<ZEVENTREF*> payload(&answer);
      // Calls the action itself instead of sending through the object, where another action in the
      // list could answer in its place.
      c.asked->OnMessage(actionmsg::Action_GetActionList.Id(), payload.Handle());
    }
    EXPECT_EQ(answer, c.expected);
    // Restores the link for the next row and for the end of the test, when lock has to find its
    // owner again.
    lock->m_rListOwner = owner;
  }
  // With a data word of 0 there is no address to write through, so each action must return 0
  // without touching anything.
  for (ZAction* asked : {open, lock}) EXPECT_EQ(asked->OnMessage(actionmsg::Action_GetActionList.Id(), 0), 0);
}

// Deleting the object runs every action's stop in turn: the list passes along and the last
// one lets the character go, once.
TEST_F(ZActionTest, AnActionsHandleResolvesToItAndNoOtherEventsDoes) {
  ZGEOM* door = Place("door", 0);
  ZAction* open = AddAction(door, "Open");
  ASSERT_TRUE(open);
  // The lookup depends on the class as well as the handle: a live handle to an event that is not
  // an action gives null, just as a zero or stale one does.
  EXPECT_EQ(GetActionFromRef(open->GetRef()), open);
  ZEventBase* plain = new (ZSourceTag{__FILE__, __LINE__}) ZEventBase();
  ASSERT_TRUE(plain && KeepNewEvent(plain));
  EXPECT_EQ(GetActionFromRef(plain->GetRef()), nullptr) << "an event of another class";
  // A class made from ZAction is an action too, though its type is not ZAction's exactly.
  struct NamedAction : ZAction {};
  ZAction* derived = new (ZSourceTag{__FILE__, __LINE__}) NamedAction();
  ASSERT_TRUE(derived && KeepNewEvent(derived));
  EXPECT_EQ(GetActionFromRef(derived->GetRef()), derived) << "a class derived from the action";
  EXPECT_EQ(GetActionFromRef(0), nullptr);
  // The handle has to be read before the delete, since the pointer is no longer valid afterwards.
  const ZEVENTREF stale = open->GetRef();
  DeleteEvent(open);
  EXPECT_EQ(GetActionFromRef(stale), nullptr) << "a handle that no longer resolves";
  DeleteEvent(plain);
  DeleteEvent(derived);
}

TEST_F(ZActionTest, DeletingTheObjectLetsItsCharactersGoOnce) {
  ZGEOM* door = Place("door", 0);
  ZAction* open = AddAction(door, "Open");
  AddAction(door, "Lock");
  AddAction(door, "Knock");
  test::TestCharacter* guard = Character("guard", 10);
  // Brings the guard into range of the object once. Three actions are about to stop, so a leave
  // sent by each of them would show up as three entries in the log.
  Evaluate(open, guard);
  ASSERT_EQ(TakeLog(), (std::vector<CharacterEntry>{{"guard", "enter", "door"}}));
  ZGEOM::DeleteGeom(door);
  EXPECT_EQ(TakeLog(), (std::vector<CharacterEntry>{{"guard", "leave", "door"}}));
  EXPECT_EQ(Controller()->Master().Count(), 0);
}

TEST_F(ZActionTest, TheLastActionTakesItsObjectOutOfTheActionObjectsAndItsFlag) {
  // The list is made by hand under the root with the name "ActionObjects", and the last action to
  // leave an object has to find it and take the object out.
  auto* listed = static_cast<ZLIST*>(MakeGeomOf(ZLIST::StaticClassEntry().classConstant, "ActionObjects"));
  ASSERT_TRUE(root->AddChild(listed->m_pBaseGeom, 0));
  ZGEOM* marked = Place("marked", 0);
  ZGEOM* plain = Place("plain", 0);
  // Set before the action exists, so the action finds the flag at its init and has to leave it in
  // place when it goes.
  marked->GetBaseGeom()->ChangeFlags(0x2, 0);
  listed->AddGeom(marked);
  listed->AddGeom(plain);
  ZAction* a = AddAction(marked);
  ZAction* b = AddAction(plain);
  plain->GetBaseGeom()->ChangeFlags(0x2, 0);  // set after its action's init
  DeleteEvent(a);
  DeleteEvent(b);
  EXPECT_EQ(listed->GetCount(), 0);
  EXPECT_TRUE(marked->GetBaseGeom()->GetFlags() & 0x2) << "set before the action came: kept";
  // The flag was not there when this action was initialised, so the last action clears it on
  // leaving.
  EXPECT_FALSE(plain->GetBaseGeom()->GetFlags() & 0x2);
}

// Use by type, usability and character kind; the message goes from the object's geom.
TEST_F(ZActionTest, UseSendsOrHandsTheActionToTheCharacterByItsType) {
  // In each row `message` and `target` say whether the action gets them. `sent` is what the bell
  // receives, `told` what the character is told, and `carriedOut` whether the action users are
  // handed the action. The two button rows differ only in the class of character: the controlled
  // one carries the action out, the plain one does nothing.
  const std::uint16_t ring = Id("Ring");
  struct Case {
    const char* what;
    std::int32_t type;
    bool message, target, disabled;
    std::int32_t characterClass;
    Log sent;
    std::vector<CharacterEntry> told;
    bool carriedOut;
  } cases[] = {
      {"generic sends", AT_GENERIC, true, true, false, test::kTestCharacterConstant, {{"bell", ring, 0}}, {}, false},
      {"generic without target: carried out", AT_GENERIC, true, false, false, test::kTestControlledConstant, {}, {},
       true},
      {"place item: placed, then sent", AT_PLACEITEM, true, true, false, test::kTestCharacterConstant,
       {{"bell", ring, 0}}, {{"user", "place", "box"}}, false},
      {"place item without message", AT_PLACEITEM, false, true, false, test::kTestCharacterConstant, {},
       {{"user", "place", "box"}}, false},
      {"button: carried out", AT_BUTTON, true, true, false, test::kTestControlledConstant, {}, {}, true},
      {"button by a plain character: nothing", AT_BUTTON, true, true, false, test::kTestCharacterConstant, {}, {},
       false},
      {"disabled: nothing", AT_GENERIC, true, true, true, test::kTestCharacterConstant, {}, {}, false},
  };
  for (const Case& c : cases) {
    // The objects are made anew for each row and deleted at its end, so no list, range or log
    // entry carries over to the next one.
    ZGEOM* box = Place("box", 0);
    test::TestGeom* bell = MakeSink("bell");
    test::TestCharacter* user = Character("user", 0, c.characterClass);
    ZAction* action = AddAction(box, "Use", c.type);
    action->m_Message = c.message ? ring : 0;
    action->m_rTarget = c.target ? Ref(bell) : 0;
    if (c.disabled) action->Disable();
    users.used.clear();
    action->Use(Ref(user));
    Log sent = TakeSink();
    for (test::SinkEntry& e : sent) {
      // The handle of the user differs from row to row, so it is checked here and then zeroed to
      // let the entry compare equal to the table, which has 0 in that place.
      EXPECT_EQ(e.data, Ref(user)) << c.what << ": the character rides along";
      e.data = 0;
    }
    EXPECT_EQ(sent, c.sent) << c.what;
    EXPECT_EQ(TakeLog(), c.told) << c.what;
    EXPECT_EQ(users.used.size(), c.carriedOut ? 1u : 0u) << c.what;
    // The test for an empty vector keeps the access below valid when the count check above has
    // failed.
    if (c.carriedOut && !users.used.empty()) {
      EXPECT_EQ(users.used[0].second, action->GetRef()) << c.what;
    }
    ZGEOM::DeleteGeom(box);
    ZGEOM::DeleteGeom(bell);
    ZGEOM::DeleteGeom(user);
  }
}

TEST_F(ZActionTest, ThePlayerDecidesItselfOthersAreAskedAndAlwaysInRangeNeedsNoOne) {
  ZGEOM* box = Place("box", 0);
  test::TestCharacter* stranger = Character("stranger", 0);
  stranger->reach = -1.0f;  // refuses when asked
  auto* player = static_cast<test::TestCharacter*>(Place("player", 0, test::kTestPlayerConstant));
  links.player = Ref(player);
  ZAction* action = AddAction(box);
  // For the player the answer comes from the action users alone, so flipping this one switch flips
  // the result. A stranger is judged by its own reach instead.
  users.playerCanUse = false;
  EXPECT_FALSE(action->CanUse(player));
  users.playerCanUse = true;
  EXPECT_TRUE(action->CanUse(player));
  EXPECT_FALSE(action->CanUse(stranger));
  stranger->reach = 1e30f;
  EXPECT_TRUE(action->CanUse(stranger));
  // The player is still allowed at this point, so the refusal comes from the flag alone: being
  // disabled by name wins over what the users say.
  action->m_Flags |= ZAction::kFlagDisabledByName;
  EXPECT_FALSE(action->CanUse(player));
  action->m_Flags &= ~ZAction::kFlagDisabledByName;
  // The stranger refuses again, as it did at first, yet the always-in-range type makes the action
  // usable because nobody is asked.
  stranger->reach = -1.0f;
  action->SetType(AT_ALWAYSINRANGE);
  EXPECT_TRUE(action->CanUse(stranger));
  SetActionUsers(nullptr);
  // The type goes back to a button because the always-in-range type would hide the effect of the
  // missing users. `playerCanUse` is still true, but there is no one left to ask.
  action->SetType(AT_BUTTON);
  EXPECT_FALSE(action->CanUse(player)) << "without the character framework no player decides";
  SetActionUsers(&users);
}

TEST_F(ZActionTest, EvaluationFlagsEachActionAndTellsOfAChangeOnlyWhenItFlips) {
  ZGEOM* box = Place("box", 0);
  // The sink sits on the box itself, because the change message is sent to the object that carries
  // the actions.
  Start(box, Create<test::MessageSink>("TestMessageSink"));
  test::TestCharacter* guard = Character("guard", 0);
  ZAction* open = AddAction(box, "Open");
  ZAction* close = AddAction(box, "Close");
  close->Disable();
  const std::uint16_t change = actionmsg::ACTIONCHANGE.Id();
  // Drops whatever adding and disabling the actions has sent, so that the next check sees the
  // evaluation only.
  TakeSink();
  Evaluate(open, guard);
  // A new action counts as not usable until it is evaluated. Open therefore flips once and close,
  // being disabled, does not flip: one message for two actions.
  EXPECT_EQ(TakeSink(), (Log{{"box", change, 1}})) << "open became usable; close stays unusable";
  EXPECT_FALSE(open->m_Flags & ZAction::kFlagNotUsable);
  EXPECT_TRUE(close->m_Flags & ZAction::kFlagNotUsable);
  Evaluate(open, guard);
  EXPECT_EQ(TakeSink(), Log{}) << "nothing flipped";
  close->Enable();
  Evaluate(open, guard);
  // Only close flips this time, so there is again a single message, from enabling and evaluating
  // taken together.
  EXPECT_EQ(TakeSink(), (Log{{"box", change, 1}}));
  // The guard now refuses, which turns both actions unusable at once: one message for each action
  // that flipped.
  guard->reach = -1.0f;
  Evaluate(open, guard);
  EXPECT_EQ(TakeSink(), (Log{{"box", change, 1}, {"box", change, 1}}));
  // Four evaluations, but one enter and one leave: the range is reported when it changes and not
  // on each evaluation.
  EXPECT_EQ(TakeLog(), (std::vector<CharacterEntry>{{"guard", "enter", "box"}, {"guard", "leave", "box"}}));
}

TEST_F(ZActionTest, LeavingThePlayerMarksEveryActionUnusable) {
  ZGEOM* box = Place("box", 0);
  auto* player = static_cast<test::TestCharacter*>(Place("player", 0, test::kTestPlayerConstant));
  links.player = Ref(player);
  ZAction* open = AddAction(box, "Open");
  ZAction* close = AddAction(box, "Close");
  Evaluate(open, player);
  ASSERT_FALSE(close->m_Flags & ZAction::kFlagNotUsable);
  // The leave message names the player by handle, with no evaluation in between, so the flags must
  // be set by the message itself.
  box->HandleMessage(actionmsg::CharacterLeaveRange.Id(), Ref(player), nullptr);
  EXPECT_TRUE(open->m_Flags & ZAction::kFlagNotUsable);
  EXPECT_TRUE(close->m_Flags & ZAction::kFlagNotUsable);
  EXPECT_EQ(TakeLog(), (std::vector<CharacterEntry>{{"player", "enter", "box"}, {"player", "leave", "box"}}));
  // The crate is a plain object. The player's leave has already brought the count to 0, so it
  // would read 1 if the crate were let in.
  box->HandleMessage(actionmsg::CharacterEnterRange.Id(), Ref(Place("crate", 0)), nullptr);
  EXPECT_EQ(open->InRangeCount(), 0) << "only characters come in range";
}

TEST_F(ZActionTest, ActionsAreEnabledDisabledAndRemovedByName) {
  ZGEOM* box = Place("box", 0);
  ZAction* open = AddAction(box, "Open", AT_BUTTON, "Act/Open");
  ZAction* close = AddAction(box, "Close", AT_BUTTON, "Act/Close");
  ZAction* close2 = AddAction(box, "close", AT_GENERIC, "Act/Close2");
  // Reads the bit that the orders by name set and clear, in the order open, close, close2.
  auto disabled = [&] {
    return std::vector<bool>{(open->m_Flags & 4) != 0, (close->m_Flags & 4) != 0, (close2->m_Flags & 4) != 0};
  };
  SendText(box, actionmsg::DisableAction, "");
  EXPECT_EQ(disabled(), (std::vector<bool>{true, true, true})) << "an empty name means all";
  // Matches the text id of close, ignoring case. The whole id has to agree: "Act/Close2" only
  // begins the same way and stays disabled.
  SendText(box, actionmsg::EnableAction, "act/close");
  EXPECT_EQ(disabled(), (std::vector<bool>{true, false, true})) << "case-blind";
  SendText(box, actionmsg::EnableAction, nullptr);
  EXPECT_EQ(disabled(), (std::vector<bool>{false, false, false})) << "no data means all";
  SendText(box, actionmsg::DisableAction, "Act/Open");
  EXPECT_EQ(disabled(), (std::vector<bool>{true, false, false}));
  // Unlike missing data or an empty name, which both mean all actions, a word that resolves to no
  // text must change nothing.
  box->HandleMessage(actionmsg::DisableAction.Id(), 12345, nullptr);
  EXPECT_EQ(disabled(), (std::vector<bool>{true, false, false})) << "a word that names no text is no order";

  // The handles are kept because the pointers will be dead once the frame has run, while a handle
  // can still be looked up.
  const ZEVENTREF closeRef = close->GetRef(), close2Ref = close2->GetRef();
  // Removal goes by the prompt and not by the id: "CLOSE" matches both "Close" and "close",
  // although their ids differ.
  SendText(box, actionmsg::RemoveNamedAction, "CLOSE");
  EXPECT_NE(GetEventFromRef(closeRef), nullptr) << "removed at the controller's next frame";
  Frame(34);
  EXPECT_EQ(GetEventFromRef(closeRef), nullptr);
  EXPECT_EQ(GetEventFromRef(close2Ref), nullptr);
  EXPECT_EQ(ListOf(open), std::vector<ZEVENTREF>{open->GetRef()});
}

TEST_F(ZActionTest, FindActionMatchesTextIdTypeAndUserBeforeAndAfterTheStart) {
  ZGEOM* box = Place("box", 0);
  ZGEOM* key = Place("key", 0);
  ZAction* open = AddAction(box, "Open", AT_OPENDOOR, "Act/Open");
  ZAction* pick = AddAction(box, "Pick", AT_PICKUP, "Act/Pick");
  pick->m_rUserRef = Ref(key);
  // The search has to give the same answers whether or not the action it starts from is marked as
  // started.
  for (bool started : {true, false}) {
    open->m_bStarted = started;
    // A null or empty id, type -1 and user 0 each leave that condition out, so here the id alone
    // decides.
    EXPECT_EQ(open->FindAction("act/pick", 0, -1, 0), pick) << started;
    EXPECT_EQ(open->FindAction(nullptr, 0, AT_OPENDOOR, 0), open) << started;
    EXPECT_EQ(open->FindAction("", 0, -1, Ref(key)), pick) << started;
    // Conditions that are given must hold together. The id belongs to open and the type to pick,
    // so neither action matches.
    EXPECT_EQ(open->FindAction("Act/Open", 0, AT_PICKUP, 0), nullptr) << started;
  }
}

TEST_F(ZActionTest, UseAllUsesEveryActionWithTheSamePrompt) {
  ZGEOM* box = Place("box", 0);
  test::TestGeom* bell = MakeSink("bell");
  test::TestCharacter* user = Character("user", 0);
  const std::uint16_t a = Id("A"), b = Id("B"), c = Id("C");
  ZAction* first = AddAction(box, "Ring", AT_GENERIC);
  ZAction* second = AddAction(box, "ring", AT_GENERIC);
  ZAction* other = AddAction(box, "Knock", AT_GENERIC);
  for (auto [action, message] : {std::pair{first, a}, {second, b}, {other, c}}) {
    action->m_Message = message;
    action->m_rTarget = Ref(bell);
  }
  // "Ring" and "ring" count as the same prompt, so the first two are used in list order, each with
  // its own message, and "Knock" is left out.
  first->UseAll(Ref(user));
  EXPECT_EQ(TakeSink(), (Log{{"bell", a, Ref(user)}, {"bell", b, Ref(user)}}));
  // Without a prompt of its own, the first action has nothing to compare the others with, so the
  // whole list is used: three actions, three messages.
  first->SetText(nullptr, nullptr);
  first->UseAll(Ref(user));
  EXPECT_EQ(TakeSink().size(), 3u) << "without a prompt: all of them";
}

TEST_F(ZActionTest, HideAndShowMessagesAndSetupGeomAction) {
  ZGEOM* box = Place("box", 0);
  ZGEOM* owner = Place("owner", 0);
  const std::uint16_t ring = Id("Ring");
  ZAction* made = SetupGeomAction(box, "Act/Take", "Act/Take", AT_PICKUP, ring, Ref(owner), 7, Ref(owner));
  ASSERT_NE(made, nullptr);
  // The action is already running when it is handed back, so the caller need not start it.
  EXPECT_EQ(made->GetState(), kEventRunning);
  EXPECT_STREQ(made->GetText(), "Act/Take") << "a key without locale entry stands for itself";
  EXPECT_STREQ(made->GetTextId(), "Act/Take");
  EXPECT_EQ(made->m_eType, AT_PICKUP);
  EXPECT_EQ(made->m_iValue, 7u);
  // An action made in code gets 0 here, not the 5 that a scene action without the value ends up
  // with.
  EXPECT_EQ(made->m_iValue2, 0u);
  EXPECT_EQ(made->m_rUserRef, Ref(owner));
  EXPECT_TRUE(made->IsListOwner());
  // The two messages go to the object, and its action turns them into disabling and enabling
  // itself.
  box->HandleMessage(actionmsg::ActionHide.Id(), 0, nullptr);
  EXPECT_FALSE(made->IsEnabled());
  box->HandleMessage(actionmsg::ActionShow.Id(), 0, nullptr);
  EXPECT_TRUE(made->IsEnabled());
  // Without an object to carry it no action is made, and the caller gets null.
  EXPECT_EQ(SetupGeomAction(nullptr, "x", nullptr, AT_PICKUP, 0, 0, 0, 0), nullptr);
}

TEST_F(ZActionTest, AThirtyThirdActionIsLeftOutWithAMessage) {
  ZGEOM* box = Place("box", 0);
  std::vector<ZAction*> actions;
  // Fills the list to its limit before the capture starts, so the message must come from the one
  // action added after it.
  for (int i = 0; i < ZAction::kMaxActions; ++i) actions.push_back(AddAction(box));
  test::ScopedLogCapture capture;
  ZAction* extra = AddAction(box);
  ASSERT_NE(extra, nullptr);
  EXPECT_TRUE(capture.Contains("\"box\" carries more than 32 actions"));
  EXPECT_EQ(ListOf(actions[0]).size(), std::size_t(ZAction::kMaxActions));
  // The surplus action exists as an event but belongs to no list, so code that calls GetList has
  // to expect null.
  EXPECT_EQ(extra->GetList(), nullptr);
  // Removing the surplus action must not disturb the full list. Removing a listed one afterwards
  // brings it from 32 to 31.
  DeleteEvent(extra);
  EXPECT_EQ(ListOf(actions[0]).size(), std::size_t(ZAction::kMaxActions)) << "leaving, it takes no one out";
  DeleteEvent(actions[5]);
  EXPECT_EQ(ListOf(actions[0]).size(), std::size_t(ZAction::kMaxActions - 1));
}

// An action ended before it ran (no stop operation) still leaves its list and the controller.
TEST_F(ZActionTest, AnActionEndedBeforeItRanLeavesItsList) {
  ZGEOM* box = Place("box", 0);
  ZAction* kept = AddAction(box);
  auto* early = Create<ZAction>("Action");
  ASSERT_TRUE(box->AttachEvent(early));
  // Takes the action only as far as stage 1. It has joined the list by then, as the count of 2
  // shows, so it must also leave the list when it is deleted at that point.
  ASSERT_NE(AdvanceEventToStage(early, 1, true), nullptr);
  EXPECT_EQ(ListOf(kept).size(), 2u);
  DeleteEvent(early);
  EXPECT_EQ(ListOf(kept), std::vector<ZEVENTREF>{kept->GetRef()});
  // The kept action is now the last one, and its removal has to empty the controller's list too.
  DeleteEvent(kept);
  EXPECT_EQ(Controller()->Master().Count(), 0);
}

TEST_F(ZActionTest, SavedStateRestoresTheAction) {
  ZGEOM* box = Place("box", 0);
  ZGEOM* bell = Place("bell", 0);
  ZAction* action = AddAction(box, "Open", AT_GENERIC, "Act/Open");
  action->m_Message = Id("Ring");
  action->m_rTarget = Ref(bell);
  action->m_iValue = 0xFFFFFFFFu;
  action->m_iValue2 = 9;
  action->m_rUserRef = Ref(bell);
  // Two flags are set together, so a restore that kept only one of them would fail.
  action->m_Flags = ZAction::kFlagDisabled | ZAction::kFlagDisabledByName;
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*action);
  // The twin sits on another object and starts with values of its own, so each match below has to
  // come from the loaded state.
  ZAction* twin = AddAction(Place("twin", 0));
  ASSERT_TRUE(test::LoadObjectState(*twin, saved));
  EXPECT_EQ(twin->m_eType, AT_GENERIC);
  EXPECT_EQ(twin->m_Message, action->m_Message);
  EXPECT_EQ(twin->m_rTarget, Ref(bell));
  EXPECT_EQ(twin->m_iValue, 0xFFFFFFFFu);
  EXPECT_EQ(twin->m_iValue2, 9u);
  EXPECT_EQ(twin->m_Flags, action->m_Flags);
  EXPECT_STREQ(twin->GetText(), "Open");
  EXPECT_STREQ(twin->GetTextId(), "Act/Open");
  EXPECT_EQ(twin->m_HideMessage, action->m_HideMessage);
  // Saving the twin must give the same bytes, which also covers saved fields that are not compared
  // one by one above.
  EXPECT_EQ(test::SaveObjectState(*twin), saved);
}

}  // namespace
}  // namespace vq
