#include "engine/drawing/standin/ZLinkedRenderStandIn.h"

#include <algorithm>

#include "engine/drawing/renderer/ZRender.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/standin/ZRenderEntryBones.h"
#include "engine/system/modules/ZPrimControlBase.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/controller/ZBonePass.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/geomsextend/animation/tracks/ZAnimBlockCache.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"

namespace vq {

namespace linked_render_standin {

// The pass's questions, answered by the linked object.
class PassHooks final : public IBonePassHooks {
 public:
  explicit PassHooks(ZLNKOBJ& object) : m_Object(object) {}
  void UpdateAimPose(ZLnkAnimController&) override { m_Object.UpdateAimPose(); }
  std::uint32_t GetRenderBoneMask() override {
    return m_Object.IsKindOf<ZLNKWHANDS>() ? static_cast<ZLNKWHANDS&>(m_Object).GetRenderBoneMask() : 0;
  }
  void PlaceAttachedGeom(std::uint32_t geom, int bone, const ZMat3& rotation, const ZVec3& position) override {
    if (ZGEOM* attached = GetGeomFromRef(geom))
      attached->BoneParticleHook(rotation, position, m_Object.m_pBaseGeom, bone);
  }

 private:
  ZLNKOBJ& m_Object;
};

}  // namespace linked_render_standin

class ZLinkedRenderStandIn::Entry final : public ILinkedRenderEntry {
 public:
  Entry(ZLinkedRenderStandIn& owner, ZLnkAnimController& controller, const IAnimBoneResources& resources,
        const ZSkeletonPrim& skeleton, std::uint8_t level)
      : m_pOwner(&owner),
        m_Controller(controller),
        m_Entry(controller, resources, ZPrimControlWintel::EntryIds(), true, skeleton.BoneCount()),
        m_Level(level) {
    // Until its first drawn frame the entry shows the prim's default pose, so bone queries
    // made before it read a pose rather than unwritten memory.
    ZBones::ComposeDefaultPose(skeleton, m_Entry.GetBoneRecords());
    owner.m_Entries.push_back(this);
  }
  ~Entry() override {
    if (!m_pOwner) return;
    auto& entries = m_pOwner->m_Entries;
    entries.erase(std::find(entries.begin(), entries.end(), this));
  }
  float* GetBoneRecords() const override { return m_Entry.GetBoneRecords(); }
  std::uint8_t GetDetailLevel() const override { return m_Level; }

  // The linked object the controller's channels belong to, or null.
  ZLNKOBJ* Object() const {
    ZGEOM* owner = m_Controller.m_Channels[0].m_pOwner;
    return owner && owner->IsKindOf<ZLNKOBJ>() ? static_cast<ZLNKOBJ*>(owner) : nullptr;
  }
  ZLnkAnimController& Controller() const { return m_Controller; }

  ZLinkedRenderStandIn* m_pOwner;  // null once the stand-in is gone

 private:
  ZLnkAnimController& m_Controller;
  ZRenderEntryBones m_Entry;
  std::uint8_t m_Level;
};

ZLinkedRenderStandIn::ZLinkedRenderStandIn(const ZPrimControlBase& prims)
    : m_Prims(prims), m_pPrevious(SetLinkedRenderer(this)) {}

ZLinkedRenderStandIn::~ZLinkedRenderStandIn() {
  for (Entry* entry : m_Entries) entry->m_pOwner = nullptr;
  SetLinkedRenderer(m_pPrevious);
}

std::unique_ptr<ILinkedRenderEntry> ZLinkedRenderStandIn::CreateBonesEntry(ZLnkAnimController& controller,
                                                                           std::uint32_t prim,
                                                                           const ZSkeletonPrim& skeleton,
                                                                           std::uint8_t detailLevel) {
  const IAnimBoneResources* resources = m_Prims.GetBoneResources(prim);
  if (!resources) return nullptr;
  ++m_nEntries;
  return std::make_unique<Entry>(*this, controller, *resources, skeleton, detailLevel);
}

int ZLinkedRenderStandIn::UpdateBones(float frameTime, std::int32_t ticks, int frameNumber) {
  int updated = 0;
  ZAnimDataBase* db = ZAnimDataBase::Current();
  // A drawn frame starts by letting go of the decoded blocks nobody sampled since the last;
  // a renderer on the stack sweeps at the end of its frame instead.
  ZAnimBlockCache* cache = db ? db->GetBlockCache() : nullptr;
  if (cache && !GetCurrentRender()) cache->Sweep();
  // A pass may make or drop entries (an object's aim update, an attached geom's hook): walk a
  // copy and skip the entries gone meanwhile.
  const std::vector<Entry*> entries = m_Entries;
  for (Entry* entry : entries) {
    if (std::find(m_Entries.begin(), m_Entries.end(), entry) == m_Entries.end()) continue;
    ZLNKOBJ* object = entry->Object();
    const ZSkeletonPrim* skeleton = object ? object->GetSkeleton() : nullptr;
    if (!object || !object->GetBones() || !skeleton) continue;
    ZBonePassFrame frame;
    object->GetWorldTransformOf(frame.worldRotation, frame.worldPosition);
    frame.frameTime = frameTime;
    frame.db = db;
    frame.frameNumber = frameNumber;
    frame.ticks = ticks;
    linked_render_standin::PassHooks hooks(*object);
    if (ZBonePass::Run(entry->Controller(), *object->GetBones(), *skeleton, *object, frame, &hooks)) ++updated;
  }
  return updated;
}

}  // namespace vq
