// ZValTree insert, find and remove against std::multimap.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "engine/zstdlib/containers/ZValTree.h"

namespace {

using namespace vq;

// Feeds the same pseudo-random keys to both containers and times either filling and then emptying
// them, or single look-ups in one filled beforehand. The fixed seed makes Keys repeat its sequence
// for a given size; n = 1000 gives values from 0 to 3999, possibly with duplicates, and each key
// is also stored as its own value.
std::vector<std::int32_t> Keys(std::size_t n) {
  std::mt19937 rng(5);
  std::vector<std::int32_t> keys(n);
  for (auto& k : keys) k = static_cast<std::int32_t>(rng() % (n * 4));
  return keys;
}

void BM_ZValTree_InsertRemove(benchmark::State& state) {
  auto keys = Keys(state.range(0));
  for (auto _ : state) {
    ZValTree tree(32);
    for (auto k : keys) tree.Add(k, std::uintptr_t(k));
    for (auto k : keys) tree.RemoveKey(k);
    benchmark::DoNotOptimize(tree.Count());
  }
  // One item is a key's insert and removal together.
  state.SetItemsProcessed(state.iterations() * keys.size());
}
void BM_Multimap_InsertRemove(benchmark::State& state) {
  auto keys = Keys(state.range(0));
  for (auto _ : state) {
    std::multimap<std::int32_t, std::uintptr_t> m;
    for (auto k : keys) m.emplace(k, std::uintptr_t(k));
    // Erasing through the iterator drops a single entry. Erasing by key would drop all duplicates
    // at once, and find for a second copy would then return end(), which erase must not be given.
    for (auto k : keys) m.erase(m.find(k));
    benchmark::DoNotOptimize(m.size());
  }
  state.SetItemsProcessed(state.iterations() * keys.size());
}

void BM_ZValTree_Find(benchmark::State& state) {
  auto keys = Keys(state.range(0));
  ZValTree tree(32);
  for (auto k : keys) tree.Add(k, std::uintptr_t(k));
  std::size_t i = 0;
  std::uintptr_t sum = 0;
  for (auto _ : state) {
    sum += tree.GetValue(keys[i]);
    // Wraps by comparison, which keeps a division out of the timed loop.
    if (++i == keys.size()) i = 0;
  }
  benchmark::DoNotOptimize(sum);
}
void BM_Multimap_Find(benchmark::State& state) {
  auto keys = Keys(state.range(0));
  std::multimap<std::int32_t, std::uintptr_t> m;
  for (auto k : keys) m.emplace(k, std::uintptr_t(k));
  std::size_t i = 0;
  std::uintptr_t sum = 0;
  for (auto _ : state) {
    auto it = m.find(keys[i]);
    sum += it == m.end() ? 0 : it->second;
    if (++i == keys.size()) i = 0;
  }
  benchmark::DoNotOptimize(sum);
}

BENCHMARK(BM_ZValTree_InsertRemove)->Arg(1000)->Arg(100000);
BENCHMARK(BM_Multimap_InsertRemove)->Arg(1000)->Arg(100000);
BENCHMARK(BM_ZValTree_Find)->Arg(1000)->Arg(100000);
BENCHMARK(BM_Multimap_Find)->Arg(1000)->Arg(100000);

}  // namespace
