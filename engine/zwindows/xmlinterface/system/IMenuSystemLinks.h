// What the menu system asks of the game and the sound engine around it: the world's pause
// flag, pausing the sound engine, the menu music's paused instances, the active interface sound
// list, the input system's cursor value and its no-mouse switch. The game installs its answer
// at start-up; until it does, the engine's own links pause the scene database's world and the
// sound engine module and leave the music, the interface sounds and the cursor alone.
#pragma once

namespace vq {

class IMenuSystemLinks {
 public:
  // The world's pause flag: set, the world stands still (the menu goes on updating).
  virtual void SetWorldPaused(bool paused) = 0;
  // The sound engine's pause operation: paused (1, 1) or resumed (0, 1).
  virtual void SetSoundPaused(bool paused) = 0;
  // The level-defined music or ambience of that name ("TitleMusic", "CreditsMusic", ...) gets
  // or loses its instance's pause flag (0x40). Resuming with fadeSeconds above 0 also enables
  // the sound and fades it in to full volume over that time unless its instance refuses fades
  // (flag 0x100000). A name the level does not define is skipped.
  virtual void SetMusicPaused(const char* name, bool paused, float fadeSeconds) = 0;
  // Releases and frees the sound instance whose handle the level variable of that name holds.
  virtual void ReleaseLevelSound(const char* name) = 0;
  // Starts sound `index` of the active interface sound list with its pause flag cleared (the
  // list reset before and after); false when no list is active.
  virtual bool PlayInterfaceSound(int index) = 0;
  // The input system's cursor value.
  virtual void SetCursorValue(float value) = 0;
  // The system interface's no-mouse switch: set, the menus never show a pointer.
  virtual bool IsMouseSwitchOff() const = 0;

 protected:
  ~IMenuSystemLinks() = default;
};

// Installs (or with null removes) the game's links; returns the previous ones.
IMenuSystemLinks* SetMenuSystemLinks(IMenuSystemLinks* links);
// The game's links, else the engine's own (never null).
IMenuSystemLinks* FindMenuSystemLinks();

}  // namespace vq
