// What the sound engine asks of the characters of the character framework (ZLNKWHANDS) when a
// sequence's segments reach one: its own footstep, the size of its speech trigger and a line
// of its speech. The framework installs one object with SetCharacterSoundHooks when it links
// its classes and removes it at shut-down; without one no geom is a character, and a sequence
// makes plain instances for every segment.
//
// Every operation takes the resolved geom and does the class test itself: a geom of another
// class (or null) gets the neutral answer written beside it.
#pragma once

#include <cstdint>

namespace vq {

class ZGEOM;

class ZCharacterSoundHooks {
 public:
  virtual ~ZCharacterSoundHooks() = default;

  // A character with hands; false for other geoms.
  virtual bool IsCharacter(ZGEOM* /*geom*/) { return false; }
  // The character plays its own footstep sound: foot 0 or 1 at that foot, any other value at
  // the character itself.
  virtual void PlayFootstep(ZGEOM* /*character*/, std::int32_t /*foot*/) {}
  // How many variations the character's speech trigger has; 0 for other geoms.
  virtual int GetSpeechVariationCount(ZGEOM* /*character*/) { return 0; }
  // The character speaks variation `index` (from 0) of its speech trigger, stopping what it
  // said before; the speech instance's handle, or 0.
  virtual std::uint32_t Speak(ZGEOM* /*character*/, std::int32_t /*index*/) { return 0; }
};

// Installs (null removes) the hooks; returns the previous ones.
ZCharacterSoundHooks* SetCharacterSoundHooks(ZCharacterSoundHooks* hooks);
// The installed hooks, or a shared object that knows no character.
ZCharacterSoundHooks& GetCharacterSoundHooks();

}  // namespace vq
