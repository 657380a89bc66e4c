// ZGraphic: a picture of a menu window, cloned from the named template of the view builder's
// "Graphic" pool. As a button look-alike its objects take the normal, focus and disabled states
// and may pulse; it never takes the focus itself. Its objects take the element's alignment, and
// with MirrorY its pictures show mirrored left to right while the view is lent.
#pragma once

#include <cstdint>
#include <string>

#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"

namespace vq {

class ZGraphic : public IGUIElement {
 public:
  // The state mask of the objects of a graphic used as a button, and the one they get back.
  static constexpr std::uint8_t kButtonStateMask = 41;
  static constexpr std::uint8_t kPlainStateMask = 128;

  // "Graphic", "MirrorY", "Priority", "UseAsButton", "AnimateAlpha" after the element's.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // A missing template is refused (logged, the layout empty), as is a second view.
  ZGUILayout* CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) override;
  void DestroyViews(ZMenuViewBuilder* builder) override;

  // The template name: Graphic, or the element's name when that is empty.
  const char* GetTemplateName() const;
  ZWINGROUP* GetGraphicView() const { return m_pGraphicView; }

  std::string m_Graphic;                // template name; empty: the element's name
  ZWINGROUP* m_pGraphicView = nullptr;  // lent by the view builder; null while not shown
  bool m_bMirrorY = false;
  std::int32_t m_nPriority = -1;  // layer 1 to 15; -1 keeps the template's
  bool m_bUseAsButton = false;
  bool m_bAnimateAlpha = false;
};

}  // namespace vq
