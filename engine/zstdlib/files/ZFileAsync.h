// IOFSAsyncAccess_t: streams a container through two 0x8000-byte buffers, reading the next
// one ahead while the caller consumes the current one. It has no state of its own; each open
// file gets an AsyncFd_Windows, and the handle points at it. ReadInPlace hands out pointers
// into the buffers so an inflater reads without copying; such a pointer stays valid until
// the next call on the same handle. Origin 2 of Seek goes to size - offset.
#pragma once

#include "engine/zstdlib/files/ZFile.h"

namespace vq {

namespace os {
class AsyncReader;
}

class AsyncFd_Windows {
 public:
  static constexpr std::uint32_t kBufferSize = 0x8000;

  AsyncFd_Windows() = default;
  ~AsyncFd_Windows();
  AsyncFd_Windows(const AsyncFd_Windows&) = delete;
  AsyncFd_Windows& operator=(const AsyncFd_Windows&) = delete;

  bool Open(const char* name);
  void Close();
  bool IsOpen() const;
  std::int64_t Tell() const { return m_position; }
  std::int64_t Size() const { return m_fileSize; }
  std::int64_t Seek(std::int64_t offset, int origin);
  std::int64_t Read(void* destination, std::int64_t size);
  std::int64_t ReadInPlace(const std::uint8_t** pointerOut, std::int64_t size);

 private:
  struct Buffer {
    std::uint8_t* data = nullptr;
    std::int64_t valid = 0;       // bytes valid
    std::int64_t firstBlock = 0;  // block number of data[0]
  };
  void StartRead(int buffer, std::int64_t block);
  void Poll();
  void Wait();
  // Takes the pending read's result into its buffer. A read that comes back shorter than
  // the file's size at opening promised means the file shrank: its end moves to where the
  // data stopped. An unfinished or failed read ends reading.
  void Complete(std::int64_t transferred, bool finished);
  bool Holds(int buffer, std::int64_t position) const;
  // Waits, empties both buffers and reads the position's block into the current buffer.
  void Refill();

  Buffer m_buffers[2];
  std::uint8_t* m_raw = nullptr;
  std::int64_t m_blockSize = 4096;
  std::int64_t m_position = 0;
  std::int64_t m_fileSize = 0;  // at opening; lowered when the file turns out shorter
  int m_pending = 0;  // 0 = none, else the buffer being filled + 1
  std::int64_t m_pendingBytes = 0;  // bytes the pending read asked for
  int m_current = 0;
  std::int64_t m_nextBlock = 0;
  bool m_failed = false;  // an I/O error ended reading
  os::AsyncReader* m_reader = nullptr;
};

// Process-wide counts of seeks that missed both buffers, reads that had to wait, and
// in-place reads served without waiting.
void AsyncReadMarks(std::uint64_t& seeksMissed, std::uint64_t& readsWaited, std::uint64_t& inPlaceServed);

class IOFSAsyncAccess_t : public IOFSAccess_t {
 public:
  void* Open(const char* name, const char* mode) override;
  void Close(void* handle) override;
  bool IsValid(void* handle) override;
  std::int64_t Tell(void* handle) override;
  std::int64_t Seek(void* handle, std::int64_t offset, int origin) override;
  std::int64_t Read(void* destination, std::int64_t size, void* handle) override;
  std::int64_t Write(const void*, std::int64_t, void*) override { return 0; }
  bool IsAtEnd(void* handle) override;
  bool ProvidesBuffers() override { return true; }
  std::int64_t ReadInPlace(const std::uint8_t** pointerOut, std::int64_t size,
                           void* handle) override;
  std::int64_t GetSize(void* handle) override;
};

}  // namespace vq
