// ZSceneCollision: the scene database's collision consumer that builds the collision world
// (ZCollisionWintel). At the start of every scene load it makes a fresh world current (the
// previous one is deleted), hands it the "rmc" and "rmi" payloads, the "oct" payload's mesh
// octree records and its strip table, and at unload releases the room trees and deletes the
// world before the scene database frees the payload buffers the world points into.
//
// When the scene has started, the world's dynamic geoms (ZCollisionDynamicGeoms.h) take the
// scene's records, and from then until Clear this consumer sits on top of the scene hooks: a
// record entering the scene's tree joins them, a moved record's item follows it (a moved
// group's members too; a record that had no shape before joins at its first move once it has
// one), a deleted record's item goes. Every hook call is passed on to the hooks it found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/enginedata/database/ZSceneSubsystems.h"
#include "engine/geomsbase/services/ZSceneHooks.h"

namespace vq {

class ZCollisionWintel;

class ZSceneCollision final : public ISceneCollision, public ZSceneHooksRelay {
 public:
  ZSceneCollision() = default;
  ~ZSceneCollision() override;
  ZSceneCollision(const ZSceneCollision&) = delete;
  ZSceneCollision& operator=(const ZSceneCollision&) = delete;

  // --- ISceneCollision
  void BeginScene(const char* sceneName) override;
  void LoadMeshes(const std::uint8_t* data, std::size_t size) override;
  void LoadMeshIndex(const std::uint8_t* data, std::size_t size) override;
  void SetCollisionGeomIds(const std::uint32_t* ids, std::size_t count) override;
  void BeginOctree(const std::uint8_t* payload, std::size_t size) override;
  std::size_t ConsumeOctreeBlock(const std::uint8_t* data, std::size_t remaining) override;
  void LoadOctree(const std::uint8_t* data, std::size_t size) override;
  bool LoadDynamicsExtensions(const std::uint8_t* block, std::size_t size) override;
  // The world's dynamic geoms take the records below `root`; the hooks are watched.
  void OnSceneStarted(ZBaseGeom* root) override;
  // Stands down from the hooks and deletes the world.
  void Clear() override;

  // --- ZSceneHooks
  void OnRecordDeleted(ZBaseGeom* record) override;
  bool OnRecordMoved(ZBaseGeom* record) override;
  void OnMembershipChanged(ZBaseGeom* record, ZGeomMembership which, bool entering) override;

  // The world this consumer made for the scene being loaded or run, or null.
  ZCollisionWintel* World() const;

 private:
  void StandDown();

  std::string m_SceneName;
  const std::uint8_t* m_pOctree = nullptr;  // the "oct" payload while its records are handed over
  std::size_t m_nOctreeSize = 0;
  bool m_bHooked = false;
};

}  // namespace vq
