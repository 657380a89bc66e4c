// ZSynthRunner: the synthesiser of the platform sound engine, its update thread, and the
// command area, reply block and events it shares with the engine (ZSynthChannel).
//
// Start makes the chosen back-end's synthesiser, gives it the windows, the channel, its voice
// count, EAX and hardware wishes and the stream count, starts it and then its update thread
// (a tick every 12 ms) at the highest thread priority, so that a busy game does not starve the
// voices' refills. Where the host does not let the process raise a thread's priority the thread
// keeps the normal one and the log says so once; the start goes on. A synthesiser that cannot
// start is reported and Start returns false; nothing is left running that the engine could
// wait on.
//
// Stop hands the synthesiser a quit batch once it is idle and waits for its thread, each wait
// bounded by the stop time-out (5 s). A synthesiser that does not answer in time is reported
// and left alone with the channel it uses: neither is freed while its thread may still touch
// them, and the engine goes on with a fresh channel. When the runner goes, each such
// synthesiser is asked to stop once more; one that still does not answer is left behind.
//
// The handshake: the command area is the engine's while IsSynthIdle is true; MarkCommandsPending
// hands a written batch over. HasReplies takes the reply-ready signal; the engine then reads
// GetReplyBlock and hands it back with ReleaseReplyBlock. None of these waits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/audio/soundengine/_wintel/ZSynthBackendList.h"
#include "engine/audio/synth/_wintel/ZSynthWintel.h"
#include "platform/os/OsThread.h"

namespace vq {

class ZSynthChannel;
struct ZSynthStartChoice;

class ZSynthRunner {
 public:
  static constexpr int kStopTimeoutMs = 5000;
  // Buffers kept outside the voice pool.
  static constexpr int kReservedBuffers = 4;
  static constexpr int kThreadPriority = os::kThreadPriorityHighest;

  // Makes the synthesiser of a back-end (null when it cannot be made).
  using SynthMaker = std::function<std::unique_ptr<ZSynthWintel>(const ZSynthDeviceInfo&)>;

  ZSynthRunner();
  ~ZSynthRunner();
  ZSynthRunner(const ZSynthRunner&) = delete;
  ZSynthRunner& operator=(const ZSynthRunner&) = delete;

  // The devices the default maker's synthesisers open.
  void SetOpeners(ZSynthDeviceOpeners openers) { m_Openers = std::move(openers); }
  // How the synthesisers it starts read their banks (empty: the host's disk).
  void SetFileReader(ZSynthWintel::FileReader reader) { m_FileReader = std::move(reader); }
  // Replaces the default maker (DirectSound and DieselPower by descriptor name); empty restores it.
  void SetSynthMaker(SynthMaker maker) { m_Maker = std::move(maker); }
  // The render window (null while there is none) and the system window the device is bound to.
  void SetWindows(void* renderWindow, void* systemWindow) {
    m_pRenderWindow = renderWindow;
    m_pSystemWindow = systemWindow;
  }
  void SetStopTimeout(int milliseconds) { m_nStopTimeoutMs = milliseconds; }
  // Before Start: the synthesiser runs without its update thread. A batch handed over runs at
  // once on the caller's thread, and the caller gives the synthesiser its update passes with
  // Step; the stream file is then read as each read is issued, not by a reader thread. A tool that renders a
  // device which mixes only when asked runs it so: the same calls then make the same sound, whatever the
  // host's speed.
  void SetThreadless(bool threadless) { m_bThreadless = threadless; }
  bool IsThreadless() const { return m_bThreadless; }
  // Threadless: one update pass of the running synthesiser (nothing when none runs).
  void Step();

  // Stops a running synthesiser, then starts the back-end `list.Find(choice.backend)` with the
  // choice's buffers, EAX and hardware wishes. False (reported) when no back-end is registered
  // or the synthesiser or its thread cannot be started.
  bool Start(const ZSynthBackendList& list, const ZSynthStartChoice& choice, int streamCount);
  // Quit batch, bounded waits, shutdown (see the file comment). Nothing when none runs.
  void Stop();

  ZSynthWintel* GetSynth() const { return m_pSynth.get(); }
  // The descriptor of the running synthesiser's back-end, null when none runs.
  const ZSynthDeviceInfo* GetBackend() const { return m_pBackend; }
  // Synthesisers that did not answer Stop in time and are left running.
  int GetAbandonedCount() const { return int(m_Abandoned.size()); }
  // What the last started update thread's priority request gave.
  const os::ThreadPriorityResult& GetThreadPriorityResult() const { return m_Priority; }

  // The shared areas of the current channel (a new channel after an abandoned synthesiser).
  std::uint8_t* GetCommandArea();
  std::uint8_t* GetReplyBlock();
  bool IsSynthIdle();
  void MarkCommandsPending();
  bool HasReplies();
  void ReleaseReplyBlock();

 private:
  struct Abandoned {
    std::unique_ptr<ZSynthWintel> synth;
    std::unique_ptr<ZSynthChannel> channel;
  };
  std::unique_ptr<ZSynthWintel> MakeSynth(const ZSynthDeviceInfo& info) const;
  // Quit batch and bounded waits; true when the thread has ended (it is then joined).
  bool EndThread(ZSynthWintel& synth, ZSynthChannel& channel, int timeoutMs);

  ZSynthDeviceOpeners m_Openers;
  SynthMaker m_Maker;
  void* m_pRenderWindow = nullptr;
  void* m_pSystemWindow = nullptr;
  int m_nStopTimeoutMs = kStopTimeoutMs;
  bool m_bThreadless = false;
  ZSynthWintel::FileReader m_FileReader;
  std::unique_ptr<ZSynthChannel> m_pChannel;
  std::unique_ptr<ZSynthWintel> m_pSynth;
  const ZSynthDeviceInfo* m_pBackend = nullptr;
  std::vector<Abandoned> m_Abandoned;
  os::ThreadPriorityResult m_Priority;
  bool m_bPriorityReported = false;
};

}  // namespace vq
