/*
 * Shows a named frame template as a menu element. CreateViews borrows the frame from the builder,
 * then colours and aligns it, and DestroyViews gives it back and clears the pointer, after which a
 * new view may be made.
 */
#include "engine/zwindows/xmlinterface/elements/ZXMLFrame.h"

#include "common/basic/ZLog.h"
#include "engine/zwindows/windows/ZFRAME.h"
#include "engine/zwindows/xmlinterface/elements/ZColorSet.h"
#include "engine/zwindows/xmlinterface/system/ZMenuViewBuilder.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

void ZXMLFrame::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  IGUIElement::ReadAttributes(attributes, registry);
  ReadXMLAttrString(m_Frame, attributes, "Frame");
  ReadXMLAttrFloat(m_W, attributes, "W");
  ReadXMLAttrFloat(m_H, attributes, "H");
}

ZGUILayout* ZXMLFrame::CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) {
  *out = ZGUILayout{};
  if (m_pFrameView) {
    Log("Menu: element \"%s\" is asked for its views while it shows them; refused", m_Name);
    return out;
  }
  if (builder) m_pFrameView = builder->CreateFrameView(x, y, parent, m_W, m_H, m_Frame.c_str());
  if (m_pFrameView) {
    // As a graphic: the colour set's normal colour (without one the frame keeps its own), and
    // the element's alignment.
    if (m_pColorSet) {
      const std::uint32_t color = m_pColorSet->GetColor(ZColorSet::kNormal);
      // Colour and alpha are set apart; the alpha is the top byte, so 0x80FFFFFF gives 128.
      m_pFrameView->SetRGB(color);
      m_pFrameView->SetAlpha(std::uint8_t(color >> 24));
    }
    ZMenuViewBuilder::ApplyLineAlignment(m_pFrameView, m_nAlignment);
  }
  // The size is reported even when no frame could be made, so the element keeps its W x H place in
  // the layout.
  out->width = m_W;
  out->height = m_H;
  return out;
}

void ZXMLFrame::DestroyViews(ZMenuViewBuilder* builder) {
  if (!m_pFrameView) return;
  if (builder) builder->ReleaseFrameView(m_pFrameView);
  m_pFrameView = nullptr;
}

}  // namespace vq
