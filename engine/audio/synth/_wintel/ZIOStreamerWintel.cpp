/*
 * Hands one read at a time to the reader thread through m_Pending. IssueRead sets m_bRequested,
 * ReaderLoop performs the read and clears the flag, and TakeResult then gives the outcome. With
 * inline reads the flag is never set, so IsBusy stays false.
 */
#include "engine/audio/synth/_wintel/ZIOStreamerWintel.h"

#include <chrono>

#include "common/basic/ZLog.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsThread.h"

namespace vq {

ZIOStreamerWintel::ZIOStreamerWintel(bool inlineReads)
    : m_pFile(std::make_unique<os::OsFile>()), m_bInlineReads(inlineReads) {}

ZIOStreamerWintel::~ZIOStreamerWintel() { StopReader(); }

bool ZIOStreamerWintel::Init(int blockCount, std::uint32_t blockSize, std::uint32_t leadFactor) {
  StopReader();
  if (!ZIOStreamer::Init(blockCount, blockSize, leadFactor)) return false;
  {
    // StopReader leaves m_bQuit set, and a new thread that found it so would end at once.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bQuit = false;
    m_bRequested = false;
  }
  if (m_bInlineReads) return true;
  m_pThread = std::make_unique<os::OsThread>();
  if (!m_pThread->Start(&ReaderEntry, this)) {
    Log("Streamer: the reader thread cannot be started; streamed sounds stay silent");
    m_pThread.reset();
    return false;
  }
  return true;
}

void ZIOStreamerWintel::StopReader() {
  if (!m_pThread) return;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Set under the lock so the reader cannot miss it between testing its condition and going to
    // sleep. A read under way is finished before Join returns.
    m_bQuit = true;
  }
  m_Wake.notify_all();
  m_pThread->Join();
  m_pThread.reset();
}

void ZIOStreamerWintel::ReaderEntry(void* self) { static_cast<ZIOStreamerWintel*>(self)->ReaderLoop(); }

bool ZIOStreamerWintel::Perform(const Request& request) {
  if (!m_pFile->IsOpen() || request.destination == nullptr) return false;
  return m_pFile->ReadAt(request.fileOffset, request.destination, request.size) == std::int64_t(request.size);
}

void ZIOStreamerWintel::ReaderLoop() {
  std::unique_lock<std::mutex> lock(m_Mutex);
  for (;;) {
    m_Wake.wait(lock, [this] { return m_bQuit || m_bRequested; });
    if (m_bQuit) return;
    const Request request = m_Pending;
    // The lock is dropped during the read so that IsBusy can be polled without waiting for the
    // disk.
    lock.unlock();
    const bool ok = Perform(request);
    lock.lock();
    // Stored before m_bRequested clears, in the same locked section, so whoever sees the reader
    // idle also sees this result.
    m_bResult = ok;
    m_bRequested = false;
    m_Idle.notify_all();
  }
}

bool ZIOStreamerWintel::OpenFileHandle(const char* name) { return m_pFile->Open(name, os::OpenMode::Read); }

void ZIOStreamerWintel::CloseFileHandle() {
  WaitUntilIdle();
  m_pFile->Close();
  ZIOStreamer::CloseFileHandle();
}

bool ZIOStreamerWintel::IsBusy() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_bRequested;
}

void ZIOStreamerWintel::WaitUntilIdle() {
  std::unique_lock<std::mutex> lock(m_Mutex);
  if (!m_Idle.wait_for(lock, std::chrono::seconds(5), [this] { return !m_bRequested; }))
    Log("Streamer: a read of the stream file has not ended after 5 s");
}

void ZIOStreamerWintel::IssueRead(const Request& request) {
  if (m_bInlineReads) {
    const bool ok = Perform(request);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bResult = ok;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // There is room for one request only, so a read may be issued only while the streamer is idle.
    m_Pending = request;
    m_bResult = false;
    m_bRequested = true;
  }
  m_Wake.notify_one();
}

bool ZIOStreamerWintel::TakeResult() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_bResult;
}

}  // namespace vq
