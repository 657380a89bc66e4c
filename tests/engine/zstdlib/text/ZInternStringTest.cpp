/*
 * Checks a string table that keeps one reference-counted copy of each text in a 65,536-byte heap,
 * the handles built on it, and message ids resolved through a registry. The heap tests intern and
 * free texts, then walk the blocks to see that sizes add up and that free neighbours were merged.
 * An entry is released to a count of zero, then unlinked, then freed, in that order; a fresh entry
 * starts at zero and can skip the release. Message ids are global objects that read 0 until a
 * registry resolves them and again after a reset.
 */
#include "engine/zstdlib/text/ZInternString.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/zstdlib/text/ZMessageId.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// What one walk over the heap finds. After any complete operation total must be 65,536, and
// adjacentFree and badSize must be false.
struct HeapCheck {
  std::uint32_t total = 0;
  std::uint32_t freeBlocks = 0;
  std::uint32_t freeBytes = 0;
  bool adjacentFree = false;
  bool badSize = false;
};

HeapCheck Walk(const ZInternStringTable& t) {
  HeapCheck c;
  // Remembering just the previous block is enough, because the walk visits blocks in heap order
  // and two free ones in a row are neighbours that should have been merged.
  bool prevFree = false;
  t.WalkHeap([&](std::uint32_t, std::uint32_t size, bool free) {
    c.total += size;
    if (size < 16 || size % 4) c.badSize = true;
    if (free) {
      ++c.freeBlocks;
      c.freeBytes += size;
      if (prevFree) c.adjacentFree = true;
    }
    prevFree = free;
  });
  return c;
}

std::unique_ptr<ZInternStringTable> NewTable() { return std::make_unique<ZInternStringTable>(); }

TEST(ZInternStringTable, BucketsAndBlockSizes) {
  EXPECT_EQ(ZInternStringTable::BucketOf("a"), 0x61u);
  // 0x36A is 0x61 * 8 + 0x62, so the order of the letters counts. The byte 0xFF is taken as -1,
  // whose low 12 bits are 0xFFF; unsigned it would give 0xFF.
  EXPECT_EQ(ZInternStringTable::BucketOf("ab"), 0x36Au);
  EXPECT_EQ(ZInternStringTable::BucketOf("\xff"), 0xFFFu) << "bytes are signed";

  auto t = NewTable();
  ZInternStringEntry* e3 = t->Intern("abc");
  ZInternStringEntry* e4 = t->Intern("abcd");
  ASSERT_TRUE(e3 && e4);
  // A block is 12 bytes plus the text with its terminator, rounded up to a multiple of 4: "abc"
  // needs 12 + 4 = 16 and "abcd" needs 12 + 8 = 20.
  EXPECT_EQ(e3->Size(), 16u);
  EXPECT_EQ(e4->Size(), 20u);
  EXPECT_EQ(t->Intern("abc"), e3);
  EXPECT_STREQ(e4->Text(), "abcd");
  EXPECT_EQ(e3->RefCount(), 0u);
  EXPECT_EQ(t->Intern(nullptr), nullptr);
  EXPECT_EQ(Walk(*t).total, 65536u);
}

TEST(ZInternStringTable, FreeingMergesNeighbours) {
  auto t = NewTable();
  // Entries are carved from the end of the free block: a ends the heap, c sits lowest.
  ZInternStringEntry* a = t->Intern("aaaa");
  ZInternStringEntry* b = t->Intern("bbbb");
  ZInternStringEntry* c = t->Intern("cccc");
  ZInternStringEntry* d = t->Intern("dddd");
  ASSERT_TRUE(a && b && c && d);
  EXPECT_EQ(Walk(*t).freeBlocks, 1u);

  // Two adjacent entries freed: one free block of their combined size (plus no merge with
  // the big front block, which d still separates).
  a->Unlink();
  t->FreeEntry(a);
  b->Unlink();
  t->FreeEntry(b);
  HeapCheck h = Walk(*t);
  EXPECT_EQ(h.freeBlocks, 2u);
  EXPECT_FALSE(h.adjacentFree);
  std::uint32_t tailFree = 0;
  t->WalkHeap([&](std::uint32_t, std::uint32_t size, bool free) {
    // Each free block overwrites the last, so the size left is that of the free block nearest the
    // heap's end. Two 20-byte entries make 40.
    if (free) tailFree = size;
  });
  EXPECT_EQ(tailFree, 40u);

  // The entry between two free blocks merges all three.
  d->Unlink();
  t->FreeEntry(d);  // d joins the front block
  c->Unlink();
  t->FreeEntry(c);  // c sits between the front block and a+b
  h = Walk(*t);
  EXPECT_EQ(h.freeBlocks, 1u);
  EXPECT_EQ(h.freeBytes, 65536u);
}

TEST(ZInternStringTable, FullTableAndOversizedTexts) {
  test::ScopedLogCapture log;
  auto t = NewTable();
  std::vector<ZInternStringEntry*> entries;
  // Runs until the table refuses a name. The first 1,000 names take 20 bytes each and the longer
  // ones 24, so the heap fills at roughly 2,890 entries.
  for (int i = 0;; ++i) {
    ZInternStringEntry* e = t->Intern(("name" + std::to_string(i)).c_str());
    if (!e) break;
    entries.push_back(e);
  }
  EXPECT_GT(entries.size(), 2500u);
  EXPECT_EQ(t->Intern("name0"), entries[0]) << "a present text is still found";
  EXPECT_EQ(t->Intern("a brand new text that cannot fit"), nullptr);
  EXPECT_TRUE(log.Contains("no room for 'a brand new text that cannot fit'"));
  HeapCheck h = Walk(*t);
  EXPECT_EQ(h.total, 65536u);
  EXPECT_FALSE(h.badSize);

  auto fresh = NewTable();
  const std::string huge(70000, 'x');
  EXPECT_EQ(fresh->Intern(huge.c_str()), nullptr);
  // A text whose block would need 65,536 bytes: refused, never stored with a cut size.
  const std::string tooBig(65520, 'y');
  EXPECT_EQ(fresh->Intern(tooBig.c_str()), nullptr);
  const std::string largest(65504, 'z');
  ZInternStringEntry* big = fresh->Intern(largest.c_str());
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->Size(), 65520u);
  EXPECT_EQ(std::string(big->Text()), largest);
  h = Walk(*fresh);
  EXPECT_EQ(h.total, 65536u);
  EXPECT_FALSE(h.badSize);
}

TEST(ZInternStringTable, RandomInternReleaseKeepsTheHeapWalkSound) {
  test::ScopedLogCapture log;
  auto t = NewTable();
  std::mt19937 rng(42);
  std::vector<ZInternStringEntry*> live;
  for (int step = 0; step < 40000; ++step) {
    // Interning is slightly more frequent than releasing, so the table tends to fill up and
    // refusals get tested as well.
    if (live.empty() || rng() % 100 < 55) {
      std::string s(1 + rng() % 60, 'a');
      for (char& ch : s) ch = static_cast<char>('a' + rng() % 26);
      ZInternStringEntry* e = t->Intern(s.c_str());
      if (!e) continue;
      // Entries in live hold at least one reference, so a count of 0 means a new one. Adding an
      // entry that Intern found again would list it twice and later free it twice.
      if (e->RefCount() == 0) live.push_back(e);
      e->AddRef();
    } else {
      const std::size_t i = rng() % live.size();
      // Release returns true when the last reference is gone; unlinking and freeing are then up to
      // the caller.
      if (live[i]->Release()) {
        live[i]->Unlink();
        t->FreeEntry(live[i]);
        live[i] = live.back();
        live.pop_back();
      }
    }
    if (step % 97 == 0) {
      const HeapCheck h = Walk(*t);
      ASSERT_EQ(h.total, 65536u) << step;
      ASSERT_FALSE(h.adjacentFree) << step;
      ASSERT_FALSE(h.badSize) << step;
      // The walk and the free list count separately. A free block absent from the list could never
      // be used again.
      ASSERT_EQ(h.freeBlocks, t->FreeBlockCount()) << "free list holds every free block";
    }
  }
  for (ZInternStringEntry* e : live) {
    while (!e->Release()) {
    }
    e->Unlink();
    t->FreeEntry(e);
  }
  const HeapCheck h = Walk(*t);
  EXPECT_EQ(h.freeBlocks, 1u);
  EXPECT_EQ(h.freeBytes, 65536u);
}

TEST(ZInternString, HandlesShareAndReleaseEntries) {
  // Handles name no table, so they share one. This text appears in no other test here, which makes
  // the exact counts below predictable.
  ZInternString a("shared-name-for-test");
  ZInternString b;
  b.Assign("shared-name-for-test");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.Entry()->RefCount(), 2u);
  ZInternString c(a);
  EXPECT_EQ(a.Entry()->RefCount(), 3u);
  // The argument points into the entry that c itself holds, so the assignment must neither lose
  // that text nor change the count.
  c.Assign(c.Text());  // its own text
  EXPECT_EQ(a.Entry()->RefCount(), 3u);
  b.Release();
  c.Release();
  EXPECT_EQ(a.Entry()->RefCount(), 1u);
  // A null entry equals null and sorts before any text; a text sorts after its own prefix.
  EXPECT_EQ(ZInternStringEntry::CompareText(nullptr, nullptr), 0);
  EXPECT_EQ(ZInternStringEntry::CompareText(nullptr, "x"), -1);
  EXPECT_EQ(ZInternStringEntry::CompareText(a.Entry(), "shared"), 1);
  EXPECT_EQ(ZInternStringEntry::CompareText(a.Entry(), "zzz"), -1);
  EXPECT_EQ(ZInternStringEntry::CompareText(a.Entry(), "shared-name-for-test"), 0);

  a.Release();
  EXPECT_TRUE(a.IsEmpty());
}

TEST(ZInternStringTable, ReferenceCountMisuseIsAProgrammingError) {
  auto t = NewTable();
  ZInternStringEntry* first = t->Intern("first");   // ends the heap
  ZInternStringEntry* second = t->Intern("second"); // just before it
  ASSERT_TRUE(first && second);
  // Turns a failed assertion into an exception, so one test can go through several misuses.
  test::ScopedAssertThrow guard;
  EXPECT_THROW(second->Release(), test::AssertionFailure) << "count already 0";
  // 0x7FFF is the largest value 15 bits can hold; one more reference would wrap the count.
  for (int i = 0; i < 0x7FFF; ++i) second->AddRef();
  EXPECT_THROW(second->AddRef(), test::AssertionFailure) << "15-bit count overflow";
  first->Unlink();
  t->FreeEntry(first);  // a free block of its own: second, still used, separates it
  EXPECT_THROW(first->AddRef(), test::AssertionFailure) << "reference to a free block";
}

// Declared at file scope like the engine's message ids.
ZMessageId s_msgActivate("Activate");
// Differs from the first only in case and must resolve to the same id.
ZMessageId s_msgActivateAgain("activate");
ZMessageId s_msgPause("Pause");

// Hands out base plus the position of the name, ignoring case, and repeats the earlier id for a
// name it has seen.
class FakeRegistry final : public IMessageRegistry {
 public:
  explicit FakeRegistry(int base) : m_base(base) {}
  std::int32_t RegisterMessage(const char* name, std::int32_t a, std::int32_t b, std::int32_t c) override {
    EXPECT_EQ(a | b | c, 0);
    std::string key = name;
    for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (std::size_t i = 0; i < m_names.size(); ++i)
      if (m_names[i] == key) return m_base + static_cast<int>(i);
    m_names.push_back(key);
    return m_base + static_cast<int>(m_names.size()) - 1;
  }

 private:
  int m_base;
  std::vector<std::string> m_names;
};

TEST(ZMessageId, ResolvesThroughTheRegistry) {
  ZMessageIdList& list = ZMessageIdList::GetList();
  EXPECT_EQ(s_msgActivate.Id(), 0);
  // Starts at 1 because 0 stands for an unresolved id.
  FakeRegistry first(1);
  list.ResolveAll(&first);
  EXPECT_EQ(s_msgActivate.Id(), s_msgActivateAgain.Id());
  EXPECT_NE(s_msgActivate.Id(), s_msgPause.Id());
  EXPECT_NE(s_msgPause.Id(), 0);

  list.ResetAll();
  EXPECT_EQ(s_msgPause.Id(), 0);
  FakeRegistry second(0x10100);  // only the low 16 bits count
  list.ResolveAll(&second);
  // 0x10100 cut to 16 bits is 0x100. The second spelling of the name uses up no position, so Pause
  // gets 0x101.
  EXPECT_EQ(s_msgActivate.Id(), 0x100);
  EXPECT_EQ(s_msgPause.Id(), 0x101);

  class ZeroRegistry final : public IMessageRegistry {
    // The low 16 bits of 0x10000 are 0, which would look unresolved, so resolving has to assert.
    std::int32_t RegisterMessage(const char*, std::int32_t, std::int32_t, std::int32_t) override { return 0x10000; }
  } zero;
  test::ScopedAssertThrow guard;
  EXPECT_THROW(list.ResolveAll(&zero), test::AssertionFailure);
  // The ids outlive this test, so they go back to 0, the state its first check expects.
  list.ResetAll();
}

}  // namespace
}  // namespace vq
