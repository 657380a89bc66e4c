#include "engine/zwindows/xmlinterface/system/ZGUIBase.h"

#include <cstring>

#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

static_assert(ZGUIBase::kNameSize == kXMLFixedStringSize, "names are fixed strings");

ZGUIBase::ZGUIBase() { std::strcpy(m_Name, "Not_Initialized"); }

void ZGUIBase::ReadAttributes(const char** attributes, ZMenuElements* /*registry*/) {
  ReadXMLAttrFixedString(m_Name, attributes, "Name");
  ReadXMLAttrXY(m_X, m_Y, attributes, nullptr);
}

}  // namespace vq
