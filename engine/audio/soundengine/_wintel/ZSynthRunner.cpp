/*
 * Owns the running synthesiser and the channel through which the engine and the update thread
 * trade command batches and replies. Start sets up a local synthesiser completely and stores it in
 * m_pSynth once it runs, so a failed start leaves the runner as Stop left it. Stop ends the thread
 * with a quit batch; on a time-out the synthesiser and its channel move together to m_Abandoned.
 * In threadless mode the caller's thread does the update passes, through MarkCommandsPending and
 * Step.
 */
#include "engine/audio/soundengine/_wintel/ZSynthRunner.h"

#include "common/basic/ZLog.h"
#include "engine/audio/soundengine/_wintel/ZSoundWintelSettings.h"
#include "engine/audio/synth/ZSynthChannel.h"
#include "engine/audio/synth/ZSynthCommands.h"
#include "engine/audio/synth/_wintel/ZSynthWintel.h"
#include "engine/audio/synth/_wintel/dieselpower/ZSynthDP.h"
#include "engine/audio/synth/_wintel/directsound/ZSynthDS.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

ZSynthRunner::ZSynthRunner() : m_pChannel(std::make_unique<ZSynthChannel>()) {}

ZSynthRunner::~ZSynthRunner() {
  // Stop comes first because it may add an entry to m_Abandoned, which the loop then asks once
  // more. An attempt can take two time-outs, so with 5000 ms a thread that hangs after taking its
  // quit batch can hold the destructor for about 20 seconds.
  Stop();
  for (Abandoned& a : m_Abandoned) {
    if (EndThread(*a.synth, *a.channel, m_nStopTimeoutMs)) {
      a.synth->Shutdown();
      // The synthesiser goes before the channel, since Start gave it a raw pointer to that
      // channel.
      a.synth.reset();
      a.channel.reset();
    } else {
      // Its thread may still run on both: they stay allocated for the rest of the process.
      Log("Sound: a synthesiser thread still does not answer; it is left running");
      (void)a.synth.release();
      (void)a.channel.release();
    }
  }
}

std::unique_ptr<ZSynthWintel> ZSynthRunner::MakeSynth(const ZSynthDeviceInfo& info) const {
  if (m_Maker) return m_Maker(info);
  if (CompareNoCase(info.name, "DirectSound") == 0) return std::make_unique<ZSynthDS>(m_Openers.directSound);
  if (CompareNoCase(info.name, "DieselPower") == 0) return std::make_unique<ZSynthDP>(m_Openers.dieselPower);
  return nullptr;
}

bool ZSynthRunner::Start(const ZSynthBackendList& list, const ZSynthStartChoice& choice, int streamCount) {
  Stop();
  const ZSynthDeviceInfo* info = list.Find(choice.backend.c_str());
  if (info == nullptr) {
    Log("Sound: no sound back-end is available; the game runs silent");
    return false;
  }
  std::unique_ptr<ZSynthWintel> synth = MakeSynth(*info);
  if (!synth) {
    Log("Sound: the synthesiser of the back-end \"%s\" could not be made; the game runs silent", info->name);
    return false;
  }

  // The choice is brought into the range from the reserved count to maxBuffers. With a maxBuffers
  // of 32, a choice of 0 gives 32 buffers and 28 voices, 100 gives the same, and 2 is raised to 4,
  // which leaves 0 voices.
  int buffers = choice.buffers == 0 ? info->maxBuffers : choice.buffers;
  if (buffers < kReservedBuffers) buffers = kReservedBuffers;
  if (buffers > info->maxBuffers) buffers = info->maxBuffers;
  if (buffers <= kReservedBuffers)
    Log("Sound: %d sound buffers leave no voice to play on (%d are kept back); nothing will be heard", buffers,
        kReservedBuffers);
  synth->SetVoiceCount(buffers - kReservedBuffers);
  const bool eax = choice.eax && info->eaxSupported != 0;
  // These two wishes exist on the DirectSound synthesiser alone; any other type, also one from a
  // replaced maker, goes on without them.
  if (auto* ds = dynamic_cast<ZSynthDS*>(synth.get())) {
    ds->SetEaxRequested(eax);
    ds->SetUseHardware(choice.allowHardware && info->hardwareOrFlush != 0);
  }
  synth->SetWindows(m_pRenderWindow, m_pSystemWindow);
  // The channel is lent as a raw pointer and has to outlive the synthesiser, which is why an
  // abandoned one takes its channel along.
  synth->SetChannel(m_pChannel.get());
  synth->SetStreamCount(streamCount);
  synth->SetFileReader(m_FileReader);
  synth->SetInlineStreamReads(m_bThreadless);
  if (!synth->Start()) {
    Log("Sound: the synthesiser of the back-end \"%s\" did not start; the game runs silent", info->name);
    return false;
  }
  if (!m_bThreadless && !synth->StartThread()) {
    Log("Sound: the synthesiser's update thread did not start; the game runs silent");
    // The device part has started by now, so it is shut down before the synthesiser is freed.
    synth->Shutdown();
    return false;
  }
  m_Priority = synth->SetThreadPriority(kThreadPriority);
  // The flag belongs to the runner, not to one start: later starts with the same outcome add no
  // log line, while m_Priority still holds their result.
  if (m_Priority.outcome != os::ThreadPriorityOutcome::kApplied && !m_bPriorityReported) {
    m_bPriorityReported = true;
    if (m_Priority.outcome == os::ThreadPriorityOutcome::kLimited)
      Log("Sound: the synthesiser's update thread runs at nice %d, not %d: the process's nice limit stops it",
          m_Priority.niceGiven, m_Priority.niceAsked);
    else
      Log("Sound: the synthesiser's update thread keeps the normal priority (nice %d): the process may not "
          "raise it (error %d)",
          m_Priority.niceGiven, m_Priority.error);
  }
  m_pSynth = std::move(synth);
  m_pBackend = info;
  return true;
}

// Waits first for the command area to be free, then for the thread to end. The quit batch may be
// written only after the first wait, because until then the synthesiser may still be reading the
// area. True comes back at once when no thread runs, as in threadless mode. Shutting the
// synthesiser down is left to the caller.
bool ZSynthRunner::EndThread(ZSynthWintel& synth, ZSynthChannel& channel, int timeoutMs) {
  if (!synth.IsThreadRunning()) return true;
  if (!channel.WaitSynthIdle(timeoutMs)) {
    Log("Sound: the synthesiser has not finished its batch after %d ms", timeoutMs);
    return false;
  }
  ZSynthRecordWriter writer(channel.GetCommandArea(), synthrec::kCommandAreaSize);
  writer.Simple(SYNTHCMD_QUIT);
  writer.End();
  channel.MarkCommandsPending();
  return synth.WaitThreadEnd(timeoutMs);
}

void ZSynthRunner::Stop() {
  if (!m_pSynth) return;
  m_pBackend = nullptr;
  if (!EndThread(*m_pSynth, *m_pChannel, m_nStopTimeoutMs)) {
    Log("Sound: the synthesiser did not stop; it is left running and a new channel is made");
    m_Abandoned.push_back({std::move(m_pSynth), std::move(m_pChannel)});
    // Pointers taken earlier from GetCommandArea or GetReplyBlock still lead to the old channel
    // and have to be fetched again.
    m_pChannel = std::make_unique<ZSynthChannel>();
    return;
  }
  m_pSynth->Shutdown();
  m_pSynth.reset();
}

std::uint8_t* ZSynthRunner::GetCommandArea() { return m_pChannel->GetCommandArea(); }
std::uint8_t* ZSynthRunner::GetReplyBlock() { return m_pChannel->GetReplyArea(); }
bool ZSynthRunner::IsSynthIdle() { return m_pChannel->WaitSynthIdle(0); }
void ZSynthRunner::MarkCommandsPending() {
  m_pChannel->MarkCommandsPending();
  // No thread waits for the mark in this mode, so without this tick the batch would lie until the
  // next Step.
  if (m_bThreadless && m_pSynth) m_pSynth->Tick();
}

void ZSynthRunner::Step() {
  if (m_bThreadless && m_pSynth) m_pSynth->Tick();
}
bool ZSynthRunner::HasReplies() { return m_pChannel->TakeReplies(0); }
void ZSynthRunner::ReleaseReplyBlock() { m_pChannel->ReleaseReplyBlock(); }

}  // namespace vq
