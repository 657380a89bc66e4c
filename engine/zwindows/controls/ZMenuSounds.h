// How controls play the menu's sounds: the game keeps the sound list (its game data's menu
// list) and installs itself here; the window system only names the variation (4 when the focus
// moves by arrow keys, 5 when a button is activated). Without an installed player nothing plays.
#pragma once

namespace vq {

class IMenuSounds {
 public:
  // Starts variation `variation` of the menu sound list; nothing when there is none.
  virtual void PlayMenuSound(int variation) = 0;

 protected:
  ~IMenuSounds() = default;
};

// Installs (or with null removes) the player; returns the previous one.
IMenuSounds* SetMenuSounds(IMenuSounds* sounds);
IMenuSounds* FindMenuSounds();
// Plays through the installed player, when there is one.
void PlayMenuSound(int variation);

}  // namespace vq
