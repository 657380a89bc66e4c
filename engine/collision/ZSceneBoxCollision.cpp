#include "engine/collision/ZSceneBoxCollision.h"

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"

namespace vq {

ZSceneBoxCollision::~ZSceneBoxCollision() { Clear(); }

void ZSceneBoxCollision::LoadMeshes(const std::uint8_t*, std::size_t) {}
void ZSceneBoxCollision::LoadMeshIndex(const std::uint8_t*, std::size_t) {}

// An octree collision block: a 32-bit byte count and that many bytes.
std::size_t ZSceneBoxCollision::ConsumeOctreeBlock(const std::uint8_t* data, std::size_t remaining) {
  const std::uint64_t size = remaining >= 4 ? 4 + std::uint64_t(LoadLE32(data)) : 0;
  return size == 0 || size > remaining ? 0 : std::size_t(size);
}

void ZSceneBoxCollision::LoadOctree(const std::uint8_t*, std::size_t) {}

// Dynamics extensions of version 4 (the second word's top byte).
bool ZSceneBoxCollision::LoadDynamicsExtensions(const std::uint8_t* block, std::size_t size) {
  return size >= 8 && block[7] == 4;
}

void ZSceneBoxCollision::OnSceneStarted(ZBaseGeom* root) {
  Clear();
  if (!root) return;
  const int boxes = m_World.AddSubtree(root, 0);
  m_World.Install();
  m_pBelow = SetSceneHooks(this);
  m_bHooked = true;
  Log("Collision: the scene's box world holds %d boxes", boxes);
}

void ZSceneBoxCollision::Clear() {
  if (m_bHooked) {
    // Only the top of the chain may step down; below it the order is someone else's.
    if (&GetSceneHooks() == this) SetSceneHooks(m_pBelow);
    m_bHooked = false;
  }
  m_pBelow = nullptr;
  m_World.Uninstall();
  m_World.Clear();
}

ZSceneHooks& ZSceneBoxCollision::Below() const {
  static ZSceneHooks s_Nothing;
  return m_pBelow ? *m_pBelow : s_Nothing;
}

bool ZSceneBoxCollision::GetPrimBounds(std::uint32_t prim, ZVec3& center, ZVec3& halfSize) {
  return Below().GetPrimBounds(prim, center, halfSize);
}
bool ZSceneBoxCollision::PrimTouchesSphere(ZBaseGeom* record, const ZVec3& center, float radius) {
  return Below().PrimTouchesSphere(record, center, radius);
}
bool ZSceneBoxCollision::GetPrimBoxInFrame(ZBaseGeom* record, const ZMat3& rotation, const ZVec3& position,
                                           ZVec3& center, ZVec3& halfSize) {
  return Below().GetPrimBoxInFrame(record, rotation, position, center, halfSize);
}
void ZSceneBoxCollision::OnRecordDeleted(ZBaseGeom* record) {
  m_World.RemoveRecord(record);
  Below().OnRecordDeleted(record);
}
void ZSceneBoxCollision::OnRenderPrimSet(ZBaseGeom* record) { Below().OnRenderPrimSet(record); }
bool ZSceneBoxCollision::OnRecordMoved(ZBaseGeom* record) {
  m_World.SyncRecord(record);
  // A moved group carries its members along.
  if (record && ZGROUP::IsGroupRecord(record)) {
    const auto* group = static_cast<const ZGROUP*>(record->GetGeom());
    ZBaseGeom* member = record;
    for (group->NextDescendant(member); member; group->NextDescendant(member)) m_World.SyncRecord(member);
  }
  return Below().OnRecordMoved(record);
}
void ZSceneBoxCollision::OnMembershipChanged(ZBaseGeom* record, ZGeomMembership which, bool entering) {
  Below().OnMembershipChanged(record, which, entering);
}
bool ZSceneBoxCollision::HasLightListManager() const { return Below().HasLightListManager(); }
std::uint32_t ZSceneBoxCollision::AllocLightListId(ZBaseGeom* record) { return Below().AllocLightListId(record); }
void ZSceneBoxCollision::FreeLightListId(ZBaseGeom* record, std::uint32_t id) { Below().FreeLightListId(record, id); }
std::uint32_t ZSceneBoxCollision::GetLightListIdCapacity() const { return Below().GetLightListIdCapacity(); }
bool ZSceneBoxCollision::GetPrimBox(std::uint32_t prim, const ZMatPos& transform, ZVec3& center, ZVec3& halfSize) {
  return Below().GetPrimBox(prim, transform, center, halfSize);
}
bool ZSceneBoxCollision::IsPrimUnique(std::uint32_t prim) { return Below().IsPrimUnique(prim); }
std::uint32_t ZSceneBoxCollision::CopyPrim(std::uint32_t prim) { return Below().CopyPrim(prim); }
bool ZSceneBoxCollision::IsSoundMutedAt(const ZBaseGeom* record) { return Below().IsSoundMutedAt(record); }

}  // namespace vq
