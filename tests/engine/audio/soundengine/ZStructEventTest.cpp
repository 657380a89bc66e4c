/*
 * Checks how a ZStructEvent list of target and function pairs behaves when it is edited, above all
 * while Dispatch is walking it. Each Target carries the edits its own call is to make, and Record
 * carries them out after writing the target's name to a shared log. The tests then compare that
 * log with the expected order over successive walks. Targets are listed by address, so they have
 * to stay in place while listed.
 */
#include "engine/audio/soundengine/ZStructEvent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vq {
namespace {

// The tests fill this by position, so the order of the fields matters. A target with any edit set
// also needs list set, because Record calls through it unchecked.
struct Target {
  std::string name;
  std::vector<std::string>* log = nullptr;
  ZStructEvent* list = nullptr;
  Target* insertFront = nullptr;  // listed in front during this target's call
  bool removeSelf = false;
  Target* remove = nullptr;  // unlisted during this target's call
  Target* append = nullptr;  // listed at the end during this target's call
};

// The name is logged before any edit, so a target that removes itself still shows up for that
// walk. Removal comes before append, which the full-list walk test relies on.
void Record(Target* t) {
  t->log->push_back(t->name);
  if (t->insertFront) t->list->Add(t->insertFront, &Record, true);
  if (t->removeSelf) t->list->RemoveTarget(t);
  if (t->remove) t->list->RemoveTarget(t->remove);
  if (t->append) t->list->Add(t->append, &Record, false);
}
void Other(Target* t) { t->log->push_back(t->name + "'"); }

TEST(ZStructEventTest, AddRefusesNullAndDuplicatesAndKeepsOrder) {
  ZStructEvent list;
  std::vector<std::string> log;
  Target a{"a", &log}, b{"b", &log};
  EXPECT_NE(list.Add(&a, &Record, false), nullptr);
  EXPECT_EQ(list.Add(&a, &Record, false), nullptr);
  EXPECT_NE(list.Add(&a, &Other, false), nullptr);  // another function is another call
  EXPECT_EQ(list.Add<Target>(nullptr, &Record, false), nullptr);
  EXPECT_NE(list.Add(&b, &Record, false), nullptr);
  list.Dispatch();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "a'", "b"}));
  // One call drops both of a's entries, Record and Other, so the second call finds nothing and
  // only b is left.
  EXPECT_TRUE(list.RemoveTarget(&a));
  EXPECT_FALSE(list.RemoveTarget(&a));
  log.clear();
  list.Dispatch();
  EXPECT_EQ(log, (std::vector<std::string>{"b"}));
  EXPECT_EQ(list.GetCount(), 1);
}

TEST(ZStructEventTest, FrontInsertionDuringWalkEndsItAndRunsOnce) {
  ZStructEvent list;
  std::vector<std::string> log;
  Target f{"f", &log};
  Target a{"a", &log, &list, &f}, b{"b", &log}, c{"c", &log};
  list.Add(&a, &Record, false);
  list.Add(&b, &Record, false);
  list.Add(&c, &Record, false);
  list.Dispatch();
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  // Left set, a would ask for f in front again during the second walk.
  a.insertFront = nullptr;
  log.clear();
  list.Dispatch();  // the one-shot front call first, then the rest
  EXPECT_EQ(log, (std::vector<std::string>{"f", "a", "b", "c"}));
  log.clear();
  list.Dispatch();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ZStructEventTest, CallsRemovedDuringWalkAreSkippedOthersRun) {
  ZStructEvent list;
  std::vector<std::string> log;
  Target a{"a", &log, &list}, b{"b", &log}, c{"c", &log};
  a.removeSelf = true;
  list.Add(&a, &Record, false);
  list.Add(&b, &Record, false);
  list.Add(&c, &Record, false);
  list.Dispatch();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  log.clear();
  list.Dispatch();
  EXPECT_EQ(log, (std::vector<std::string>{"b", "c"}));
}

TEST(ZStructEventTest, FullListRefusesFurtherCalls) {
  ZStructEvent list;
  std::vector<std::string> log;
  // The targets share one name but differ by address, so they don't count as duplicates; the extra
  // one is the call too many.
  std::vector<Target> targets(ZStructEvent::kCapacity + 1, Target{"t", &log});
  for (int i = 0; i < ZStructEvent::kCapacity; ++i) ASSERT_NE(list.Add(&targets[i], &Record, false), nullptr);
  EXPECT_EQ(list.Add(&targets.back(), &Record, false), nullptr);
  list.RemoveTarget(&targets[0]);  // a removed entry makes room again
  EXPECT_NE(list.Add(&targets.back(), &Record, false), nullptr);
  list.Dispatch();
  EXPECT_EQ(log.size(), static_cast<std::size_t>(ZStructEvent::kCapacity));
}

TEST(ZStructEventTest, AFullListDoesNotMoveEntriesDuringAWalk) {
  ZStructEvent list;
  std::vector<std::string> log;
  std::vector<Target> targets(ZStructEvent::kCapacity, Target{"t", &log});
  Target late{"late", &log};
  targets[0] = Target{"first", &log, &list};
  targets[0].remove = &targets[1];
  targets[0].append = &late;
  // By reference, since a copy would list the loop variable's address.
  for (auto& t : targets) list.Add(&t, &Record, false);
  list.Dispatch();  // the removed entry still fills its place until the walk ends
  // The walk logs "first" and the untouched targets; targets[1] is skipped and "late" was refused.
  EXPECT_EQ(log.size(), static_cast<std::size_t>(ZStructEvent::kCapacity - 1));
  EXPECT_EQ(std::count(log.begin(), log.end(), "late"), 0);
  targets[0].remove = nullptr;
  log.clear();
  list.Dispatch();  // now there is room: "late" is listed last and waits for the next walk
  EXPECT_EQ(std::count(log.begin(), log.end(), "late"), 0);
  log.clear();
  list.Dispatch();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "late");
}

}  // namespace
}  // namespace vq
