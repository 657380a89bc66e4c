/*
 * Keeps a window's elements in the order they were read, each with a packed direction and group
 * number, and shows the active ones group by group. ReadAttributes and ReadChild fill m_Elements;
 * CreateViews picks the active elements into m_Active and hands each group to
 * LayoutNavigationGroup. Ticks, refreshes, focus and DestroyViews work on m_Active alone, so they
 * reach just what was last shown.
 */
#include "engine/zwindows/xmlinterface/system/ZStandardWindow.h"

#include <algorithm>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIGroup.h"
#include "engine/zwindows/xmlinterface/system/ZNavigationGroup.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

void ZStandardWindow::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  IWindowInterface::ReadAttributes(attributes, registry);
  ReadXMLAttrBool(m_bDialog, attributes, "Dialog");
  ReadXMLAttrBool(m_bTRC, attributes, "TRC");
  ReadXMLAttrInt(m_nTRCPrioritry, attributes, "TRCPrioritry");
}

void ZStandardWindow::ReadChild(const char* tag, ZGUIBase* child) {
  if (std::strcmp(tag, "GuiElement") == 0) {
    if (IGUIElement* element = child ? child->AsElement() : nullptr) {
      // The direction is packed now, so m_nNavigation must be set before children are read. The
      // group number is not raised: an element after a "Navigation" child joins that child's
      // group.
      m_Elements.push_back({element, MakeNavigation(m_nNavigation, m_nNavigationGroup)});
    }
  } else if (std::strcmp(tag, "Navigation") == 0) {
    if (ZGUIGroup* group = child ? child->AsGroup() : nullptr) {
      ++m_nNavigationGroup;
      // Room for the whole group at once, not grown entry by entry through a few allocations.
      const std::size_t needed = m_Elements.size() + static_cast<std::size_t>(group->m_nElementCount);
      // Doubling keeps many small groups from reallocating each time: with capacity 10 and 12
      // needed, 20 are reserved.
      if (needed > m_Elements.capacity()) m_Elements.reserve(std::max(needed, 2 * m_Elements.capacity()));
      for (int i = 0; i < group->m_nElementCount; ++i) {
        m_Elements.push_back({group->m_apElements[i], MakeNavigation(group->m_nNavigation, m_nNavigationGroup)});
      }
    }
  }
}

void ZStandardWindow::CreateViews(ZMenuViewBuilder* builder, bool /*firstOpen*/, ZWINGROUP* parent,
                                  bool setDefaultFocus) {
  CreateBackgroundViews(builder, parent);
  m_Active.Clear();

  ZNavigationGroupParams params;
  params.windowWidth = m_W;
  params.lineSpace = m_nLineSpace;
  params.builder = builder;
  params.parent = parent;
  ZGUILayout previous;
  bool havePrevious = false;
  bool overflowLogged = false;
  for (std::size_t i = 0; i < m_Elements.size();) {
    // Group 2 laid out horizontally is 0x00020001: the shift gives 2, the mask 1. The run's first
    // entry sets the direction for the whole run, even if that entry is inactive.
    const std::uint32_t group = m_Elements[i].navigation >> 16;
    params.direction = static_cast<std::int32_t>(m_Elements[i].navigation & 0xFFFFu);
    IGUIElement* run[ZGUIElementList::kCapacity];
    int count = 0;
    for (; i < m_Elements.size() && (m_Elements[i].navigation >> 16) == group; ++i) {
      IGUIElement* element = m_Elements[i].element;
      if (!element->IsActive()) continue;
      if (!m_Active.Add(element)) {
        if (!overflowLogged) {
          Log("Menu: window \"%s\" has more than %d active elements; \"%s\" and those after it are not shown",
              GetName(), ZGUIElementList::kCapacity, element->GetName());
          overflowLogged = true;
        }
        // Goes on instead of stopping, so that i still moves past the remaining entries.
        continue;
      }
      // Cannot overrun: an element gets here only once m_Active, of the same capacity, has taken
      // it.
      run[count++] = element;
    }
    // A run with nothing to show leaves previous as it is, so the next run links onto the last one
    // laid out.
    if (count == 0) continue;
    float startX = 0.0f;
    float startY = 0.0f;
    previous = LayoutNavigationGroup(params, run, count, &startX, &startY, havePrevious ? &previous : nullptr);
    havePrevious = true;
  }

  if (setDefaultFocus) {
    ActivateMenuSystem();
    SetDefaultFocus();
  }
}

void ZStandardWindow::DestroyViews(ZMenuViewBuilder* builder, bool /*closing*/) {
  DestroyBackgroundViews(builder);
  for (IGUIElement* element : m_Active) element->DestroyViews(builder);
  // Until the next CreateViews, ticks and refreshes then find no elements whose views are gone.
  m_Active.Clear();
}

bool ZStandardWindow::OnFrame(std::int32_t focusId) {
  bool focusIsOurs = false;
  // By index: a tick may ask for changes that empty the list.
  for (int i = 0; i < m_Active.count; ++i) {
    IGUIElement* element = m_Active.elements[i];
    element->Tick(false);
    // A focusId of -1 matches no element. The loop continues after a match because the remaining
    // elements still need their tick.
    if (focusId != -1 && IGUIElement::GetButtonElementIndex(focusId) == element->m_nId) focusIsOurs = true;
  }
  return focusIsOurs;
}

void ZStandardWindow::UpdateElements() {
  for (IGUIElement* element : m_Active) element->Revert();
}

void ZStandardWindow::Refresh() {
  for (IGUIElement* element : m_Active) element->Refresh();
}

void ZStandardWindow::SetDefaultFocus() {
  for (IGUIElement* element : m_Active) {
    // Elements are tried in the order they were shown; one that refuses passes the turn to the
    // next.
    if (element->SetFocus(false)) return;
  }
}

}  // namespace vq
