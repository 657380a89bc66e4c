// ZWQ3MenuLinks: what the menu system asks of the game. The world's pause is the scene
// database's pause flag, the sound's the sound module's pause; the interface sounds play from
// the game data's menu sound list (kMenuSoundList), reset before and after each start; the
// no-mouse switch is the system interface's. The game has no menu music and no level sound
// handles yet, so those requests find nothing to act on and are skipped, as a level that does
// not define the names would skip them. The input system has no cursor value: the last one set
// is kept for whoever reads it.
//
// A change of the world's or the sound's pause is said in the log, one line a change:
//   Menu: the world pauses / Menu: the world goes on
//   Menu: the sound pauses / Menu: the sound goes on
#pragma once

#include "engine/zwindows/xmlinterface/system/IMenuSystemLinks.h"

namespace vq {

class ZWQ3GameData;

class ZWQ3MenuLinks final : public IMenuSystemLinks {
 public:
  explicit ZWQ3MenuLinks(ZWQ3GameData& game) : m_Game(game) {}

  void SetWorldPaused(bool paused) override;
  void SetSoundPaused(bool paused) override;
  void SetMusicPaused(const char* name, bool paused, float fadeSeconds) override;
  void ReleaseLevelSound(const char* name) override;
  bool PlayInterfaceSound(int index) override;
  void SetCursorValue(float value) override { m_fCursorValue = value; }
  bool IsMouseSwitchOff() const override;

  float GetCursorValue() const { return m_fCursorValue; }

 private:
  ZWQ3GameData& m_Game;
  float m_fCursorValue = 0.0f;
};

}  // namespace vq
