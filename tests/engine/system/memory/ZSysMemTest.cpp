/*
 * Tests the engine's memory system: its lifetime as the process-wide backend, its allocator slots,
 * its listeners and its behaviour across threads. DebugNew, SlotNew, SysAlloc and ZNEW reach an
 * allocator through a slot, normally the shared ZWin32Allocator in all of them, and SysFree offers
 * a block to the slots until one takes it. Tests that put their own allocator or listener in place
 * must take it out again before it goes out of scope, because the memory system keeps only a
 * pointer. Only one ZSysMem may exist at a time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/basic/ZMemory.h"
#include "common/basic/ZSanitizer.h"
#include "engine/system/memory/ZSysMem.h"
#include "engine/system/memory/ZWin32Allocator.h"
#include "engine/zstdlib/text/ZString.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// One memory system per test, as the start-up creates it.
class SysMemFixture : public ::testing::Test {
 protected:
  void SetUp() override { m_pSysMem = CreateSysMemComponent(); }
  void TearDown() override { DestroySysMemComponent(m_pSysMem); }
  ZSysMem* m_pSysMem = nullptr;
};

using ZSysMemTest = SysMemFixture;

TEST(ZSysMemLifecycle, InstallsItselfAsBackendAndLeavesCleanly) {
  // This test needs a process without a memory system, so it doesn't use the fixture.
  EXPECT_EQ(ZSysMem::Get(), nullptr);
  EXPECT_EQ(GetMemoryBackend(), nullptr);
  ZSysMem* sysMem = CreateSysMemComponent();
  EXPECT_EQ(ZSysMem::Get(), sysMem);
  EXPECT_NE(GetMemoryBackend(), nullptr);
  for (int slot = 0; slot < ZSysMem::kSlotCount; ++slot) {
    EXPECT_EQ(sysMem->GetAllocator(slot), &ZWin32Allocator::Instance()) << slot;
  }
  // The two sizes take different paths: 40 bytes is a small block and 4000 a large one, which the
  // allocator counts separately.
  void* small = DebugNew(40, __FILE__, __LINE__);
  void* large = DebugNew(4000, __FILE__, __LINE__);
  EXPECT_TRUE(ZWin32Allocator::Instance().Owns(small));
  EXPECT_TRUE(ZWin32Allocator::Instance().Owns(large));
  {
    test::ScopedAssertThrow asserts;
    // A second instance is refused by its constructor while the first one lives.
    EXPECT_THROW(ZSysMem second, test::AssertionFailure);
  }
  DestroySysMemComponent(sysMem);
  EXPECT_EQ(ZSysMem::Get(), nullptr);
  EXPECT_EQ(GetMemoryBackend(), nullptr);
  // Blocks that outlive the memory system still go back to it, not to the C heap.
  std::size_t largeBefore = ZWin32Allocator::Instance().GetLargeBlockCount();
  SysFree(large);
  // The lower count proves that the page allocator took the block back although the backend is
  // gone.
  EXPECT_EQ(ZWin32Allocator::Instance().GetLargeBlockCount(), largeBefore - 1);
  SysFree(small);
  // Without a memory system allocations come from the C heap again.
  void* heap = DebugNew(40, __FILE__, __LINE__);
  EXPECT_FALSE(ZWin32Allocator::Instance().Owns(heap));
  SysFree(heap);
}

TEST(ZSysMemLifecycle, TheComponentRegistryCreatesItAtLevelOne) {
  ZComponentRegistry& registry = ZComponentRegistry::Get();
  ASSERT_NE(registry.Find("ZSysMem"), nullptr);
  EXPECT_EQ(registry.Find("ZSysMem")->Level(), 1);
  // Creates the system through the registry instead of calling CreateSysMemComponent, and must
  // install the same backend.
  registry.CreateLevel(1);
  ASSERT_NE(ZSysMem::Get(), nullptr);
  EXPECT_NE(GetMemoryBackend(), nullptr);
  void* p = DebugNew(16, __FILE__, __LINE__);
  EXPECT_TRUE(ZWin32Allocator::Instance().Owns(p));
  SysFree(p);
  registry.ReleaseLevel(1);
  EXPECT_EQ(ZSysMem::Get(), nullptr);
  EXPECT_EQ(GetMemoryBackend(), nullptr);
}

TEST_F(ZSysMemTest, EntryPointsServeEverySlotFromThePageAllocator) {
  void* zero = SysAlloc(0, 2);
  ASSERT_NE(zero, nullptr);
  // Even a request for 0 bytes yields a block that can be written to.
  static_cast<char*>(zero)[0] = 1;
  EXPECT_TRUE(ZWin32Allocator::Instance().Owns(zero));
  SysFree(zero);
  void* slot4 = SlotNew(64, 4);
  EXPECT_TRUE(ZWin32Allocator::Instance().Owns(slot4));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slot4) % kAllocAlignment, 0u);
  SysFree(slot4);

  // A block from the C heap (as made before the memory system existed) is not freed by it.
  void* early = std::malloc(32);
  SysFree(early);    // dropped
  std::free(early);  // still ours to free: a double free would be caught by the sanitizer build

  MYSTR longText(std::string(300, 'x').c_str());
  // 300 characters make the string allocate storage, which shows that engine strings use the same
  // allocator.
  EXPECT_TRUE(ZWin32Allocator::Instance().Owns(longText.c_str()));
  EXPECT_EQ(SetMemoryTag(0xFF0000), 0u);
  { ZMemTagScope scope(0x00FF00); }
}

TEST_F(ZSysMemTest, OversizedRequestIsFatal) {
  test::ScopedAssertThrow asserts;
  // One byte more than the largest permitted request.
  EXPECT_THROW(SysAlloc(kMaxAllocation + 1, 2), test::AssertionFailure);
}

// Records the order in which listeners are called and what source each allocation names.
struct Journal {
  std::vector<std::string> calls;
  std::string file;
  int line = 0;
};

// Adds the callback's name and its own to a journal shared by several listeners, so the journal
// shows how their calls interleave. On allocation it also reads the source position, which the
// memory system holds while the listeners run.
class RecordingListener : public ZAllocListener {
 public:
  RecordingListener(Journal* journal, const char* name) : m_pJournal(journal), m_pName(name) {}
  void BeforeAlloc(std::size_t&) override { Note("BeforeAlloc"); }
  void AfterAlloc(void*&, std::size_t&) override { Note("AfterAlloc"); }
  void OnAlloc(void*, std::size_t, void* start, void* end) override {
    Note("OnAlloc");
    // The bounds of the block must span at least one byte.
    EXPECT_LT(start, end);
    const char* file = nullptr;
    ZSysMem::Get()->GetAllocSource(file, m_pJournal->line);
    m_pJournal->file = file ? file : "";
  }
  void BeforeFree(void*) override { Note("BeforeFree"); }
  void BeforeFreeRef(void*&) override { Note("BeforeFreeRef"); }
  void BeforeResize(void*&, std::size_t&) override { Note("BeforeResize"); }
  void Notify() override { Note("Notify"); }

 private:
  void Note(const char* what) { m_pJournal->calls.push_back(std::string(what) + " " + m_pName); }
  Journal* m_pJournal;
  const char* m_pName;
};

TEST_F(ZSysMemTest, ListenersAreCalledInTheirOrderAndSeeTheSource) {
  Journal journal;
  RecordingListener a(&journal, "A"), b(&journal, "B");
  m_pSysMem->AddListener(&a);
  m_pSysMem->AddListener(&b);
  void* p = DebugNew(24, "engine/system/sample.cpp", 77);
  // BeforeAlloc runs in the order of adding, AfterAlloc and OnAlloc in reverse, so the listeners
  // nest: A is called first before the allocation and last after it.
  EXPECT_EQ(journal.calls, (std::vector<std::string>{"BeforeAlloc A", "BeforeAlloc B", "AfterAlloc B",
                                                     "AfterAlloc A", "OnAlloc B", "OnAlloc A"}));
  EXPECT_EQ(journal.file, "engine/system/sample.cpp");
  EXPECT_EQ(journal.line, 77);
  journal.calls.clear();
  SysFree(p);
  // Both hooks for freeing run in the order of adding. BeforeFreeRef gets the pointer by
  // reference.
  EXPECT_EQ(journal.calls,
            (std::vector<std::string>{"BeforeFree A", "BeforeFree B", "BeforeFreeRef A", "BeforeFreeRef B"}));

  // ZNEW names the line that allocates.
  int line = __LINE__ + 1;
  auto* value = ZNEW int(5);
  // The expected number is __LINE__ + 1, so the ZNEW must stay directly below the statement that
  // computes it.
  EXPECT_EQ(journal.line, line);
  // __FILE__ may contain a path, so only the file name is looked for.
  EXPECT_NE(journal.file.find("ZSysMemTest.cpp"), std::string::npos);
  ZDelete(value);

  journal.calls.clear();
  m_pSysMem->NotifyAll();
  EXPECT_EQ(journal.calls, (std::vector<std::string>{"Notify A", "Notify B"}));
  // The listeners live on the stack, but the memory system outlives the test body until TearDown,
  // so they have to be removed here.
  m_pSysMem->RemoveListener(&a);
  m_pSysMem->RemoveListener(&b);
}

TEST_F(ZSysMemTest, ListenerTableLimits) {
  test::ScopedAssertThrow asserts;
  Journal journal;
  // Nine copies that share one journal: eight fill the table and the ninth is one too many.
  std::vector<RecordingListener> listeners(9, RecordingListener(&journal, "L"));
  EXPECT_THROW(m_pSysMem->RemoveListener(&listeners[0]), test::AssertionFailure);
  for (int i = 0; i < 8; ++i) m_pSysMem->AddListener(&listeners[static_cast<std::size_t>(i)]);
  EXPECT_THROW(m_pSysMem->AddListener(&listeners[8]), test::AssertionFailure);
  // The refused listener wasn't stored, so removing it fails as well.
  EXPECT_THROW(m_pSysMem->RemoveListener(&listeners[8]), test::AssertionFailure);
  for (int i = 0; i < 8; ++i) m_pSysMem->RemoveListener(&listeners[static_cast<std::size_t>(i)]);
  void* p = DebugNew(8, __FILE__, __LINE__);
  SysFree(p);
  EXPECT_TRUE(journal.calls.empty());
}

TEST_F(ZSysMemTest, AllocationSourceIsPerThread) {
  // The phases force the order: the other thread sets its source, this thread sets its own, and
  // only then does the other read. With one shared value it would see main.cpp.
  std::atomic<int> phase{0};
  const char* seenFile = nullptr;
  int seenLine = 0;
  std::thread other([&] {
    m_pSysMem->SetAllocSource("other.cpp", 1);
    phase = 1;
    while (phase.load() != 2) std::this_thread::yield();
    m_pSysMem->GetAllocSource(seenFile, seenLine);
  });
  while (phase.load() != 1) std::this_thread::yield();
  m_pSysMem->SetAllocSource("main.cpp", 2);
  phase = 2;
  // After join the other thread's writes to seenFile and seenLine are visible here, so plain
  // variables suffice.
  other.join();
  EXPECT_STREQ(seenFile, "other.cpp");
  EXPECT_EQ(seenLine, 1);
  const char* file = nullptr;
  int line = 0;
  m_pSysMem->GetAllocSource(file, line);
  EXPECT_STREQ(file, "main.cpp");
}

// Four threads allocate, fill, check and free blocks; returns the number of damaged blocks.
int RunAllocationThreads() {
  std::vector<std::thread> threads;
  std::atomic<int> errors{0};
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop goes on changing t. The error
    // counter can be captured by reference because all threads are joined before it goes out of
    // scope.
    threads.emplace_back([t, &errors] {
      std::vector<std::pair<unsigned char*, std::size_t>> blocks;
      auto check = [&](const std::pair<unsigned char*, std::size_t>& b) {
        for (std::size_t k = 0; k < b.second; ++k) {
          if (b.first[k] != t + 1) {
            // Counts a damaged block once, however many of its bytes are wrong.
            ++errors;
            break;
          }
        }
      };
      for (int i = 0; i < 4000; ++i) {
        // Sizes run from 0 to 399 and so cover small and large blocks; thread 1 at step 10 asks
        // for 381 bytes.
        std::size_t size = static_cast<std::size_t>((i * 37 + t * 11) % 400);
        auto* p = static_cast<unsigned char*>(DebugNew(size, __FILE__, __LINE__));
        // The fill is 1 to 4, different for each thread, so a block handed to two threads shows
        // up.
        std::memset(p, t + 1, size);
        blocks.emplace_back(p, size);
        // Every third step frees a block from the middle of the list, so blocks aren't returned in
        // the order they were made.
        if (i % 3 == 2) {
          auto at = blocks.begin() + static_cast<long>(blocks.size() / 2);
          check(*at);
          SysFree(at->first);
          blocks.erase(at);
        }
      }
      for (auto& b : blocks) {
        check(b);
        SysFree(b.first);
      }
    });
  }
  for (auto& t : threads) t.join();
  return errors.load();
}

// Counts under the memory system's lock: a lost update would show a wrong total.
class CountingListener : public ZAllocListener {
 public:
  void OnAlloc(void*, std::size_t, void*, void*) override { ++allocs; }
  void BeforeFree(void*) override { ++frees; }
  long allocs = 0;
  long frees = 0;
};

TEST_F(ZSysMemTest, ThreadsAllocateConcurrently) {
  // Without listeners most blocks go through the thread caches.
  EXPECT_EQ(RunAllocationThreads(), 0);
  // With a listener every allocation and free takes the lock.
  CountingListener counter;
  m_pSysMem->AddListener(&counter);
  EXPECT_EQ(RunAllocationThreads(), 0);
  m_pSysMem->RemoveListener(&counter);
  // Each thread makes 4000 blocks and frees them all before it ends, so both totals must be
  // exactly 16000.
  EXPECT_EQ(counter.allocs, 4 * 4000);
  EXPECT_EQ(counter.frees, 4 * 4000);
}

TEST_F(ZSysMemTest, CachedSmallBlocksStillCatchDoubleFreesAndGoBackAtThreadExit) {
  {
    test::ScopedAssertThrow asserts;
    void* p = DebugNew(48, __FILE__, __LINE__);
    SysFree(p);
    // The first free only puts the block in the thread's cache, so the check for a double free has
    // to work there too.
    EXPECT_THROW(SysFree(p), test::AssertionFailure);
    auto* q = static_cast<unsigned char*>(DebugNew(48, __FILE__, __LINE__));
    // The address is aligned to 16 and lies inside a live block, so alignment alone can't expose
    // it. The block itself stays valid and is freed next.
    EXPECT_THROW(SysFree(q + 16), test::AssertionFailure);  // not a block start
    SysFree(q);
  }
  std::vector<void*> freedByThread;
  // The check after the join reads blocks that have been freed, which needs their page to stay in
  // place.
  void* keep = DebugNew(200, __FILE__, __LINE__);  // keeps the class's page in use
  std::thread worker([&] {
    for (int i = 0; i < 20; ++i) freedByThread.push_back(DebugNew(200, __FILE__, __LINE__));
    for (void* p : freedByThread) SysFree(p);
  });
  worker.join();
  // After the thread ended, its blocks are back in the page allocator's free lists.
  for (void* p : freedByThread) {
    // A cached block carries the marker 4 bytes after its start. Blocks still in the cache of the
    // ended thread would keep it.
    EXPECT_NE(LoadUnchecked32(static_cast<unsigned char*>(p) + 4), ZWin32Allocator::kCachedMarker);
  }
  SysFree(keep);
}

// Serves no memory and owns no block: Alloc returns null and Free answers false, which passes the
// block on to the next slot. The counters show how often the memory system asked, and the
// constructor arguments set the answers to MayReturnNull and Resize.
class StubAllocator : public ZAllocatorBase {
 public:
  explicit StubAllocator(bool mayReturnNull, bool resizes = false)
      : m_bNull(mayReturnNull), m_bResizes(resizes) {}
  void* Alloc(std::size_t, void**, void**) override { return nullptr; }
  bool Free(void*) override {
    ++freeCalls;
    return false;
  }
  bool Resize(void*, std::size_t) override {
    ++resizeCalls;
    return m_bResizes;
  }
  void Notify() override { ++notifyCalls; }
  std::size_t GetFreeMemory() override { return 1234; }
  std::size_t GetLargestFreeBlock() override { return 1234; }
  bool MayReturnNull() override { return m_bNull; }
  int resizeCalls = 0;
  int notifyCalls = 0;
  int freeCalls = 0;

 private:
  bool m_bNull;
  bool m_bResizes;
};

TEST_F(ZSysMemTest, ExhaustionPrintsTheMessageAndStops) {
  StubAllocator failing(false);
  ZAllocatorBase* previous = m_pSysMem->GetAllocator(2);
  m_pSysMem->SetAllocator(2, &failing);
  {
    test::ScopedAssertThrow asserts;
    testing::internal::CaptureStdout();
    // The allocator may not return null, so running out is fatal. The 1234 in the message comes
    // from the stub's GetFreeMemory.
    EXPECT_THROW(SysAlloc(100, 2), test::AssertionFailure);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Out of memory (allocating 100 bytes, free mem: 1234)\n");
  }
  StubAllocator nullable(true);
  m_pSysMem->SetAllocator(2, &nullable);
  testing::internal::CaptureStdout();
  // An allocator that may return null passes the failure to the caller without printing anything.
  EXPECT_EQ(SysAlloc(100, 2), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The stub is about to go out of scope, so slot 2 gets its former allocator back.
  m_pSysMem->SetAllocator(2, previous);
}

TEST_F(ZSysMemTest, ResizeAsksSlotTwoThenThreeToFiveAndResetEmptiesTheSlots) {
  StubAllocator refuses(true, false), accepts(true, true);
  m_pSysMem->SetAllocator(2, &refuses);
  m_pSysMem->SetAllocator(3, &refuses);
  m_pSysMem->SetAllocator(4, &accepts);
  int dummy = 0;
  // Slots 2 and 3 refuse and slot 4 accepts, which ends the search. The stubs ignore the pointer,
  // so the address of a local variable will do.
  EXPECT_TRUE(m_pSysMem->Resize(&dummy, 8));
  EXPECT_EQ(refuses.resizeCalls, 2);
  EXPECT_EQ(accepts.resizeCalls, 1);
  {
    test::ScopedAssertThrow asserts;
    EXPECT_THROW(m_pSysMem->Resize(nullptr, 8), test::AssertionFailure);
  }
  m_pSysMem->Reset();
  // Reset notifies slot by slot, so the stub placed in two slots is called twice. Afterwards the
  // slots are empty.
  EXPECT_EQ(refuses.notifyCalls, 2);
  EXPECT_EQ(accepts.notifyCalls, 1);
  for (int slot = 0; slot < ZSysMem::kSlotCount; ++slot) EXPECT_EQ(m_pSysMem->GetAllocator(slot), nullptr);
  // Fills the slots again, so that no stub stays installed and the memory system works until
  // TearDown.
  m_pSysMem->InstallAllocators();
  EXPECT_EQ(m_pSysMem->GetAllocator(2), &ZWin32Allocator::Instance());
}

TEST_F(ZSysMemTest, EmptySlotFallsBackToSlotTwoAndFreeAsksTheSlotsInOrder) {
  // Slot 0 holds an allocator that owns nothing, slot 4 none: a request for slot 4 is served by
  // slot 2, and its free is offered to slot 0 before slot 1 takes it.
  StubAllocator ownsNothing(true);
  m_pSysMem->SetAllocator(0, &ownsNothing);
  m_pSysMem->SetAllocator(4, nullptr);
  void* p = SlotNew(64, 4);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(ZWin32Allocator::Instance().Owns(p));
  SysFree(p);
  // Slot 0 was asked once and declined, so the search went on to the next slot.
  EXPECT_EQ(ownsNothing.freeCalls, 1);
  m_pSysMem->InstallAllocators();

  // A removed listener's place goes to the last one.
  Journal journal;
  RecordingListener a(&journal, "A"), b(&journal, "B"), c(&journal, "C");
  m_pSysMem->AddListener(&a);
  m_pSysMem->AddListener(&b);
  m_pSysMem->AddListener(&c);
  m_pSysMem->RemoveListener(&a);
  m_pSysMem->NotifyAll();
  // Removing A moves C into the first place, so the order of adding doesn't survive a removal.
  EXPECT_EQ(journal.calls, (std::vector<std::string>{"Notify C", "Notify B"}));
  m_pSysMem->RemoveListener(&b);
  m_pSysMem->RemoveListener(&c);
}

#if VQ_ADDRESS_SANITIZER
// Engine blocks come from the engine's own pages, where the sanitizer sees one big accessible
// area unless the allocator poisons what is free or unused. Each misuse below must be reported,
// for blocks served from the thread cache and from the pages alike.
using ZSysMemSanitizerDeathTest = SysMemFixture;

TEST_F(ZSysMemSanitizerDeathTest, MisuseOfEngineBlocksIsReported) {
  struct Case {
    const char* what;
    std::size_t request;
    std::ptrdiff_t touch;  // offset written
    bool freeFirst;
  };
  // A request for 40 bytes leaves slack in its block, so offset 40 hits unused bytes. A request
  // for 256 fills its block, so offset 256 is already the next one.
  const Case cases[] = {
      {"use after free of a small block", 48, 0, true},
      {"use after free of a 16-byte block", 1, 0, true},
      {"overflow past a small request", 40, 40, false},
      {"overflow of a whole small block into the next one", 256, 256, false},
      {"underflow of a large block into its header", 300, -1, false},
      {"overflow past a large request", 300, 300, false},
  };
  for (const Case& c : cases) {
    // Runs each case without and with a freshly freed block of the same size, because a block from
    // the cache must have its poison set anew for the request.
    for (bool warm : {false, true}) {
      // Warm: a block of the class was freed just before, so the request comes from the cache.
      if (warm) SysFree(DebugNew(c.request, __FILE__, __LINE__));
      EXPECT_DEATH(
          {
            auto* p = static_cast<volatile unsigned char*>(DebugNew(c.request, __FILE__, __LINE__));
            if (c.freeFirst) SysFree(const_cast<unsigned char*>(p));
            p[c.touch] = 1;
          },
          "AddressSanitizer: (use-after-poison|heap-use-after-free|heap-buffer-overflow)")
          << c.what << (warm ? " (cached)" : "");
    }
  }
  // Proper use stays quiet.
  auto* p = static_cast<unsigned char*>(DebugNew(40, __FILE__, __LINE__));
  // Writes exactly the 40 requested bytes, which must all be accessible.
  std::memset(p, 1, 40);
  SysFree(p);
}
#endif

}  // namespace
}  // namespace vq
