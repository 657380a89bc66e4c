#include "engine/drawing/decals/ZDecalCutter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

namespace vq {
namespace {

const float kPlainRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};

float MeshArea(const ZDecalCutter& cutter) {
  float area = 0.0f;
  for (int t = 0; t < cutter.GetTriangleCount(); ++t) {
    const std::uint16_t* i = cutter.GetIndices() + 3 * t;
    const ZVec3& a = cutter.GetVertices()[i[0]].position;
    const ZVec3& b = cutter.GetVertices()[i[1]].position;
    const ZVec3& c = cutter.GetVertices()[i[2]].position;
    ZVec3 ab, ac, n;
    ZVec3::Sub(ab, b, a);
    ZVec3::Sub(ac, c, a);
    ZVec3::Cross(n, ab, ac);
    area += 0.5f * ZVec3::Length(n);
  }
  return area;
}

// Triangles in the plane z = 0 facing -z (against a projection along +z), cut by a square of
// half side 2 round the origin: the mesh covers exactly the triangle's part inside the square.
TEST(DecalCutter, TheMeshCoversTheTriangleInsideTheSquare) {
  struct Case {
    const char* name;
    ZVec3 a, b, c;
    float rotation;
    float area;
  };
  const Case cases[] = {
      {"inside", {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, 0.0f, 2.0f},
      {"covering the square", {-100, -100, 0}, {100, -100, 0}, {0, 100, 0}, 0.0f, 16.0f},
      {"covering, turned 30 degrees", {-100, -100, 0}, {100, -100, 0}, {0, 100, 0}, 30.0f, 16.0f},
      {"the lower right half", {-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, 0.0f, 8.0f},
      {"a corner poking in", {1, 1, 0}, {5, 1, 0}, {1, 5, 0}, 0.0f, 1.0f},
      {"outside", {3, 3, 0}, {5, 3, 0}, {5, 5, 0}, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A turned square no longer lines up with the half-plane case: only the covering cases
    // are checked turned.
    ZDecalCutter cutter(ZVec3{0, 0, -5}, ZVec3{0, 0, 1}, 2.0f, c.rotation, kPlainRect, ZVec3{0, 1, 0}, false);
    EXPECT_TRUE(cutter.AddTriangle(c.a, c.b, c.c));
    EXPECT_NEAR(MeshArea(cutter), c.area, 1e-3f);
    for (int v = 0; v < cutter.GetVertexCount(); ++v) {
      EXPECT_NEAR(cutter.GetVertices()[v].position.z, 0.0f, 1e-5f);
      EXPECT_FLOAT_EQ(cutter.GetVertices()[v].normal.z, -1.0f);
    }
  }
}

// A wall triangle that faces along the projection (n . d = 0.5) takes no decal unless both of
// its faces do; one the projection runs along, or one without area, takes none either way.
TEST(DecalCutter, OnlyTrianglesFacingTheProjectionAreCut) {
  const ZVec3 a{-10, -10, 0}, b{10, -10, 0}, c{0, 10, 0};  // normal (0, 0, -1)
  const float h = std::sqrt(0.75f);
  const ZVec3 along{0.0f, h, -0.5f};  // n . d = 0.5
  struct Case {
    const char* name;
    ZVec3 direction;
    bool bothFaces;
    bool cut;
  };
  const Case cases[] = {
      {"facing along", along, false, false},
      {"facing along, both faces", along, true, true},
      {"grazing (n . d = -0.1)", {0.0f, std::sqrt(0.99f), 0.1f}, false, false},
      {"along the plane, both faces", {0.0f, 1.0f, 0.0f}, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ZDecalCutter cutter(ZVec3{0, 0, 0}, k.direction, 2.0f, 0.0f, kPlainRect, ZVec3{0, 1, 0}, k.bothFaces);
    cutter.AddTriangle(a, b, c);
    EXPECT_EQ(cutter.GetTriangleCount() > 0, k.cut);
  }
  ZDecalCutter cutter(ZVec3{0, 0, -5}, ZVec3{0, 0, 1}, 2.0f, 0.0f, kPlainRect, ZVec3{0, 1, 0}, true);
  cutter.AddTriangle(a, a, b);
  EXPECT_EQ(cutter.GetTriangleCount(), 0);
}

// The square's corners take the texture rectangle's values: c0 (t1 + 1, t2 + 1), c1 (t1 + 1,
// -t0), c3 (-t3, t2 + 1) and c2 the rectangle's fourth corner (-t3, -t0), so that the texture
// lies on the square unsheared.
TEST(DecalCutter, TheSquaresCornersTakeTheTextureRectangle) {
  const float rect[4] = {0.25f, -0.5f, -0.75f, 0.125f};
  ZDecalCutter cutter(ZVec3{0, 0, -5}, ZVec3{0, 0, 1}, 2.0f, 10.0f, rect, ZVec3{0, 1, 0}, false);
  cutter.AddTriangle(ZVec3{-100, -100, 0}, ZVec3{100, -100, 0}, ZVec3{0, 100, 0});
  const std::pair<float, float> c0{0.5f, 0.25f}, c1{0.5f, -0.25f}, c2{-0.125f, -0.25f}, c3{-0.125f, 0.25f};
  std::set<int> seen;
  for (int v = 0; v < cutter.GetVertexCount(); ++v) {
    const ZDecalMeshVertex& vertex = cutter.GetVertices()[v];
    const std::pair<float, float> corners[4] = {c0, c1, c2, c3};
    int which = -1;
    for (int k = 0; k < 4; ++k)
      if (std::fabs(vertex.uv[0] - corners[k].first) < 1e-4f && std::fabs(vertex.uv[1] - corners[k].second) < 1e-4f)
        which = k;
    EXPECT_GE(which, 0) << "a vertex of a covered square is one of its corners";
    seen.insert(which);
  }
  EXPECT_EQ(seen.size(), 4u);
}

TEST(DecalCutter, TheMeshStopsAtThirtyTwoTriangles) {
  ZDecalCutter cutter(ZVec3{0, 0, -5}, ZVec3{0, 0, 1}, 2.0f, 0.0f, kPlainRect, ZVec3{0, 1, 0}, false);
  int accepted = 0;
  // Each covering triangle gives the square's two triangles.
  for (int i = 0; i < 20; ++i)
    if (cutter.AddTriangle(ZVec3{-100, -100, 0}, ZVec3{100, -100, 0}, ZVec3{0, 100, 0})) ++accepted;
  EXPECT_EQ(cutter.GetTriangleCount(), ZDecalCutter::kMaxTriangles);
  EXPECT_EQ(accepted, 15);
  EXPECT_LE(cutter.GetVertexCount(), ZDecalCutter::kMaxVertices);
}

}  // namespace
}  // namespace vq
