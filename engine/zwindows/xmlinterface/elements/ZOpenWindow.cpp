/*
 * Turns the activate action into one call on the menu system. HandleAction filters the action and
 * Activate picks between opening and rolling back, so a derived class can change what happens by
 * overriding Activate alone.
 */
#include "engine/zwindows/xmlinterface/elements/ZOpenWindow.h"

#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"

namespace vq {

void ZOpenWindow::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZNavigator::ReadAttributes(attributes, registry);
  ReadXMLAttrBool(m_bPushOnStack, attributes, "PushOnStack");
  ReadXMLAttrBool(m_bResetStack, attributes, "ResetStack");
  ReadXMLAttrBool(m_bRollBack, attributes, "RollBack");
  ReadXMLAttrBool(m_bKeepRollbackWindow, attributes, "KeepRollbackWindow");
  ReadXMLAttrString(m_Window, attributes, "Window");
  ReadXMLAttrString(m_PushWindow, attributes, "PushWindow");
}

void ZOpenWindow::HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) {
  ZNavigator::HandleAction(action, subIndex, system);
  if (action == m_nActivateButton) Activate(system);
}

void ZOpenWindow::Activate(ZXMLGUISystem* system) {
  if (!system) system = GetElementSystem();
  if (!system) return;
  if (m_bRollBack) {
    // Without a PushWindow the system gets null and false, so KeepRollbackWindow counts only
    // together with PushWindow. PushOnStack and ResetStack play no part in a roll back.
    const bool push = !m_PushWindow.empty();
    system->RollBackToWindow(m_Window.c_str(), push ? m_PushWindow.c_str() : nullptr, push && m_bKeepRollbackWindow);
  } else {
    system->OpenWindow(m_Window.c_str(), m_bPushOnStack, m_bResetStack);
  }
}

}  // namespace vq
