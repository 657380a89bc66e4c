/*
 * Adds the environment list to the entry's list mask at construction; beyond that no reflection is
 * made, since no view is built and nothing is recorded.
 */
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryReflectorD3D.h"

namespace vq {

ZRenderEntryReflectorD3D::ZRenderEntryReflectorD3D(const ZRenderEntryRequest& request) : ZRenderEntryGeomD3D(request) {
  m_nListMask |= entrylist::kEnvironment;
}

bool ZRenderEntryReflectorD3D::BuildReflectionView(ZReflectionView& out, const ZCameraView& camera) const {
  (void)out, (void)camera;
  // `out` keeps whatever the caller put there and must not be read as a view.
  return false;
}

void ZRenderEntryReflectorD3D::RenderReflection(ZRenderCommandList& list, ZRenderEntry* requesting,
                                                const ZCameraView& camera, IView* view, ZRenderPassContext* context,
                                                std::uint32_t stencil) {
  (void)list, (void)requesting, (void)camera, (void)view, (void)context, (void)stencil;
}

}  // namespace vq
