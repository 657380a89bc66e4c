/*
 * Reads the parts of a button graphic and the button states they show in. Each type child turns
 * its word into one state bit, and the part joins those bits as the children are handed to it.
 */
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphicPart.h"

#include <cstring>

#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

void ZButtonGraphicPartType::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZGUIBase::ReadAttributes(attributes, registry);
  static constexpr struct {
    const char* name;
    std::int32_t value;
  } kValues[] = {{"Focus", kFocus}, {"Normal", kNormal}, {"Pushed", kPushed}, {"Background", kBackground},
                 {"Disabled", kDisabled}};
  const char* value = FindXMLAttribute(attributes, "Value");
  if (!value) return;
  for (const auto& entry : kValues) {
    // An unknown word matches no entry and leaves the value as it was.
    if (std::strcmp(value, entry.name) == 0) m_nValue = entry.value;
  }
}

void ZButtonGraphicPart::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZGUIBase::ReadAttributes(attributes, registry);
  ReadXMLAttrBool(m_bAnimateAlpha, attributes, "AnimateAlpha");
  ReadXMLAttrBool(m_bFrame, attributes, "Frame");
  ReadXMLAttrInt(m_nPriority, attributes, "Priority");
  ReadXMLAttrFloat(m_W, attributes, "W");
  ReadXMLAttrFloat(m_H, attributes, "H");
  if (const char* status = FindXMLAttribute(attributes, "Status")) {
    // Any other word leaves the status alone, which by default is kAnyStatus.
    if (std::strcmp(status, "Unchecked") == 0) m_nStatus = kUnchecked;
    if (std::strcmp(status, "Checked") == 0) m_nStatus = kChecked;
  }
}

void ZButtonGraphicPart::ReadChild(const char* tag, ZGUIBase* child) {
  if (std::strcmp(tag, "Type") != 0) return;
  // The value is copied at once, so the child must have read its attributes before it is handed
  // over. "Normal" and "Focus" children give 1 | 8 = 9; a repeated type changes nothing.
  if (const auto* type = dynamic_cast<const ZButtonGraphicPartType*>(child)) m_nTypeFlags |= type->m_nValue;
}

}  // namespace vq
