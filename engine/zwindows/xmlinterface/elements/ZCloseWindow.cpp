/*
 * Closes menu windows on the activate action, after the navigator's own handling, through the
 * system passed in or else the one of the element's registry.
 */
#include "engine/zwindows/xmlinterface/elements/ZCloseWindow.h"

#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"

namespace vq {

void ZCloseWindow::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZNavigator::ReadAttributes(attributes, registry);
  ReadXMLAttrBool(m_bCloseAll, attributes, "CloseAll");
  ReadXMLAttrBool(m_bCancel, attributes, "Cancel");
}

void ZCloseWindow::HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) {
  ZNavigator::HandleAction(action, subIndex, system);
  if (action != m_nActivateButton) return;
  if (!system) system = GetElementSystem();
  if (!system) return;
  // Has to come before the close, since it works on the window that is on top at that moment.
  if (m_bCancel) system->UpdateTopWindow();
  system->CloseWindow(m_bCloseAll);
}

}  // namespace vq
