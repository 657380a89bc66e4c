#include "engine/zwindows/xmlinterface/system/ZGUIBase.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/zstdlib/text/SimpleXML.h"

namespace vq {

ZGUIBase::ZGUIBase() { std::strcpy(m_Name, "Not_Initialized"); }

void ZGUIBase::ReadAttributes(const char** attributes, ZMenuElements* /*registry*/) {
  if (const char* name = SimpleXML::FindAttribute(attributes, "Name")) {
    const std::size_t length = std::strlen(name);
    if (length >= sizeof(m_Name)) Log("Menu: the name \"%.63s...\" is longer than 63 characters and is cut", name);
    std::snprintf(m_Name, sizeof(m_Name), "%s", name);
  }
  if (const char* x = SimpleXML::FindAttribute(attributes, "X")) m_X = static_cast<float>(std::atof(x));
  if (const char* y = SimpleXML::FindAttribute(attributes, "Y")) m_Y = static_cast<float>(std::atof(y));
}

}  // namespace vq
