// ZIOStreamerWintel: the streamer with its reader thread. The thread carries out one
// positioned read of the stream file at a time, on request, and goes idle again; the
// synthesiser's thread sees it idle (IsBusy false) only after the read's bytes are in place,
// so the request, its destination and its result change hands through the one lock.
// A failed or short read does not stop the reader: the result says so and the streamer ends
// that slot's sound (see ZIOStreamer).
// Made with inline reads it starts no thread: each read is carried out when it is issued, on
// the synthesiser's thread, so a synthesiser that runs without its own thread (a tool that
// renders step by step) gets the same blocks at the same pumps every run.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "engine/audio/synth/ZIOStreamer.h"

namespace vq {
namespace os {
class OsFile;
class OsThread;
}  // namespace os

class ZIOStreamerWintel final : public ZIOStreamer {
 public:
  explicit ZIOStreamerWintel(bool inlineReads = false);
  ~ZIOStreamerWintel() override;

  bool Init(int blockCount = 128, std::uint32_t blockSize = 16384, std::uint32_t leadFactor = 300) override;

 protected:
  bool OpenFileHandle(const char* name) override;
  void CloseFileHandle() override;
  bool IsBusy() const override;
  void WaitUntilIdle() override;
  void IssueRead(const Request& request) override;
  bool TakeResult() override;

 private:
  static void ReaderEntry(void* self);
  void ReaderLoop();
  // One positioned read of the request; true when all its bytes arrived.
  bool Perform(const Request& request);
  void StopReader();

  std::unique_ptr<os::OsFile> m_pFile;
  std::unique_ptr<os::OsThread> m_pThread;
  mutable std::mutex m_Mutex;
  std::condition_variable m_Wake;  // the reader waits here for a request or quit
  std::condition_variable m_Idle;  // WaitUntilIdle waits here for the read to end
  Request m_Pending;
  bool m_bRequested = false;
  bool m_bQuit = false;
  bool m_bResult = false;
  const bool m_bInlineReads;
};

}  // namespace vq
