// ZGUIGroup: up to kMaxElements GUI elements gathered under one named child of another object
// (a window's "Navigation", "Header" and "Browser", a list's "ItemLine", a toggle's
// "Options"). The group only refers to its elements; the registry owns them.
//
// Shown as an element, the group shows each of its elements at the group's position, moved by
// the element's own X and Y when it gives one (an unset coordinate counts as 0), and hands back
// an empty layout: the group itself neither links nor takes the focus.
#pragma once

#include <cstdint>

#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"

namespace vq {

class ZGUIGroup : public IGUIElement {
 public:
  static constexpr int kMaxElements = 16;
  enum Navigation : std::int32_t { kVertical = 0, kHorizontal = 1 };

  // The element's attributes, "SizeX", "SizeY" and "Navigation" ("Horizontal", "Vertical").
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // "GuiElement" children join the group; those past kMaxElements are dropped and logged.
  void ReadChild(const char* tag, ZGUIBase* child) override;
  ZGUIGroup* AsGroup() final { return this; }
  ZGUILayout* CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) override;
  void DestroyViews(ZMenuViewBuilder* builder) override;
  virtual void GetSize(float& width, float& height) const {
    width = m_SizeX;
    height = m_SizeY;
  }

  IGUIElement* m_apElements[kMaxElements] = {};
  std::int32_t m_nElementCount = 0;
  float m_SizeX = 0.0f;
  float m_SizeY = 0.0f;
  std::int32_t m_nNavigation = kVertical;
};

}  // namespace vq
