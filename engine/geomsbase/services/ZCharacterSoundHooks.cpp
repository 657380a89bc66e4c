/*
 * Gives the sound engine its way to the characters through one replaceable pointer, with a shared
 * neutral object while none is set.
 */
#include "engine/geomsbase/services/ZCharacterSoundHooks.h"

namespace vq {

namespace charactersoundhooks {
ZCharacterSoundHooks s_NoCharacterSoundHooks;
ZCharacterSoundHooks* s_pCharacterSoundHooks = nullptr;
}  // namespace charactersoundhooks

// Nothing is deleted here, so the caller still owns both objects.
ZCharacterSoundHooks* SetCharacterSoundHooks(ZCharacterSoundHooks* hooks) {
  ZCharacterSoundHooks* previous = charactersoundhooks::s_pCharacterSoundHooks;
  charactersoundhooks::s_pCharacterSoundHooks = hooks;
  return previous;
}

ZCharacterSoundHooks& GetCharacterSoundHooks() {
  return charactersoundhooks::s_pCharacterSoundHooks ? *charactersoundhooks::s_pCharacterSoundHooks
                                                     : charactersoundhooks::s_NoCharacterSoundHooks;
}

}  // namespace vq
