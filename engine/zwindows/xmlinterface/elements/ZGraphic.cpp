#include "engine/zwindows/xmlinterface/elements/ZGraphic.h"

#include "common/basic/ZLog.h"
#include "engine/zstdlib/math/ZVec.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/objects/ZWINOBJ.h"
#include "engine/zwindows/windows/ZWINPIC.h"
#include "engine/zwindows/xmlinterface/elements/ZElementHelpers.h"
#include "engine/zwindows/xmlinterface/system/ZMenuViewBuilder.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

namespace {

void SetButtonLook(ZWINGROUP* group, std::uint8_t mask, bool animateAlpha) {
  for (ZBaseGeom* c = group->GetFirstChild(); c; c = c->GetNextSibling()) {
    ZGEOM* geom = c->GetGeom();
    if (!geom || !geom->IsKindOf<ZWINOBJ>()) continue;
    static_cast<ZWINOBJ*>(geom)->SetStateMask(mask);
  }
  SetGroupObjectOption(group, ZMenuViewBuilder::kAnimateAlphaFlag, animateAlpha);
}

// The element's alignment (0 right, 1 left, 2 centre) becomes every object's horizontal
// alignment: a right-aligned graphic ends at its position, a centred one is centred on it.
void AlignObjects(ZWINGROUP* group, std::int32_t alignment) {
  for (ZBaseGeom* c = group->GetFirstChild(); c; c = c->GetNextSibling()) {
    ZGEOM* geom = c->GetGeom();
    if (geom && geom->IsKindOf<ZWINOBJ>()) ZMenuViewBuilder::ApplyLineAlignment(static_cast<ZWINOBJ*>(geom), alignment);
  }
}

// Mirrors every picture left to right. Mirroring is its own inverse, so doing it again when
// the view is returned leaves the template as it was; it is also the mirroring a picture
// undoes when a saved game is loaded.
void MirrorPictures(ZWINGROUP* group) {
  for (ZBaseGeom* c = group->GetFirstChild(); c; c = c->GetNextSibling()) {
    ZGEOM* geom = c->GetGeom();
    if (!geom || !geom->IsKindOf<ZWINPIC>()) continue;
    auto* picture = static_cast<ZWINPIC*>(geom);
    picture->Flip(false);
    picture->MarkDirty();
  }
}

}  // namespace

void ZGraphic::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  IGUIElement::ReadAttributes(attributes, registry);
  ReadXMLAttrString(m_Graphic, attributes, "Graphic");
  ReadXMLAttrBool(m_bMirrorY, attributes, "MirrorY");
  ReadXMLAttrInt(m_nPriority, attributes, "Priority");
  ReadXMLAttrBool(m_bUseAsButton, attributes, "UseAsButton");
  ReadXMLAttrBool(m_bAnimateAlpha, attributes, "AnimateAlpha");
}

const char* ZGraphic::GetTemplateName() const { return m_Graphic.empty() ? m_Name : m_Graphic.c_str(); }

ZGUILayout* ZGraphic::CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) {
  *out = ZGUILayout{};
  if (m_pGraphicView) {
    Log("Menu: element \"%s\" is asked for its views while it shows them; refused", m_Name);
    return out;
  }
  if (!builder) return out;
  m_pGraphicView = builder->CreateGraphicView(x, y, m_pColorSet, parent, GetTemplateName(), m_nPriority);
  if (!m_pGraphicView) {
    Log("Menu: graphic element \"%s\" finds no graphic template \"%s\" (or its layer %d is outside 1 to 15); "
        "nothing shown",
        m_Name, GetTemplateName(), m_nPriority);
    return out;
  }
  AlignObjects(m_pGraphicView, m_nAlignment);
  ZVec2 size;
  GetGroupExtent(m_pGraphicView, size);
  out->width = size.x;
  out->height = size.y;
  if (m_bUseAsButton) SetButtonLook(m_pGraphicView, kButtonStateMask, m_bAnimateAlpha);
  if (m_bMirrorY) MirrorPictures(m_pGraphicView);
  return out;
}

void ZGraphic::DestroyViews(ZMenuViewBuilder* builder) {
  if (!m_pGraphicView) return;
  if (m_bUseAsButton) SetButtonLook(m_pGraphicView, kPlainStateMask, false);
  if (builder) builder->ReleaseGraphicView(m_pGraphicView);
  if (m_bMirrorY) MirrorPictures(m_pGraphicView);
  m_pGraphicView = nullptr;
}

}  // namespace vq
