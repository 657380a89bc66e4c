/*
 * Checks what a bare ZLnkAction answers, how IsConsistent judges an id and a name together, how
 * many actions the pool holds, and how TimeReached compares seconds with ticks. The pool is static
 * and shared, so its test compares the bytes in use with the figure read at its start, and each
 * test deletes the actions it makes.
 */
#include "engine/geomsextend/actions/ZLnkAction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vq {
namespace {

// Lets a case pair an id with a name of its choice, while the class itself accepts ids 3 and 4
// under the name "NamedAction". The name pointer is kept, not copied, so the string must outlive
// the action.
struct NamedAction : ZLnkAction {
  NamedAction(std::int32_t id, const char* name) : ZLnkAction(id), m_name(name) {}
  const char* GetName() const override { return m_name; }
  bool IsConsistent() const override { return IsConsistentWith("NamedAction", {3, 4}); }
  const char* m_name;
};

TEST(ZLnkAction, TheBaseAnswersAsAnActionThatDoesNothing) {
  ZLnkAction* action = new ZLnkAction(5);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->GetActionId(), 5);
  EXPECT_FALSE(action->Begin());
  EXPECT_TRUE(action->Update());
  EXPECT_TRUE(action->OnAnimationEvent());
  EXPECT_FALSE(action->OnAnimationEnded(nullptr));
  EXPECT_TRUE(action->HandleMessage(1, 2, nullptr));
  EXPECT_TRUE(action->DeleteWhenDone());
  EXPECT_EQ(action->GetName(), nullptr);
  EXPECT_FALSE(action->IsConsistent());
  delete action;
}

TEST(ZLnkAction, ConsistentWhenIdAndNameMatchTheClass) {
  struct Case {
    std::int32_t id;
    const char* name;
    bool consistent;
  };
  const Case cases[] = {
      {3, "NamedAction", true},      {4, "NamedAction", true},  {5, "NamedAction", false},
      {3, "NamedActionX", false},    {3, "NamedActio", false},  {3, nullptr, false},
  };
  for (const Case& c : cases) {
    NamedAction* action = new NamedAction(c.id, c.name);
    EXPECT_EQ(action->IsConsistent(), c.consistent) << c.id << " " << (c.name ? c.name : "(null)");
    delete action;
  }
}

TEST(ZLnkAction, ActionsComeFromTheirPoolUntilItIsFull) {
  ZPoolAllocator& pool = ZLnkAction::s_LinkActionPool;
  EXPECT_STREQ(pool.GetName(), "ZLnkAction::s_LinkActionPool");
  const int before = pool.GetBytesInUse();
  std::vector<ZLnkAction*> actions;
  for (;;) {
    ZLnkAction* action = new NamedAction(3, "NamedAction");
    // The loop ends only when new yields null, so a full pool must answer that way and not by
    // throwing.
    if (!action) break;
    EXPECT_TRUE(pool.Owns(action));
    actions.push_back(action);
    ASSERT_LE(actions.size(), 10000u);
  }
  // The pool is sized by count: every slot takes an action of the largest size allowed.
  EXPECT_GE(int(actions.size()), ZLnkAction::kPoolSlots);
  for (ZLnkAction* action : actions) delete action;
  EXPECT_EQ(pool.GetBytesInUse(), before);

  struct Largest : ZLnkAction {
    Largest() : ZLnkAction(1) {}
    // Taking off the base's size leaves the bytes that bring the object up to the size limit.
    unsigned char bytes[ZLnkAction::kMaxActionBytes - sizeof(ZLnkAction)];
  };
  std::vector<ZLnkAction*> largest;
  for (int i = 0; i < ZLnkAction::kPoolSlots; ++i) {
    largest.push_back(new Largest);
    ASSERT_NE(largest.back(), nullptr) << i;
  }
  for (ZLnkAction* action : largest) delete action;
  EXPECT_EQ(pool.GetBytesInUse(), before);
}

TEST(ZLnkAction, TimeReachedComparesWholeTicks) {
  struct Case {
    float seconds;
    EngineTicks ticks;
    bool reached;
  };
  // One second is 1024 ticks, so 1.5 seconds needs tick 1536 and 1535 falls short. A time beyond
  // the tick range is not reached even at the highest tick.
  const Case cases[] = {
      {1.5f, 1536, true},
      {1.5f, 1535, false},
      {0.0f, 0, true},
      {1.0009f, 1024, true},  // 1024.92 ticks truncate to 1024
      {-1.0f, -1024, true},
      {1e30f, 0x7FFFFFFF, false},
      {-1e30f, -0x7FFFFFFF, true},
      {std::numeric_limits<float>::quiet_NaN(), 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeReached(c.seconds, &c.ticks), c.reached) << c.seconds << " " << c.ticks;
}

}  // namespace
}  // namespace vq
