#include "platform/os/OsThread.h"

#include "platform/os/OsSignals.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace vq::os {

namespace {

constexpr int kNiceMin = -20;
constexpr int kNiceMax = 19;
constexpr int kNicePerStep = 5;

int ClampNice(int nice) { return nice < kNiceMin ? kNiceMin : nice > kNiceMax ? kNiceMax : nice; }

// getpriority may return -1 as a value: errno tells an error from it.
bool ReadNice(pid_t tid, int& nice) {
  errno = 0;
  const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (value == -1 && errno != 0) return false;
  nice = value;
  return true;
}

}  // namespace

int NiceForPriority(int baseNice, int priority) {
  if (priority < kThreadPriorityLowest) priority = kThreadPriorityLowest;
  if (priority > kThreadPriorityHighest) priority = kThreadPriorityHighest;
  return ClampNice(baseNice - kNicePerStep * priority);
}

int LowestNiceUnderLimit(unsigned long long limit) {
  if (limit > 40) limit = 40;
  return 20 - static_cast<int>(limit);
}

struct OsThread::Impl {
  std::thread thread;
  pid_t tid = 0;      // the kernel's id of the thread, for its scheduling settings
  int baseNice = 0;   // the nice value it started with
};

OsThread::OsThread() = default;
OsThread::~OsThread() { Join(); }

bool OsThread::Start(Entry entry, void* user) {
  if (m_started || !entry) return false;
  try {
    m_impl = std::make_unique<Impl>();
    // The thread says who it is before Start returns, so its priority can be set at once.
    std::promise<pid_t> ready;
    std::future<pid_t> id = ready.get_future();
    m_impl->thread = std::thread([entry, user, ready = std::move(ready)]() mutable {
      ready.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
      PrepareThreadForFatalSignals();
      entry(user);
    });
    m_impl->tid = id.get();
    if (!ReadNice(m_impl->tid, m_impl->baseNice)) m_impl->baseNice = 0;
  } catch (...) {
    m_impl.reset();
    return false;
  }
  m_started = true;
  return true;
}

ThreadPriorityResult OsThread::SetPriority(int priority) {
  ThreadPriorityResult result;
  if (!m_started || !m_impl || m_impl->tid == 0) return result;
  const pid_t tid = m_impl->tid;
  const int base = m_impl->baseNice;
  result.niceAsked = NiceForPriority(base, priority);
  if (!ReadNice(tid, result.niceGiven)) result.niceGiven = base;
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), result.niceAsked) == 0) {
    result.outcome = ThreadPriorityOutcome::kApplied;
    result.niceGiven = result.niceAsked;
    return result;
  }
  result.error = errno;
  result.outcome = ThreadPriorityOutcome::kRefused;
  if (result.error != EACCES && result.error != EPERM) return result;
  // Not permitted in full: as far as the nice limit allows, when that is a raise at all.
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NICE, &limit) != 0) return result;
  const int lowest = LowestNiceUnderLimit(static_cast<unsigned long long>(limit.rlim_cur));
  if (lowest > result.niceAsked && lowest < result.niceGiven &&
      setpriority(PRIO_PROCESS, static_cast<id_t>(tid), lowest) == 0) {
    result.outcome = ThreadPriorityOutcome::kLimited;
    result.niceGiven = lowest;
  }
  return result;
}

int OsThread::GetNice() const {
  int nice = 0;
  if (!m_started || !m_impl || !ReadNice(m_impl->tid, nice)) return 0;
  return nice;
}

void OsThread::Join() {
  if (m_started && m_impl && m_impl->thread.joinable()) m_impl->thread.join();
  m_started = false;
  m_impl.reset();
}

struct OsCriticalSection::Impl {
  std::recursive_mutex mutex;
};
OsCriticalSection::OsCriticalSection() : m_impl(std::make_unique<Impl>()) {}
OsCriticalSection::~OsCriticalSection() = default;
void OsCriticalSection::Enter() { m_impl->mutex.lock(); }
bool OsCriticalSection::TryEnter() { return m_impl->mutex.try_lock(); }
void OsCriticalSection::Leave() { m_impl->mutex.unlock(); }

struct OsEvent::Impl {
  std::mutex mutex;
  std::condition_variable cv;
  bool manual = false;
  bool set = false;
};

OsEvent::OsEvent(bool manualReset, bool initiallySet) : m_impl(std::make_unique<Impl>()) {
  m_impl->manual = manualReset;
  m_impl->set = initiallySet;
}
OsEvent::~OsEvent() = default;

void OsEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->set = true;
  }
  if (m_impl->manual)
    m_impl->cv.notify_all();
  else
    m_impl->cv.notify_one();
}

void OsEvent::Reset() {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->set = false;
}

bool OsEvent::Wait(int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_impl->mutex);
  auto ready = [this] { return m_impl->set; };
  // A zero timeout is a poll: answered under the lock, without a timed wait on the
  // condition (which costs a system call even when its time has already passed).
  if (timeoutMs == 0) {
    if (!ready()) return false;
  } else if (timeoutMs < 0) {
    m_impl->cv.wait(lock, ready);
  } else if (!m_impl->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
    return false;
  }
  if (!m_impl->manual) m_impl->set = false;
  return true;
}

void SleepMs(unsigned milliseconds) {
  struct timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0) {
  }
}

std::vector<int> ProcessorsInSet(const void* set, std::size_t bytes) {
  std::vector<int> processors;
  const auto* bits = static_cast<const unsigned char*>(set);
  for (std::size_t i = 0; i < bytes; ++i)
    for (int b = 0; b < 8; ++b)
      if (bits[i] & (1u << b)) processors.push_back(static_cast<int>(i * 8 + b));
  return processors;
}

namespace {

// Processor numbers the kernel's affinity sets may hold: the set passed to it must cover
// every processor the host can have, so its size grows until the kernel accepts it.
constexpr int kFirstSetSize = 1024;
constexpr int kLargestSetSize = 1 << 20;

// `read(size, set)` returns 0 or an error number.
template <class Read>
std::vector<int> ReadAffinity(Read read) {
  for (int count = kFirstSetSize; count <= kLargestSetSize; count *= 2) {
    cpu_set_t* set = CPU_ALLOC(count);
    if (!set) return {};
    const std::size_t size = CPU_ALLOC_SIZE(count);
    CPU_ZERO_S(size, set);
    const int error = read(size, set);
    std::vector<int> processors = error == 0 ? ProcessorsInSet(set, size) : std::vector<int>();
    CPU_FREE(set);
    if (error != EINVAL) return processors;
  }
  return {};
}

std::vector<int> ReadProcessProcessors() {
  return ReadAffinity(
      [](std::size_t size, cpu_set_t* set) { return sched_getaffinity(0, size, set) == 0 ? 0 : errno; });
}

// Read while the process starts, before anything pins a thread: the host keeps no separate
// process-wide set, and the main thread's own set changes once it is pinned.
const std::vector<int> s_processProcessors = ReadProcessProcessors();

}  // namespace

std::vector<int> ProcessProcessors() {
  return s_processProcessors.empty() ? ReadProcessProcessors() : s_processProcessors;
}

bool SetCurrentThreadProcessors(const std::vector<int>& processors) {
  int highest = -1;
  for (int p : processors) {
    if (p < 0 || p >= kLargestSetSize) return false;
    if (p > highest) highest = p;
  }
  if (highest < 0) return false;
  cpu_set_t* set = CPU_ALLOC(highest + 1);
  if (!set) return false;
  const std::size_t size = CPU_ALLOC_SIZE(highest + 1);
  CPU_ZERO_S(size, set);
  for (int p : processors) CPU_SET_S(p, size, set);
  const int error = pthread_setaffinity_np(pthread_self(), size, set);
  CPU_FREE(set);
  return error == 0;
}

std::vector<int> CurrentThreadProcessors() {
  return ReadAffinity(
      [](std::size_t size, cpu_set_t* set) { return pthread_getaffinity_np(pthread_self(), size, set); });
}

}  // namespace vq::os
