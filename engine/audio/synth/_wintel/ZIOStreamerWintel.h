// ZIOStreamerWintel: the streamer with its reader thread. The thread carries out one
// positioned read of the stream file at a time, on request, and goes idle again; the
// synthesiser's thread sees it idle (IsBusy false) only after the read's bytes are in place,
// so the request, its destination and its result change hands through the one lock.
// A failed or short read does not stop the reader: the result says so and the streamer ends
// that slot's sound (see ZIOStreamer).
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
  ZIOStreamerWintel();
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
};

}  // namespace vq
