// ZNavigator: the focusable text button most menu elements build on. While its window is shown
// it owns one button view lent by the view builder; its text is a localisation key (shown
// literally after a leading '%'), with every {token} left out.
//
// Focus: a navigator takes the focus only while it has a view and links (Link); one with
// TakeFocus off is passed over when a window picks its default focus but takes the focus back
// when it is restored after a covering window closed. A disabled navigator draws its texts in
// the disabled colour and is never linked.
#pragma once

#include <cstdint>
#include <string>

#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"

namespace vq {

class ZNavigator : public IGUIElement {
 public:
  // The select action: what a click or the select key produces.
  static constexpr std::int32_t kSelectAction = 127;
  static constexpr std::int32_t kNoAction = -1;
  // The button view's input flags: normal, focus and disabled texts.
  static constexpr std::int32_t kDefaultViewFlags = 41;
  // The localised-text folder of menu texts.
  static constexpr const char* kTextFolder = "AllLevels/Interface";

  // "Text", "ReceiveAllInput", "Link", "Disable", "TakeFocus", "MouseColiOnHiddenObjects",
  // "ActivateButton", "MoveFocus", "MoveButton" after the element's.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // MoveButton hands the focus to the element named MoveFocus.
  void HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) override;
  // Refused (logged, the layout empty) while views exist.
  ZGUILayout* CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) override;
  void DestroyViews(ZMenuViewBuilder* builder) override;
  bool SetFocus(bool restore) override;

  // --- The navigator's own operations (in their slot order)
  // Shows the text on the button view (nothing without one).
  virtual void UpdateText();
  // Replaces the text; the view shows it at the next UpdateText.
  virtual void SetText(const char* text);

  ZBUTTON* GetButtonView() const { return m_pButtonView; }
  const std::string& GetText() const { return m_Text; }

  ZBUTTON* m_pButtonView = nullptr;  // lent by the view builder; null while not shown
  std::int32_t m_nActivateButton = kSelectAction;
  std::string m_Text;
  std::string m_MoveFocus;                 // element name; empty: none
  std::int32_t m_nMoveButton = kNoAction;  // action code, -1: none
  bool m_bReceiveAllInput = false;
  bool m_bLink = true;
  bool m_bDisable = false;
  bool m_bTakeFocus = true;
  bool m_bMouseColiOnHiddenObjects = false;
  std::int32_t m_nViewFlags = kDefaultViewFlags;
};

// The text a navigator or a text element shows for `text`: "" for "", the rest after a leading
// '%', else the localisation of the key under "AllLevels/Interface" (the key itself when the
// level has none); every {token} is then left out.
std::string ResolveMenuText(const char* text);

}  // namespace vq
