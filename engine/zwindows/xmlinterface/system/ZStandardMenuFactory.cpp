#include "engine/zwindows/xmlinterface/system/ZStandardMenuFactory.h"

#include <cstring>

#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"
#include "engine/zwindows/xmlinterface/elements/ZAnimation.h"
#include "engine/zwindows/xmlinterface/elements/ZCheckBox.h"
#include "engine/zwindows/xmlinterface/elements/ZCloseWindow.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIEdit.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIVirtualKeyboard.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIList.h"
#include "engine/zwindows/xmlinterface/elements/ZGUITable.h"
#include "engine/zwindows/xmlinterface/elements/ZGUISlider.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIToggle.h"
#include "engine/zwindows/xmlinterface/elements/ZGraphic.h"
#include "engine/zwindows/xmlinterface/elements/ZOpenSubwindow.h"
#include "engine/zwindows/xmlinterface/elements/ZOpenWindow.h"
#include "engine/zwindows/xmlinterface/elements/ZOpenWindowTimer.h"
#include "engine/zwindows/xmlinterface/elements/ZQuitGame.h"
#include "engine/zwindows/xmlinterface/elements/ZTextBlock.h"
#include "engine/zwindows/xmlinterface/elements/ZTextBlockSpeech.h"
#include "engine/zwindows/xmlinterface/elements/ZToggleText.h"
#include "engine/zwindows/xmlinterface/elements/ZXMLFrame.h"
#include "engine/zwindows/xmlinterface/system/IWindowInterface.h"
#include "engine/zwindows/xmlinterface/system/ZComponentWindow.h"
#include "engine/zwindows/xmlinterface/system/ZStandardWindow.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

namespace {

template <class T>
IWindowInterface* NewWindow() {
  return new T();
}

template <class T>
IGUIElement* NewElement() {
  return new T();
}

template <class Base>
struct TypeEntry {
  const char* type;
  Base* (*create)();
};

// The engine's window and element types: {"Type", &NewWindow<Class>} and {"Type",
// &NewElement<Class>}. The {null, null} line only keeps a table that has no type yet valid.
const TypeEntry<IWindowInterface> kWindowTypes[] = {
    {"Standard", &NewWindow<ZStandardWindow>},
    {"Component", &NewWindow<ZComponentWindow>},
};
const TypeEntry<IGUIElement> kElementTypes[] = {
    {"CloseWindow", &NewElement<ZCloseWindow>},
    {"CloseAndDeleteTextMessage", &NewElement<ZCloseAndDeleteTextMessage>},
    {"CloseAndDeleteVoiceMessage", &NewElement<ZCloseAndDeleteVoiceMessage>},
    {"OpenWindow", &NewElement<ZOpenWindow>},
    {"OpenWindowTimer", &NewElement<ZOpenWindowTimer>},
    {"QuitGame", &NewElement<ZQuitGame>},
    {"OpenSubwindow", &NewElement<ZOpenSubwindow>},
    {"TextBlock", &NewElement<ZTextBlock>},
    {"TextBlockSpeech", &NewElement<ZTextBlockSpeech>},
    {"Graphic", &NewElement<ZGraphic>},
    {"Frame", &NewElement<ZXMLFrame>},
    {"GUIList", &NewElement<ZGUIList>},
    {"GUITable", &NewElement<ZGUITable>},
    {"Animation", &NewElement<ZAnimation>},
    {"ZGuiEdit", &NewElement<ZGUIEdit>},
    {"ZGUIVirtualKeyboard", &NewElement<ZGUIVirtualKeyboard>},
    {"ToggleText", &NewElement<ZToggleText>},
    {"ToggleTextSimple", &NewElement<ZToggleTextSimple>},
    {"Slider", &NewElement<ZGUISlider>},
    {"SliderText", &NewElement<ZGUISliderText>},
    {"GUIToggle", &NewElement<ZGUIToggle>},
    {"CheckBox", &NewElement<ZCheckBox>},
};

template <class Base, std::size_t N>
Base* CreateByType(const TypeEntry<Base> (&table)[N], const char* type) {
  if (!type) return nullptr;
  for (const TypeEntry<Base>& entry : table) {
    if (entry.type && XMLNameEquals(entry.type, type)) return entry.create();
  }
  return nullptr;
}

}  // namespace

IWindowInterface* ZStandardMenuFactory::CreateWindow(const char* type, ZMenuElements* /*registry*/) {
  return CreateByType(kWindowTypes, type);
}

IGUIElement* ZStandardMenuFactory::CreateElement(const char* type) { return CreateByType(kElementTypes, type); }

}  // namespace vq
