// Tagged engine allocation (DebugNew + SysFree through the memory system) against malloc/free
// for 16 to 256-byte blocks: single pairs, and batches of 64 live blocks of mixed sizes.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "common/basic/ZMemory.h"
#include "engine/system/memory/ZSysMem.h"

namespace {

// Times taking and returning blocks through the engine allocator beside the same pattern on malloc
// and free. Each engine benchmark creates the memory system before its first allocation and
// destroys it after its last free, both outside the timed loop. The pair rows cycle one block of a
// fixed size, while the batch rows fill an array and then empty it in a different order.
void BM_EnginePair(benchmark::State& state) {
  vq::ZSysMem* sysMem = vq::CreateSysMemComponent();
  std::size_t size = static_cast<std::size_t>(state.range(0));
  void* keep = vq::DebugNew(size, __FILE__, __LINE__);  // keeps the class page alive
  for (auto _ : state) {
    void* p = vq::DebugNew(size, __FILE__, __LINE__);
    benchmark::DoNotOptimize(p);
    vq::SysFree(p);
  }
  vq::SysFree(keep);
  vq::DestroySysMemComponent(sysMem);
}
void BM_MallocPair(benchmark::State& state) {
  std::size_t size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    void* p = std::malloc(size);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}

constexpr int kBatch = 64;

void BM_EngineBatch(benchmark::State& state) {
  vq::ZSysMem* sysMem = vq::CreateSysMemComponent();
  void* blocks[kBatch];
  for (auto _ : state) {
    // 61 and the prime 241 share no factor, so the 64 sizes all differ and stay within 16 to 256:
    // i = 4 gives 244 % 241 = 3, a 19-byte block.
    for (int i = 0; i < kBatch; ++i)
      blocks[i] = vq::DebugNew(16 + static_cast<std::size_t>(i * 61 % 241), __FILE__, __LINE__);
    benchmark::DoNotOptimize(blocks);
    // 7 is coprime to 64, so the stride reaches each slot exactly once (i = 10 frees slot 6). A
    // kBatch divisible by 7 would free some blocks twice and leak others.
    for (int i = 0; i < kBatch; ++i) vq::SysFree(blocks[(i * 7) % kBatch]);
  }
  vq::DestroySysMemComponent(sysMem);
}
void BM_MallocBatch(benchmark::State& state) {
  void* blocks[kBatch];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) blocks[i] = std::malloc(16 + static_cast<std::size_t>(i * 61 % 241));
    benchmark::DoNotOptimize(blocks);
    for (int i = 0; i < kBatch; ++i) std::free(blocks[(i * 7) % kBatch]);
  }
}

}  // namespace

BENCHMARK(BM_EnginePair)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(BM_MallocPair)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(BM_EngineBatch);
BENCHMARK(BM_MallocBatch);
