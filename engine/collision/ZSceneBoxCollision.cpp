#include "engine/collision/ZSceneBoxCollision.h"

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"

namespace vq {

ZSceneBoxCollision::~ZSceneBoxCollision() { Clear(); }

// Dynamics extensions of version 4 (the second word's top byte).
bool ZSceneBoxCollision::LoadDynamicsExtensions(const std::uint8_t* block, std::size_t size) {
  return size >= 8 && block[7] == 4;
}

void ZSceneBoxCollision::OnSceneStarted(ZBaseGeom* root) {
  StandDown();
  m_Meshes.OnSceneStarted(root);  // the collision world's dynamic geoms, below the box world's hooks
  if (!root) return;
  const int boxes = m_World.AddSubtree(root, 0);
  m_World.Install();
  SetNextHooks(SetSceneHooks(this));
  m_bHooked = true;
  m_pRoot = root;
  Log("Collision: the scene's box world holds %d boxes", boxes);
}

void ZSceneBoxCollision::Clear() {
  StandDown();
  m_Meshes.Clear();
}

void ZSceneBoxCollision::StandDown() {
  if (m_bHooked) {
    // Only the top of the chain may step down; below it the order is someone else's.
    if (&GetSceneHooks() == this) SetSceneHooks(GetNextHooks());
    m_bHooked = false;
  }
  SetNextHooks(nullptr);
  m_pRoot = nullptr;
  m_World.Uninstall();
  m_World.Clear();
}

bool ZSceneBoxCollision::Admit(ZBaseGeom* record) {
  // Only what hangs in the scene's tree: a record on its own is no part of the scene yet.
  if (!m_pRoot || !ZBoxCollisionWorld::TakesRecord(record) || m_World.HoldsRecord(record)) return false;
  if (!record->IsInSubtreeOf(m_pRoot)) return false;
  return m_World.AdmitRecord(record, 0);
}

void ZSceneBoxCollision::OnRecordDeleted(ZBaseGeom* record) {
  m_World.RemoveRecord(record);
  ZSceneHooksRelay::OnRecordDeleted(record);
}
bool ZSceneBoxCollision::OnRecordMoved(ZBaseGeom* record) {
  if (!Admit(record)) m_World.SyncRecord(record);
  // A moved group carries its members along.
  if (record && ZGROUP::IsGroupRecord(record)) {
    const auto* group = static_cast<const ZGROUP*>(record->GetGeom());
    ZBaseGeom* member = record;
    for (group->NextDescendant(member); member; group->NextDescendant(member)) m_World.SyncRecord(member);
  }
  return ZSceneHooksRelay::OnRecordMoved(record);
}

void ZSceneBoxCollision::OnMembershipChanged(ZBaseGeom* record, ZGeomMembership which, bool entering) {
  if (entering) Admit(record);
  ZSceneHooksRelay::OnMembershipChanged(record, which, entering);
}

}  // namespace vq
