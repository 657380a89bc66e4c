// Stand-ins for the menu tests: an element and a window that record what the reader hands them,
// a factory that makes them by type name, and the system interface the reader asks for the
// platform and the global variables.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/system/interface/ZSysInterface.h"
#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"
#include "engine/zwindows/xmlinterface/system/IMenuFactoryInterface.h"
#include "engine/zwindows/xmlinterface/system/IWindowInterface.h"
#include "engine/zwindows/xmlinterface/system/ZGUIXMLReader2.h"
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"

namespace vq::test {

// Keeps every attribute pair and child handed to it, in order.
class FakeElement : public IGUIElement {
 public:
  explicit FakeElement(std::string type) : m_Type(std::move(type)) {}
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  void ReadChild(const char* tag, ZGUIBase* child) override { m_Children.emplace_back(tag, child); }
  // The value of the first pair of that name, or "<absent>".
  std::string Attribute(const char* name) const;

  std::string m_Type;
  std::vector<std::pair<std::string, std::string>> m_Attributes;
  std::vector<std::pair<std::string, ZGUIBase*>> m_Children;
};

class FakeWindow : public IWindowInterface {
 public:
  explicit FakeWindow(std::string type) : m_Type(std::move(type)) {}
  void CreateViews(ZMenuViewBuilder*, bool, ZWINGROUP*, bool) override {}
  void DestroyViews(ZMenuViewBuilder*, bool) override {}
  bool OnFrame(std::int32_t) override { return false; }
  void UpdateElements() override {}
  void ReadChild(const char* tag, ZGUIBase* child) override { m_Children.emplace_back(tag, child); }

  std::string m_Type;
  std::vector<std::pair<std::string, ZGUIBase*>> m_Children;
};

// Makes a FakeElement of any type in `elements` and a FakeWindow of any type in `windows`; the
// made objects remember the factory's tag in their type ("tag:type").
class FakeFactory : public IMenuFactoryInterface {
 public:
  FakeFactory(std::string tag, std::vector<std::string> elements, std::vector<std::string> windows = {})
      : m_Tag(std::move(tag)), m_Elements(std::move(elements)), m_Windows(std::move(windows)) {}
  IGUIListInterface* GetListInterface(const char* name) override;
  IGUITableInterface* GetTableInterface(const char* name) override;
  IWindowInterface* CreateWindow(const char* type, ZMenuElements* registry) override;
  IGUIElement* CreateElement(const char* type) override;

  std::string m_Tag;
  std::vector<std::string> m_Elements;
  std::vector<std::string> m_Windows;
  // Offered as both data sources under the name "Data", when set.
  void* m_pDataSource = nullptr;
};

// A registry with a FakeFactory for the element types "Fake" and "List" and the window types
// "Standard" and "Component".
struct MenuRig {
  MenuRig();
  ~MenuRig();
  // Sets a global variable for the rig's life (the variable store outlives the system interface).
  void SetVariable(const char* name, const char* value);
  // Parses `text` as the file `fileName` (its key is the name without folder and extension)
  // with the rig's reader, which keeps its templates from earlier calls.
  void Load(const char* fileName, const std::string& text);
  FakeElement* Element(const char* name) const;

  ZSysInterface sys{nullptr};
  FakeFactory factory{"fake", {"Fake", "List"}, {"Standard", "Component"}};
  ZMenuElements registry;
  ZGUIXMLReader2 reader;
  std::vector<std::string> variables;
};

}  // namespace vq::test
