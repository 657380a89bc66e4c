// Navigation groups: a window's elements are shown in runs that are stacked one below the other
// (vertical) or side by side (horizontal) and whose buttons are linked for the arrow keys, with
// wrap-around at both ends. Each group hands back a layout record of its own (no size; its top
// end is the first linkable element's, or the previous group's, its bottom end the last one's
// in a vertical group, the first one's in a horizontal one), so that the next group of the
// window links onto it. The links are the buttons' focus links: 1 left, 2 right, 3 up, 4 down.
#pragma once

#include <cstdint>

#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"

namespace vq {

class ZMenuViewBuilder;
class ZWINGROUP;

struct ZNavigationGroupParams {
  std::int32_t direction = 0;  // 0 vertical, 1 horizontal (IWindowInterface::Navigation)
  float windowWidth = 0.0f;    // W of the window: right- and centre-aligned elements use it
  std::int32_t lineSpace = 0;  // vertical gap between stacked elements, pixels
  ZMenuViewBuilder* builder = nullptr;
  ZWINGROUP* parent = nullptr;  // where the elements create their views
};

// Most elements one navigation group lays out; the caller keeps to it.
constexpr int kMaxNavigationGroupElements = 44;

// Creates the views of `count` elements (at most kMaxNavigationGroupElements) from the start
// position (*startX, *startY), links their buttons and returns the group's layout record. A
// horizontal group moves *startY down by the line space plus its first element's height.
// `previous` is the record of the window's previous group, or null.
ZGUILayout LayoutNavigationGroup(const ZNavigationGroupParams& params, IGUIElement* const* elements, int count,
                                 float* startX, float* startY, const ZGUILayout* previous);

}  // namespace vq
