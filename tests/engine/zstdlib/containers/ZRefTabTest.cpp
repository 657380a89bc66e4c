/*
 * Checks a family of block-based reference tables, the index allocators that go with them, and an
 * integer sort. An element is a run of RefWords with the reference in word 0 and the caller's
 * words after it; the adding calls return the first caller word, so the tests subtract one to
 * reach the element. The plain table fills a hole with its last element, while the static and
 * linked tables reuse freed slots. Random runs are compared with standard containers, CountingHeap
 * shows which blocks are live, and ScopedAssertThrow lets a test expect a failed assertion.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/basic/ZAllocationLock.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "engine/zstdlib/containers/ZRefTabAlloc.h"
#include "engine/zstdlib/containers/ZRefTabLink.h"
#include "engine/zstdlib/containers/ZRefTabStr.h"
#include "tests/engine/zstdlib/containers/CountingHeap.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Collects word 0 of each element in iteration order. The loop ends on a null element, so a stored
// reference of 0 would still be collected; a NextRef loop would stop there.
std::vector<RefWord> Walk(REFTAB& t) {
  std::vector<RefWord> out;
  RefCursor c;
  t.BeginIteration(c);
  while (RefWord* e = t.NextElement(c)) out.push_back(e[0]);
  return out;
}

// The same from the other end. On an unchanged table the result is Walk reversed, which the random
// test relies on.
std::vector<RefWord> WalkBack(REFTAB& t) {
  std::vector<RefWord> out;
  RefCursor c;
  t.BeginBackward(c);
  while (RefWord* e = t.PrevElement(c)) out.push_back(e[0]);
  return out;
}

TEST(REFTAB, EraseDuringForwardWalkVisitsEachElementOnceAndFreesEmptiedBlock) {
  // Declared before the table, so the table is destroyed first and gives its blocks back while
  // this backend is still installed.
  test::CountingHeap heap;
  REFTAB t(4, 0);
  // With four elements to a block, 5 sits alone in the second block, and moving it away empties
  // that block.
  for (RefWord r = 1; r <= 5; ++r) t.Add(r);
  EXPECT_EQ(t.GetBlockCount(), 2);
  EXPECT_EQ(heap.Live(), 2);

  std::vector<RefWord> visited;
  RefCursor c;
  t.BeginIteration(c);
  while (RefWord r = t.NextRef(c)) {
    visited.push_back(r);
    if (r == 1) {
      // EraseAt has to leave the cursor so that the next step reads the same slot again: 5 has
      // just moved there and has not been visited yet.
      t.EraseAt(c);
      EXPECT_EQ(t.GetBlockCount(), 1);  // the fifth element moved into the hole
      EXPECT_EQ(t.GetAt(0), 5u);
    }
  }
  EXPECT_EQ(visited, (std::vector<RefWord>{1, 5, 2, 3, 4}));
  EXPECT_EQ(Walk(t), (std::vector<RefWord>{5, 2, 3, 4}));
  EXPECT_EQ(heap.Live(), 1);
}

TEST(REFTAB, EraseEveryElementInForwardAndBackwardWalks) {
  // With one element per block, each erase also empties a block; the larger sizes mix moves within
  // a block with moves across blocks.
  for (int perBlock : {1, 2, 3, 7}) {
    REFTAB t(perBlock, 1);
    for (RefWord r = 1; r <= 10; ++r) *t.Add(r) = r * 100;
    std::multiset<RefWord> seen;
    RefCursor c;
    t.BeginIteration(c);
    while (RefWord* e = t.NextElement(c)) {
      seen.insert(e[0]);
      EXPECT_EQ(e[1], e[0] * 100);  // caller words travel with the element
      // Erasing 2 brings 10 into its slot, which is visited next and erased, and then 9 comes in
      // and stays. The visiting order is 1, 2, 10, 9, 3, 4, 8, 7, 5, 6.
      if (e[0] % 2 == 0) t.EraseAt(c);
    }
    EXPECT_EQ(seen.size(), 10u) << perBlock;
    // Ten visits and ten distinct references together mean that no element was skipped or seen
    // twice.
    EXPECT_EQ(std::set<RefWord>(seen.begin(), seen.end()).size(), 10u);
    EXPECT_EQ(t.GetCount(), 5);

    seen.clear();
    t.BeginBackward(c);
    while (RefWord* e = t.PrevElement(c)) {
      seen.insert(e[0]);
      // Each visited element is erased, so the current one is the table's last each time and
      // nothing has to move.
      t.EraseAt(c);
    }
    EXPECT_EQ(seen, (std::multiset<RefWord>{1, 3, 5, 7, 9})) << perBlock;
    EXPECT_EQ(t.GetCount(), 0);
    EXPECT_EQ(t.GetBlockCount(), 0);
  }
}

TEST(REFTAB, ErasedLastElementIsFilledAndOnlyElementLeavesNoBlock) {
  test::CountingHeap heap;
  REFTAB t(4, 1);
  t.Add(1);
  t.Add(2);
  // Element 1 keeps the block alive after the next removal, so the vacated words can still be read
  // through this pointer.
  RefWord* last = t.GetElementAt(1);
  EXPECT_TRUE(t.Remove(2));
  RefWord pattern;
  // A vacated slot is filled with 0x55 bytes, caller words included, so that a stale read stands
  // out.
  std::memset(&pattern, 0x55, sizeof pattern);
  EXPECT_EQ(last[0], pattern);
  EXPECT_EQ(last[1], pattern);
  // The block goes with its only element, so the pointer in last must not be read from here on.
  EXPECT_TRUE(t.Remove(1));
  EXPECT_EQ(t.GetBlockCount(), 0);
  EXPECT_EQ(heap.Live(), 0);
  EXPECT_FALSE(t.Remove(1));
}

TEST(REFTAB, LookupsAndReadsPastTheEnd) {
  REFTAB t(3, 1);
  for (RefWord r = 10; r < 17; ++r) *t.Add(r) = r + 1000;
  EXPECT_EQ(t.GetCount(), 7);
  EXPECT_EQ(t.GetAt(6), 16u);
  EXPECT_EQ(t.GetAt(7), 0u);
  // An index outside the table, negative ones included, reads as 0 instead of asserting.
  EXPECT_EQ(t.GetAt(-1), 0u);
  EXPECT_EQ(t.GetElementAt(7), nullptr);
  EXPECT_EQ(t.IndexOf(14), 4);
  EXPECT_EQ(t.IndexOf(99), -1);
  EXPECT_TRUE(t.Contains(12));
  EXPECT_FALSE(t.Contains(99));
  // For a reference already present, FindOrAdd returns the existing caller words and leaves them
  // as they were: 12 + 1000.
  EXPECT_EQ(*t.FindOrAdd(12), 1012u);
  EXPECT_EQ(t.GetCount(), 7);
  *t.FindOrAdd(99) = 5;
  EXPECT_EQ(t.GetCount(), 8);
  RefWord* e = t.FindElement(13);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(t.ContainsElement(e));
  // An address inside an element (its caller words) is not an element: nothing is erased.
  EXPECT_FALSE(t.ContainsElement(e + 1));
  EXPECT_FALSE(t.RemoveElement(e + 1));
  EXPECT_EQ(t.GetCount(), 8);
  EXPECT_EQ(e[1], 1013u);
  EXPECT_TRUE(t.RemoveElement(e));
  EXPECT_FALSE(t.Contains(13));
  EXPECT_EQ(WalkBack(t).size(), 7u);
  t.Clear();
  EXPECT_EQ(t.GetCount(), 0);
  RefCursor c;
  t.BeginIteration(c);
  // NextRef reports the end as 0, so a table walked this way cannot hold 0 as a reference.
  EXPECT_EQ(t.NextRef(c), 0u);
}

TEST(REFTAB, RandomOperationsMatchAMultiset) {
  std::mt19937 rng(1234);
  for (int perBlock : {1, 4, 16}) {
    REFTAB t(perBlock, 2);
    // A multiset, since Add accepts a reference that is already there and only 50 different values
    // are drawn.
    std::multiset<RefWord> model;
    for (int step = 0; step < 3000; ++step) {
      int op = static_cast<int>(rng() % 10);
      if (op < 5) {
        RefWord r = rng() % 50 + 1;
        RefWord* w = t.Add(r);
        w[0] = r * 3;
        w[1] = r * 7;
        model.insert(r);
      } else if (op < 7) {
        RefWord r = rng() % 50 + 1;
        bool had = model.count(r) > 0;
        EXPECT_EQ(t.Remove(r), had);
        // Erasing by iterator drops one copy, as Remove does; erasing by value would drop all
        // equal ones.
        if (had) model.erase(model.find(r));
      } else if (op < 8) {
        // Erase a random subset during a walk, forward or backward.
        bool forward = rng() % 2;
        RefCursor c;
        forward ? t.BeginIteration(c) : t.BeginBackward(c);
        while (RefWord* e = forward ? t.NextElement(c) : t.PrevElement(c)) {
          if (rng() % 3 == 0) {
            // The model is updated first: EraseAt may put another element into this slot, and e[0]
            // would then name the wrong reference.
            model.erase(model.find(e[0]));
            t.EraseAt(c);
          }
        }
      }
      if (step % 97 == 0) {
        std::vector<RefWord> all = Walk(t);
        ASSERT_EQ(std::multiset<RefWord>(all.begin(), all.end()), model);
        std::vector<RefWord> back = WalkBack(t);
        // The forward, backward and indexed orders must agree, so the reversed backward walk is
        // compared with the forward one.
        std::reverse(back.begin(), back.end());
        ASSERT_EQ(back, all);
        for (int i = 0; i < t.GetCount(); ++i) ASSERT_EQ(t.GetAt(i), all[i]);
        RefCursor c;
        t.BeginIteration(c);
        while (RefWord* e = t.NextElement(c)) ASSERT_TRUE(e[1] == e[0] * 3 && e[2] == e[0] * 7);
      }
      ASSERT_EQ(t.GetCount(), static_cast<int>(model.size()));
    }
  }
}

TEST(REFTAB32, First32ReferencesNeedNoHeap) {
  test::CountingHeap heap;
  {
    // The first 32 references live in a block inside the object; only the 33rd calls for heap
    // memory.
    REFTAB32 t;
    for (RefWord r = 1; r <= 32; ++r) t.Add(r);
    EXPECT_EQ(heap.Allocations(), 0);
    t.Add(33);
    EXPECT_EQ(heap.Allocations(), 1);
    EXPECT_EQ(heap.Live(), 1);
    EXPECT_TRUE(t.Remove(7));  // 33 moves into the inner block, the heap block empties
    EXPECT_EQ(heap.Live(), 0);
    EXPECT_EQ(t.GetCount(), 32);
    // Clearing has to make the inner block usable again: the 40 adds that follow fill it and spill
    // 8 references to the heap.
    t.Clear();
    for (RefWord r = 1; r <= 40; ++r) t.Add(r);
    EXPECT_EQ(Walk(t).size(), 40u);
  }
  // The table's scope has ended, so a block still live here would have been leaked.
  EXPECT_EQ(heap.Live(), 0);
}

TEST(STATICREFTAB, ElementsKeepTheirAddressesAndEmptyBlocksAreFreed) {
  test::CountingHeap heap;
  {
    // Ten elements at four to a block take three blocks, with two slots left over.
    STATICREFTAB t(4, 1);
    std::map<RefWord, RefWord*> where;
    for (RefWord r = 1; r <= 10; ++r) {
      RefWord* w = t.Add(r);
      *w = r * 10;
      where[r] = w - 1;
    }
    EXPECT_EQ(t.GetCount(), 10);
    EXPECT_EQ(t.GetBlockCount(), 3);
    for (RefWord r : {2, 5, 9}) {
      t.RemoveElement(where[r]);
      where.erase(r);
    }
    // The addresses were taken when the elements were added. A table that filled holes by moving
    // elements would fail here.
    for (auto& [r, e] : where) {
      EXPECT_EQ(e[0], r);
      EXPECT_EQ(e[1], r * 10);
    }
    // Free slots are reused before any new block is taken.
    int blocks = t.GetBlockCount();
    for (RefWord r = 20; r < 23; ++r) where[r] = t.Add(r) - 1;
    EXPECT_EQ(t.GetBlockCount(), blocks);
    // Emptying a block frees it and forgets its free slots.
    for (auto it = where.begin(); it != where.end();) {
      // The map runs in key order, so 1, 3, 4, 6, 7 and 8 are removed, and 10, 20, 21 and 22
      // remain when the loop breaks.
      t.RemoveElement(it->second);
      it = where.erase(it);
      if (where.size() == 4) break;
    }
    EXPECT_EQ(t.GetCount(), 4);
    EXPECT_LE(t.GetBlockCount(), 2);
    for (RefWord r = 30; r < 40; ++r) where[r] = t.Add(r) - 1;
    // The survivors are checked along with the ten new elements, so a slot handed out while still
    // in use would show as an overwritten reference.
    for (auto& [r, e] : where) EXPECT_EQ(e[0], r);
    EXPECT_EQ(t.GetCount(), 14);
  }
  EXPECT_EQ(heap.Live(), 0);
}

TEST(STATICREFTAB, RemovingAnElementTwiceIsAProgrammingError) {
  test::ScopedAssertThrow asserts;
  STATICREFTAB t(4, 1);
  RefWord* e[3];
  for (RefWord r = 1; r <= 3; ++r) e[r - 1] = t.Add(r) - 1;
  t.RemoveElement(e[1]);
  // The second removal must be refused before it touches the count or lists the slot as free
  // again.
  EXPECT_THROW(t.RemoveElement(e[1]), test::AssertionFailure);
  EXPECT_EQ(t.GetCount(), 2);
  // The slot is handed out once only, and is an element again once reused.
  std::vector<RefWord*> next;
  // The block has two open slots, the freed one and one not yet used, so three adds also need a
  // new block. A slot listed as free twice would turn up twice here.
  for (RefWord r = 4; r <= 6; ++r) next.push_back(t.Add(r) - 1);
  EXPECT_EQ(std::count(next.begin(), next.end(), e[1]), 1);
  EXPECT_EQ(t.GetCount(), 5);
  t.RemoveElement(e[1]);
  EXPECT_EQ(t.GetCount(), 4);
}

TEST(STATICREFTAB, WalkingSearchingAndMovingAreProgrammingErrors) {
  test::ScopedAssertThrow asserts;
  STATICREFTAB t(4, 0);
  t.Add(1);
  RefCursor c;
  EXPECT_THROW(t.BeginIteration(c), test::AssertionFailure);
  EXPECT_THROW(t.Contains(1), test::AssertionFailure);
  EXPECT_THROW(t.IndexOf(1), test::AssertionFailure);
  EXPECT_THROW(t.Remove(1), test::AssertionFailure);
  EXPECT_THROW(t.FindOrAdd(1), test::AssertionFailure);
  EXPECT_THROW(t.GetAt(0), test::AssertionFailure);
  // FindOrAdd has to assert before it adds anything, so the count is still 1.
  EXPECT_EQ(t.GetCount(), 1);
}

// Follows the links from the head, so it gives list order even where reused slots make storage
// order differ. NextInList returns null after the tail.
std::vector<RefWord> WalkList(LINKREFTAB& t) {
  std::vector<RefWord> out;
  for (RefWord* e = t.GetElementAtInList(0); e; e = t.NextInList(e)) out.push_back(e[0]);
  return out;
}

TEST(LINKREFTAB, FreedSlotIsReusedAndFreeTableDeleted) {
  LINKREFTAB t(4, 1);
  t.AddTail(1);
  RefWord* two = t.AddTail(2) - 1;
  t.AddTail(3);
  t.RemoveElement(two);
  EXPECT_TRUE(t.HasFreeTable());
  EXPECT_EQ(t.GetCount(), 2);
  // The new tail takes the slot that 2 left. It was the only free slot, so the table that tracks
  // free slots is deleted as well.
  RefWord* again = t.AddTail(4) - 1;
  EXPECT_EQ(again, two);
  EXPECT_FALSE(t.HasFreeTable());
  // 4 is stored between 1 and 3 but comes last, because order is held by the links and not by
  // position in the block.
  EXPECT_EQ(WalkList(t), (std::vector<RefWord>{1, 3, 4}));
  EXPECT_EQ(t.GetCount(), 3);

  // Removing an element twice would unlink a cleared pair and lose the list's head.
  test::ScopedAssertThrow asserts;
  RefWord* three = t.GetElementAtInList(1);
  t.RemoveElement(three);
  EXPECT_THROW(t.RemoveElement(three), test::AssertionFailure);
  EXPECT_EQ(WalkList(t), (std::vector<RefWord>{1, 4}));
  EXPECT_EQ(t.GetCount(), 2);
  // Here the removed element is head and tail at once, so the table is already empty when the
  // second removal has to be caught.
  LINKREFTAB lone(4, 0);
  RefWord* only = lone.AddTail(7) - 1;
  lone.RemoveElement(only);
  EXPECT_THROW(lone.RemoveElement(only), test::AssertionFailure);
  EXPECT_EQ(lone.GetCount(), 0);
}

TEST(LINKREFTAB, HeadTailInsertAndLinkedWalks) {
  LINKREFTAB t(2, 0);
  t.AddTail(2);
  t.AddHead(1);
  RefWord* four = t.AddTail(4) - 1;
  t.InsertBefore(four, 3);
  // A null position means the end of the list, so 5 becomes the tail.
  t.InsertBefore(nullptr, 5);
  EXPECT_EQ(WalkList(t), (std::vector<RefWord>{1, 2, 3, 4, 5}));
  // The elements were added in the order 2, 1, 4, 3, 5; a cursor walk over a linked table
  // therefore follows the links and not the slots.
  EXPECT_EQ(Walk(t), (std::vector<RefWord>{1, 2, 3, 4, 5}));
  EXPECT_EQ(WalkBack(t), (std::vector<RefWord>{5, 4, 3, 2, 1}));
  EXPECT_EQ(t.GetAtInList(2), 3u);
  EXPECT_EQ(t.GetAtInList(5), 0u);
  EXPECT_EQ(t.PrevInList(four)[0], 3u);
  // The index is the position along the list: 4 was added third but stands at 3.
  EXPECT_EQ(t.IndexOf(4), 3);

  // Pointers are references too.
  int object = 0;
  LINKREFTAB pointers(4, 0);
  pointers.Add(&object);
  EXPECT_TRUE(pointers.Contains(&object));
  EXPECT_EQ(pointers.IndexOf(&object), 0);
  EXPECT_TRUE(pointers.Remove(&object));
  EXPECT_EQ(pointers.GetCount(), 0);

  // Erasing during both walks.
  RefCursor c;
  t.BeginIteration(c);
  while (RefWord r = t.NextRef(c)) {
    // Takes out 1, 3 and 5, so the walk has to survive losing the head, a middle element and the
    // tail.
    if (r % 2 == 1) t.EraseAt(c);
  }
  EXPECT_EQ(WalkList(t), (std::vector<RefWord>{2, 4}));
  t.BeginBackward(c);
  while (RefWord r = t.PrevRef(c)) {
    if (r == 4) t.EraseAt(c);
  }
  EXPECT_EQ(WalkList(t), (std::vector<RefWord>{2}));
  EXPECT_EQ(t.GetCount(), 1);
  t.Clear();
  EXPECT_EQ(t.GetCount(), 0);
  EXPECT_EQ(t.GetElementAtInList(0), nullptr);
}

TEST(LINKREFTAB, RandomOperationsMatchAList) {
  std::mt19937 rng(99);
  LINKREFTAB t(3, 1);
  std::list<RefWord> model;
  RefWord next = 1;
  for (int step = 0; step < 2000; ++step) {
    // Half the draws add and half remove, so the list stays short and freed slots are reused
    // often. On an empty list, only draws 0 and 1 do anything.
    int op = static_cast<int>(rng() % 6);
    if (op == 0) {
      *t.AddTail(next) = next;
      model.push_back(next++);
    } else if (op == 1) {
      *t.AddHead(next) = next;
      model.push_front(next++);
    } else if (op == 2 && !model.empty()) {
      int at = static_cast<int>(rng() % model.size());
      // The iterator and the element at the same position mark one place, so both inserts put the
      // new entry before the same neighbour.
      auto it = std::next(model.begin(), at);
      *t.InsertBefore(t.GetElementAtInList(at), next) = next;
      model.insert(it, next++);
    } else if (op >= 3 && !model.empty()) {
      int at = static_cast<int>(rng() % model.size());
      auto it = std::next(model.begin(), at);
      t.RemoveElement(t.GetElementAtInList(at));
      model.erase(it);
    }
    ASSERT_EQ(t.GetCount(), static_cast<int>(model.size()));
    if (step % 50 == 0) {
      std::vector<RefWord> expect(model.begin(), model.end());
      ASSERT_EQ(WalkList(t), expect);
      // The caller word was set to the reference on insertion, so a mismatch means words got
      // separated from their element.
      for (RefWord* e = t.GetElementAtInList(0); e; e = t.NextInList(e)) ASSERT_EQ(e[1], e[0]);
    }
  }
}

// Reads the sort key kept with each element, in list order; a sorted table gives an ascending
// sequence.
std::vector<float> Keys(LINKSORTREFTAB& t) {
  std::vector<float> out;
  for (RefWord* e = t.GetElementAtInList(0); e; e = t.NextInList(e)) out.push_back(t.GetKey(e));
  return out;
}

TEST(LINKSORTREFTAB, InsertSortedKeepsOrderAndHonoursEqualKeyModes) {
  LINKSORTREFTAB t(4, 1);
  t.InsertSorted(3, 3.0f, 0);
  t.InsertSorted(1, 1.0f, 0);
  t.InsertSorted(2, 2.0f, 0);
  EXPECT_EQ(WalkList(t), (std::vector<RefWord>{1, 2, 3}));
  // Key 2.0 is already held by 2. This mode puts 20 in front of it, and the next insert puts 21
  // behind it.
  t.InsertSorted(20, 2.0f, LINKSORTREFTAB::kInsertBeforeEqual);
  EXPECT_EQ(WalkList(t), (std::vector<RefWord>{1, 20, 2, 3}));
  t.InsertSorted(21, 2.0f, LINKSORTREFTAB::kInsertAfterEqual);
  EXPECT_EQ(WalkList(t), (std::vector<RefWord>{1, 20, 2, 21, 3}));
  t.InsertSorted(0, -5.0f, LINKSORTREFTAB::kInsertAfterEqual);  // runs back past the head
  t.InsertSorted(9, 9.0f, LINKSORTREFTAB::kInsertBeforeEqual);
  // Reference 0 is listed like the others, since WalkList stops on a null element and not on a
  // zero reference.
  EXPECT_EQ(WalkList(t), (std::vector<RefWord>{0, 1, 20, 2, 21, 3, 9}));

  // Resort moves an element and carries its caller words.
  RefWord* one = t.FindElement(1);
  one[1] = 77;
  // Key 5.0 falls between 3.0 and 9.0, so 1 lands between references 3 and 9. Resort returns
  // caller words like the adding calls, hence the minus one.
  RefWord* moved = t.Resort(one, 5.0f) - 1;
  EXPECT_EQ(moved[1], 77u);
  EXPECT_EQ(WalkList(t), (std::vector<RefWord>{0, 20, 2, 21, 3, 1, 9}));
  EXPECT_EQ(t.GetCount(), 7);
}

TEST(LINKSORTREFTAB, RandomKeysStaySortedThroughRemovals) {
  std::mt19937 rng(7);
  LINKSORTREFTAB t(8, 0);
  std::multiset<float> model;
  for (int step = 0; step < 1500; ++step) {
    if (model.empty() || rng() % 3 != 0) {
      // Only 40 different keys are drawn, so equal keys are common.
      float key = static_cast<float>(rng() % 40);
      // The mode is random as well: it may change the place among equal keys but must not break
      // the ascending order.
      t.InsertSorted(step + 1, key, static_cast<int>(rng() % 3));
      model.insert(key);
    } else {
      int at = static_cast<int>(rng() % model.size());
      RefWord* e = t.GetElementAtInList(at);
      // The key is read while the element is still in place; after the removal or the move, e no
      // longer stands for it.
      model.erase(model.find(t.GetKey(e)));
      if (rng() % 2) {
        t.RemoveElement(e);
      } else {
        float key = static_cast<float>(rng() % 40);
        t.Resort(e, key);
        model.insert(key);
      }
    }
    if (step % 25 == 0) {
      std::vector<float> keys = Keys(t);
      ASSERT_TRUE(std::is_sorted(keys.begin(), keys.end()));
      // Sorted order alone would not reveal a lost element, so the keys are also compared as a
      // multiset.
      ASSERT_EQ(std::multiset<float>(keys.begin(), keys.end()), model);
    }
  }
}

TEST(STRREFTAB, NamesAreOwnedSearchedAndSortedWithTheirCallerWords) {
  test::CountingHeap heap;
  {
    STRREFTAB t(2, 1);
    *t.AddCopy("beta") = 2;
    *t.AddCopy("Alpha") = 1;
    *t.AddCopy("alpha2") = 3;
    // Names compare case-blind by default, so "BETA" counts as present and null is returned with
    // nothing added.
    EXPECT_EQ(t.AddUnique("BETA"), nullptr);
    ASSERT_NE(t.FindName("ALPHA"), nullptr);
    EXPECT_STREQ(STRREFTAB::NameOf(t.FindName("ALPHA")), "Alpha");
    t.SortByName();
    std::vector<std::string> names;
    std::vector<RefWord> words;
    RefCursor c;
    t.BeginIteration(c);
    while (RefWord* e = t.NextElement(c)) {
      names.emplace_back(STRREFTAB::NameOf(e));
      words.push_back(e[1]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha2", "beta"}));
    // The words were 2, 1, 3 in order of adding; sorting must carry each one along with its name.
    EXPECT_EQ(words, (std::vector<RefWord>{1, 3, 2}));
    EXPECT_EQ(heap.Live(), 3 + 2);  // three strings, two blocks

    EXPECT_TRUE(t.RemoveName("ALPHA2"));
    EXPECT_FALSE(t.ContainsName("alpha2"));
    EXPECT_EQ(heap.Live(), 2 + 1);  // the emptied second block is freed too
  }
  EXPECT_EQ(heap.Live(), 0);

  // The third argument of 1 makes name comparison exact, so "Name" and "name" can both be stored.
  STRREFTAB exact(4, 0, 1);
  exact.AddCopy("Name");
  EXPECT_FALSE(exact.ContainsName("name"));
  EXPECT_TRUE(exact.ContainsName("Name"));
  EXPECT_NE(exact.AddUnique("name"), nullptr);
  EXPECT_EQ(exact.GetCount(), 2);
}

TEST(ALLOCREF, HandlesCarryGenerationsAndStaleHandlesAreRefused) {
  // A handle is a generation shifted left by 16 with the index in the low bits, here for four
  // indices. Generations start at 1, so the first handle is 0x10000.
  ALLOCREF a(16, 4);
  std::uint32_t h = a.Alloc();
  EXPECT_EQ(h, 0x10000u);
  EXPECT_TRUE(a.IsValid(h));
  EXPECT_TRUE(a.Free(h));
  EXPECT_FALSE(a.IsValid(0x10000));
  // Free raised the generation of index 0 to 2, which is what makes the old handle stale when the
  // index comes back.
  EXPECT_EQ(a.Alloc(), 0x20000u);
  EXPECT_FALSE(a.Free(0x10000));  // stale
  EXPECT_FALSE(a.Free(0));        // no generation bits
  EXPECT_EQ(a.Alloc(), 0x10001u);
  EXPECT_EQ(a.CountLive(), 2);

  struct Collect : ALLOCREF::Visitor {
    std::vector<std::uint32_t> seen;
    void Visit(std::uint32_t handle) override { seen.push_back(handle); }
  } collect;
  EXPECT_EQ(a.ForEachLive(&collect), 2);
  // Handles are visited by index, not by value: index 0 at generation 2 comes before index 1 at
  // generation 1.
  EXPECT_EQ(collect.seen, (std::vector<std::uint32_t>{0x20000u, 0x10001u}));

  // A handle of an index never handed out is not live and cannot be freed.
  EXPECT_FALSE(a.IsValid(0x10003));
  EXPECT_FALSE(a.Free(0x10003));
  EXPECT_EQ(a.Alloc(), 0x10002u);
  EXPECT_EQ(a.Alloc(), 0x10003u);
  test::ScopedAssertThrow asserts;
  // All four indices are live now, and running out is an assertion rather than a special return
  // value.
  EXPECT_THROW(a.Alloc(), test::AssertionFailure);
}

TEST(ALLOCREF, WrappedGenerationRetiresTheIndex) {
  ALLOCREF a(30, 2);  // generations 1..3 fit above bit 30
  std::uint32_t h = a.Alloc();
  // Index 0 goes through 1 << 30, 2 << 30 and 3 << 30. The next step overflows 32 bits to
  // generation 0, so the third Alloc has to move on to index 1.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(a.Free(h));
    h = a.Alloc();
    if (i < 2) {
      EXPECT_EQ(h & 1u, 0u);
    }
  }
  // Index 0 reached generation 0 on its third free and is never handed out again.
  EXPECT_EQ(h, 1u | (1u << 30));
}

// The owner's save: the three counters, the free list and the generation table, in that order.
struct SavedAllocRef {
  std::uint32_t nextNew, mask, shift;
  std::vector<RefWord> freeList;
  std::vector<std::uint32_t> generations;

  // Copies the state through the public getters; count must be the number of indices the allocator
  // was built with. Free-list entries are the index plus one, so a zero from NextRef can only mean
  // the end.
  explicit SavedAllocRef(ALLOCREF& a, int count)
      : nextNew(a.GetNextNewIndex()), mask(a.GetIndexMask()), shift(a.GetGenerationShift()) {
    RefCursor c;
    a.GetFreeList().BeginIteration(c);
    while (RefWord r = a.GetFreeList().NextRef(c)) freeList.push_back(r);
    generations.assign(a.GetGenerationTable(), a.GetGenerationTable() + count);
  }
  // The counters go first because the free list is checked against them, and the generation words
  // are checked against both. Each result is stored before combining, so a refusal in one step
  // does not skip the later ones.
  bool RestoreInto(ALLOCREF& b) const {
    REFTAB table(16, 0);
    for (RefWord r : freeList) table.Add(r);
    bool counters = b.SetCounters(nextNew, mask, shift);
    bool list = b.SetFreeList(&table);
    bool words = b.SetGenerationTable(generations.data(), static_cast<int>(generations.size()));
    return counters && list && words;
  }
};

// Returns the live handles in index order, so the lists of two allocators can be compared
// directly.
std::vector<std::uint32_t> LiveHandles(ALLOCREF& a) {
  struct Collect : ALLOCREF::Visitor {
    std::vector<std::uint32_t> seen;
    void Visit(std::uint32_t handle) override { seen.push_back(handle); }
  } collect;
  a.ForEachLive(&collect);
  return collect.seen;
}

// A restored allocator is the saved one: live handles stay valid, stale ones stay refused, and
// both hand out the same handles from then on, never one that is live.
TEST(ALLOCREF, SavedStateRoundTripsWithLiveHandles) {
  const int count = 8;
  ALLOCREF a(16, count);
  std::vector<std::uint32_t> handles;
  for (int i = 0; i < 5; ++i) handles.push_back(a.Alloc());
  ASSERT_TRUE(a.Free(handles[1]));
  ASSERT_TRUE(a.Free(handles[3]));
  // Indices 1 and 3 are free, and the one freed first comes back first.
  std::uint32_t reused = a.Alloc();  // index 1, generation 2
  ASSERT_TRUE(a.Free(handles[4]));
  const std::vector<std::uint32_t> live = LiveHandles(a);
  ASSERT_EQ(live.size(), 3u);

  SavedAllocRef saved(a, count);
  ALLOCREF b(16, count);
  ASSERT_TRUE(saved.RestoreInto(b));
  EXPECT_EQ(LiveHandles(b), live);
  for (std::uint32_t h : live) EXPECT_TRUE(b.IsValid(h)) << std::hex << h;
  for (std::uint32_t h : {handles[1], handles[3], handles[4]}) EXPECT_FALSE(b.IsValid(h)) << std::hex << h;
  EXPECT_TRUE(b.IsValid(reused));
  // Three of the eight indices are live, so five are left: the freed 3 and 4, and 5 to 7, which
  // are still new.
  for (int i = 0; i < count - 3; ++i) {
    std::uint32_t next = b.Alloc();
    EXPECT_EQ(next, a.Alloc());
    // The low 16 bits are the index. Comparing whole handles would miss a live index handed out at
    // another generation.
    for (std::uint32_t h : live) EXPECT_NE(next & 0xFFFF, h & 0xFFFF) << "a live index handed out again";
  }
  EXPECT_TRUE(b.Free(live[0]));
  EXPECT_FALSE(b.Free(live[0]));
}

TEST(ALLOCREF, ChecksTheAllocationLockAndRestoredState) {
  test::ScopedAssertThrow asserts;
  ALLOCREF a(16, 8);
  LockAllocations();
  EXPECT_THROW(a.Alloc(), test::AssertionFailure);
  UnlockAllocations();
  std::uint32_t h1 = a.Alloc();
  std::uint32_t h2 = a.Alloc();
  // Three indices have been handed out, so the next new one is 3. Freeing two leaves index 2 live.
  a.Alloc();
  a.Free(h1);
  a.Free(h2);
  SavedAllocRef saved(a, 8);
  ALLOCREF b(16, 8);
  ASSERT_TRUE(saved.RestoreInto(b));
  EXPECT_EQ(b.GetFreeList().GetCount(), 2);

  // Corrupt saves: counters of another allocator, or past its indices, change nothing.
  test::ScopedLogCapture log;
  struct BadCounters {
    std::uint32_t nextNew, mask, shift;
  };
  // b has 8 indices, mask 7 and shift 16. The first case has the mask of 16 indices, the second
  // another shift, and the third a next new index past 8.
  for (const BadCounters& c : {BadCounters{3, 15, 16}, BadCounters{3, 7, 17}, BadCounters{9, 7, 16}}) {
    EXPECT_FALSE(b.SetCounters(c.nextNew, c.mask, c.shift)) << c.nextNew << " " << c.mask << " " << c.shift;
    EXPECT_EQ(b.GetNextNewIndex(), 3u);
  }
  // Free-list entries outside the indices handed out, and repeats, are dropped, never indexed.
  REFTAB bad(16, 0);
  // With three indices handed out, the valid entries are 1 to 3. Of these six only the first 2 is
  // kept, although the call still returns false.
  for (RefWord r : {RefWord{0}, RefWord{4}, RefWord{9}, RefWord{0xFFFFFFFFu}, RefWord{2}, RefWord{2}})
    bad.Add(r);
  EXPECT_FALSE(b.SetFreeList(&bad));
  EXPECT_EQ(b.GetFreeList().GetCount(), 1);
  EXPECT_EQ(b.CountLive(), 2);
  // Lowering the next new index drops the free entries past it.
  EXPECT_TRUE(b.SetCounters(1, 7, 16));
  // The remaining entry 2 stands for index 1, which is no longer below the next new index of 1.
  EXPECT_EQ(b.GetFreeList().GetCount(), 0);
  EXPECT_EQ(b.CountLive(), 1);
  std::uint32_t badGenerations[8] = {0x10000, 0x10001, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(b.SetGenerationTable(badGenerations, 8));
  // One word with index bits makes the whole table refused, so b still has the generation it was
  // restored with.
  EXPECT_EQ(b.GetGenerationTable()[1], a.GetGenerationTable()[1]);
  // A table of the wrong length is a caller's mistake and asserts, unlike damaged contents, which
  // are logged and refused.
  EXPECT_THROW(b.SetGenerationTable(badGenerations, 4), test::AssertionFailure);
  EXPECT_TRUE(log.Contains("ALLOCREF"));
}

// A restored generation table that would make the allocator hand out or visit a handle it
// calls invalid is refused; whatever the table and counters, every handle handed out is valid.
TEST(ALLOCREF, DamagedGenerationWordsAreRefusedAndHandlesStayValid) {
  ALLOCREF a(16, 8);
  const std::uint32_t h0 = a.Alloc();
  const std::uint32_t h1 = a.Alloc();
  a.Alloc();
  ASSERT_TRUE(a.Free(h1));  // index 1: free, generation 2; indices 3 to 7 never handed out
  const SavedAllocRef good(a, 8);
  struct Case {
    const char* what;
    int index;
    std::uint32_t word;
    bool refused;
  };
  const Case cases[] = {
      {"index bits in a word", 0, 0x10001, true},
      {"a later generation of an index never handed out", 5, 0x30000, true},
      {"generation 0 of an index never handed out", 7, 0, true},
      {"generation 0 of a live index", 0, 0, true},
      {"a free index retired", 1, 0, false},
      {"a free index at a later generation", 1, 0x70000, false},
  };
  for (const Case& c : cases) {
    SavedAllocRef saved = good;
    // Damages a single word of an otherwise good save, so the outcome depends on that word alone.
    saved.generations[std::size_t(c.index)] = c.word;
    ALLOCREF b(16, 8);
    test::ScopedLogCapture log;
    EXPECT_EQ(saved.RestoreInto(b), !c.refused) << c.what;
    EXPECT_EQ(log.Contains("table refused"), c.refused) << c.what;
    if (c.refused) {
      // b was new, so after a refusal the word still has its starting value, generation 1 with no
      // index bits.
      EXPECT_EQ(b.GetGenerationTable()[c.index], 1u << 16) << c.what;
    }
    // The counters and free list are in place even when the table was refused, so handles must be
    // valid for that mixture as well.
    for (std::uint32_t h : LiveHandles(b)) EXPECT_TRUE(b.IsValid(h)) << c.what << std::hex << " " << h;
    for (int i = 0; i < 5; ++i) {  // a retired index leaves five to hand out
      const std::uint32_t h = b.Alloc();
      EXPECT_TRUE(b.IsValid(h)) << c.what << std::hex << " " << h;
    }
  }
  // Counters lowered below indices already handed out: those indices come back at the
  // generation their words hold.
  ALLOCREF b(16, 8);
  ASSERT_TRUE(good.RestoreInto(b));
  ASSERT_TRUE(b.Free(h0));
  // With the next new index at 0, all eight indices count as not yet handed out, and the loop
  // below takes each of them once more.
  ASSERT_TRUE(b.SetCounters(0, 7, 16));
  for (int i = 0; i < 8; ++i) {
    const std::uint32_t h = b.Alloc();
    EXPECT_TRUE(b.IsValid(h)) << std::hex << h;
    // Freeing h0 raised the generation of index 0 to 2, so its new handle cannot equal the old
    // one.
    EXPECT_NE(h, h0);
  }
}

// A saved free list that counts the reads of its elements.
class CountedFreeList final : public REFTAB {
 public:
  // Clearing m_bBlockCursor sends the cursor's steps to NextElementOverride, where they are
  // counted.
  CountedFreeList() : REFTAB(4096, 0) { m_bBlockCursor = false; }
  std::int64_t reads = 0;

 protected:
  RefWord* NextElementOverride(RefCursor& cursor) override {
    ++reads;
    return BlockNext(cursor);
  }
};

// Restoring a long free list takes linear time: each saved entry is read once, and repeats
// are found by marks, not by searching the list built so far. Nothing is timed: the list is
// long enough (2^22 entries) that such a search (about 10^13 comparisons, hours) cannot end
// within CTest's limit, while the restore reads each entry once.
TEST(ALLOCREF, LongFreeListRestoresInLinearTime) {
  const int count = 1 << 22;
  ALLOCREF a(23, count);
  // Marks all indices as handed out; otherwise the free-list entries would lie past the next new
  // index and be dropped.
  ASSERT_TRUE(a.SetCounters(count, count - 1, 23));
  CountedFreeList list;
  // Entries are the index plus one, so they run from count down to 1, and the loop ends at 0
  // without wrapping the unsigned value.
  for (RefWord entry = count; entry >= 1; --entry) list.Add(entry);
  list.Add(7);  // one repeat
  test::ScopedLogCapture log;
  EXPECT_FALSE(a.SetFreeList(&list));
  EXPECT_EQ(a.GetFreeList().GetCount(), count);
  EXPECT_LE(list.reads, std::int64_t(count) + 2);  // every entry and the end
  EXPECT_EQ(a.CountLive(), 0);
}

TEST(ZAllocIndex, FreeListWithGenerations) {
  // Two index bits give four indices; the generation sits above them, so entry 4 is index 0 at
  // generation 1.
  ZAllocIndex idx(2);
  EXPECT_EQ(idx.Alloc(), 0);
  EXPECT_EQ(idx.Alloc(), 1);
  EXPECT_EQ(idx.GetEntry(0), 0u | 4u);  // in use: the index itself, generation 1
  idx.Free(0);
  // A freed index is preferred to a new one: 0 comes back before 2 is used for the first time.
  EXPECT_EQ(idx.Alloc(), 0);
  EXPECT_EQ(idx.GetEntry(0) >> 2, 2u);
  EXPECT_EQ(idx.Alloc(), 2);
  EXPECT_EQ(idx.Alloc(), 3);
  EXPECT_EQ(idx.GetUsed(), 4);
  test::ScopedAssertThrow asserts;
  EXPECT_THROW(idx.Alloc(), test::AssertionFailure);
  for (int i = 0; i < 4; ++i) idx.Free(i);
  EXPECT_THROW(idx.Free(0), test::AssertionFailure);
  // An index freed twice is refused wherever it sits in the free list, even while others are
  // in use: at its head, inside it, or at its tail.
  EXPECT_EQ(idx.Alloc(), 3);
  EXPECT_EQ(idx.Alloc(), 2);
  idx.Free(2);  // free list 2, 1, 0
  for (int twice : {2, 1, 0}) {
    EXPECT_THROW(idx.Free(twice), test::AssertionFailure) << twice;
    // A refused Free must not lower the count; index 3 is still in use.
    EXPECT_EQ(idx.GetUsed(), 1);
  }
  idx.Free(3);
  EXPECT_EQ(idx.GetUsed(), 0);
  // The list is last-in first-out.
  EXPECT_EQ(idx.Alloc(), 3);
  // Resets while index 3 is in use: the count drops to 0 and numbering starts again from 0.
  idx.Reset();
  EXPECT_EQ(idx.GetUsed(), 0);
  EXPECT_EQ(idx.Alloc(), 0);
}

TEST(SortUInt32, MatchesStdSortIncludingExtremesAndDuplicates) {
  std::mt19937 rng(5);
  for (int n : {0, 1, 2, 3, 17, 1000}) {
    for (int dup : {0, 1}) {
      std::vector<std::uint32_t> v(static_cast<std::size_t>(n));
      // With dup set, only four different values occur, so long runs of equal values get sorted.
      for (auto& x : v) x = dup ? rng() % 4 : rng();
      if (n > 2) {
        v[0] = 0xFFFFFFFFu;
        v[static_cast<std::size_t>(n) / 2] = 0;
      }
      std::vector<std::uint32_t> expect = v;
      std::sort(expect.begin(), expect.end());
      // Both bounds are inclusive, so an empty vector would give a last index of -1 and is left
      // out.
      if (n > 0) SortUInt32(v.data(), 0, n - 1);
      EXPECT_EQ(v, expect) << n;
    }
  }
  std::uint32_t part[] = {9, 5, 0xFFFFFFFFu, 1, 7};
  // Sorts positions 1 to 3 only: 5, 0xFFFFFFFF, 1 becomes 1, 5, 0xFFFFFFFF, while the 9 and 7 on
  // either side stay put.
  SortUInt32(part, 1, 3);
  EXPECT_EQ(part[0], 9u);
  EXPECT_EQ(part[1], 1u);
  EXPECT_EQ(part[3], 0xFFFFFFFFu);
  EXPECT_EQ(part[4], 7u);
}

}  // namespace
}  // namespace vq
