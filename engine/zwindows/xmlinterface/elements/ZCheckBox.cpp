/*
 * Turns the toggle into a two-state box whose look is a button graphic picked by the value.
 * CreateViews lets the toggle build its views with text updates held back, then fixes the bounds,
 * keeps the builder and draws the value once through UpdateValueText, which later changes of value
 * can use again.
 */
#include "engine/zwindows/xmlinterface/elements/ZCheckBox.h"

#include <string>

#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/xmlinterface/elements/ZNavigator.h"
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"
#include "engine/zwindows/xmlinterface/system/ZMenuViewBuilder.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

void ZCheckBox::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZToggle::ReadAttributes(attributes, registry);
  std::string name;
  for (auto [attribute, graphic] : {std::pair{"BGChecked", &m_pBGChecked}, std::pair{"BGUnchecked", &m_pBGUnchecked}}) {
    // A failed read leaves the member as it was, while a name that is not defined sets it to null.
    if (!ReadXMLAttrString(name, attributes, attribute)) continue;
    *graphic = registry ? registry->FindButtonGraphic(name.c_str()) : nullptr;
    if (!*graphic) LogOption("%s names the button graphic \"%s\", which is not defined; it has none", attribute, name.c_str());
  }
}

void ZCheckBox::ForceBounds() {
  m_nLowerBound = 0;
  m_nUpperBound = 1;
  m_nStep = 1;
}

ZGUILayout* ZCheckBox::CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) {
  if (m_pButtonView) return ZToggle::CreateViews(out, x, y, builder, parent);  // refused there
  // UpdateValueText is virtual, so a call from the toggle's CreateViews would land in the override
  // below. The flag makes that call do nothing until the bounds and the builder are set.
  m_bSuppressText = true;
  ZToggle::CreateViews(out, x, y, builder, parent);
  m_bSuppressText = false;
  // Whatever the menu file or the store's range of the key say.
  ForceBounds();
  m_pBuilder = builder;
  UpdateValueText();
  return out;
}

void ZCheckBox::UpdateValueText() {
  if (m_bSuppressText || !m_pButtonView) return;
  if (m_pBuilder) {
    // The parts of the old value go first, or they would remain beside those of the new one.
    m_pBuilder->ReleaseButtonGraphic(m_pButtonView);
    const ZButtonGraphic* graphic = GetValue() == 1 ? m_pBGChecked : m_pBGUnchecked;
    m_pBuilder->ApplyButtonGraphic(m_pButtonView, graphic, m_pColorSet, 0.0f, 0.0f, m_nAlignment, nullptr, nullptr);
    // Only the parts of the state the button is in show.
    m_pButtonView->ShowState(m_pButtonView->GetState());
  }
  m_pButtonView->SetChildrenText(ResolveMenuText(m_Text.c_str()).c_str());
  RequestPick();
}

}  // namespace vq
