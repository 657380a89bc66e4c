/*
 * Reads a host file through two buffers, so that one can be filled while the caller takes bytes
 * from the other. Read and ReadInPlace serve the current buffer and, once the other is empty,
 * start the next read into it. Poll and Wait hand a finished read to Complete, which marks its
 * bytes valid. At most one read is under way, and a failure is remembered until the next Open.
 * IOFSAsyncAccess_t puts this behind opaque handles.
 */
#include "engine/zstdlib/files/ZFileAsync.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "platform/os/OsAsyncRead.h"

namespace vq {

// Diagnostic marks: '|' a seek outside both buffers, '-' a read that had to wait, '.' an
// in-place read served without waiting. Kept as counts (AsyncReadMarks) rather than
// printed, so streaming a large file does not flood the log.
static std::atomic<std::uint64_t> s_marks[3];

// Relaxed order is enough, since the counts guard no other data.
static void TraceMark(char mark) { s_marks[mark == '|' ? 0 : mark == '-' ? 1 : 2].fetch_add(1, std::memory_order_relaxed); }

// The counts cover all open files together and are loaded one by one, so they need not belong to
// the same instant.
void AsyncReadMarks(std::uint64_t& seeksMissed, std::uint64_t& readsWaited, std::uint64_t& inPlaceServed) {
  seeksMissed = s_marks[0].load();
  readsWaited = s_marks[1].load();
  inPlaceServed = s_marks[2].load();
}

AsyncFd_Windows::~AsyncFd_Windows() { Close(); }

bool AsyncFd_Windows::IsOpen() const { return m_reader && m_reader->IsOpen(); }

bool AsyncFd_Windows::Open(const char* name) {
  Close();
  auto* reader = ZNEW os::AsyncReader();
  if (!reader->Open(name) || reader->BlockSize() > kBufferSize) {
    ZDelete(reader);
    return false;
  }
  m_reader = reader;
  m_blockSize = reader->BlockSize();
  // The extra block leaves room to move the first buffer up to a block boundary.
  m_raw = static_cast<std::uint8_t*>(
      DebugNew(std::size_t(m_blockSize) + 2 * kBufferSize, __FILE__, __LINE__));
  auto at = reinterpret_cast<std::uintptr_t>(m_raw);
  // Rounds up to a multiple of the block size, which must be a power of two: with 4096, 0x10010
  // becomes 0x11000.
  at = (at + std::uintptr_t(m_blockSize) - 1) & ~(std::uintptr_t(m_blockSize) - 1);
  m_buffers[0] = Buffer{reinterpret_cast<std::uint8_t*>(at), 0, 0};
  m_buffers[1] = Buffer{m_buffers[0].data + kBufferSize, 0, 0};
  m_fileSize = reader->Size();
  m_position = 0;
  m_pending = 0;
  m_current = 0;
  m_nextBlock = 0;
  m_failed = false;
  return true;
}

void AsyncFd_Windows::Close() {
  if (!m_reader) return;
  // A read under way still writes into m_raw, so it has to end before the memory is freed.
  Wait();
  m_reader->Close();
  ZDelete(m_reader);
  m_reader = nullptr;
  SysFree(m_raw);
  m_raw = nullptr;
}

void AsyncFd_Windows::StartRead(int b, std::int64_t block) {
  // A buffer with valid bytes is not overwritten; callers set valid to 0 to release it.
  if (m_pending || m_buffers[b].valid != 0 || m_failed) return;
  std::int64_t offset = block * m_blockSize;
  if (offset >= m_fileSize) return;
  std::int64_t bytes = std::min<std::int64_t>(m_fileSize - offset, kBufferSize);
  // Whole blocks are requested even at the file's end. With 10000 bytes and blocks of 4096, block
  // 2 starts at 8192, has 1808 bytes left and asks for 4096.
  bytes = (bytes + m_blockSize - 1) / m_blockSize * m_blockSize;
  if (!m_reader->StartRead(std::uint64_t(offset), m_buffers[b].data, std::uint32_t(bytes))) {
    Log("async read: cannot start a read at %lld\n", (long long)offset);
    m_failed = true;
    return;
  }
  // Stored as buffer number plus one, so that 0 can mean no read under way.
  m_pending = b + 1;
  m_pendingBytes = bytes;
  m_buffers[b].valid = 0;
  m_buffers[b].firstBlock = block;
  m_nextBlock = block + bytes / m_blockSize;
}

void AsyncFd_Windows::Poll() {
  if (!m_pending) return;
  std::int64_t transferred = 0;
  bool finished = false;
  if (!m_reader->Poll(transferred, finished)) return;
  Complete(transferred, finished);
}

void AsyncFd_Windows::Wait() {
  if (!m_pending) return;
  std::int64_t transferred = 0;
  bool finished = false;
  m_reader->Wait(transferred, finished);
  Complete(transferred, finished);
}

void AsyncFd_Windows::Complete(std::int64_t transferred, bool finished) {
  int b = m_pending - 1;
  m_pending = 0;
  if (!finished || transferred < 0) {
    // An I/O error: reading ends here instead of waiting forever.
    if (transferred < 0) Log("async read: I/O error\n");
    m_failed = true;
    m_buffers[b].valid = 0;
    return;
  }
  // Reads ask for whole blocks, so only the file's end may cut one short. Data that stops
  // before the end known at opening moves that end; otherwise the same block would be asked
  // for again and again.
  const std::int64_t offset = m_buffers[b].firstBlock * m_blockSize;
  // The rounding up to whole blocks can reach past the file's end, so a read that stops there is
  // not short.
  const std::int64_t expected = std::min(m_pendingBytes, m_fileSize - offset);
  if (transferred < expected) {
    Log("async read: the file shrank to %lld bytes after it was opened (%lld)\n",
        (long long)(offset + transferred), (long long)m_fileSize);
    m_fileSize = offset + transferred;
  }
  m_buffers[b].valid = transferred;
}

bool AsyncFd_Windows::Holds(int b, std::int64_t position) const {
  const Buffer& buf = m_buffers[b];
  std::int64_t off = position - buf.firstBlock * m_blockSize;
  return buf.valid > 0 && off >= 0 && off < buf.valid;
}

// Origin 2 counts back from the end, and the target is clamped to the file. A target inside a
// buffer only switches m_current, with no new read.
std::int64_t AsyncFd_Windows::Seek(std::int64_t offset, int origin) {
  std::int64_t to = origin == 0 ? offset : origin == 1 ? m_position + offset : m_fileSize - offset;
  to = std::clamp<std::int64_t>(to, 0, m_fileSize);
  Poll();
  if (Holds(0, to)) {
    m_current = 0;
  } else if (Holds(1, to)) {
    m_current = 1;
  } else {
    // The pending read must finish before its buffer is given up. The next Read or ReadInPlace
    // then loads the target through Refill.
    Wait();
    TraceMark('|');
    m_buffers[0].valid = m_buffers[1].valid = 0;
  }
  m_position = to;
  return to;
}

void AsyncFd_Windows::Refill() {
  TraceMark('-');
  Wait();
  // The read just awaited is often the one needed, so its buffer is checked before both are
  // dropped.
  if (Holds(0, m_position) || Holds(1, m_position)) return;
  m_buffers[0].valid = m_buffers[1].valid = 0;
  m_current = 0;
  // Starts at the block containing the position: 10000 with blocks of 4096 reads from 8192, and
  // the caller skips the first 1808 bytes.
  StartRead(0, m_position / m_blockSize);
  Wait();
}

std::int64_t AsyncFd_Windows::Read(void* destination, std::int64_t size) {
  auto* out = static_cast<std::uint8_t*>(destination);
  std::int64_t done = 0;
  while (size > 0 && m_position < m_fileSize && !m_failed) {
    Poll();
    if (!Holds(m_current, m_position)) {
      if (Holds(1 - m_current, m_position)) {
        m_buffers[m_current].valid = 0;
        m_current = 1 - m_current;
      } else {
        Refill();
        // The loop condition is tested again because Refill may have set m_failed or moved the
        // file's end to or before the position.
        continue;
      }
    }
    Buffer& buf = m_buffers[m_current];
    std::int64_t off = m_position - buf.firstBlock * m_blockSize;
    std::int64_t n = std::min({buf.valid - off, size, m_fileSize - m_position});
    std::memcpy(out + done, buf.data + off, std::size_t(n));
    done += n;
    size -= n;
    m_position += n;
    int other = 1 - m_current;
    // Started while the current buffer may still hold bytes, which is what keeps the read-ahead
    // going.
    if (!m_pending && m_buffers[other].valid == 0) StartRead(other, m_nextBlock);
    if (off + n >= buf.valid) {
      // Marks the buffer as empty, so a later pass can read the block after the other buffer's
      // data into it.
      buf.valid = 0;
      m_current = other;
    }
  }
  return done;
}

// Returns at most what one buffer still holds, so callers must loop: with 100 bytes left in it, a
// request for 300 gets 100. Bytes already buffered are served even after a failed read.
std::int64_t AsyncFd_Windows::ReadInPlace(const std::uint8_t** pointerOut, std::int64_t size) {
  *pointerOut = nullptr;
  if (size <= 0 || m_position >= m_fileSize) return 0;
  Poll();
  int use;
  bool waited = false;
  for (;;) {
    if (Holds(m_current, m_position)) {
      use = m_current;
      break;
    }
    if (Holds(1 - m_current, m_position)) {
      use = 1 - m_current;
      break;
    }
    if (m_failed || m_position >= m_fileSize) return 0;
    waited = true;
    Refill();
  }
  if (!waited) TraceMark('.');
  Buffer& buf = m_buffers[use];
  std::int64_t off = m_position - buf.firstBlock * m_blockSize;
  std::int64_t n = std::min({buf.valid - off, size, m_fileSize - m_position});
  *pointerOut = buf.data + off;
  m_position += n;
  m_current = use;
  if (off + n >= buf.valid) {
    // Used up: it is refilled only after the other buffer, so the pointer stays valid until
    // the next call.
    m_current = 1 - use;
  }
  int other = 1 - use;
  if (!m_pending && m_buffers[other].valid == 0) StartRead(other, m_nextBlock);
  if (off + n >= buf.valid) buf.valid = 0;
  return n;
}

// ---- the access object ----

static AsyncFd_Windows* FdOf(void* handle) { return static_cast<AsyncFd_Windows*>(handle); }

// Any mode that does not start with 'r' is refused. The handle is the reader object itself, which
// Close deletes.
void* IOFSAsyncAccess_t::Open(const char* name, const char* mode) {
  if (!mode || mode[0] != 'r') return nullptr;
  auto* fd = ZNEW AsyncFd_Windows();
  if (!fd->Open(name)) {
    ZDelete(fd);
    return nullptr;
  }
  return fd;
}

void IOFSAsyncAccess_t::Close(void* handle) { ZDelete(FdOf(handle)); }
bool IOFSAsyncAccess_t::IsValid(void* handle) { return handle && FdOf(handle)->IsOpen(); }
std::int64_t IOFSAsyncAccess_t::Tell(void* handle) { return handle ? FdOf(handle)->Tell() : -1; }

std::int64_t IOFSAsyncAccess_t::Seek(void* handle, std::int64_t offset, int origin) {
  return handle ? FdOf(handle)->Seek(offset, origin) : -1;
}

std::int64_t IOFSAsyncAccess_t::Read(void* destination, std::int64_t size, void* handle) {
  return handle && size > 0 ? FdOf(handle)->Read(destination, size) : 0;
}

bool IOFSAsyncAccess_t::IsAtEnd(void* handle) {
  // A null handle counts as being at the end, so loops that read until then stop.
  return !handle || FdOf(handle)->Tell() >= FdOf(handle)->Size();
}

std::int64_t IOFSAsyncAccess_t::ReadInPlace(const std::uint8_t** pointerOut, std::int64_t size,
                                            void* handle) {
  if (!handle) {
    *pointerOut = nullptr;
    return 0;
  }
  return FdOf(handle)->ReadInPlace(pointerOut, size);
}

std::int64_t IOFSAsyncAccess_t::GetSize(void* handle) { return handle ? FdOf(handle)->Size() : -1; }

}  // namespace vq
