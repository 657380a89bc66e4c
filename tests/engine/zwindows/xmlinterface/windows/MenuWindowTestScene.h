// Menu windows on a scene of window groups, with fake GUI elements: each shows itself as one
// real ZBUTTON in the group it is given and hands back a layout record of a chosen size, so
// that the windows' layout and focus links can be read off the buttons.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"
#include "engine/zwindows/xmlinterface/system/IMenuFactoryInterface.h"
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq::test {

class FakeElement : public IGUIElement {
 public:
  ZGUILayout* CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) override;
  void DestroyViews(ZMenuViewBuilder* builder) override;
  void Tick(bool flag) override { ticks.push_back(flag); }
  bool IsActive() override { return active; }
  bool SetFocus(bool restore) override {
    focusCalls.push_back(restore);
    return takesFocus && button != nullptr;
  }
  void Revert() override { ++reverts; }
  void Refresh() override { ++refreshes; }
  void OnLinkedWindowOpened() override { ++linkedOpened; }
  const char* GetLinkName() override { return linkName.empty() ? nullptr : linkName.c_str(); }

  // What the element is.
  float width = 100.0f;
  float height = 20.0f;
  bool linkable = true;
  bool active = true;
  bool takesFocus = true;
  std::string linkName;

  // What happened to it.
  ZBUTTON* button = nullptr;  // while shown
  ZWINGROUP* shownIn = nullptr;
  float shownX = 0.0f, shownY = 0.0f;
  int creates = 0, destroys = 0, reverts = 0, refreshes = 0, linkedOpened = 0;
  std::vector<bool> ticks;
  std::vector<bool> focusCalls;
};

// Makes "Fake" elements for the registry.
class FakeElementFactory : public IMenuFactoryInterface {
 public:
  IGUIListInterface* GetListInterface(const char*) override { return nullptr; }
  IGUITableInterface* GetTableInterface(const char*) override { return nullptr; }
  IWindowInterface* CreateWindow(const char*, ZMenuElements*) override { return nullptr; }
  IGUIElement* CreateElement(const char* type) override;
};

class MenuWindowTest : public SceneTest {
 protected:
  MenuWindowTest();
  ~MenuWindowTest() override;

  // A fake element of the registry named `name`, its other attributes from the list
  // ("X", "Y", "Alignment", ...; null-terminated name, value pairs).
  FakeElement* MakeElement(const char* name, std::vector<const char*> attributes = {});
  // A window of the registry of the type ("Standard", "Component") named `name`.
  template <class Window>
  Window* MakeWindow(const char* type, const char* name, std::vector<const char*> attributes = {}) {
    return static_cast<Window*>(MakeWindowOf(type, name, std::move(attributes)));
  }
  IWindowInterface* MakeWindowOf(const char* type, const char* name, std::vector<const char*> attributes);
  // A "Navigation", "Header" or "Browser" group of the elements.
  ZGUIBase* MakeGroup(const char* tag, std::vector<IGUIElement*> elements, const char* navigation = nullptr);

  static ZCONTROL* Link(FakeElement* element, int direction) { return element->button->GetLink(direction); }

  ZGROUP* root = nullptr;
  ZWINGROUP* menu = nullptr;  // the group windows show themselves in
  FakeElementFactory factory;
  std::unique_ptr<ZMenuElements> registry;
};

}  // namespace vq::test
