// Lookups in ZHash and ZFastLookup against std::unordered_map and absl::flat_hash_map, at 1k
// and 100k keys, hits and misses. Integer keys and string keys; ZFastLookup folds case, so its
// rivals hold folded keys and fold each name on the stack before asking (no allocation per
// look-up on any side). Hits are looked up with fresh copies of the inserted names, so no side
// can answer by comparing pointers.
#include <absl/container/flat_hash_map.h>
#include <absl/strings/string_view.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/zstdlib/containers/ZFastLookup.h"
#include "bench/support/BenchFold.h"
#include "engine/zstdlib/containers/ZHash.h"

namespace {

using namespace vq;

// Builds fixed key sets, fills one table per benchmark with the present keys, then times single
// lookups of either present or absent keys. The key sets are function-local statics, so the tables
// of one key kind and size are filled from and asked for the same data. Each benchmark wraps its
// table's lookup in a lambda that yields a bool, and RunLookups drives that lambda over the chosen
// list. Filling happens before the timed loop, so only lookups are measured.
struct IntKeys {
  std::vector<std::int32_t> hits, misses;
  explicit IntKeys(std::size_t n) {
    std::mt19937 rng(1);
    std::vector<std::int32_t> all;
    while (all.size() < 2 * n) all.push_back(static_cast<std::int32_t>(rng()));
    std::sort(all.begin(), all.end());
    // std::unique drops only neighbouring duplicates, hence the sort before it. With duplicates
    // gone, no number can land in both hits and misses.
    all.erase(std::unique(all.begin(), all.end()), all.end());
    // Undoes the sort; otherwise hits would be the smaller half of the numbers and misses the
    // larger, each asked in ascending order.
    std::shuffle(all.begin(), all.end(), rng);
    hits.assign(all.begin(), all.begin() + n);
    // Removing duplicates can leave fewer than 2 * n numbers, so the end is clamped and misses may
    // be slightly shorter than hits.
    misses.assign(all.begin() + n, all.begin() + std::min(all.size(), 2 * n));
  }
};

// inserted: the names put in the tables; hits: separate copies of them (other addresses);
// misses: names not present. Hits and misses are asked in a shuffled order.
struct NameKeys {
  std::vector<std::string> inserted, hits, misses;
  explicit NameKeys(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      // The number i keeps every name unique, while i % 97 spreads the names over at most 97
      // directories: i = 100 gives "Textures/Level3/Wall_100.tex". The absent name for the same i
      // shares that directory and differs from "Wall_" onwards.
      inserted.push_back("Textures/Level" + std::to_string(i % 97) + "/Wall_" + std::to_string(i) + ".tex");
      misses.push_back("Textures/Level" + std::to_string(i % 97) + "/Floor_" + std::to_string(i) + ".tex");
    }
    for (const std::string& s : inserted) hits.emplace_back(s.data(), s.size());
    std::shuffle(hits.begin(), hits.end(), std::mt19937(3));
    std::shuffle(misses.begin(), misses.end(), std::mt19937(4));
  }
};

const IntKeys& Ints(std::size_t n) {
  static IntKeys k1(1000), k100(100000);
  // Any n other than 1000 gets the 100000-key set, so a new size in the registrations needs its
  // own set here.
  return n == 1000 ? k1 : k100;
}
const NameKeys& Names(std::size_t n) {
  static NameKeys k1(1000), k100(100000);
  return n == 1000 ? k1 : k100;
}

// Looks the hit or miss keys up in turn, one per iteration.
template <class Keys, class Lookup>
void RunLookups(benchmark::State& state, const Keys& k, Lookup&& lookup, bool hits) {
  const auto& keys = hits ? k.hits : k.misses;
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    found += lookup(keys[i]);
    // Wraps by the list's real length, which for integer misses need not equal n. The list must
    // not be empty, since keys[0] is read first.
    if (++i == keys.size()) i = 0;
  }
  // Consuming the hit count keeps the compiler from discarding the lookups.
  benchmark::DoNotOptimize(found);
}

void BM_ZIntHash(benchmark::State& state, bool hits) {
  const IntKeys& k = Ints(state.range(0));
  ZIntHash<std::int32_t> h;
  for (auto key : k.hits) h.Insert(key, key);
  RunLookups(state, k, [&](std::int32_t key) { return h.GetValue(key) != nullptr; }, hits);
}
void BM_StdIntMap(benchmark::State& state, bool hits) {
  const IntKeys& k = Ints(state.range(0));
  std::unordered_map<std::int32_t, std::int32_t> m;
  for (auto key : k.hits) m.emplace(key, key);
  RunLookups(state, k, [&](std::int32_t key) { return m.find(key) != m.end(); }, hits);
}
void BM_AbslIntMap(benchmark::State& state, bool hits) {
  const IntKeys& k = Ints(state.range(0));
  absl::flat_hash_map<std::int32_t, std::int32_t> m;
  for (auto key : k.hits) m.emplace(key, key);
  RunLookups(state, k, [&](std::int32_t key) { return m.find(key) != m.end(); }, hits);
}

void BM_ZPStrHash(benchmark::State& state, bool hits) {
  const NameKeys& k = Names(state.range(0));
  ZPStrHash<std::int32_t> h;
  // The names belong to a static key set, so the pointers passed here stay valid for longer than
  // the table exists.
  for (auto& key : k.inserted) h.Insert(key.c_str(), 1);
  RunLookups(state, k, [&](const std::string& key) { return h.GetValue(key.c_str()) != nullptr; }, hits);
}
void BM_StdStringMap(benchmark::State& state, bool hits) {
  const NameKeys& k = Names(state.range(0));
  std::unordered_map<std::string, std::int32_t> m;
  for (auto& key : k.inserted) m.emplace(key, 1);
  RunLookups(state, k, [&](const std::string& key) { return m.find(key) != m.end(); }, hits);
}
void BM_AbslStringMap(benchmark::State& state, bool hits) {
  const NameKeys& k = Names(state.range(0));
  absl::flat_hash_map<std::string, std::int32_t> m;
  for (auto& key : k.inserted) m.emplace(key, 1);
  RunLookups(state, k, [&](const std::string& key) { return m.find(key) != m.end(); }, hits);
}

void BM_ZFastLookup(benchmark::State& state, bool hits) {
  const NameKeys& k = Names(state.range(0));
  ZFastLookup lookup;
  // Only the address matters: every name maps to the same non-null pointer, so the null test on
  // Find separates present from absent.
  static int value;
  for (auto& key : k.inserted) lookup.Add(key.c_str(), &value);
  RunLookups(state, k, [&](const std::string& key) { return lookup.Find(key.c_str()) != nullptr; }, hits);
}
void BM_StdFoldedMap(benchmark::State& state, bool hits) {
  const NameKeys& k = Names(state.range(0));
  // Lookup by string view without building a std::string needs both the hash and the comparison to
  // be transparent; std::equal_to<> supplies the second half.
  std::unordered_map<std::string, void*, bench::TransparentStringHash, std::equal_to<>> m;
  for (auto& key : k.inserted) m.emplace(bench::Folded(key), nullptr);
  // The StackFold temporary lives until the end of the full expression, so its view is still valid
  // while find runs.
  RunLookups(
      state, k, [&](const std::string& key) { return m.find(bench::StackFold(key).View()) != m.end(); }, hits);
}
void BM_AbslFoldedMap(benchmark::State& state, bool hits) {
  const NameKeys& k = Names(state.range(0));
  absl::flat_hash_map<std::string, void*> m;
  for (auto& key : k.inserted) m.emplace(bench::Folded(key), nullptr);
  RunLookups(
      state, k,
      [&](const std::string& key) {
        // Folded once into a named object, because the view is read twice below and must outlive
        // the find call.
        const bench::StackFold folded(key);
        return m.find(absl::string_view(folded.View().data(), folded.View().size())) != m.end();
      },
      hits);
}

// Binds the hits flag and registers both sizes, so one use yields four rows. The expansion ends in
// its own semicolon, so uses need none.
#define VQ_HASH_BENCH(fn)                                          \
  BENCHMARK_CAPTURE(fn, hit, true)->Arg(1000)->Arg(100000);        \
  BENCHMARK_CAPTURE(fn, miss, false)->Arg(1000)->Arg(100000);

VQ_HASH_BENCH(BM_ZIntHash)
VQ_HASH_BENCH(BM_StdIntMap)
VQ_HASH_BENCH(BM_AbslIntMap)
VQ_HASH_BENCH(BM_ZPStrHash)
VQ_HASH_BENCH(BM_StdStringMap)
VQ_HASH_BENCH(BM_AbslStringMap)
VQ_HASH_BENCH(BM_ZFastLookup)
VQ_HASH_BENCH(BM_StdFoldedMap)
VQ_HASH_BENCH(BM_AbslFoldedMap)

}  // namespace
