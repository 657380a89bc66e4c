#include "velmor3/background/crowds/ZHFlowGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "common/basic/ZByteOrder.h"
#include "velmor3/background/crowds/ZHFlowGridWriter.h"

namespace vq {
namespace {

// A 10 x 6 grid: open but for column 4, a half-resolution light map, a parade lane on row 2,
// two lighting records marked, and one static circle.
ZHFlowGridDesc SampleGrid() {
  ZHFlowGridDesc g;
  g.width = 10;
  g.height = 6;
  std::vector<bool> open(60, true);
  for (int z = 0; z < 6; ++z) open[std::size_t(4 + z * 10)] = false;
  std::vector<std::uint8_t> floors(60, 0);
  floors[0] = 30;
  g.cells = MakeHFlowCells(10, 6, open, floors);
  g.visibilityWidth = 16;
  g.visibilityHeight = 6;
  g.visibility.assign(12, 0);
  g.visibility[2 * 2 + 1] = 0x04;  // bit (10, 2)
  g.lightWidth = 5;
  g.lightHeight = 3;
  for (int i = 0; i < 15; ++i) g.lightMap.push_back(std::uint8_t(i));
  g.paradeWidth = 10;
  g.paradeHeight = 6;
  g.paradeMap.assign(60, ZHFlowGrid::kOffRoute);
  for (int x = 0; x < 10; ++x) g.paradeMap[std::size_t(x + 2 * 10)] = 0;
  g.lighting.assign(256 * 112, 0);
  g.lighting[0] = 0x11;
  g.lighting[255 * 112 + 111] = 0x22;
  g.circles.push_back({ZVec3{1.0f, 2.0f, 3.0f}, 40.0f});
  return g;
}

TEST(HFlowGrid, AWrittenGridLoadsWithItsCellsMapsRecordsAndCircles) {
  const std::vector<std::uint8_t> bytes = WriteHFlowGrid(SampleGrid());
  ZHFlowGrid grid;
  std::string error;
  ASSERT_TRUE(grid.Load(bytes.data(), std::uint32_t(bytes.size()), error)) << error;
  EXPECT_EQ(grid.ByteSize(), bytes.size());
  EXPECT_EQ(grid.Width(), 10);
  EXPECT_EQ(grid.Height(), 6);
  EXPECT_EQ(grid.Cell(4, 3), 0u);
  EXPECT_EQ(ZHFlowGrid::FloorHeight(grid.Cell(0, 0)), 30);
  EXPECT_NE(grid.Cell(9, 5), 0u);
  EXPECT_EQ(grid.CellAt(9.99f, 5.5f), grid.Cell(9, 5));
  EXPECT_TRUE(grid.IsOccluder(10, 2));
  EXPECT_FALSE(grid.IsOccluder(9, 2));
  // The half-resolution light map: map x = int(5 * gx / 10), z = int(3 * gz / 6).
  EXPECT_EQ(grid.LightIndexAt(9.5f, 5.5f), 14);
  EXPECT_EQ(grid.LightIndexAt(2.0f, 2.0f), 6);
  EXPECT_EQ(grid.ParadeAt(3.5f, 2.5f), 0);
  EXPECT_EQ(grid.ParadeAt(3.5f, 3.5f), ZHFlowGrid::kOffRoute);
  EXPECT_EQ(grid.LightingRecord(0)[0], 0x11);
  EXPECT_EQ(grid.LightingRecord(255)[111], 0x22);
  ASSERT_EQ(grid.Circles().size(), 1u);
  EXPECT_EQ(grid.Circles()[0].position.y, 2.0f);
  EXPECT_EQ(grid.Circles()[0].radius, 40.0f);
}

// Every look-up outside the grid or a map reads as blocked, light 0, off the route; a position
// just left of the grid must not round into column 0.
TEST(HFlowGrid, LookUpsOffTheGridReadAsBlocked) {
  const std::vector<std::uint8_t> bytes = WriteHFlowGrid(SampleGrid());
  ZHFlowGrid grid;
  std::string error;
  ASSERT_TRUE(grid.Load(bytes.data(), std::uint32_t(bytes.size()), error));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float cases[][2] = {{-0.5f, 1.0f}, {1.0f, -0.5f}, {10.0f, 1.0f}, {1.0f, 6.0f}, {nan, 1.0f}, {1e30f, 1e30f}};
  for (const auto& c : cases) {
    EXPECT_EQ(grid.CellAt(c[0], c[1]), 0u) << c[0] << "," << c[1];
    EXPECT_EQ(grid.LightIndexAt(c[0], c[1]), 0) << c[0] << "," << c[1];
    EXPECT_EQ(grid.ParadeAt(c[0], c[1]), ZHFlowGrid::kOffRoute) << c[0] << "," << c[1];
  }
  EXPECT_EQ(grid.Cell(-1, 0), 0u);
  EXPECT_FALSE(grid.IsOccluder(-1, 0));
}

TEST(HFlowGrid, EveryCutOfTheBlockIsRefused) {
  const std::vector<std::uint8_t> bytes = WriteHFlowGrid(SampleGrid());
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    ZHFlowGrid grid;
    std::string error;
    ASSERT_FALSE(grid.Load(bytes.data(), std::uint32_t(n), error)) << n;
    EXPECT_FALSE(error.empty()) << n;
    EXPECT_FALSE(grid.IsLoaded()) << n;
  }
}

TEST(HFlowGrid, SizesAndCountsThatDoNotFitAreRefused) {
  const std::vector<std::uint8_t> good = WriteHFlowGrid(SampleGrid());
  const std::size_t visAt = 24 + 60 * 4;
  const std::size_t circleAt = good.size() - 4 - 52;
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
  } cases[] = {
      {"version 2", 0, 2},
      {"version 0", 0, 0},
      {"width 0", 16, 0},
      {"negative width", 16, 0xFFFFFFF6u},
      {"width past the largest side", 16, 4096},
      {"negative visibility width", visAt, 0xFFFFFFF8u},
      {"huge visibility height", visAt + 4, 0x7FFFFFFFu},
      {"negative circle count", circleAt, 0xFFFFFFFFu},
      {"circle count past the end", circleAt, 2},
      {"huge circle count", circleAt, 0x7FFFFFFFu},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    StoreLE32(&bytes[c.at], c.value);
    ZHFlowGrid grid;
    std::string error;
    EXPECT_FALSE(grid.Load(bytes.data(), std::uint32_t(bytes.size()), error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// Openness is 1 + the open steps into a quadrant: 1 means blocked that way.
TEST(HFlowGrid, CellValuesCountTheOpenStepsOfEachQuadrant) {
  std::vector<bool> open(20 * 20, true);
  open[std::size_t(12 + 10 * 20)] = false;
  const std::vector<std::uint32_t> cells = MakeHFlowCells(20, 20, open, {});
  auto nibbles = [&](int x, int z) {
    const std::uint32_t c = cells[std::size_t(x + z * 20)];
    return std::vector<int>{ZHFlowGrid::Openness(c, 0), ZHFlowGrid::Openness(c, 1), ZHFlowGrid::Openness(c, 2),
                            ZHFlowGrid::Openness(c, 3)};
  };
  EXPECT_EQ(cells[std::size_t(12 + 10 * 20)], 0u);
  // Two cells left of the blocked one: +x quadrants (0 and 3) stop after one step.
  EXPECT_EQ(nibbles(10, 10), (std::vector<int>{2, 10, 11, 2}));
  // At the grid's corner: nothing open toward -x or -z.
  EXPECT_EQ(nibbles(0, 0), (std::vector<int>{15, 1, 1, 1}));
}

}  // namespace
}  // namespace vq
