/*
 * Passes a button's activation to the top window as a request for the sub-window named by
 * GetLinkName, and shows on the button whether that sub-window is open. The two halves meet only
 * through the window: HandleAction sends the request, and Tick is told the result.
 */
#include "engine/zwindows/xmlinterface/elements/ZOpenSubwindow.h"

#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/xmlinterface/system/IWindowInterface.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"

namespace vq {

void ZOpenSubwindow::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZNavigator::ReadAttributes(attributes, registry);
  ReadXMLAttrFixedString(m_Window, attributes, "Window");
  ReadXMLAttrBool(m_bResetStack, attributes, "ResetStack");
}

void ZOpenSubwindow::HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) {
  ZNavigator::HandleAction(action, subIndex, system);
  if (action != m_nActivateButton) return;
  if (!system) system = GetElementSystem();
  if (IWindowInterface* top = system ? system->GetTopWindow() : nullptr) {
    top->OpenSubwindow(GetLinkName(), this, true, m_bResetStack);
  }
}

void ZOpenSubwindow::Tick(bool shown) {
  if (!m_pButtonView) return;
  if (shown) {
    m_pButtonView->SetState(kControlPressed);
  } else if (m_pButtonView->GetState() == kControlPressed) {
    m_pButtonView->SetState(kControlNormal);
  }
}

}  // namespace vq
