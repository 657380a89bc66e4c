/*
 * Keeps a copy of the last listener command and passes it to the library, with the position scaled
 * to metres and the directions unscaled.
 */
#include "engine/audio/synth/_wintel/dieselpower/ZSoundListenerDP.h"

#include <cstring>

#include "engine/audio/synth/_wintel/dieselpower/ZSynthDP.h"

namespace vq {

void ZSoundListenerDP::UpdateListener(const ZListenerCommand& command) {
  // Copied before the library is looked up, so the getters follow the command even when there is
  // no library or listener to place.
  std::memcpy(m_Rows, command.orientation, sizeof m_Rows);
  std::memcpy(m_Position, command.position, sizeof m_Position);
  dieselpower::Library* library = m_pSynth->GetLibrary();
  if (library == nullptr) return;
  dieselpower::Listener* listener = library->GetListener();
  if (listener == nullptr) {
    m_pSynth->DropLastError();
    return;
  }
  const std::uint8_t mask = m_pSynth->GetFlushMask();
  bool ok = listener->Position(m_Position[0] * ZSynthDP::kMetresPerUnit, m_Position[1] * ZSynthDP::kMetresPerUnit,
                               m_Position[2] * ZSynthDP::kMetresPerUnit);
  ok = listener->Orientation(m_Rows[0][0], m_Rows[0][1], m_Rows[0][2], m_Rows[1][0], m_Rows[1][1], m_Rows[1][2]) && ok;
  // The listener is flushed before the library, and both after the new pose is set.
  if (mask & ZSynthDP::kFlushListener) ok = listener->Flush() && ok;
  if (mask & ZSynthDP::kFlushLibraryOnListener) ok = library->Flush() && ok;
  if (!ok) m_pSynth->DropLastError();
}

}  // namespace vq
