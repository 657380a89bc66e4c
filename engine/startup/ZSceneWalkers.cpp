/*
 * Ties the lifetime of the game data's boid list to that of the scene's path finder: both are made
 * in one build call and dropped in one unload call.
 */
#include "engine/startup/ZSceneWalkers.h"

#include <memory>

#include "engine/boids/ZBoidList.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"

namespace vq {

ZSceneWalkers::~ZSceneWalkers() { UnloadNavigation(); }

void ZSceneWalkers::BuildNavigation(const std::uint8_t* data, std::size_t size) {
  // Building again first drops the previous scene's list and path finder.
  UnloadNavigation();
  m_Navigation.BuildNavigation(data, size);
  // Without a path finder no list is made.
  if (m_Navigation.GetPathFinder() && g_pGameData) g_pGameData->SetBoidManager(std::make_unique<ZBoidList>());
}

void ZSceneWalkers::SetGeomIds(const std::uint32_t* ids, std::size_t count) { m_Navigation.SetGeomIds(ids, count); }

void ZSceneWalkers::UnloadNavigation() {
  // The walkers' list goes before the path finder their agents stand on.
  if (g_pGameData && ZBoidList::Scene()) g_pGameData->SetBoidManager(nullptr);
  m_Navigation.UnloadNavigation();
}

}  // namespace vq
