// The audio options the options menu adjusts: the mix groups (kind-23 records) of the loaded
// sound definitions whose byte +70 is non-zero, in the order of the kind's table. The menu finds
// them by name and sets their values. Built from the engine's definitions when one exists;
// empty otherwise.
#pragma once

#include <cstdint>
#include <vector>

namespace vq {

class ZSoundDefinitions;

class IAudioUserOptions {
 public:
  explicit IAudioUserOptions(const ZSoundDefinitions* definitions);
  virtual ~IAudioUserOptions();
  IAudioUserOptions(const IAudioUserOptions&) = delete;
  IAudioUserOptions& operator=(const IAudioUserOptions&) = delete;

  int Count() const { return int(m_groups.size()); }
  std::uint8_t* Group(int i) const { return i >= 0 && i < Count() ? m_groups[i] : nullptr; }
  const char* Text() const { return m_text; }

 private:
  std::vector<std::uint8_t*> m_groups;  // borrowed group records inside the block
  char m_text[1] = {0};
};

}  // namespace vq
