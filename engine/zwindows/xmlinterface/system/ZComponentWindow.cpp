/*
 * Runs a window made of a header, a column of browser buttons and one visible sub-window.
 * LayOutBrowser filters m_Browser into m_ActiveBrowser, the list that ticking, focus and reverting
 * work on. Each frame OnFrame learns whether the sub-window has the focus and, if not, opens the
 * page of the focused browser button. OpenSubwindow and HandleBack swap pages by hiding the old
 * one before showing the next, so a single sub-window has views while m_Subwindows remembers the
 * way back.
 */
#include "engine/zwindows/xmlinterface/system/ZComponentWindow.h"

#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIGroup.h"
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"
#include "engine/zwindows/xmlinterface/system/ZMenuViewBuilder.h"
#include "engine/zwindows/xmlinterface/system/ZNavigationGroup.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

namespace {

// Null matches nothing, not even another null, so a button without a link is never taken for a
// page's button.
bool SameName(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// The id -1 is ruled out first, so that "no button" is not turned into an element index.
bool IsFocusedElement(std::int32_t focusId, const IGUIElement* element) {
  return focusId != -1 && IGUIElement::GetButtonElementIndex(focusId) == element->m_nId;
}

}  // namespace

void ZComponentWindow::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  IWindowInterface::ReadAttributes(attributes, registry);
  ReadXMLAttrXY(m_BrowserX, m_BrowserY, attributes, "Browser");
}

// Other tags, and children that are not groups, are ignored. A second group with the same tag adds
// to the list instead of replacing it.
void ZComponentWindow::ReadChild(const char* tag, ZGUIBase* child) {
  ZGUIElementList* list = std::strcmp(tag, "Header") == 0    ? &m_Header
                          : std::strcmp(tag, "Browser") == 0 ? &m_Browser
                                                             : nullptr;
  ZGUIGroup* group = child ? child->AsGroup() : nullptr;
  if (!list || !group) return;
  // Past the list's capacity elements are dropped.
  for (int i = 0; i < group->m_nElementCount; ++i) list->Add(group->m_apElements[i]);
}

void ZComponentWindow::CreateViews(ZMenuViewBuilder* builder, bool /*firstOpen*/, ZWINGROUP* parent,
                                   bool setDefaultFocus) {
  m_pParentGroup = parent;
  m_pGroupView = builder ? builder->CreateGroupView(parent) : nullptr;
  if (builder && !m_pGroupView) Log("Menu: window \"%s\": no group view; its elements show in the level group", GetName());
  // Must be set before LayOutBrowser and OpenSubwindow run below, since both build their views
  // through this member and not through the parameter.
  m_pViewBuilder = builder;
  CreateBackgroundViews(builder, parent);

  ZNavigationGroupParams params;
  params.direction = m_nNavigation;
  params.windowWidth = m_W;
  params.lineSpace = m_nLineSpace;
  params.builder = builder;
  params.parent = ContentGroup();
  float x = 0.0f;
  float y = 0.0f;
  LayoutNavigationGroup(params, m_Header.elements, m_Header.count, &x, &y, nullptr);
  LayOutBrowser();

  if (setDefaultFocus) {
    ActivateMenuSystem();
    SetDefaultFocus();
  }
  // Off consoles the first button's page is opened straight away, without the focus. On consoles
  // no page opens here; OnFrame opens one once a browser button has the focus.
  if (m_ActiveBrowser.count > 0 && !IsConsolePlatform()) {
    IGUIElement* first = m_ActiveBrowser.elements[0];
    if (const char* link = first->GetLinkName()) OpenSubwindow(link, first, false, true);
  }
}

void ZComponentWindow::LayOutBrowser() {
  m_ActiveBrowser.Clear();
  // Inactive elements get no views and no place in the column. The result of Add needs no check,
  // as both lists have the same capacity.
  for (IGUIElement* element : m_Browser) {
    if (element->IsActive()) m_ActiveBrowser.Add(element);
  }
  ZNavigationGroupParams params;
  params.direction = m_nNavigation;
  params.windowWidth = m_W;
  params.lineSpace = m_nLineSpace;
  params.builder = m_pViewBuilder;
  params.parent = ContentGroup();
  // The layout receives the addresses of copies, so the configured start position is intact when
  // Refresh lays the column out again.
  float x = m_BrowserX;
  float y = m_BrowserY;
  LayoutNavigationGroup(params, m_ActiveBrowser.elements, m_ActiveBrowser.count, &x, &y, nullptr);
}

void ZComponentWindow::DestroyViews(ZMenuViewBuilder* builder, bool closing) {
  DestroyBackgroundViews(builder);
  // The sub-window goes before m_pGroupView is released, because its own group view was created
  // inside that group.
  HideSubwindow(builder, closing);
  m_nSubwindows = 0;
  m_bSubwindowHasFocus = false;
  for (IGUIElement* element : m_Header) element->DestroyViews(builder);
  for (IGUIElement* element : m_ActiveBrowser) element->DestroyViews(builder);
  m_ActiveBrowser.Clear();
  if (m_pGroupView && builder) builder->ReleaseGroupView(m_pGroupView);
  m_pGroupView = nullptr;
  m_pViewBuilder = nullptr;
}

// Leaves the stack alone: callers push or pop before they call it, and hide the previous
// sub-window first.
void ZComponentWindow::ShowSubwindow(IWindowInterface* window, bool firstOpen, bool focus) {
  ZWINGROUP* container = ContentGroup();
  m_pSubwindowGroup = m_pViewBuilder ? m_pViewBuilder->CreateGroupView(container) : nullptr;
  float x = 0.0f;
  float y = 0.0f;
  window->ComputePosition(m_W, m_H, &x, &y);
  if (m_pSubwindowGroup) {
    m_pSubwindowGroup->SetPosition(ZVec3{x, y, 0.0f});
  } else if (m_pViewBuilder) {
    Log("Menu: window \"%s\": no group view for the sub-window \"%s\"; it shows unplaced", GetName(),
        window->GetName());
  }
  m_pShownSubwindow = window;
  window->CreateViews(m_pViewBuilder, firstOpen, m_pSubwindowGroup ? m_pSubwindowGroup : container, focus);
}

void ZComponentWindow::HideSubwindow(ZMenuViewBuilder* builder, bool closing) {
  if (!m_pShownSubwindow) return;
  IWindowInterface* shown = m_pShownSubwindow;
  // Cleared before the views are destroyed, so a nested call would find nothing left to hide.
  m_pShownSubwindow = nullptr;
  shown->DestroyViews(builder, closing);
  if (m_pSubwindowGroup && builder) builder->ReleaseGroupView(m_pSubwindowGroup);
  m_pSubwindowGroup = nullptr;
}

void ZComponentWindow::OpenSubwindow(const char* name, IGUIElement* element, bool focus, bool reset) {
  if (!m_bViewsBuilt || !name) return;
  IWindowInterface* window = m_pRegistry ? m_pRegistry->FindWindow(name) : nullptr;
  if (!window || window == this) {
    Log("Menu: window \"%s\": element \"%s\" opens the sub-window \"%s\", %s", GetName(),
        element ? element->GetName() : "(none)", name, window ? "the window itself" : "which is not defined");
    return;
  }
  // OnFrame asks for the focused button's page every frame, and this test keeps it from being
  // rebuilt each time. With reset the stack must hold that page alone: for a stack of A, B with B
  // shown, a reset to B still rebuilds and leaves just B.
  const bool alreadyShown = reset ? (m_nSubwindows == 1 && m_Subwindows[0] == window && m_pShownSubwindow == window)
                                  : (GetActiveSubwindow() == window && m_pShownSubwindow == window);
  if (alreadyShown) {
    if (focus) {
      ActivateMenuSystem();
      window->SetDefaultFocus();
      m_bSubwindowHasFocus = true;
    }
    return;
  }
  if (window->m_bViewsBuilt && window != m_pShownSubwindow) {
    // Shown elsewhere already (menu files whose pages lead back to a window on screen): a
    // second set of views would be built over the first.
    Log("Menu: window \"%s\": element \"%s\" opens the sub-window \"%s\", which is shown already", GetName(),
        element ? element->GetName() : "(none)", name);
    return;
  }
  // Hiding comes first, while m_pSubwindowGroup still refers to the old page's group;
  // ShowSubwindow overwrites it.
  HideSubwindow(m_pViewBuilder, false);
  if (reset) m_nSubwindows = 0;
  if (element) element->OnLinkedWindowOpened();
  // With 8 windows kept, the new one is shown without being pushed. m_pShownSubwindow then differs
  // from the top of the stack, which is how HandleBack recognises the case.
  if (m_nSubwindows < kMaxSubwindows) m_Subwindows[m_nSubwindows++] = window;
  ShowSubwindow(window, true, focus);
  if (focus) m_bSubwindowHasFocus = true;
}

// False means the focus is not in a sub-window, and the back action is left to the caller.
bool ZComponentWindow::HandleBack() {
  if (!m_bSubwindowHasFocus) return false;
  IWindowInterface* top = GetActiveSubwindow();
  if (m_pShownSubwindow && m_pShownSubwindow != top && top) {
    // Back from a sub-window that was shown past the stack's capacity: the top of the stack.
    HideSubwindow(m_pViewBuilder, false);
    ShowSubwindow(top, false, true);
    return true;
  }
  // With A, B on the stack and B shown, the count drops from 2 to 1 and A, at index 0, is shown
  // again with the focus.
  if (m_nSubwindows >= 2) {
    HideSubwindow(m_pViewBuilder, false);
    --m_nSubwindows;
    ShowSubwindow(m_Subwindows[m_nSubwindows - 1], false, true);
    return true;
  }
  // The last page stays on screen and on the stack; only the focus leaves it, for the browser
  // button that links to it. If no button does, the flag is still cleared.
  m_bSubwindowHasFocus = false;
  for (IGUIElement* element : m_ActiveBrowser) {
    if (top && SameName(element->GetLinkName(), top->GetName())) {
      element->SetFocus(true);
      break;
    }
  }
  return true;
}

bool ZComponentWindow::OnFrame(std::int32_t focusId) {
  // Asked before the elements tick, so that the steps below work with this frame's answer. Without
  // a shown sub-window the flag keeps its value.
  if (m_pShownSubwindow) m_bSubwindowHasFocus = m_pShownSubwindow->OnFrame(focusId);
  for (int i = 0; i < m_Header.count; ++i) m_Header.elements[i]->Tick(false);
  // By index: opening a sub-window from here must not disturb the walk.
  for (int i = 0; i < m_ActiveBrowser.count; ++i) {
    IGUIElement* element = m_ActiveBrowser.elements[i];
    const char* link = element->GetLinkName();
    // Marks the button whose page has the focus, so that its Tick can tell it from the others.
    const bool shown = m_bSubwindowHasFocus && m_pShownSubwindow && SameName(link, m_pShownSubwindow->GetName());
    element->Tick(shown);
    // Reset is passed so that moving along the column replaces the page instead of piling pages up
    // on the stack.
    if (!m_bSubwindowHasFocus && link && IsFocusedElement(focusId, element)) OpenSubwindow(link, element, false, true);
  }
  return true;
}

// The top of the stack, which is not the window on screen when a page was shown past the capacity.
IWindowInterface* ZComponentWindow::GetActiveSubwindow() {
  return m_nSubwindows > 0 ? m_Subwindows[m_nSubwindows - 1] : nullptr;
}

IWindowInterface* ZComponentWindow::GetFirstSubwindow() { return m_nSubwindows > 0 ? m_Subwindows[0] : nullptr; }

// Goes on into the top sub-window alone; pages further down the stack are not reached.
void ZComponentWindow::UpdateElements() {
  for (IGUIElement* element : m_Header) element->Revert();
  for (IGUIElement* element : m_ActiveBrowser) element->Revert();
  if (IWindowInterface* top = GetActiveSubwindow()) top->UpdateElements();
}

void ZComponentWindow::Refresh() {
  // Asked before the views are destroyed, because the answer depends on the focused button, which
  // may be one of them.
  IGUIElement* focused = GetFocusedElement();
  bool focusWasInBrowser = false;
  for (IGUIElement* element : m_ActiveBrowser) {
    focusWasInBrowser = focusWasInBrowser || element == focused;
    element->DestroyViews(m_pViewBuilder);
  }
  LayOutBrowser();
  // Past this line focused cannot be null, as it was equal to an element of the list.
  if (!focusWasInBrowser) return;
  ActivateMenuSystem();
  focused->SetFocus(true);
  // The sub-window beside the browser is built again, to show what changed.
  if (IWindowInterface* top = GetActiveSubwindow()) {
    HideSubwindow(m_pViewBuilder, false);
    // Popped because OpenSubwindow without reset pushes the window again: 2 becomes 1 and then 2.
    // Left on the stack, it would be entered twice.
    --m_nSubwindows;
    OpenSubwindow(top->GetName(), nullptr, false, false);
  }
}

// Stops at the first element whose SetFocus returns true; if none does, this method moves no
// focus.
void ZComponentWindow::SetDefaultFocus() {
  for (IGUIElement* element : m_ActiveBrowser) {
    if (element->SetFocus(false)) return;
  }
}

}  // namespace vq
