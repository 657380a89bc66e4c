#include "engine/drawing/standin/ZLinkedRenderStandIn.h"

#include "engine/drawing/standin/ZPrimControlStandIn.h"
#include "engine/drawing/standin/ZRenderEntryBones.h"
#include "engine/system/modules/ZPrimControlBase.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"

namespace vq {

namespace linked_render_standin {

class Entry final : public ILinkedRenderEntry {
 public:
  Entry(ZLnkAnimController& controller, const IAnimBoneResources& resources, int boneCount, std::uint8_t level)
      : m_Entry(controller, resources, ZPrimControlStandIn::EntryIds(), true, boneCount), m_Level(level) {}
  float* GetBoneRecords() const override { return m_Entry.GetBoneRecords(); }
  std::uint8_t GetDetailLevel() const override { return m_Level; }

 private:
  ZRenderEntryBones m_Entry;
  std::uint8_t m_Level;
};

}  // namespace linked_render_standin

ZLinkedRenderStandIn::ZLinkedRenderStandIn(const ZPrimControlBase& prims)
    : m_Prims(prims), m_pPrevious(SetLinkedRenderer(this)) {}

ZLinkedRenderStandIn::~ZLinkedRenderStandIn() { SetLinkedRenderer(m_pPrevious); }

std::unique_ptr<ILinkedRenderEntry> ZLinkedRenderStandIn::CreateBonesEntry(ZLnkAnimController& controller,
                                                                           std::uint32_t prim,
                                                                           const ZSkeletonPrim& skeleton,
                                                                           std::uint8_t detailLevel) {
  const IAnimBoneResources* resources = m_Prims.GetBoneResources(prim);
  if (!resources) return nullptr;
  ++m_nEntries;
  return std::make_unique<linked_render_standin::Entry>(controller, *resources, skeleton.BoneCount(), detailLevel);
}

}  // namespace vq
