/*
 * Answers by exact, case-sensitive name and returns null for the rest. The list source is one
 * shared member, while each CreateElement match allocates a new element.
 */
#include "velmor3/gui/ZWQ3MenuFactory.h"

#include <cstring>

#include "velmor3/gui/ZCloseWindowOptions.h"
#include "velmor3/gui/ZWQ3TextPage.h"

namespace vq {

IGUIListInterface* ZWQ3MenuFactory::GetListInterface(const char* name) {
  return name && std::strcmp(name, ZWQ3ControlsList::kName) == 0 ? &m_Controls : nullptr;
}

IGUIElement* ZWQ3MenuFactory::CreateElement(const char* type) {
  if (type && std::strcmp(type, ZCloseWindowOptions::kTypeName) == 0) return new ZCloseWindowOptions;
  if (type && std::strcmp(type, ZWQ3TextPage::kType) == 0) return new ZWQ3TextPage;
  return nullptr;
}

}  // namespace vq
