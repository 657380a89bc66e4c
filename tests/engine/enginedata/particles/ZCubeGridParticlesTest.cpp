// Cube grids of particles: the cell records with their neighbour masks, the box they hide, and
// the visible cells they hand over in the box's draw records.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/enginedata/particles/ZCubeGridParticles.h"
#include "engine/enginedata/particles/ZParticleBox.h"
#include "engine/zstdlib/math/ZCameraView.h"
#include "tests/engine/enginedata/ParticleFakes.h"
#include "tests/engine/enginedata/ParticleFixture.h"
#include "tests/support/VqTestSupport.h"

namespace vq::test {
namespace {

constexpr std::int32_t kCubeGridParticlesClass = 0x2000e8;
constexpr std::int32_t kGridParticleBoxClass = 0x2000e2;

// A grid block of cubes with corners at +-100 about the given centres; `left` marks the cells
// kept out of the grid's box.
std::vector<std::uint8_t> GridBlock(const std::vector<ZVec3>& centres, const std::vector<bool>& left) {
  std::vector<std::uint8_t> b;
  auto word = [&](std::uint32_t w) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(w >> (8 * i)));
  };
  auto real = [&](float f) {
    std::uint32_t w;
    std::memcpy(&w, &f, 4);
    word(w);
  };
  word(1), word(std::uint32_t(centres.size()));
  for (int i = 0; i < 6; ++i) real(100.0f);
  static constexpr float kSigns[8][3] = {{1, 1, 1},  {1, -1, 1},  {-1, -1, 1},  {-1, 1, 1},
                                         {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}};
  for (std::size_t c = 0; c < centres.size(); ++c) {
    for (int i = 0; i < 16; ++i) b.push_back(i == 2 && left[c] ? 0x80 : 0);
    real(centres[c].x), real(centres[c].y), real(centres[c].z);
    for (const auto& s : kSigns) real(100.0f * s[0]), real(100.0f * s[1]), real(100.0f * s[2]);
  }
  return b;
}

class CubeGridParticlesTest : public ParticleTest {
 protected:
  void Make(const std::vector<ZVec3>& centres, const std::vector<bool>& left, float drawSize = 1.0f) {
    box = static_cast<ZParticleBox*>(Add(kGridParticleBoxClass, "Rain"));
    box->m_nCount = 16;
    box->m_Material = 5;
    box->m_fDrawSize = drawSize;
    grid = static_cast<ZCubeGridParticles*>(Add(kCubeGridParticlesClass, "Street"));
    const std::vector<std::uint8_t> block = GridBlock(centres, left);
    ASSERT_TRUE(grid->LoadGridBlock(block.data(), block.size()));
    grid->m_Alpha = 0x40;
    Init(box);
    ScopedLogCapture log;
    Init(grid);  // before the grid learns the box's name: refused with a message
    EXPECT_TRUE(log.Contains("has no particle box"));
  }
  // Names the box and runs the grid's init again.
  void Attach() {
    grid->m_ParticleBox = GetRefFromGeom(box);
    grid->OnInitStage0();
  }
  static ZCameraView ViewWith(std::vector<ZPlane> planes) {
    ZCameraView view{};
    ZMat3::SetIdentity(view.rotation);
    view.planeCount = std::int32_t(planes.size());
    for (std::size_t i = 0; i < planes.size(); ++i) view.planes[i] = planes[i];
    return view;
  }

  ZParticleBox* box = nullptr;
  ZCubeGridParticles* grid = nullptr;
};

TEST_F(CubeGridParticlesTest, CellsLeftOutOfTheGridClearTheirBitInTheirNeighboursMasks) {
  Make({{0, 0, 0}, {200, 0, 0}, {-200, 0, 0}, {0, 200, 200}, {600, 0, 0}}, {false, true, false, true, true});
  Attach();
  EXPECT_TRUE(box->m_pBaseGeom->GetFlags() & kGeomHidden) << "the box is drawn through the grid";
  EXPECT_EQ(grid->m_Colour, 0x40a0a0a0u);
  const auto& cells = grid->Cells();
  ASSERT_EQ(cells.size(), 2u);
  // Cell 0: left out are +x (2,1,1) and (1,2,2); the cell at 600 is no neighbour.
  const std::uint32_t all = 0x0FFFFFFFu;
  EXPECT_EQ(cells[0].neighbourMask, all & ~(1u << 14) & ~(1u << (1 + 6 + 18)));
  EXPECT_EQ(cells[1].neighbourMask, all & ~(1u << (2 + 6 + 18))) << "(0, 200, 200) is its (+1, +1, +1)";
  EXPECT_EQ(cells[1].centre.x, -200.0f);
  EXPECT_NEAR(cells[0].radius, 173.205f, 1e-2f);
}

TEST_F(CubeGridParticlesTest, OnlyCellsNotWhollyBehindAPlaneAreHandedOverAndTheUpPlaneWidens) {
  Make({{0, 0, 0}, {200, 0, 0}}, {false, false}, 10.0f);
  Attach();
  RecordingDraw draw;
  SetTime(3000);
  // Inside is x >= 150: only the second cell reaches it.
  ZCameraView view = ViewWith({ZPlane{ZVec3{1, 0, 0}, -150.0f}});
  EXPECT_TRUE(grid->CustomDraw(&draw, &view));
  ASSERT_EQ(draw.batches.size(), 1u);
  const auto* record = static_cast<const ZParticleBoxDraw*>(draw.batches[0].record);
  ASSERT_EQ(record->entries, 1u);
  EXPECT_EQ(record->entry[0], &grid->Cells()[1]);
  EXPECT_EQ(record->colour, std::int32_t(0x40a0a0a0u));
  EXPECT_EQ(draw.batches[0].kind, 9);
  EXPECT_EQ(draw.batches[0].flag0, 1);

  // Inside is y >= 105, above every corner, but the up-facing plane widens by the draw size.
  draw.batches.clear();
  view = ViewWith({ZPlane{ZVec3{0, 1, 0}, -105.0f}});
  EXPECT_TRUE(grid->CustomDraw(&draw, &view));
  ASSERT_EQ(draw.batches.size(), 1u);
  EXPECT_EQ(static_cast<const ZParticleBoxDraw*>(draw.batches[0].record)->entries, 2u);
  draw.batches.clear();
  view = ViewWith({ZPlane{ZVec3{0, 1, 0}, -115.0f}});
  EXPECT_FALSE(grid->CustomDraw(&draw, &view));
}

TEST_F(CubeGridParticlesTest, AtMost128CellsInRecordsOf32SharingTheBoxsFourAFrame) {
  std::vector<ZVec3> centres;
  for (int i = 0; i < 150; ++i) centres.push_back(ZVec3{float(i) * 200.0f, 0.0f, 0.0f});
  Make(centres, std::vector<bool>(centres.size(), false));
  Attach();
  RecordingDraw draw;
  SetTime(5000);
  const ZCameraView view = ViewWith({});
  EXPECT_TRUE(grid->CustomDraw(&draw, &view));
  ASSERT_EQ(draw.batches.size(), 4u);
  for (const auto& b : draw.batches) EXPECT_EQ(static_cast<const ZParticleBoxDraw*>(b.record)->entries, 32u);
  EXPECT_FALSE(box->CustomDraw(&draw, nullptr)) << "the frame's four records are gone";
  EXPECT_FALSE(grid->CustomDraw(&draw, &view));
  SetTime(5034);
  EXPECT_TRUE(box->CustomDraw(&draw, nullptr));
}

}  // namespace
}  // namespace vq::test
