// The character framework's answers to ZCharacterSoundHooks: the sound engine's sequences
// reach a character with hands (ZLNKWHANDS) through them, for its footsteps and its speech.
#pragma once

#include "engine/geomsbase/services/ZCharacterSoundHooks.h"

namespace vq {

class ZLNKWHANDSSoundHooks final : public ZCharacterSoundHooks {
 public:
  bool IsCharacter(ZGEOM* geom) override;
  void PlayFootstep(ZGEOM* character, std::int32_t foot) override;
  int GetSpeechVariationCount(ZGEOM* character) override;
  std::uint32_t Speak(ZGEOM* character, std::int32_t index) override;
};

// Installs the program's one ZLNKWHANDSSoundHooks unless hooks are installed already.
void InstallCharacterSoundHooks();
// Removes them when they are the installed ones (hooks installed by someone else stay).
void RemoveCharacterSoundHooks();

}  // namespace vq
