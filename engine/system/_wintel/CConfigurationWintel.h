// The user settings of the host build: CRLF line terminator, the sound buffer count and
// EAX switch, and SaveAll (settings file skeleton, ini settings, video options).
#pragma once

#include "engine/system/config/CConfiguration.h"

namespace vq {

class CConfigurationWintel final : public CConfiguration {
 public:
  explicit CConfigurationWintel(ZConfigurationHost& host);

  void ReadSettings() override;
  // All three steps run; true only when each succeeded.
  bool SaveAll() override;

  void SetNumSoundBuffers(std::int32_t count);
  std::int32_t GetNumSoundBuffers() const { return m_iNumSoundBuffers; }
  bool GetUseEAX() { return GetInt("UseEAX", 1) != 0; }
  bool IsEAXEnabled() const { return m_bUseEAX; }

 private:
  std::int32_t m_iNumSoundBuffers = 16;
  bool m_bUseEAX = true;
};

}  // namespace vq
