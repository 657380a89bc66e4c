/*
 * Checks the path service against a real mesh built in memory, and then the scene object that
 * installs such a service for the running game. The first test locates points and walks straight
 * lines around a wall block. The second loads and unloads the same payload through the scene and
 * follows the global access pointer, which has to return to its earlier value.
 */
#include "engine/navigation/pf4/ZMeshPathService.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/navigation/ZPathFinderAccess.h"
#include "engine/navigation/mesh/ZNavMeshWriter.h"
#include "engine/navigation/pf4/ZData.h"
#include "engine/navigation/pf4/ZSceneNavigation.h"
#include "tests/support/VqNavMeshes.h"

namespace vq {
namespace {

// Four by four cells of 100 with the middle column's two inner cells left out: a wall block
// between x = 100 and 300 at z = 100 .. 300 minus the cells (1, 1), (2, 1).
std::vector<std::uint8_t> Payload() {
  test::NavGrid grid;
  // Blocks the four inner cells, which removes the floor from 100 to 300 in both x and z and
  // leaves a ring one cell wide.
  grid.m_Blocked = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
  std::vector<std::uint8_t> payload;
  std::string error;
  EXPECT_TRUE(ZNavMeshWriter::Build(test::NavGridSource(grid), payload, &error)) << error;
  return payload;
}

// The service holds a reference to the path finder, so nav must be declared first: it is then
// built before the service and destroyed after it.
struct MeshServiceFixture : ::testing::Test {
  std::unique_ptr<PF4RunTime::ZData> nav = PF4RunTime::ZData::Create(Payload(), "test");
  ZMeshPathService service{*nav};
};

TEST_F(MeshServiceFixture, LocationsAndStraightWalksOnTheMesh) {
  PF4::ZLocation at;
  ASSERT_TRUE(service.Locate(ZVec3{50, 0, 150}, at));
  EXPECT_EQ(at.valid, 1);
  EXPECT_FALSE(service.Locate(ZVec3{150, 0, 150}, at)) << "inside the wall block";
  ASSERT_TRUE(service.LocateNearest(ZVec3{150, 0, 150}, at));
  // LocateNearest has overwritten the location, so the start of the walks is set again.
  ASSERT_TRUE(service.Locate(ZVec3{50, 0, 150}, at));

  // A straight walk into the wall stops at it; along the open edge it does not.
  bool blocked = false;
  PF4::ZLocation reached;
  const float walked = service.TestWalk(at, ZVec3{1, 0, 0}, 300.0f, &reached, blocked);
  EXPECT_TRUE(blocked);
  // The walk starts at x = 50 and the block begins at x = 100, which leaves 50 of the 300 asked
  // for.
  EXPECT_NEAR(walked, 50.0f, 0.5f);
  // From z = 150 this ends at z = 350, still inside the 400-wide grid, so the full length comes
  // back.
  EXPECT_FLOAT_EQ(service.TestWalk(at, ZVec3{0, 0, 1}, 200.0f, nullptr, blocked), 200.0f);
  EXPECT_FALSE(blocked);

  EXPECT_TRUE(service.IsOnMesh(ZVec3{50, 0, 150}));
  EXPECT_FALSE(service.IsOnMesh(ZVec3{150, 0, 150})) << "inside the wall block";
}

TEST(ZSceneNavigationTest, EachLoadGetsAFreshPathFinderAndItsAccess) {
  // Remembered because the access is global: unloading and a refused load must both leave this one
  // installed.
  ZPathFinderAccess* const before = GetPathFinderAccess();
  ZSceneNavigation scene;
  const std::vector<std::uint8_t> payload = Payload();
  for (int load = 0; load < 2; ++load) {
    scene.BuildNavigation(payload.data(), payload.size());
    ASSERT_NE(scene.GetPathFinder(), nullptr);
    ASSERT_EQ(GetPathFinderAccess(), scene.GetAccess()) << "installed for the scene's characters";
    EXPECT_EQ(scene.GetAccess()->GetCategoryKey(0), 1);
    EXPECT_EQ(scene.GetAccess()->GetCategoryKey(2), 3) << "keys start afresh with every load";
    PF4::ZLocation at;
    EXPECT_TRUE(GetPathService()->Locate(ZVec3{50, 0, 50}, at));
  }
  scene.UnloadNavigation();
  EXPECT_EQ(scene.GetPathFinder(), nullptr);
  EXPECT_EQ(GetPathFinderAccess(), before);

  std::vector<std::uint8_t> broken = payload;
  // Cuts the payload off after 40 bytes, so its contents no longer match what its header
  // announces.
  broken.resize(40);
  scene.BuildNavigation(broken.data(), broken.size());
  EXPECT_EQ(scene.GetPathFinder(), nullptr) << "a refused block: no navigation";
  EXPECT_EQ(GetPathFinderAccess(), before);
}

}  // namespace
}  // namespace vq
