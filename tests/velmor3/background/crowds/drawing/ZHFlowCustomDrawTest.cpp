// A crowd's instanced draw: the people the camera sees, nearest first and at most 400, in one
// batch per template and level of detail, their accessories, the instance pool's reserve and
// the levels a field of view gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "tests/velmor3/background/crowds/CrowdDrawScene.h"

namespace vq::test {
namespace {

struct Seen {
  int x, z, level, distance;
  std::uint32_t mesh;
  const ZInstanceRecord* record;
};

// The grid cell of a record (one cell = 100 units, the area centred on the flow's origin).
std::pair<int, int> CellOf(const ZInstanceRecord& r) {
  return {int(std::floor(r.position.x / 100.0f + 16.0f)), int(std::floor(r.position.y / 100.0f + 16.0f))};
}
int DistanceFromCamera(int x, int z) { return std::max(std::abs(x - 16), std::abs(z + 1)); }

std::vector<Seen> SeenPeople(const RecordingDrawList& list, std::uint32_t firstMesh, std::uint32_t lastMesh) {
  std::vector<Seen> out;
  for (const RecordedBatch& b : list.batches) {
    if (b.mesh < firstMesh || b.mesh > lastMesh) continue;
    for (const ZInstanceRecord& r : b.records) {
      const auto [x, z] = CellOf(r);
      out.push_back(Seen{x, z, b.level, DistanceFromCamera(x, z), b.mesh, &r});
    }
  }
  return out;
}

std::vector<std::pair<int, int>> RowMajorCells(int count) {
  std::vector<std::pair<int, int>> cells;
  for (int i = 0; i < count; ++i) cells.push_back({i % 32, i / 32});
  return cells;
}

class HFlowDraw : public CrowdDrawTest {
 protected:
  void SetUp() override {
    clips = AddData(WriteHFlowClipBlock({MakeTestClip("Stand_Relaxed", 8, 2)}));
    grid = AddGrid();
  }
  std::uint32_t clips = 0, grid = 0;
};

TEST_F(HFlowDraw, DrawsTheNearestFourHundredInBatchesPerTemplateAndLevel) {
  ZHFlow* flow = MakeCrowd(grid, {MakeTemplate("Man", 100, clips), MakeTemplate("Woman", 200, clips)}, 1000);
  const auto cells = RowMajorCells(1000);
  Place(*flow, cells, 2);
  RecordingDrawList list;
  const ZCameraView view = Camera(90.0f);
  NextRenderFrame();
  ASSERT_TRUE(flow->CustomDraw(&list, &view));
  EXPECT_EQ(list.Total(), 400);
  const std::vector<Seen> seen = SeenPeople(list, 100, 202);
  ASSERT_EQ(seen.size(), 400u);
  // One batch per (mesh, level), and every record in the batch of its template and level:
  // with a 90-degree view level 0 is below 3 cells, level 1 below 6.
  std::set<std::pair<std::uint32_t, int>> keys;
  std::set<std::pair<int, int>> drawn;
  int farthest = 0;
  for (const Seen& s : seen) {
    const int expectedLevel = s.distance < 3 ? 0 : (s.distance < 6 ? 1 : 2);
    EXPECT_EQ(s.level, expectedLevel) << s.x << "," << s.z;
    const int index = s.x + s.z * 32;  // the person placed on the cell
    EXPECT_EQ(s.mesh, std::uint32_t(index % 2 == 0 ? 100 : 200) + std::uint32_t(s.level));
    drawn.insert({s.x, s.z});
    farthest = std::max(farthest, s.distance);
  }
  for (const RecordedBatch& b : list.batches) EXPECT_TRUE(keys.insert({b.mesh, b.level}).second);
  // Nearest first: nobody left out well inside the 90-degree view is nearer than somebody drawn.
  for (const auto& [x, z] : cells) {
    const bool inside = std::fabs(float(x) + 0.5f - 16.0f) + 1.5f < float(z) + 1.5f;
    if (inside && !drawn.count({x, z})) {
      EXPECT_GE(DistanceFromCamera(x, z), farthest) << x << "," << z;
    }
  }
  // The 64 nearest are kept for the crowd's separation.
  ASSERT_EQ(flow->m_nNearest, 64);
  std::vector<int> distances;
  for (const Seen& s : seen) distances.push_back(s.distance);
  std::sort(distances.begin(), distances.end());
  for (int i = 0; i < 64; ++i)
    EXPECT_LE(DistanceFromCamera(int(flow->m_apNearest[i]->m_X), int(flow->m_apNearest[i]->m_Z)), distances[64]);
}

TEST_F(HFlowDraw, FewerThan101FreeRecordsDrawNothing) {
  ZHFlow* flow = MakeCrowd(grid, {MakeTemplate("Man", 100, clips)}, 1000);
  Place(*flow, RowMajorCells(1000), 1);
  const ZCameraView view = Camera(90.0f);
  NextRenderFrame();
  // Each call of one rendered frame takes its records from the same pool of 1000.
  const int expected[] = {400, 400, 100};
  for (int n : expected) {
    RecordingDrawList list;
    ASSERT_TRUE(flow->CustomDraw(&list, &view));
    EXPECT_EQ(list.Total(), n);
  }
  RecordingDrawList full;
  EXPECT_FALSE(flow->CustomDraw(&full, &view));  // 100 free: the reserve
  EXPECT_TRUE(full.batches.empty());
  NextRenderFrame();
  RecordingDrawList next;
  ASSERT_TRUE(flow->CustomDraw(&next, &view));
  EXPECT_EQ(next.Total(), 400);
}

TEST_F(HFlowDraw, WiderFieldOfViewShrinksTheNearBands) {
  ZHFlow* flow = MakeCrowd(grid, {MakeTemplate("Man", 100, clips)}, 300);
  // People up to 9 cells from the camera, in front of it.
  std::vector<std::pair<int, int>> cells;
  for (int z = 0; z < 9; ++z)
    for (int x = 12; x < 21; ++x) cells.push_back({x, z});
  Place(*flow, cells, 1);
  struct Case {
    float fov;
    int band0, band1;  // int(5 J), int(10 J), J = tan(33.7 deg) / tan(fov / 2)
  };
  for (const Case c : {Case{60.0f, 5, 11}, Case{90.0f, 3, 6}, Case{120.0f, 1, 3}}) {
    const ZCameraView view = Camera(c.fov);
    NextRenderFrame();
    RecordingDrawList list;
    ASSERT_TRUE(flow->CustomDraw(&list, &view));
    ASSERT_GT(list.Total(), 0);
    for (const Seen& s : SeenPeople(list, 100, 102))
      EXPECT_EQ(s.level, s.distance < c.band0 ? 0 : (s.distance < c.band1 ? 1 : 2))
          << "fov " << c.fov << " distance " << s.distance;
  }
}

TEST_F(HFlowDraw, OccludersHidePeopleBehindThem) {
  std::vector<std::pair<int, int>> wall;
  for (int x = 0; x < 32; ++x) wall.push_back({x, 10});
  const std::uint32_t walled = AddGrid(wall);
  ZHFlow* flow = MakeCrowd(walled, {MakeTemplate("Man", 100, clips)}, 64);
  std::vector<std::pair<int, int>> cells;
  for (int x = 0; x < 32; ++x) cells.push_back({x, 5}), cells.push_back({x, 15});
  Place(*flow, cells, 1);
  const ZCameraView view = Camera(90.0f);
  NextRenderFrame();
  RecordingDrawList list;
  ASSERT_TRUE(flow->CustomDraw(&list, &view));
  const std::vector<Seen> seen = SeenPeople(list, 100, 102);
  ASSERT_FALSE(seen.empty());
  for (const Seen& s : seen) EXPECT_EQ(s.z, 5) << s.x;
}

TEST_F(HFlowDraw, AccessoriesFollowTheirPersonAtMostAHundred) {
  ZHFlowAccessoryDesc beer;
  beer.name = "Male_Beer";
  beer.meshes[0] = 301, beer.meshes[1] = 302, beer.meshes[2] = 303;
  ZHFlow* flow = MakeCrowd(grid, {MakeTemplate("Man", 100, clips, {beer})}, 1000);
  Place(*flow, RowMajorCells(1000), 1);
  for (ZHFlowInstance& p : flow->Persons()) p.m_Accessory = 0;  // template 0, accessory 0
  const ZCameraView view = Camera(90.0f);
  NextRenderFrame();
  RecordingDrawList list;
  ASSERT_TRUE(flow->CustomDraw(&list, &view));
  EXPECT_EQ(list.Total() - list.Count(301) - list.Count(302) - list.Count(303), 400);
  const std::vector<Seen> beers = SeenPeople(list, 301, 303);
  ASSERT_EQ(beers.size(), 100u);
  // Without a skeleton the bottle sits at its person's origin, lit as the person is.
  const std::vector<Seen> people = SeenPeople(list, 100, 102);
  for (const Seen& b : beers) {
    const auto at = std::find_if(people.begin(), people.end(), [&](const Seen& p) {
      return ZVec3::Distance(p.record->position, b.record->position) < 1e-3f;
    });
    ASSERT_NE(at, people.end());
    EXPECT_EQ(at->level, b.level);
    EXPECT_EQ(at->record->lighting, b.record->lighting);
    EXPECT_EQ(b.record->palette, nullptr);
  }
}

TEST_F(HFlowDraw, StandingPeopleShareTheirVariantsBakedPalette) {
  ZHFlow* flow = MakeCrowd(grid, {MakeTemplate("Man", 100, clips)}, 32);
  std::vector<std::pair<int, int>> cells;
  for (int x = 0; x < 32; ++x) cells.push_back({x, 20});
  Place(*flow, cells, 1);
  const ZCameraView view = Camera(90.0f);
  NextRenderFrame();
  RecordingDrawList list;
  ASSERT_TRUE(flow->CustomDraw(&list, &view));
  ASSERT_EQ(list.Total(), 32);
  std::map<int, const ZMatPos*> paletteOfVariant;
  for (const Seen& s : SeenPeople(list, 100, 102)) {
    ASSERT_NE(s.record->palette, nullptr);
    const int variant = s.x & 7;  // person x stands on cell (x, 20)
    const auto [it, fresh] = paletteOfVariant.insert({variant, s.record->palette});
    EXPECT_EQ(it->second, s.record->palette) << "variant " << variant;
  }
  EXPECT_EQ(paletteOfVariant.size(), 8u);
  // Variant 2 is a quarter into the clip: frames left 2 of 8, sampled at frame 6.
  ZHFlowClipBlock block;
  ASSERT_TRUE(block.Open(data.data() + clips, std::uint32_t(data.size() - clips), "test"));
  ZMatPos pose[2];
  block.GetClip(0).Sample(6.0f, pose);
  EXPECT_NEAR(paletteOfVariant[2][1].pos.x, pose[0].pos.x, 1e-3f);
  EXPECT_NEAR(paletteOfVariant[2][2].pos.x, pose[1].pos.x, 1e-3f);
}

TEST_F(HFlowDraw, CrowdWithoutGridDrawsNothingAndSaysSo) {
  ZHFlow* flow = MakeCrowd(0, {MakeTemplate("Man", 100, clips)}, 10);
  flow->m_bGridSet = false;
  flow->OnInitStage0();
  const ZCameraView view = Camera(90.0f);
  RecordingDrawList list;
  EXPECT_TRUE(flow->CustomDraw(&list, &view));
  EXPECT_TRUE(list.batches.empty());
}

}  // namespace
}  // namespace vq::test
