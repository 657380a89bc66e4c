/*
 * Records what the reader hands to elements and windows, so that tests can look at it afterwards.
 * MenuRig ties the parts together: its factory makes the fakes by type name, its registry finds
 * them by element name, and its reader fills them from text.
 */
#include "tests/engine/zwindows/xmlinterface/system/MenuTestFakes.h"

#include <algorithm>
#include <cstring>


namespace vq::test {

void FakeElement::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  IGUIElement::ReadAttributes(attributes, registry);
  // The array holds names and values in turn and ends with a null; duplicates are kept.
  for (const char** pair = attributes; pair[0] && pair[1]; pair += 2) m_Attributes.emplace_back(pair[0], pair[1]);
}

std::string FakeElement::Attribute(const char* name) const {
  for (const auto& [key, value] : m_Attributes) {
    if (key == name) return value;
  }
  return "<absent>";
}

IGUIListInterface* FakeFactory::GetListInterface(const char* name) {
  return name && std::strcmp(name, "Data") == 0 ? static_cast<IGUIListInterface*>(m_pDataSource) : nullptr;
}

IGUITableInterface* FakeFactory::GetTableInterface(const char* name) {
  return name && std::strcmp(name, "Data") == 0 ? static_cast<IGUITableInterface*>(m_pDataSource) : nullptr;
}

IWindowInterface* FakeFactory::CreateWindow(const char* type, ZMenuElements* /*registry*/) {
  if (std::find(m_Windows.begin(), m_Windows.end(), type) == m_Windows.end()) return nullptr;
  return new FakeWindow(m_Tag + ":" + type);
}

IGUIElement* FakeFactory::CreateElement(const char* type) {
  if (std::find(m_Elements.begin(), m_Elements.end(), type) == m_Elements.end()) return nullptr;
  return new FakeElement(m_Tag + ":" + type);
}

MenuRig::MenuRig() { registry.AddFactory(&factory); }

MenuRig::~MenuRig() {
  // Undefined again, so that the next rig does not see this one's BuildTag or Opt.
  for (const std::string& name : variables) sys.DeleteVariable(name.c_str());
}

void MenuRig::SetVariable(const char* name, const char* value) {
  sys.SetVariable(name, value);
  variables.emplace_back(name);
}

void MenuRig::Load(const char* fileName, const std::string& text) {
  // The copy is gone when Load returns, so what the reader keeps for later files cannot point into
  // it.
  std::vector<char> buffer(text.begin(), text.end());
  reader.LoadText(fileName, buffer.data(), buffer.size(), &registry);
}

FakeElement* MenuRig::Element(const char* name) const { return dynamic_cast<FakeElement*>(registry.FindElement(name)); }

}  // namespace vq::test
