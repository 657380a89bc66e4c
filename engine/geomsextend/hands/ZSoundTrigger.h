// ZSoundTrigger: a character's list of sounds addressed by index (its speech lines). A sound
// is the sound engine's sound id; 0 is none. Until sound data reaches characters the list is
// filled by code (derived classes, tests); an index outside the list answers 0.
#pragma once

#include <cstdint>
#include <vector>

namespace vq {

// A sound instance of the sound engine (ZGeomSoundEngine); 0 = none.
using ZSoundInstanceHandle = std::uint32_t;

class ZSoundTrigger {
 public:
  std::int32_t GetSound(std::int32_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < m_Sounds.size() ? m_Sounds[index] : 0;
  }
  std::int32_t GetCount() const { return static_cast<std::int32_t>(m_Sounds.size()); }
  void SetSounds(std::vector<std::int32_t> sounds) { m_Sounds = std::move(sounds); }

 private:
  std::vector<std::int32_t> m_Sounds;
};

}  // namespace vq
