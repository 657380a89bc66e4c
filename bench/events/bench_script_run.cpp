// Level scripts.
// Runs: one run of a script instance whose function waits on every call (the run loop's
// bookkeeping around the call), against calling the same function through a plain function
// pointer (the floor). Both call the module's own code, counting in its script data.
// Script heap: allocation and free of mixed sizes (16 to 256 bytes) on a heap fragmented by
// 2,000 live blocks with holes between them, against std::pmr::unsynchronized_pool_resource
// and malloc given the same live blocks and the same sequence of sizes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory_resource>
#include <random>
#include <vector>

#include "engine/zstdlib/zscriptc/ZScriptHeap.h"
#include "engine/zstdlib/zscriptc/ZScriptModule.h"
#include "tests/engine/zstdlib/zscriptc/ScriptTestScene.h"

namespace {

using namespace vq;

struct LoadedModule {
  LoadedModule() { ok = LoadScriptModule(scripttest::ModulePath("vqtestscripts").c_str()); }
  ~LoadedModule() { UnloadScriptModule(); }
  bool ok;
};

void BM_ScriptRunThatWaits(benchmark::State& state) {
  LoadedModule module;
  if (!module.ok) return state.SkipWithError("the test module did not load");
  scripttest::TestHost host;
  scripttest::TestEvent* event = host.AddEvent("test_waiter", 1);
  scripttest::TestSchedule* schedule = event->First();
  for (auto _ : state) event->Run(schedule);
  benchmark::DoNotOptimize(*static_cast<int*>(schedule->m_pList->first->scriptData));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScriptRunThatWaits);

void BM_PlainFunctionPointerCall(benchmark::State& state) {
  LoadedModule module;
  if (!module.ok) return state.SkipWithError("the test module did not load");
  scripttest::TestHost host;
  scripttest::TestEvent* event = host.AddEvent("test_waiter", 1);
  ScriptInstance* instance = event->First()->m_pList->first;
  ScriptCode code = event->GetClass()->mainState->start->code;
  benchmark::DoNotOptimize(code);
  float result = 0;
  for (auto _ : state) {
    result += code(instance);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(result);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainFunctionPointerCall);

// The same sizes for every allocator: 2,000 live blocks (every other one of 4,000 freed),
// then a sequence of 1,024 sizes allocated and freed in turn.
struct HeapWork {
  std::vector<std::size_t> fill;
  std::vector<std::size_t> sizes;
  HeapWork() {
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> size(16, 256);
    for (int i = 0; i < 4000; ++i) fill.push_back(size(random));
    for (int i = 0; i < 1024; ++i) sizes.push_back(size(random));
  }
};
const HeapWork g_Work;

template <class Alloc, class Free>
void Fragment(std::vector<void*>& live, Alloc alloc, Free free) {
  for (std::size_t s : g_Work.fill) live.push_back(alloc(s));
  for (std::size_t i = 0; i < live.size(); i += 2) {
    free(live[i], g_Work.fill[i]);
    live[i] = nullptr;
  }
}

template <class Alloc, class Free>
void Churn(benchmark::State& state, Alloc alloc, Free free) {
  std::size_t i = 0;
  void* held[8] = {};
  std::size_t heldSize[8] = {};
  for (auto _ : state) {
    // Eight blocks in flight, so frees do not simply undo the allocation before them.
    const std::size_t slot = i & 7;
    if (held[slot]) free(held[slot], heldSize[slot]);
    heldSize[slot] = g_Work.sizes[i & 1023];
    held[slot] = alloc(heldSize[slot]);
    benchmark::DoNotOptimize(held[slot]);
    ++i;
  }
  for (int s = 0; s < 8; ++s)
    if (held[s]) free(held[s], heldSize[s]);
  state.SetItemsProcessed(state.iterations());
}

void BM_ScriptHeapFragmented(benchmark::State& state) {
  alignas(16) static std::uint8_t arena[kScriptHeapBytes];
  static ZScriptHeap heap;
  heap.Reset(arena, sizeof arena);
  auto alloc = [](std::size_t s) { return heap.AllocZeroed(s); };
  auto free = [](void* p, std::size_t) { heap.Free(p); };
  std::vector<void*> live;
  Fragment(live, alloc, free);
  Churn(state, alloc, free);
}
BENCHMARK(BM_ScriptHeapFragmented);

void BM_PmrPoolFragmented(benchmark::State& state) {
  std::pmr::unsynchronized_pool_resource pool;
  auto alloc = [&](std::size_t s) {
    void* p = pool.allocate(s, 16);
    std::memset(p, 0, s);  // the script heap zero-fills too
    return p;
  };
  auto free = [&](void* p, std::size_t s) { pool.deallocate(p, s, 16); };
  std::vector<void*> live;
  Fragment(live, alloc, free);
  Churn(state, alloc, free);
  for (std::size_t i = 0; i < live.size(); ++i)
    if (live[i]) free(live[i], g_Work.fill[i]);
}
BENCHMARK(BM_PmrPoolFragmented);

void BM_MallocFragmented(benchmark::State& state) {
  auto alloc = [](std::size_t s) { return std::calloc(1, s); };
  auto free = [](void* p, std::size_t) { std::free(p); };
  std::vector<void*> live;
  Fragment(live, alloc, free);
  Churn(state, alloc, free);
  for (void* p : live) std::free(p);
}
BENCHMARK(BM_MallocFragmented);

}  // namespace
