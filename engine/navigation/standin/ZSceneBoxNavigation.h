// ZSceneBoxNavigation: the scene's path service while navigation meshes are not built. It stands
// in front of the scene's box collision (it is the collision subsystem the scene database calls,
// and passes every call on): once a scene has started and the box world holds the scene's boxes,
// their upward faces become the areas of a ZBoxNavigation and every record the characters
// registered at their init stages is located on them. When the scene is cleared the areas go.
//
// Install makes the service the scene's path service (ZPathFinderAccess) until Uninstall or
// destruction: install it before a scene loads, so characters find it at their init stages.
// Between scenes it holds no areas and finds no route.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/collision/ZSceneBoxCollision.h"
#include "engine/navigation/ZPathFinderAccess.h"
#include "engine/navigation/standin/ZBoxNavigation.h"

namespace vq {

class ZSceneBoxNavigation final : public ISceneCollision {
 public:
  // Borrows the collision it stands in front of; installs nothing.
  explicit ZSceneBoxNavigation(ZSceneBoxCollision& collision)
      : m_Collision(collision), m_Navigation(&collision.World()), m_Access(&m_Navigation) {}
  ZSceneBoxNavigation(const ZSceneBoxNavigation&) = delete;
  ZSceneBoxNavigation& operator=(const ZSceneBoxNavigation&) = delete;

  void Install() { m_Access.Install(); }
  void Uninstall() { m_Access.Uninstall(); }

  // --- ISceneCollision, passed on to the box collision
  void BeginScene(const char* sceneName) override { m_Collision.BeginScene(sceneName); }
  void SetCollisionGeomIds(const std::uint32_t* ids, std::size_t count) override {
    m_Collision.SetCollisionGeomIds(ids, count);
  }
  void BeginOctree(const std::uint8_t* data, std::size_t size) override { m_Collision.BeginOctree(data, size); }
  void LoadMeshes(const std::uint8_t* data, std::size_t size) override { m_Collision.LoadMeshes(data, size); }
  void LoadMeshIndex(const std::uint8_t* data, std::size_t size) override { m_Collision.LoadMeshIndex(data, size); }
  std::size_t ConsumeOctreeBlock(const std::uint8_t* data, std::size_t remaining) override {
    return m_Collision.ConsumeOctreeBlock(data, remaining);
  }
  void LoadOctree(const std::uint8_t* data, std::size_t size) override { m_Collision.LoadOctree(data, size); }
  bool LoadDynamicsExtensions(const std::uint8_t* block, std::size_t size) override {
    return m_Collision.LoadDynamicsExtensions(block, size);
  }
  // The box world fills, then its upward faces become the areas and the records are located.
  void OnSceneStarted(ZBaseGeom* root) override;
  // The areas go, then the box world.
  void Clear() override;

  ZBoxNavigation& Navigation() { return m_Navigation; }

 private:
  ZSceneBoxCollision& m_Collision;
  ZBoxNavigation m_Navigation;
  ZPathFinderAccess m_Access;
};

}  // namespace vq
