// Lattice points placed in their boxes, clipped and handed on in batches.
#include "engine/drawing/lighting/ZLatticePoints.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vq {
namespace {

struct Batches : ILatticePointSink {
  std::vector<int> sizes;
  std::vector<ZLatticePoint> points;
  void FlushLatticePoints(const ZLatticePoint* p, int count) override {
    sizes.push_back(count);
    points.insert(points.end(), p, p + count);
  }
};

ZLatticeBox Box(ZVec3 lo, ZVec3 hi, std::uint32_t mask, const std::vector<ZLatticeSample>& samples) {
  ZLatticeBox box;
  for (int i = 0; i < 8; ++i) box.corners[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
  box.mask = mask;
  box.samples = samples.data();
  box.sampleCount = int(samples.size());
  return box;
}

TEST(ZLatticePointsTest, SamplesArePlacedFilteredAndClipped) {
  const std::vector<ZLatticeSample> samples = {
      {{0.5f, 0.5f, 0.5f}, {1, 0, 0}, 0x3, 0},   // centre, both masks
      {{0.25f, 1.0f, 0.0f}, {0, 1, 0}, 0x1, 0},  // lacks mask bit 1
      {{1.0f, 0.0f, 1.0f}, {0, 0, 1}, 0x7, 0},   // corner (hi.x, lo.y, hi.z): clipped by x <= 3
      {{0.0f, 0.0f, 0.0f}, {1, 1, 1}, 0x3, 0},   // beyond the density cut
  };
  const ZLatticeBox box = Box({0, 0, 0}, {4, 2, 8}, 0x3, samples);
  const ZPlane plane{{1, 0, 0}, -3};
  std::vector<ZLatticePoint> buffer(kLatticeBatch);
  Batches sink;
  BuildLatticePoints(&box, 1, &plane, 1, 0.8f, buffer.data(), sink);  // 4 × 0.8 = 3 samples
  ASSERT_EQ(sink.points.size(), 1u);
  EXPECT_FLOAT_EQ(sink.points[0].position.x, 2.0f);
  EXPECT_FLOAT_EQ(sink.points[0].position.y, 1.0f);
  EXPECT_FLOAT_EQ(sink.points[0].position.z, 4.0f);
  EXPECT_EQ(sink.points[0].colour[0], 1.0f);
}

// Full buffers go on as they fill; what is left at the end goes too.
TEST(ZLatticePointsTest, BatchesOfTheBufferSizeAndTheRest) {
  std::vector<ZLatticeSample> samples(3000, ZLatticeSample{{0.5f, 0.5f, 0.5f}, {1, 1, 1}, 1, 0});
  const ZLatticeBox boxes[2] = {Box({0, 0, 0}, {1, 1, 1}, 1, samples), Box({5, 0, 0}, {6, 1, 1}, 1, samples)};
  std::vector<ZLatticePoint> buffer(kLatticeBatch);
  Batches sink;
  BuildLatticePoints(boxes, 2, nullptr, 0, 1.0f, buffer.data(), sink);
  EXPECT_EQ(sink.sizes, (std::vector<int>{kLatticeBatch, kLatticeBatch, 6000 - 2 * kLatticeBatch}));
  EXPECT_FLOAT_EQ(sink.points.back().position.x, 5.5f);

  // A density above 1 takes every sample and no more (never reading past a box's samples).
  Batches dense;
  BuildLatticePoints(boxes, 2, nullptr, 0, 2.5f, buffer.data(), dense);
  EXPECT_EQ(dense.points.size(), 6000u);
}

// The four-lane path hands on the same points, in the same batches and order, as the scalar
// one: boxes with skewed corners, sample counts that do not fill the last four lanes (1, 5,
// 4,099), samples left out by their masks, and planes that cut through the boxes.
TEST(ZLatticePointsTest, TheFourLanePathMatchesTheScalarOne) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), spread(-50.0f, 50.0f);
  std::vector<std::vector<ZLatticeSample>> samples;
  for (int count : {1, 5, 4099, 6}) {
    std::vector<ZLatticeSample>& box = samples.emplace_back();
    for (int i = 0; i < count; ++i)
      box.push_back({{unit(random), unit(random), unit(random)}, {unit(random), unit(random), unit(random)},
                     std::uint32_t(random() % 4), 0});
  }
  std::vector<ZLatticeBox> boxes;
  for (const auto& list : samples) {
    ZLatticeBox& box = boxes.emplace_back();
    for (ZVec3& corner : box.corners) corner = {spread(random), spread(random), spread(random)};
    box.mask = 1;
    box.samples = list.data();
    box.sampleCount = int(list.size());
  }
  const ZPlane planes[2] = {{{0.6f, 0.0f, 0.8f}, -5.0f}, {{0.0f, -1.0f, 0.0f}, -20.0f}};
  std::vector<ZLatticePoint> buffer(kLatticeBatch);
  for (float density : {1.0f, 0.7f}) {
    Batches scalar, lanes;
    BuildLatticePoints(boxes.data(), int(boxes.size()), planes, 2, density, buffer.data(), scalar);
    BuildLatticePointsSSE(boxes.data(), int(boxes.size()), planes, 2, density, buffer.data(), lanes);
    ASSERT_GT(scalar.points.size(), 100u);
    ASSERT_EQ(lanes.sizes, scalar.sizes) << "density " << density;
    for (std::size_t i = 0; i < scalar.points.size(); ++i) {
      const ZLatticePoint &a = scalar.points[i], &b = lanes.points[i];
      EXPECT_NEAR(b.position.x, a.position.x, 1e-4f) << i;
      EXPECT_NEAR(b.position.y, a.position.y, 1e-4f) << i;
      EXPECT_NEAR(b.position.z, a.position.z, 1e-4f) << i;
      EXPECT_EQ(b.colour[2], a.colour[2]) << i;
    }
  }
}

}  // namespace
}  // namespace vq
