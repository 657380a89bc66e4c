// ZTextBlock: a static text of a menu window. Its text is a localisation key (shown literally
// after a leading '%'), every {token} left out, wrapped at Width pixels. It has no focusable view.
#pragma once

#include <cstdint>
#include <string>

#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"

namespace vq {

class ZTextBlock : public IGUIElement {
 public:
  static constexpr std::int32_t kDefaultWidth = 400;

  // "Text", "LineSpace", "Width" after the element's.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // Refused (logged, the layout empty) while views exist.
  ZGUILayout* CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) override;
  void DestroyViews(ZMenuViewBuilder* builder) override;

  // Shows the resolved text on every line of the view (nothing without one).
  virtual void UpdateText();

  ZWINGROUP* GetTextView() const { return m_pTextView; }

  ZWINGROUP* m_pTextView = nullptr;  // lent by the view builder; null while not shown
  std::int32_t m_nLineSpace = 0;     // extra pixels per line
  std::string m_Text;
  std::int32_t m_nWidth = kDefaultWidth;  // wrap width, pixels
};

}  // namespace vq
