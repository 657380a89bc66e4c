/*
 * Drives an action dispatcher with scripted actions and compares the exact order of the calls it
 * makes. The actions and the owner that creates them write to one global log; a test sets an
 * action's answers, calls the dispatcher and checks the log, clearing it wherever earlier calls
 * would get in the way. The save tests write one dispatcher to bytes and load them into another,
 * where the owner has to make the action again from its type. After each test the action pool must
 * hold as many bytes as before it.
 */
#include "engine/geomsextend/actions/ZActionDispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/geomsextend/actions/ZLnkAction.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializable.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Every call of every test action, in order: "<tag> <operation>".
std::vector<std::string> g_calls;

// An action whose answers the test sets; it logs each call under its tag.
class ScriptedAction : public ZLnkAction {
 public:
  // The one type that TestOwner makes and IsConsistent accepts. The expected log lines and
  // messages spell it out as 40, so changing it means changing them too.
  static constexpr std::int32_t kType = 40;

  // The tag is kept as a pointer and not copied, so it must outlive the action; the tests pass
  // string literals. Another id can be given to make an action that does not fit its class.
  explicit ScriptedAction(const char* tag, std::int32_t id = kType) : ZLnkAction(id), m_tag(tag) {}
  // Logging from the destructor lets a test see when the deletion happens relative to the other
  // calls, not just that it happened.
  ~ScriptedAction() override { Note("deleted"); }

  // The comma operator logs the call first and then returns the flag.
  bool Begin() override { return Note("begin"), begins; }
  bool Update() override { return Note("update"), keepOnUpdate; }
  bool OnAnimationEvent() override { return Note("event"), keepOnEvent; }
  // The sense is reversed here: true means the action is done, whereas Update, OnAnimationEvent
  // and HandleMessage return true to go on.
  bool OnAnimationEnded(Animation::ActiveAnimation*) override { return Note("ended"), doneOnEnded; }
  bool HandleMessage(std::uint32_t message, std::uint32_t, ZGEOM*) override {
    Note("message " + std::to_string(message));
    return keepOnMessage;
  }
  void OnEnd() override {
    Note("end");
    // Runs after the log entry, so whatever the callback starts is logged after this action's
    // "end".
    if (onEnd) onEnd();
  }
  const char* GetName() const override { return "ScriptedAction"; }
  bool DeleteWhenDone() const override { return deleteWhenDone; }
  // Both the flag and the id count: an action made with id 41 is inconsistent even while the flag
  // is true.
  bool IsConsistent() const override { return consistent && IsConsistentWith("ScriptedAction", {kType}); }
  bool Serialize(ISerializerStream& stream, bool saving) override {
    // The base part goes first, and a failure there stops the count from being read or written.
    return ZLnkAction::Serialize(stream, saving) && SerializeKeyedInt(stream, "m_iCount", count);
  }

  void Note(const std::string& what) const { g_calls.push_back(std::string(m_tag) + " " + what); }

  // With these defaults an action begins and keeps running, so a test changes only the answer it
  // is about.
  bool begins = true, keepOnUpdate = true, keepOnEvent = true, doneOnEnded = false, keepOnMessage = true;
  bool deleteWhenDone = true, consistent = true;
  std::int32_t count = 0;
  std::function<void()> onEnd;

 private:
  const char* m_tag;
};

// Makes the scripted action of kType (and, when asked, answers with another type).
struct TestOwner : IActionOwner {
  ZLnkAction* CreateAction(std::int32_t type) override {
    // Logged before the type is checked, so a refused request shows up as well.
    g_calls.push_back("create " + std::to_string(type));
    if (type != ScriptedAction::kType) return nullptr;
    // The new action carries madeType and not the type asked for. The two agree unless a test
    // changes madeType.
    return new ScriptedAction("loaded", madeType);
  }
  std::int32_t madeType = ScriptedAction::kType;
};

class ZActionDispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override { g_calls.clear(); }
  // Runs once the test body's locals are destroyed, so dispatchers have already released their
  // actions and a leaked one shows as extra bytes.
  void TearDown() override { EXPECT_EQ(ZLnkAction::s_LinkActionPool.GetBytesInUse(), poolBefore); }

  int poolBefore = ZLnkAction::s_LinkActionPool.GetBytesInUse();
  TestOwner owner;
};

TEST_F(ZActionDispatcherTest, EachOperationThatSaysDoneEndsTheActionOnce) {
  struct Case {
    const char* name;
    std::function<void(ScriptedAction&)> arm;      // makes the operation answer "done"
    std::function<void(ZActionDispatcher&)> call;  // the dispatcher operation
    const char* call_seen;
  };
  const Case cases[] = {
      {"update", [](ScriptedAction& a) { a.keepOnUpdate = false; }, [](ZActionDispatcher& d) { d.Update(); },
       "a update"},
      {"event", [](ScriptedAction& a) { a.keepOnEvent = false; }, [](ZActionDispatcher& d) { d.OnAnimationEvent(); },
       "a event"},
      {"ended", [](ScriptedAction& a) { a.doneOnEnded = true; },
       [](ZActionDispatcher& d) { d.OnAnimationEnded(nullptr); }, "a ended"},
      {"message", [](ScriptedAction& a) { a.keepOnMessage = false; },
       [](ZActionDispatcher& d) { d.HandleMessage(7, 0, nullptr); }, "a message 7"},
      {"cancel", [](ScriptedAction&) {}, [](ZActionDispatcher& d) { d.CancelAction(); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_calls.clear();
    ZActionDispatcher dispatcher(&owner);
    auto* action = new ScriptedAction("a");
    // The dispatcher owns the action from here on. The pointer stays valid only until the
    // operation below ends it.
    ASSERT_TRUE(dispatcher.StartAction(action));
    // While the operations answer "go on", the action stays current.
    dispatcher.Update();
    dispatcher.OnAnimationEvent();
    dispatcher.OnAnimationEnded(nullptr);
    dispatcher.HandleMessage(7, 0, nullptr);
    EXPECT_EQ(dispatcher.GetCurrentAction(), action);
    // Armed only after every operation has been seen to leave the action running, so the end can
    // be put down to this one answer.
    c.arm(*action);
    g_calls.clear();
    c.call(dispatcher);
    std::vector<std::string> expected;
    // Cancelling asks the action nothing, so its log starts at "a end". The message case, for
    // example, expects "a message 7", "a end", "a deleted".
    if (c.call_seen) expected.push_back(c.call_seen);
    expected.insert(expected.end(), {"a end", "a deleted"});
    EXPECT_EQ(g_calls, expected);
    EXPECT_EQ(dispatcher.GetCurrentAction(), nullptr);
    // Idle: nothing is forwarded any more.
    g_calls.clear();
    dispatcher.Update();
    dispatcher.OnAnimationEvent();
    dispatcher.OnAnimationEnded(nullptr);
    dispatcher.HandleMessage(7, 0, nullptr);
    // Cancelling while idle is allowed and does nothing, unlike EndCurrentAction, which asserts.
    dispatcher.CancelAction();
    EXPECT_TRUE(g_calls.empty());
  }
}

TEST_F(ZActionDispatcherTest, AnActionThatCannotBeginIsEndedAndDeleted) {
  ZActionDispatcher dispatcher(&owner);
  auto* action = new ScriptedAction("a");
  action->begins = false;
  // A failed start still takes the action over, so the caller must not delete it or use it again.
  EXPECT_FALSE(dispatcher.StartAction(action));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a begin", "a end", "a deleted"}));
  EXPECT_EQ(dispatcher.GetCurrentAction(), nullptr);
}

TEST_F(ZActionDispatcherTest, AFollowUpStartedFromOnEndBecomesCurrent) {
  ZActionDispatcher dispatcher(&owner);
  auto* first = new ScriptedAction("first");
  auto* second = new ScriptedAction("second");
  // Starting from inside OnEnd works only if the dispatcher has already let go of the first
  // action; otherwise it would still count as busy. What it deletes afterwards must be the ended
  // action, not whatever is current by then.
  first->onEnd = [&] { EXPECT_TRUE(dispatcher.StartAction(second)); };
  ASSERT_TRUE(dispatcher.StartAction(first));
  dispatcher.CancelAction();
  EXPECT_EQ(dispatcher.GetCurrentAction(), second);
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"first begin", "first end", "second begin", "first deleted"}));
  g_calls.clear();
  dispatcher.Update();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"second update"}));
  dispatcher.CancelAction();
}

TEST_F(ZActionDispatcherTest, AnActionItsCreatorKeepsIsEndedButNotDeleted) {
  ScriptedAction* kept = new ScriptedAction("kept");
  kept->deleteWhenDone = false;
  {
    ZActionDispatcher dispatcher(&owner);
    ASSERT_TRUE(dispatcher.StartAction(kept));
    // The action is ended but stays alive, so the same object can be started a second time below.
    dispatcher.CancelAction();
    // Running when the dispatcher goes away: not deleted, and no OnEnd either.
    ASSERT_TRUE(dispatcher.StartAction(kept));
  }
  EXPECT_EQ(g_calls, (std::vector<std::string>{"kept begin", "kept end", "kept begin"}));
  // With deleteWhenDone off the dispatcher never frees it, so that is left to the test.
  delete kept;
}

TEST_F(ZActionDispatcherTest, DestroyingADispatcherDeletesItsActionWithoutOnEnd) {
  {
    ZActionDispatcher dispatcher(&owner);
    ASSERT_TRUE(dispatcher.StartAction(new ScriptedAction("a")));
  }
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a begin", "a deleted"}));
}

TEST_F(ZActionDispatcherTest, StartingWhileBusyAndEndingWhileIdleAreProgrammingErrors) {
  // While this is in scope a failed assertion throws, which lets the test go on after it.
  test::ScopedAssertThrow asserts;
  ZActionDispatcher dispatcher(&owner);
  EXPECT_THROW(dispatcher.EndCurrentAction(), test::AssertionFailure);
  ASSERT_TRUE(dispatcher.StartAction(new ScriptedAction("a")));
  // Lives on the stack, so the refused start must neither take it over nor delete it.
  ScriptedAction second("b");
  EXPECT_THROW(dispatcher.StartAction(&second), test::AssertionFailure);
  EXPECT_NE(dispatcher.GetCurrentAction(), &second);
  dispatcher.CancelAction();
}

// A dispatcher as one saved object.
struct DispatcherState : ZSerializable {
  explicit DispatcherState(ZActionDispatcher& d) : dispatcher(d) {}
  // One call serves both directions, and the stream tells which. The result is kept in ok because
  // this interface returns nothing.
  void Serialize(ISerializerStream* stream) override { ok = dispatcher.Serialize(*stream, stream->IsWriting()); }
  ZActionDispatcher& dispatcher;
  bool ok = false;
};

std::vector<std::uint8_t> SaveDispatcher(ZActionDispatcher& dispatcher) {
  DispatcherState state(dispatcher);
  std::vector<std::uint8_t> bytes = test::SaveObjectState(state);
  EXPECT_TRUE(state.ok);
  return bytes;
}

// Loads into `dispatcher`; true when both the stream and the dispatcher accepted it.
bool LoadDispatcher(ZActionDispatcher& dispatcher, const std::vector<std::uint8_t>& bytes) {
  DispatcherState state(dispatcher);
  // The load has to come first, since it is what sets ok. If Serialize is never reached, ok is
  // still false and the load counts as failed.
  return test::LoadObjectState(state, bytes) && state.ok;
}

TEST_F(ZActionDispatcherTest, ASavedActionIsMadeAgainAndContinuesWithoutBegin) {
  std::vector<std::uint8_t> bytes;
  {
    ZActionDispatcher dispatcher(&owner);
    auto* action = new ScriptedAction("a");
    // Differs from the default of 0, so finding 12 after the load proves that the action's own
    // fields were restored.
    action->count = 12;
    ASSERT_TRUE(dispatcher.StartAction(action));
    bytes = SaveDispatcher(dispatcher);
    dispatcher.CancelAction();
  }
  g_calls.clear();
  ZActionDispatcher loaded(&owner);
  ASSERT_TRUE(loaded.StartAction(new ScriptedAction("old")));  // replaced by the loaded one
  g_calls.clear();
  ASSERT_TRUE(LoadDispatcher(loaded, bytes));
  // The running action is deleted before the owner is asked for the new one. Neither "old end" nor
  // "loaded begin" appears: replacing ends nothing, and a loaded action carries on where it was.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"old deleted", "create 40"}));
  auto* action = static_cast<ScriptedAction*>(loaded.GetCurrentAction());
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->count, 12);
  EXPECT_EQ(action->GetActionId(), ScriptedAction::kType);
}

TEST_F(ZActionDispatcherTest, AnInconsistentActionIsNotSaved) {
  ZActionDispatcher dispatcher(&owner);
  // Consistent by its flag, but its id is not one its class is made for.
  auto* strayId = new ScriptedAction("a", 41);
  ASSERT_TRUE(dispatcher.StartAction(strayId));
  // Leaving the action out is not a failure: the save succeeds and describes an idle dispatcher.
  const std::vector<std::uint8_t> bytes = SaveDispatcher(dispatcher);
  dispatcher.CancelAction();

  ZActionDispatcher loaded(&owner);
  g_calls.clear();
  ASSERT_TRUE(LoadDispatcher(loaded, bytes));
  EXPECT_EQ(loaded.GetCurrentAction(), nullptr);
  EXPECT_TRUE(g_calls.empty());  // nothing asked of the owner
}

TEST_F(ZActionDispatcherTest, ASavedActionThatCannotBeMadeAgainFailsTheLoad) {
  // A save made by a character whose action the loading owner does not know, and one for which
  // the owner answers with an action of another type.
  struct OtherOwner : IActionOwner {
    ZLnkAction* CreateAction(std::int32_t) override { return nullptr; }
  } unknowing;
  ZActionDispatcher saver(&owner);
  ASSERT_TRUE(saver.StartAction(new ScriptedAction("a")));
  const std::vector<std::uint8_t> bytes = SaveDispatcher(saver);
  saver.CancelAction();

  test::ScopedLogCapture log;
  ZActionDispatcher noType(&unknowing);
  EXPECT_FALSE(LoadDispatcher(noType, bytes));
  EXPECT_EQ(noType.GetCurrentAction(), nullptr);
  EXPECT_TRUE(log.Contains("an action of type 40 cannot be made again"));

  // Changed only after saving, so the bytes ask for type 40 while the owner now answers with 41.
  owner.madeType = 41;
  ZActionDispatcher wrongType(&owner);
  EXPECT_FALSE(LoadDispatcher(wrongType, bytes));
  // The mismatched action must also be deleted, or the pool check at the end of the test fails.
  EXPECT_EQ(wrongType.GetCurrentAction(), nullptr);
  EXPECT_TRUE(log.Contains("made one of type 41"));
}

TEST_F(ZActionDispatcherTest, ASavedActionWhoseOwnIdDisagreesFailsTheLoad) {
  // The saved "actionID" and the action's own "m_lActionId" disagree: a damaged save.
  struct LyingAction : ScriptedAction {
    // Its real id is still 40, so it passes the consistency check and does get saved.
    LyingAction() : ScriptedAction("liar") {}
    bool Serialize(ISerializerStream& stream, bool saving) override {
      std::int32_t id = 99;
      // Writes 99 under the key the base class uses for its id. The owner makes a plain
      // ScriptedAction on loading, so this override matters only for the save.
      return SerializeKeyedInt(stream, "m_lActionId", id) && saving;
    }
  };
  ZActionDispatcher saver(&owner);
  ASSERT_TRUE(saver.StartAction(new LyingAction));
  const std::vector<std::uint8_t> bytes = SaveDispatcher(saver);
  saver.CancelAction();

  test::ScopedLogCapture log;
  ZActionDispatcher loaded(&owner);
  EXPECT_FALSE(LoadDispatcher(loaded, bytes));
  EXPECT_EQ(loaded.GetCurrentAction(), nullptr);
  EXPECT_TRUE(log.Contains("holds the type 99"));
}

}  // namespace
}  // namespace vq
