#include "engine/collision/ZSceneCollision.h"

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

// The physics' extensions are not this world's: accepted here, built by the physics layer.
bool ZSceneCollision::LoadDynamicsExtensions(const std::uint8_t*, std::size_t) { return true; }

void ZSceneCollision::Clear() {
  m_pOctree = nullptr;
  m_nOctreeSize = 0;
  DestroyCollisionWorld();
}

}  // namespace vq
