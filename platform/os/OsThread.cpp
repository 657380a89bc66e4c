#include "platform/os/OsThread.h"

#include "platform/os/OsSignals.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vq::os {

struct OsThread::Impl {
  std::thread thread;
};

OsThread::OsThread() = default;
OsThread::~OsThread() { Join(); }

bool OsThread::Start(Entry entry, void* user) {
  if (m_started || !entry) return false;
  try {
    m_impl = std::make_unique<Impl>();
    m_impl->thread = std::thread([entry, user] {
      PrepareThreadForFatalSignals();
      entry(user);
    });
  } catch (...) {
    m_impl.reset();
    return false;
  }
  m_started = true;
  return true;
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
  if (timeoutMs < 0)
    m_impl->cv.wait(lock, ready);
  else if (!m_impl->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
    return false;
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

static std::uint64_t MaskOf(const cpu_set_t& set) {
  std::uint64_t mask = 0;
  for (int i = 0; i < 64; ++i)
    if (CPU_ISSET(i, &set)) mask |= std::uint64_t{1} << i;
  return mask;
}

static std::uint64_t ReadStartupAffinity() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return MaskOf(set);
}

// Read while the process starts, before anything pins a thread: the host keeps no separate
// process-wide mask, the main thread's own mask would change once it is pinned.
static const std::uint64_t s_processAffinity = ReadStartupAffinity();

std::uint64_t ProcessAffinityMask() { return s_processAffinity ? s_processAffinity : ReadStartupAffinity(); }

bool SetCurrentThreadAffinity(std::uint64_t mask) {
  if (mask == 0) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int i = 0; i < 64; ++i)
    if (mask & (std::uint64_t{1} << i)) CPU_SET(i, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

std::uint64_t CurrentThreadAffinity() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) != 0) return 0;
  return MaskOf(set);
}

}  // namespace vq::os
