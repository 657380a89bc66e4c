/*
 * Supplies the view's two device-bound parts, its draw surface and its post filter, both built on
 * the view's renderer cast to the Direct3D one. The cast gives null for another kind of renderer.
 */
#include "engine/drawing/_wintel/renderd3d/ZRenderViewD3D.h"

#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZDrawSurfaceD3D.h"
#include "engine/drawing/_wintel/renderd3d/postfilter/ZPostFilterWintelD3D.h"
#include "engine/drawing/module/ZRenderBaseDll.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"

namespace vq {

ZDrawSurface* ZRenderViewD3D::MakeDrawSurface(bool onScreen) {
  return new (ZSourceTag{"engine\\drawing\\_wintel\\renderd3d\\renderviewd3d", 92})
      ZDrawSurfaceD3D(onScreen, dynamic_cast<ZRenderWintelD3D*>(GetRenderer()));
}

void ZRenderViewD3D::CreatePostFilter() {
  ZDirect3DDevice* device = D3DState().device;
  if (!device) return;
  if (ZPostFilterWintelD3D* current = ZPostFilterWintelD3D::Current()) current->ReleaseDeviceObjects();
  const ZRenderBaseDll* module = ZRenderBaseDll::Current();
  auto* filter = new (ZSourceTag{"engine\\drawing\\_wintel\\renderd3d\\renderviewd3d", 120}) ZPostFilterWintelD3D(
      *device, dynamic_cast<ZRenderWintelD3D*>(GetRenderer()), module ? module->m_Options.postFilterLevel : 0.0f,
      IsFrontEndSceneLoaded());
  filter->Init();
  SetPostFilter(filter);
  // The view's rectangle holds corners, SetViewRect takes a position and a size: x0 = 100 and x1 =
  // 740 become x 100, width 640.
  const ZViewRect rect = GetViewport();
  filter->SetViewRect(rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0);
}

}  // namespace vq
