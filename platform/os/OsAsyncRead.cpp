/*
 * Runs one file read at a time on a worker thread that lives from Open to Close. StartRead fills
 * the request fields under the mutex and raises m_requested; the worker copies them, reads
 * unlocked, then stores the result and clears the flag. Poll and Wait hand each result out once.
 * The destination buffer must stay valid until then.
 */
#include "platform/os/OsAsyncRead.h"

#include "platform/os/OsSignals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os/OsFile.h"

namespace vq::os {

AsyncReader::~AsyncReader() { Close(); }

bool AsyncReader::Open(const char* path) {
  Close();
  std::string host;
  if (!ResolvePath(path, host)) return false;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  m_fd = fd;
  m_size = st.st_size;
  m_blockSize = 4096;
  struct statvfs vfs;
  // A block size outside 512 to 32768, or not a power of two, leaves the default: 1 MiB gives
  // 4096.
  if (::fstatvfs(fd, &vfs) == 0 && vfs.f_bsize >= 512 && vfs.f_bsize <= 0x8000 &&
      (vfs.f_bsize & (vfs.f_bsize - 1)) == 0)
    m_blockSize = static_cast<std::uint32_t>(vfs.f_bsize);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  m_quit = m_requested = m_done = false;
  m_thread = std::thread(&AsyncReader::Worker, this);
  return true;
}

void AsyncReader::Close() {
  if (m_fd < 0) return;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The worker tests m_quit before m_requested, so quitting earlier could skip an accepted read.
    m_cv.wait(lock, [this] { return !m_requested; });
    m_quit = true;
  }
  m_cv.notify_all();
  m_thread.join();
  ::close(m_fd);
  m_fd = -1;
}

bool AsyncReader::StartRead(std::uint64_t offset, void* destination, std::uint32_t size) {
  if (m_fd < 0) return false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_requested) return false;
    m_offset = offset;
    m_destination = destination;
    m_length = size;
    m_result = 0;
    m_done = false;
    m_requested = true;
  }
  m_cv.notify_all();
  return true;
}

bool AsyncReader::Poll(std::int64_t& transferred, bool& finished) {
  std::lock_guard<std::mutex> lock(m_mutex);
  finished = false;
  if (m_requested) return false;
  if (m_done) {
    finished = true;
    transferred = m_result;
    // Clearing the flag makes a second Poll return true with finished false and transferred
    // untouched.
    m_done = false;
  }
  return true;
}

void AsyncReader::Wait(std::int64_t& transferred, bool& finished) {
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return !m_requested; });
  }
  Poll(transferred, finished);
}

void AsyncReader::Worker() {
  PrepareThreadForFatalSignals();
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_cv.wait(lock, [this] { return m_quit || m_requested; });
    if (m_quit) return;
    std::uint64_t offset = m_offset;
    auto* out = static_cast<char*>(m_destination);
    std::uint32_t length = m_length;
    // Unlocked during the read so that Poll can return at once.
    lock.unlock();
    std::int64_t done = 0;
    while (done < length) {
      // Continues after a short read: 6000 of 10000 bytes at offset 4096 leaves 4000 at 10096.
      ssize_t n = ::pread(m_fd, out + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // An error discards the bytes already counted.
        done = -1;
        break;
      }
      // End of file gives a short count, not an error.
      if (n == 0) break;
      done += n;
    }
    lock.lock();
    m_result = done;
    m_done = true;
    m_requested = false;
    m_cv.notify_all();
  }
}

}  // namespace vq::os
