/*
 * Drives the synthesiser in passes, run by its own thread or by a caller of Tick, and gives the
 * base class its streamer, banks and reply signals. SetChannel must come before Start, and
 * StartThread after it, since both refuse otherwise. A pass runs the waiting batch, hands the
 * command area back and then updates. m_bRunning ends the loop, m_pWake cuts its wait short and
 * m_pThreadEnded tells WaitThreadEnd that the loop is over.
 */
#include "engine/audio/synth/_wintel/ZSynthWintel.h"

#include <vector>

#include "common/basic/ZLog.h"
#include "engine/audio/synth/ZSynthChannel.h"
#include "engine/audio/synth/_wintel/ZIOStreamerWintel.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsThread.h"

namespace vq {

ZSynthWintel::ZSynthWintel()
    : m_pThread(std::make_unique<os::OsThread>()),
      m_pWake(std::make_unique<os::OsEvent>(false, false)),
      m_pThreadEnded(std::make_unique<os::OsEvent>(true, false)) {}

ZSynthWintel::~ZSynthWintel() {
  // The flag is cleared before the event is set, so the woken thread finds it clear and leaves
  // instead of waiting another tick. This join has no time limit, unlike WaitThreadEnd.
  if (m_pThread->IsRunning()) {
    m_bRunning = false;
    m_pWake->Set();
    m_pThread->Join();
  }
}

void ZSynthWintel::SetChannel(ZSynthChannel* channel) {
  m_pChannel = channel;
  SetAreas(channel ? channel->GetCommandArea() : nullptr, channel ? channel->GetReplyArea() : nullptr);
}

std::unique_ptr<ZIOStreamer> ZSynthWintel::CreateStreamer() {
  auto streamer = std::make_unique<ZIOStreamerWintel>(m_bInlineStreamReads);
  if (!streamer->Init(128, 16384)) return nullptr;
  return streamer;
}

bool ZSynthWintel::Start() {
  if (m_pChannel == nullptr) {
    Log("Synthesiser: started without its command and reply areas");
    return false;
  }
  if (!ZSynth3D::Start()) return false;
  // Without a listener the base start is undone, so a failed Start leaves nothing half running.
  if (!CreateListener()) {
    ZSynth3D::Shutdown();
    return false;
  }
  return true;
}

void ZSynthWintel::Shutdown() {
  ZSynth3D::Shutdown();
  m_nStreamFileSize = 0;
}

bool ZSynthWintel::IsReplyBlockFree() { return m_pChannel && m_pChannel->TakeReplyBlock(); }
void ZSynthWintel::SignalRepliesReady() {
  if (m_pChannel) m_pChannel->SignalRepliesReady();
}

// Reads a bank file whole. The size the engine gives must be the file's: a file that changed
// or a size taken from elsewhere is refused rather than half used.
static bool ReadBank(const ZSynthWintel::FileReader& reader, const char* kind, std::int32_t size, const char* name,
                     std::vector<std::uint8_t>& bank) {
  // Emptied first: a refused load leaves an empty bank, not the previous level's.
  bank.clear();
  if (size < 0 || name == nullptr || name[0] == '\0') return false;
  std::vector<std::uint8_t> bytes;
  if (!(reader ? reader(name, bytes) : os::ReadWholeFile(name, bytes))) {
    Log("Synthesiser: %s \"%s\" cannot be read", kind, name);
    return false;
  }
  // The size is not negative here, so the cast keeps its value. A file of 1000 bytes announced as
  // 996 is refused.
  if (bytes.size() != std::uint64_t(size) || bytes.size() > 0x7FFFFFFFu) {
    Log("Synthesiser: %s \"%s\" holds %llu bytes, %d were announced; not loaded", kind, name,
        static_cast<unsigned long long>(bytes.size()), size);
    return false;
  }
  bank = std::move(bytes);
  return true;
}

bool ZSynthWintel::LoadHeaderBank(std::int32_t size, const char* name) {
  return ReadBank(m_FileReader, "sound header bank", size, name, m_HeaderBank);
}

bool ZSynthWintel::LoadSampleBank(std::int32_t size, const char* name) {
  return ReadBank(m_FileReader, "sample bank", size, name, m_SampleBank);
}

bool ZSynthWintel::OpenStreamFile(const char* name) {
  // A failed open, or a size that cannot be read, leaves 0; the latter still counts as opened.
  m_nStreamFileSize = 0;
  if (!m_pStreamer || name == nullptr || name[0] == '\0') return false;
  if (!m_pStreamer->OpenFile(name)) return false;
  os::FileInfo info;
  if (os::GetFileInfo(name, info)) m_nStreamFileSize = info.size;
  return true;
}

bool ZSynthWintel::Tick() {
  if (m_pChannel && m_pChannel->HasPendingCommands()) {
    ExecuteCommands();
    m_pChannel->SignalCommandsDone();
  }
  // Tested after the batch, so a quit command in it ends the loop without a further update, yet
  // its command area has already been handed back.
  if (!m_bRunning) return false;
  Update();
  return true;
}

void ZSynthWintel::ThreadEntry(void* self) { static_cast<ZSynthWintel*>(self)->ThreadLoop(); }

void ZSynthWintel::ThreadLoop() {
  while (m_bRunning && Tick()) m_pWake->Wait(kTickMs);
  m_pThreadEnded->Set();
}

bool ZSynthWintel::StartThread() {
  if (!m_bRunning || m_pThread->IsRunning()) return false;
  // Clears the signal of an earlier run. It has to precede the start: a thread that ended at once
  // would otherwise lose its signal.
  m_pThreadEnded->Reset();
  return m_pThread->Start(&ZSynthWintel::ThreadEntry, this);
}

bool ZSynthWintel::WaitThreadEnd(int timeoutMs) {
  if (!m_pThread->IsRunning()) return true;
  // This only wakes the thread early; it leaves m_bRunning alone, so the quit command must already
  // be waiting.
  m_pWake->Set();
  if (!m_pThreadEnded->Wait(timeoutMs < 0 ? 0 : timeoutMs)) {
    Log("Synthesiser: the update thread has not ended after %d ms", timeoutMs);
    return false;
  }
  m_pThread->Join();
  return true;
}

bool ZSynthWintel::IsThreadRunning() const { return m_pThread->IsRunning(); }

os::ThreadPriorityResult ZSynthWintel::SetThreadPriority(int priority) { return m_pThread->SetPriority(priority); }

int ZSynthWintel::GetThreadNice() const { return m_pThread->GetNice(); }

}  // namespace vq
