// Threads and their synchronisation: a joinable thread, a critical section (recursive, like
// the host-neutral lock the engine's memory system takes), events (manual or automatic
// reset), sleeping and processor affinity of the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vq::os {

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
