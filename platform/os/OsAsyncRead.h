// Overlapped reads on the host: one read at a time runs on a worker thread (pread) while the
// caller goes on; the caller polls or waits for its completion. This stands in for the
// overlapped file reads with an event that the engine's asynchronous access object drives.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vq::os {

class AsyncReader {
 public:
  AsyncReader() = default;
  ~AsyncReader();
  AsyncReader(const AsyncReader&) = delete;
  AsyncReader& operator=(const AsyncReader&) = delete;

  // Opens an existing file for reading with a sequential-scan hint. False on failure.
  bool Open(const char* path);
  // Waits for a running read, then closes the file and ends the worker.
  void Close();
  bool IsOpen() const { return m_fd >= 0; }
  std::int64_t Size() const { return m_size; }
  // The transfer unit of the volume (bytes per block), a power of two.
  std::uint32_t BlockSize() const { return m_blockSize; }

  // Starts reading size bytes at offset into destination. False when a read is already
  // running or the file is not open.
  bool StartRead(std::uint64_t offset, void* destination, std::uint32_t size);
  // True when no read is running. When a read finished since the last call, transferred
  // receives its byte count (-1 on an I/O error) and true is returned from `finished`.
  bool Poll(std::int64_t& transferred, bool& finished);
  // Blocks until no read is running; then as Poll.
  void Wait(std::int64_t& transferred, bool& finished);

 private:
  void Worker();

  int m_fd = -1;
  std::int64_t m_size = 0;
  std::uint32_t m_blockSize = 4096;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_quit = false;
  bool m_requested = false;  // a read waits for the worker or runs
  bool m_done = false;       // a read finished and was not yet reported
  std::uint64_t m_offset = 0;
  void* m_destination = nullptr;
  std::uint32_t m_length = 0;
  std::int64_t m_result = 0;
};

}  // namespace vq::os
