/*
 * Forwards sound requests to the character behind a geom; a geom of another kind gives false, 0 or
 * no sound. One static object without data of its own serves all characters, and the two free
 * functions swap it in and out of the shared hook pointer.
 */
#include "engine/geomsextend/hands/ZLNKWHANDSSoundHooks.h"

#include "engine/geomsextend/hands/ZLNKWHANDS.h"

namespace vq {

namespace handssoundhooks {

ZLNKWHANDS* AsHands(ZGEOM* geom) {
  return geom && geom->IsKindOf<ZLNKWHANDS>() ? static_cast<ZLNKWHANDS*>(geom) : nullptr;
}

ZLNKWHANDSSoundHooks s_Hooks;

}  // namespace handssoundhooks

void InstallCharacterSoundHooks() {
  // The setter returns what was installed, so ours goes in first and foreign hooks are put back. A
  // second call leaves ours in place.
  ZCharacterSoundHooks* previous = SetCharacterSoundHooks(&handssoundhooks::s_Hooks);
  if (previous && previous != &handssoundhooks::s_Hooks) SetCharacterSoundHooks(previous);
}

void RemoveCharacterSoundHooks() {
  ZCharacterSoundHooks* previous = SetCharacterSoundHooks(nullptr);
  if (previous != &handssoundhooks::s_Hooks) SetCharacterSoundHooks(previous);
}

bool ZLNKWHANDSSoundHooks::IsCharacter(ZGEOM* geom) { return handssoundhooks::AsHands(geom) != nullptr; }

void ZLNKWHANDSSoundHooks::PlayFootstep(ZGEOM* character, std::int32_t foot) {
  if (ZLNKWHANDS* hands = handssoundhooks::AsHands(character)) hands->PlayFootstepSound(foot);
}

int ZLNKWHANDSSoundHooks::GetSpeechVariationCount(ZGEOM* character) {
  ZLNKWHANDS* hands = handssoundhooks::AsHands(character);
  return hands ? hands->GetSpeechTrigger().GetCount() : 0;
}

std::uint32_t ZLNKWHANDSSoundHooks::Speak(ZGEOM* character, std::int32_t index) {
  ZLNKWHANDS* hands = handssoundhooks::AsHands(character);
  return hands ? hands->PlaySpeechByIndex(index, 0, 0) : 0;
}

}  // namespace vq
