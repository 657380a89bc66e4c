// ZSceneBoxCollision: the scene's collision subsystem while collision meshes are not built. When
// a scene has started it fills a box world with the boxes of the scene's records (those the box
// world takes: a category bit and a size) and makes it the scene's collision world; the boxes
// follow their records as they move and go with them when they are deleted. A record made
// while the scene runs joins the world when it enters the scene's tree (or, when it has no
// category bit or size then, at its first move once it has them). The scene's collision
// payloads build the collision world (ZSceneCollision) beside it; its dynamics extensions are
// read as the recording stand-in reads them.
//
// To hear of added, moved and deleted records it sits on top of the scene hooks from the
// scene's start to its Clear, passing every call on to the hooks it found.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/collision/ZBoxCollisionWorld.h"
#include "engine/collision/ZSceneCollision.h"
#include "engine/enginedata/database/ZSceneSubsystems.h"
#include "engine/geomsbase/services/ZSceneHooks.h"

namespace vq {

class ZSceneBoxCollision final : public ISceneCollision, public ZSceneHooksRelay {
 public:
  ZSceneBoxCollision() = default;
  ~ZSceneBoxCollision() override;
  ZSceneBoxCollision(const ZSceneBoxCollision&) = delete;
  ZSceneBoxCollision& operator=(const ZSceneBoxCollision&) = delete;

  // --- ISceneCollision. The scene's collision payloads go to the collision world
  // (ZSceneCollision), which is built beside the box world.
  void BeginScene(const char* sceneName) override { m_Meshes.BeginScene(sceneName); }
  void LoadMeshes(const std::uint8_t* data, std::size_t size) override { m_Meshes.LoadMeshes(data, size); }
  void LoadMeshIndex(const std::uint8_t* data, std::size_t size) override { m_Meshes.LoadMeshIndex(data, size); }
  void SetCollisionGeomIds(const std::uint32_t* ids, std::size_t count) override {
    m_Meshes.SetCollisionGeomIds(ids, count);
  }
  void BeginOctree(const std::uint8_t* data, std::size_t size) override { m_Meshes.BeginOctree(data, size); }
  std::size_t ConsumeOctreeBlock(const std::uint8_t* data, std::size_t remaining) override {
    return m_Meshes.ConsumeOctreeBlock(data, remaining);
  }
  void LoadOctree(const std::uint8_t* data, std::size_t size) override { m_Meshes.LoadOctree(data, size); }
  bool LoadDynamicsExtensions(const std::uint8_t* block, std::size_t size) override;
  // The boxes of the records below `root`; the world becomes the scene's collision world.
  void OnSceneStarted(ZBaseGeom* root) override;
  // The box world empties and stands down (the hooks found at the start are back); the
  // collision world goes.
  void Clear() override;

  ZBoxCollisionWorld& World() { return m_World; }

  // --- ZSceneHooks: a record entering the scene graph joins the world, a moved record's boxes
  // follow it, a deleted record's go; every call also goes to the hooks below.
  void OnRecordDeleted(ZBaseGeom* record) override;
  bool OnRecordMoved(ZBaseGeom* record) override;
  void OnMembershipChanged(ZBaseGeom* record, ZGeomMembership which, bool entering) override;

 private:
  // The box world empties and stands down; the hooks found at the start are back.
  void StandDown();
  // A record of the scene's tree that the world takes and does not hold yet joins it.
  bool Admit(ZBaseGeom* record);

  ZBoxCollisionWorld m_World;
  ZSceneCollision m_Meshes;
  ZBaseGeom* m_pRoot = nullptr;  // the started scene's root record
  bool m_bHooked = false;
};

}  // namespace vq
