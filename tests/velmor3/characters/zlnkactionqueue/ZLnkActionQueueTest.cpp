// The player's action queue: actions run one after another in the order they came, at most
// one begins per update; clearing ends only the running one; a saved queue comes back in its
// order with its head running and not begun again.
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/geomsextend/actions/ZLnkAction.h"
#include "engine/geomsextend/hands/actions/ZActionPickupItem.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializable.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "tests/engine/geomsextend/hands/HandsTestScene.h"

namespace vq::test {
namespace {

std::vector<std::string> g_calls;

// An action of a chosen id that logs its calls under its tag; `updates` is how many updates it
// runs before it says "done".
class LoggedAction final : public ZLnkAction {
 public:
  LoggedAction(const char* tag, std::int32_t id, int updates = 1) : ZLnkAction(id), m_tag(tag), m_updates(updates) {}
  ~LoggedAction() override { Note("deleted"); }
  bool Begin() override { return Note("begin"), begins; }
  bool Update() override { return Note("update"), --m_updates > 0; }
  void OnEnd() override {
    Note("end");
    if (queueDuringEnd) queueDuringEnd->Update();
  }
  void Note(const char* what) const { g_calls.push_back(std::string(m_tag) + " " + what); }
  bool begins = true;
  ZLnkActionQueue* queueDuringEnd = nullptr;  // updated from inside OnEnd, as placing a character does

 private:
  const char* m_tag;
  int m_updates;
};

// A queue as one saved object.
struct QueueState : ZSerializable {
  explicit QueueState(ZLnkActionQueue& q) : queue(q) {}
  void Serialize(ISerializerStream* stream) override { ok = queue.Serialize(*stream, stream->IsWriting()); }
  ZLnkActionQueue& queue;
  bool ok = false;
};

class ZLnkActionQueueTest : public HandsTest {
 protected:
  void SetUp() override {
    g_calls.clear();
    character = MakeHands();
    ASSERT_NE(character, nullptr);
  }
  TestHands* character = nullptr;
};

// Three actions queued while idle: the first update begins the first only; each later one
// begins on the update after its predecessor ended. One that cannot begin is finished within
// its update and the next waits for the following one. While a queued action runs, its id's
// bits are set in the character's m_Active.
TEST_F(ZLnkActionQueueTest, ActionsRunOneAfterAnotherInTheirOrder) {
  const int poolBefore = ZLnkAction::s_LinkActionPool.GetBytesInUse();
  {
    ZLnkActionQueue queue(character);
    auto* a = new LoggedAction("a", 0x100, 2);
    auto* b = new LoggedAction("b", 0x200);
    auto* c = new LoggedAction("c", 0x400);
    b->begins = false;
    for (ZLnkAction* action : {static_cast<ZLnkAction*>(a), static_cast<ZLnkAction*>(b), static_cast<ZLnkAction*>(c)})
      EXPECT_TRUE(queue.StartAction(action));
    EXPECT_EQ(queue.GetCurrentAction(), nullptr) << "queuing begins nothing";
    EXPECT_TRUE(queue.HasQueuedAction(0x400));
    EXPECT_FALSE(queue.HasQueuedAction(0x800));

    queue.Update();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a begin", "a update"}));
    EXPECT_EQ(queue.GetCurrentAction(), a);
    EXPECT_TRUE(queue.HasQueuedAction(0x100)) << "the running action counts";
    EXPECT_EQ(character->m_Active & 0x700u, 0x100u);

    g_calls.clear();
    queue.Update();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a update", "a end", "a deleted"}));
    EXPECT_EQ(queue.GetCurrentAction(), nullptr);
    EXPECT_EQ(character->m_Active & 0x700u, 0u);

    g_calls.clear();
    queue.Update();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"b begin", "b end", "b deleted"}));
    EXPECT_EQ(queue.GetCurrentAction(), nullptr);

    g_calls.clear();
    queue.Update();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c begin", "c update", "c end", "c deleted"}));
    EXPECT_EQ(queue.GetQueuedCount(), 0);
  }
  EXPECT_EQ(ZLnkAction::s_LinkActionPool.GetBytesInUse(), poolBefore);
}

// Clearing an empty queue does nothing; a full one ends the running action (its OnEnd runs)
// and deletes the waiting ones without theirs. Destroying a queue deletes what it holds.
TEST_F(ZLnkActionQueueTest, ClearingEndsOnlyTheRunningAction) {
  ZLnkActionQueue queue(character);
  queue.Clear();
  EXPECT_TRUE(g_calls.empty());
  queue.StartAction(new LoggedAction("a", 0x100, 5));
  queue.StartAction(new LoggedAction("b", 0x200));
  queue.StartAction(new LoggedAction("c", 0x400));
  queue.Update();
  g_calls.clear();
  queue.Clear();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a end", "a deleted", "b deleted", "c deleted"}));
  EXPECT_EQ(queue.GetQueuedCount(), 0);

  g_calls.clear();
  {
    ZLnkActionQueue doomed(character);
    doomed.StartAction(new LoggedAction("d", 0x100, 5));
    doomed.StartAction(new LoggedAction("e", 0x200));
    doomed.Update();
  }
  EXPECT_EQ(g_calls, (std::vector<std::string>{"d begin", "d update", "d deleted", "e deleted"}));
}

// A running action and two waiting ones are saved in their order and come back through the
// character's action factory, the head running and not begun again; a damaged save (a running
// action and nothing queued, an action the character cannot make) fails the load and leaves the
// queue empty.
TEST_F(ZLnkActionQueueTest, ASavedQueueComesBackInItsOrder) {
  ZLnkActionQueue queue(character);
  ZItem* lying = MakeItem("Lying", IH_ONEHANDED, ITEMSIZE_SMALL, ZVec3{20.0f, 40.0f, -40.0f});
  ASSERT_NE(lying, nullptr);
  for (std::int32_t type : {4, 6, 5}) {
    ZLnkAction* action = character->CreateAction(type);
    ASSERT_NE(action, nullptr);
    if (type == 4) static_cast<ZActionPickupItem*>(action)->SetItem(lying);
    queue.StartAction(action);
  }
  queue.Update();  // the pickup begins: the hand reaches for the item over the next frames
  const int count = queue.GetQueuedCount();
  const bool running = queue.GetCurrentAction() != nullptr;
  ASSERT_EQ(count, 3);
  ASSERT_TRUE(running);
  QueueState state(queue);
  const std::vector<std::uint8_t> bytes = SaveObjectState(state);
  ASSERT_TRUE(state.ok);

  ZLnkActionQueue loaded(character);
  loaded.StartAction(new LoggedAction("old", 0x100));
  QueueState into(loaded);
  ASSERT_TRUE(LoadObjectState(into, bytes) && into.ok);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"old deleted"})) << "the old content goes, nothing begins";
  ASSERT_EQ(loaded.GetQueuedCount(), count);
  ASSERT_NE(loaded.GetCurrentAction(), nullptr);
  EXPECT_EQ(loaded.GetCurrentAction()->GetActionId(), 4);
  for (std::int32_t type : {6, 5}) EXPECT_TRUE(loaded.HasQueuedAction(type)) << type;

  // Damaged saves: written by hand with the queue's field names.
  struct Written : ZSerializable {
    void Serialize(ISerializerStream* stream) override {
      SerializeKeyedBool(*stream, "currentActionIsNULL", currentIsNull);
      SerializeKeyedInt(*stream, "count", count);
      for (std::int32_t id : ids) SerializeKeyedInt(*stream, "actionID", id);
    }
    bool currentIsNull = false;
    std::int32_t count = 0;
    std::vector<std::int32_t> ids;
  };
  Written runningButEmpty;
  Written unknownType;
  unknownType.count = 1;
  unknownType.ids = {999};
  for (Written* damaged : {&runningButEmpty, &unknownType}) {
    const std::vector<std::uint8_t> bad = SaveObjectState(*damaged);
    QueueState again(loaded);
    LoadObjectState(again, bad);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(loaded.GetQueuedCount(), 0);
    EXPECT_EQ(loaded.GetCurrentAction(), nullptr);
  }
}

// An update of the queue from inside the running action's OnEnd does not begin that action
// again: it ends once, is deleted once, and the next one begins after it.
TEST_F(ZLnkActionQueueTest, AnUpdateFromInsideOnEndDoesNotRestartTheAction) {
  ZLnkActionQueue queue(character);
  auto* first = new LoggedAction("A", 0x10000001);
  first->queueDuringEnd = &queue;
  queue.StartAction(first);
  queue.StartAction(new LoggedAction("B", 0x10000002));
  queue.Update();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A begin", "A update", "A end", "A deleted"}));
  g_calls.clear();
  queue.Update();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"B begin", "B update", "B end", "B deleted"}));
}

}  // namespace
}  // namespace vq::test
