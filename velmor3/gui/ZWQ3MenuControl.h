// ZWQ3MenuControl: the least of the game interface's menu control. Once a frame (also while the
// world is paused) it opens the pause menu "InGameMenu" when Escape is pressed in the game, and
// has the registry say what the menu system shows. Escape is the window system's cancel action
// (ZW_CANCEL): the press that closes the pause menu must not open it again, so a press opens
// the menu only when no menu window was open at the end of the frame before.
#pragma once

#include "engine/system/input/ZActionHandle.h"

namespace vq {

class ZWQ3MenuElements;

class ZWQ3MenuControl {
 public:
  static constexpr const char* kPauseMenu = "InGameMenu";

  void OnFrame(ZWQ3MenuElements& menus);

 private:
  ZActionHandle m_Escape{"ZW_CANCEL"};
  bool m_bEscapeWasDown = false;
  bool m_bMenuWasOpen = false;
};

}  // namespace vq
