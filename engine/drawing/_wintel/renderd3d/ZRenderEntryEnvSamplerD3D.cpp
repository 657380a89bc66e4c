/*
 * A geom entry that also joins the environment list and whose own Render records nothing.
 */
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryEnvSamplerD3D.h"

namespace vq {

ZRenderEntryEnvSamplerD3D::ZRenderEntryEnvSamplerD3D(const ZRenderEntryRequest& request)
    : ZRenderEntryGeomD3D(request) {
  // Or-ed in, so list bits set by the base constructors survive.
  m_nListMask |= entrylist::kEnvironment;
}

ZRenderEntryEnvSamplerD3D::~ZRenderEntryEnvSamplerD3D() = default;

void ZRenderEntryEnvSamplerD3D::Render(ZRenderCommandList*, ZRenderEntry*, ZViewSpace*, IView*, ZRenderPassContext*) {}

}  // namespace vq
