// ZGUIToggle: a toggle that shows its value as one of its child elements ("GuiElement"
// children, one per value from 0): the child of the value shows itself inside the toggle's
// button, the others show nothing. A value that names no child leaves the shown child as it
// is (logged).
#pragma once

#include <vector>

#include "engine/zwindows/xmlinterface/elements/ZToggle.h"

namespace vq {

class ZGUIToggle : public ZToggle {
 public:
  // "GuiElement" children are the value elements, in order.
  void ReadChild(const char* tag, ZGUIBase* child) override;
  // Remembers the builder and parent, then the toggle's views.
  ZGUILayout* CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) override;
  // The children's views, then its own.
  void DestroyViews(ZMenuViewBuilder* builder) override;
  // The child of the value shows itself in the button; every other child's views go.
  void UpdateValueText() override;

  // Every child takes the colour set; the shown child is made again in it.
  void SetChildColorSet(ZColorSet* colorSet);

  std::vector<IGUIElement*> m_Children;   // borrowed: the registry owns them
  ZMenuViewBuilder* m_pBuilder = nullptr;  // of the last CreateViews
  ZWINGROUP* m_pParent = nullptr;          // of the last CreateViews
};

}  // namespace vq
