/*
 * Slider elements of the XML menus: a slider view over an option's value, with a text for the
 * current position. FollowValue carries the value from the option to the view, and OnValue carries
 * it the other way and then shows its text. m_bWriteThrough, shared by both, tells OnValue whether
 * it may store the value. ZGUISliderText replaces just the text step, showing an item or the
 * option's own text instead of a number. Showing, focusing and refreshing do nothing until
 * CreateViews has obtained a view.
 */
#include "engine/zwindows/xmlinterface/elements/ZGUISlider.h"

#include <cstdio>

#include "engine/system/interface/ZSysInterface.h"
#include "engine/zwindows/controls/ZSlider.h"
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphic.h"
#include "engine/zwindows/xmlinterface/elements/ZElementHelpers.h"
#include "engine/zwindows/xmlinterface/elements/ZNavigator.h"
#include "engine/zwindows/xmlinterface/elements/ZToggleText.h"
#include "engine/zwindows/xmlinterface/system/IOptionsInterface.h"
#include "engine/zwindows/xmlinterface/system/ZMenuViewBuilder.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

namespace {

struct SliderAlignmentName {
  ZXMLName name;
  std::int32_t value;
};
constexpr SliderAlignmentName kTextAlignments[] = {
    {"Left", IGUIElement::kAlignLeft}, {"Right", IGUIElement::kAlignRight}, {"Center", IGUIElement::kAlignCenter}};

}  // namespace

void ZGUISlider::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZOption::ReadAttributes(attributes, registry);
  ReadXMLAttrString(m_Text, attributes, "Text");
  if (const char* alignment = FindXMLAttribute(attributes, "TextAlignment")) {
    // The head is computed once and serves each comparison; a value that matches no name leaves
    // the alignment as it was.
    const std::uint64_t head = SimpleXML::NameHead(alignment);
    for (const SliderAlignmentName& entry : kTextAlignments)
      if (entry.name.Is(alignment, head)) m_nTextAlignment = entry.value;
  }
  ReadXMLAttrFloat(m_fSliderSize, attributes, "SliderSize");
  ReadXMLAttrFloat(m_fSliderOffset, attributes, "SliderOffset");
  ReadXMLAttrBool(m_bDisplayAsFloat, attributes, "DisplayAsFloat");
  ReadXMLAttrFloat(m_fFloatMultiplier, attributes, "FloatMultiplier");
}

// The subtraction is done in 64 bits because the distance between two 32-bit bounds can overflow
// 32. Bounds 0 to 10 with step 3 give 10 / 3 + 1 = 4.
std::int32_t ZGUISlider::GetPositionCount() const {
  // The step is at least 1 (ReadAttributes) and the bounds in order, so this is at least 1.
  return std::int32_t((std::int64_t(m_nUpperBound) - m_nLowerBound) / (m_nStep > 0 ? m_nStep : 1) + 1);
}

ZGUILayout* ZGUISlider::CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) {
  *out = ZGUILayout{};
  // A second view would overwrite the pointer to the first, which DestroyViews could then no
  // longer release.
  if (m_pSliderView) {
    LogOption("asked for its views while it shows them; refused");
    return out;
  }
  OpenViews();
  if (!builder) return out;
  const std::string label = ResolveMenuText(m_Text.c_str());
  m_pSliderView = builder->CreateSliderView(x, y, m_pColorSet, parent, m_nId, m_nTextAlignment, m_pButtonGraphic,
                                            m_nFont, m_bShadow, m_nLowerBound, m_nUpperBound, GetPositionCount(),
                                            m_nLowerBound, m_fSliderSize, m_fSliderOffset, label.c_str());
  if (!m_pSliderView) return out;
  // Has to follow the creation of the view, since the position and the labels are skipped without
  // one.
  FollowValue();

  const ZVec2 size = ButtonViewLayoutSize(m_pButtonGraphic, m_pSliderView);
  out->width = size.x;
  out->height = size.y;
  // m_pOptions is used only behind HasStoreKey; a slider without a key stays enabled.
  if (HasStoreKey() && !m_pOptions->IsEnabled(m_Option.c_str(), kPlayer)) m_pSliderView->Disable();
  // The one view is the link target on all four sides.
  out->top = out->bottom = out->left = out->right = m_pSliderView;
  out->linkable = true;
  return out;
}

void ZGUISlider::DestroyViews(ZMenuViewBuilder* builder) {
  if (!m_pSliderView) return;
  if (builder) builder->ReleaseSliderView(m_pSliderView);
  m_pSliderView = nullptr;
}

void ZGUISlider::FollowValue() {
  // With bounds 0 to 10, a value of 14 is logged and shown as 10.
  std::int32_t value = GetValue();
  if (value < m_nLowerBound || value > m_nUpperBound) {
    const std::int32_t shown = value < m_nLowerBound ? m_nLowerBound : m_nUpperBound;
    LogOption("the value %d is outside %d..%d; the slider shows %d", int(value), int(m_nLowerBound),
              int(m_nUpperBound), int(shown));
    value = shown;
  }
  if (m_pSliderView) m_pSliderView->SetValue(value, false);
  // Off during the call so that merely showing a value, perhaps a clamped one, does not write it
  // back to the option.
  m_bWriteThrough = false;
  OnValue(value);
  m_bWriteThrough = true;
}

void ZGUISlider::ShowValueText(const char* text) {
  if (!m_pSliderView) return;
  // The labels look a text up unless it begins with '%'; a value is shown as it is.
  const std::string literal = std::string("%") + (text ? text : "");
  m_pSliderView->SetLabels(literal.c_str());
}

void ZGUISlider::OnValue(std::int32_t value) {
  // Stored first, then shown: 7 with a multiplier of 0.1 is stored as 7 and displayed as 0.7.
  if (m_bWriteThrough) SetValue(value);
  char text[kValueTextSize];
  if (m_bDisplayAsFloat) {
    const double shown = double(value) * double(m_fFloatMultiplier);
    if (g_pSys) g_pSys->Format(text, "%.1f", shown);
    else std::snprintf(text, sizeof text, "%.1f", shown);
  } else {
    if (g_pSys) g_pSys->Format(text, "%i", int(value));
    else std::snprintf(text, sizeof text, "%i", int(value));
  }
  ShowValueText(text);
}

bool ZGUISlider::SetFocus(bool /*restore*/) {
  if (!m_pSliderView) return false;
  m_pSliderView->TakeFocus();
  return true;
}

void ZGUISlider::Refresh() {
  if (!m_pSliderView) return;
  // Unlike CreateViews, this also has to enable the view, because an earlier call may have
  // disabled it.
  if (HasStoreKey() && !m_pOptions->IsEnabled(m_Option.c_str(), kPlayer)) m_pSliderView->Disable();
  else m_pSliderView->Enable();
  FollowValue();
}

// --- ZGUISliderText

void ZGUISliderText::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZGUISlider::ReadAttributes(attributes, registry);
  ReadXMLAttrBool(m_bUseOptionText, attributes, "UseOptionText");
}

void ZGUISliderText::ReadChild(const char* tag, ZGUIBase* child) {
  TakeItemText(tag, child, m_Items, m_nItemCount, kMaxItems);
}

void ZGUISliderText::OnValue(std::int32_t value) {
  if (m_bWriteThrough) SetValue(value);
  if (m_bUseOptionText) {
    if (value < 0) {
      LogOption("the value %d is below 0; no text is shown", int(value));
      ShowValueText("");
      return;
    }
    // Zeroed so that a slider without a store key shows an empty text.
    char text[256] = {};
    if (HasStoreKey()) m_pOptions->GetValueText(m_Option.c_str(), text, int(sizeof text));
    // Ends the text inside the buffer even if the option filled all 256 bytes.
    text[sizeof text - 1] = 0;
    ShowValueText(text);
    return;
  }
  // The value itself is the item index, not its distance from the lower bound: with three items, 0
  // to 2 have texts and 3 clears the label.
  if (value < 0 || value >= m_nItemCount) {
    LogOption("the value %d names no item (it has %d); no text is shown", int(value), int(m_nItemCount));
    ShowValueText("");
    return;
  }
  ShowValueText(ResolveMenuText(m_Items[value].c_str()).c_str());
}

}  // namespace vq
