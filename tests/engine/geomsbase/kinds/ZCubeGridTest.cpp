/*
 * Checks how ZCubeGrid loads cell blocks, derives its box and answers point queries. BoxCell and
 * GridBlock build raw blocks in memory, LoadGridBlock reads them, and the tests then compare the
 * grid with values worked out separately. For deformed cells the expected answer comes from a
 * double-precision oracle that splits a cell into five tetrahedra. A grid accepts a single block,
 * so the tests make a fresh grid for each one, and they call UpdateBounds before reading the base
 * geom's centre, size or radius.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/geomsbase/kinds/ZCubeGrid.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Corners 0-3 lie at +z and 4-7 at -z, with corner i + 4 straight across from corner i. The
// tetrahedron table in OracleInCell relies on this numbering, so the two must change together.
constexpr float kSigns[8][3] = {{1, 1, 1},  {1, -1, 1},  {-1, -1, 1},  {-1, 1, 1},
                                {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}};

// Corners are offsets from the origin, not world positions. A boundsByte of -1 keeps the cell out
// of the grid's box but not out of the point test.
struct Cell {
  ZVec3 origin;
  ZVec3 corners[8];
  std::int8_t boundsByte = 0;
};

Cell BoxCell(const ZVec3& origin, const ZVec3& half) {
  Cell c;
  c.origin = origin;
  for (int i = 0; i < 8; ++i)
    c.corners[i] = ZVec3{kSigns[i][0] * half.x, kSigns[i][1] * half.y, kSigns[i][2] * half.z};
  return c;
}

// The float goes through memcpy because reading it through an integer pointer would break the
// aliasing rules; StoreLE32 then fixes the byte order whatever the host uses.
void PutF32(std::vector<std::uint8_t>& out, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  std::uint8_t b[4];
  StoreLE32(b, bits);
  out.insert(out.end(), b, b + 4);
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  std::uint8_t b[4];
  StoreLE32(b, v);
  out.insert(out.end(), b, b + 4);
}

void PutVec(std::vector<std::uint8_t>& out, const ZVec3& v) {
  PutF32(out, v.x);
  PutF32(out, v.y);
  PutF32(out, v.z);
}

// A data block as the scene data holds it; `count` overrides the stated cell count.
std::vector<std::uint8_t> GridBlock(const std::vector<Cell>& cells, std::int64_t count = -1,
                                    std::uint32_t has = 1) {
  std::vector<std::uint8_t> b;
  PutU32(b, has);
  // A negative count means "state the real number". The parameter is 64 bits wide so that
  // 0xFFFFFFFF arrives as a positive value and is not mistaken for the default -1.
  PutU32(b, count < 0 ? std::uint32_t(cells.size()) : std::uint32_t(count));
  // These two vectors complete a header of 4 + 4 + 12 + 12 = 32 bytes. The second one comes back
  // as m_fExtents, which is why index 2 is expected to read 3.
  PutVec(b, ZVec3{7, 7, 7});
  PutVec(b, ZVec3{1, 2, 3});
  for (const Cell& c : cells) {
    // A cell takes 16 + 12 + 8 * 12 = 124 bytes. The bounds byte sits at offset 2 and the
    // initializer zeroes the rest.
    const std::uint8_t header[16] = {0, 0, std::uint8_t(c.boundsByte)};
    b.insert(b.end(), header, header + 16);
    PutVec(b, c.origin);
    for (const ZVec3& k : c.corners) PutVec(b, k);
  }
  return b;
}

// Barycentric test of a tetrahedron in double precision: the oracle for a cell's five
// tetrahedra. -1 when the point lies too near a face to call.
int OracleInTetrahedron(const ZVec3 t[4], const ZVec3& p) {
  // Solved by Cramer's rule: the columns of m are the edges leaving t[0], and swapping column i
  // for p - t[0] gives the weight of corner i + 1. l[0] is what remains to make the weights sum to
  // 1. Indexing from &v.x needs x, y and z to be consecutive floats.
  double m[3][3], r[3];
  for (int i = 0; i < 3; ++i) {
    const float* a = &t[i + 1].x;
    const float* o = &t[0].x;
    for (int k = 0; k < 3; ++k) m[k][i] = double(a[k]) - double(o[k]);
  }
  const float* pp = &p.x;
  const float* o = &t[0].x;
  for (int k = 0; k < 3; ++k) r[k] = double(pp[k]) - double(o[k]);
  auto det = [](double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double d = det(m);
  double l[4];
  l[0] = 1.0;
  for (int i = 0; i < 3; ++i) {
    double c[3][3];
    std::memcpy(c, m, sizeof c);
    for (int k = 0; k < 3; ++k) c[k][i] = r[k];
    l[i + 1] = det(c) / d;
    l[0] -= l[i + 1];
  }
  bool inside = true;
  for (double v : l) {
    // Returns at once even if another weight is clearly negative, so points near the extended
    // plane of a face are skipped too, not just those near the face itself.
    if (std::abs(v) < 1e-4) return -1;
    if (v < 0) inside = false;
  }
  return inside ? 1 : 0;
}

// Four tetrahedra cut off corners 0, 2, 5 and 7 with their three neighbours, and {1, 3, 4, 6}
// fills the middle. One certain hit settles the answer; without a hit, a single unsure tetrahedron
// makes the whole cell unsure, which covers points near the inner faces.
int OracleInCell(const Cell& c, const ZVec3& p) {
  static constexpr int kTets[5][4] = {{0, 1, 3, 4}, {1, 2, 3, 6}, {1, 4, 5, 6}, {3, 6, 7, 4}, {1, 3, 4, 6}};
  bool unsure = false;
  for (const auto& t : kTets) {
    ZVec3 v[4];
    for (int i = 0; i < 4; ++i) ZVec3::Add(v[i], c.origin, c.corners[t[i]]);
    const int in = OracleInTetrahedron(v, p);
    if (in == 1) return 1;
    if (in < 0) unsure = true;
  }
  return unsure ? -1 : 0;
}

class ZCubeGridTest : public test::SceneTest {
 protected:
  ZCubeGrid* Grid() {
    return static_cast<ZCubeGrid*>(MakeGeomOf(geomclass::ZCubeGrid.classConstant, "grid"));
  }
};

TEST_F(ZCubeGridTest, ABlockOfThreeCellsGivesThreeCellsAndTheirUnionAsTheBox) {
  std::vector<Cell> cells = {BoxCell({0, 0, 0}, {10, 10, 10}), BoxCell({30, 0, 0}, {5, 5, 5}),
                             BoxCell({0, 100, 0}, {1, 1, 1})};
  cells[2].boundsByte = -1;  // kept out of the box
  const auto block = GridBlock(cells);
  ASSERT_EQ(block.size(), 32u + 124u * 3u);
  ZCubeGrid* grid = Grid();
  ASSERT_TRUE(grid->LoadGridBlock(block.data(), block.size()));
  EXPECT_EQ(grid->m_lNrCells, 3);
  EXPECT_FLOAT_EQ(grid->m_fExtents[2], 3.0f);
  // The third cell still contains its own origin, although its bounds byte leaves it out of the
  // box.
  for (const Cell& c : cells) EXPECT_TRUE(grid->ContainsPoint(c.origin)) << c.origin.x << "," << c.origin.y;
  EXPECT_FALSE(grid->ContainsPoint(ZVec3{20, 0, 0}));
  EXPECT_FALSE(grid->ContainsPoint(ZVec3{0, 50, 0}));
  // x from -10 to 35, y and z from -10 to 10: the third cell does not count.
  EXPECT_FLOAT_EQ(grid->m_vGridHalfSize.x, 22.5f);
  EXPECT_FLOAT_EQ(grid->m_vGridHalfSize.y, 10.0f);
  EXPECT_FLOAT_EQ(grid->m_vGridCenter.x, 12.5f);
  EXPECT_FLOAT_EQ(grid->m_vGridCenter.y, 0.0f);
  grid->UpdateBounds();
  EXPECT_FLOAT_EQ(grid->GetBaseGeom()->GetCenter().x, 12.5f);
  EXPECT_FLOAT_EQ(grid->GetBaseGeom()->GetRadius(), ZVec3::Length(grid->m_vGridHalfSize) + 1.0f);
  EXPECT_FALSE(grid->LoadGridBlock(block.data(), block.size())) << "a grid takes one block";
}

TEST_F(ZCubeGridTest, ContainsPointAgreesWithBarycentricTestsOnDeformedCells) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> jitter(-3.0f, 3.0f), where(-16.0f, 16.0f);
  int checked = 0, inside = 0;
  for (int n = 0; n < 40; ++n) {
    Cell c = BoxCell({jitter(rng), jitter(rng), jitter(rng)}, {10, 8, 12});
    for (ZVec3& k : c.corners) ZVec3::AddTo(k, ZVec3{jitter(rng), jitter(rng), jitter(rng)});
    const auto block = GridBlock({c});
    ZCubeGrid* grid = Grid();
    ASSERT_TRUE(grid->LoadGridBlock(block.data(), block.size()));
    for (int i = 0; i < 250; ++i) {
      const ZVec3 p{where(rng), where(rng), where(rng)};
      const int expected = OracleInCell(c, p);
      if (expected < 0) continue;
      ++checked;
      inside += expected;
      ASSERT_EQ(grid->ContainsPoint(p), expected == 1)
          << "cell " << n << " point " << p.x << "," << p.y << "," << p.z;
    }
    ZGEOM::DeleteGeom(grid);
  }
  // Of 40 * 250 = 10000 points, fewer than 1000 may be dropped as unsure. The next two limits make
  // sure that both answers occur often, so a grid that always said yes or no would fail.
  EXPECT_GT(checked, 9000);
  EXPECT_GT(inside, 1000);
  EXPECT_LT(inside, checked - 1000);
}

TEST_F(ZCubeGridTest, AnUnrotatedBoxCellHoldsExactlyItsBox) {
  const auto block = GridBlock({BoxCell({5, -5, 2}, {4, 3, 2})});
  ZCubeGrid* grid = Grid();
  ASSERT_TRUE(grid->LoadGridBlock(block.data(), block.size()));
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-6.0f, 6.0f);
  for (int i = 0; i < 2000; ++i) {
    // q is measured from the cell's centre (5, -5, 2), which is added back for the query. Points
    // within 1e-3 of a face plane are left out because rounding could tip them either way.
    const ZVec3 q{d(rng), d(rng), d(rng)};
    const bool inBox = std::abs(q.x) < 4 && std::abs(q.y) < 3 && std::abs(q.z) < 2;
    const bool nearFace = std::abs(std::abs(q.x) - 4) < 1e-3f || std::abs(std::abs(q.y) - 3) < 1e-3f ||
                          std::abs(std::abs(q.z) - 2) < 1e-3f;
    if (nearFace) continue;
    EXPECT_EQ(grid->ContainsPoint(ZVec3{q.x + 5, q.y - 5, q.z + 2}), inBox);
  }
  // Corners and faces count as inside.
  EXPECT_TRUE(grid->ContainsPoint(ZVec3{9, -2, 4}));
  EXPECT_TRUE(grid->ContainsPoint(ZVec3{1, -5, 2}));
}

// Before OnInitStage0 the grid has no cells and contains nothing. The default cell reaches 100
// units from the origin on each axis, so 99 is inside and 101 is not.
TEST_F(ZCubeGridTest, WithoutABlockTheGridTakesOneDefaultCellAtInit) {
  ZCubeGrid* grid = Grid();
  EXPECT_FALSE(grid->ContainsPoint(ZVec3{0, 0, 0}));
  grid->OnInitStage0();
  EXPECT_EQ(grid->m_lNrCells, 1);
  EXPECT_TRUE(grid->ContainsPoint(ZVec3{99, -99, 99}));
  EXPECT_FALSE(grid->ContainsPoint(ZVec3{101, 0, 0}));
  EXPECT_FLOAT_EQ(grid->m_fExtents[1], 100.0f);
  grid->UpdateBounds();
  EXPECT_FLOAT_EQ(grid->GetBaseGeom()->GetSize().z, 100.0f);
}

// The stated count must match the block's length exactly: two cells make 32 + 2 * 124 = 280 bytes,
// and stating one or three is refused alike. The overflow case has a cell size times count that
// does not fit in 32 bits.
TEST_F(ZCubeGridTest, RefusedBlocksLeaveTheGridInertWithAMessage) {
  const std::vector<Cell> two = {BoxCell({0, 0, 0}, {10, 10, 10}), BoxCell({50, 0, 0}, {10, 10, 10})};
  const auto good = GridBlock(two);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> block;
  } cases[] = {
      {"header only, cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 20)},
      {"cut inside a cell", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
      {"count says three", GridBlock(two, 3)},
      {"count says one", GridBlock(two, 1)},
      {"count overflows", GridBlock(two, 0xFFFFFFFFll)},
      {"zero cells", GridBlock({}, 0)},
      {"no-cells word", GridBlock(two, -1, 0)},
  };
  for (const Case& c : cases) {
    test::ScopedLogCapture log;
    ZCubeGrid* grid = Grid();
    EXPECT_FALSE(grid->LoadGridBlock(c.block.data(), c.block.size())) << c.what;
    EXPECT_TRUE(grid->IsInert()) << c.what;
    EXPECT_TRUE(log.Contains("data block refused")) << c.what;
    // Init would normally add the default cell; a refused block must suppress it, or the grid
    // would cover space the scene never described.
    grid->OnInitStage0();
    EXPECT_EQ(grid->m_lNrCells, 0) << c.what << ": no default cell after a refused block";
    EXPECT_FALSE(grid->ContainsPoint(ZVec3{0, 0, 0})) << c.what;
    ZGEOM::DeleteGeom(grid);
  }
}

// With no height, all five tetrahedra have zero volume. The block still loads, but even a point in
// the cell's own plane is outside.
TEST_F(ZCubeGridTest, AFlatCellHoldsNothing) {
  Cell flat = BoxCell({0, 0, 0}, {10, 0, 10});
  const auto block = GridBlock({flat});
  ZCubeGrid* grid = Grid();
  ASSERT_TRUE(grid->LoadGridBlock(block.data(), block.size()));
  EXPECT_FALSE(grid->ContainsPoint(ZVec3{0, 0, 0}));
  EXPECT_FALSE(grid->ContainsPoint(ZVec3{500, 20, -3}));
}

TEST_F(ZCubeGridTest, CopyFromTakesTheEventsAndSetsControlBitZero) {
  ZCubeGrid* a = Grid();
  ZCubeGrid* b = Grid();
  MakeEvent(a, "copied", 0);
  b->CopyFrom(a);
  EXPECT_TRUE(b->HasEvents());
  EXPECT_EQ(b->m_GeomControl & 1, 1);
}

}  // namespace
}  // namespace vq
