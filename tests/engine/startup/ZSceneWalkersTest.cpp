#include "engine/startup/ZSceneWalkers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/boids/ZBoid.h"
#include "engine/boids/ZBoidList.h"
#include "engine/navigation/ZPathFinderAccess.h"
#include "engine/navigation/mesh/ZNavMeshWriter.h"
#include "tests/support/VqScopedGameData.h"

namespace vq {
namespace {

// A scene with navigation gives the game data a boid list of its own for as long as its path
// finder lives; a scene without navigation, or whose block is refused, gives none.
TEST(ZSceneWalkersTest, TheGameDataHasABoidListWhileTheSceneHasNavigation) {
  ZNavMeshSource floor;
  floor.m_Graphs.resize(1);
  floor.m_Graphs[0].m_Polygons.push_back({{{0, 0, 0}, {400, 0, 0}, {400, 0, 400}, {0, 0, 400}}});
  std::vector<std::uint8_t> payload;
  std::string error;
  ASSERT_TRUE(ZNavMeshWriter::Build(floor, payload, &error)) << error;

  test::ScopedGameData gameData;
  ZSceneWalkers walkers;
  ZBoid walker(0, 0.0f, 0.0f, 0.0f);
  for (int load = 0; load < 2; ++load) {
    walkers.BuildNavigation(payload.data(), payload.size());
    ASSERT_NE(GetPathFinderAccess(), nullptr);
    ASSERT_NE(ZBoidList::Scene(), nullptr);
    EXPECT_EQ(ZBoidList::Scene()->GetCount(), 0) << "every load has a list of its own";
    ZBoidList::Scene()->Append(&walker);
  }
  walkers.UnloadNavigation();
  EXPECT_EQ(ZBoidList::Scene(), nullptr);
  EXPECT_EQ(walkers.GetNavigation().GetPathFinder(), nullptr);

  const std::vector<std::uint8_t> refused(payload.begin(), payload.begin() + 40);
  walkers.BuildNavigation(refused.data(), refused.size());
  EXPECT_EQ(ZBoidList::Scene(), nullptr);
  walkers.BuildNavigation(nullptr, 0);
  EXPECT_EQ(ZBoidList::Scene(), nullptr);
}

}  // namespace
}  // namespace vq
