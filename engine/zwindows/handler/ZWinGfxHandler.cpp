#include "engine/zwindows/handler/ZWinGfxHandler.h"

#include <algorithm>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/zwindows/windows/ZFRAME.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZWinGfxHandler(::vq::ZWinGfxHandler::kClassConstant,
                               ZGeomClassInfo("ZWinGfxHandler", sizeof(::vq::ZWinGfxHandler), "ZWINGROUP",
                                              ::vq::ZWinGfxHandler::kClassConstant),
                               &CreateGeomOfClass<::vq::ZWinGfxHandler>);
}  // namespace geomclass

ZGeomClassEntry& ZWinGfxHandler::StaticClassEntry() { return geomclass::ZWinGfxHandler; }

void ZWinGfxHandler::OnInitStage0() {
  ZWINGROUP::OnInitStage0();
  SetHidden(true);
}

void ZWinGfxHandler::CopyFrom(ZGEOM* other) {
  ZWINGROUP::CopyFrom(other);
  if (!other || other == this || !other->IsKindOf<ZWinGfxHandler>()) return;
  const auto* src = static_cast<const ZWinGfxHandler*>(other);
  m_FrameTemplate = src->m_FrameTemplate;
  m_FrameTemplateAlt = src->m_FrameTemplateAlt;
  m_Font = src->m_Font;
  for (int i = 0; i < kStateColors; ++i) m_StateColors[i] = src->m_StateColors[i];
  m_pButtonText = src->m_pButtonText;
  for (int i = 0; i < 6; ++i) m_Reserved[i] = src->m_Reserved[i];
}

ZFRAME* ZWinGfxHandler::CreateFrame(ZGROUP* parent, std::int32_t width, std::int32_t height, bool alternative) {
  ZGEOM* templ = GetGeomFromRef(alternative ? m_FrameTemplateAlt : m_FrameTemplate);
  if (!parent || !templ || !templ->IsKindOf<ZFRAME>()) {
    Log("Drawing handler %s: no %sframe template to clone", GetName(), alternative ? "alternative " : "");
    return nullptr;
  }
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  const ZVec3 origin{0.0f, 0.0f, 0.0f};
  ZGEOM* clone = templ->CloneAt(parent, &identity, &origin, nullptr, 0);
  if (!clone) return nullptr;
  auto* frame = static_cast<ZFRAME*>(clone);
  frame->SetSize(width, height);
  return frame;
}

void ZWinGfxHandler::PlaceDialog(std::int32_t screenWidth, std::int32_t screenHeight, std::int32_t parentX,
                                 std::int32_t parentY, std::int32_t frameWidth, std::int32_t frameHeight,
                                 std::int32_t& x, std::int32_t& y) {
  // Signed and wide: what is left of the screen may be negative, and is then no room at all.
  const std::int64_t roomX = std::int64_t(screenWidth) - parentX - frameWidth;
  const std::int64_t roomY = std::int64_t(screenHeight) - parentY - frameHeight;
  x = std::int32_t(std::clamp<std::int64_t>(roomX / 2, 0, INT32_MAX));
  y = std::int32_t(std::clamp<std::int64_t>(roomY / 2, 0, INT32_MAX));
}

}  // namespace vq
