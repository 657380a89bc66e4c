#include "engine/zwindows/xmlinterface/system/ZNavigationGroup.h"

#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/controls/ZControlStates.h"
#include "engine/zwindows/xmlinterface/system/IWindowInterface.h"

namespace vq {

namespace {

// Sets one focus link when both controls exist (an element may lack an end).
void SetNavigationLink(ZCONTROL* from, ZCONTROL* to, int direction) {
  if (from && to) from->SetLink(to, direction);
}

bool HasExplicitPosition(const IGUIElement* element) {
  return element->m_X != ZGUIBase::kUnsetPosition || element->m_Y > ZGUIBase::kUnsetPosition;
}

// The cursor x of an element in a vertical group, by the element's alignment.
float AlignedX(const IGUIElement* element, float startX, float windowWidth) {
  switch (element->m_nAlignment) {
    case IGUIElement::kAlignRight:
      return windowWidth;
    case IGUIElement::kAlignCenter:
      return windowWidth / 2;
    default:
      return startX;
  }
}

void LinkVertically(const ZGUILayout* const* records, int count) {
  // The ring runs through every record, the previous group's included when it is the first.
  for (int i = 0; i < count; ++i) {
    const ZGUILayout* before = records[(i + count - 1) % count];
    const ZGUILayout* after = records[(i + 1) % count];
    SetNavigationLink(records[i]->top, before->bottom, kFocusUp);
    SetNavigationLink(records[i]->bottom, after->top, kFocusDown);
  }
}

void LinkHorizontally(const ZGUILayout* const* records, int count, const ZGUILayout* previous) {
  for (int i = 0; i < count; ++i) {
    const ZGUILayout* before = records[(i + count - 1) % count];
    const ZGUILayout* after = records[(i + 1) % count];
    SetNavigationLink(records[i]->left, before->bottom, kFocusLeft);
    SetNavigationLink(records[i]->right, after->top, kFocusRight);
  }
  if (!previous || count == 0) return;
  // The row hangs below the previous group: down from it reaches the first element, up from
  // any element of the row goes back to it.
  SetNavigationLink(previous->bottom, records[0]->top, kFocusDown);
  SetNavigationLink(records[0]->top, previous->bottom, kFocusUp);
  SetNavigationLink(previous->top, records[0]->bottom, kFocusUp);
  SetNavigationLink(records[0]->bottom, previous->top, kFocusDown);
  for (int i = 1; i < count; ++i) SetNavigationLink(records[i]->top, previous->bottom, kFocusUp);
}

}  // namespace

ZGUILayout LayoutNavigationGroup(const ZNavigationGroupParams& params, IGUIElement* const* elements, int count,
                                 float* startX, float* startY, const ZGUILayout* previous) {
  const bool horizontal = params.direction == IWindowInterface::kHorizontal;
  if (count > kMaxNavigationGroupElements) count = kMaxNavigationGroupElements;

  ZGUILayout records[kMaxNavigationGroupElements];
  float cursorX = *startX;
  float cursorY = *startY;
  for (int i = 0; i < count; ++i) {
    IGUIElement* element = elements[i];
    if (!horizontal) cursorX = AlignedX(element, *startX, params.windowWidth);
    if (HasExplicitPosition(element)) {
      if (element->m_X != ZGUIBase::kUnsetPosition) cursorX = element->m_X;
      if (element->m_Y > ZGUIBase::kUnsetPosition) cursorY = element->m_Y;
    }
    element->CreateViews(&records[i], cursorX, cursorY, params.builder, params.parent);
    if (horizontal) {
      cursorX += records[i].width + 5.0f;
    } else {
      cursorY += records[i].height + static_cast<float>(params.lineSpace);
    }
  }
  if (horizontal && count > 0) *startY += static_cast<float>(params.lineSpace) + records[0].height;

  const bool previousLinkable = previous && previous->linkable;
  // The linkable records; in a vertical group the previous group's leads the ring.
  const ZGUILayout* ring[kMaxNavigationGroupElements + 1];
  int ringCount = 0;
  if (previousLinkable && !horizontal) ring[ringCount++] = previous;
  const int firstElement = ringCount;
  for (int i = 0; i < count; ++i) {
    if (records[i].linkable) ring[ringCount++] = &records[i];
  }
  const int linkableElements = ringCount - firstElement;
  if (linkableElements == 0) return previous ? *previous : ZGUILayout{};

  if (horizontal) {
    LinkHorizontally(ring, ringCount, previousLinkable ? previous : nullptr);
  } else {
    LinkVertically(ring, ringCount);
  }

  ZGUILayout group;
  const ZGUILayout* first = ring[firstElement];
  const ZGUILayout* last = ring[ringCount - 1];
  group.top = previousLinkable && previous->top ? previous->top : first->top;
  group.bottom = horizontal ? first->bottom : last->bottom;
  group.linkable = group.top || group.bottom;
  return group;
}

}  // namespace vq
