// One step of a resumable routine: the routine adds one to a counter and gives control back.
// Our fiber (resume + suspend: two stack switches) against a C++20 coroutine resumed through
// its handle (one indirect call into a heap frame) and against a plain call of a function that
// is not inlined, which is the limit. All three do the same increment on one thread; the
// counter is consumed after the loop. A fourth row shows what a routine that never suspends
// costs the scheduler per run: start on the spare stack, run, finish.
#include <benchmark/benchmark.h>

#include <coroutine>
#include <cstdint>
#include <exception>

#include "platform/os/OsFiber.h"

namespace {

using vq::os::OsFiber;
using vq::os::OsFiberRun;

void CountForever(void* user) {
  auto* counter = static_cast<std::uint64_t*>(user);
  for (;;) {
    ++*counter;
    OsFiber::Suspend();  // throws OsFiberUnwind when the fiber is destroyed
  }
}

void BM_FiberResumeSuspend(benchmark::State& state) {
  std::uint64_t counter = 0;
  OsFiber fiber;
  if (fiber.Start(&CountForever, &counter) != OsFiberRun::kSuspended) {
    state.SkipWithError("fiber refused");
    return;
  }
  for (auto _ : state) fiber.Resume();
  benchmark::DoNotOptimize(counter);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_FiberResumeSuspend);

// A coroutine that suspends after every increment; the benchmark resumes it.
struct Counting {
  struct promise_type {
    Counting get_return_object() { return Counting{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  explicit Counting(std::coroutine_handle<promise_type> h) : handle(h) {}
  Counting(const Counting&) = delete;
  Counting& operator=(const Counting&) = delete;
  ~Counting() { handle.destroy(); }
  std::coroutine_handle<promise_type> handle;
};

Counting CountForeverCoroutine(std::uint64_t* counter) {
  for (;;) {
    ++*counter;
    co_await std::suspend_always{};
  }
}

void BM_CoroutineResume(benchmark::State& state) {
  std::uint64_t counter = 0;
  Counting coroutine = CountForeverCoroutine(&counter);
  for (auto _ : state) coroutine.handle.resume();
  benchmark::DoNotOptimize(counter);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_CoroutineResume);

__attribute__((noinline)) void CountOnce(std::uint64_t* counter) {
  ++*counter;
  asm volatile("" ::: "memory");
}

void BM_PlainCall(benchmark::State& state) {
  std::uint64_t counter = 0;
  for (auto _ : state) CountOnce(&counter);
  benchmark::DoNotOptimize(counter);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_PlainCall);

void CountAndReturn(void* user) { ++*static_cast<std::uint64_t*>(user); }

void BM_FiberStartToFinish(benchmark::State& state) {
  std::uint64_t counter = 0;
  OsFiber fiber;
  for (auto _ : state) fiber.Start(&CountAndReturn, &counter);
  benchmark::DoNotOptimize(counter);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_FiberStartToFinish);

}  // namespace
