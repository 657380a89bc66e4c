#include "engine/drawing/_wintel/renderd3d/ZRenderViewD3D.h"

#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZDrawSurfaceD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"

namespace vq {

ZDrawSurface* ZRenderViewD3D::MakeDrawSurface(bool onScreen) {
  return new (ZSourceTag{"engine\\drawing\\_wintel\\renderd3d\\renderviewd3d", 92})
      ZDrawSurfaceD3D(onScreen, dynamic_cast<ZRenderWintelD3D*>(GetRenderer()));
}

}  // namespace vq
