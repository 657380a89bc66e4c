// The engine's game data object installed as g_pGameData while a test's object lives (the
// previous one comes back at the end): it owns the scene's boid list when the test gives it one.
#pragma once

#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"

namespace vq::test {

class ScopedGameData {
 public:
  ScopedGameData() : m_pPrevious(g_pGameData) { g_pGameData = &data; }
  ~ScopedGameData() { g_pGameData = m_pPrevious; }
  ScopedGameData(const ScopedGameData&) = delete;
  ScopedGameData& operator=(const ScopedGameData&) = delete;

  ZGameData data;

 private:
  ZGameData* m_pPrevious;
};

}  // namespace vq::test
