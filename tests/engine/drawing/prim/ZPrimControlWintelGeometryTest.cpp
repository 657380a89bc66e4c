/*
 * Reads geometry back out of installed prim files: triangles from strips and lists, positions,
 * colours, counts, animation values and bounds. NumberedVertices puts vertex i at x = i, so a
 * collected corner tells which vertex it came from, and StripMesh wraps such vertices in a legacy
 * mesh. TriangleSink receives the triangles and can be made too small on purpose. Several tests
 * alter a record, either in the writer before the file is written or through a view after
 * installing, to reach states the writer would not produce by itself.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "tests/engine/drawing/prim/PrimTestFiles.h"

namespace vq {
namespace {

using namespace primdata;

// A sink with room for `capacity` triangles.
struct TriangleSink final : IPrimTriangleSink {
  // A triangle is three corners of three floats, hence nine floats each. The storage is sized
  // once, so pointers already handed out stay valid while more triangles are added.
  explicit TriangleSink(int capacity = 64) : corners(9 * std::size_t(capacity)), room(capacity) {}
  // Null is the sign that the sink is full, and the collector has to stop on it.
  float* AllocateTriangle() override { return used < room ? &corners[9 * std::size_t(used++)] : nullptr; }
  // The x of each corner, triangle by triangle: vertex i lies at x = i.
  std::vector<int> Xs() const {
    std::vector<int> xs;
    for (int i = 0; i < 3 * used; ++i) xs.push_back(int(corners[3 * std::size_t(i)]));
    return xs;
  }
  std::vector<float> corners;
  int room, used = 0;
};

// Vertex i at (i, 2i, 3i) with colour 0xFF000000 + i; 36 bytes, or 52 for a skinned mesh.
std::vector<std::uint8_t> NumberedVertices(int n, std::uint32_t stride = legacy::kVertexSize) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < n; ++i) {
    const float p[3] = {float(i), float(2 * i), float(3 * i)}, normal[3] = {0, 1, 0};
    std::vector<std::uint8_t> v = ZPrimDataWriter::LegacyVertex(p, normal, 0xFF000000u + std::uint32_t(i), 0, 0);
    // For the skinned stride this appends zero bytes behind the 36 of the plain vertex, so
    // position and colour keep their offsets.
    v.resize(stride, 0);
    bytes.insert(bytes.end(), v.begin(), v.end());
  }
  return bytes;
}

// An empty strips list yields a mesh without index data, which is read as a triangle list. The
// type also selects the vertex stride, so the two must agree. The bounds maximum is a fixed 1 and
// says nothing about where the vertices are.
ZPrimDataWriter::LegacyMeshDesc StripMesh(int vertices, std::vector<std::vector<std::uint16_t>> strips,
                                       std::uint16_t type = kTypeLegacyMesh) {
  ZPrimDataWriter::LegacyMeshDesc d;
  d.type = type;
  d.vertexCount = std::uint16_t(vertices);
  d.vertices = NumberedVertices(vertices, type == kTypeLegacySkinned ? legacy::kSkinnedVertexSize : legacy::kVertexSize);
  d.strips = std::move(strips);
  d.max[0] = d.max[1] = d.max[2] = 1.0f;
  return d;
}

TEST(ZPrimControlWintelGeometryTest, StripsBecomeTrianglesWithAlternateWinding) {
  struct Case {
    const char* what;
    std::uint16_t type;
    int vertices;
    std::vector<std::vector<std::uint16_t>> strips;
    std::vector<int> corners;  // x of each collected corner
  };
  // Every second triangle of a strip swaps its last two corners: 0 1 2 3 4 gives 0 1 2, then 1 3
  // 2, then 2 3 4. Skipped triangles still count, so in 0 1 1 2 3 4 the triangle 2 3 4 is the
  // fourth and is turned. The count starts again with each strip, which keeps 3 4 5 unturned in
  // the two-strip case. In the list of seven vertices the last one completes no triangle and is
  // dropped.
  const Case cases[] = {
      {"one strip, every second triangle turned", kTypeLegacyMesh, 5, {{0, 1, 2, 3, 4}}, {0, 1, 2, 1, 3, 2, 2, 3, 4}},
      {"degenerate triangles are skipped, the winding goes on", kTypeLegacyMesh, 5, {{0, 1, 1, 2, 3, 4}}, {1, 2, 3, 2, 4, 3}},
      {"two strips", kTypeLegacyMesh, 6, {{0, 1, 2}, {3, 4, 5}}, {0, 1, 2, 3, 4, 5}},
      {"skinned vertices are 52 bytes", kTypeLegacySkinned, 4, {{0, 1, 2, 3}}, {0, 1, 2, 1, 3, 2}},
      {"no index data: a triangle list", kTypeLegacyMesh, 7, {}, {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    ZPrimDataWriter w;
    const PrimRef mesh = w.AddLegacyMesh(StripMesh(c.vertices, c.strips, c.type));
    ZPrimControlWintel prims;
    ASSERT_TRUE(test::InstallWritten(prims, w));
    TriangleSink sink;
    EXPECT_EQ(prims.CollectLegacyTriangles(sink, mesh), int(c.corners.size() / 3)) << c.what;
    EXPECT_EQ(sink.Xs(), c.corners) << c.what;
    // Positions are whole: y and z of vertex i are 2i and 3i.
    for (int i = 0; i < 3 * sink.used; ++i) EXPECT_EQ(sink.corners[3 * i + 2], 3 * sink.corners[3 * i]) << c.what;
  }
}

TEST(ZPrimControlWintelGeometryTest, ChainCollectionStopsAfterAModelAndAtAFullSink) {
  ZPrimDataWriter w;
  const PrimRef third = w.AddLegacyMesh(StripMesh(3, {{0, 1, 2}}));
  ZPrimDataWriter::ModelDesc md;
  // The model does have a successor, so it is the model itself and not the end of the chain that
  // stops the collection.
  md.next = third;
  const PrimRef model = w.AddModel(md);
  ZPrimDataWriter::LegacyMeshDesc first = StripMesh(4, {{0, 1, 2, 3}});
  const PrimRef head = w.AddLegacyMesh(first);
  ZPrimControlWintel prims;
  ASSERT_TRUE(test::InstallWritten(prims, w));
  prims.AppendChain(head, model);
  TriangleSink all;
  EXPECT_EQ(prims.CollectChainTriangles(all, head), 2);  // the mesh behind the model is not reached
  TriangleSink one(1);
  // The result counts the triangles delivered, not those the chain could have given.
  EXPECT_EQ(prims.CollectChainTriangles(one, head), 1);
  EXPECT_EQ(one.Xs(), (std::vector<int>{0, 1, 2}));
}

// Damaged index data and vertex counts: nothing is read outside the blocks and the triangles
// that name a missing vertex are left out.
TEST(ZPrimControlWintelGeometryTest, DamagedLegacyMeshesAreReadOnlyInsideTheirBlocks) {
  struct Case {
    const char* what;
    std::function<void(ZPrimRecord& mesh, std::vector<std::uint8_t>& strips, std::vector<std::uint8_t>& vertices)> damage;
    int triangles, indexed, positions;
  };
  // The index block holds the strip count, then the length of the strip, then its indices, so
  // bytes 0, 2 and 4 are the strip count, the length and the first index. Counts that are too
  // large are cut to what the block holds and give the intact result, but a strip with an
  // impossible length is dropped whole. A bad index costs only the triangles that name it, while
  // the indexed positions end at it: with 9 in front, triangle 1 2 3 survives and no position is
  // returned.
  const Case cases[] = {
      {"intact", [](auto&, auto&, auto&) {}, 2, 4, 4},
      {"a strip longer than the index count",
       [](auto&, auto& s, auto&) { StoreLE16(s.data() + 2, 400); }, 0, 0, 4},
      {"an index past the vertex count", [](auto&, auto& s, auto&) { StoreLE16(s.data() + 4, 9); }, 1, 0, 4},
      {"an index count past the block", [](auto& m, auto&, auto&) { m.U32(legacy::kIndexCount, 0x7FFFFFFF); }, 2, 4, 4},
      {"a strip count past the strips", [](auto&, auto& s, auto&) { StoreLE16(s.data(), 9); }, 2, 4, 4},
      {"a vertex count past the vertex data", [](auto& m, auto&, auto&) { m.U16(legacy::kVertexCount, 900); }, 2, 4, 4},
      {"a frame count past the vertex data", [](auto& m, auto&, auto&) { m.U32(legacy::kFrameCount, 1000); }, 2, 4, 4},
      {"vertex data cut short", [](auto&, auto&, auto& v) { v.resize(2 * legacy::kVertexSize); }, 0, 2, 2},
  };
  for (const Case& c : cases) {
    ZPrimDataWriter w;
    const PrimRef mesh = w.AddLegacyMesh(StripMesh(4, {{0, 1, 2, 3}}));
    // The mesh record is edited as a copy and put back with Set, whereas the strips and vertices
    // are references into the writer and change in place. The record supplies the handles of both
    // blocks, so they must be looked up before the damage is done.
    ZPrimRecord record;
    record.bytes = w.Block(mesh);
    std::vector<std::uint8_t>& strips = w.Block(LoadLE32(record.bytes.data() + legacy::kIndices));
    std::vector<std::uint8_t>& vertices = w.Block(LoadLE32(record.bytes.data() + legacy::kVertices));
    c.damage(record, strips, vertices);
    w.Set(mesh, record);
    ZPrimControlWintel prims;
    ASSERT_TRUE(test::InstallWritten(prims, w));
    TriangleSink sink;
    EXPECT_EQ(prims.CollectLegacyTriangles(sink, mesh), c.triangles) << c.what;
    // There is room for eight vertices and the mesh has four, so the results are limited by the
    // mesh and not by the buffer.
    float xyz[3 * 8];
    EXPECT_EQ(prims.GetIndexedPositions(mesh, xyz, 8), c.indexed) << c.what;
    EXPECT_EQ(prims.GetLegacyPositions(mesh, xyz, 8), c.positions) << c.what;
  }
}

TEST(ZPrimControlWintelGeometryTest, StripPositionsColoursAndPositionsKeepTheirLimits) {
  ZPrimDataWriter w;
  ZPrimDataWriter::LegacyMeshDesc d = StripMesh(6, {{4, 2, 0}, {1, 3, 5}});
  d.frameCount = 2;
  // The data still holds six vertices; only their division into frames changes.
  d.vertexCount = 3;  // three vertices a frame, two frames
  const PrimRef mesh = w.AddLegacyMesh(d);
  const PrimRef list = w.AddLegacyMesh(StripMesh(3, {}));
  const PrimRef noStrips = w.Add(ZPrimRecord(2));  // index data of no strips
  const PrimRef skinned = w.AddLegacyMesh(StripMesh(3, {}, kTypeLegacySkinned));
  ZPrimDataWriter::LegacyMeshDesc e = StripMesh(3, {});
  const PrimRef empty = w.AddLegacyMesh(e);
  ZPrimControlWintel prims;
  ASSERT_TRUE(test::InstallWritten(prims, w));
  float xyz[3 * 8] = {};
  // The first strip names vertex 4, which lies past the three of a frame: the walk ends there.
  EXPECT_EQ(prims.GetIndexedPositions(mesh, xyz, 8), 0);
  // As a single frame of six vertices the same data makes index 4 valid. Only the first strip is
  // returned, so the positions are those of 4, 2 and 0, and the strip 1 3 5 is left out.
  prims.View(mesh).SetU16(legacy::kVertexCount, 6);
  prims.View(mesh).SetU32(legacy::kFrameCount, 1);
  ASSERT_EQ(prims.GetIndexedPositions(mesh, xyz, 8), 3);
  EXPECT_EQ(xyz[0], 4.0f);
  EXPECT_EQ(xyz[3], 2.0f);
  EXPECT_EQ(xyz[6], 0.0f);
  EXPECT_EQ(prims.GetIndexedPositions(mesh, xyz, 2), 2);
  EXPECT_EQ(prims.GetIndexedPositions(list, xyz, 8), 0);  // no strip at all
  // A mesh made without strips refers to no index data, so the two-byte block is attached after
  // installing. This is a different case from the plain list above: index data exists but holds no
  // strip.
  prims.View(empty).SetU32(legacy::kIndices, noStrips);
  prims.View(empty).SetU32(legacy::kIndexCount, 1);
  EXPECT_EQ(prims.GetIndexedPositions(empty, xyz, 8), 0);

  std::uint32_t colours[8] = {};
  EXPECT_EQ(prims.GetLegacyColours(mesh, colours, 8), 6);  // at most the vertex count
  EXPECT_EQ(colours[5], 0xFF000005u);
  EXPECT_EQ(prims.GetLegacyColours(mesh, colours, 2), 2);
  EXPECT_EQ(prims.GetLegacyPositions(mesh, xyz, 5), 5);
  EXPECT_EQ(xyz[12], 4.0f);
  // Skinned vertices are 52 bytes and begin with their position; they have no colour here.
  ASSERT_EQ(prims.GetLegacyPositions(skinned, xyz, 8), 3);
  EXPECT_EQ(xyz[6], 2.0f);
  EXPECT_EQ(prims.GetLegacyColours(skinned, colours, 8), 0);
}

TEST(ZPrimControlWintelGeometryTest, TriangleCountsOfTriangleLists) {
  ZPrimDataWriter w;
  ZPrimDataWriter::LegacyMeshDesc d = StripMesh(9, {});
  const PrimRef list = w.AddLegacyMesh(d);
  const PrimRef strips = w.AddLegacyMesh(StripMesh(4, {{0, 1, 2, 3}}));
  ZPrimControlWintel prims;
  ASSERT_TRUE(test::InstallWritten(prims, w));
  EXPECT_EQ(prims.GetLegacyTriangleCount(list), 3u);
  // Setting the count stores three vertices per triangle, here 6. The vertex data keeps its nine
  // vertices, and that is the limit for later calls: four triangles would need twelve.
  EXPECT_TRUE(prims.SetLegacyTriangleCount(list, 2));
  EXPECT_EQ(prims.View(list).U16(legacy::kVertexCount), 6);
  EXPECT_EQ(prims.GetLegacyTriangleCount(list), 2u);
  // More triangles than the vertex data holds are refused and change nothing.
  EXPECT_FALSE(prims.SetLegacyTriangleCount(list, 4));
  // Three times this count is 0x30000, whose low 16 bits are 0. A check made after narrowing to
  // the 16-bit vertex count would let it through.
  EXPECT_FALSE(prims.SetLegacyTriangleCount(list, 0x10000));
  EXPECT_EQ(prims.GetLegacyTriangleCount(list), 2u);
  // A mesh of strips keeps its strips: its count is not a triangle-list count.
  EXPECT_FALSE(prims.SetLegacyTriangleCount(strips, 1));
  EXPECT_EQ(prims.View(strips).U16(legacy::kVertexCount), 4);
  EXPECT_EQ(prims.GetLegacyTriangleCount(strips), 0u);
}

TEST(ZPrimControlWintelGeometryTest, VertexAnimationValuesOfLegacyMeshesAndModels) {
  ZPrimDataWriter w;
  const PrimRef legacyMesh = w.AddLegacyMesh(StripMesh(3, {}));
  ZPrimDataWriter::MeshDesc m;
  m.vertexCount = 3;
  m.vertices.assign(3 * 40, 0);
  m.indices = {0, 1, 2};
  m.animCount = 5;
  const PrimRef sub = w.AddMesh(m);
  const PrimRef light = w.AddLight({});
  ZPrimDataWriter::ModelDesc md;
  // Both models share these sub-prims, so the flag alone decides that one has animation values and
  // the other has none. The light comes first to show that the search goes on to a mesh.
  md.subPrims = {light, sub};
  md.flags = model::kFlagVertexAnim;
  const PrimRef animated = w.AddModel(md);
  md.flags = 0;
  const PrimRef still = w.AddModel(md);
  ZPrimControlWintel prims;
  ASSERT_TRUE(test::InstallWritten(prims, w));
  prims.View(legacyMesh).SetU32(legacy::kAnim0, 7);
  prims.View(legacyMesh).SetU32(legacy::kAnim1, 8);
  // The three results are read from kAnim1, kAnim2 and the count of 5 given to the writer, in that
  // order.
  prims.View(sub).SetU16(mesh::kAnim1, 11);
  prims.View(sub).SetU16(mesh::kAnim2, 12);
  std::uint32_t a = 0, b = 0, c = 0;
  ASSERT_TRUE(prims.GetVertexAnimInfo(legacyMesh, a, b, c));
  EXPECT_EQ((std::vector<std::uint32_t>{a, b, c}), (std::vector<std::uint32_t>{7, 8, 1}));
  ASSERT_TRUE(prims.GetVertexAnimInfo(animated, a, b, c));  // the first mesh sub-prim, past the light
  EXPECT_EQ((std::vector<std::uint32_t>{a, b, c}), (std::vector<std::uint32_t>{11, 12, 5}));
  EXPECT_FALSE(prims.GetVertexAnimInfo(still, a, b, c));
  EXPECT_FALSE(prims.GetVertexAnimInfo(light, a, b, c));
}

TEST(ZPrimControlWintelGeometryTest, TransformedBoundsTurnTheBox) {
  ZPrimDataWriter w;
  const float centre[3] = {1, 2, 3}, half[3] = {4, 5, 6};
  const PrimRef box = w.AddBox(centre, half);
  ZPrimControlWintel prims;
  ASSERT_TRUE(test::InstallWritten(prims, w));
  // A quarter turn about y: local x goes to -z, local z to x.
  ZMat3 r;
  r.row0 = {1, 0, 0};   // forward (local z)
  r.row1 = {0, 1, 0};   // up
  r.row2 = {0, 0, -1};  // right (local x)
  float c[3], h[3];
  ASSERT_TRUE(prims.GetTransformedBounds(box, c, h, r, false));
  EXPECT_EQ((std::vector<float>{c[0], c[1], c[2]}), (std::vector<float>{3, 2, -1}));
  // Half sizes use the absolute values of the matrix; with the sign kept, the last one would be
  // -4.
  EXPECT_EQ((std::vector<float>{h[0], h[1], h[2]}), (std::vector<float>{6, 5, 4}));
  // Handle 0 names no prim, so there is no box to turn.
  EXPECT_FALSE(prims.GetTransformedBounds(0, c, h, r, false));
}

}  // namespace
}  // namespace vq
