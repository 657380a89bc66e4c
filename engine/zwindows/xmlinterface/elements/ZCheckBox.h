// ZCheckBox: a toggle between 0 and 1, whatever bounds its menu file gives, shown as its label
// beside the button graphic BGChecked (value 1) or BGUnchecked (any other value).
#pragma once

#include "engine/zwindows/xmlinterface/elements/ZToggle.h"

namespace vq {

class ZCheckBox : public ZToggle {
 public:
  // "BGChecked", "BGUnchecked" (button-graphic names) after the toggle's; a name that is not
  // defined is logged and gives no graphic.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // Bounds 0 and 1, step 1; the toggle's views without its value text; then the graphic and
  // label of the value.
  ZGUILayout* CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) override;
  // The label, and the button's graphic parts replaced by those of the value's graphic.
  void UpdateValueText() override;

  ZMenuViewBuilder* m_pBuilder = nullptr;    // of the last CreateViews
  ZButtonGraphic* m_pBGChecked = nullptr;    // borrowed from the registry, or null
  ZButtonGraphic* m_pBGUnchecked = nullptr;  // borrowed from the registry, or null
  bool m_bSuppressText = false;              // set while the toggle's views are made

 private:
  void ForceBounds();
};

}  // namespace vq
