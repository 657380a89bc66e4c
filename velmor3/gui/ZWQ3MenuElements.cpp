/*
 * Loads the menu files, creates the options store on demand and logs changes in what the menus
 * show. NoteTopWindow compares the current window and focus names with the two stored ones, which
 * a scene load resets.
 */
#include "velmor3/gui/ZWQ3MenuElements.h"

#include "common/basic/ZLog.h"
#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"
#include "engine/zwindows/xmlinterface/system/IWindowInterface.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"
#include "velmor3/gui/ZWQ3Options.h"

namespace vq {

// The closing null ends the list, since LoadMenuFiles is given no count.
const char* const ZWQ3MenuElements::kSceneMenuFiles[] = {"MenuCommon.xml", "MenuFrontend.xml", "MenuIngame.xml",
                                                         nullptr};

// The registry receives the address of a member, so the factory must not be replaced while this
// object lives.
ZWQ3MenuElements::ZWQ3MenuElements() { AddFactory(&m_Factory); }

ZWQ3MenuElements::~ZWQ3MenuElements() {
  // The elements borrow the store: they go first.
  Clear();
}

IOptionsInterface* ZWQ3MenuElements::GetOptions() {
  if (!m_pOptions) {
    m_pOptions = std::make_unique<ZWQ3Options>();
    // The ini is read before the loop, so the log line shows the loaded values.
    m_pOptions->ReadMainIni();
    std::string values;
    for (int i = 0; i < ZDefaultOptions::kOptionCount; ++i) {
      values += std::string(i ? ", " : "") + ZDefaultOptions::GetKeyName(i) + " " +
                std::to_string(m_pOptions->GetIndexedValue(i, 0));
    }
    Log("Options: the user settings give %s", values.c_str());
  }
  return m_pOptions.get();
}

void ZWQ3MenuElements::LoadMenuFilesForScene(const char* scene) {
  Clear();
  // Forgetting both names lets a window or element of the same name be announced again after the
  // load.
  m_Shown.clear();
  m_Focused.clear();
  if (!LoadMenuFiles(kSceneMenuFiles)) {
    Log("Menu: the menus of scene \"%s\" did not all load", scene ? scene : "");
    return;
  }
  Log("Menu: the scene's menus hold %d objects", int(GetCount()));
}

void ZWQ3MenuElements::OnWindowClosed(const char* name) { Log("Menu: \"%s\" closed", name ? name : ""); }

void ZWQ3MenuElements::NoteTopWindow() {
  ZXMLGUISystem* system = GetGUISystem();
  IWindowInterface* top = system ? system->GetTopWindow() : nullptr;
  const std::string shown = top ? top->GetName() : "";
  if (shown != m_Shown) {
    if (shown.empty()) {
      Log("Menu: back in the game");
    } else {
      Log("Menu: shows \"%s\"", shown.c_str());
    }
    m_Shown = shown;
  }
  // A non-null top implies a non-null system, so this call needs no further test.
  IGUIElement* element = top ? system->GetFocusedElement() : nullptr;
  const std::string focused = element ? element->GetName() : "";
  if (focused != m_Focused && !focused.empty()) Log("Menu: focus on \"%s\"", focused.c_str());
  // Lost focus is stored without a log line, so focus coming back to the same element is logged
  // again.
  m_Focused = focused;
}

}  // namespace vq
