// A menu scene for the element tests: the window classes linked, a sprite-prim module, the view
// builder's template pools and fonts, a registry with the colour sets "Default" and "Blue" and
// the button graphic "Round" (40 x 24), and a window group the elements show themselves in.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/objects/ZWINOBJSPRITEHOLDER.h"
#include "engine/zwindows/text/ZLINEOBJ.h"
#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"
#include "engine/zwindows/xmlinterface/system/ZMenuViewBuilder.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/zwindows/SpritePrimModule.h"

namespace vq::test {

class ElementTestScene : public SceneTest {
 protected:
  static constexpr int kPoolLines = 24;
  static constexpr int kPoolButtons = 6;

  ElementTestScene();
  ~ElementTestScene() override;

  // A window group under the scene's window manager, as the window a menu shows its elements
  // in.
  ZWINGROUP* MakeWindowGroup(const char* name = "window");
  // A window object of the class, named, under `parent`.
  template <class T>
  T* MakeObject(ZWINGROUP* parent, const char* name) {
    return static_cast<T*>(parent->CreateChildGeom(name, T::kClassConstant, 0));
  }
  // An element of the registry's type, read from the null-terminated name, value list.
  template <class T>
  T* MakeElement(const char* type, std::vector<const char*> attributes) {
    IGUIElement* element = registry.CreateElement(type);
    EXPECT_NE(element, nullptr) << type;
    if (!element) return nullptr;
    attributes.push_back(nullptr);
    element->ReadAttributes(attributes.data(), &registry);
    return dynamic_cast<T*>(element);
  }
  // The texts of the button's text lines, in child order.
  static std::vector<std::string> LineTexts(ZWINGROUP* group);
  // The button's visible text lines' state masks, in child order.
  static std::vector<int> ShownLineTypes(ZWINGROUP* group);

  SpritePrimModule module;
  ZGROUP* root = nullptr;
  ZGROUP* templates = nullptr;
  ZGROUP* fonts = nullptr;
  ZWINDOWS* windows = nullptr;  // made with the first window group
  ZMenuElements registry;
  ZMenuViewBuilder builder;
  bool templatesFound = false;  // the builder took the pools and fonts
};

}  // namespace vq::test
