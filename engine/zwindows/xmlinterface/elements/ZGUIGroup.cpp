/*
 * Collects elements while the menu file is read, then passes view creation and removal on to them
 * in the order they were added. It keeps no views of its own, so DestroyViews relies on each
 * element to give back what it borrowed.
 */
#include "engine/zwindows/xmlinterface/elements/ZGUIGroup.h"

#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

void ZGUIGroup::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  IGUIElement::ReadAttributes(attributes, registry);
  ReadXMLAttrXY(m_SizeX, m_SizeY, attributes, "Size");
  if (const char* navigation = FindXMLAttribute(attributes, "Navigation")) {
    // The comparison is case-sensitive, and an unknown word leaves the direction as it was.
    if (std::strcmp(navigation, "Horizontal") == 0) m_nNavigation = kHorizontal;
    if (std::strcmp(navigation, "Vertical") == 0) m_nNavigation = kVertical;
  }
}

void ZGUIGroup::ReadChild(const char* tag, ZGUIBase* child) {
  if (!XMLNameEquals(tag, "GuiElement")) return;
  IGUIElement* element = child ? child->AsElement() : nullptr;
  if (!element) return;
  if (m_nElementCount >= kMaxElements) {
    Log("Menu: group \"%s\": more than %d elements; \"%s\" is dropped", m_Name, kMaxElements, element->m_Name);
    return;
  }
  m_apElements[m_nElementCount++] = element;
}

ZGUILayout* ZGUIGroup::CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) {
  for (int i = 0; i < m_nElementCount; ++i) {
    IGUIElement* element = m_apElements[i];
    float ex = x;
    float ey = y;
    if (element->m_X != kUnsetPosition || element->m_Y > kUnsetPosition) {
      // In a group shown at x 100, an element with X 20 lands at 120.
      if (element->m_X != kUnsetPosition) ex += element->m_X;
      if (element->m_Y > kUnsetPosition) ey += element->m_Y;
    }
    ZGUILayout ignored;
    element->CreateViews(&ignored, ex, ey, builder, parent);
  }
  *out = ZGUILayout{};
  return out;
}

void ZGUIGroup::DestroyViews(ZMenuViewBuilder* builder) {
  // The elements stay in the group, so it can be shown again afterwards.
  for (int i = 0; i < m_nElementCount; ++i) m_apElements[i]->DestroyViews(builder);
}

}  // namespace vq
