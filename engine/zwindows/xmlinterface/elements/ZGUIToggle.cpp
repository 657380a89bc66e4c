/*
 * Shows a toggle's value by building the views of one child element inside the toggle's button. A
 * change of value or colour set destroys the children's views and builds the chosen child again
 * with the remembered builder.
 */
#include "engine/zwindows/xmlinterface/elements/ZGUIToggle.h"

#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

void ZGUIToggle::ReadChild(const char* tag, ZGUIBase* child) {
  IGUIElement* element = XMLNameEquals(tag, "GuiElement") && child ? child->AsElement() : nullptr;
  if (element) m_Children.push_back(element);
}

ZGUILayout* ZGUIToggle::CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) {
  if (!m_pButtonView) {
    m_pBuilder = builder;
    m_pParent = parent;
  }
  return ZToggle::CreateViews(out, x, y, builder, parent);
}

void ZGUIToggle::DestroyViews(ZMenuViewBuilder* builder) {
  // Child views stand inside the button, so they go back before the base class releases it.
  for (IGUIElement* child : m_Children) child->DestroyViews(builder);
  ZToggle::DestroyViews(builder);
}

void ZGUIToggle::UpdateValueText() {
  if (!m_pButtonView) return;
  const std::int32_t value = GetValue();
  // Checked before anything is destroyed, so a bad value keeps the current picture.
  if (value < 0 || value >= std::int32_t(m_Children.size())) {
    LogOption("the value %d names no child element (it has %zu)", int(value), m_Children.size());
    return;
  }
  for (IGUIElement* child : m_Children) child->DestroyViews(m_pBuilder);
  ZGUILayout layout;
  m_Children[std::size_t(value)]->CreateViews(&layout, 0.0f, 0.0f, m_pBuilder, m_pButtonView);
  RequestPick();
}

void ZGUIToggle::SetChildColorSet(ZColorSet* colorSet) {
  // Views already made keep their look, hence the rebuild that follows.
  for (IGUIElement* child : m_Children) child->m_pColorSet = colorSet;
  UpdateValueText();
}

}  // namespace vq
