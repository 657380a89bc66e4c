/*
 * Takes a non-blocking exclusive flock on a file built from a checked name and a folder, and keeps
 * the descriptor open while the lock is held; Acquire starts by releasing, so one object holds at
 * most one lock.
 */
#include "platform/os/OsInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "platform/os/OsPaths.h"

namespace vq::os {

OsInstanceLock::~OsInstanceLock() { Release(); }

void OsInstanceLock::Release() {
  if (m_fd >= 0) {
    flock(m_fd, LOCK_UN);
    close(m_fd);
  }
  m_fd = -1;
}

InstanceLockResult OsInstanceLock::Acquire(const char* name, const char* folder) {
  Release();
  if (!name || !*name) return InstanceLockResult::kUnavailable;
  for (const char* p = name; *p; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '-' && *p != '_') return InstanceLockResult::kUnavailable;
  std::string dir = folder ? std::string(folder) : UserRuntimeFolder();
  if (dir.empty()) return InstanceLockResult::kUnavailable;
  m_path = dir + "/" + name + ".lock";
  int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceLockResult::kUnavailable;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // close() may overwrite errno, so the reason is saved first; only EWOULDBLOCK means the lock
    // is held through another open of the file.
    int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? InstanceLockResult::kAlreadyRunning : InstanceLockResult::kUnavailable;
  }
  m_fd = fd;
  return InstanceLockResult::kAcquired;
}

}  // namespace vq::os
