// The element scene with a menu system on a menu window, as a menu scene has it, and the graphic
// templates the text entry elements show: "Caret" and the on-screen keyboard's backgrounds,
// highlights and cursor. Elements come from menu text read through the registry's reader and
// its standard factory.
#pragma once

#include <string>

#include "engine/zwindows/windows/ZWINDOW.h"
#include "engine/zwindows/xmlinterface/system/ZGUIXMLReader2.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"
#include "tests/engine/zwindows/xmlinterface/elements/ElementTestScene.h"

namespace vq::test {

class TextEntryTestScene : public TimedElementScene {
 protected:
  TextEntryTestScene();
  ~TextEntryTestScene() override;

  // Reads the menu text and answers the element of that name as T (null when there is none or
  // it is of another class).
  template <class T>
  T* Load(const std::string& text, const char* name) {
    LoadMenuText(text);
    return dynamic_cast<T*>(registry.FindElement(name));
  }
  // One reader reads every text of a test, so later texts see the templates of earlier ones.
  void LoadMenuText(const std::string& text, const char* fileName = "EditTest.xml");
  // The (x, y) of a geom in its parent.
  static ZVec3 PositionOf(ZGEOM* geom);
  // Whether the geom is hidden.
  static bool IsHidden(ZGEOM* geom);

  ZGUIXMLReader2 reader;
  ZWINDOW* menu = nullptr;       // the menu window, the system's owner
  ZWINGROUP* page = nullptr;     // a group inside it where elements show themselves
  ZXMLGUISystem* system = nullptr;
  ZMenuElements* previousElements = nullptr;
};

}  // namespace vq::test
