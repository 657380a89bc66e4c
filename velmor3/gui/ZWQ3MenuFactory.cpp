#include "velmor3/gui/ZWQ3MenuFactory.h"

#include <cstring>

namespace vq {

IGUIListInterface* ZWQ3MenuFactory::GetListInterface(const char* name) {
  return name && std::strcmp(name, ZWQ3ControlsList::kName) == 0 ? &m_Controls : nullptr;
}

}  // namespace vq
