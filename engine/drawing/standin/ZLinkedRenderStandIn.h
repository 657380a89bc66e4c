// ZLinkedRenderStandIn: the linked objects' renderer until the renderer lands: it makes the CPU
// skinned render entries (ZRenderEntryBones) of linked objects from the bone resources a prim
// control gives for their skinned prims (ZPrimControlBase::GetBoneResources). Constructing it
// makes it the linked objects' renderer until it is destroyed; the headless render module owns
// one over its prims.
//
// Like the renderer's draw pass, UpdateBones brings the bones of every skinned linked object it
// made an entry for up to date once per drawn frame (ZBonePass), in the order the entries were
// made, after sweeping the current animation database's block cache. An entry belongs to its
// linked object (the owner of its controller's channels) and may outlive the stand-in; it then
// simply leaves no trace here. A new entry shows the skeleton's default pose until its first
// drawn frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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
  int LiveEntries() const { return int(m_Entries.size()); }

  // The bone pass of every live entry's linked object: frameTime in seconds since the last
  // drawn frame, `ticks` the engine ticks now (1/1024 s), `frameNumber` the drawn frame's
  // number. Returns the objects whose bones were updated.
  int UpdateBones(float frameTime, std::int32_t ticks, int frameNumber);

 private:
  class Entry;
  friend class Entry;

  const ZPrimControlBase& m_Prims;
  ZLinkedRenderer* m_pPrevious;
  int m_nEntries = 0;
  std::vector<Entry*> m_Entries;  // live entries, oldest first
};

}  // namespace vq
