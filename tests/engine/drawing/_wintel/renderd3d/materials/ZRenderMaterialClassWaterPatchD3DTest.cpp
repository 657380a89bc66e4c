// The water surface material: the grid and indices a water prim makes, grids the 16-bit
// indices cannot reach refused, the wave stream a ripple writes (clamped to the grid, nothing at
// or past its radius, the height and slope inside), and an instance's patch record and draw.
#include "engine/drawing/_wintel/renderd3d/materials/ZRenderMaterialClassWaterPatchD3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderDrawD3D.h"
#include "engine/drawing/entry/ZRenderEntry.h"
#include "engine/drawing/water/ZWaterManager.h"
#include "tests/engine/drawing/_wintel/renderd3d/materials/MaterialTestPrims.h"

namespace vq {
namespace {

struct WaterMaterial : test::MaterialDevice {};

namespace wp = primdata::water;

PrimRef AddWaterPrim(test::PrimBlocks& blocks, std::uint32_t C, std::uint32_t R, float sizeX = 200.0f,
                     float sizeZ = 100.0f, float x0 = -100.0f, float y = 5.0f, float z0 = -50.0f) {
  std::vector<std::uint8_t> r(wp::kRecordSize);
  StoreLE16(r.data() + primdata::kType, primdata::kTypeMesh);
  StoreLE32(r.data() + wp::kCellsX, C);
  StoreLE32(r.data() + wp::kCellsZ, R);
  const float floats[] = {sizeX, sizeZ, x0, y, z0};
  for (int i = 0; i < 5; ++i) StoreLE32(r.data() + wp::kSize + 4 * i, std::bit_cast<std::uint32_t>(floats[i]));
  const float uv[] = {0.5f, 0.25f, 2.0f, 1.0f};
  for (int i = 0; i < 4; ++i) StoreLE32(r.data() + wp::kUvOrigin + 4 * i, std::bit_cast<std::uint32_t>(uv[i]));
  return blocks.Add(std::move(r));
}

TEST(WaterGrid, APrimMakesItsGridAndIndicesAndLargeGridsAreRefused) {
  test::PrimBlocks blocks;
  ZWaterGrid grid;
  ASSERT_TRUE(ReadWaterGrid(AddWaterPrim(blocks, 2, 1), grid));
  std::vector<std::uint8_t> vertices;
  std::vector<std::uint16_t> indices;
  BuildWaterVertices(grid, vertices);
  BuildWaterIndices(grid, indices);
  ASSERT_EQ(vertices.size(), 6u * 48u);
  EXPECT_EQ(indices, (std::vector<std::uint16_t>{0, 1, 3, 3, 1, 4, 1, 2, 4, 4, 2, 5}));
  // Point (1, 2): x0 + 2 x 100, the height, z0 + 1 x 100; white; u 0.5 + 2 x 1, v 0.25 + 1;
  // tangent along x, binormal along z.
  const std::uint8_t* v = vertices.data() + 5 * 48;
  const float expected[] = {100.0f, 5.0f, 50.0f};
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(LoadLEFloat(v + 4 * i), expected[i]);
  EXPECT_EQ(LoadLE32(v + 12), 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(LoadLEFloat(v + 16), 2.5f);
  EXPECT_FLOAT_EQ(LoadLEFloat(v + 20), 1.25f);
  EXPECT_FLOAT_EQ(LoadLEFloat(v + 24), 1.0f);
  EXPECT_FLOAT_EQ(LoadLEFloat(v + 44), 1.0f);

  struct Case {
    std::uint32_t C, R;
    bool ok;
  } cases[] = {{255, 255, true}, {256, 255, false}, {65535, 0, false}, {0, 3, false}, {0xFFFFFFFF, 1, false}};
  for (const Case& c : cases) EXPECT_EQ(ReadWaterGrid(AddWaterPrim(blocks, c.C, c.R), grid), c.ok) << c.C << "x" << c.R;
}

// A 10 x 10 grid of 10-unit cells from the origin, and one ripple of radius 25 at (-5, 0, 50)
// (its square reaches past the grid's left edge: columns clamp to 0).
TEST(WaterGrid, ARippleMovesOnlyThePointsInsideItsRadius) {
  ZWaterGrid grid;
  grid.columns = grid.rows = 10;
  grid.sizeX = grid.sizeZ = 100.0f;
  std::vector<std::uint8_t> vertices;
  BuildWaterVertices(grid, vertices);
  ZWaterManager water;
  int owner;
  ZWaterPatch& patch = *water.RegisterPatch(&owner);
  patch.columns = patch.rows = 10;
  patch.cellX = patch.cellZ = 10.0f;
  ZWaterRipple ripple;
  ripple.x = -5.0f, ripple.z = 50.0f;
  ripple.radius = 25.0f, ripple.falloff = 1.0f / 25.0f, ripple.amplitude = 4.0f;
  ripple.waveNumber = 0.3f, ripple.phase = 0.7f;
  patch.ripples[0] = &ripple;
  patch.rippleCount = 1;
  std::vector<std::uint8_t> out(121 * 16);
  ComputeWaveStream(&patch, grid, vertices.data(), ZMaterialDrawContext::Identity(), out.data());
  for (std::uint32_t i = 0; i <= 10; ++i) {
    for (std::uint32_t j = 0; j <= 10; ++j) {
      SCOPED_TRACE(std::to_string(i) + ", " + std::to_string(j));
      const std::uint8_t* w = out.data() + 16 * (i * 11 + j);
      const float dx = 10.0f * float(j) + 5.0f, dz = 10.0f * float(i) - 50.0f;
      const float d = std::sqrt(dx * dx + dz * dz);
      EXPECT_EQ(LoadLEFloat(w + 4), 1.0f);
      if (d >= 25.0f) {
        // (20, 50) lies exactly on the radius: unchanged like every point beyond it.
        EXPECT_EQ(LoadLEFloat(w), 0.0f);
        EXPECT_EQ(LoadLEFloat(w + 8), 0.0f);
        EXPECT_EQ(LoadLEFloat(w + 12), 0.0f);
        continue;
      }
      const float m = 4.0f * (1.0f - d / 25.0f), phase = d * 0.3f + 0.7f;
      EXPECT_NEAR(LoadLEFloat(w + 12), m * std::sin(phase), 1e-5f);
      EXPECT_NEAR(LoadLEFloat(w), dx / d * m * 0.3f * std::cos(phase), 1e-5f);
      EXPECT_NEAR(LoadLEFloat(w + 8), dz / d * m * 0.3f * std::cos(phase), 1e-5f);
    }
  }
  // A point at the centre takes the height but no slope; no patch leaves every vector flat.
  ripple.x = 50.0f;
  ComputeWaveStream(&patch, grid, vertices.data(), ZMaterialDrawContext::Identity(), out.data());
  const std::uint8_t* centre = out.data() + 16 * (5 * 11 + 5);
  EXPECT_EQ(LoadLEFloat(centre), 0.0f);
  EXPECT_NEAR(LoadLEFloat(centre + 12), 4.0f * std::sin(0.7f), 1e-6f);
  ComputeWaveStream(nullptr, grid, vertices.data(), ZMaterialDrawContext::Identity(), out.data());
  EXPECT_EQ(LoadLEFloat(centre + 12), 0.0f);
}

struct PlacedEntry : ZRenderEntry {
  PlacedEntry() : ZRenderEntry(ZRenderEntryRequest{}) {}
  int GetKind() const override { return 1; }
};

TEST_F(WaterMaterial, WaterInstancesHoldAPatchAndDrawThreeStreams) {
  ZRenderMaterialClassWaterPatchD3D cls(test::RegistrationOf("WaterSurface"), manager, shared);
  test::PrimBlocks blocks;
  ZRenderObjectWaterPatchD3D object(cls, nullptr, AddWaterPrim(blocks, 2, 1));
  ASSERT_FALSE(object.GetVertices().IsEmpty());
  EXPECT_EQ(std::memcmp(StaticVertex(object.GetVertices().GetStart()), object.GetVertexCopy().data(), 6 * 48), 0);
  EXPECT_EQ(StaticIndex(object.GetIndices().GetBlock(0).offset + 5), 4u);
  const std::uint32_t before = GetWaterManager() ? GetWaterManager()->GetPatchCount() : 0;
  {
    std::unique_ptr<ZRenderObjectInstance> instance(object.CreateInstance(0));
    auto& water = static_cast<ZRenderObjectInstanceWaterPatchD3D&>(*instance);
    ASSERT_NE(water.GetPatch(), nullptr);
    EXPECT_EQ(GetWaterManager()->GetPatchCount(), before + 1);
    PlacedEntry entry;
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    entry.SetTransform(identity, ZVec3{1000.0f, 20.0f, 300.0f});
    instance->SetEntry(&entry);
    EXPECT_FALSE(instance->UpdateColours(nullptr, 0));
    const ZWaterPatch& patch = *water.GetPatch();
    EXPECT_EQ(patch.columns, 2u);
    EXPECT_FLOAT_EQ(patch.cellX, 100.0f);
    EXPECT_FLOAT_EQ(patch.cellZ, 100.0f);
    EXPECT_FLOAT_EQ(patch.originX, 900.0f);
    EXPECT_FLOAT_EQ(patch.originY, 20.0f) << "the prim's height is not added";
    EXPECT_FLOAT_EQ(patch.originZ, 250.0f);
    EXPECT_EQ(GetWaterManager()->FindPatchAt(1100.0f, 350.0f), water.GetPatch());
    // Unlit: every point lit by nothing keeps only its alpha (white x 0.5).
    EXPECT_EQ(LoadLE32(StaticVertex(water.GetLighting().GetStart() + 4 * 5)), 0x80000000u);

    // The frame prepares the draw from the entry: the grid draws where its geom stands.
    ZMaterialDrawContext context;
    ZRenderDrawD3D::PrepareObjectFromEntry(*instance, context);
    EXPECT_EQ(context.m_ObjectTransform.pos.x, 1000.0f);
    EXPECT_EQ(context.m_ObjectTransform.pos.z, 300.0f);
    log->Clear();
    instance->Draw(context);
    const std::vector<std::string> streams = log->Texts("SetStreamSource");
    ASSERT_EQ(streams.size(), 3u);
    EXPECT_EQ(streams[0].rfind("SetStreamSource(0, ", 0), 0u);
    EXPECT_NE(streams[0].find(", 48)"), std::string::npos);
    EXPECT_NE(streams[1].find(", " + std::to_string(water.GetLighting().GetStart()) + ", 4)"), std::string::npos);
    EXPECT_EQ(streams[2].rfind("SetStreamSource(2, ", 0), 0u);
    EXPECT_NE(streams[2].find(", 16)"), std::string::npos);
    EXPECT_EQ(log->Texts("DrawIndexedPrimitive"),
              std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 6, " +
                                       std::to_string(object.GetIndices().GetBlock(0).offset) + ", 4)"});
    instance->SetEntry(nullptr);
  }
  EXPECT_EQ(GetWaterManager()->GetPatchCount(), before) << "the patch goes with its instance";
}

}  // namespace
}  // namespace vq
