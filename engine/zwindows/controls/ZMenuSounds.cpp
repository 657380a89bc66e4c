/*
 * Forwards menu sound requests to one borrowed, replaceable player; whoever installs it must
 * remove it before the player goes away.
 */
#include "engine/zwindows/controls/ZMenuSounds.h"

namespace vq {

namespace {
IMenuSounds* g_pMenuSounds = nullptr;
}  // namespace

IMenuSounds* SetMenuSounds(IMenuSounds* sounds) {
  IMenuSounds* previous = g_pMenuSounds;
  g_pMenuSounds = sounds;
  return previous;
}

IMenuSounds* FindMenuSounds() { return g_pMenuSounds; }

void PlayMenuSound(int variation) {
  if (g_pMenuSounds) g_pMenuSounds->PlayMenuSound(variation);
}

}  // namespace vq
