#include "engine/navigation/pf4/ZMeshPathService.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/navigation/ZPathFinderAccess.h"
#include "engine/navigation/ZRoute.h"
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
  grid.m_Blocked = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
  std::vector<std::uint8_t> payload;
  std::string error;
  EXPECT_TRUE(ZNavMeshWriter::Build(test::NavGridSource(grid), payload, &error)) << error;
  return payload;
}

struct MeshServiceFixture : ::testing::Test {
  std::unique_ptr<PF4RunTime::ZData> nav = PF4RunTime::ZData::Create(Payload(), "test");
  ZMeshPathService service{*nav};

  PF4::ZRecord Record(float x, float z, std::uint32_t category = ZPathFinderAccess::kCategoryActor) {
    PF4::ZRecord r;
    r.category = category;
    r.position = ZVec3{x, 0, z};
    return r;
  }
};

TEST_F(MeshServiceFixture, CharactersFindRoutesRoundTheWallOnTheMesh) {
  PF4::ZRecord walker = Record(50, 150);
  service.AddRecord(walker, PF4::ZLocation{});
  ASSERT_TRUE(walker.registered);
  EXPECT_EQ(walker.location.valid, 1);

  PF4::ZLocation target;
  ASSERT_TRUE(service.Locate(ZVec3{350, 0, 250}, target));
  ZRoute route;
  PF4::ZPathRequest request;
  request.start = walker.location;
  request.target = target;
  request.route = &route;
  ASSERT_TRUE(service.FindPath(request));
  ASSERT_GE(route.GetWaypointCount(), 3) << "the wall is walked round";
  EXPECT_NEAR(route.GetWaypointPosition(0).x, 50.0f, 1e-3f);
  const ZVec3& end = route.GetWaypointPosition(route.GetWaypointCount() - 1);
  EXPECT_NEAR(end.x, 350.0f, 1e-3f);
  EXPECT_NEAR(end.z, 250.0f, 1e-3f);
  EXPECT_GT(route.GetLength(), 400.0f) << "longer than the straight way through the wall";
  for (int i = 0; i < route.GetWaypointCount(); ++i) EXPECT_TRUE(route.GetWaypointLocation(i).HasNode()) << i;
  for (int p = 0; p < ZNavPathPool::kPoolCount; ++p)
    EXPECT_EQ(nav->Pool().GetFreeCount(p), ZNavPathPool::kArrayCount[p]) << "the path finder's storage went back";

  // A straight walk into the wall stops at it; along the open edge it does not.
  bool blocked = false;
  PF4::ZLocation reached;
  const float walked = service.TestWalk(walker.location, ZVec3{1, 0, 0}, 300.0f, &reached, blocked);
  EXPECT_TRUE(blocked);
  EXPECT_NEAR(walked, 50.0f, 0.5f);
  EXPECT_FLOAT_EQ(service.TestWalk(walker.location, ZVec3{0, 0, 1}, 200.0f, nullptr, blocked), 200.0f);
  EXPECT_FALSE(blocked);

  EXPECT_TRUE(service.IsOnMesh(ZVec3{50, 0, 150}));
  EXPECT_FALSE(service.IsOnMesh(ZVec3{150, 0, 150})) << "inside the wall block";
  service.RemoveRecord(walker);
  EXPECT_FALSE(walker.registered);
}

TEST_F(MeshServiceFixture, RecordsFollowTheirCharactersAndFindEachOther) {
  PF4::ZRecord a = Record(50, 50), b = Record(90, 50, ZPathFinderAccess::kCategoryPlayer), far = Record(350, 350);
  for (PF4::ZRecord* r : {&a, &b, &far}) service.AddRecord(*r, PF4::ZLocation{});
  PF4::ZRecord* found[4] = {};
  ASSERT_EQ(service.CollectRecordsNear(a, found, 4, 100.0f), 1);
  EXPECT_EQ(found[0], &b) << "every category, never the asking record";

  service.MoveRecord(far, ZVec3{60, 0, 80});
  service.MoveRecord(far, ZVec3{60, 0, 60});
  EXPECT_EQ(service.CollectRecordsNear(a, found, 4, 100.0f), 2);
  EXPECT_NEAR(far.location.point.x, 60.0f, 1e-3f);
  EXPECT_EQ(service.CollectRecordsNear(a, found, 1, 100.0f), 1) << "the maximum holds";

  service.RemoveRecord(b);
  EXPECT_EQ(service.CollectRecordsNear(a, found, 4, 100.0f), 1);
  service.RemoveRecord(a);
  service.RemoveRecord(far);
}

TEST(ZSceneNavigationTest, EachLoadGetsAFreshPathFinderAndItsAccess) {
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
  broken.resize(40);
  scene.BuildNavigation(broken.data(), broken.size());
  EXPECT_EQ(scene.GetPathFinder(), nullptr) << "a refused block: no navigation";
  EXPECT_EQ(GetPathFinderAccess(), before);
}

}  // namespace
}  // namespace vq
