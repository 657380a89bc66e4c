// Single-instance guard: a named lock that one process at a time can hold. Stands in for a
// named mutex: a lock file "<name>.lock" in the user's runtime folder held with flock. The
// lock goes away with the process (also when it crashes), so a stale file never blocks.
#pragma once

#include <string>

namespace vq::os {

enum class InstanceLockResult {
  kAcquired,        // this process is the only one
  kAlreadyRunning,  // another process holds the lock
  kUnavailable,     // no lock could be made (no runtime folder, bad name): not decided
};

class OsInstanceLock {
 public:
  OsInstanceLock() = default;
  ~OsInstanceLock();  // releases the lock
  OsInstanceLock(const OsInstanceLock&) = delete;
  OsInstanceLock& operator=(const OsInstanceLock&) = delete;

  // `name` is letters, digits, '-' and '_' only. `folder` null = the user's runtime folder.
  InstanceLockResult Acquire(const char* name, const char* folder = nullptr);
  void Release();
  bool IsHeld() const { return m_fd >= 0; }
  const std::string& LockPath() const { return m_path; }

 private:
  int m_fd = -1;
  std::string m_path;
};

}  // namespace vq::os
