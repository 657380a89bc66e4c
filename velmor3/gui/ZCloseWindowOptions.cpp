/*
 * Writes the user settings when the button is activated and hands each action on to the base
 * class. ReadAttributes fills the two flags HandleAction tests; they are independent, so one press
 * can act on both.
 */
#include "velmor3/gui/ZCloseWindowOptions.h"

#include "common/basic/ZLog.h"
#include "engine/system/config/CConfiguration.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

void ZCloseWindowOptions::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZCloseWindow::ReadAttributes(attributes, registry);
  ReadXMLAttrBool(m_bSaveOptions, attributes, "SaveOptions");
  ReadXMLAttrBool(m_bSaveToMainIni, attributes, "SaveToMainIni");
}

void ZCloseWindowOptions::HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) {
  if (action == m_nActivateButton) {
    if (m_bSaveToMainIni) {
      CConfiguration* settings = g_pSys ? g_pSys->GetConfiguration() : nullptr;
      if (!settings) {
        Log("Options: \"%s\": no user settings to write", GetName());
      } else if (settings->SaveAll()) {
        // g_pSys needs no test of its own here: settings is non-null only when g_pSys was.
        Log("Options: \"%s\" wrote the user settings to %s", GetName(), g_pSys->GetIniFileName());
      } else {
        Log("Options: \"%s\" could not write all the user settings to %s", GetName(), g_pSys->GetIniFileName());
      }
    }
    if (m_bSaveOptions) Log("Options: \"%s\": no save store to write the settings file; not written", GetName());
  }
  // Runs last, so the settings are written before the base class acts on the press.
  ZCloseWindow::HandleAction(action, subIndex, system);
}

}  // namespace vq
