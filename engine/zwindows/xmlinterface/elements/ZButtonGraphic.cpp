/*
 * Fills a button graphic from its menu attributes and gathers its parts from child elements. Parts
 * are appended in reading order and only borrowed, so the first m_nPartCount entries are non-null
 * and the rest stay null.
 */
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphic.h"

#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphicPart.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

void ZButtonGraphic::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZGUIBase::ReadAttributes(attributes, registry);
  ReadXMLAttrBool(m_bGraphicsOnly, attributes, "GraphicsOnly");
  if (const char* alignment = FindXMLAttribute(attributes, "TextAlignment")) {
    // A word other than these three keeps the alignment held before.
    if (std::strcmp(alignment, "Left") == 0) m_nTextAlignment = kAlignLeft;
    if (std::strcmp(alignment, "Right") == 0) m_nTextAlignment = kAlignRight;
    if (std::strcmp(alignment, "Center") == 0) m_nTextAlignment = kAlignCenter;
  }
  ReadXMLAttrXY(m_TextOffsetX, m_TextOffsetY, attributes, "TextOffset");
  ReadXMLAttrFloat(m_W, attributes, "W");
  ReadXMLAttrFloat(m_H, attributes, "H");
}

void ZButtonGraphic::ReadChild(const char* tag, ZGUIBase* child) {
  if (std::strcmp(tag, "GraphicElement") != 0) return;
  // The tag alone does not prove the type, so a null child or one of another class is ignored
  // here.
  auto* part = dynamic_cast<ZButtonGraphicPart*>(child);
  if (!part) return;
  if (m_nPartCount >= kMaxParts) {
    Log("Menu: button graphic \"%s\": more than %d parts; \"%s\" is dropped", m_Name, kMaxParts, part->m_Name);
    return;
  }
  m_apParts[m_nPartCount++] = part;
}

}  // namespace vq
