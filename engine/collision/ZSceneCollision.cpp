#include "engine/collision/ZSceneCollision.h"

#include "common/basic/ZLog.h"
#include "engine/collision/ZCollisionWintel.h"

namespace vq {

namespace {

// The payloads of a scene arrive after BeginScene; a caller that skips it still gets a world.
ZCollisionWintel* WorldFor(const std::string& sceneName) {
  ZCollisionWintel* world = GetCurrentCollisionWorld();
  if (!world) {
    world = CreateCollisionWorld(false);
    world->SetSceneName(sceneName.c_str());
  }
  return world;
}

}  // namespace

ZSceneCollision::~ZSceneCollision() { Clear(); }

ZCollisionWintel* ZSceneCollision::World() const { return GetCurrentCollisionWorld(); }

void ZSceneCollision::BeginScene(const char* sceneName) {
  m_SceneName = sceneName ? sceneName : "";
  CreateCollisionWorld(false)->SetSceneName(m_SceneName.c_str());
}

void ZSceneCollision::LoadMeshes(const std::uint8_t* data, std::size_t size) {
  WorldFor(m_SceneName)->LoadRoomCollisionVolumes(data, data ? std::int64_t(size) : -1);
}

void ZSceneCollision::LoadMeshIndex(const std::uint8_t* data, std::size_t size) {
  WorldFor(m_SceneName)->LoadRoomMembershipVolumes(data, data ? std::int64_t(size) : -1);
}

void ZSceneCollision::SetCollisionGeomIds(const std::uint32_t* ids, std::size_t count) {
  WorldFor(m_SceneName)->SetGeomIds(ids, count);
}

void ZSceneCollision::BeginOctree(const std::uint8_t* payload, std::size_t size) {
  m_pOctree = payload;
  m_nOctreeSize = size;
}

std::size_t ZSceneCollision::ConsumeOctreeBlock(const std::uint8_t* data, std::size_t remaining) {
  // A record is located by its offset in the payload: mesh prims name their octree by it.
  if (!m_pOctree || data < m_pOctree || data + remaining != m_pOctree + m_nOctreeSize || m_nOctreeSize > 0xFFFFFFFFu)
    return 0;
  return WorldFor(m_SceneName)
      ->AttachMeshOctree(m_pOctree, std::uint32_t(m_nOctreeSize), std::uint32_t(data - m_pOctree));
}

void ZSceneCollision::LoadOctree(const std::uint8_t* data, std::size_t size) {
  m_pOctree = nullptr;
  m_nOctreeSize = 0;
  if (size > 0xFFFFFFFFu) size = 0xFFFFFFFFu & ~std::size_t(7);  // refused as too many entries
  WorldFor(m_SceneName)->SetStripTable(data, std::uint32_t(size));
}

// The physics' extensions are not this world's: handed on to the physics layer when one is
// installed, else accepted unread.
bool ZSceneCollision::LoadDynamicsExtensions(const std::uint8_t* block, std::size_t size) {
  ISceneDynamics* dynamics = GetInstalledSceneDynamics();
  return dynamics ? dynamics->LoadDynamicsExtensions(block, size) : true;
}

void ZSceneCollision::OnSceneStarted(ZBaseGeom* root) {
  StandDown();
  ZCollisionWintel* world = GetCurrentCollisionWorld();
  if (!world || !root) return;
  const int taken = world->GetDynamicGeoms().Build(root);
  SetNextHooks(SetSceneHooks(this));
  m_bHooked = true;
  Log("Collision: %d dynamic geoms in the collision world", taken);
}

void ZSceneCollision::StandDown() {
  if (m_bHooked) {
    // Only the top of the chain may step down; below it the order is someone else's.
    if (&GetSceneHooks() == this) SetSceneHooks(GetNextHooks());
    m_bHooked = false;
  }
  SetNextHooks(nullptr);
}

void ZSceneCollision::Clear() {
  StandDown();
  m_pOctree = nullptr;
  m_nOctreeSize = 0;
  DestroyCollisionWorld();
}

void ZSceneCollision::OnRecordDeleted(ZBaseGeom* record) {
  if (ZCollisionWintel* world = GetCurrentCollisionWorld()) world->GetDynamicGeoms().Forget(record);
  ZSceneHooksRelay::OnRecordDeleted(record);
}

bool ZSceneCollision::OnRecordMoved(ZBaseGeom* record) {
  if (ZCollisionWintel* world = GetCurrentCollisionWorld()) world->GetDynamicGeoms().Follow(record);
  return ZSceneHooksRelay::OnRecordMoved(record);
}

void ZSceneCollision::OnMembershipChanged(ZBaseGeom* record, ZGeomMembership which, bool entering) {
  if (entering)
    if (ZCollisionWintel* world = GetCurrentCollisionWorld()) world->GetDynamicGeoms().Admit(record);
  ZSceneHooksRelay::OnMembershipChanged(record, which, entering);
}

}  // namespace vq
