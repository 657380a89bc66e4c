// Reference tables against std::vector and std::unordered_set: insert, remove by value and a
// full cursor walk, on tables of 1000 references.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/zstdlib/containers/ZRefTab.h"

namespace {

// Times three operations on a reference table, a vector and a hash set, each filled with the same
// kCount distinct references from RefOf. The insert runs build and destroy a fresh container in
// every timed iteration, the remove runs refill one container while the clock is stopped, and the
// walk runs fill once before the loop and then sum the contents.
constexpr int kCount = 1000;

// References start at 65536 and step by 16, so RefOf(999) is 81520. None is zero, which matters
// because the NextRef loop in BM_RefTabWalk stops at the first zero.
vq::RefWord RefOf(int i) { return static_cast<vq::RefWord>(i) * 16 + 0x10000; }

void BM_RefTabInsert(benchmark::State& state) {
  for (auto _ : state) {
    vq::REFTAB t(32, 0);
    for (int i = 0; i < kCount; ++i) t.Add(RefOf(i));
    benchmark::DoNotOptimize(t.GetCount());
  }
}
void BM_VectorInsert(benchmark::State& state) {
  for (auto _ : state) {
    // Nothing is reserved, so regrowth is part of the measured cost.
    std::vector<vq::RefWord> v;
    for (int i = 0; i < kCount; ++i) v.push_back(RefOf(i));
    benchmark::DoNotOptimize(v.data());
  }
}
void BM_UnorderedSetInsert(benchmark::State& state) {
  for (auto _ : state) {
    std::unordered_set<vq::RefWord> s;
    for (int i = 0; i < kCount; ++i) s.insert(RefOf(i));
    benchmark::DoNotOptimize(s.size());
  }
}

// Removes every tenth reference from a full table (a search plus a swap-with-last each).
void BM_RefTabRemove(benchmark::State& state) {
  vq::REFTAB t(32, 0);
  for (auto _ : state) {
    state.PauseTiming();
    t.Clear();
    for (int i = 0; i < kCount; ++i) t.Add(RefOf(i));
    state.ResumeTiming();
    for (int i = 0; i < kCount; i += 10) t.Remove(RefOf(i));
  }
}
void BM_VectorRemove(benchmark::State& state) {
  std::vector<vq::RefWord> v;
  for (auto _ : state) {
    // Each iteration needs the full set back, but only the 100 removals are timed.
    state.PauseTiming();
    v.clear();
    for (int i = 0; i < kCount; ++i) v.push_back(RefOf(i));
    state.ResumeTiming();
    for (int i = 0; i < kCount; i += 10) {
      // The search cannot miss, as values are unique and each is removed once. For i = 0 the last
      // element, RefOf(999), moves into slot 0, so order is lost but no tail is shifted.
      auto it = std::find(v.begin(), v.end(), RefOf(i));
      *it = v.back();
      v.pop_back();
    }
  }
}
void BM_UnorderedSetRemove(benchmark::State& state) {
  std::unordered_set<vq::RefWord> s;
  for (auto _ : state) {
    state.PauseTiming();
    s.clear();
    for (int i = 0; i < kCount; ++i) s.insert(RefOf(i));
    state.ResumeTiming();
    for (int i = 0; i < kCount; i += 10) s.erase(RefOf(i));
  }
}

void BM_RefTabWalk(benchmark::State& state) {
  vq::REFTAB t(32, 0);
  for (int i = 0; i < kCount; ++i) t.Add(RefOf(i));
  for (auto _ : state) {
    vq::RefWord sum = 0;
    vq::RefCursor c;
    t.BeginIteration(c);
    while (vq::RefWord r = t.NextRef(c)) sum += r;
    benchmark::DoNotOptimize(sum);
  }
}
void BM_VectorWalk(benchmark::State& state) {
  std::vector<vq::RefWord> v;
  for (int i = 0; i < kCount; ++i) v.push_back(RefOf(i));
  for (auto _ : state) {
    vq::RefWord sum = 0;
    for (vq::RefWord r : v) sum += r;
    benchmark::DoNotOptimize(sum);
  }
}
void BM_UnorderedSetWalk(benchmark::State& state) {
  std::unordered_set<vq::RefWord> s;
  for (int i = 0; i < kCount; ++i) s.insert(RefOf(i));
  for (auto _ : state) {
    // The set's unspecified order does not matter to a sum.
    vq::RefWord sum = 0;
    for (vq::RefWord r : s) sum += r;
    benchmark::DoNotOptimize(sum);
  }
}

}  // namespace

BENCHMARK(BM_RefTabInsert);
BENCHMARK(BM_VectorInsert);
BENCHMARK(BM_UnorderedSetInsert);
BENCHMARK(BM_RefTabRemove);
BENCHMARK(BM_VectorRemove);
BENCHMARK(BM_UnorderedSetRemove);
BENCHMARK(BM_RefTabWalk);
BENCHMARK(BM_VectorWalk);
BENCHMARK(BM_UnorderedSetWalk);
