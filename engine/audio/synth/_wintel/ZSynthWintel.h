// ZSynthWintel: the synthesiser of the platform, the base of the device back-ends. It adds to
// ZSynth3D the update thread, the handshake with the sound engine through a ZSynthChannel, the
// streamer with its reader thread, and the banks read from the level's files.
//
// The update thread: while running, when a batch waits it executes it and hands the command
// area back; it leaves once a quit command has run; otherwise it updates (streamer, voices,
// replies) and waits 12 ms (a timed wait on an event, which StopThread sets). The engine writes
// the quit command; WaitThreadEnd then waits for the thread with a time limit.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/audio/synth/ZSynth3D.h"
#include "platform/os/OsThread.h"

namespace vq {
class ZSynthChannel;

class ZSynthWintel : public ZSynth3D {
 public:
  static constexpr int kTickMs = 12;

  ZSynthWintel();
  ~ZSynthWintel() override;

  // Before Start: the shared areas and events. Start fails without them.
  void SetChannel(ZSynthChannel* channel);
  // Streams the engine asks for (1..4); kept for the back-ends, the limit stays four slots.
  void SetStreamCount(int count) { m_nStreamCount = count < 1 ? 1 : count > 4 ? 4 : count; }
  int GetStreamCount() const { return m_nStreamCount; }
  // Before Start: the windows the device may be bound to, the render window's (null while
  // there is none) and the system window; GetWindowHandle gives the render window's when
  // there is one, else the system window.
  void SetWindows(void* renderWindow, void* systemWindow) {
    m_pRenderWindow = renderWindow;
    m_pSystemWindow = systemWindow;
  }
  void* GetWindowHandle() const { return m_pRenderWindow ? m_pRenderWindow : m_pSystemWindow; }
  // The application's active flag, set by the main thread; while it is clear the synthesiser's
  // update does nothing.
  void SetApplicationActive(bool active) { m_bApplicationActive.store(active); }
  // How the header and sample banks are read: the named file whole, false when it cannot be
  // read. Empty (the default): the host's disk. The files of a scene package are read through
  // the one the engine hands over.
  using FileReader = std::function<bool(const char* name, std::vector<std::uint8_t>& bytes)>;
  void SetFileReader(FileReader reader) { m_FileReader = std::move(reader); }
  // Before Start: the stream file is read on the synthesiser's thread when each read is
  // issued, not by a reader thread (for a synthesiser run without its own thread).
  void SetInlineStreamReads(bool inlineReads) { m_bInlineStreamReads = inlineReads; }

  bool Start() override;
  void Shutdown() override;

  // Starts the update thread (after Start). False when it could not be started.
  bool StartThread();
  // Waits at most `timeoutMs` for the thread to leave, then joins it. False when it has not
  // left: the synthesiser is then still in use and must not be destroyed.
  bool WaitThreadEnd(int timeoutMs);
  bool IsThreadRunning() const;
  // The update thread's scheduling priority (os::kThreadPriority…); what the host gave.
  os::ThreadPriorityResult SetThreadPriority(int priority);
  // The update thread's nice value now (0 without a thread).
  int GetThreadNice() const;
  // One pass of the update thread: a waiting batch, then the update. False once quit has run.
  // A synthesiser run without its thread (a tool rendering a device that mixes only when
  // asked) is given its passes by its caller.
  bool Tick();

 protected:
  std::unique_ptr<ZIOStreamer> CreateStreamer() override;
  bool IsReplyBlockFree() override;
  void SignalRepliesReady() override;
  bool IsApplicationActive() const override { return m_bApplicationActive.load(); }
  bool LoadHeaderBank(std::int32_t size, const char* name) override;
  bool LoadSampleBank(std::int32_t size, const char* name) override;
  bool OpenStreamFile(const char* name) override;
  std::uint64_t GetStreamFileSize() const override { return m_nStreamFileSize; }

 private:
  static void ThreadEntry(void* self);
  void ThreadLoop();

  ZSynthChannel* m_pChannel = nullptr;
  void* m_pRenderWindow = nullptr;
  void* m_pSystemWindow = nullptr;
  int m_nStreamCount = 4;
  std::atomic<bool> m_bApplicationActive{true};
  std::uint64_t m_nStreamFileSize = 0;
  FileReader m_FileReader;
  bool m_bInlineStreamReads = false;
  std::unique_ptr<os::OsThread> m_pThread;
  std::unique_ptr<os::OsEvent> m_pWake;
  std::unique_ptr<os::OsEvent> m_pThreadEnded;
};

}  // namespace vq
