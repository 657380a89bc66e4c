/*
 * Builds the static text view of a menu element from a lent window group. CreateViews formats the
 * group's lines with the attributes read earlier, fills in the text and measures the result;
 * DestroyViews hands the group back. The view pointer is the state they share: while it is set a
 * new view is refused, and without it a text update does nothing.
 */
#include "engine/zwindows/xmlinterface/elements/ZTextBlock.h"

#include "common/basic/ZLog.h"
#include "engine/zstdlib/math/ZVec.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/text/ZLINEOBJ.h"
#include "engine/zwindows/xmlinterface/elements/ZElementHelpers.h"
#include "engine/zwindows/xmlinterface/elements/ZNavigator.h"
#include "engine/zwindows/xmlinterface/system/ZMenuViewBuilder.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

void ZTextBlock::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  IGUIElement::ReadAttributes(attributes, registry);
  ReadXMLAttrString(m_Text, attributes, "Text");
  ReadXMLAttrInt(m_nLineSpace, attributes, "LineSpace");
  ReadXMLAttrInt(m_nWidth, attributes, "Width");
}

ZGUILayout* ZTextBlock::CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) {
  *out = ZGUILayout{};
  if (m_pTextView) {
    // A second view would leave the first one lent out for good.
    Log("Menu: element \"%s\" is asked for its views while it shows them; refused", m_Name);
    return out;
  }
  if (!builder) return out;
  m_pTextView = builder->CreateTextView(x, y, m_pColorSet, parent, ZMenuViewBuilder::kColorBackground, m_nFont,
                                        m_bShadow, m_nAlignment);
  if (!m_pTextView) return out;
  // Only children whose geom is a ZLINEOBJ take spacing and wrap width; the kind test is what
  // makes the cast below valid.
  for (ZBaseGeom* c = m_pTextView->GetFirstChild(); c; c = c->GetNextSibling()) {
    ZGEOM* geom = c->GetGeom();
    if (!geom || !geom->IsKindOf<ZLINEOBJ>()) continue;
    auto* line = static_cast<ZLINEOBJ*>(geom);
    line->TakeLineSpacing(m_nLineSpace);
    line->SetWrapWidth(m_nWidth);
  }
  // This call is virtual, so a derived block can decide what is shown. It comes before the
  // measuring, so the extent is taken with the text in place.
  UpdateText();
  ZVec2 size;
  GetGroupExtent(m_pTextView, size);
  out->width = size.x;
  out->height = size.y;
  return out;
}

void ZTextBlock::DestroyViews(ZMenuViewBuilder* builder) {
  if (!m_pTextView) return;
  if (builder) builder->ReleaseGroupView(m_pTextView);
  m_pTextView = nullptr;
}

void ZTextBlock::UpdateText() {
  if (!m_pTextView) return;
  const std::string shown = ResolveMenuText(m_Text.c_str());
  m_pTextView->SetChildrenText(shown.c_str());
}

}  // namespace vq
