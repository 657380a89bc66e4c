// ZSceneCollision: the scene database's collision consumer that builds the collision world
// (ZCollisionWintel). At the start of every scene load it makes a fresh world current (the
// previous one is deleted), hands it the "rmc" and "rmi" payloads, the "oct" payload's mesh
// octree records and its strip table, and at unload releases the room trees and deletes the
// world before the scene database frees the payload buffers the world points into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/enginedata/database/ZSceneSubsystems.h"

namespace vq {

class ZCollisionWintel;

class ZSceneCollision final : public ISceneCollision {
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
  void Clear() override;

  // The world this consumer made for the scene being loaded or run, or null.
  ZCollisionWintel* World() const;

 private:
  std::string m_SceneName;
  const std::uint8_t* m_pOctree = nullptr;  // the "oct" payload while its records are handed over
  std::size_t m_nOctreeSize = 0;
};

}  // namespace vq
