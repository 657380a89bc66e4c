// Scheduled events against plain loops.
//
//   Frame*    1,000 scheduled entries spread over the sixteen priorities; every trigger asks its
//             entry to sleep one tick, so each runs exactly once a frame. The scheduler's frame
//             (RunFrame: waking the timed list, the credit turns with a cycle-counter read per
//             turn, filing each entry back to sleep) against a plain round-robin loop that runs
//             the same entries once each (the same Run: message delivery for script entries, a
//             routine start on the spare stack for the others), and against calling the events'
//             triggers directly (the limit). The round-robin loop has no frame budget: the
//             scheduler reads the host's cycle counter after every run (a read of the
//             processor's counter costs several nanoseconds, more on a virtual machine), so a
//             third loop makes the same read and budget test after each run, leaving the turn
//             rule and the lists as the difference. A fourth runs the entries in the order
//             one scheduler frame ran them, which leaves the turn order's memory access as
//             the difference from the plain loop. The scheduler's frame once more, with a
//             counter that is free to read, leaves out the counter reads; and a loop that
//             takes the same turns from lists without working them out (the sleepers moved
//             to their lists at the start, the clock read and budget test after each run)
//             gives the least bookkeeping such a frame can do. Every trigger adds one to a
//             counter; runs are counted (runs/frame is 1,000 unless the budget cut a frame).
//   Step*     one step of a resumable routine (add one, suspend): resumed by its schedule entry
//             (handle look-up, run context, two stack switches) against a C++20 coroutine resumed
//             through its handle and a plain call of a function that is not inlined (the limit).
//   Start*    the whole life of a routine that sleeps once, eight side by side: started by its
//             schedule entry (a stack from the thread's spares, add one, suspend), then resumed
//             to its end (add one, return; the stack goes back), against C++20 coroutines doing
//             the same (frame from the heap, resume, resume to the end, frame freed).
// One thread; the counter is consumed after each loop.
#include <benchmark/benchmark.h>

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "engine/enginedata/scene/ZSceneContext.h"
#include "engine/enginedata/scheduler/ZScheduledEvent.h"
#include "engine/enginedata/scheduler/ZScheduler.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {
namespace {

class BenchOwner : public ZGEOM {
  VQ_GEOM_CLASS(BenchOwner)

 public:
  void UpdateBounds() override {}
};
ZGeomClassEntry s_BenchOwner(0x7D100001,
                             ZGeomClassInfo("BenchOwner", sizeof(BenchOwner), "ZGEOM", 0x7D100001),
                             &CreateGeomOfClass<BenchOwner>);

std::uint64_t g_counter = 0;
// While set, every trigger appends its entry: the order in which a frame ran the entries.
std::vector<ZScheduledEvent*>* g_order = nullptr;

// Its trigger adds one to the counter and asks to sleep one tick (a woken entry's interval is
// 0 again); as a routine it then suspends and goes round again.
class CountingEvent : public CBaseEvent<ZGEOM> {
 public:
  void OnScheduledTrigger() override {
    if (!suspends) {
      ++g_counter;
      if (g_order) g_order->push_back(m_pScheduledEvent);
      m_pScheduledEvent->SetInterval(1.0f / 1024.0f);
      return;
    }
    if (suspendsOnce) {
      ++g_counter;
      ZScheduledEvent::Suspend();
      ++g_counter;
      return;
    }
    for (;;) {
      ++g_counter;
      ZScheduledEvent::Suspend();  // throws OsFiberUnwind when the entry goes
    }
  }
  bool suspends = false;
  bool suspendsOnce = false;
};
class CountingScript : public CountingEvent {};

}  // namespace

ZGeomClassEntry& BenchOwner::StaticClassEntry() { return s_BenchOwner; }
VQ_ROUTINE_CLASS(CountingEvent, ZGEOM, BenchCounting, 0, 0);
VQ_ROUTINE_CLASS(CountingScript, ZGEOM, ScriptC, 0, 0);

namespace {

constexpr int kEntries = 1000;

// A cycle counter that costs next to nothing to read: it moves one unit a reading, so the
// budget never ends a frame here. The scheduler's own cost without the processor's counter.
class CountingClockHost final : public ISchedulerHost {
 public:
  bool IsPaused() const override { return false; }
  EngineTicks GetFrameTime() const override { return g_pSys ? g_pSys->FrameTime() : 0; }
  // Never 0: a frame whose first reading is 0 is timed on the steady clock.
  std::uint64_t GetCycleCount() override { return ++m_nReadings; }

 private:
  std::uint64_t m_nReadings = 1;
};

// A scene with a system interface (frame time, cycle counter) and its scheduler, which reads
// the clock through `clock` when one is given.
struct Scene {
  explicit Scene(const char* routineClass, int entries, bool suspends, ISchedulerHost* clock = nullptr) {
    FinaliseSceneClassRegistries();
    context = std::make_unique<ZSceneContext>();
    buffer = std::make_unique<ZGeomBuffer>(64 * kBaseGeomStride, 0x10000, 0x1000, 0x40000);
    scheduler = std::make_unique<ZScheduler>(clock ? *clock : host);
    context->SetScheduler(scheduler.get());
    owner = buffer->CreateGeom("owner", 0x7D100001, nullptr)->m_pGeom;
    for (int i = 0; i < entries; ++i) {
      auto* event =
          static_cast<CountingEvent*>(FindRoutClass(GetRoutClassRegistry(), routineClass)->Create());
      owner->AttachEvent(event);
      event = static_cast<CountingEvent*>(AdvanceEventToStage(event, kEventRunning, true));
      event->suspends = suspends;
      event->m_Flags |= kEventScheduled;
      event->SyncUpdateLists();
      events.push_back(event);
      entries_.push_back(event->m_pScheduledEvent);
      event->m_pScheduledEvent->SetPriority(i % ZScheduler::kPriorities);
    }
  }
  ~Scene() {
    context->SetScheduler(nullptr);
    scheduler.reset();
  }
  // The first frame files the entries in their lists and runs each once.
  void FirstFrame() {
    NextFrame();
    scheduler->RunFrame();
  }
  void NextFrame() { ++sys.Timer().m_lFrameTime; }
  // Files the entries, then runs one more frame: the entries in the order it ran them.
  std::vector<ZScheduledEvent*> TurnOrder() {
    FirstFrame();
    std::vector<ZScheduledEvent*> order;
    g_order = &order;
    NextFrame();
    scheduler->RunFrame();
    g_order = nullptr;
    return order;
  }

  ZSysInterface sys{nullptr};
  ZSystemSchedulerHost host{nullptr};
  std::unique_ptr<ZSceneContext> context;
  std::unique_ptr<ZGeomBuffer> buffer;
  std::unique_ptr<ZScheduler> scheduler;
  ZGEOM* owner = nullptr;
  std::vector<CountingEvent*> events;
  std::vector<ZScheduledEvent*> entries_;
};

const char* ClassOf(bool script) { return script ? "ZGEOM_ScriptC" : "ZGEOM_BenchCounting"; }

// Counts the runs of the frames measured: a frame the machine slowed past the budget leaves
// entries for the next one.
void ReportRuns(benchmark::State& state, std::uint64_t before) {
  const std::uint64_t runs = g_counter - before;
  benchmark::DoNotOptimize(g_counter);
  state.SetItemsProcessed(std::int64_t(runs));
  state.counters["runs/frame"] = double(runs) / double(state.iterations());
}

// Scheduler frames, the clock read through `clock` when one is given.
void SchedulerFrames(benchmark::State& state, ISchedulerHost* clock) {
  Scene scene(ClassOf(state.range(0) != 0), kEntries, false, clock);
  scene.FirstFrame();
  const std::uint64_t before = g_counter;
  for (auto _ : state) {
    scene.NextFrame();
    scene.scheduler->RunFrame();
  }
  ReportRuns(state, before);
}

void BM_FrameScheduler(benchmark::State& state) { SchedulerFrames(state, nullptr); }
BENCHMARK(BM_FrameScheduler)->ArgName("script")->Arg(1)->Arg(0);

// The same frame with a counter that is free to read: what the turns, waking and sleeping
// cost on top of the runs, without the read of the processor's counter after each run.
void BM_FrameSchedulerFreeCounter(benchmark::State& state) {
  CountingClockHost clock;
  SchedulerFrames(state, &clock);
}
BENCHMARK(BM_FrameSchedulerFreeCounter)->ArgName("script")->Arg(1)->Arg(0);

void BM_FrameRoundRobin(benchmark::State& state) {
  Scene scene(ClassOf(state.range(0) != 0), kEntries, false);
  for (auto _ : state) {
    scene.NextFrame();
    for (ZScheduledEvent* entry : scene.entries_) entry->Run();
  }
  benchmark::DoNotOptimize(g_counter);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kEntries);
}
BENCHMARK(BM_FrameRoundRobin)->ArgName("script")->Arg(1)->Arg(0);

// The round-robin loop over the entries in the order one scheduler frame ran them: what the
// turn order's leaps through memory cost the runs themselves, without lists or clock reads.
void BM_FrameRoundRobinTurnOrder(benchmark::State& state) {
  Scene scene(ClassOf(state.range(0) != 0), kEntries, false);
  const std::vector<ZScheduledEvent*> order = scene.TurnOrder();
  for (auto _ : state) {
    scene.NextFrame();
    for (ZScheduledEvent* entry : order) entry->Run();
  }
  benchmark::DoNotOptimize(g_counter);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(order.size()));
  state.counters["runs/frame"] = double(order.size());
}
BENCHMARK(BM_FrameRoundRobinTurnOrder)->ArgName("script")->Arg(1)->Arg(0);

// The least bookkeeping a frame can do with lists and the budget test and without the turn
// rule: the lists each scheduler frame takes turns from, in the order one frame took them (so
// no credits, cursor or weight are worked out); at the frame's start the sleepers go to the
// end of their priority's list, and after each run the same clock read and budget test as the
// scheduler's, and an entry that asks to sleep goes to the sleepers. A floor for the
// scheduler's frame, not a rival: it cannot follow changes to the lists.
void BM_FrameLeastBookkeeping(benchmark::State& state) {
  Scene scene(ClassOf(state.range(0) != 0), kEntries, false);
  const std::vector<ZScheduledEvent*> order = scene.TurnOrder();
  std::vector<int> turns;  // the list of each turn
  for (const ZScheduledEvent* entry : order) turns.push_back(entry->GetPriority());
  ISchedulerHost& host = scene.host;
  std::vector<ZScheduledEvent*> lists[ZScheduler::kPriorities];
  for (auto& list : lists) list.reserve(order.size());
  std::vector<ZScheduledEvent*> sleepers(order);
  sleepers.reserve(order.size());
  const std::uint64_t before = g_counter;
  for (auto _ : state) {
    scene.NextFrame();
    const std::uint64_t start = host.GetCycleCount();
    for (ZScheduledEvent* entry : sleepers) lists[entry->GetPriority()].push_back(entry);
    sleepers.clear();
    std::size_t fronts[ZScheduler::kPriorities] = {};
    for (const int list : turns) {
      // Once a frame was cut short its lists no longer match the recorded turns.
      if (fronts[list] == lists[list].size()) [[unlikely]] continue;
      ZScheduledEvent* const entry = lists[list][fronts[list]++];
      entry->Run();
      if (entry->GetInterval() > 0) sleepers.push_back(entry);
      if (host.GetCycleCount() - start >= ZScheduler::kFrameBudget) break;
    }
    // Entries a cut frame did not reach wait at the front of their lists.
    for (int list = 0; list < ZScheduler::kPriorities; ++list)
      lists[list].erase(lists[list].begin(), lists[list].begin() + std::ptrdiff_t(fronts[list]));
  }
  ReportRuns(state, before);
}
BENCHMARK(BM_FrameLeastBookkeeping)->ArgName("script")->Arg(1)->Arg(0);

// The round-robin loop with the scheduler's budget test after each run, through the same host.
void BM_FrameRoundRobinTimed(benchmark::State& state) {
  Scene scene(ClassOf(state.range(0) != 0), kEntries, false);
  ISchedulerHost& host = scene.host;
  const std::uint64_t before = g_counter;
  for (auto _ : state) {
    scene.NextFrame();
    const std::uint64_t start = host.GetCycleCount();
    for (ZScheduledEvent* entry : scene.entries_) {
      entry->Run();
      if (host.GetCycleCount() - start >= ZScheduler::kFrameBudget) break;
    }
  }
  ReportRuns(state, before);
}
BENCHMARK(BM_FrameRoundRobinTimed)->ArgName("script")->Arg(1)->Arg(0);

void BM_FrameDirectCalls(benchmark::State& state) {
  Scene scene(ClassOf(true), kEntries, false);
  for (auto _ : state) {
    scene.NextFrame();
    for (CountingEvent* event : scene.events) event->OnScheduledTrigger();
  }
  benchmark::DoNotOptimize(g_counter);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kEntries);
}
BENCHMARK(BM_FrameDirectCalls);

void BM_StepScheduledRoutine(benchmark::State& state) {
  Scene scene(ClassOf(false), 1, true);
  ZScheduledEvent* entry = scene.entries_[0];
  entry->Run();  // starts the routine: it counts once and suspends
  if (!entry->HasSavedState()) {
    state.SkipWithError("the routine did not suspend");
    return;
  }
  for (auto _ : state) entry->Run();
  benchmark::DoNotOptimize(g_counter);
  state.SetItemsProcessed(std::int64_t(state.iterations()));
}
BENCHMARK(BM_StepScheduledRoutine);

constexpr int kSideBySide = 8;

void BM_StartScheduledRoutine(benchmark::State& state) {
  Scene scene(ClassOf(false), kSideBySide, true);
  for (CountingEvent* event : scene.events) event->suspendsOnce = true;
  for (auto _ : state) {
    for (ZScheduledEvent* entry : scene.entries_) entry->Run();  // start: add one, suspend
    for (ZScheduledEvent* entry : scene.entries_) entry->Run();  // resume: add one, end
  }
  if (scene.entries_[0]->HasSavedState()) state.SkipWithError("the routine did not end");
  benchmark::DoNotOptimize(g_counter);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kSideBySide);
}
BENCHMARK(BM_StartScheduledRoutine);

// A coroutine that suspends after every increment; the benchmark resumes it.
struct Counting {
  struct promise_type {
    Counting get_return_object() {
      return Counting{std::coroutine_handle<promise_type>::from_promise(*this)};
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  explicit Counting(std::coroutine_handle<promise_type> h) : handle(h) {}
  Counting(const Counting&) = delete;
  Counting& operator=(const Counting&) = delete;
  ~Counting() {
    if (handle) handle.destroy();
  }
  std::coroutine_handle<promise_type> handle;
};

Counting CountForever() {
  for (;;) {
    ++g_counter;
    co_await std::suspend_always{};
  }
}

void BM_StepCoroutine(benchmark::State& state) {
  Counting coroutine = CountForever();
  for (auto _ : state) coroutine.handle.resume();
  benchmark::DoNotOptimize(g_counter);
  state.SetItemsProcessed(std::int64_t(state.iterations()));
}
BENCHMARK(BM_StepCoroutine);

// A coroutine that adds one, suspends once, adds one and ends.
Counting CountTwice() {
  ++g_counter;
  co_await std::suspend_always{};
  ++g_counter;
}

void BM_StartCoroutine(benchmark::State& state) {
  for (auto _ : state) {
    // Created suspended at their start, like a schedule entry before its first run.
    std::coroutine_handle<Counting::promise_type> handles[kSideBySide];
    for (auto& h : handles) {
      Counting c = CountTwice();
      h = std::exchange(c.handle, nullptr);
    }
    for (auto& h : handles) h.resume();  // add one, suspend
    for (auto& h : handles) h.resume();  // add one, end
    for (auto& h : handles) h.destroy();
  }
  benchmark::DoNotOptimize(g_counter);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kSideBySide);
}
BENCHMARK(BM_StartCoroutine);

__attribute__((noinline)) void CountOnce() {
  ++g_counter;
  asm volatile("" ::: "memory");
}

void BM_StepPlainCall(benchmark::State& state) {
  for (auto _ : state) CountOnce();
  benchmark::DoNotOptimize(g_counter);
  state.SetItemsProcessed(std::int64_t(state.iterations()));
}
BENCHMARK(BM_StepPlainCall);

}  // namespace
}  // namespace vq
