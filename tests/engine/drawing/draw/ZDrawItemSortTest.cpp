#include "engine/drawing/draw/ZDrawItemSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "engine/drawing/entry/ZRenderEntry.h"
#include "tests/engine/drawing/draw/DrawTestSupport.h"

namespace vq {
namespace {

// Instances whose materials carry the given ranks, in a random order; the result must be the
// order DrawItemLess gives, whatever the key spread.
TEST(DrawItemSortTest, SortsByKeyThenSerialForEveryKeySpread) {
  test::CallLog log;
  test::RecordingSubClass sub("s", 1, log);
  const struct {
    const char* name;
    int count;
    std::uint32_t keys;  // distinct keys drawn from 0..keys-1
    std::uint32_t group;  // sort group in the upper half
  } cases[] = {
      {"one key: serial order only", 300, 1, 0},
      {"few keys, long runs", 4096, 7, 0},
      {"many keys", 4096, 60000, 0},
      {"a sort group above", 1000, 50, 3},
      {"two items", 2, 2, 0},
  };
  std::mt19937 random(46);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<test::RecordingMaterial>> materials;
    std::vector<std::unique_ptr<test::RecordingObject>> objects;
    std::vector<std::unique_ptr<ZRenderObjectInstance>> instances;
    std::vector<ZRenderObjectInstance*> items;
    for (int i = 0; i < c.count; ++i) {
      const auto rank = std::uint16_t(random() % c.keys);
      materials.push_back(std::make_unique<test::RecordingMaterial>("m", &sub, rank, log));
      objects.push_back(std::make_unique<test::RecordingObject>(materials.back().get(), 0));
      instances.emplace_back(objects.back()->CreateInstance(std::uint32_t(i)));
      items.push_back(instances.back().get());
    }
    // Every other item in the upper sort group, which outranks every material rank.
    if (c.group)
      for (int i = 0; i < c.count; i += 2) items[i]->SetSortGroup(std::uint16_t(c.group));
    std::shuffle(items.begin(), items.end(), random);
    std::vector<ZRenderObjectInstance*> expected = items;
    std::sort(expected.begin(), expected.end(), DrawItemLess);
    ZDrawItemSorter sorter;
    sorter.Sort(items.data(), int(items.size()));
    EXPECT_EQ(items, expected);
    // Sorting again (work arrays reused) changes nothing.
    sorter.Sort(items.data(), int(items.size()));
    EXPECT_EQ(items, expected);
  }
}

// Items of one key come out in the order their instances were made, wherever the heap put
// them: here each instance lies below the one made before it. Both sorts of the draw code
// agree (the sorter and ZRenderEntry::SortDrawItems).
TEST(DrawItemSortTest, EqualKeysKeepTheOrderTheInstancesWereMadeInNotTheirAddresses) {
  test::CallLog log;
  test::RecordingSubClass sub("s", 1, log);
  test::RecordingMaterial low("low", &sub, 1, log);
  test::RecordingMaterial high("high", &sub, 2, log);
  test::RecordingObject lowObject(&low, 0);
  test::RecordingObject highObject(&high, 0);
  constexpr int kCount = 40;
  // Made last slot first, so that an instance made later has a lower address.
  alignas(test::RecordingInstance) unsigned char slots[kCount][sizeof(test::RecordingInstance)];
  ZRenderObjectInstance* made[kCount];
  for (int i = 0; i < kCount; ++i)
    made[i] = new (slots[kCount - 1 - i]) test::RecordingInstance(i % 3 == 0 ? highObject : lowObject, 0);
  std::vector<ZRenderObjectInstance*> expected;
  for (const int rank : {1, 2})
    for (ZRenderObjectInstance* item : made)
      if (item->GetRank() == std::uint32_t(rank)) expected.push_back(item);

  std::vector<ZRenderObjectInstance*> items(made, made + kCount);
  std::mt19937 random(7);
  std::shuffle(items.begin(), items.end(), random);
  std::vector<ZRenderObjectInstance*> byEntry = items;
  ZDrawItemSorter sorter;
  sorter.Sort(items.data(), kCount);
  EXPECT_EQ(items, expected);
  ZRenderEntry::SortDrawItems(byEntry.data(), kCount);
  EXPECT_EQ(byEntry, expected);
  for (ZRenderObjectInstance* item : made) item->~ZRenderObjectInstance();
}

}  // namespace
}  // namespace vq
