// A menu scene for the element tests: the window classes linked, a sprite-prim module, the view
// builder's template pools and fonts, a registry with the colour sets "Default" and "Blue" and
// the button graphic "Round" (40 x 24), and a window group the elements show themselves in.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/objects/ZWINOBJSPRITEHOLDER.h"
#include "engine/zwindows/text/ZLINEOBJ.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"
#include "engine/zwindows/xmlinterface/elements/ZOpenWindowTimer.h"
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

// The element scene with a system interface of its own whose frame time the test sets, for
// elements that count time or read global variables.
class TimedElementScene : public ElementTestScene {
 protected:
  TimedElementScene() : sys(nullptr) {}
  // The variables outlive the system interface.
  ~TimedElementScene() override { sys.DeleteVariable(ZOpenWindowTimer::kDisableVariable); }

  // Every frame from now on advances the frame time by `seconds` (a multiple of 1/1024).
  void SetFrameSeconds(float seconds) {
    sys.Timer().m_lPrevFrameTime = 0;
    sys.Timer().m_lFrameTime = std::int32_t(seconds * 1024.0f);
    ASSERT_EQ(sys.FrameSeconds(), seconds);
  }
  static void Read(ZGUIBase* object, std::vector<const char*> attributes, ZMenuElements* registry) {
    attributes.push_back(nullptr);
    object->ReadAttributes(attributes.data(), registry);
  }

  ZSysInterface sys;
};

}  // namespace vq::test
