// The collision world's work on single meshes: trimmed strip copies and access copies into
// gathered blocks (their bytes, the trimming cases, the faults of long runs and flipped runs at
// the list start), a full buffer, segment tests against strip entries, meshes and prim chains,
// box tests against prim chains and surface ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/collision/ZCollisionMeshes.h"
#include "engine/collision/ZCollisionWintel.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionQuery.h"
#include "engine/geomsbase/services/ZGatheredTriangles.h"
#include "engine/zstdlib/math/ZGeomQuery.h"
#include "tests/engine/collision/CollisionMeshFakes.h"

namespace vq {
namespace {

using gathered::ZGatheredBlock;
using test::AddEntry;
using test::FakePrims;

ZMat3 MeshIdentity() {
  ZMat3 m;
  ZMat3::SetIdentity(m);
  return m;
}

ZCollisionBox MeshBoxAt(const ZVec3& centre, const ZVec3& half) { return {MeshIdentity(), centre, half}; }

ZStripEntry Entry(std::uint32_t first, std::uint32_t count, bool flip, std::uint32_t prim) {
  ZStripEntry e;
  e.word0 = (first << 16) | count | (flip ? 0x80000000u : 0u);
  e.word1 = prim;
  return e;
}

// A zigzag strip along x in the plane y = 0: vertex j at (10 j, 0, 10 (j % 2)), j = 0 .. n-1.
std::vector<ZVec3> Zigzag(int n) {
  std::vector<ZVec3> v;
  for (int j = 0; j < n; ++j) v.push_back(ZVec3{10.0f * float(j), 0.0f, 10.0f * float(j % 2)});
  return v;
}
std::vector<std::uint16_t> Indices(int n) {
  std::vector<std::uint16_t> s;
  for (int j = 0; j < n; ++j) s.push_back(std::uint16_t(j));
  return s;
}

struct Meshes {
  Meshes() : meshes(world) { meshes.SetPrims(&prims); }
  FakePrims prims;
  ZCollisionWintel world;
  ZCollisionMeshes meshes;
};

TEST(ZCollisionMeshesTest, TrimmedStripKeepsTheTrianglesThatMayTouchTheBox) {
  Meshes m;
  m.prims.AddStripMesh(5, Zigzag(10), {Indices(10)}, 0x20);
  ZCollisionPrim prim;
  ASSERT_TRUE(m.prims.Describe(5, prim));

  struct Case {
    const char* what;
    std::uint32_t first, count;
    bool flip;
    float boxX, boxHalfX;
    std::vector<float> xs;  // x of each vertex written, in order; empty: no block
  };
  const Case cases[] = {
      {"whole run inside", 2, 10, false, 45, 100, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}},
      {"first touching triangle at even i: restarts at i - 2", 2, 10, false, 40, 5, {20, 30, 40, 50, 60}},
      {"first touching triangle at odd i: vertex i - 2 twice", 2, 10, false, 50, 5, {30, 30, 40, 50, 60, 70}},
      {"touching from the start: nothing dropped in front", 2, 10, false, 10, 5, {0, 10, 20, 30}},
      {"a run wholly beside the box", 2, 10, false, 200, 5, {}},
      {"a flipped run starts one index earlier", 3, 9, true, 45, 100, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}},
      {"a flipped run at the list start repeats its first vertex", 0, 3, true, 0, 1000, {}},
      {"a run past the end of the list adds nothing", 2, 11, false, 45, 100, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> buffer(4096, 0xAB);
    const ZStripEntry entry = Entry(c.first, c.count, c.flip, 5);
    std::uint8_t* end = m.meshes.CopyTrimmedStrip(buffer.data(), prim, entry, MeshBoxAt({c.boxX, 0, 5}, {c.boxHalfX, 5, 10}));
    if (c.first == 0) continue;  // checked below: its vertices are the list's count words
    if (c.xs.empty()) {
      EXPECT_EQ(end, buffer.data()) << c.what;
      continue;
    }
    const ZGatheredBlock block(buffer.data());
    ASSERT_FALSE(block.IsList()) << c.what;
    ASSERT_EQ(block.VertexCount(), c.xs.size()) << c.what;
    EXPECT_EQ(end, block.Next()) << c.what;
    for (std::size_t i = 0; i < c.xs.size(); ++i)
      EXPECT_EQ(block.Vertex(std::uint32_t(i)).x, c.xs[i] - c.boxX) << c.what << " vertex " << i;
  }
}

TEST(ZCollisionMeshesTest, BrokenRunsStayInsideTheirBlock) {
  Meshes m;
  // A strip of 40 vertices: a run claiming them all is cut to the longest run a block holds.
  m.prims.AddStripMesh(5, Zigzag(50), {Indices(40)}, 0x20);
  ZCollisionPrim prim;
  ASSERT_TRUE(m.prims.Describe(5, prim));
  std::vector<std::uint8_t> buffer(4096, 0xAB);
  std::uint8_t* end = m.meshes.CopyTrimmedStrip(buffer.data(), prim, Entry(2, 40, false, 5),
                                                MeshBoxAt({200, 0, 5}, {1000, 100, 100}));
  const ZGatheredBlock block(buffer.data());
  EXPECT_EQ(block.VertexCount(), ZCollisionMeshes::kMaxRunVertices);
  EXPECT_LE(std::size_t(end - buffer.data()), gathered::kMaxBlockSize);

  // A flipped run whose first index is 0 has no index before it: its first vertex is repeated
  // and nothing before the list is read (the sanitizer build watches the list's memory).
  std::vector<std::uint8_t> second(4096, 0xAB);
  m.meshes.CopyTrimmedStrip(second.data(), prim, Entry(0, 3, true, 5), MeshBoxAt({0, 0, 0}, {1e6f, 1e6f, 1e6f}));
  const ZGatheredBlock flipped(second.data());
  ASSERT_EQ(flipped.VertexCount(), 4u);
  EXPECT_EQ(flipped.Vertex(0).x, flipped.Vertex(1).x);
  EXPECT_EQ(flipped.Vertex(0).z, flipped.Vertex(1).z);
}

TEST(ZCollisionMeshesTest, BlockHeadersAreWrittenByteForByte) {
  Meshes m;
  m.prims.AddStripMesh(5, Zigzag(4), {Indices(4)}, 0x20);
  m.prims.AddAccessMesh(9, {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}, {500, 0, 0}, {500, 0, 10}, {510, 0, 0},
                            {1, 1, 1}, {1, 1, 9}, {9, 1, 1}},
                        0x20, 3);
  ZBaseGeom* record = reinterpret_cast<ZBaseGeom*>(std::uintptr_t(0x123456789ABCull));
  std::vector<std::uint8_t> buffer(4096, 0xAB);
  const ZCollisionBox box = MeshBoxAt({5, 0, 5}, {20, 20, 20});
  std::uint8_t* at = m.meshes.AppendStripEntryTriangles(buffer.data(), buffer.data() + buffer.size(),
                                                        Entry(2, 4, false, 5), 0x20, box, record);
  std::uint8_t* next = m.meshes.AppendStripEntryTriangles(at, buffer.data() + buffer.size(),
                                                          Entry(0, 0, false, 9), 0x20, box, record);
  ASSERT_EQ(at - buffer.data(), 32 + 4 * 12);
  ASSERT_EQ(next - at, 32 + 2 * 36) << "the access triangle beside the box is left out";

  const std::uint8_t strip[24] = {4, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 5, 0, 0, 0,
                                  0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12, 0, 0};
  EXPECT_EQ(std::memcmp(buffer.data(), strip, 24), 0);
  const std::uint8_t list[24] = {2, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0,
                                 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12, 0, 0};
  EXPECT_EQ(std::memcmp(at, list, 24), 0);
  for (int i = 24; i < 32; ++i) {
    EXPECT_EQ(buffer[i], 0) << i;
    EXPECT_EQ(at[i], 0) << i;
  }
  // Vertices in the box frame: vertex 1 of the strip is (10, 0, 10) - (5, 0, 5).
  const float v1[3] = {5, -0.0f, 5};
  float got[3];
  std::memcpy(got, buffer.data() + 32 + 12, 12);
  EXPECT_EQ(got[0], v1[0]);
  EXPECT_EQ(got[2], v1[2]);
  // The list's second triangle is the third of the mesh: (1, 1, 9) - (5, 0, 5).
  const ZGatheredBlock access(at);
  EXPECT_EQ(access.Vertex(4).z, 4.0f);
  EXPECT_EQ(access.Vertex(4).y, 1.0f);
  EXPECT_EQ(access.Record(), record);

  // Flags that share no bit with the prim's, or too little room, add nothing.
  EXPECT_EQ(m.meshes.AppendStripEntryTriangles(buffer.data(), buffer.data() + buffer.size(), Entry(2, 4, false, 5),
                                               0x01, box, record),
            buffer.data());
  EXPECT_EQ(m.meshes.AppendStripEntryTriangles(buffer.data(), buffer.data() + gathered::kMaxBlockSize - 1,
                                               Entry(2, 4, false, 5), 0x20, box, record),
            buffer.data());
}

TEST(ZCollisionMeshesTest, GatheringStopsWhileABlockStillFits) {
  Meshes m;
  // 50 separate quads along x, each its own strip and entry.
  std::vector<ZVec3> positions;
  std::vector<std::vector<std::uint16_t>> strips;
  for (int q = 0; q < 50; ++q) {
    const float x = 20.0f * float(q);
    const std::uint16_t base = std::uint16_t(positions.size());
    positions.insert(positions.end(), {{x, 0, 0}, {x, 0, 10}, {x + 10, 0, 0}, {x + 10, 0, 10}});
    strips.push_back({base, std::uint16_t(base + 1), std::uint16_t(base + 2), std::uint16_t(base + 3)});
  }
  FakePrims::Prim& mesh = m.prims.AddStripMesh(5, positions, strips, 0x20);
  mesh.desc.octree = 1;
  std::vector<std::uint8_t> table;
  for (std::uint32_t q = 0; q < 50; ++q) AddEntry(table, 2 + 5 * q, 4, false, 5);
  ASSERT_TRUE(m.world.SetStripTable(table.data(), std::uint32_t(table.size())));
  m.prims.BuildOctree(1, table);

  const ZCollisionBox everything = MeshBoxAt({500, 0, 5}, {600, 10, 10});
  for (std::uint32_t room : {0u, 100u, 1184u + 200u, 8u * 80u + 1184u}) {
    std::vector<std::uint8_t> buffer(room + 256, 0xAB);
    std::int32_t blocks = 0;
    std::uint8_t* end =
        m.meshes.GatherRecord(buffer.data(), buffer.data() + room, blocks, nullptr, 5, everything, 0x20);
    // Blocks of 80 bytes are begun while 1184 bytes remain.
    const std::int32_t expected = room < 1184 ? 0 : std::int32_t((room - 1184) / 80 + 1);
    EXPECT_EQ(blocks, expected) << room;
    EXPECT_EQ(end - buffer.data(), expected * 80) << room;
    for (std::size_t i = room; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xAB) << room << " byte " << i;
  }
}

TEST(ZCollisionMeshesTest, StripEntryLineTestsTakeTheNearestTriangle) {
  // A quad in y = 0: triangle 0 (v0, v1, v2) and triangle 1, alternated, (v1, v3, v2); both face
  // down, so one-sided tests find them from below.
  Meshes m;
  m.prims.AddStripMesh(5, {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}, {10, 0, 10}}, {{0, 1, 2, 3}}, 0x21);
  struct Case {
    const char* what;
    ZVec3 start, delta;
    bool twoSided, flip;
    std::uint32_t flags;
    float limit;
    bool hits;
    float fraction;
    int index;
  };
  const Case cases[] = {
      {"up into triangle 0", {2, -5, 2}, {0, 10, 0}, false, false, 0x20, 1.0f, true, 0.5f, 2},
      {"up into triangle 1", {8, -5, 8}, {0, 10, 0}, false, false, 0x20, 1.0f, true, 0.5f, 3},
      {"on the shared edge: the first tested stays", {5, -5, 5}, {0, 10, 0}, false, false, 0x20, 1.0f, true, 0.5f, 2},
      {"down onto back faces", {2, 5, 2}, {0, -10, 0}, false, false, 0x20, 1.0f, false, 0, 0},
      {"down, two-sided", {2, 5, 2}, {0, -10, 0}, true, false, 0x20, 1.0f, true, 0.5f, 2},
      {"a flipped entry faces up", {2, 5, 2}, {0, -10, 0}, false, true, 0x20, 1.0f, true, 0.5f, 2},
      {"a flipped entry from below", {2, -5, 2}, {0, 10, 0}, false, true, 0x20, 1.0f, false, 0, 0},
      {"parallel in the plane", {-5, 0, 5}, {20, 0, 0}, true, false, 0x20, 1.0f, false, 0, 0},
      {"beside the quad", {12, -5, 5}, {0, 10, 0}, true, false, 0x20, 1.0f, false, 0, 0},
      {"ending on the quad", {2, -10, 2}, {0, 10, 0}, false, false, 0x20, 1.0f, false, 0, 0},
      {"starting on the quad", {2, 0, 2}, {0, 10, 0}, false, false, 0x20, 1.0f, true, 0.0f, 2},
      {"a nearer limit", {2, -5, 2}, {0, 10, 0}, false, false, 0x20, 0.4f, false, 0, 0},
      {"zero length", {2, 0, 2}, {0, 0, 0}, true, false, 0x20, 1.0f, false, 0, 0},
      {"flags that miss the prim's", {2, -5, 2}, {0, 10, 0}, true, false, 0x02, 1.0f, false, 0, 0},
  };
  for (const Case& c : cases) {
    ZCollisionHit hit;
    hit.fraction = c.limit;
    ASSERT_EQ(m.meshes.LineTestStripEntry(hit, Entry(2, 4, c.flip, 5), c.start, c.delta, c.twoSided, c.flags), c.hits)
        << c.what;
    if (!c.hits) {
      EXPECT_EQ(hit.fraction, c.limit) << c.what;
      continue;
    }
    EXPECT_FLOAT_EQ(hit.fraction, c.fraction) << c.what;
    EXPECT_EQ(hit.triangleIndex, c.index) << c.what;
    EXPECT_EQ(hit.entryWord0, std::uint32_t(c.index) * 65536u + 3u) << c.what;
    EXPECT_EQ(hit.prim, 5u) << c.what;
    EXPECT_FLOAT_EQ(hit.point.y, c.start.y + c.delta.y * c.fraction) << c.what;
  }
}

// Long runs, whole strips and 32-triangle chunks answer as a loop over their triangles one by
// one (IntersectSegmentTriangle, the nearest taken, the first tested kept on a tie): the same
// hit, fraction, corners and triangle index, for runs of every length up to 17 vertices from
// even and odd positions, flipped or not, one- and two-sided, and segments straight down
// through the lattice's vertices and edges, where neighbouring triangles tie.
TEST(ZCollisionMeshesTest, RunsAnswerAsTheOneTriangleLoop) {
  Meshes m;
  // A bumpy zigzag strip of 40 vertices on a 10-unit lattice, and the same triangles (their
  // strip winding) as a 38-triangle access mesh: two chunks, the second partly filled.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<ZVec3> strip;
  for (int j = 0; j < 40; ++j) strip.push_back({10.0f * float(j / 2), std::round(6.0f * unit(rng)) - 3.0f, 10.0f * float(j % 2)});
  m.prims.AddStripMesh(5, strip, {Indices(40)}, 0x20);
  std::vector<ZVec3> corners;
  for (int k = 0; k < 38; ++k) {
    const bool alternate = (k & 1) != 0;
    corners.insert(corners.end(), {strip[k], strip[alternate ? k + 2 : k + 1], strip[alternate ? k + 1 : k + 2]});
  }
  m.prims.AddAccessMesh(9, corners, 0x20, 3);
  m.prims.AddList(7, {9});

  struct Want {
    bool hit = false;
    float fraction = 1.0f;
    ZVec3 corners[3];
    int index = -1;
  };
  // The loop over triangles (a, b, c) given by corner(k).
  const auto loop = [](const ZVec3& start, const ZVec3& delta, bool twoSided, int count, auto&& corner) {
    Want w;
    for (int k = 0; k < count; ++k) {
      ZVec3 c[3];
      corner(k, c);
      float t;
      if (!IntersectSegmentTriangle(start, delta, c[0], c[1], c[2], &t, twoSided) || t < 0.0f || t >= w.fraction ||
          t > 1.0f)
        continue;
      w = {true, t, {c[0], c[1], c[2]}, k};
    }
    return w;
  };
  const auto same = [](const ZCollisionHit& hit, bool got, const Want& w, int index, const char* what, int q) {
    ASSERT_EQ(got, w.hit) << what << " segment " << q;
    if (!got) return;
    EXPECT_EQ(std::memcmp(&hit.fraction, &w.fraction, 4), 0) << what << " segment " << q;
    EXPECT_EQ(std::memcmp(hit.corners, w.corners, sizeof w.corners), 0) << what << " segment " << q;
    EXPECT_EQ(hit.triangleIndex, index) << what << " segment " << q;
  };

  int hits = 0;
  for (int q = 0; q < 600; ++q) {
    ZVec3 start, delta;
    if (q % 3 == 0) {
      // Straight down through a lattice point or the middle of a lattice edge.
      start = {5.0f * std::round(38.0f * unit(rng)), 10.0f, 5.0f * std::round(2.0f * unit(rng))};
      delta = {0.0f, -20.0f, 0.0f};
    } else {
      start = {190.0f * unit(rng), 12.0f * unit(rng) - 6.0f, 10.0f * unit(rng)};
      delta = {40.0f * unit(rng) - 20.0f, 30.0f * unit(rng) - 15.0f, 10.0f * unit(rng) - 5.0f};
    }
    const bool twoSided = (q & 1) != 0;

    // Entries: every length from 0 to 17 vertices, from even and odd positions, either parity.
    const std::uint32_t count = std::uint32_t(q % 18), offset = std::uint32_t(q % 23), position = 2 + offset;
    const bool flip = (q / 18) % 2 != 0;
    ZCollisionHit entryHit;
    const bool entryGot =
        m.meshes.LineTestStripEntry(entryHit, Entry(position, count, flip, 5), start, delta, twoSided, 0x20);
    const Want entryWant = loop(start, delta, twoSided, int(count) - 2, [&](int k, ZVec3 c[3]) {
      const int i = int(offset) + k;
      const bool alternate = ((k & 1) != 0) != flip;
      c[0] = strip[i], c[1] = strip[alternate ? i + 2 : i + 1], c[2] = strip[alternate ? i + 1 : i + 2];
    });
    same(entryHit, entryGot, entryWant, int(position) + entryWant.index, "entry", q);

    // The whole strip, and the access mesh's first chunk through an entry, then the list.
    ZCollisionHit chainHit;
    const bool chainGot = m.meshes.LineTestPrimChain(chainHit, 5, start, delta, twoSided, 0x20);
    const Want stripWant = loop(start, delta, twoSided, 38, [&](int k, ZVec3 c[3]) {
      const bool alternate = (k & 1) != 0;
      c[0] = strip[k], c[1] = strip[alternate ? k + 2 : k + 1], c[2] = strip[alternate ? k + 1 : k + 2];
    });
    same(chainHit, chainGot, stripWant, stripWant.index, "strip", q);
    hits += stripWant.hit;

    const auto corner = [&](int k, ZVec3 c[3]) { c[0] = corners[3 * k], c[1] = corners[3 * k + 1], c[2] = corners[3 * k + 2]; };
    ZCollisionHit chunkHit;
    const bool chunkGot = m.meshes.LineTestStripEntry(chunkHit, ZStripEntry{0, 9}, start, delta, twoSided, 0x20);
    same(chunkHit, chunkGot, loop(start, delta, twoSided, 32, corner), loop(start, delta, twoSided, 32, corner).index,
         "chunk", q);
    // The list's chunks in turn, the first with a hit ending the walk.
    Want listWant = loop(start, delta, twoSided, 32, corner);
    if (!listWant.hit) {
      listWant = loop(start, delta, twoSided, 6, [&](int k, ZVec3 c[3]) { corner(32 + k, c); });
      if (listWant.hit) listWant.index += 32;
    }
    ZCollisionHit listHit;
    same(listHit, m.meshes.LineTestPrimChain(listHit, 7, start, delta, twoSided, 0x20), listWant, listWant.index,
         "list", q);
  }
  EXPECT_GT(hits, 150);  // the segments meet the strip often enough to compare something
}

TEST(ZCollisionMeshesTest, AccessMeshesAndChainsAreTestedThroughTheirTriangles) {
  Meshes m;
  // Access mesh: three floors facing down at y = 30, 20, 10 over the same square.
  m.prims.AddAccessMesh(9, {{0, 30, 0}, {0, 30, 10}, {10, 30, 0}, {0, 20, 0}, {0, 20, 10}, {10, 20, 0},
                            {0, 10, 0}, {0, 10, 10}, {10, 10, 0}},
                        0x20, 3);
  ZCollisionHit hit;
  // From triangle 1 on: triangles 1 and 2; the nearest from below is the third of the mesh,
  // position 1 of those read.
  ASSERT_TRUE(m.meshes.LineTestStripEntry(hit, ZStripEntry{1, 9}, ZVec3{2, 0, 2}, ZVec3{0, 40, 0}, false, 0x20));
  EXPECT_FLOAT_EQ(hit.fraction, 0.25f);
  EXPECT_EQ(hit.triangleIndex, 1);
  EXPECT_EQ(hit.entryWord0, 65536u + 3u);

  // A chain: a strip mesh at y = 5 (facing down), then a list whose type-8 sub-prim is the
  // access mesh. The nearest over the chain wins and its entry words are 0.
  m.prims.AddStripMesh(5, {{0, 5, 0}, {0, 5, 10}, {10, 5, 0}}, {{0, 1, 2}}, 0x20).desc.next = 7;
  m.prims.AddList(7, {9});
  ZCollisionHit chain;
  ASSERT_TRUE(m.meshes.LineTestPrimChain(chain, 5, ZVec3{2, 0, 2}, ZVec3{0, 40, 0}, false, 0x20));
  EXPECT_FLOAT_EQ(chain.fraction, 0.125f);
  EXPECT_EQ(chain.entryWord0, 0u);
  EXPECT_EQ(chain.prim, 0u);
  ZCollisionHit above;
  ASSERT_TRUE(m.meshes.LineTestPrimChain(above, 5, ZVec3{2, 8, 2}, ZVec3{0, 40, 0}, false, 0x20));
  EXPECT_FLOAT_EQ(above.point.y, 10.0f) << "the list's nearest triangle";

  // Box tests over the chain: the flag byte, the list's sub-prim, and a miss.
  EXPECT_TRUE(m.meshes.BoxTouchesPrims(5, 0x20, ZVec3{5, 20, 2}, MeshIdentity(), ZVec3{1, 1, 1}));
  EXPECT_FALSE(m.meshes.BoxTouchesPrims(5, 0x20, ZVec3{5, 15, 2}, MeshIdentity(), ZVec3{1, 1, 1}));
  EXPECT_FALSE(m.meshes.BoxTouchesPrims(5, 0x01, ZVec3{5, 20, 2}, MeshIdentity(), ZVec3{1, 1, 1}));
  EXPECT_TRUE(m.meshes.BoxTouchesPrims(5, 0x20, ZVec3{2, 5, 2}, MeshIdentity(), ZVec3{1, 0, 1})) << "a flat box";
}

TEST(ZCollisionMeshesTest, StripListsGiveEveryVertexItsEntry) {
  Meshes m;
  // Two strip meshes chained, then an access mesh that ends the walk.
  m.prims.AddStripMesh(5, Zigzag(6), {{0, 1, 2, 3}, {2, 3, 4, 5, 4}}, 0x20).desc.next = 6;
  m.prims.AddStripMesh(6, Zigzag(3), {{2, 1, 0}}, 0x20).desc.next = 9;
  m.prims.AddAccessMesh(9, {}, 0x20, 3);
  const std::unique_ptr<ZStripList> last = m.meshes.BuildStripLists(5);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->vertexCount, 3u);
  ASSERT_NE(last->previous, nullptr);
  const ZStripList& first = *last->previous;
  EXPECT_EQ(first.previous, nullptr);
  EXPECT_EQ(first.stripCount, 2u);
  EXPECT_EQ(first.vertexCount, 9u);
  EXPECT_EQ(first.stripCounts, (std::vector<std::uint32_t>{4, 5}));
  // The second strip's vertex 1 (index 3, at list position 8, odd within its strip).
  EXPECT_EQ(first.positions[5].x, 30.0f);
  EXPECT_EQ(first.entryWords[10], (8u << 16) | 0x80000000u);
  EXPECT_EQ(first.entryWords[11], 5u);
  EXPECT_EQ(last->entryWords[0], 2u << 16);
  EXPECT_EQ(m.meshes.BuildStripLists(9), nullptr) << "a chain that starts with another type";

  // A strip whose positions run past 32,767 ends the record there.
  std::vector<std::uint16_t> longStrip(40000, 0);
  m.prims.AddStripMesh(7, Zigzag(2), {{0, 1, 0}, longStrip}, 0x20);
  const std::unique_ptr<ZStripList> cut = m.meshes.BuildStripLists(7);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->stripCount, 1u);
  EXPECT_EQ(cut->vertexCount, 3u);

  // The line through a run, whatever its fraction range.
  EXPECT_TRUE(m.meshes.SegmentHitsStripEntry(ZStripEntry{(2u << 16) | 4u, 5}, ZVec3{5, 10, 2}, ZVec3{0, 1, 0}, true,
                                             0x20));
  EXPECT_FALSE(m.meshes.SegmentHitsStripEntry(ZStripEntry{(2u << 16) | 4u, 5}, ZVec3{5, 10, 2}, ZVec3{0, 1, 0},
                                              true, 0x01));
}

TEST(ZCollisionMeshesTest, SurfaceIdsComeFromTheMaterials) {
  Meshes m;
  m.prims.surfaces[3] = 17;
  m.prims.AddAccessMesh(9, {}, 0x20, 3);
  m.prims.AddAccessMesh(10, {}, 0x20, 4);
  m.prims.AddStripMesh(5, {}, {}, 0x20);
  m.prims.AddList(7, {5, 9});
  m.prims.AddList(8, {5});
  struct Case {
    std::uint32_t prim;
    std::int32_t surface;
  } const cases[] = {{0, 1}, {9, 17}, {10, 1}, {5, 1}, {7, 17}, {8, 1}, {99, 1}};
  for (const Case& c : cases) EXPECT_EQ(m.meshes.GetSurfaceId(c.prim), c.surface) << c.prim;
}

TEST(ZCollisionMeshesTest, MeshLineTestWalksTheMeshOctree) {
  Meshes m;
  // Two quads facing down at y = 10 and y = 20, one entry each.
  FakePrims::Prim& mesh = m.prims.AddStripMesh(
      5, {{0, 10, 0}, {0, 10, 10}, {10, 10, 0}, {10, 10, 10}, {0, 20, 0}, {0, 20, 10}, {10, 20, 0}, {10, 20, 10}},
      {{0, 1, 2, 3}, {4, 5, 6, 7}}, 0x20);
  mesh.desc.octree = 3;
  std::vector<std::uint8_t> table;
  AddEntry(table, 7, 4, false, 5);  // the second strip first, so table order is not distance order
  AddEntry(table, 2, 4, false, 5);
  ASSERT_TRUE(m.world.SetStripTable(table.data(), std::uint32_t(table.size())));
  m.prims.BuildOctree(3, table);
  ZBaseGeom* record = reinterpret_cast<ZBaseGeom*>(std::uintptr_t(0x4000));

  ZCollisionHit hit;
  ASSERT_TRUE(m.meshes.LineTestMesh(hit, record, 5, ZVec3{2, 0, 2}, ZVec3{0, 40, 0}, false, 0x20));
  EXPECT_FLOAT_EQ(hit.fraction, 0.25f);
  EXPECT_EQ(hit.record, record);
  EXPECT_EQ(hit.triangleIndex, 2);
  ZCollisionHit none;
  EXPECT_FALSE(m.meshes.LineTestMesh(none, record, 5, ZVec3{20, 0, 2}, ZVec3{0, 40, 0}, true, 0x20));
  EXPECT_EQ(none.record, nullptr);
}

// A world of one mesh for the collision query: gathering goes through the mesh's octree, along
// segments or over the whole box.
class OneMeshWorld final : public ZCollisionBase {
 public:
  OneMeshWorld(ZCollisionMeshes& meshes, std::uint32_t prim) : m_Meshes(meshes), m_Prim(prim) {}
  bool GatherTriangles(std::int32_t& blocks, std::uint8_t* buffer, std::int32_t size, const ZMat3& rotation,
                       const ZVec3& centre, const ZVec3& half, std::uint32_t flags, bool, bool, int) override {
    blocks = 0;
    const std::uint8_t* end = buffer + size;
    return end - m_Meshes.GatherRecord(buffer, end, blocks, kRecord, m_Prim, {rotation, centre, half}, flags) >=
           std::ptrdiff_t(gathered::kMaxBlockSize);
  }
  bool GatherTrianglesAlong(std::int32_t& blocks, std::uint8_t* buffer, std::int32_t size, const ZMat3& rotation,
                            const ZVec3& centre, const ZVec3& half, std::uint32_t flags, const ZVec3& start,
                            const ZVec3* deltas, int count, int) override {
    blocks = 0;
    const std::uint8_t* end = buffer + size;
    return end - m_Meshes.GatherRecordAlong(buffer, end, blocks, kRecord, m_Prim, {rotation, centre, half}, flags,
                                            start, deltas, count) >= std::ptrdiff_t(gathered::kMaxBlockSize);
  }
#if defined(__SSE2__)
  bool CastFanAlong(std::uint32_t& hitBits, ZCollisionHit* hits, std::int32_t size, const ZMat3& rotation,
                    const ZVec3& centre, const ZVec3& half, std::uint32_t flags, const ZVec3& start,
                    const ZVec3* deltas, int count, bool twoSided, int) override {
    hitBits = 0;
    if (size < std::int32_t(gathered::kMaxBlockSize)) return true;
    const ZCollisionBox box{rotation, centre, half};
    hitBits = ZCollisionMeshes::CastFan(hits, box, start, deltas, count, twoSided, size, *this,
                                        [&](ZCollisionMeshes::Fan& fan) {
                                          m_Meshes.CastFanAlong(fan, kRecord, m_Prim, box, flags, start, deltas, count);
                                        });
    return true;
  }
#endif
  std::int32_t GetSurfaceId(std::uint32_t prim) override { return m_Meshes.GetSurfaceId(prim); }
  static inline ZBaseGeom* const kRecord = reinterpret_cast<ZBaseGeom*>(std::uintptr_t(0x4000));

 private:
  ZCollisionMeshes& m_Meshes;
  std::uint32_t m_Prim;
};

// Gathered along a fan's segments, each block carries the segments whose octree walk found it,
// and the fan tests a block only against those: over random clutter and random fans, every
// segment's answer (hit or not, fraction, triangle, entry) is the one a ray cast of its own
// gives over the whole box's triangles, bit for bit; and the blocks' segment bits do leave
// segments out.
TEST(ZCollisionMeshesTest, FanAlongItsGatherAnswersAsEachRayOverTheWholeBox) {
  Meshes m;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  // 400 strips of 9 vertices, each within 4 units of its centre, in a box of ±60.
  std::vector<ZVec3> positions;
  std::vector<std::vector<std::uint16_t>> strips;
  for (int s = 0; s < 400; ++s) {
    const ZVec3 c{60.0f * unit(rng), 60.0f * unit(rng), 60.0f * unit(rng)};
    strips.emplace_back();
    for (int k = 0; k < 9; ++k) {
      strips.back().push_back(std::uint16_t(positions.size()));
      positions.push_back(ZVec3{c.x + 4.0f * unit(rng), c.y + 4.0f * unit(rng), c.z + 4.0f * unit(rng)});
    }
  }
  FakePrims::Prim& mesh = m.prims.AddStripMesh(5, positions, strips, 0x20);
  mesh.desc.octree = 3;
  std::vector<std::uint8_t> table;
  for (std::uint32_t s = 0; s < strips.size(); ++s) AddEntry(table, 1 + 10 * s + 1, 9, false, 5);
  ASSERT_TRUE(m.world.SetStripTable(table.data(), std::uint32_t(table.size())));
  m.prims.BuildOctree(3, table);
  OneMeshWorld world(m.meshes, 5);

  std::vector<std::uint8_t> buffer(1 << 20);
  ZCollisionQuery query(world);
  int hits = 0, restricted = 0;
  for (int fan = 0; fan < 200; ++fan) {
    SCOPED_TRACE(fan);
    const ZVec3 start{40.0f * unit(rng), 40.0f * unit(rng), 40.0f * unit(rng)};
    const int count = 1 + fan % ZCollisionQuery::kMaxFanSegments;
    ZVec3 deltas[ZCollisionQuery::kMaxFanSegments];
    ZVec3 lo = start, hi = start;
    for (int i = 0; i < count; ++i) {
      deltas[i] = ZVec3{50.0f * unit(rng), 50.0f * unit(rng), 50.0f * unit(rng)};
      ZVec3 end;
      ZVec3::Add(end, start, deltas[i]);
      ZVec3::Min(lo, end);
      ZVec3::Max(hi, end);
    }
    ZVec3 centre, half;
    ZVec3::Add(centre, lo, hi);
    ZVec3::Scale(centre, 0.5f);
    ZVec3::Sub(half, hi, lo);
    ZVec3::Scale(half, 0.5f);
    const bool twoSided = fan % 3 == 0;

    query.Begin(buffer.data(), std::int32_t(buffer.size()));
    query.SetBox(MeshIdentity(), centre, half);
    ASSERT_TRUE(query.CollectAlong(0x20, start, deltas, count));
    const std::uint32_t every = (1u << count) - 1u;
    const std::uint8_t* at = query.GetBuffer();
    for (std::int32_t b = 0; b < query.GetBlockCount(); ++b) {
      const ZGatheredBlock block(at);
      EXPECT_NE(block.Segments(), 0u);
      EXPECT_EQ(block.Segments() & ~every, 0u);
      restricted += block.Segments() != every;
      at = block.Next();
    }
    ZCollisionHit fanHits[ZCollisionQuery::kMaxFanSegments];
    const std::uint32_t fanBits = query.RayCastFan(fanHits, start, deltas, count, twoSided);
    // Other segments than those gathered for (the same in reverse order) are each tried on
    // every block.
    ZVec3 reversed[ZCollisionQuery::kMaxFanSegments];
    std::reverse_copy(deltas, deltas + count, reversed);
    ZCollisionHit reversedHits[ZCollisionQuery::kMaxFanSegments];
    const std::uint32_t reversedBits = query.RayCastFan(reversedHits, start, reversed, count, twoSided);
    query.End();

    query.Begin(buffer.data(), std::int32_t(buffer.size()));
    query.SetBox(MeshIdentity(), centre, half);
    ASSERT_TRUE(query.Collect(0x20));
    for (int i = 0; i < count; ++i) {
      ZCollisionHit alone;
      const bool hit = query.RayCast(alone, start, deltas[i], twoSided);
      ASSERT_EQ(hit, (fanBits >> i) & 1u) << "segment " << i;
      ASSERT_EQ(hit, (reversedBits >> (count - 1 - i)) & 1u) << "segment " << i << " reversed";
      if (!hit) continue;
      EXPECT_EQ(reversedHits[count - 1 - i].fraction, alone.fraction) << "segment " << i << " reversed";
      ++hits;
      EXPECT_EQ(fanHits[i].fraction, alone.fraction) << "segment " << i;
      EXPECT_EQ(fanHits[i].entryWord0, alone.entryWord0) << "segment " << i;
      EXPECT_EQ(fanHits[i].record, OneMeshWorld::kRecord);
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(std::memcmp(&fanHits[i].corners[c], &alone.corners[c], sizeof(ZVec3)), 0) << "segment " << i;
    }
    query.End();
  }
  EXPECT_GT(hits, 100);
  EXPECT_GT(restricted, 200) << "the segment bits should leave segments out of many blocks";
}


// The camera's cast along a fan tests the entries where the mesh holds them instead of
// gathering them; it must answer as the fan over the gathered blocks, bit for bit: over random
// clutter cut into runs of every kind (whole strips, flipped runs that start one index early,
// a flipped run at the list's start, runs partly outside the box and trimmed, access-mesh
// triangles, a prim of other collision flags), one- and two-sided, with a buffer of room for
// every block, for a few and for none.
TEST(ZCollisionMeshesTest, CastAlongAnswersAsTheFanOverTheGatheredBlocks) {
  Meshes m;
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  // 300 strips of 12 vertices within 5 units of their centres, in a box of ±50.
  std::vector<ZVec3> positions;
  std::vector<std::vector<std::uint16_t>> strips;
  for (int s = 0; s < 300; ++s) {
    const ZVec3 c{50.0f * unit(rng), 50.0f * unit(rng), 50.0f * unit(rng)};
    strips.emplace_back();
    for (int k = 0; k < 12; ++k) {
      strips.back().push_back(std::uint16_t(positions.size()));
      positions.push_back(ZVec3{c.x + 5.0f * unit(rng), c.y + 5.0f * unit(rng), c.z + 5.0f * unit(rng)});
    }
  }
  FakePrims::Prim& mesh = m.prims.AddStripMesh(5, positions, strips, 0x20);
  mesh.desc.octree = 3;
  m.prims.AddStripMesh(6, positions, strips, 0x40);  // the same triangles, never collected
  std::vector<ZVec3> corners;
  for (int t = 0; t < 3 * 40; ++t) corners.push_back(ZVec3{50.0f * unit(rng), 50.0f * unit(rng), 50.0f * unit(rng)});
  m.prims.AddAccessMesh(9, corners, 0x20, 4);
  m.prims.surfaces[4] = 17;
  std::vector<std::uint8_t> table;
  for (std::uint32_t s = 0; s < strips.size(); ++s) {
    const std::uint32_t at = 1 + 13 * s + 1;  // the strip's first vertex in the list
    if (s % 3 == 0) {
      AddEntry(table, at, 12, false, s % 30 == 0 ? 6 : 5);
    } else {
      // Runs of 8 and 6 vertices overlapping by two; the second starts at an odd vertex.
      AddEntry(table, at, 8, false, 5);
      AddEntry(table, at + 6 + s % 3 - 1, 6 - (s % 3 - 1), s % 3 == 2, 5);
    }
  }
  AddEntry(table, 0, 3, true, 5);  // a flipped run at the list's start
  for (const std::uint32_t first : {0u, 32u}) {
    const std::size_t at = table.size();
    table.resize(at + 8);
    const std::uint32_t prim = 9;
    std::memcpy(&table[at], &first, 4);
    std::memcpy(&table[at + 4], &prim, 4);
  }
  ASSERT_TRUE(m.world.SetStripTable(table.data(), std::uint32_t(table.size())));
  m.prims.BuildOctree(3, table);
  OneMeshWorld world(m.meshes, 5);

  std::vector<std::uint8_t> buffer(1 << 20);
  ZCollisionQuery query(world);
  int hits = 0, shortHits = 0;
  for (int fan = 0; fan < 240; ++fan) {
    SCOPED_TRACE(fan);
    const ZVec3 start{30.0f * unit(rng), 30.0f * unit(rng), 30.0f * unit(rng)};
    const int count = 1 + fan % ZCollisionQuery::kMaxFanSegments;
    ZVec3 deltas[ZCollisionQuery::kMaxFanSegments];
    ZVec3 lo = start, hi = start;
    for (int i = 0; i < count; ++i) {
      deltas[i] = ZVec3{60.0f * unit(rng), 60.0f * unit(rng), 60.0f * unit(rng)};
      ZVec3 end;
      ZVec3::Add(end, start, deltas[i]);
      ZVec3::Min(lo, end);
      ZVec3::Max(hi, end);
    }
    ZVec3 centre, half;
    ZVec3::Add(centre, lo, hi);
    ZVec3::Scale(centre, 0.5f);
    ZVec3::Sub(half, hi, lo);
    ZVec3::Scale(half, 0.5f);
    // Every fourth fan turns the box, so that vertices are taken into a frame of other axes;
    // every fourth shrinks it, so that runs reaching out of it are trimmed where the segments
    // still cross them.
    ZMat3 rotation = MeshIdentity();
    if (fan % 4 == 1) {
      const ZVec3 axis{0.48f, 0.6f, 0.64f};
      ZMat3::SetAxisAngle(rotation, 0.7f, axis);
      ZVec3::Scale(half, 1.8f);
    } else if (fan % 4 == 2) {
      ZVec3::Scale(half, 0.6f);
    }
    const bool twoSided = fan % 3 == 0;
    // Room for every block, for about three, and for none.
    const std::int32_t size = fan % 5 == 3 ? std::int32_t(3 * gathered::kMaxBlockSize)
                              : fan % 20 == 4 ? std::int32_t(gathered::kMaxBlockSize - 1)
                                              : std::int32_t(buffer.size());

    ZCollisionHit gatheredHits[ZCollisionQuery::kMaxFanSegments], castHits[ZCollisionQuery::kMaxFanSegments];
    query.Begin(buffer.data(), size);
    query.SetBox(rotation, centre, half);
    query.CollectAlong(0x20, start, deltas, count);
    const std::int32_t blocks = query.GetBlockCount();
    const std::uint32_t gatheredBits = query.RayCastFan(gatheredHits, start, deltas, count, twoSided);
    query.End();
    query.Begin(buffer.data(), size);
    query.SetBox(rotation, centre, half);
    const std::uint32_t castBits = query.CastFanAlong(castHits, 0x20, start, deltas, count, twoSided);
    EXPECT_EQ(query.GetBlockCount(), 0) << "nothing is written to the buffer";
    query.End();

    ASSERT_EQ(castBits, gatheredBits) << blocks << " blocks";
    for (int i = 0; i < count; ++i) {
      if (!(castBits & (1u << i))) continue;
      ++(size == std::int32_t(buffer.size()) ? hits : shortHits);
      const ZCollisionHit& a = castHits[i];
      const ZCollisionHit& b = gatheredHits[i];
      EXPECT_EQ(std::memcmp(&a.fraction, &b.fraction, sizeof a.fraction), 0) << "segment " << i;
      EXPECT_EQ(std::memcmp(&a.point, &b.point, sizeof a.point), 0) << "segment " << i;
      EXPECT_EQ(std::memcmp(a.corners, b.corners, sizeof a.corners), 0) << "segment " << i;
      EXPECT_EQ(a.entryWord0, b.entryWord0) << "segment " << i;
      EXPECT_EQ(a.prim, b.prim) << "segment " << i;
      EXPECT_EQ(a.record, b.record) << "segment " << i;
      EXPECT_EQ(a.surface, b.surface) << "segment " << i;
      EXPECT_EQ(a.triangleIndex, b.triangleIndex) << "segment " << i;
    }
  }
  EXPECT_GT(hits, 300);
  EXPECT_GT(shortHits, 20);

  // A box that leaves out the ends of a zigzag strip (x from 0 to 160, the box from 40 to 80):
  // segments straight down through the triangles wholly beside it find nothing, as the trimmed
  // block has none there, and those through triangles that reach the box find them.
  Meshes z;
  FakePrims::Prim& zigzag = z.prims.AddStripMesh(5, Zigzag(17), {Indices(17)}, 0x20);
  zigzag.desc.octree = 3;
  std::vector<std::uint8_t> zigzagTable;
  AddEntry(zigzagTable, 2, 17, false, 5);
  ASSERT_TRUE(z.world.SetStripTable(zigzagTable.data(), std::uint32_t(zigzagTable.size())));
  z.prims.BuildOctree(3, zigzagTable);
  OneMeshWorld zigzagWorld(z.meshes, 5);
  ZCollisionQuery zigzagQuery(zigzagWorld);
  const struct {
    float x;
    bool hit;
  } kDown[] = {{12, false}, {33, true}, {57, true}, {95, true}, {143, false}};
  for (const auto& c : kDown) {
    SCOPED_TRACE(c.x);
    const ZVec3 start{c.x, 10, 4}, delta{0, -20, 0};
    ZCollisionHit gatheredHit, castHit;
    zigzagQuery.Begin(buffer.data(), std::int32_t(buffer.size()));
    zigzagQuery.SetBox(MeshIdentity(), ZVec3{60, 0, 5}, ZVec3{20, 10, 10});
    zigzagQuery.CollectAlong(0x20, start, &delta, 1);
    EXPECT_EQ(zigzagQuery.RayCastFan(&gatheredHit, start, &delta, 1, true), c.hit ? 1u : 0u);
    zigzagQuery.End();
    zigzagQuery.Begin(buffer.data(), std::int32_t(buffer.size()));
    zigzagQuery.SetBox(MeshIdentity(), ZVec3{60, 0, 5}, ZVec3{20, 10, 10});
    ASSERT_EQ(zigzagQuery.CastFanAlong(&castHit, 0x20, start, &delta, 1, true), c.hit ? 1u : 0u);
    zigzagQuery.End();
    if (c.hit) {
      EXPECT_EQ(castHit.fraction, gatheredHit.fraction);
    }
  }
}

// A segment that already has a hit leaves out runs it cannot reach before that hit, but a
// flipped run's block begins with the triangle before its run, which its own vertices do not
// bound: there the segment (from (-10, 0, -10) along (30, 0, 30)) has its hit at t = 0.35 from
// the entry before, the flipped run's vertices lie beyond t = 0.36, and the triangle in front of
// them crosses it at t = 1/3. The cast finds that triangle, as the gathered blocks do.
TEST(ZCollisionMeshesTest, CastAlongTestsTheTriangleInFrontOfAFlippedRun) {
  Meshes m;
  const std::vector<ZVec3> positions = {
      {2.5f, 0, -1.5f}, {-1.5f, 2, 2.5f}, {-1.5f, -2, 2.5f},       // across the segment at t = 0.35
      {50, 50, 50},     {51, 50, 50},     {-2, 0, 0},              // the strip's lead-in
      {1, -1, 0},       {1, 1, 0},        {12, -1, 12}, {12, 1, 12}};  // the flipped run
  FakePrims::Prim& mesh = m.prims.AddStripMesh(5, positions, {{0, 1, 2}, {3, 4, 5, 6, 7, 8, 9}}, 0x20);
  mesh.desc.octree = 3;
  std::vector<std::uint8_t> table;
  AddEntry(table, 2, 3, false, 5);  // the first strip
  AddEntry(table, 9, 4, true, 5);   // the second strip's vertices 3 to 6, after (-2, 0, 0)
  ASSERT_TRUE(m.world.SetStripTable(table.data(), std::uint32_t(table.size())));
  m.prims.BuildOctree(3, table);
  OneMeshWorld world(m.meshes, 5);

  const ZVec3 start{-10, 0, -10}, delta{30, 0, 30};
  std::vector<std::uint8_t> buffer(1 << 16);
  ZCollisionQuery query(world);
  ZCollisionHit gatheredHit, castHit;
  query.Begin(buffer.data(), std::int32_t(buffer.size()));
  query.SetBox(MeshIdentity(), ZVec3{5, 0, 5}, ZVec3{16, 4, 16});
  query.CollectAlong(0x20, start, &delta, 1);
  ASSERT_EQ(query.RayCastFan(&gatheredHit, start, &delta, 1, true), 1u);
  query.End();
  query.Begin(buffer.data(), std::int32_t(buffer.size()));
  query.SetBox(MeshIdentity(), ZVec3{5, 0, 5}, ZVec3{16, 4, 16});
  ASSERT_EQ(query.CastFanAlong(&castHit, 0x20, start, &delta, 1, true), 1u);
  query.End();
  EXPECT_NEAR(gatheredHit.fraction, 1.0f / 3.0f, 1e-5f);
  EXPECT_EQ(castHit.fraction, gatheredHit.fraction);
  EXPECT_EQ(castHit.entryWord0, gatheredHit.entryWord0);
}

// A mesh is cast nearest first: a big run sits high in its octree and is met before a small
// one below it (small runs wide of the segment fill the tree, so that it splits). The big
// run's hit must neither hide a nearer one in the small run nor, at the same fraction, take
// the place of the small run's, which comes first in the strip table: the segment (from
// (0, 0, -10) along (0, 0, 20)) crosses a triangle of each run, and the cast answers as the
// fan over the gathered blocks does, with the small run's triangle.
TEST(ZCollisionMeshesTest, CastAlongKeepsTheGatheredAnswerWhereItMeetsAFarRunFirst) {
  const auto triangleAt = [](float z) {
    return std::vector<ZVec3>{{-1, -1, z}, {2, -1, z}, {-1, 2, z}};
  };
  const struct Case {
    const char* name;
    float smallZ, bigZ;  // planes of the small run's triangle and the big run's first one
    float fraction;
  } kCases[] = {
      {"nearer in the small run", -4.0f, 6.0f, 0.3f},
      {"the same triangle in both", 0.0f, 0.0f, 0.5f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Meshes m;
    std::vector<ZVec3> positions = triangleAt(c.smallZ);
    for (const ZVec3& v : triangleAt(c.bigZ)) positions.push_back(v);
    positions.push_back({60, 60, 40});  // the big run's far vertices, wide of the segment
    positions.push_back({-60, 60, -40});
    std::vector<std::vector<std::uint16_t>> strips = {{0, 1, 2}, {3, 4, 5, 6, 7}};
    for (int k = 0; k < 24; ++k) {
      strips.push_back({});
      for (const ZVec3& v : triangleAt(-40.0f + 3.0f * float(k))) {
        strips.back().push_back(std::uint16_t(positions.size()));
        positions.push_back({v.x - 40.0f, v.y - 40.0f, v.z});
      }
    }
    FakePrims::Prim& mesh = m.prims.AddStripMesh(5, positions, strips, 0x20);
    mesh.desc.octree = 3;
    std::vector<std::uint8_t> table;
    AddEntry(table, 2, 3, false, 5);  // the small run first
    AddEntry(table, 6, 5, false, 5);
    for (std::uint32_t k = 0; k < 24; ++k) AddEntry(table, 12 + 4 * k, 3, false, 5);
    ASSERT_TRUE(m.world.SetStripTable(table.data(), std::uint32_t(table.size())));
    m.prims.BuildOctree(3, table);
    OneMeshWorld world(m.meshes, 5);

    const ZVec3 start{0, 0, -10}, delta{0, 0, 20};
    std::vector<std::uint8_t> buffer(1 << 16);
    ZCollisionQuery query(world);
    ZCollisionHit gatheredHit, castHit;
    query.Begin(buffer.data(), std::int32_t(buffer.size()));
    query.SetBox(MeshIdentity(), ZVec3{0, 0, 0}, ZVec3{10, 10, 12});
    query.CollectAlong(0x20, start, &delta, 1);
    ASSERT_EQ(query.RayCastFan(&gatheredHit, start, &delta, 1, true), 1u);
    query.End();
    query.Begin(buffer.data(), std::int32_t(buffer.size()));
    query.SetBox(MeshIdentity(), ZVec3{0, 0, 0}, ZVec3{10, 10, 12});
    ASSERT_EQ(query.CastFanAlong(&castHit, 0x20, start, &delta, 1, true), 1u);
    query.End();
    EXPECT_NEAR(gatheredHit.fraction, c.fraction, 1e-6f);
    EXPECT_EQ(gatheredHit.entryWord0, Entry(2, 3, false, 5).word0);
    EXPECT_EQ(castHit.fraction, gatheredHit.fraction);
    EXPECT_EQ(castHit.entryWord0, gatheredHit.entryWord0);
  }
}

// A mesh walk leaves out the triangles of a run whose bounds the segment misses, but the
// one-triangle test takes hits a little outside a triangle's edges: segments straight down just
// past the strip's outer edges, inside and beyond that tolerance, and one through the middle,
// answer on the walk as on the entry tested alone.
TEST(ZCollisionMeshesTest, MeshWalksKeepHitsOnTheEdgeTolerance) {
  Meshes m;
  FakePrims::Prim& mesh = m.prims.AddStripMesh(5, Zigzag(17), {Indices(17)}, 0x20);
  mesh.desc.octree = 3;
  std::vector<std::uint8_t> table;
  AddEntry(table, 2, 17, false, 5);
  ASSERT_TRUE(m.world.SetStripTable(table.data(), std::uint32_t(table.size())));
  m.prims.BuildOctree(3, table);
  struct Case {
    float x, z;
    bool hit;
  } cases[] = {
      {20.0f, 10.0004f, true},    // past the edge from vertex 1 to 3, within the tolerance
      {100.0f, 10.0004f, true},   // the same in the second batch of four triangles
      {140.0f, 10.0004f, true},   // and in the last
      {20.0f, 10.01f, false},     // beyond the tolerance
      {165.0f, 5.0f, false},      // past the strip's end
      {55.0f, 5.0f, true},        // inside
  };
  for (const Case& c : cases) {
    const ZVec3 start{c.x, 5.0f, c.z}, delta{0.0f, -10.0f, 0.0f};
    for (int pass = 0; pass < 2; ++pass) {  // the run read at the first walk, then kept
      ZCollisionHit walk, alone;
      const bool got = m.meshes.LineTestMesh(walk, nullptr, 5, start, delta, true, 0x20);
      ASSERT_EQ(m.meshes.LineTestStripEntry(alone, Entry(2, 17, false, 5), start, delta, true, 0x20), c.hit)
          << "x " << c.x << " z " << c.z;
      ASSERT_EQ(got, c.hit) << "x " << c.x << " z " << c.z << " pass " << pass;
      if (!got) continue;
      EXPECT_EQ(walk.fraction, alone.fraction) << "x " << c.x;
      EXPECT_EQ(walk.triangleIndex, alone.triangleIndex) << "x " << c.x;
    }
  }
}

// Walks of one mesh one after another, each segment differing from the one before in one
// thing only (its start, a sign of zero in its delta, its sidedness), answer as the entry tested
// alone with the segment as it is; and a walk given a nearest hit so far takes a triangle a
// little nearer than it (at the edge tolerance too: the runs' batches are left out by the hit so
// far) and leaves one at it.
TEST(ZCollisionMeshesTest, MeshWalksTakeEachSegmentAndTheHitSoFarAsGiven) {
  Meshes m;
  FakePrims::Prim& mesh = m.prims.AddStripMesh(5, Zigzag(17), {Indices(17)}, 0x20);
  mesh.desc.octree = 3;
  std::vector<std::uint8_t> table;
  AddEntry(table, 2, 17, false, 5);
  ASSERT_TRUE(m.world.SetStripTable(table.data(), std::uint32_t(table.size())));
  m.prims.BuildOctree(3, table);
  const ZStripEntry entry = Entry(2, 17, false, 5);
  struct Case {
    const char* what;
    ZVec3 start, delta;
    bool twoSided, hit;
  } cases[] = {
      {"down through a triangle", {55, 5, 5}, {0, -10, 0}, true, true},
      {"the same through its back, one-sided", {55, 5, 5}, {0, -10, 0}, false, false},
      {"up through its front, one-sided", {55, -5, 5}, {0, 10, 0}, false, true},
      {"the same from another start", {75, -5, 3}, {0, 10, 0}, false, true},
      {"and from one beside the strip", {75, -5, 12}, {0, 10, 0}, false, false},
      {"a delta of -0 across", {55, 5, 5}, {-0.0f, -10, 0}, true, true},
      {"past an edge within the tolerance", {100, 5, 10.0004f}, {0, -10, 0}, true, true},
      {"slanting across three triangles", {12, 4, -1}, {30, -8, 12}, true, true},
  };
  for (const Case& c : cases) {
    ZCollisionHit walk, alone;
    const bool got = m.meshes.LineTestMesh(walk, nullptr, 5, c.start, c.delta, c.twoSided, 0x20);
    ASSERT_EQ(m.meshes.LineTestStripEntry(alone, entry, c.start, c.delta, c.twoSided, 0x20), c.hit) << c.what;
    ASSERT_EQ(got, c.hit) << c.what;
    if (!got) continue;
    EXPECT_EQ(std::memcmp(&walk.fraction, &alone.fraction, 4), 0) << c.what;
    EXPECT_EQ(walk.triangleIndex, alone.triangleIndex) << c.what;
    EXPECT_EQ(std::memcmp(walk.corners, alone.corners, sizeof walk.corners), 0) << c.what;

    ZCollisionHit nearer, same;
    nearer.fraction = alone.fraction + 1e-5f;
    same.fraction = alone.fraction;
    ASSERT_TRUE(m.meshes.LineTestMesh(nearer, nullptr, 5, c.start, c.delta, c.twoSided, 0x20)) << c.what;
    EXPECT_EQ(std::memcmp(&nearer.fraction, &alone.fraction, 4), 0) << c.what;
    EXPECT_EQ(nearer.triangleIndex, alone.triangleIndex) << c.what;
    EXPECT_FALSE(m.meshes.LineTestMesh(same, nullptr, 5, c.start, c.delta, c.twoSided, 0x20)) << c.what;
    EXPECT_EQ(same.fraction, alone.fraction) << c.what;
  }
}

// A mesh walk tests each strip entry on the positions it read at the entry's first test: the
// answers stay those of the prim's own arrays, entry by entry (LineTestStripEntry over the table),
// on the walk that reads them and on later walks, after the prims are replaced by others, after
// the strip table is replaced by one of the same size whose entries differ, and for a run that
// leaves its prim's index list (which tests nothing).
TEST(ZCollisionMeshesTest, MeshWalksAnswerFromThePrimsAsTheyAre) {
  // A bumpy lattice of 12 × 3 quads, one strip a row of quads (26 vertices), each strip cut
  // into entries of at most 17 vertices that overlap by two; integer heights, so that segments
  // straight down through lattice points and edges meet several triangles at one fraction.
  constexpr int kQuads = 12, kRows = 3, kStrip = 2 * (kQuads + 1);
  const auto lattice = [&](int seed, float lift) {
    std::mt19937 rng{std::uint32_t(seed)};
    std::vector<ZVec3> v;
    for (int r = 0; r <= kRows; ++r)
      for (int c = 0; c <= kQuads; ++c)
        v.push_back({10.0f * float(c), std::round(6.0f * float(rng() % 1000) / 1000.0f) - 3.0f + lift, 10.0f * float(r)});
    return v;
  };
  std::vector<std::vector<std::uint16_t>> strips;
  for (int r = 0; r < kRows; ++r) {
    strips.emplace_back();
    for (int c = 0; c <= kQuads; ++c)
      strips.back().insert(strips.back().end(), {std::uint16_t(r * (kQuads + 1) + c), std::uint16_t((r + 1) * (kQuads + 1) + c)});
  }
  std::vector<std::uint8_t> table, swapped;
  for (int r = 0; r < kRows; ++r) {
    const std::uint32_t first = 2 + std::uint32_t(r) * (kStrip + 1);
    AddEntry(table, first, 17, false, 5);
    AddEntry(table, first + 15, kStrip - 15, true, 5);
  }
  // The same entries, each strip's two in the other order: same size, other words per slot.
  for (std::size_t at = 0; at < table.size(); at += 16) {
    swapped.insert(swapped.end(), table.begin() + std::ptrdiff_t(at) + 8, table.begin() + std::ptrdiff_t(at) + 16);
    swapped.insert(swapped.end(), table.begin() + std::ptrdiff_t(at), table.begin() + std::ptrdiff_t(at) + 8);
  }
  // A run that reads past the end of its prim's index list, where the octree was built over a
  // short run that stays inside it.
  std::vector<std::uint8_t> broken = table, brokenTree = table;
  AddEntry(broken, 2 + 2 * (kStrip + 1) + 10, 17, false, 5);
  AddEntry(brokenTree, 2 + 2 * (kStrip + 1) + 10, 3, false, 5);

  ZCollisionWintel world;
  ZCollisionMeshes meshes(world);
  FakePrims prims, moved;
  for (FakePrims* p : {&prims, &moved}) p->AddStripMesh(5, lattice(p == &prims ? 3 : 4, p == &prims ? 0.0f : 2.0f), strips, 0x20).desc.octree = 3;
  const auto attach = [&](FakePrims& p, const std::vector<std::uint8_t>& t, const std::vector<std::uint8_t>& tree) {
    ASSERT_TRUE(world.SetStripTable(t.data(), std::uint32_t(t.size())));
    p.BuildOctree(3, tree);
    if (meshes.GetPrims() != &p) meshes.SetPrims(&p);
  };

  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  struct Segment {
    ZVec3 start, delta;
    bool twoSided;
  };
  std::vector<Segment> segments;
  for (int q = 0; q < 400; ++q) {
    if (q % 3 == 0) {
      segments.push_back({{5.0f * std::round(24.0f * unit(rng)), 12.0f, 5.0f * std::round(6.0f * unit(rng))},
                          {0.0f, -24.0f, 0.0f}, (q & 1) != 0});
    } else {
      segments.push_back({{120.0f * unit(rng), 16.0f * unit(rng) - 8.0f, 30.0f * unit(rng)},
                          {60.0f * unit(rng) - 30.0f, 30.0f * unit(rng) - 15.0f, 20.0f * unit(rng) - 10.0f},
                          (q & 1) != 0});
    }
  }
  // Each segment through the mesh walk against the entries of `t` tested one by one in table
  // order: the same hit and fraction, and, where one entry alone holds the nearest triangle
  // (elsewhere walk order decides a tie), the same triangle.
  const auto check = [&](const std::vector<std::uint8_t>& t, const char* what) {
    int hits = 0;
    for (std::size_t q = 0; q < segments.size(); ++q) {
      const Segment& s = segments[q];
      ZCollisionHit walk, loop;
      const bool got = meshes.LineTestMesh(walk, nullptr, 5, s.start, s.delta, s.twoSided, 0x20);
      bool want = false;
      std::vector<float> nearest;  // per entry
      for (std::size_t at = 0; at + 8 <= t.size(); at += 8) {
        ZStripEntry e;
        std::memcpy(&e.word0, &t[at], 4);
        std::memcpy(&e.word1, &t[at + 4], 4);
        ZCollisionHit alone;
        nearest.push_back(meshes.LineTestStripEntry(alone, e, s.start, s.delta, s.twoSided, 0x20) ? alone.fraction : 2.0f);
        want |= meshes.LineTestStripEntry(loop, e, s.start, s.delta, s.twoSided, 0x20);
      }
      const long holders = std::count(nearest.begin(), nearest.end(), loop.fraction);
      ASSERT_EQ(got, want) << what << " segment " << q;
      if (!got) continue;
      ++hits;
      EXPECT_EQ(std::memcmp(&walk.fraction, &loop.fraction, 4), 0) << what << " segment " << q;
      if (holders > 1) continue;
      EXPECT_EQ(walk.triangleIndex, loop.triangleIndex) << what << " segment " << q;
      EXPECT_EQ(walk.entryWord0, loop.entryWord0) << what << " segment " << q;
      EXPECT_EQ(std::memcmp(walk.corners, loop.corners, sizeof walk.corners), 0) << what << " segment " << q;
    }
    EXPECT_GT(hits, 100) << what;  // the segments meet the mesh often enough to compare something
  };
  attach(prims, table, table);
  check(table, "first walks");
  check(table, "later walks");
  attach(moved, table, table);
  check(table, "other prims");
  attach(moved, swapped, swapped);
  check(swapped, "other table");
  attach(moved, broken, brokenTree);
  check(table, "broken run");
}

}  // namespace
}  // namespace vq
