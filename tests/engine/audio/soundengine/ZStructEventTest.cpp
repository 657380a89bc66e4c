#include "engine/audio/soundengine/ZStructEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vq {
namespace {

struct Target {
  std::string name;
  std::vector<std::string>* log = nullptr;
  ZStructEvent* list = nullptr;
  Target* insertFront = nullptr;  // listed in front during this target's call
  bool removeSelf = false;
};

void Record(Target* t) {
  t->log->push_back(t->name);
  if (t->insertFront) t->list->Add(t->insertFront, &Record, true);
  if (t->removeSelf) t->list->RemoveTarget(t);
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
  std::vector<Target> targets(ZStructEvent::kCapacity + 1, Target{"t", &log});
  for (int i = 0; i < ZStructEvent::kCapacity; ++i) ASSERT_NE(list.Add(&targets[i], &Record, false), nullptr);
  EXPECT_EQ(list.Add(&targets.back(), &Record, false), nullptr);
  list.RemoveTarget(&targets[0]);  // a removed entry makes room again
  EXPECT_NE(list.Add(&targets.back(), &Record, false), nullptr);
  list.Dispatch();
  EXPECT_EQ(log.size(), static_cast<std::size_t>(ZStructEvent::kCapacity));
}

}  // namespace
}  // namespace vq
