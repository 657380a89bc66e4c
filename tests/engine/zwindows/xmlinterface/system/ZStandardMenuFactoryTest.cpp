/*
 * Checks by name what the standard menu factory builds, on its element side and on its window
 * side. A table pairs each element name with the class it must yield, and every one of those names
 * is also put to the window side, which must answer null. The two window names follow, then near
 * misses for both sides, and last a null name. Whatever is made belongs to the caller, so the
 * objects are held in smart pointers of their interface type.
 */
#include "engine/zwindows/xmlinterface/system/ZStandardMenuFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeindex>
#include <typeinfo>

#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"
#include "engine/zwindows/xmlinterface/elements/ZAnimation.h"
#include "engine/zwindows/xmlinterface/elements/ZCheckBox.h"
#include "engine/zwindows/xmlinterface/elements/ZCloseWindow.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIEdit.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIList.h"
#include "engine/zwindows/xmlinterface/elements/ZGUISlider.h"
#include "engine/zwindows/xmlinterface/elements/ZGUITable.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIToggle.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIVirtualKeyboard.h"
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

namespace vq {
namespace {

// Each name makes an object of exactly its class, and a name that differs in any way makes
// nothing: the look-up is by the whole name, case and all.
TEST(ZStandardMenuFactoryTest, EachTypeNameMakesItsOwnClassAndNoOtherNameMakesAnything) {
  // A std::type_info cannot be copied, so the expected class is kept as a std::type_index, which
  // can be stored in a table and compared by value.
  struct Case {
    const char* type;
    std::type_index made;
  };
  // The names do not follow the class names by one rule: "Slider" makes ZGUISlider, while
  // "ZGuiEdit" makes ZGUIEdit and must keep its mixed case.
  const Case elements[] = {
      {"CloseWindow", typeid(ZCloseWindow)},
      {"CloseAndDeleteTextMessage", typeid(ZCloseAndDeleteTextMessage)},
      {"CloseAndDeleteVoiceMessage", typeid(ZCloseAndDeleteVoiceMessage)},
      {"OpenWindow", typeid(ZOpenWindow)},
      {"OpenWindowTimer", typeid(ZOpenWindowTimer)},
      {"QuitGame", typeid(ZQuitGame)},
      {"OpenSubwindow", typeid(ZOpenSubwindow)},
      {"TextBlock", typeid(ZTextBlock)},
      {"TextBlockSpeech", typeid(ZTextBlockSpeech)},
      {"Graphic", typeid(ZGraphic)},
      {"Frame", typeid(ZXMLFrame)},
      {"GUIList", typeid(ZGUIList)},
      {"GUITable", typeid(ZGUITable)},
      {"Animation", typeid(ZAnimation)},
      {"ZGuiEdit", typeid(ZGUIEdit)},
      {"ZGUIVirtualKeyboard", typeid(ZGUIVirtualKeyboard)},
      {"ToggleText", typeid(ZToggleText)},
      {"ToggleTextSimple", typeid(ZToggleTextSimple)},
      {"Slider", typeid(ZGUISlider)},
      {"SliderText", typeid(ZGUISliderText)},
      {"GUIToggle", typeid(ZGUIToggle)},
      {"CheckBox", typeid(ZCheckBox)},
  };
  ZStandardMenuFactory factory;
  for (const Case& c : elements) {
    std::unique_ptr<IGUIElement> element(factory.CreateElement(c.type));
    // This has to stop the test on null, since typeid of a dereferenced null pointer throws
    // std::bad_typeid.
    ASSERT_NE(element, nullptr) << c.type;
    // typeid looks at the object's real class, so a base or derived class in place of the expected
    // one fails here, where a dynamic_cast could let it pass.
    EXPECT_EQ(std::type_index(typeid(*element)), c.made) << c.type;
    EXPECT_EQ(factory.CreateWindow(c.type, nullptr), nullptr) << c.type;
  }
  std::unique_ptr<IWindowInterface> standard(factory.CreateWindow("Standard", nullptr));
  std::unique_ptr<IWindowInterface> component(factory.CreateWindow("Component", nullptr));
  ASSERT_NE(standard, nullptr);
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(std::type_index(typeid(*standard)), std::type_index(typeid(ZStandardWindow)));
  EXPECT_EQ(std::type_index(typeid(*component)), std::type_index(typeid(ZComponentWindow)));

  // "TextBlockS" is longer than "TextBlock" and a prefix of "TextBlockSpeech", so it catches a
  // prefix match in either direction. "Standard" is a valid name, but for windows.
  for (const char* other : {"", "textblock", "TextBloc", "TextBlockS", "TextBlock ", " TextBlock", "Standard", "Checkbox",
                            "ZGUIEdit", "Sliders"}) {
    EXPECT_EQ(factory.CreateElement(other), nullptr) << '"' << other << '"';
  }
  for (const char* other : {"", "standard", "Standar", "StandardX", "Component ", "TextBlock"}) {
    EXPECT_EQ(factory.CreateWindow(other, nullptr), nullptr) << '"' << other << '"';
  }
  EXPECT_EQ(factory.CreateElement(nullptr), nullptr);
  EXPECT_EQ(factory.CreateWindow(nullptr, nullptr), nullptr);
}

}  // namespace
}  // namespace vq
