// Threads and their synchronisation: a joinable thread, a critical section (recursive, like
// the host-neutral lock the engine's memory system takes), events (manual or automatic
// reset), sleeping and processor affinity of the calling thread.
//
// Thread priorities come in the host-neutral steps the engine asks for, -2 (lowest) to 2
// (highest) around the process's normal 0. On this host a step is five points of the thread's
// nice value, counted from the nice the thread started with: 2 asks for ten points below it.
// Lowering nice needs the privilege to do so or a nice limit (RLIMIT_NICE) that allows it; an
// unprivileged process usually has neither, and then gets as much as its limit allows, or
// keeps the priority it had. Raising nice (the lower steps) is always allowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vq::os {

inline constexpr int kThreadPriorityLowest = -2;
inline constexpr int kThreadPriorityNormal = 0;
inline constexpr int kThreadPriorityHighest = 2;

// What a priority request gave.
enum class ThreadPriorityOutcome {
  kApplied,  // the thread runs at the priority asked for
  kLimited,  // raised, but less than asked: the host's limit stopped it
  kRefused,  // the host may not raise it: the thread keeps the priority it had
  kNoThread, // no thread runs here
};

struct ThreadPriorityResult {
  ThreadPriorityOutcome outcome = ThreadPriorityOutcome::kNoThread;
  int niceAsked = 0;   // the nice value the request stood for
  int niceGiven = 0;   // the thread's nice value afterwards
  int error = 0;       // the host's error number when the request was not met in full
};

// The nice value of priority `priority` (clamped to -2..2) for a thread that started at
// `baseNice`, within the host's range -20..19.
int NiceForPriority(int baseNice, int priority);
// The lowest nice value an unprivileged thread may take under a nice limit of `limit`
// (RLIMIT_NICE's soft value, 0..40: the lowest is 20 − limit; 0 allows no lowering).
int LowestNiceUnderLimit(unsigned long long limit);

// A thread running one function. Join before destruction; a still-running thread is joined
// by the destructor.
class OsThread {
 public:
  using Entry = void (*)(void* user);
  OsThread();
  ~OsThread();
  OsThread(const OsThread&) = delete;
  OsThread& operator=(const OsThread&) = delete;

  // False when a thread is already running here or the host refuses one.
  bool Start(Entry entry, void* user);
  void Join();
  bool IsRunning() const { return m_started; }
  // Sets the running thread's priority (see the file comment); never fails the thread.
  ThreadPriorityResult SetPriority(int priority);
  // The running thread's nice value now (0 without a thread).
  int GetNice() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  bool m_started = false;
};

// A recursive lock: the owning thread may enter again; every Enter needs its Leave.
class OsCriticalSection {
 public:
  OsCriticalSection();
  ~OsCriticalSection();
  OsCriticalSection(const OsCriticalSection&) = delete;
  OsCriticalSection& operator=(const OsCriticalSection&) = delete;
  void Enter();
  bool TryEnter();
  void Leave();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

class OsLockGuard {
 public:
  explicit OsLockGuard(OsCriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
  ~OsLockGuard() { m_cs.Leave(); }
  OsLockGuard(const OsLockGuard&) = delete;
  OsLockGuard& operator=(const OsLockGuard&) = delete;

 private:
  OsCriticalSection& m_cs;
};

// A signalled/unsignalled flag threads wait on. An automatic-reset event releases one
// waiter and clears itself; a manual-reset event stays set until Reset.
class OsEvent {
 public:
  explicit OsEvent(bool manualReset = false, bool initiallySet = false);
  ~OsEvent();
  OsEvent(const OsEvent&) = delete;
  OsEvent& operator=(const OsEvent&) = delete;
  void Set();
  void Reset();
  // Waits at most timeoutMs (negative: forever). True when the event was set.
  bool Wait(int timeoutMs = -1);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

void SleepMs(unsigned milliseconds);

// Processors the process may run on, by number in ascending order, read when the process
// started (before anything pinned a thread); every processor the host has is covered, not
// only the first 64. Empty when the host does not say.
std::vector<int> ProcessProcessors();
// Lets the calling thread run only on the given processors; false when refused (none of
// them usable, or an empty list).
bool SetCurrentThreadProcessors(const std::vector<int>& processors);
// The processors the calling thread may run on, ascending.
std::vector<int> CurrentThreadProcessors();
// The processor numbers present in a host affinity set of `bytes` bytes (bit i of the set
// is processor i), ascending.
std::vector<int> ProcessorsInSet(const void* set, std::size_t bytes);

}  // namespace vq::os
