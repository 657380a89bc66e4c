/*
 * Creates the shared areas and their events, and carries out the handshake steps as waits, sets
 * and resets on them.
 */
#include "engine/audio/synth/ZSynthChannel.h"

#include "platform/os/OsThread.h"

namespace vq {

using namespace synthrec;

ZSynthChannel::ZSynthChannel()
    : m_pCommandArea(new std::uint8_t[kCommandAreaSize]()),
      m_pReplyArea(new std::uint8_t[kReplyAreaSize]()),
      m_pCommand(std::make_unique<os::OsEvent>(true, true)),
      m_pReplyFree(std::make_unique<os::OsEvent>(false, true)),
      m_pReplyReady(std::make_unique<os::OsEvent>(false, false)) {
  // Both areas start as empty batches, so a reader that comes first meets an end record.
  ZSynthRecordWriter(m_pCommandArea.get(), kCommandAreaSize).End();
  ZSynthRecordWriter(m_pReplyArea.get(), kReplyBlockSize).End();
}

ZSynthChannel::~ZSynthChannel() = default;

bool ZSynthChannel::WaitSynthIdle(int timeoutMs) { return m_pCommand->Wait(timeoutMs < 0 ? 0 : timeoutMs); }
void ZSynthChannel::MarkCommandsPending() { m_pCommand->Reset(); }
bool ZSynthChannel::TakeReplies(int timeoutMs) { return m_pReplyReady->Wait(timeoutMs < 0 ? 0 : timeoutMs); }

// The end record must be written before the event is set, since the synthesiser may write the
// block from then on.
void ZSynthChannel::ReleaseReplyBlock() {
  ZSynthRecordWriter(m_pReplyArea.get(), kReplyBlockSize).End();
  m_pReplyFree->Set();
}

// The event is manual reset, so this poll leaves it unchanged.
bool ZSynthChannel::HasPendingCommands() { return !m_pCommand->Wait(0); }
void ZSynthChannel::SignalCommandsDone() { m_pCommand->Set(); }
bool ZSynthChannel::TakeReplyBlock() { return m_pReplyFree->Wait(0); }
void ZSynthChannel::SignalRepliesReady() { m_pReplyReady->Set(); }

}  // namespace vq
