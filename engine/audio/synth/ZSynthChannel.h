// ZSynthChannel: what the sound engine and the synthesiser share, and the handshake that passes
// it between their threads without a lock. It holds the 65,536-byte command area, the reply
// area (the 8,192-byte reply block followed by the eight 4,096-byte stream pages) and three
// events:
//   command     manual reset, created set: set = the synthesiser is idle and the command area
//               belongs to the engine; reset = a batch waits and the area belongs to the synth;
//   reply-free  auto reset, created set: the engine has read the replies; the synthesiser
//               takes it before it writes the reply block;
//   reply-ready auto reset, created reset: replies are waiting; the engine takes it before
//               it reads them and hands the block back with ReleaseReplyBlock.
// Every wait of the engine side has a time limit, so a synthesiser thread that has ended or
// hangs makes the caller's wait fail instead of blocking the game.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/audio/synth/ZSynthCommands.h"

namespace vq {
namespace os {
class OsEvent;
}

class ZSynthChannel {
 public:
  ZSynthChannel();
  ~ZSynthChannel();
  ZSynthChannel(const ZSynthChannel&) = delete;
  ZSynthChannel& operator=(const ZSynthChannel&) = delete;

  std::uint8_t* GetCommandArea() { return m_pCommandArea.get(); }
  std::uint8_t* GetReplyArea() { return m_pReplyArea.get(); }

  // Engine side. WaitSynthIdle: true once the command area is the engine's (within the time
  // limit in milliseconds). MarkCommandsPending hands a written batch over.
  bool WaitSynthIdle(int timeoutMs);
  void MarkCommandsPending();
  // True when replies are waiting (within the limit; 0 looks once); takes them.
  bool TakeReplies(int timeoutMs = 0);
  // Empties the reply block and hands it back to the synthesiser.
  void ReleaseReplyBlock();

  // Synthesiser side.
  bool HasPendingCommands();
  void SignalCommandsDone();
  bool TakeReplyBlock();
  void SignalRepliesReady();

 private:
  std::unique_ptr<std::uint8_t[]> m_pCommandArea;
  std::unique_ptr<std::uint8_t[]> m_pReplyArea;
  std::unique_ptr<os::OsEvent> m_pCommand;
  std::unique_ptr<os::OsEvent> m_pReplyFree;
  std::unique_ptr<os::OsEvent> m_pReplyReady;
};

}  // namespace vq
