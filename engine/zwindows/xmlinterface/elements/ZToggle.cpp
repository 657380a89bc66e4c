/*
 * Shows an option's numeric value on a single button and steps it on input. An action changes the
 * value through SetValue and then has UpdateValueText rewrite the button; that method is virtual,
 * so derived toggles change only how the value reads. Whether the button is usable depends on the
 * toggle's own flag and on the store, combined in ShowEnabled. Value and flag outlive the button,
 * which exists only between CreateViews and DestroyViews.
 */
#include "engine/zwindows/xmlinterface/elements/ZToggle.h"

#include "common/basic/ZLog.h"
#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphic.h"
#include "engine/zwindows/xmlinterface/elements/ZElementHelpers.h"
#include "engine/zwindows/xmlinterface/elements/ZNavigator.h"
#include "engine/zwindows/xmlinterface/system/IMenuSystemLinks.h"
#include "engine/zwindows/xmlinterface/system/IOptionsInterface.h"
#include "engine/zwindows/xmlinterface/system/ZMenuViewBuilder.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

void ZToggle::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZOption::ReadAttributes(attributes, registry);
  ReadXMLAttrString(m_Text, attributes, "Text");
}

// Without a store key the toggle counts as enabled and the store is not asked.
bool ZToggle::IsKeyEnabled() { return !HasStoreKey() || m_pOptions->IsEnabled(m_Option.c_str(), kPlayer); }

void ZToggle::RequestPick() {
  if (ZWINDOWS* manager = m_pButtonView ? m_pButtonView->GetWindowManager() : nullptr) manager->RequestPick();
}

ZGUILayout* ZToggle::CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) {
  *out = ZGUILayout{};
  if (m_pButtonView) {
    // A second view would leave the first one lent out for good.
    LogOption("asked for its views while it shows them; refused");
    return out;
  }
  // This runs before the builder test, so the option's part is done even when no button can be
  // made.
  OpenViews();
  if (!builder) return out;
  m_pButtonView = builder->CreateButtonView(x, y, m_pColorSet, parent, m_nId, 0, m_nAlignment, m_pButtonGraphic,
                                            kViewFlags, kFontMenu, true, true);
  if (!m_pButtonView) return out;
  // The text goes in before the button is measured for the layout.
  UpdateValueText();

  const ZVec2 size = ButtonViewLayoutSize(m_pButtonGraphic, m_pButtonView);
  out->width = size.x;
  out->height = size.y;
  // Passing the flag its own value changes nothing in the toggle; it applies the state to the new
  // button.
  SetEnabled(m_bEnabled);
  // The one button stands for all four edges of the layout.
  out->top = out->bottom = out->left = out->right = m_pButtonView;
  out->linkable = true;
  return out;
}

void ZToggle::DestroyViews(ZMenuViewBuilder* builder) {
  if (!m_pButtonView) return;
  if (builder) builder->ReleaseButtonView(m_pButtonView);
  m_pButtonView = nullptr;
}

void ZToggle::HandleAction(std::int32_t action, std::int32_t /*subIndex*/, ZXMLGUISystem* /*system*/) {
  switch (action) {
    case kActionLeft:
    case kActionRightMouse:
      FindMenuSystemLinks()->PlayInterfaceSound(kStepSound);
      SetValue(StepDown(GetValue()));
      break;
    case kActionRight:
      FindMenuSystemLinks()->PlayInterfaceSound(kStepSound);
      SetValue(StepUp(GetValue()));
      break;
    case kActionSelect:
      SetValue(StepUp(GetValue()));
      break;
    default:
      // Other actions leave both the value and the shown text alone.
      return;
  }
  UpdateValueText();
}

void ZToggle::StepValue() {
  SetValue(StepUp(GetValue()));
  UpdateValueText();
}

bool ZToggle::SetFocus(bool /*restore*/) {
  if (!m_pButtonView || !m_bTakeFocus) return false;
  m_pButtonView->TakeFocus();
  return true;
}

void ZToggle::Refresh() {
  // ShowEnabled is used instead of SetEnabled so that the toggle's own flag stays as it was and
  // only the store's state is asked again.
  ShowEnabled();
  UpdateValueText();
}

void ZToggle::UpdateValueText() {
  if (!m_pButtonView) return;
  // A label "Volume" with the value 3 shows as "Volume: 3".
  const std::string shown = ResolveMenuText(m_Text.c_str()) + ": " + std::to_string(GetValue());
  m_pButtonView->SetChildrenText(shown.c_str());
}

void ZToggle::SetEnabled(bool enabled) {
  m_bEnabled = enabled;
  ShowEnabled();
}

void ZToggle::ShowEnabled() {
  if (!m_pButtonView) return;
  if (m_bEnabled && IsKeyEnabled()) m_pButtonView->Enable();
  else m_pButtonView->Disable();
}

}  // namespace vq
