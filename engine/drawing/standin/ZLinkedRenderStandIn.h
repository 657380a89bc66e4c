// ZLinkedRenderStandIn: the linked objects' renderer until the renderer lands: it makes the CPU
// skinned render entries (ZRenderEntryBones) of linked objects from the bone resources of a
// headless prim control's skinned prims. Installing it makes it the linked objects' renderer
// until it is destroyed.
#pragma once

#include <memory>

#include "engine/geomsextend/animation/linked/ZLinkedRenderer.h"

namespace vq {

class ZPrimControlStandIn;

class ZLinkedRenderStandIn final : public ZLinkedRenderer {
 public:
  explicit ZLinkedRenderStandIn(const ZPrimControlStandIn& prims);
  ~ZLinkedRenderStandIn() override;
  ZLinkedRenderStandIn(const ZLinkedRenderStandIn&) = delete;
  ZLinkedRenderStandIn& operator=(const ZLinkedRenderStandIn&) = delete;

  std::unique_ptr<ILinkedRenderEntry> CreateBonesEntry(ZLnkAnimController& controller, std::uint32_t prim,
                                                       const ZSkeletonPrim& skeleton,
                                                       std::uint8_t detailLevel) override;
  int EntriesMade() const { return m_nEntries; }

 private:
  const ZPrimControlStandIn& m_Prims;
  ZLinkedRenderer* m_pPrevious;
  int m_nEntries = 0;
};

}  // namespace vq
