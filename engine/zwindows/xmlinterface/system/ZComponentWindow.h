// ZComponentWindow ("Component"): a header, a column of browser buttons and, beside them, a
// stack of sub-windows. Each browser element links to a sub-window by name (GetLinkName);
// moving the focus onto a browser button shows its sub-window at once, without taking the
// focus. The back action inside a sub-window first goes back down the sub-window stack, then
// returns the focus to the browser button of the last sub-window; only then can the component
// window itself close.
//
// The sub-window stack keeps at most 8 windows; a ninth is shown but not kept. Only the top
// sub-window has views, in a group of its own inside the component window's group.
#pragma once

#include <cstdint>

#include "engine/zwindows/xmlinterface/system/IWindowInterface.h"

namespace vq {

class ZComponentWindow : public IWindowInterface {
 public:
  static constexpr int kMaxSubwindows = 8;

  // "BrowserX", "BrowserY" after the window's common attributes.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // "Header" and "Browser" (element groups): their elements are copied, at most 44 each.
  void ReadChild(const char* tag, ZGUIBase* child) override;
  void CreateViews(ZMenuViewBuilder* builder, bool firstOpen, ZWINGROUP* parent, bool setDefaultFocus) override;
  // Destroys the views of the elements and of the top sub-window; the sub-window stack empties.
  void DestroyViews(ZMenuViewBuilder* builder, bool closing) override;
  void OpenSubwindow(const char* name, IGUIElement* element, bool focus, bool reset) override;
  bool HandleBack() override;
  bool OnFrame(std::int32_t focusId) override;
  IWindowInterface* GetActiveSubwindow() override;
  IWindowInterface* GetFirstSubwindow() override;
  const ZGUIElementList* GetActiveElements() override { return &m_ActiveBrowser; }
  void UpdateElements() override;
  void Refresh() override;
  void SetDefaultFocus() override;

  ZGUIElementList m_Header;
  ZGUIElementList m_Browser;
  ZGUIElementList m_ActiveBrowser;
  float m_BrowserX = 20.0f;
  float m_BrowserY = 0.0f;
  ZMenuViewBuilder* m_pViewBuilder = nullptr;  // while shown
  ZWINGROUP* m_pGroupView = nullptr;           // while shown, in m_pParentGroup
  ZWINGROUP* m_pParentGroup = nullptr;
  IWindowInterface* m_Subwindows[kMaxSubwindows] = {};
  std::int32_t m_nSubwindows = 0;
  bool m_bSubwindowHasFocus = false;
  ZWINGROUP* m_pSubwindowGroup = nullptr;  // the top sub-window's parent group while shown
};

}  // namespace vq
