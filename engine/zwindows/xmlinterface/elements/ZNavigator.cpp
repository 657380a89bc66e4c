/*
 * Turns a menu text into what is shown and keeps one borrowed button view in line with the
 * element's attributes. ReadAttributes fills the fields, CreateViews borrows the view and applies
 * them, and DestroyViews hands it back. A null m_pButtonView means "not shown", and UpdateText,
 * SetFocus and DestroyViews do nothing in that state. Text given to SetText only changes the
 * field, so a later UpdateText is needed to show it.
 */
#include "engine/zwindows/xmlinterface/elements/ZNavigator.h"

#include "common/basic/ZLog.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphic.h"
#include "engine/zwindows/xmlinterface/elements/ZElementHelpers.h"
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"
#include "engine/zwindows/xmlinterface/system/ZMenuViewBuilder.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"

namespace vq {

// Null and empty both give an empty string. "%OK" skips the lookup and gives "OK"; "OK" gives its
// localisation, or "OK" itself when there is no database or no entry.
std::string ResolveMenuText(const char* text) {
  if (!text || !*text) return std::string();
  std::string shown;
  if (text[0] == '%') {
    shown = text + 1;
  } else {
    auto* database = g_pSys ? dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase()) : nullptr;
    const char* localised = database ? database->Resources().GetText(ZNavigator::kTextFolder, text) : nullptr;
    shown = localised ? localised : text;
  }
  MYSTR stripped;
  // Runs for both branches, so a literal text after '%' loses its tokens too.
  ZGameData::StripTextTokens(stripped, shown.c_str());
  return std::string(stripped.c_str());
}

void ZNavigator::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  IGUIElement::ReadAttributes(attributes, registry);
  ReadXMLAttrString(m_Text, attributes, "Text");
  ReadXMLAttrBool(m_bReceiveAllInput, attributes, "ReceiveAllInput");
  ReadXMLAttrBool(m_bLink, attributes, "Link");
  ReadXMLAttrBool(m_bDisable, attributes, "Disable");
  ReadXMLAttrBool(m_bTakeFocus, attributes, "TakeFocus");
  ReadXMLAttrBool(m_bMouseColiOnHiddenObjects, attributes, "MouseColiOnHiddenObjects");
  ReadXMLAttrButton(m_nActivateButton, attributes, "ActivateButton");
  ReadXMLAttrString(m_MoveFocus, attributes, "MoveFocus");
  ReadXMLAttrDirection(m_nMoveButton, attributes, "MoveButton");
}

void ZNavigator::HandleAction(std::int32_t action, std::int32_t /*subIndex*/, ZXMLGUISystem* system) {
  // kNoAction is also the default of m_nMoveButton, so without the first test an action of -1
  // would match an element that has no MoveButton.
  if (action == kNoAction || action != m_nMoveButton || m_MoveFocus.empty()) return;
  ZMenuElements* registry = system && system->GetElements() ? system->GetElements() : m_pRegistry;
  // Passing true lets the focus reach a target whose TakeFocus is off; the target still needs a
  // view and Link.
  if (IGUIElement* target = registry ? registry->FindElement(m_MoveFocus.c_str()) : nullptr) target->SetFocus(true);
}

ZGUILayout* ZNavigator::CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) {
  *out = ZGUILayout{};
  if (m_pButtonView) {
    // A second view would leave the first one lent out for good.
    Log("Menu: element \"%s\" is asked for its views while it shows them; refused", m_Name);
    return out;
  }
  if (!builder) return out;
  m_pButtonView = builder->CreateButtonView(x, y, m_pColorSet, parent, m_nId, 0, m_nAlignment, m_pButtonGraphic,
                                            m_nViewFlags, m_nFont, true, true);
  if (!m_pButtonView) return out;
  m_pButtonView->SetPickHidden(m_bMouseColiOnHiddenObjects ? 1 : 0);
  // The text goes in before the view is measured, so a size that depends on it fits the current
  // text.
  UpdateText();

  const ZVec2 size = ButtonViewLayoutSize(m_pButtonGraphic, m_pButtonView);
  out->width = size.x;
  out->height = size.y;

  if (m_bReceiveAllInput) {
    if (ZXMLGUISystem* system = GetElementSystem()) system->AddInputReceiver(this);
  }
  // Disable wins over Link: with both set, the layout keeps its size but has no edge views and is
  // not linkable.
  if (m_bDisable) {
    // Drawn in the disabled state, never pulsing, and left out of the navigation.
    SetGroupObjectOption(m_pButtonView, kWinObjPulses, false);
    m_pButtonView->Disable();
  } else if (m_bLink) {
    out->top = out->bottom = out->left = out->right = m_pButtonView;
    out->linkable = true;
  }
  return out;
}

void ZNavigator::DestroyViews(ZMenuViewBuilder* builder) {
  if (!m_pButtonView) return;
  if (builder) builder->ReleaseButtonView(m_pButtonView);
  m_pButtonView = nullptr;
  // Called whether or not ReceiveAllInput added this element, so the system has to accept one it
  // never held.
  if (ZXMLGUISystem* system = GetElementSystem()) system->RemoveInputReceiver(this);
}

bool ZNavigator::SetFocus(bool restore) {
  if (!m_pButtonView || !m_bLink) return false;
  if (!m_bTakeFocus && !restore) return false;
  m_pButtonView->TakeFocus();
  return true;
}

void ZNavigator::UpdateText() {
  if (!m_pButtonView) return;
  const std::string shown = ResolveMenuText(m_Text.c_str());
  m_pButtonView->SetChildrenText(shown.c_str());
}

// Null becomes an empty text, because a std::string must not be assigned a null pointer.
void ZNavigator::SetText(const char* text) { m_Text = text ? text : ""; }

}  // namespace vq
