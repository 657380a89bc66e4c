// Cloth statements of a prim description: `vqtool prm build` writes the cloth block, the prim
// data installed by the prim control hands it to a cloth geom, and the cloth steps on it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessMeshD3D.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "tests/engine/varev/cloth/ClothTestSupport.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/VqToolDumpTest.h"

namespace vq::test {
namespace {

constexpr std::uint32_t kNx = 4, kNy = 5;
constexpr float kSpacing = 10.0f;

class VqToolPrmCloth : public ClothTest {
 protected:
  // Builds the description, installs the prim data and copies out the block of the prim named
  // `cloth`; false (with the tool's output) when the build fails.
  bool Build(const std::string& text, const std::string& cloth, std::vector<std::uint8_t>& block,
             std::string& said) {
    const std::string description = dir.Write("cloth.prims", text);
    const std::string out = dir.File("cloth.prm");
    int status = -1;
    said = RunTool("prm build " + description + " " + out, &status, true);
    if (status != 0) return false;
    std::istringstream lines(said);
    for (std::string name; lines >> handles[""] >> name;) handles[name] = handles[""];
    const std::vector<std::uint8_t> prm = ReadFileBytes(out);
    if (!prims.InstallPrimData(prm, prm.size() + primdata::kDynamicReserve) || !handles.count(cloth)) return false;
    std::uint32_t size = 0;
    const std::uint8_t* data = prims.GetPrimData(handles.at(cloth), size);
    if (!data) return false;
    block.assign(data, data + size);
    return true;
  }

  TempDir dir;
  std::map<std::string, PrimRef> handles;
  ZPrimControlWintel prims;
};

// A hanging banner pinned along its top: the block holds the sheet, its constraints and
// triangles and its pins; the cloth keeps the top where it is and the rest hangs from it, each
// row about one spacing below the one above.
TEST_F(VqToolPrmCloth, HangingSheetPinnedAlongItsTopHangsFromIt) {
  std::vector<std::uint8_t> block;
  std::string said;
  ASSERT_TRUE(Build("cloth Banner sheet 4,5 spacing 10 plane xy origin 5,200,-3 pin edge rows 2\n", "Banner", block,
                    said))
      << said;
  ZClothData data;
  std::string error;
  ASSERT_TRUE(data.Bind(block.data(), std::uint32_t(block.size()), 2, error)) << error;
  EXPECT_EQ(data.State(), std::uint32_t(ZClothData::kPinned));
  ASSERT_EQ(data.ParticleCount(), kNx * kNy);
  EXPECT_EQ(data.ConstraintCount(), (kNx - 1) * kNy + kNx * (kNy - 1));
  EXPECT_EQ(data.TriangleCount(), 2 * (kNx - 1) * (kNy - 1));
  EXPECT_EQ(data.DuplicatePairCount(), 0u);
  for (std::uint32_t p = 0; p < kNx * kNy; ++p) {
    const ZVec3 want{5.0f + float(p % kNx) * kSpacing, 200.0f - float(p / kNx) * kSpacing, -3.0f};
    EXPECT_TRUE(ZVec3::Equals(data.Rest(p), want)) << p;
    EXPECT_EQ(data.InvMass(p), p < kNx ? 0.0f : 1.0f) << p;
  }
  for (std::uint32_t c = 0; c < data.ConstraintCount(); ++c) {
    const ZClothConstraint k = data.Constraint(c);
    // At rest the correction vanishes: k2 - k1 is the rest length squared.
    EXPECT_FLOAT_EQ(k.k2 - k.k1, kSpacing * kSpacing) << c;
    EXPECT_FLOAT_EQ(ZVec3::DistanceSq(data.Rest(k.a), data.Rest(k.b)), kSpacing * kSpacing) << c;
    // A pinned end takes none of the correction (w is particle a's share).
    EXPECT_NEAR(k.w, k.a < kNx && k.b >= kNx ? 0.0f : 0.5f, 1e-6f) << c;
  }

  ZCloth* cloth = MakeCloth(block);
  Frame({cloth});  // binds a row and settles it
  Frames(cloth, 150);
  const std::vector<ZVec3> p = cloth->GetPositions();
  ASSERT_EQ(p.size(), std::size_t(kNx * kNy));
  for (std::uint32_t i = 0; i < kNx; ++i) EXPECT_TRUE(ZVec3::Equals(p[i], data.Rest(i))) << i;
  for (std::uint32_t i = kNx; i < kNx * kNy; ++i) {
    EXPECT_LT(p[i].y, p[i - kNx].y - 0.7f * kSpacing) << i;
    EXPECT_NEAR(ZVec3::Distance(p[i], p[i - kNx]), kSpacing, 1.5f) << i;
  }
}

// A flat sheet without pins is written untouched: the geom pins what lies in its pin geoms'
// boxes (here the row at z = 0), and particles listed by number are pinned when given.
TEST_F(VqToolPrmCloth, FlatSheetTakesItsPinsFromThePinGeomsOrItsList) {
  std::vector<std::uint8_t> block;
  std::string said;
  ASSERT_TRUE(Build("cloth Sheet sheet 4,5 spacing 10\ncloth Listed sheet 4,5 spacing 10 pin 0,3,19\n", "Sheet",
                    block, said))
      << said;
  ZClothData data;
  std::string error;
  ASSERT_TRUE(data.Bind(block.data(), std::uint32_t(block.size()), 1, error)) << error;
  EXPECT_EQ(data.State(), std::uint32_t(ZClothData::kBound));
  EXPECT_TRUE(ZVec3::Equals(data.Rest(kNx + 2), ZVec3{2 * kSpacing, 0.0f, kSpacing}));
  for (std::uint32_t p = 0; p < kNx * kNy; ++p) EXPECT_EQ(data.InvMass(p), 1.0f) << p;

  TestGeom* pin = MakeBox(ZVec3{15.0f, 0.0f, 0.0f}, ZVec3{20.0f, 5.0f, 2.0f}, "pin");
  ZCloth* cloth = MakeCloth(block, {Ref(pin)});
  EXPECT_EQ(cloth->Data().State(), std::uint32_t(ZClothData::kPinned));
  for (std::uint32_t p = 0; p < kNx * kNy; ++p) EXPECT_EQ(cloth->Data().InvMass(p), p < kNx ? 0.0f : 1.0f) << p;

  std::uint32_t size = 0;
  std::uint8_t* listed = prims.GetPrimData(handles.at("Listed"), size);
  ASSERT_TRUE(data.Bind(listed, size, 1, error)) << error;
  for (std::uint32_t p = 0; p < kNx * kNy; ++p)
    EXPECT_EQ(data.InvMass(p), p == 0 || p == 3 || p == 19 ? 0.0f : 1.0f) << p;
}

// The mesh a cloth statement declares holds a vertex for each particle at its rest position, in
// particle order, so that the cloth's positions land on the vertices they belong to.
TEST_F(VqToolPrmCloth, ItsMeshHasAVertexForEachParticle) {
  std::vector<std::uint8_t> block;
  std::string said;
  ASSERT_TRUE(Build("cloth Banner sheet 4,5 spacing 10 plane xy pin edge mesh BannerCloth material 3 "
                    "colour 0xFF2040A0 pass 255 flags 0x80\nmodel BannerModel {\n  sub BannerCloth\n}\n",
                    "Banner", block, said))
      << said;
  ZClothData data;
  std::string error;
  ASSERT_TRUE(data.Bind(block.data(), std::uint32_t(block.size()), 1, error)) << error;
  ASSERT_TRUE(handles.count("BannerModel"));
  ASSERT_TRUE(prims.CheckPrim(handles.at("BannerModel"), error)) << error;
  const ZPrimView mesh = prims.View(handles.at("BannerCloth"));
  const ZPrimView sub = prims.View(prims.View(mesh.U32(primdata::mesh::kSubMeshTable)).U32(0));
  const ZPrimView vertices = prims.View(sub.U32(primdata::mesh::kSubVertices));
  const ZPrimView indices = prims.View(sub.U32(primdata::mesh::kSubIndices));
  ASSERT_EQ(sub.U32(primdata::mesh::kSubVertexCount), kNx * kNy);
  EXPECT_EQ(prims.GetSubPrimMaterialId(handles.at("BannerModel"), 0), 3u);
  EXPECT_EQ(mesh.U8(primdata::mesh::kPassMask), 255u);
  EXPECT_EQ(mesh.U32(primdata::mesh::kFlags), 0x80u);
  EXPECT_EQ(vertices.U32(kLayoutStandard.colour), 0xFF2040A0u);
  for (std::uint32_t p = 0; p < kNx * kNy; ++p) {
    const ZVec3 v{vertices.F32(40 * p), vertices.F32(40 * p + 4), vertices.F32(40 * p + 8)};
    EXPECT_TRUE(ZVec3::Equals(v, data.Rest(p))) << p;
  }
  // Both faces of each of the cloth's triangles.
  EXPECT_EQ(indices.U16(2), 6 * data.TriangleCount());
}

// Faulty cloth statements are refused with their line and nothing is written.
TEST_F(VqToolPrmCloth, FaultyStatementsAreRefused) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"cloth C spacing 10\n", "cloth.prims:1: a cloth needs its sheet and spacing"},
      {"cloth C sheet 1,5 spacing 10\n", "cloth.prims:1: sheet (particles along x, along the second axis) must be 2"},
      {"cloth C sheet 256,257 spacing 10\n", "cloth.prims:1: sheet (particles along x, along the second axis)"},
      {"cloth C sheet 256,256 spacing 10 mesh M\n", "cloth.prims:1: a cloth's mesh has at most 21845 triangles"},
      {"cloth C sheet 4,4 spacing 0\n", "cloth.prims:1: a cloth's spacing is above 0"},
      {"cloth C sheet 4,4 spacing 10 plane yz\n", "cloth.prims:1: a cloth's plane is xz or xy"},
      {"cloth C sheet 4,4 spacing 10 pin 16\n", "cloth.prims:1: pin is 'edge' (the first row) or particle numbers from 0 to 15"},
      {"cloth C sheet 4,4 spacing 10 pin 1,,2\n", "cloth.prims:1: pin is 'edge'"},
      {"cloth C sheet 4,4 spacing 10 rows 65\n", "cloth.prims:1: rows must be a whole number from 1 to 64"},
      {"cloth C sheet 4,4 spacing 10 colour 0xFF000000\n", "cloth.prims:1: material, colour, pass and flags are the cloth's mesh's"},
      {"cloth C sheet 4,4 spacing 10 mesh C\n", "cloth.prims:1: the name 'C' is given twice"},
      {"cloth C sheet 4,4 spacing 10 wind 1\n", "cloth.prims:1: a cloth has no option 'wind'"},
      {"cloth C sheet 4,4 spacing 10 {\n}\n", "cloth.prims:1: a cloth opens no block"},
  };
  for (const Case& c : cases) {
    const std::string description = dir.Write("cloth.prims", c.text);
    const std::string out = dir.File("out.prm");
    int status = -1;
    const std::string said = RunTool("prm build " + description + " " + out, &status, true);
    EXPECT_EQ(status, 1) << c.text;
    EXPECT_NE(said.find(c.message), std::string::npos) << c.text << said;
    EXPECT_TRUE(ReadFileBytes(out).empty()) << c.text << ": nothing is written";
  }
}

}  // namespace
}  // namespace vq::test
