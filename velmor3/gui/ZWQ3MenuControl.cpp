/*
 * Opens the pause menu on the frame Escape goes down; holding the key gives no second press,
 * because the last key state is kept.
 */
#include "velmor3/gui/ZWQ3MenuControl.h"

#include "common/basic/ZLog.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"
#include "velmor3/gui/ZWQ3MenuElements.h"

namespace vq {

void ZWQ3MenuControl::OnFrame(ZWQ3MenuElements& menus) {
  ZXMLGUISystem* system = menus.GetGUISystem();
  const bool escapeDown = m_Escape.IsActive();
  const bool pressed = escapeDown && !m_bEscapeWasDown;
  m_bEscapeWasDown = escapeDown;
  if (system && pressed && !m_bMenuWasOpen && system->GetWindowCount() == 0) {
    Log("Menu: Escape opens \"%s\"", kPauseMenu);
    system->OpenMenu(kPauseMenu, true);
  }
  menus.NoteTopWindow();
  // Taken after OpenMenu, so a window opened this frame already counts.
  m_bMenuWasOpen = system && system->GetWindowCount() > 0;
}

}  // namespace vq
