#include "engine/drawing/standin/ZRenderModuleStandIn.h"

#include <string>

#include "common/basic/ZMemory.h"

namespace vq {

ZRenderModuleStandIn::ZRenderModuleStandIn() { SetModule(nullptr, "Headless"); }

ZRenderModule* ZRenderModuleStandIn::Create() { return ZNEW ZRenderModuleStandIn(); }

std::size_t ZRenderModuleStandIn::PreparePrimitives(const std::uint8_t* data, std::size_t size) {
  // The load's own log line names the scene these prims belong to.
  return m_Prims.LoadPrimitives(data, size, std::string());
}

}  // namespace vq
