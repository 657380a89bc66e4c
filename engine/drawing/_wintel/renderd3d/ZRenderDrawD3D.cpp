#include "engine/drawing/_wintel/renderd3d/ZRenderDrawD3D.h"

#include "common/basic/ZMemory.h"
#include "engine/drawing/draw/ZRenderViewBase.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"

namespace vq {

// The views go while this object's own entry release still runs.
ZRenderDrawD3D::~ZRenderDrawD3D() { Shutdown(); }

IView* ZRenderDrawD3D::CreateViewObject(ZRender* render, int index, int key) {
  return ZNEW ZRenderViewBase(render, this, index, key);
}

void ZRenderDrawD3D::DrawFrame(ZRender* render) {
  if (!render) return;
  for (int i = 0; i < GetViewCount(); ++i) {
    IView* view = GetView(i);
    if (view->GetRenderer() != render) continue;
    const ZViewRect rect = view->GetViewport();
    render->SetViewport(int(rect.x0), int(rect.y0), int(rect.x1 - rect.x0), int(rect.y1 - rect.y0));
    const ZCAMERA* camera = view->GetCamera(0);
    render->Clear(3, 0xFF000000u | (camera ? camera->m_lClearColor & 0xFFFFFFu : 0u));
  }
}

}  // namespace vq
