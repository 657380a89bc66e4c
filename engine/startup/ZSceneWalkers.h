// ZSceneWalkers: the game's navigation of a scene. It builds the scene's path finder (through
// ZSceneNavigation) and, for a scene whose package carries navigation, gives the game data a
// boid list of its own for the characters' walkers, which the game data steps every frame
// before the events run. At unload the boid list goes first, then the path finder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/navigation/pf4/ZSceneNavigation.h"

namespace vq {

class ZSceneWalkers final : public ISceneNavigation {
 public:
  ZSceneWalkers() = default;
  ~ZSceneWalkers() override;
  ZSceneWalkers(const ZSceneWalkers&) = delete;
  ZSceneWalkers& operator=(const ZSceneWalkers&) = delete;

  void BuildNavigation(const std::uint8_t* data, std::size_t size) override;
  void SetGeomIds(const std::uint32_t* ids, std::size_t count) override;
  void UnloadNavigation() override;

  const ZSceneNavigation& GetNavigation() const { return m_Navigation; }

 private:
  ZSceneNavigation m_Navigation;
};

}  // namespace vq
