/*
 * Builds the list of usable synthesiser back-ends and answers lookups on it. Probe tries each
 * enabled back-end on a throwaway synthesiser, and a success puts the back-end's shared descriptor
 * in the list through Register. The descriptor carries its own position, so GetIndex needs no
 * search beyond the one in Find.
 */
#include "engine/audio/soundengine/_wintel/ZSynthBackendList.h"

#include <memory>

#include "common/basic/ZLog.h"
#include "engine/audio/soundengine/_wintel/ZSoundWintelSettings.h"
#include "engine/audio/synth/_wintel/dieselpower/ZSynthDP.h"
#include "engine/audio/synth/_wintel/directsound/ZSynthDS.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

// Duplicates are found by address, not by name. The index is written once the descriptor is
// accepted, so a refused one keeps the index it had.
bool ZSynthBackendList::Register(ZSynthDeviceInfo* info) {
  if (info == nullptr || m_nCount >= kMaxBackends) return false;
  for (int i = 0; i < m_nCount; ++i)
    if (m_pList[i] == info) return false;
  info->index = m_nCount;
  m_pList[m_nCount++] = info;
  return true;
}

// Appends to what is there. Without a Clear before it, a second run keeps a back-end registered
// earlier even if its probe now fails.
void ZSynthBackendList::Probe(const ZSoundIniSettings& settings, const ZSynthDeviceOpeners& openers) {
  if (settings.enableDirectSound) {
    ZSynthDeviceInfo& info = ZSynthDS::DeviceInfo();
    // The descriptor outlives the engine's start, so the permission is written both ways;
    // otherwise a ban from an earlier start would stick.
    info.eaxAllowed = settings.eaxDisable ? 0 : 1;
    auto probe = std::make_unique<ZSynthDS>(openers.directSound);
    if (probe->Probe())
      Register(&info);
    else
      Log("Sound: the DirectSound back-end did not answer its probe; it is not offered");
  }
  if (settings.enableDieselPower) {
    auto probe = std::make_unique<ZSynthDP>(openers.dieselPower);
    if (probe->Probe()) {
      ZSynthDeviceInfo& info = ZSynthDP::DeviceInfo();
      info.hardwareOrFlush = settings.dpFlushMask;
      Register(&info);
    } else {
      Log("Sound: the DieselPower back-end did not answer its probe; it is not offered");
    }
  }
}

ZSynthDeviceInfo* ZSynthBackendList::Find(const char* name) const {
  if (m_nCount == 0) return nullptr;
  if (name != nullptr && name[0] != '\0')
    for (int i = 0; i < m_nCount; ++i)
      if (CompareNoCase(m_pList[i]->name, name) == 0) return m_pList[i];
  return m_pList[0];
}

ZSynthDeviceInfo* ZSynthBackendList::Get(int index) const {
  return index >= 0 && index < m_nCount ? m_pList[index] : nullptr;
}

int ZSynthBackendList::GetIndex(const char* name) const {
  const ZSynthDeviceInfo* info = Find(name);
  // An empty list gives 0, the same as the first back-end; GetCount tells the two apart.
  return info ? info->index : 0;
}

void ZSynthBackendList::List() const {
  if (m_nCount == 0) Log("Sound: no sound back-end is available");
  for (int i = 0; i < m_nCount; ++i) {
    const ZSynthDeviceInfo* info = Get(i);
    // The field hardwareOrFlush has two meanings, so its label in the log line depends on the
    // back-end's name.
    const bool dieselPower = CompareNoCase(info->name, "DieselPower") == 0;
    Log("Sound: back-end %d \"%s\" (%s): %d buffers, EAX %s, %s %u", info->index, info->name, info->displayName,
        info->maxBuffers, info->eaxSupported ? "yes" : "no", dieselPower ? "flush mask" : "hardware buffers",
        unsigned(info->hardwareOrFlush));
  }
}

}  // namespace vq
