/*
 * Layers the sound settings over the base configuration: defaults first, then any values the host
 * supplies.
 */
#include "engine/system/_wintel/CConfigurationWintel.h"

#include <cstdlib>

namespace vq {

CConfigurationWintel::CConfigurationWintel(ZConfigurationHost& host) : CConfiguration(host) {
  m_lineTerminator = "\r\n";
}

void CConfigurationWintel::ReadSettings() {
  CConfiguration::ReadSettings();
  m_iNumSoundBuffers = 16;
  m_bUseEAX = true;
  const char* text = nullptr;
  // Text that is not a number reads as 0 through atoi, which turns EAX off.
  if (m_host.GetVariable("UseEAX", &text) && text) m_bUseEAX = std::atoi(text) != 0;
  if (m_host.GetVariable("NumSoundBuffers", &text) && text) m_iNumSoundBuffers = std::atoi(text);
}

bool CConfigurationWintel::SaveAll() {
  // Each result is stored first, because chaining the calls with && would skip later steps after a
  // failure.
  const bool settingsFile = WriteDefaultSettingsFile();
  const bool ini = SaveToIni();
  const bool video = m_host.WriteVideoOptions();
  return settingsFile && ini && video;
}

void CConfigurationWintel::SetNumSoundBuffers(std::int32_t count) {
  if (count == m_iNumSoundBuffers) return;
  m_iNumSoundBuffers = count;
  SetInt("NumSoundBuffers", count);
}

}  // namespace vq
