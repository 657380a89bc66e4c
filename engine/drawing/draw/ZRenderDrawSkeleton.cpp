// The draw object's skeleton update: once per drawn frame every skinned character is posed
// through its animation controller, the geoms hung on its bones are placed, its lights are
// gathered and its skinning matrices filled.
#include <algorithm>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "engine/drawing/draw/ZRenderDraw.h"
#include "engine/drawing/entry/ZRenderEntryBones.h"
#include "engine/drawing/entry/ZRenderEntryLists.h"
#include "engine/drawing/lighting/ZStaticShadowSampling.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/controller/ZBonePass.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/linked/ZLinkBase.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/geomsextend/animation/tracks/ZAnimBlockCache.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/geomsextend/player/ZPlayer.h"
#include "engine/system/modules/ZPrimControlBase.h"

namespace vq {

namespace render_draw_skeleton {

constexpr int kMaxBatch = ZRenderEntryLists::kMaxEntries;

// What the bone pass asks of the character beyond its bones.
class PassHooks final : public IBonePassHooks {
 public:
  explicit PassHooks(ZLNKOBJ& object) : m_Object(object) {}
  void UpdateAimPose(ZLnkAnimController&) override { m_Object.UpdateAimPose(); }
  std::uint32_t GetRenderBoneMask() override {
    return m_Object.IsKindOf<ZLNKWHANDS>() ? static_cast<ZLNKWHANDS&>(m_Object).GetRenderBoneMask() : 0;
  }
  bool TakesItsOwnPose() override { return m_Object.IsLinkBase(); }
  void OnLocalPose(float* records, int bones) override { static_cast<ZLinkBase&>(m_Object).TakeLocalPose(records, bones); }
  void OnModelPose(float* records, int bones) override { static_cast<ZLinkBase&>(m_Object).TakeModelPose(records, bones); }

 private:
  ZLNKOBJ& m_Object;
};

// The bone an attachment rides on: the bone of its standard channel (none: bone 0), or, past
// the bones the current level of detail animates, its nearest animated ancestor.
int AttachmentBone(const ZSkeletonPrim& skeleton, int channel, int activeBones) {
  int b = skeleton.BoneOfChannel(channel);
  if (b < 0) return 0;
  while (b >= activeBones) {
    const std::uint8_t parent =
        std::size_t(b) < skeleton.parents.size() ? skeleton.parents[std::size_t(b)] : std::uint8_t(255);
    if (parent == 255) return 0;
    b = parent;
  }
  return b;
}

}  // namespace render_draw_skeleton

using namespace render_draw_skeleton;

std::unique_ptr<ILinkedRenderEntry> ZRenderDraw::CreateBonesEntry(ZLnkAnimController& controller, std::uint32_t prim,
                                                                  const ZSkeletonPrim& skeleton,
                                                                  std::uint8_t detailLevel) {
  const IAnimBoneResources* resources = m_pBonePrims ? m_pBonePrims->GetBoneResources(prim) : nullptr;
  if (!resources) return nullptr;
  auto entry = std::make_unique<ZRenderEntryBones>(controller, *resources, ZPrimControlWintel::EntryIds(), true,
                                                   skeleton.BoneCount());
  // Until its first drawn frame the entry shows the skeleton's default pose, so bone queries
  // made before it read a pose rather than unwritten memory.
  ZBones::ComposeDefaultPose(skeleton, entry->GetPoseMatrices());
  ZGEOM* owner = controller.m_Channels[0].m_pOwner;
  entry->SetObject(owner && owner->IsKindOf<ZLNKOBJ>() ? static_cast<ZLNKOBJ*>(owner) : nullptr, &skeleton,
                   detailLevel);
  entry->SetDraw(this);
  m_BonesEntries.push_back(entry.get());
  return entry;
}

void ZRenderDraw::ForgetBonesEntry(ZRenderEntryBones* entry) {
  auto it = std::find(m_BonesEntries.begin(), m_BonesEntries.end(), entry);
  if (it != m_BonesEntries.end()) m_BonesEntries.erase(it);
}

bool ZRenderDraw::IsLiveBonesEntry(const ZRenderEntryBones* entry) const {
  return std::find(m_BonesEntries.begin(), m_BonesEntries.end(), entry) != m_BonesEntries.end();
}

int ZRenderDraw::UpdateLinkedObjects(float frameTime, std::int32_t ticks, int frameNumber) {
  m_nSkeletonsPosed = 0;
  m_nMostLightLinks = 0;
  m_fSkeletonFrameTime = frameTime;
  m_lSkeletonTicks = ticks;
  m_nSkeletonFrame = frameNumber;
  // A drawn frame starts by letting go of the decoded blocks nobody sampled since the last;
  // a renderer on the stack sweeps at the end of its frame instead.
  ZAnimDataBase* db = ZAnimDataBase::Current();
  ZAnimBlockCache* cache = db ? db->GetBlockCache() : nullptr;
  if (cache && !GetCurrentRender()) cache->Sweep();
  ZRenderEntryLists lists;
  for (ZRenderEntryBones* entry : m_BonesEntries)
    if (entry->GetObject() && !lists.AddEntry(entry)) break;
  UpdateSkinnedEntries(lists);
  return m_nSkeletonsPosed;
}

void ZRenderDraw::UpdateSkinnedEntries(const ZRenderEntryLists& lists) {
  const ZRenderEntryLists::List& skinned = lists.GetList(0);
  ZRenderEntryBones* others[kMaxBatch] = {};
  ZRenderEntryBones* excluded[kMaxBatch] = {};
  int otherCount = 0, excludedCount = 0;
  for (std::uint32_t i = 0; i < skinned.m_nCount; ++i) {
    auto* entry = dynamic_cast<ZRenderEntryBones*>(skinned.m_pEntries[i]);
    if (!entry || !entry->GetObject()) continue;
    const ZBaseGeom* record = entry->GetObject()->GetBaseGeom();
    const bool isExcluded = record && (record->m_Flags & kRecordExcluded);
    ZRenderEntryBones** array = isExcluded ? excluded : others;
    int& count = isExcluded ? excludedCount : otherCount;
    VQ_ASSERT_MSG(count < kMaxBatch, "more skinned entries than a list holds");
    array[count++] = entry;
  }
  UpdateSkinnedEntryBatch(others, otherCount);
  for (int i = 0; i < excludedCount; ++i) UpdateSkinnedEntryBatch(&excluded[i], 1);
}

ZRenderDraw::StaticShadowFinder ZRenderDraw::GetStaticShadowFinder() const {
  return m_FindStaticShadows ? m_FindStaticShadows : FindStaticShadowBlock;
}

void ZRenderDraw::UpdateSkinnedEntryBatch(ZRenderEntryBones* const* entries, int count) {
  for (int i = 0; i < count; ++i) VQ_ASSERT_MSG(entries[i], "a null entry in a skinned batch");
  UpdateSkeletons(entries, count);
  // The ambient byte and light links from the static shadows where each character now stands,
  // before its lights are gathered with them.
  for (int i = 0; i < count; ++i) {
    if (!IsLiveBonesEntry(entries[i])) continue;
    const ZBaseGeom* record = entries[i]->GetObject() ? entries[i]->GetObject()->GetBaseGeom() : nullptr;
    // Links that faded out last frame go before this frame's sampling.
    entries[i]->CompactLightLinks();
    const ZStaticShadowBlock* shadows = GetStaticShadowFinder()(record);
    UpdateEntryStaticLighting(*entries[i], record, shadows, m_nMostLightLinks, m_fSkeletonFrameTime);
  }
  IDraw& lights = m_pLightGatherer ? *m_pLightGatherer : *this;
  for (int i = 0; i < count; ++i)
    if (IsLiveBonesEntry(entries[i])) lights.GatherEntryLights(entries[i], entries[i]->GetBoneMatrixSource());
  for (int i = 0; i < count; ++i) {
    ZRenderEntryBones* entry = entries[i];
    if (!IsLiveBonesEntry(entry) || !entry->GetDefaultPose() || !entry->GetObject()) continue;
    const int n = std::min(entry->GetObject()->GetBoneCount(), entry->GetBoneCount());
    ZRenderEntryBones::ComputeSkinningMatrices(entry->GetPoseMatrices(), entry->GetDefaultPose(), n,
                                               entry->GetSkinningMatrices());
  }
}

void ZRenderDraw::UpdateSkeletons(ZRenderEntryBones* const* entries, int count) {
  // An entry may go while another is updated (an aim update, an attached geom's hook): each
  // is checked before its turn.
  auto isPlayer = [](const ZRenderEntryBones* e) { return e->GetObject() && e->GetObject()->IsKindOf<ZPlayer>(); };
  for (int i = 0; i < count; ++i) {
    if (!isPlayer(entries[i])) continue;
    if (IsLiveBonesEntry(entries[i])) UpdateSkeleton(*entries[i]);
    break;
  }
  for (int i = 0; i < count; ++i)
    if (IsLiveBonesEntry(entries[i]) && !isPlayer(entries[i])) UpdateSkeleton(*entries[i]);
}

void ZRenderDraw::UpdateSkeleton(ZRenderEntryBones& entry) {
  ZLNKOBJ* object = entry.GetObject();
  ZBones* bones = object ? object->GetBones() : nullptr;
  const ZSkeletonPrim* skeleton = object ? object->GetSkeleton() : nullptr;
  if (!bones || !skeleton) return;
  ZLnkAnimController& controller = entry.GetController();
  // The level of detail picks the bones the controller animates; never more than the entry
  // holds records for, whatever count a saved skeleton state brought.
  if (controller.m_pChannelPose && m_pBonePrims) {
    const ZRenderEntry* drawn = GetEntryOf(object->GetBaseGeom());
    entry.SelectBoneLod(*m_pBonePrims, drawn ? *drawn : entry);
  }
  const int active = std::min(bones->GetBoneCount(), entry.GetBoneCount());
  if (controller.m_bSetUp && controller.m_nBones != active) controller.m_nBones = active;

  ZBonePassFrame frame;
  object->GetWorldTransformOf(frame.worldRotation, frame.worldPosition);
  entry.SetTransform(frame.worldRotation, frame.worldPosition);
  if (ZBonePass::IsNeeded(controller, *bones)) {
    frame.frameTime = m_fSkeletonFrameTime;
    frame.db = ZAnimDataBase::Current();
    frame.frameNumber = m_nSkeletonFrame;
    frame.ticks = m_lSkeletonTicks;
    PassHooks hooks(*object);
    if (ZBonePass::Run(controller, *bones, *skeleton, *object, frame, &hooks)) ++m_nSkeletonsPosed;
  } else if (object->IsLinkBase()) {
    static_cast<ZLinkBase*>(object)->TakeModelPose(entry.GetPoseMatrices(), controller.m_nBones);
  } else if (!bones->GetRagdoll()) {
    // A character nothing animates still has its pose finished (constraints, a pose driver)
    // on the pose it holds. A ragdoll that is not in use holds its pose as it is.
    bones->FinishPose(entry.GetPoseMatrices(), *skeleton, object);
  }
  if (IsLiveBonesEntry(&entry)) AttachChildrenToBones(entry, false);
}

void ZRenderDraw::PlaceAttachedGroup(ZRenderEntryBones& entry, ZGEOM& group, const ZMat3& rotation,
                                     const ZVec3& position) {
  ZBaseGeom* record = entry.GetObject()->GetBaseGeom();
  for (ZBaseGeom* r = group.GetBaseGeom(); r; group.NextDescendant(r)) {
    if (ZGROUP::IsGroupRecord(r) || !r->m_RenderPrim || (r->m_Flags & kAttachedGroupSkipFlags)) continue;
    ZRenderEntry* child = GetEntryOf(r);
    if (!child) continue;
    ZMat3 local;
    ZVec3 offset;
    r->GetMatrix(local);
    r->GetPosition(offset);
    // An item kept in a container sits in the container's frame, not the group's.
    ZGEOM* parent = r->GetParent() ? r->GetParent()->GetGeom() : nullptr;
    ZBaseGeom* grandparent = parent ? parent->GetBaseGeom()->GetParent() : nullptr;
    if (parent && parent->IsKindOf<ZItem>() && grandparent && grandparent->GetGeom() &&
        grandparent->GetGeom()->IsKindOf<ZItemContainer>()) {
      ZMat3 parentRotation, turned;
      ZVec3 parentPosition;
      parent->GetBaseGeom()->GetMatrix(parentRotation);
      parent->GetBaseGeom()->GetPosition(parentPosition);
      ZMat3::RotateVec(offset, offset, parentRotation);
      ZVec3::AddTo(offset, parentPosition);
      ZMat3::MulRotateVec(turned, local, parentRotation);
      local = turned;
    }
    ZMat3 childRotation;
    ZMat3::MulRotateVec(childRotation, local, rotation);
    ZVec3 childPosition;
    ZMat3::RotateVec(childPosition, offset, rotation);
    ZVec3::AddTo(childPosition, position);
    ZGEOM* geom = r->GetGeom();
    if (geom) geom->UpdateAttachedShape(ZMatPos{childRotation, childPosition}, record, 0);
    child->SetTransform(childRotation, childPosition);
    child->Update();
    if (geom && geom->IsKindOf<ZLNKOBJ>()) {
      VQ_ASSERT_MSG(child->GetFlags() & entryflag::kHasBones, "a linked object in an attached group drawn without bones");
      if (auto* skinned = dynamic_cast<ZRenderEntryBones*>(static_cast<ZLNKOBJ*>(geom)->GetRenderEntry()))
        skinned->SetBoneMatrixOverride(entry.GetBoneMatrices());
    }
    child->SetAmbient(entry.GetAmbient());
    CopyLightLinks(*child, entry);
  }
}

void ZRenderDraw::PlaceLinkedGeoms(ZRenderEntryBones& entry, ZBones& bones) {
  ZBaseGeom* record = entry.GetObject()->GetBaseGeom();
  // What a linked entry takes from the character besides its place.
  auto follow = [&](ZRenderEntry& child) {
    child.SetAmbient(entry.GetAmbient());
    if (child.GetKind() == kRenderEntryDeformer) static_cast<ZRenderEntryGeom&>(child).SetOwnerRecord(record);
    child.SetEnvironment(entry.GetEnvironment());
  };
  for (int i = 0; i < bones.GetLinkedGeomCount(); ++i) {
    ZGEOM* linked = GetGeomFromRef(bones.GetLinkedGeom(i));
    ZBaseGeom* linkedRecord = linked ? linked->GetBaseGeom() : nullptr;
    if (!linkedRecord) continue;
    if (ZGROUP::IsGroupRecord(linkedRecord)) {
      for (ZBaseGeom* r = linkedRecord; r; linked->NextDescendant(r)) {
        if (ZGROUP::IsGroupRecord(r) || !r->m_RenderPrim || (r->m_Flags & kAttachedGroupSkipFlags)) continue;
        ZRenderEntry* child = GetEntryOf(r);
        if (!child) continue;
        ZMat3 rotation;
        ZVec3 position;
        r->GetWorldTransform(rotation, position);
        child->SetTransform(rotation, position);
        follow(*child);
        child->Update();
      }
    } else if (ZRenderEntry* child = GetEntryOf(linkedRecord);
               child && linkedRecord->m_RenderPrim && !(linkedRecord->m_Flags & kAttachedSkipFlags)) {
      ZMat3 rotation;
      ZVec3 position;
      linked->GetWorldTransform(rotation, position);
      child->SetTransform(rotation, position);
      CopyLightLinks(*child, entry);
      follow(*child);
      child->Update();
    }
  }
}

void ZRenderDraw::AttachChildrenToBones(ZRenderEntryBones& entry, bool attachmentsOnly) {
  ZLNKOBJ* object = entry.GetObject();
  ZBones* bones = object ? object->GetBones() : nullptr;
  const ZSkeletonPrim* skeleton = object ? object->GetSkeleton() : nullptr;
  if (!bones || !skeleton) return;
  float* pose = entry.GetPoseMatrices();
  const int activeBones = std::min(bones->GetBoneCount(), skeleton->BoneCount());
  const ZMatPos& world = entry.GetTransform();
  ZBaseGeom* record = object->GetBaseGeom();
  // The player's held item hangs from the pose its hands have, not from a straightened spine.
  if (bones->m_bIsPlayer) bones->SetFirstPersonSpine(1, pose, *skeleton);

  for (int k = 0; k < bones->GetAttachmentCount();) {
    const ZBones::Attachment a = bones->GetAttachment(k);
    ZGEOM* attached = GetGeomFromRef(a.geom);
    if (!attached) {
      // The geom is gone: the last attachment moves into this slot and is examined next.
      VQ_ASSERT_MSG(bones->GetAttachmentCount() >= 1 && bones->GetAttachmentCount() <= ZBones::kMaxAttachments,
                    "attachment count out of range");
      bones->DetachGeom(*object, a.geom, a.bone);
      continue;
    }
    const int bone = AttachmentBone(*skeleton, a.bone, activeBones);
    ZMat3 boneRotation;
    ZVec3 bonePosition;
    ZBones::ComposeBoneTransform(pose, skeleton->orientations.data(), bone, boneRotation, bonePosition);
    // The attachment in the character's space, then in the world.
    ZMat3 rotation = a.offsetRotation;
    ZMat3::RotateRowsByMat3(rotation, boneRotation);
    ZVec3 position;
    ZMat3::RotateVec(position, a.offsetPosition, boneRotation);
    ZVec3::AddTo(position, bonePosition);
    ZMat3::RotateRowsByMat3(rotation, world.rot);
    ZMat3::RotateVec(position, position, world.rot);
    ZVec3::AddTo(position, world.pos);

    const int countBefore = bones->GetAttachmentCount();
    attached->BoneParticleHook(rotation, position, record, a.bone);
    VQ_ASSERT_MSG(GetGeomFromRef(a.geom), "an attached geom stopped resolving in its own hook");

    ZBaseGeom* attachedRecord = attached->GetBaseGeom();
    if (attachedRecord && ZGROUP::IsGroupRecord(attachedRecord)) {
      PlaceAttachedGroup(entry, *attached, rotation, position);
    } else if (attached->IsKindOf<ZLNKOBJ>() && static_cast<ZLNKOBJ*>(attached)->GetRenderEntry()) {
      auto* child = static_cast<ZRenderEntryBones*>(static_cast<ZLNKOBJ*>(attached)->GetRenderEntry());
      if (!(attachedRecord && (attachedRecord->m_Flags & kAttachedSkipFlags))) {
        child->SetTransform(rotation, position);
        child->SetBoneMatrixOverride(entry.GetBoneMatrices());
        child->SetAmbient(entry.GetAmbient());
        CopyLightLinks(*child, entry);
      }
    } else if (ZRenderEntry* child = attachedRecord ? GetEntryOf(attachedRecord) : nullptr;
               child && attachedRecord->m_RenderPrim && !(attachedRecord->m_Flags & kAttachedSkipFlags)) {
      child->SetTransform(rotation, position);
      child->Update();
      child->SetAmbient(entry.GetAmbient());
      CopyLightLinks(*child, entry);
    }
    if (bones->GetAttachmentCount() == countBefore) ++k;
  }
  if (attachmentsOnly) return;
  // Geoms that follow the skeleton as a whole: their physics linkage first, then their entries
  // where the linkage left them.
  bones->UpdateLinkedGeoms(world.pos);
  PlaceLinkedGeoms(entry, *bones);
}

void ZRenderDraw::CopyLightLinks(ZRenderEntry& target, const ZRenderEntry& source) {
  const int count = source.GetLightLinkCount();
  VQ_ASSERT_MSG(count <= ZRenderEntry::kMaxLightLinks, "more than four light links");
  target.ClearLightLinks();
  for (int i = 0; i < count; ++i) target.AddLightLink(source.GetLightLink(i), source.GetLightWeight(i));
}

}  // namespace vq
