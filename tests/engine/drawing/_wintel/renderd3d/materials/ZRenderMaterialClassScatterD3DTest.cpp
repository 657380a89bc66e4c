// The scatter material: the blades a scatter field makes (roots, colours, packed words, the
// vertex numbers after an empty cell), the indices that stop at whole rows within the 16-bit
// range, and the one draw of the render object.
#include "engine/drawing/_wintel/renderd3d/materials/ZRenderMaterialClassScatterD3D.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "tests/engine/drawing/_wintel/renderd3d/materials/MaterialTestPrims.h"

namespace vq {
namespace {

struct ScatterMaterial : test::MaterialDevice {};

namespace sc = primdata::scatter;

struct Pattern {
  std::int32_t first, second, start;
};
struct Sample {
  float a, c, size;
};

// A scatter field of C x R cells: point (i, j) at (10 j, 0, 10 i) with colour `argb`, pattern
// `pattern(i, j)` (8: empty), eight patterns, the samples and a variant byte a sample (its
// number x 5). Colour scales min `lo`, max `hi` on every channel.
struct ScatterField {
  test::PrimBlocks blocks;
  PrimRef ref = 0;
  ScatterField(std::uint8_t C, std::uint8_t R, int (*pattern)(std::uint32_t i, std::uint32_t j),
               const std::vector<Pattern>& patterns, const std::vector<Sample>& samples, float lo = 1.0f,
               float hi = 1.0f, std::uint32_t argb = 0x80604020u) {
    std::vector<std::uint8_t> table(sc::kPatternCount * sc::kPatternSize + samples.size() * sc::kSampleSize);
    for (std::size_t p = 0; p < patterns.size(); ++p) {
      StoreLE32(table.data() + 16 * p, std::uint32_t(patterns[p].first));
      StoreLE32(table.data() + 16 * p + 4, std::uint32_t(patterns[p].second));
      StoreLE32(table.data() + 16 * p + 8, std::uint32_t(patterns[p].start));
    }
    for (std::size_t s = 0; s < samples.size(); ++s) {
      std::uint8_t* at = table.data() + 128 + 16 * s;
      StoreLE32(at, std::bit_cast<std::uint32_t>(samples[s].a));
      StoreLE32(at + 4, std::bit_cast<std::uint32_t>(samples[s].c));
      StoreLE32(at + 12, std::bit_cast<std::uint32_t>(samples[s].size));
    }
    std::vector<std::uint8_t> variants(samples.size());
    for (std::size_t s = 0; s < samples.size(); ++s) variants[s] = std::uint8_t(5 * s);
    std::vector<std::uint8_t> record(sc::kGrid + std::size_t(C + 1) * (R + 1) * sc::kGridPointSize);
    StoreLE16(record.data() + primdata::kType, primdata::kTypeMesh);
    record[sc::kCells] = C;
    record[sc::kRows] = R;
    record[sc::kFormat] = 1;
    StoreLE32(record.data() + sc::kPatterns, blocks.Add(std::move(table)));
    StoreLE32(record.data() + sc::kVariants, blocks.Add(std::move(variants)));
    for (int ch = 0; ch < 3; ++ch) {
      StoreLE32(record.data() + sc::kColourScaleMin + 4 * ch, std::bit_cast<std::uint32_t>(lo));
      StoreLE32(record.data() + sc::kColourScaleMax + 4 * ch, std::bit_cast<std::uint32_t>(hi));
    }
    for (std::uint32_t i = 0; i <= R; ++i)
      for (std::uint32_t j = 0; j <= C; ++j) {
        std::uint8_t* p = record.data() + sc::kGrid + (i * (C + 1u) + j) * sc::kGridPointSize;
        const int k = i < R && j < C ? pattern(i, j) : 0;
        p[0] = std::uint8_t(k == 8 ? 0x08 : k);
        p[1] = std::uint8_t(argb >> 24), p[2] = std::uint8_t(argb >> 16), p[3] = std::uint8_t(argb >> 8),
        p[4] = std::uint8_t(argb);
        StoreLE32(p + 8, std::bit_cast<std::uint32_t>(10.0f * float(j)));
        StoreLE32(p + 16, std::bit_cast<std::uint32_t>(10.0f * float(i)));
      }
    ref = blocks.Add(std::move(record));
  }
};

// Random factors 0, 1, 0.5, 0, 1, 0.5, ...
float Cycle(void* self) {
  int& n = *static_cast<int*>(self);
  static const float values[3] = {0.0f, 1.0f, 0.5f};
  return values[n++ % 3];
}

TEST(ScatterBlades, CellsMakeTheirPatternsBladesWithColourAndWord) {
  // Three cells: pattern 0 (a blade in each triangle), empty, pattern 1 (three blades, all in
  // the second triangle, from the pattern's first sample on).
  ScatterField field(3, 1, [](std::uint32_t, std::uint32_t j) { return j == 0 ? 0 : j == 1 ? 8 : 1; },
                     {{1, 1, 0}, {0, 3, 2}},
                     {{1.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.25f}, {0.5f, 0.5f, 0.0f},
                      {0.25f, 0.25f, 2.0f}},
                     0.5f, 2.0f);
  int n = 0;
  ZScatterBlades blades;
  ASSERT_TRUE(GenerateScatterBlades(field.ref, &Cycle, &n, blades));
  ASSERT_EQ(blades.blades, 5u);
  EXPECT_EQ(n, 5) << "one random factor a blade";
  EXPECT_EQ(blades.reserveVertices, 3u * 1u * 3u * 4u);
  ASSERT_EQ(blades.vertices.size(), 5u * 4u * 20u);
  auto root = [&](std::uint32_t blade, int axis) { return LoadLEFloat(blades.vertices.data() + 80 * blade + 4 * axis); };
  auto word = [&](std::uint32_t blade, int corner, int offset) {
    return LoadLE32(blades.vertices.data() + 80 * blade + 20 * corner + offset);
  };
  struct Expect {
    float x, z;
    std::uint32_t colour;  // r 0x60 g 0x40 b 0x20 scaled by 0.5, 2 (clamped), 1.25
    std::uint32_t packed;  // corner 0: size byte, variant >> 2, variant & 3
  } expected[] = {
      {0.0f, 0.0f, 0x80302010u, 0x00007F00u},    // a = 1 on P(0,0); scale 0.5; variant 0
      {10.0f, 0.0f, 0x80C08040u, 0x0101FF00u},   // second triangle, B = P(0,1); scale 2; variant 5
      {30.0f, 10.0f, 0x80785028u, 0x02023F00u},  // cell 2, c = 1 on P(1,3); scale 1.25; variant 10
      {25.0f, 10.0f, 0x80302010u, 0x03030000u},  // half P(1,2), half P(1,3); scale 0.5; variant 15
      {27.5f, 5.0f, 0x80C08040u, 0x0005FF00u},   // size 2 held at 255; variant 20
  };
  for (std::uint32_t b = 0; b < 5; ++b) {
    SCOPED_TRACE(b);
    EXPECT_FLOAT_EQ(root(b, 0), expected[b].x);
    EXPECT_FLOAT_EQ(root(b, 2), expected[b].z);
    for (int corner = 0; corner < 4; ++corner) {
      EXPECT_EQ(word(b, corner, 12), expected[b].colour) << std::hex << word(b, corner, 12);
      EXPECT_EQ(word(b, corner, 16), expected[b].packed | std::uint32_t(corner)) << std::hex << word(b, corner, 16);
    }
  }
  // Six indices a blade; the empty cell takes no vertex numbers.
  ASSERT_EQ(blades.indices.size(), 30u);
  EXPECT_EQ(std::vector<std::uint16_t>(blades.indices.begin() + 12, blades.indices.begin() + 18),
            (std::vector<std::uint16_t>{8, 11, 9, 9, 11, 10}));
}

// A field past 16,384 blades gets indices for the whole rows that fit, counted by the blades
// they really hold: 200 rows of 10 cells of 10 blades, the last 20 rows half empty (19,000
// blades), keeps 163 rows (16,300 blades); a row-count cut that took every row as full would
// keep 173 rows, 17,300 blades, whose indices pass 65,535. 16,384 blades exactly are all indexed.
TEST(ScatterBlades, IndicesStopAtTheWholeRowsThatFitSixteenBitIndices) {
  const std::vector<Sample> samples(10, Sample{0.3f, 0.3f, 0.5f});
  struct Case {
    std::uint8_t rows;
    int (*pattern)(std::uint32_t i, std::uint32_t j);
    std::uint32_t blades, indexedRows;
  } cases[] = {
      {200, [](std::uint32_t i, std::uint32_t j) { return i >= 180 && j % 2 ? 8 : 0; }, 19000, 163},
      {200, [](std::uint32_t, std::uint32_t) { return 0; }, 20000, 163},
      {128, [](std::uint32_t i, std::uint32_t j) { return i == 127 && j >= 6 ? 8 : 0; }, 12760, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blades);
    ScatterField field(10, c.rows, c.pattern, {{5, 5, 0}}, samples);
    int n = 0;
    ZScatterBlades blades;
    ASSERT_TRUE(GenerateScatterBlades(field.ref, &Cycle, &n, blades));
    EXPECT_EQ(blades.blades, c.blades);
    EXPECT_EQ(blades.indexedRows, c.indexedRows);
    EXPECT_LE(blades.indices.size(), 6u * 16384u);
    std::uint32_t highest = 0;
    for (std::uint16_t index : blades.indices) highest = std::max<std::uint32_t>(highest, index);
    EXPECT_EQ(highest + 1, 4 * (blades.indices.size() / 6)) << "every index names its own blade's vertex";
  }
  // Exactly 16,384 blades: 128 rows of 128 blades.
  ScatterField exact(16, 128, [](std::uint32_t, std::uint32_t) { return 0; }, {{4, 4, 0}},
                     std::vector<Sample>(8, Sample{0.3f, 0.3f, 0.5f}));
  int n = 0;
  ZScatterBlades blades;
  ASSERT_TRUE(GenerateScatterBlades(exact.ref, &Cycle, &n, blades));
  EXPECT_EQ(blades.blades, 16384u);
  EXPECT_EQ(blades.indices.size(), 6u * 16384u);
  EXPECT_EQ(blades.indices.back(), 65534u);
}

TEST(ScatterBlades, DataThatDoesNotHoldItsPatternsIsRefused) {
  const std::vector<Sample> samples(4, Sample{0.3f, 0.3f, 0.5f});
  auto zero = [](std::uint32_t, std::uint32_t) { return 0; };
  int n = 0;
  ZScatterBlades blades;
  ScatterField past(2, 2, zero, {{2, 2, 1}}, samples);  // samples 1..4 of 4
  EXPECT_FALSE(GenerateScatterBlades(past.ref, &Cycle, &n, blades));
  ScatterField negative(2, 2, zero, {{-1, 2, 0}}, samples);
  EXPECT_FALSE(GenerateScatterBlades(negative.ref, &Cycle, &n, blades));
  ScatterField good(2, 2, zero, {{2, 2, 0}}, samples);
  std::vector<std::uint8_t>& record = good.blocks.Bytes(2);
  record[sc::kFormat] = 2;
  EXPECT_FALSE(GenerateScatterBlades(good.ref, &Cycle, &n, blades)) << "format 2";
  record[sc::kFormat] = 1;
  EXPECT_TRUE(GenerateScatterBlades(good.ref, &Cycle, &n, blades));
}

TEST_F(ScatterMaterial, ScatterObjectsDrawTheirBladesWithOneListDraw) {
  ZRenderMaterialClassScatterD3D cls(test::RegistrationOf("ScatterMaterial"), manager, shared);
  ScatterField field(2, 2, [](std::uint32_t, std::uint32_t) { return 0; }, {{1, 2, 0}},
                     std::vector<Sample>(3, Sample{0.3f, 0.3f, 0.5f}));
  int n = 0;
  ZRenderObjectScatterD3D object(cls, nullptr, field.ref, &Cycle, &n);
  ASSERT_EQ(object.GetBladeCount(), 12u);
  ZScatterBlades blades;
  n = 0;
  ASSERT_TRUE(GenerateScatterBlades(field.ref, &Cycle, &n, blades));
  EXPECT_EQ(std::memcmp(StaticVertex(object.GetVertices().GetStart()), blades.vertices.data(), blades.vertices.size()),
            0);
  std::unique_ptr<ZRenderObjectInstance> instance(object.CreateInstance(0));
  ZMaterialDrawContext context;
  log->Clear();
  instance->Draw(context);
  EXPECT_NE(log->Texts("SetStreamSource").at(0).find(", " + std::to_string(object.GetVertices().GetStart()) + ", 20)"),
            std::string::npos);
  EXPECT_EQ(log->Texts("DrawIndexedPrimitive"),
            std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 48, " +
                                     std::to_string(object.GetIndices().GetBlock(0).offset) + ", 24)"});
}

}  // namespace
}  // namespace vq
