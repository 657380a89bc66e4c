// Triangles and strips clipped to planes: what is kept, its winding and the new-edge flags.
#include "engine/drawing/lighting/ZClipTriangles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

struct Collect : IClipTriangleSink {
  std::vector<ZClipTriangle> out;
  void AddTriangle(const ZClipTriangle& t) override { out.push_back(t); }
};

ZVec3 Normal(const ZVec3 v[3]) {
  ZVec3 a, b, n;
  ZVec3::Sub(a, v[1], v[0]);
  ZVec3::Sub(b, v[2], v[0]);
  ZVec3::Cross(n, a, b);
  return n;
}

float Area(const ZVec3 v[3]) { return 0.5f * ZVec3::Length(Normal(v)); }

const ZVec3 kTriangle[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};  // area 8, normal +z

// Kept area, pieces, and which pieces carry new edges, for plane sets cutting the triangle.
TEST(ZClipTrianglesTest, KeptAreaWindingAndNewEdges) {
  struct Case {
    const char* what;
    std::vector<ZPlane> planes;
    float area;
    int pieces;
    int newEdges;  // edges made by clipping, over all pieces
  } cases[] = {
      {"inside", {{{1, 0, 0}, -10}}, 8.0f, 1, 0},
      {"outside one plane", {{{0, 0, 1}, 1}}, 0.0f, 0, 0},
      {"on the plane counts as inside", {{{0, 0, 1}, 0}}, 8.0f, 1, 0},
      {"one vertex kept", {{{-1, 0, 0}, 3}}, 0.5f, 1, 1},     // x >= 3: corner (3..4, 0..1)
      {"two vertices kept", {{{1, 0, 0}, -1}}, 3.5f, 2, 3},    // x <= 1: cut edge, diagonal twice
      {"two planes: a unit square", {{{1, 0, 0}, -1}, {{0, 1, 0}, -1}}, 1.0f, 3, 7},
      {"plane missing the triangle first", {{{0, 0, -1}, -5}, {{-1, 0, 0}, 3}}, 0.5f, 1, 1},
  };
  for (const Case& c : cases) {
    Collect sink;
    ClipTriangleToPlanes(sink, kTriangle, c.planes.data(), int(c.planes.size()), kTriangle, true);
    float area = 0.0f;
    int newEdges = 0;
    for (const ZClipTriangle& t : sink.out) {
      area += Area(t.v);
      EXPECT_GT(Normal(t.v).z, 0.0f) << c.what << ": winding";
      EXPECT_EQ(t.flags & 0xFFFFu, kClipTriangleWritten) << c.what;
      for (int e = 0; e < 3; ++e) newEdges += (t.flags >> (kClipTriangleEdgeShift + e)) & 1u;
      for (const ZPlane& p : c.planes)
        for (const ZVec3& v : t.v) EXPECT_LE(ZVec3::Dot(p.normal, v) + p.d, 1e-5f) << c.what;
    }
    EXPECT_NEAR(area, c.area, 1e-4f) << c.what;
    EXPECT_EQ(int(sink.out.size()), c.pieces) << c.what;
    EXPECT_EQ(newEdges, c.newEdges) << c.what;
  }
}

TEST(ZClipTrianglesTest, NoEdgeFlagsOutsideEdgeMode) {
  Collect sink;
  const ZPlane plane{{1, 0, 0}, -1};
  ClipTriangleToPlanes(sink, kTriangle, &plane, 1, kTriangle, false);
  ASSERT_EQ(sink.out.size(), 2u);
  for (const ZClipTriangle& t : sink.out) EXPECT_EQ(t.flags, kClipTriangleWritten);
}

// A cut along an edge lying almost in the plane cannot be placed: the triangle is dropped
// rather than given vertices from a near-zero division.
TEST(ZClipTrianglesTest, NearlyParallelCutDropsTheTriangle) {
  const ZVec3 sliver[3] = {{0, 0, 0}, {1, 0, 0.00005f}, {0, 1, -0.00005f}};
  const ZPlane plane{{0, 0, 1}, 0};  // (1, 0, 5e-5) is in front, the others not
  Collect sink;
  ClipTriangleToPlanes(sink, sliver, &plane, 1, sliver, false);
  EXPECT_TRUE(sink.out.empty());
}

// A strip of four points is two triangles of one winding; each is clipped on its own.
TEST(ZClipTrianglesTest, StripsKeepOneWinding) {
  const ZVec3 strip[5] = {{0, 0, 0}, {0, 2, 0}, {2, 0, 0}, {2, 2, 0}, {4, 0, 0}};
  for (const ZPlane& plane : {ZPlane{{1, 0, 0}, -10}, ZPlane{{1, 0, 0}, -3}, ZPlane{{0, 0, 1}, 1}}) {
    Collect sink;
    ClipPolygonToPlanes(sink, &plane, 1, strip, 5, false);
    float area = 0.0f;
    for (const ZClipTriangle& t : sink.out) {
      EXPECT_LT(Normal(t.v).z, 0.0f);  // the first triangle's winding
      area += Area(t.v);
    }
    const float expected = plane.d == -10 ? 6.0f : plane.d == -3 ? 5.5f : 0.0f;
    EXPECT_NEAR(area, expected, 1e-4f) << plane.d;
  }
  test::ScopedAssertThrow asserts;
  Collect sink;
  const ZPlane plane{{1, 0, 0}, -10};
  EXPECT_THROW(ClipPolygonToPlanes(sink, &plane, 1, strip, 2, false), test::AssertionFailure);
}

// A model's meshes placed by the transform and clipped; a two-sided mesh is clipped a second
// time with the opposite winding; a prim that is not a model gives nothing.
TEST(ZClipTrianglesTest, PrimTrianglesArePlacedAndClipped) {
  auto meshOf = [](std::uint32_t flags) {
    ZPrimDataWriter::MeshDesc desc;
    desc.flags = flags;
    desc.vertexCount = 3;
    desc.vertices.assign(3 * desc.vertexStride, 0);
    const float corners[3][3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    for (int i = 0; i < 3; ++i) std::memcpy(&desc.vertices[std::size_t(i) * desc.vertexStride], corners[i], 12);
    desc.indices = {0, 1, 2};
    return desc;
  };
  ZPrimDataWriter w;
  const PrimRef oneSided = w.AddMesh(meshOf(0));
  const PrimRef twoSided = w.AddMesh(meshOf(0x80000u));
  ZPrimDataWriter::ModelDesc a, b;
  a.subPrims = {oneSided};
  b.subPrims = {oneSided, twoSided};
  const PrimRef modelA = w.AddModel(a), modelB = w.AddModel(b);
  const std::vector<std::uint8_t> file = w.Write();
  ZPrimControlWintel prims;
  ASSERT_TRUE(prims.InstallPrimData(file, file.size() + primdata::kDynamicReserve));

  ZMat3 rotation;
  ZMat3::SetIdentity(rotation);
  const ZPlane plane{{1, 0, 0}, -11};  // keeps x <= 11: moved by 10, the triangle keeps x <= 1
  Collect sink;
  ClipPrimTriangles(sink, 1, &plane, prims, modelA, rotation, ZVec3{10, 0, 0}, false);
  float area = 0.0f;
  for (const ZClipTriangle& t : sink.out) {
    area += Area(t.v);
    for (const ZVec3& v : t.v) EXPECT_GE(v.x, 10.0f - 1e-5f);
  }
  EXPECT_NEAR(area, 3.5f, 1e-4f);

  sink.out.clear();
  ClipPrimTriangles(sink, 1, &plane, prims, modelB, rotation, ZVec3{10, 0, 0}, false);
  int front = 0, back = 0;
  for (const ZClipTriangle& t : sink.out) (Normal(t.v).z > 0 ? front : back) += 1;
  EXPECT_EQ(front, 4);  // two pieces of each mesh
  EXPECT_EQ(back, 2);   // the two-sided one again, reversed

  sink.out.clear();
  ClipPrimTriangles(sink, 1, &plane, prims, oneSided, rotation, ZVec3{10, 0, 0}, false);
  EXPECT_TRUE(sink.out.empty());
}

}  // namespace
}  // namespace vq
