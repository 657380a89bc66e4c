// ZLinkedRenderStandIn: the linked objects' renderer until the renderer lands: it makes the CPU
// skinned render entries (ZRenderEntryBones) of linked objects from the bone resources a prim
// control gives for their skinned prims (ZPrimControlBase::GetBoneResources). Constructing it
// makes it the linked objects' renderer until it is destroyed; the headless render module owns
// one over its prims.
#pragma once

#include <memory>

#include "engine/geomsextend/animation/linked/ZLinkedRenderer.h"

namespace vq {

class ZPrimControlBase;

class ZLinkedRenderStandIn final : public ZLinkedRenderer {
 public:
  explicit ZLinkedRenderStandIn(const ZPrimControlBase& prims);
  ~ZLinkedRenderStandIn() override;
  ZLinkedRenderStandIn(const ZLinkedRenderStandIn&) = delete;
  ZLinkedRenderStandIn& operator=(const ZLinkedRenderStandIn&) = delete;

  std::unique_ptr<ILinkedRenderEntry> CreateBonesEntry(ZLnkAnimController& controller, std::uint32_t prim,
                                                       const ZSkeletonPrim& skeleton,
                                                       std::uint8_t detailLevel) override;
  int EntriesMade() const { return m_nEntries; }

 private:
  const ZPrimControlBase& m_Prims;
  ZLinkedRenderer* m_pPrevious;
  int m_nEntries = 0;
};

}  // namespace vq
