// ZSceneNavigation: the scene database's navigation. At every scene load that carries a
// navigation block it makes a fresh path finder on a copy of the block, the characters' path
// service on it and the scene's access object (installed while the scene lives, so characters
// find it at their init stages); the scene's geom ids turn the links' object numbers into geom
// references. A block the path finder refuses leaves the scene without navigation (logged).
// At unload the access goes, then the service, then the path finder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/enginedata/database/ZSceneSubsystems.h"

namespace vq {

class ZMeshPathService;
class ZPathFinderAccess;
namespace PF4RunTime {
class ZData;
}

class ZSceneNavigation final : public ISceneNavigation {
 public:
  ZSceneNavigation();
  ~ZSceneNavigation() override;
  ZSceneNavigation(const ZSceneNavigation&) = delete;
  ZSceneNavigation& operator=(const ZSceneNavigation&) = delete;

  void BuildNavigation(const std::uint8_t* data, std::size_t size) override;
  void SetGeomIds(const std::uint32_t* ids, std::size_t count) override;
  void UnloadNavigation() override;

  // The scene's path finder, or null while no scene with navigation is loaded.
  PF4RunTime::ZData* GetPathFinder() const { return m_pData.get(); }
  ZPathFinderAccess* GetAccess() const { return m_pAccess.get(); }

 private:
  std::unique_ptr<PF4RunTime::ZData> m_pData;
  std::unique_ptr<ZMeshPathService> m_pService;
  std::unique_ptr<ZPathFinderAccess> m_pAccess;
};

}  // namespace vq
