// A menu factory that makes whatever a file names: the types the engine's standard factory
// knows come from it, any other type becomes a plain element or window that reads its
// attributes and children and shows nothing. Programs that load arbitrary or generated menu
// files (the menu fuzz target, the load benchmark) use it so that the reader's template,
// condition and child rules are reached whatever types a file names.
#pragma once

#include <cstdint>

#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"
#include "engine/zwindows/xmlinterface/system/IMenuFactoryInterface.h"
#include "engine/zwindows/xmlinterface/system/IWindowInterface.h"
#include "engine/zwindows/xmlinterface/system/ZStandardMenuFactory.h"

namespace vq::test {

class PlainMenuElement final : public IGUIElement {};

class PlainMenuWindow final : public IWindowInterface {
 public:
  void CreateViews(ZMenuViewBuilder*, bool, ZWINGROUP*, bool) override {}
  void DestroyViews(ZMenuViewBuilder*, bool) override {}
  bool OnFrame(std::int32_t) override { return false; }
  void UpdateElements() override {}
};

class PlainMenuFactory final : public IMenuFactoryInterface {
 public:
  IGUIListInterface* GetListInterface(const char*) override { return nullptr; }
  IGUITableInterface* GetTableInterface(const char*) override { return nullptr; }
  IWindowInterface* CreateWindow(const char* type, ZMenuElements* registry) override {
    if (IWindowInterface* window = m_Standard.CreateWindow(type, registry)) return window;
    return new PlainMenuWindow();
  }
  IGUIElement* CreateElement(const char* type) override {
    if (IGUIElement* element = m_Standard.CreateElement(type)) return element;
    return new PlainMenuElement();
  }

 private:
  ZStandardMenuFactory m_Standard;
};

}  // namespace vq::test
