/*
 * Keeps audio updaters on one shared call list and the event numbers of a controller type. An
 * updater copies the type's context when made and lists itself at once. Its destructor unlists it,
 * so that no call reaches a destroyed updater.
 */
#include "engine/audio/soundengine/IAudioControllerType.h"

#include "engine/audio/soundengine/ZStructEvent.h"

namespace vq {

ZStructEvent& AudioUpdaterCalls() {
  static ZStructEvent s_calls;
  return s_calls;
}

const void* IAudioControllerType::Reserved3() const {
  static const std::uint8_t s_record[32] = {};
  return s_record;
}

void IAudioControllerType::AddEvent(int event) {
  if (m_iEventCount >= kMaxEvents) return;
  for (int i = 0; i < m_iEventCount; ++i) {
    if (m_aiEvents[i] == event) return;
  }
  m_aiEvents[m_iEventCount++] = event;
}

IAudioControllerType::ZUpdater::ZUpdater(const IAudioControllerType& type, int typeNumber)
    : m_pDefinition(type.GetDefinition()),
      m_pRecord(type.GetControllerRecord()),
      m_pInstance(type.GetInstance()),
      m_iType(typeNumber) {
  SetActive(true);
}

IAudioControllerType::ZUpdater::~ZUpdater() { SetActive(false); }

void IAudioControllerType::ZUpdater::SetActive(bool active) {
  // Without this test a repeated activation would list the updater twice.
  if (active == m_bActive) return;
  m_bActive = active;
  if (active) {
    AudioUpdaterCalls().Add(this, &ZUpdater::UpdateCall, false);
  } else {
    AudioUpdaterCalls().RemoveTarget(this);
  }
}

}  // namespace vq
