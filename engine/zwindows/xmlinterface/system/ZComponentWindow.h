// ZComponentWindow ("Component"): a header, a column of browser buttons and, beside them, a
// stack of sub-windows. Each browser element links to a sub-window by name (GetLinkName);
// moving the focus onto a browser button shows its sub-window at once, without taking the
// focus. The back action inside a sub-window first goes back down the sub-window stack, then
// returns the focus to the browser button of the last sub-window; only then can the component
// window itself close.
//
// The sub-window stack keeps at most 8 windows; a ninth is shown but not kept (going back from
// it shows the top of the stack again). Only one sub-window has views at a time, in a group
// view of its own inside the component window's group.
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
  // The sub-window whose views stand (the top one, or a ninth that was shown but not kept) and
  // the group view it shows itself in; null while none is shown.
  IWindowInterface* m_pShownSubwindow = nullptr;
  ZWINGROUP* m_pSubwindowGroup = nullptr;

 private:
  // Shows the window at its position in the component window's group.
  void ShowSubwindow(IWindowInterface* window, bool firstOpen, bool focus);
  // Destroys the views of the shown sub-window, if any.
  void HideSubwindow(ZMenuViewBuilder* builder, bool closing);
  // The group the elements and sub-windows show themselves in.
  ZWINGROUP* ContentGroup() const { return m_pGroupView ? m_pGroupView : m_pParentGroup; }
  void LayOutBrowser();
};

}  // namespace vq
