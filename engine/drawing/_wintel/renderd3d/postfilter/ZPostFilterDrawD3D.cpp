#include "engine/drawing/_wintel/renderd3d/postfilter/ZPostFilterDrawD3D.h"

#include "engine/drawing/draw/IDraw.h"
#include "engine/drawing/module/ZRenderBaseDll.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/geomsbase/geoms/ZGEOM.h"

namespace vq {

ZPostFilterDrawD3D::ZPostFilterDrawD3D() : m_pPrevious(SetPostFilterDraw(this)) {}

ZPostFilterDrawD3D::~ZPostFilterDrawD3D() {
  if (FindPostFilterDraw() == this) SetPostFilterDraw(m_pPrevious);
}

ZPostFilter* ZPostFilterDrawD3D::GetPostFilter(std::uint32_t camera) {
  // The module outlives its renderers: a scene can run with none (a tool, a saved state played
  // back), and then no camera has a filter.
  ZRender* render = GetCurrentRender();
  IDraw* draw = render ? render->GetDraw() : nullptr;
  if (!draw) return nullptr;
  const ZGEOM* geom = GetGeomFromRef(camera);
  if (!geom) return nullptr;
  return draw->FindPostFilter(geom->GetBaseGeom());
}

int ZPostFilterDrawD3D::GetPostFilterLOD() const {
  const ZRenderBaseDll* module = ZRenderBaseDll::Current();
  // The option is a number read as a float: any value other than 0 and 2 counts as 1.
  const float level = module ? module->m_Options.postFilterLevel : 0.0f;
  return level == 0.0f ? 0 : level == 2.0f ? 2 : 1;
}

}  // namespace vq
