/*
 * Holds what menu windows have in common: reading the shared attributes, turning size and
 * alignment into a top-left corner, and showing and removing the background picture.
 * ReadAttributes also keeps the registry, and the colour set, the activation and the focus query
 * are later reached through it. A window's background is made by CreateBackgroundViews and given
 * back by DestroyBackgroundViews; the two are called as a pair and keep m_bViewsBuilt in step with
 * what is on screen.
 */
#include "engine/zwindows/xmlinterface/system/IWindowInterface.h"

#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/windows/ZFRAME.h"
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"
#include "engine/zwindows/xmlinterface/system/ZMenuViewBuilder.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"

namespace vq {

void IWindowInterface::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZGUIBase::ReadAttributes(attributes, registry);
  m_pRegistry = registry;
  ReadXMLAttrBool(m_bPopOnBack, attributes, "PopOnBack");
  ReadXMLAttrBool(m_bUseBackgroundIngame, attributes, "UseBackgroundIngame");
  ReadXMLAttrBool(m_bFrame, attributes, "Frame");
  ReadXMLAttrBool(m_bRollBackMark, attributes, "RollBackMark");
  ReadXMLAttrBool(m_bPauseEngine, attributes, "PauseEngine");
  ReadXMLAttrString(m_Background, attributes, "Background");
  ReadXMLAttrString(m_RollBackWindow, attributes, "RollBackWindow");
  ReadXMLAttrAlignment(m_nAlignment, attributes);
  ReadXMLAttrFloat(m_W, attributes, "W");
  ReadXMLAttrFloat(m_H, attributes, "H");
  ReadXMLAttrInt(m_nLineSpace, attributes, "LineSpace");
  // The comparison is case-sensitive, and a missing or unknown value leaves the direction as it
  // was, vertical by default.
  if (const char* navigation = FindXMLAttribute(attributes, "Navigation")) {
    if (std::strcmp(navigation, "Horizontal") == 0) {
      m_nNavigation = kHorizontal;
    } else if (std::strcmp(navigation, "Vertical") == 0) {
      m_nNavigation = kVertical;
    }
  }
}

// The centre flags are not tested: an axis with neither of its border flags is centred. If both
// flags of an axis are set, left wins over right and top over bottom.
void IWindowInterface::ComputePosition(float w, float h, float* x, float* y) const {
  const bool left = (m_nAlignment & kAlignLeft) != 0;
  const bool right = (m_nAlignment & kAlignRight) != 0;
  const bool top = (m_nAlignment & kAlignTop) != 0;
  const bool bottom = (m_nAlignment & kAlignBottom) != 0;
  // A window whose file gives no X or Y sits at no offset on that axis rather than thousands
  // of pixels off the screen.
  const float X = m_X == kUnsetPosition ? 0.0f : m_X;
  const float Y = m_Y == kUnsetPosition ? 0.0f : m_Y;
  // With w = 640, m_W = 200 and X = 20, border mode gives 20 for left, 640 - 20 - 200 = 420 for
  // right and 20 + 320 - 100 = 240 for centred. Without border mode w and h play no part: X = 320
  // gives 320, 120 or 220.
  if (m_nAlignment & kAlignBorderMode) {
    *x = left ? X : right ? w - X - m_W : X + w / 2 - m_W / 2;
    *y = top ? Y : bottom ? h - Y - m_H : Y + h / 2 - m_H / 2;
  } else {
    *x = left ? X : right ? X - m_W : X - m_W / 2;
    *y = top ? Y : bottom ? Y - m_H : Y - m_H / 2;
  }
}

void IWindowInterface::CreateBackgroundViews(ZMenuViewBuilder* builder, ZWINGROUP* parent) {
  // Set before the early return, so that dialogs and windows without a background count as built
  // too; ZComponentWindow::OpenSubwindow relies on the flag.
  m_bViewsBuilt = true;
  if (m_Background.empty() || IsDialog() || IsTRC() || !builder) return;
  ZWINGROUP* background = builder->GetBackgroundGroup();
  if (!background) {
    Log("Menu: window \"%s\": no background group to show the background \"%s\" in", GetName(),
        m_Background.c_str());
    return;
  }
  // The background group does not move with the window: undo the parent's offset so that the
  // background stays at the screen origin.
  const ZVec3 offset = parent ? parent->m_pBaseGeom->m_vPosition : ZVec3{0.0f, 0.0f, 0.0f};
  // A framed background is stretched to m_W by m_H, a plain one is given no size; just one of the
  // two view pointers is filled here.
  if (m_bFrame) {
    m_pStretchedBackgroundView =
        builder->CreateFrameView(-offset.x, -offset.y, background, m_W, m_H, m_Background.c_str());
  } else {
    const ZColorSet* colorSet = m_pRegistry ? m_pRegistry->FindColorSet("Default") : nullptr;
    m_pBackgroundView = builder->CreateGraphicView(-offset.x, -offset.y, colorSet, background, m_Background.c_str(),
                                                   ZMenuViewBuilder::kKeepLayer);
  }
  if (!m_pBackgroundView && !m_pStretchedBackgroundView) {
    Log("Menu: window \"%s\": the background \"%s\" could not be shown", GetName(), m_Background.c_str());
  }
}

// Without a builder only the flag changes, as the builder is what takes the views back. Clearing
// the pointers afterwards keeps a second call from releasing the same views again.
void IWindowInterface::DestroyBackgroundViews(ZMenuViewBuilder* builder) {
  m_bViewsBuilt = false;
  if (!builder) return;
  if (m_pBackgroundView) builder->ReleaseGraphicView(m_pBackgroundView);
  if (m_pStretchedBackgroundView) builder->ReleaseFrameView(m_pStretchedBackgroundView);
  m_pBackgroundView = nullptr;
  m_pStretchedBackgroundView = nullptr;
}

void IWindowInterface::ActivateMenuSystem() {
  if (ZXMLGUISystem* system = m_pRegistry ? m_pRegistry->GetGUISystem() : nullptr) system->OnActivate();
}

// The answer covers the whole menu system, so the element may belong to another window; callers
// compare it with their own lists.
IGUIElement* IWindowInterface::GetFocusedElement() const {
  ZXMLGUISystem* system = m_pRegistry ? m_pRegistry->GetGUISystem() : nullptr;
  return system ? system->GetFocusedElement() : nullptr;
}

}  // namespace vq
