/*
 * Steps the scene's walkers in two passes, so that PostUpdate works on positions that every Update
 * has already moved. The list borrows its boids, and Append and Remove change the vector that
 * UpdateAll walks through, so neither may run during a pass.
 */
#include "engine/boids/ZBoidList.h"

#include <algorithm>

#include "engine/boids/ZBoid.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

void ZBoidList::Append(ZBoid* boid) {
  if (boid && std::find(m_Boids.begin(), m_Boids.end(), boid) == m_Boids.end()) m_Boids.push_back(boid);
}

void ZBoidList::Remove(ZBoid* boid) {
  const auto it = std::find(m_Boids.begin(), m_Boids.end(), boid);
  if (it != m_Boids.end()) m_Boids.erase(it);
}

void ZBoidList::Step() { UpdateAll(g_pSys ? g_pSys->FrameSeconds() : 0.0f); }

ZBoidList* ZBoidList::Scene() {
  return g_pGameData ? dynamic_cast<ZBoidList*>(g_pGameData->GetBoidManager()) : nullptr;
}

void ZBoidList::UpdateAll(float dt) {
  // The negated comparison also turns away a NaN frame time.
  if (!(dt > 0.0f)) return;
  for (ZBoid* boid : m_Boids) boid->Update(*this, dt);
  for (ZBoid* boid : m_Boids) boid->PostUpdate(*this, dt);
}

}  // namespace vq
