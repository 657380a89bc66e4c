#include "engine/collision/ZCollisionMeshes.h"

#include "engine/collision/ZCollisionWintel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZGatheredTriangles.h"
#include "engine/geomsbase/spatial/ZOctreeCompiled.h"
#include "engine/system/modules/ZPrimControlBase.h"
#include "engine/zstdlib/math/ZGeomQuery.h"
#include "engine/zstdlib/math/ZSegmentTriangleLanes.h"

namespace vq {

using namespace collisionprim;

namespace {

// A chain walk ends after this many prims: a longer chain is a loop in the data.
constexpr int kMaxChainLength = 4096;
constexpr std::uint32_t kMaxRunVertices = ZCollisionMeshes::kMaxRunVertices;
static_assert(kMaxRunVertices == ZCollisionWintel::kMaxRunVertices);

std::uint16_t Word(const ZCollisionPrim& prim, std::uint32_t position) {
  std::uint16_t w;
  std::memcpy(&w, prim.stripList + 2u * position, 2);
  return w;
}

ZVec3 Position(const ZCollisionPrim& prim, std::uint32_t index) {
  float f[3];
  std::memcpy(f, prim.vertices + std::uint64_t(index) * kVertexSize, 12);
  return {f[0], f[1], f[2]};
}

// The run's vertex positions as a strip entry names them, in index-list order, checked against
// the prim's arrays; false when the run leaves them.
bool ReadRun(const ZCollisionPrim& prim, std::uint32_t first, std::uint32_t count, ZVec3* out) {
  if (!prim.stripList || !prim.vertices || std::uint64_t(first) + count > prim.stripWords) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t index = Word(prim, first + i);
    if (index >= prim.vertexCount) return false;
    out[i] = Position(prim, index);
  }
  return true;
}

std::uint32_t Outcode(const ZVec3& v, const ZVec3& half) {
  return (v.x > half.x ? 1u : 0u) | (v.x < -half.x ? 2u : 0u) | (v.y > half.y ? 4u : 0u) |
         (v.y < -half.y ? 8u : 0u) | (v.z > half.z ? 16u : 0u) | (v.z < -half.z ? 32u : 0u);
}

void ToBox(ZVec3& out, const ZVec3& v, const ZCollisionBox& box) {
  ZVec3::Sub(out, v, box.centre);
  ZMat3::InvRotateVec(out, out, box.rotation);
}

// The header words after the record, which the caller stored when it began the block.
void FinishHeader(std::uint8_t* block, std::uint32_t count, const ZStripEntry& entry) {
  gathered::WriteU32(block + gathered::kCount, count);
  gathered::WriteU32(block + gathered::kIndexBase, 0);
  gathered::WriteU32(block + gathered::kEntryWord0, entry.word0);
  gathered::WriteU32(block + gathered::kEntryPrim, entry.word1);
  std::memset(block + gathered::kRecord + 8, 0, gathered::kHeaderSize - gathered::kRecord - 8);
}

// Bits for the first `left` of four lanes.
unsigned LaneMask(int left) { return left >= 4 ? 15u : (1u << left) - 1u; }

// The triangles a batch test found, taken in lane order as a one-triangle loop takes them: a
// hit nearer than the hit's fraction and not past the segment's end lowers the fraction;
// corners(k, a, b, c) gives lane k's corners. The last lane taken, or -1.
template <class Corners>
[[gnu::always_inline]] inline int TakeLanes(ZCollisionHit& hit, unsigned hits, const float t[4],
                                            Corners&& corners) {
  int taken = -1;
  for (; hits; hits &= hits - 1) {
    const int k = std::countr_zero(hits);
    if (t[k] < 0.0f || t[k] >= hit.fraction || t[k] > 1.0f) continue;
    hit.fraction = t[k];
    corners(k, hit.corners[0], hit.corners[1], hit.corners[2]);
    taken = k;
  }
  return taken;
}

// Rows of a run's vertex positions with room for the last four-triangle batch: vertices 0 to
// kMaxRunVertices - 1, the batch starting at triangle kMaxRunVertices - 5 reading one further.
constexpr std::uint32_t kRunRowLength = kMaxRunVertices + 1;

// The positions of a run of a type-0 prim (at most kMaxRunVertices vertices from index-list
// position `first`) as rows of x, y and z; lanes past the run are left as they are. False
// when the run leaves the prim's arrays.
bool ReadRunRows(const ZCollisionPrim& prim, std::uint32_t first, std::uint32_t count, float* const rows[3]) {
  if (count > kMaxRunVertices || !prim.stripList || !prim.vertices || std::uint64_t(first) + count > prim.stripWords)
    return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t index = Word(prim, first + i);
    if (index >= prim.vertexCount) return false;
    float f[3];
    std::memcpy(f, prim.vertices + std::uint64_t(index) * kVertexSize, 12);
    rows[0][i] = f[0], rows[1][i] = f[1], rows[2][i] = f[2];
  }
  return true;
}

// The batch of four triangles from triangle k of a run of `triangles` (rows as ReadRunRows
// leaves them) against the segment, the winding alternating from `flip`: the hit as the
// one-triangle loop over ForEachStripTriangle leaves it; the lane taken, or -1.
[[gnu::always_inline]] inline int LineTestRunBatch(ZCollisionHit& hit, const ZSegmentTriangleLanes& lanes,
                                                   const float* const rows[3], int k, int triangles,
                                                   bool flip) {
  float t[4];
  const unsigned hits = unsigned(lanes.TestStrip(rows, std::uint32_t(k), flip, t)) & LaneMask(triangles - k);
  if (!hits) return -1;
  const auto vertex = [&](int i) { return ZVec3{rows[0][i], rows[1][i], rows[2][i]}; };
  return TakeLanes(hit, hits, t, [&](int j, ZVec3& a, ZVec3& b, ZVec3& c) {
    const int i = k + j;
    const bool alternate = ((i & 1) != 0) != flip;
    a = vertex(i);
    b = vertex(alternate ? i + 2 : i + 1);
    c = vertex(alternate ? i + 1 : i + 2);
  });
}

// A run of `count` vertices (rows as ReadRunRows leaves them, kRunRowLength floats each, from
// index-list position `first`) against the segment, four triangles at a time, the winding
// alternating from `flip`: the hit as the one-triangle loop over ForEachStripTriangle leaves
// it; the index-list position of the triangle taken last, or -1.
std::int32_t LineTestRunRows(ZCollisionHit& hit, const ZSegmentTriangleLanes& lanes, const float* const rows[3],
                             std::uint32_t first, std::uint32_t count, bool flip) {
  std::int32_t taken = -1;
  if (count < 3) return taken;
  const int triangles = int(count) - 2;
  for (int k = 0; k < triangles; k += 4) {
    const int lane = LineTestRunBatch(hit, lanes, rows, k, triangles, flip);
    if (lane >= 0) taken = std::int32_t(first) + k + lane;
  }
  return taken;
}

// The bounds of a run's four-triangle batches (triangles 4b to 4b + 3, vertices 4b to 4b + 5
// of `count`), from rows as ReadRunRows leaves them; a batch past the run gets min above max.
// Each box is widened by a margin well beyond what lets the triangle test take a point outside
// its triangle (its edge tolerance, 1e-4 of the edges) or round a hit onto the other side of a
// face (float steps at the coordinates' size), so culling with them never drops a hit.
void RunBatchBounds(const float* const rows[3], std::uint32_t count, float lo[3][4], float hi[3][4]) {
  for (std::uint32_t b = 0; b < 4; ++b) {
    const std::uint32_t from = 4 * b, to = std::min(from + 6, count);
    if (from + 2 >= to) {
      for (int a = 0; a < 3; ++a) lo[a][b] = 1.0f, hi[a][b] = -1.0f;
      continue;
    }
    float extent = 0.0f, size = 0.0f;
    for (int a = 0; a < 3; ++a) {
      float l = rows[a][from], h = rows[a][from];
      for (std::uint32_t i = from + 1; i < to; ++i) l = std::min(l, rows[a][i]), h = std::max(h, rows[a][i]);
      lo[a][b] = l, hi[a][b] = h;
      extent = std::max(extent, h - l);
      size = std::max(size, std::max(std::fabs(l), std::fabs(h)));
    }
    const float margin = 1e-3f * extent + 1e-5f * size + 1e-6f;
    for (int a = 0; a < 3; ++a) lo[a][b] -= margin, hi[a][b] += margin;
  }
}

// A run read from the prim and tested (ReadRunRows, LineTestRunRows); in `taken` the
// index-list position of the triangle taken last, or -1. False, testing nothing, when the run
// leaves the prim's arrays.
bool LineTestRun(ZCollisionHit& hit, const ZSegmentTriangleLanes& lanes, const ZCollisionPrim& prim,
                 std::uint32_t first, std::uint32_t count, bool flip, std::int32_t& taken) {
  taken = -1;
  float rows[3][kRunRowLength] = {};
  float* const out[3] = {rows[0], rows[1], rows[2]};
  if (!ReadRunRows(prim, first, count, out)) return false;
  const float* const in[3] = {rows[0], rows[1], rows[2]};
  taken = LineTestRunRows(hit, lanes, in, first, count, flip);
  return true;
}

// Up to kAccessChunk triangles (corners a, b, c each) against the segment, four at a time:
// the hit as the one-triangle loop leaves it, and the index of the triangle taken last, or -1.
int LineTestCorners(ZCollisionHit& hit, const ZSegmentTriangleLanes& lanes, const ZVec3* corners, int count) {
  int taken = -1;
  for (int k = 0; k < count; k += 4) {
    const int n = std::min(count - k, 4);
    float rows[9][4] = {};
    for (int j = 0; j < n; ++j)
      for (int c = 0; c < 3; ++c) {
        const ZVec3& p = corners[3 * (k + j) + c];
        rows[3 * c][j] = p.x, rows[3 * c + 1][j] = p.y, rows[3 * c + 2][j] = p.z;
      }
    const float* const p0[3] = {rows[0], rows[1], rows[2]};
    const float* const p1[3] = {rows[3], rows[4], rows[5]};
    const float* const p2[3] = {rows[6], rows[7], rows[8]};
    float t[4];
    const unsigned hits = unsigned(lanes.Test(p0, p1, p2, t)) & LaneMask(n);
    if (!hits) continue;
    const int lane = TakeLanes(hit, hits, t, [&](int j, ZVec3& a, ZVec3& b, ZVec3& c) {
      a = corners[3 * (k + j)], b = corners[3 * (k + j) + 1], c = corners[3 * (k + j) + 2];
    });
    if (lane >= 0) taken = k + lane;
  }
  return taken;
}

// Triangles k .. k + count - 3 of a strip from index-list position `first`, the winding
// alternating from `flip`; calls f(position, a, b, c) for each until it returns false.
template <class F>
bool ForEachStripTriangle(const ZCollisionPrim& prim, std::uint32_t first, std::uint32_t count, bool flip, F&& f) {
  ZVec3 v[kMaxRunVertices];
  if (count > kMaxRunVertices || !ReadRun(prim, first, count, v)) return false;
  bool alternate = flip;
  for (std::uint32_t k = 0; k + 2 < count; ++k, alternate = !alternate) {
    const bool go = alternate ? f(first + k, v[k], v[k + 2], v[k + 1]) : f(first + k, v[k], v[k + 1], v[k + 2]);
    if (!go) return true;
  }
  return true;
}

// Calls f(position, stripFirst, stripCount) for each strip of a type-0 prim's index list.
template <class F>
void ForEachStrip(const ZCollisionPrim& prim, F&& f) {
  if (!prim.stripList || prim.stripWords == 0) return;
  const std::uint32_t strips = Word(prim, 0);
  std::uint32_t at = 1;
  for (std::uint32_t s = 0; s < strips && at < prim.stripWords; ++s) {
    const std::uint32_t count = Word(prim, at);
    if (count > prim.stripWords - at - 1) return;
    if (!f(at + 1, count)) return;
    at += 1 + count;
  }
}

// A run's line test finished: no hit for a negative triangle position; else the hit point, the
// triangle taken and the entry word naming it.
bool FinishRunHit(ZCollisionHit& hit, std::int32_t taken, const ZStripEntry& entry, const ZVec3& start,
                  const ZVec3& delta) {
  if (taken < 0) return false;
  ZVec3::AddScaled(hit.point, start, delta, hit.fraction);
  hit.triangleIndex = taken;
  hit.entryWord0 = std::uint32_t(taken) * 65536u + 3u;
  hit.prim = entry.word1;
  return true;
}

// From k on, the fan walk's sorted items of one value (item × 256 | segments): the value, and in
// `segments` the bits of every segment that found it (two items of one value, which the tree
// allows, make one). k is left past them.
std::uint32_t TakeFanItem(const std::vector<std::uint64_t>& items, std::size_t& k, std::uint32_t& segments) {
  const std::uint32_t item = std::uint32_t(items[k] >> 8);
  segments = 0;
  for (; k < items.size() && std::uint32_t(items[k] >> 8) == item; ++k) segments |= std::uint32_t(items[k] & 0xFFu);
  return item;
}

}  // namespace

const ZOctreeCompiled* ZCollisionMeshes::MeshOctreeOf(std::uint32_t prim) {
  ZCollisionPrim p;
  if (!Describe(prim, p)) return nullptr;
  if (p.type != kTypeStripMesh && p.type != kTypeStripMeshVariant && p.type != kTypeList) return nullptr;
  return p.octree ? m_pPrims->GetMeshOctree(p.octree) : nullptr;
}

std::uint8_t* ZCollisionMeshes::GatherRecord(std::uint8_t* write, const std::uint8_t* end, std::int32_t& blocks,
                                             ZBaseGeom* record, std::uint32_t prim, const ZCollisionBox& box,
                                             std::uint32_t flags) {
  const ZOctreeCompiled* octree = MeshOctreeOf(prim);
  if (!octree || !octree->IsAttached()) return write;
  ZVec3 extent, lo, hi;
  ZMat3::RotateExtents(extent, box.rotation, box.half);
  ZVec3::Sub(lo, box.centre, extent);
  ZVec3::Add(hi, box.centre, extent);
  octree->QueryBox(lo, hi, [&](std::uint32_t item) {
    if (end - write < std::ptrdiff_t(gathered::kMaxBlockSize)) return;
    ZStripEntry entry;
    if (!m_World.GetStripEntryAt(item, entry)) return;
    std::uint8_t* next = AppendStripEntryTriangles(write, end, entry, flags, box, record);
    if (next != write) {
      write = next;
      ++blocks;
    }
  });
  return write;
}

std::uint8_t* ZCollisionMeshes::GatherRecordAlong(std::uint8_t* write, const std::uint8_t* end,
                                                  std::int32_t& blocks, ZBaseGeom* record, std::uint32_t prim,
                                                  const ZCollisionBox& box, std::uint32_t flags, const ZVec3& start,
                                                  const ZVec3* deltas, int count) {
  const ZOctreeCompiled* octree = MeshOctreeOf(prim);
  if (!octree || !octree->IsAttached()) return write;
  // The segments share their start, so near it they cross the same nodes and entries: one walk
  // takes them all, and reports each entry once with the segments that found it (the entry
  // above, their bits in the low byte), which mark its block.
  static_assert(ZCollisionMeshes::kMaxAlongSegments <= std::uint32_t(ZOctreeCompiled::kMaxFanSegments));
  VQ_ASSERT(count <= int(kMaxAlongSegments));
  m_AlongItems.clear();
  octree->QuerySegmentFan(start, deltas, count, m_AlongItems);
  std::sort(m_AlongItems.begin(), m_AlongItems.end());
  // Two items of one value (the tree allows it) make one block.
  for (std::size_t k = 0; k < m_AlongItems.size();) {
    std::uint32_t segments;
    const std::uint32_t item = TakeFanItem(m_AlongItems, k, segments);
    if (end - write < std::ptrdiff_t(gathered::kMaxBlockSize)) break;
    ZStripEntry entry;
    if (!m_World.GetStripEntryAt(item, entry)) continue;
    std::uint8_t* next = AppendStripEntryTriangles(write, end, entry, flags, box, record);
    if (next != write) {
      gathered::WriteU32(write + gathered::kSegments, segments);
      write = next;
      ++blocks;
    }
  }
  return write;
}

std::uint8_t* ZCollisionMeshes::AppendStripEntryTriangles(std::uint8_t* write, const std::uint8_t* end,
                                                          const ZStripEntry& entry, std::uint32_t flags,
                                                          const ZCollisionBox& box, ZBaseGeom* record) {
  if (end - write < std::ptrdiff_t(gathered::kMaxBlockSize)) return write;
  ZCollisionPrim prim;
  if (!Describe(entry.word1, prim) || !(prim.collisionFlags & flags)) return write;
  gathered::WriteHeader(write, 0, entry.word0, entry.word1, record);
  if (prim.type == kTypeStripMesh) return CopyTrimmedStrip(write, prim, entry, box);
  if (prim.type == kTypeAccessMesh) {
    std::unique_ptr<ZPrimTriangleAccess> access = m_pPrims->CreateAccess(entry.word1);
    return access ? CopyAccessTriangles(write, entry.word0, *access, entry, box) : write;
  }
  return write;
}

std::uint8_t* ZCollisionMeshes::CopyTrimmedStrip(std::uint8_t* block, const ZCollisionPrim& prim,
                                                 const ZStripEntry& entry, const ZCollisionBox& box) {
  // A flipped run starts one index earlier, so that its first triangle is an odd one of the
  // block and keeps its winding; a run that starts the list has no earlier index and repeats
  // its first vertex instead (a degenerate first triangle).
  const std::uint32_t count = std::min(entry.VertexCount(), kMaxRunVertices);
  const std::uint32_t first = entry.FirstIndex();
  ZVec3 v[kMaxRunVertices + 1];
  std::uint32_t n = 0;
  if (!entry.Flipped()) {
    if (!ReadRun(prim, first, count, v)) return block;
    n = count;
  } else if (first > 0) {
    if (!ReadRun(prim, first - 1, count + 1, v)) return block;
    n = count + 1;
  } else {
    if (!ReadRun(prim, first, count, v + 1) || count == 0) return block;
    v[0] = v[1];
    n = count + 1;
  }
  std::uint32_t code[kMaxRunVertices + 1];
  for (std::uint32_t i = 0; i < n; ++i) {
    ToBox(v[i], v[i], box);
    code[i] = Outcode(v[i], box.half);
  }
  // The first triangle that may touch the box.
  std::uint32_t i = 2;
  while (i < n && (code[i - 2] & code[i - 1] & code[i]) != 0) ++i;
  if (i >= n) return block;
  // Leading vertices are dropped two at a time so that the winding stays; an odd start repeats
  // its first vertex.
  std::uint8_t* out = block + gathered::kHeaderSize;
  std::uint32_t written = 0;
  std::uint32_t from = 0;
  if (i > 3) {
    from = i - 2;
    if (i & 1) {
      gathered::WriteVertex(out, v[from]);
      out += gathered::kVertexSize;
      ++written;
    }
  }
  std::uint32_t trailing = 0;
  for (std::uint32_t j = from; j < n; ++j) {
    gathered::WriteVertex(out, v[j]);
    out += gathered::kVertexSize;
    ++written;
    if (j > i) trailing = (code[j - 2] & code[j - 1] & code[j]) != 0 ? trailing + 1 : 0;
  }
  written -= trailing;
  FinishHeader(block, written, entry);
  return block + gathered::kHeaderSize + written * gathered::kVertexSize;
}

#if defined(__SSE2__)
namespace {
// The segments in the query box's frame, as RayCastFan takes them.
ZSegmentFanLanes BoxFrameLanes(const ZCollisionBox& box, const ZVec3& start, const ZVec3* deltas, int count,
                               bool twoSided) {
  VQ_ASSERT(count >= 0 && count <= ZSegmentFanLanes::kMaxSegments);
  ZVec3 boxStart, boxDeltas[ZSegmentFanLanes::kMaxSegments];
  ZVec3::Sub(boxStart, start, box.centre);
  ZMat3::InvRotateVec(boxStart, boxStart, box.rotation);
  for (int i = 0; i < count; ++i) ZMat3::InvRotateVec(boxDeltas[i], deltas[i], box.rotation);
  return ZSegmentFanLanes(boxStart, boxDeltas, count, twoSided);
}
}  // namespace

ZCollisionMeshes::Fan::Fan(const ZCollisionBox& box, const ZVec3& start, const ZVec3* deltas, int count,
                           bool twoSided, std::int64_t bufferRoom)
    : lanes(BoxFrameLanes(box, start, deltas, count, twoSided)), room(bufferRoom) {}

void ZCollisionMeshes::CastFanAlong(Fan& fan, ZBaseGeom* record, std::uint32_t prim, const ZCollisionBox& box,
                                    std::uint32_t flags, const ZVec3& start, const ZVec3* deltas, int count) {
  // GatherRecordAlong's walk and its checks in its order; where it writes a block, the fan
  // tests the same triangles at the same coordinates.
  if (fan.redo) return;
  const ZOctreeCompiled* octree = MeshOctreeOf(prim);
  if (!octree || !octree->IsAttached()) return;
  VQ_ASSERT(count <= int(kMaxAlongSegments));
  ++fan.serial;
  // The segments in the mesh's frame, for the batch bounds of prepared runs. A batch none of
  // whose triangles a segment crosses nearer than its nearest hit so far is not tested against
  // it: the bounds are widened by a margin that covers the triangle test's tolerance and
  // rounding, and the nearest hit by a little more, and the fan takes only strictly nearer
  // hits, so the answers are the same. A flipped run's block begins with a triangle its
  // batches do not bound: it is tested whole. Each segment's lanes are made on first use (bit
  // i of cullMade), in place: an array of optionals costs more to set up than a small frame's
  // culling saves.
  static_assert(std::is_trivially_destructible_v<ZSegmentTriangleLanes>);
  alignas(ZSegmentTriangleLanes) unsigned char cullStore[kMaxAlongSegments][sizeof(ZSegmentTriangleLanes)];
  std::uint32_t cullMade = 0;
  const auto cullLanes = [&](int i) -> const ZSegmentTriangleLanes& {
    if (!(cullMade & (1u << i))) {
      new (cullStore[i]) ZSegmentTriangleLanes(start, deltas[i], true);
      cullMade |= 1u << i;
    }
    return *std::launder(reinterpret_cast<const ZSegmentTriangleLanes*>(cullStore[i]));
  };
  constexpr float kNearestMargin = 1e-3f;
  constexpr std::int64_t kMostRunBytes = gathered::kHeaderSize + (kMaxRunVertices + 1) * gathered::kVertexSize;
  std::uint32_t triangles[kMaxAlongSegments];
  // The entries' prim, described again only when it changes: a mesh's entries nearly all name
  // the same one, and a description does not change during the walk.
  bool describedYet = false, known = false;
  std::uint32_t handle = 0;
  ZCollisionPrim described{};
  // One entry's block, tested by the segments that found it, as gathering would write it.
  const auto castItem = [&](std::uint32_t item, std::uint32_t segments) {
    ZStripEntry entry;
    if (!m_World.GetStripEntryAt(item, entry)) return;
    if (!describedYet || entry.word1 != handle) {
      describedYet = true;
      handle = entry.word1;
      known = Describe(entry.word1, described);
    }
    if (!known || !(described.collisionFlags & flags)) return;
    const std::uint64_t rank = std::uint64_t(fan.serial) << 32 | item;
    if (described.type == kTypeStripMesh) {
      const PreparedRun* run = PreparedRunOf(item / ZCollisionWintel::kStripEntrySize, entry, described);
      if (!run) return;
      segments &= (1u << count) - 1u;
      std::uint32_t live = segments;
      const std::uint32_t* tested = nullptr;  // every triangle, for every segment
      // Only segments that have a hit are culled: before it, nearly every batch a segment's
      // walk finds lies within its reach.
      if (fan.cull && !entry.Flipped() && (segments & fan.hitBits)) {
        for (std::uint32_t s = segments; s; s &= s - 1) triangles[std::countr_zero(s)] = ~0u;
        tested = triangles;
        for (std::uint32_t s = segments & fan.hitBits; s; s &= s - 1) {
          const int i = std::countr_zero(s);
          const unsigned batches =
              unsigned(cullLanes(i).TouchBoxes(run->batchMin, run->batchMax, fan.lanes.Nearest(i) + kNearestMargin));
          if (!batches) {
            live &= ~(1u << i);
            continue;
          }
          triangles[i] = (batches & 1u ? 0xFu : 0u) | (batches & 2u ? 0xF0u : 0u) | (batches & 4u ? 0xF00u : 0u) |
                         (batches & 8u ? 0xF000u : 0u);
        }
        if (!live) {
          fan.room -= kMostRunBytes;
          fan.slack += kMostRunBytes;
          return;
        }
      }
      CastFanRun(fan, record, entry, *run, described, box, live, tested, rank);
    } else if (described.type == kTypeAccessMesh) {
      // Rare in a level: the block written as gathering writes it, and tested.
      std::uint8_t block[gathered::kMaxBlockSize];
      const std::uint8_t* end = AppendStripEntryTriangles(block, block + sizeof block, entry, flags, box, record);
      if (end == block) return;
      fan.room -= end - block;
      CastFanBlock(fan, block, segments, rank);
    }
  };

  // Where gathering cannot run out of room in this mesh whatever its walk finds, the entries
  // are tested as a nearest-first walk reaches them, and a segment's walk stops looking where
  // its nearest hit lies: the far part of the mesh is not walked once near hits are found. The
  // hits are those of gathering's order: a hit at the same fraction as the nearest so far is
  // taken when its entry comes earlier in that order (Fan::rank). The room the mesh took is
  // then known only to lie between none and the most its entries can take.
  const std::int64_t most = fan.cull ? MostGatheredBytes(*octree) : 0;
  if (fan.cull && fan.room - most >= std::int64_t(gathered::kMaxBlockSize)) {
    const std::int64_t room = fan.room, slack = fan.slack;
    float reach[kMaxAlongSegments];
    const auto reachOfHits = [&] {
      for (int i = 0; i < count; ++i)
        reach[i] = fan.hitBits & (1u << i) ? fan.lanes.Nearest(i) + kNearestMargin : 2.0f;
    };
    reachOfHits();
    const auto visit = [&](std::uint32_t item, unsigned segments) {
      castItem(item, segments);
      reachOfHits();
    };
    fan.outOfOrder = true;
    octree->QuerySegmentFanNearest(
        start, deltas, count, reach,
        [](std::uint32_t item, unsigned segments, void* context) {
          (*static_cast<decltype(visit)*>(context))(item, segments);
        },
        const_cast<void*>(static_cast<const void*>(&visit)));
    fan.outOfOrder = false;
    fan.room = room - most;
    fan.slack = slack + most;
    return;
  }

  m_AlongItems.clear();
  octree->QuerySegmentFan(start, deltas, count, m_AlongItems);
  std::sort(m_AlongItems.begin(), m_AlongItems.end());
  for (std::size_t k = 0; k < m_AlongItems.size();) {
    std::uint32_t segments;
    const std::uint32_t item = TakeFanItem(m_AlongItems, k, segments);
    if (fan.room < std::int64_t(gathered::kMaxBlockSize)) {
      // Whether gathering would have stopped here depends on runs left out.
      if (fan.slack) fan.redo = true;
      return;
    }
    castItem(item, segments);
  }
}

std::int64_t ZCollisionMeshes::MostGatheredBytes(const ZOctreeCompiled& tree) {
  if (m_MostTable != m_World.GetStripTable() || m_MostTableCount != m_World.GetStripCount()) {
    m_MostBytes.clear();
    m_MostTable = m_World.GetStripTable();
    m_MostTableCount = m_World.GetStripCount();
  }
  auto [it, made] = m_MostBytes.try_emplace(&tree);
  MostBytes& known = it->second;
  if (!made && known.data == tree.Data() && known.size == tree.DataSize()) return known.most;
  // Each item's block at its largest: a run of a strip mesh its most vertices (a flipped run
  // one more), a chunk of an access mesh its most triangles; an item of anything else adds
  // nothing. Duplicated items count twice.
  constexpr std::int64_t kMostRunBytes = gathered::kHeaderSize + (kMaxRunVertices + 1) * gathered::kVertexSize;
  std::int64_t most = 0;
  ZCollisionPrim prim{};
  bool describedYet = false, primKnown = false;
  std::uint32_t handle = 0;
  for (std::uint32_t i = 0; i < tree.ItemCount(); ++i) {
    ZStripEntry entry;
    if (!m_World.GetStripEntryAt(tree.ItemValue(i), entry)) continue;
    if (!describedYet || entry.word1 != handle) {
      describedYet = true;
      handle = entry.word1;
      primKnown = Describe(entry.word1, prim);
    }
    if (!primKnown) continue;
    if (prim.type == kTypeStripMesh) most += kMostRunBytes;
    else if (prim.type == kTypeAccessMesh) most += gathered::kMaxBlockSize;
  }
  known = {tree.Data(), tree.DataSize(), most};
  return most;
}

void ZCollisionMeshes::CastFanRun(Fan& fan, ZBaseGeom* record, const ZStripEntry& entry, const PreparedRun& prepared,
                                  const ZCollisionPrim& prim, const ZCollisionBox& box, std::uint32_t segments,
                                  const std::uint32_t* triangles, std::uint64_t rank) {
  // The block CopyTrimmedStrip would write: the run's vertices in the box's frame, a flipped
  // run with the vertex before it (or its first one again) in front, trimmed of leading and
  // trailing triangles outside the box. Its vertices are taken into the box's frame from the
  // prepared run's rows four at a time, with ToBox's operations in ToBox's order.
  const PreparedRun* run = &prepared;
  const std::uint32_t count = std::min(entry.VertexCount(), kMaxRunVertices);
  const std::uint32_t first = entry.FirstIndex();
  const std::uint32_t front = entry.Flipped() ? 1u : 0u;
  ZVec3 before{};
  if (front) {
    if (first > 0) {
      const std::uint32_t index = Word(prim, first - 1);
      if (index >= prim.vertexCount) return;
      before = Position(prim, index);
    } else {
      if (count == 0) return;
      before = ZVec3{run->rows[0][0], run->rows[1][0], run->rows[2][0]};
    }
  }
  const std::uint32_t n = count + front;
  if (n < 3) return;

  // Rows of the block's vertices (box frame) and, per box face, a bit per vertex outside it.
  float v[3][24] = {};  // read up to two groups past the last vertex, lanes left out
  std::uint32_t outside[6] = {};
  if (front) {
    ToBox(before, before, box);
    const std::uint32_t code = Outcode(before, box.half);
    v[0][0] = before.x, v[1][0] = before.y, v[2][0] = before.z;
    for (int f = 0; f < 6; ++f) outside[f] = (code >> f) & 1u;
  }
  const ZMat3& r = box.rotation;
  const __m128 cx = _mm_set1_ps(box.centre.x), cy = _mm_set1_ps(box.centre.y), cz = _mm_set1_ps(box.centre.z);
  static_assert(PreparedRun::kRowLength == 18 && kMaxRunVertices <= 18);
  for (std::uint32_t g = 0; g < count; g += 4) {
    __m128 x, y, z;
    if (g + 4 <= PreparedRun::kRowLength) {
      x = _mm_loadu_ps(run->rows[0] + g), y = _mm_loadu_ps(run->rows[1] + g), z = _mm_loadu_ps(run->rows[2] + g);
    } else {
      // The last group of a full row: its two last floats, which need not lie on an 8-byte
      // boundary (a run's rows are float-aligned), so loaded as 64 unaligned bits.
      const auto two = [&](int a) {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(run->rows[a] + g)));
      };
      x = two(0), y = two(1), z = two(2);
    }
    x = _mm_sub_ps(x, cx), y = _mm_sub_ps(y, cy), z = _mm_sub_ps(z, cz);
    const std::uint32_t at = front + g;
    // Axis a of the box frame is the rotation's row 2 - a, as InvRotateVec takes it.
    const auto axis = [&](int a, const ZVec3& row, float h) {
      const __m128 out = _mm_add_ps(
          _mm_add_ps(_mm_mul_ps(_mm_set1_ps(row.x), x), _mm_mul_ps(_mm_set1_ps(row.y), y)),
          _mm_mul_ps(_mm_set1_ps(row.z), z));
      _mm_storeu_ps(v[a] + at, out);
      outside[2 * a] |= std::uint32_t(_mm_movemask_ps(_mm_cmpgt_ps(out, _mm_set1_ps(h)))) << at;
      outside[2 * a + 1] |= std::uint32_t(_mm_movemask_ps(_mm_cmplt_ps(out, _mm_set1_ps(-h)))) << at;
    };
    axis(0, r.row2, box.half.x);
    axis(1, r.row1, box.half.y);
    axis(2, r.row0, box.half.z);
  }

  // Bit j: triangle j (vertices j to j + 2) lies outside one face of the box.
  std::uint32_t out = 0;
  for (const std::uint32_t o : outside) out |= o & (o >> 1) & (o >> 2);
  const std::uint32_t touching = ~out & ((1u << (n - 2)) - 1u);
  if (!touching) return;
  // CopyTrimmedStrip keeps the triangles from the first that may touch the box to the last:
  // leading ones are dropped two at a time (an odd count leaves a repeated vertex in front,
  // a triangle that hits nothing), so the first and second are kept when it is either.
  const std::uint32_t firstTouching = std::uint32_t(std::countr_zero(touching));
  const std::uint32_t lastTouching = 31u - std::uint32_t(std::countl_zero(touching));
  const std::uint32_t from = firstTouching >= 2 ? firstTouching : 0u;
  const std::uint32_t repeated = firstTouching >= 2 ? (firstTouching & 1u) : 0u;
  fan.room -= std::int64_t(gathered::kHeaderSize + (lastTouching + 3 - from + repeated) * gathered::kVertexSize);

  const float* const rows[3] = {v[0], v[1], v[2]};
  for (std::uint32_t k = from; k <= lastTouching; k += 4) {
    __m128 a[3], b[3], c[3];
    ZSegmentFanLanes::LoadStrip(rows, k, a, b, c);
    const int lanes = int(std::min<std::uint32_t>(4, lastTouching + 1 - k));
    fan.lanes.Test(
        a, b, c, (1 << lanes) - 1, segments, [&](int i) { return triangles ? int(triangles[i] >> k) & 15 : 15; },
        [&](int i, int lane) {
          const std::uint32_t j = k + std::uint32_t(lane);
          const std::uint32_t p0 = j & 1u ? j + 2 : j, p2 = j & 1u ? j : j + 2;
          fan.hitBits |= 1u << i;
          fan.rank[i] = rank;
          fan.record[i] = record;
          fan.entryWord0[i] = entry.word0;
          fan.entryPrim[i] = entry.word1;
          fan.corners[i][0] = ZVec3{v[0][p0], v[1][p0], v[2][p0]};
          fan.corners[i][1] = ZVec3{v[0][j + 1], v[1][j + 1], v[2][j + 1]};
          fan.corners[i][2] = ZVec3{v[0][p2], v[1][p2], v[2][p2]};
        },
        fan.TiesFor(segments, rank));
  }
}

void ZCollisionMeshes::CastFanBlock(Fan& fan, const std::uint8_t* data, std::uint32_t segments, std::uint64_t rank) {
  const gathered::ZGatheredBlock block(data);
  const std::uint32_t n = block.TriangleCount();
  for (std::uint32_t k = 0; k < n; k += 4) {
    const int lanes = int(std::min<std::uint32_t>(4, n - k));
    float rows[3][3][4] = {};  // corner, axis, lane
    for (int l = 0; l < lanes; ++l) {
      ZVec3 corner[3];
      block.Triangle(k + std::uint32_t(l), corner[0], corner[1], corner[2]);
      for (int c = 0; c < 3; ++c)
        rows[c][0][l] = corner[c].x, rows[c][1][l] = corner[c].y, rows[c][2][l] = corner[c].z;
    }
    __m128 p[3][3];
    for (int c = 0; c < 3; ++c)
      for (int a = 0; a < 3; ++a) p[c][a] = _mm_loadu_ps(rows[c][a]);
    fan.lanes.Test(
        p[0], p[1], p[2], (1 << lanes) - 1, segments, [](int) { return 15; },
        [&](int i, int lane) {
          fan.hitBits |= 1u << i;
          fan.rank[i] = rank;
          fan.record[i] = block.Record();
          fan.entryWord0[i] = block.EntryWord0();
          fan.entryPrim[i] = block.EntryPrim();
          for (int c = 0; c < 3; ++c) fan.corners[i][c] = ZVec3{rows[c][0][lane], rows[c][1][lane], rows[c][2][lane]};
        },
        fan.TiesFor(segments, rank));
  }
}

std::uint32_t ZCollisionMeshes::AnswerFan(const Fan& fan, ZCollisionHit* hits, const ZVec3& start,
                                          const ZVec3* deltas, ZCollisionBase& world) {
  for (int i = 0; i < fan.lanes.Count(); ++i) {
    if (!(fan.hitBits & (1u << i))) continue;
    ZCollisionHit& hit = hits[i];
    hit.fraction = fan.lanes.Nearest(i);
    ZVec3::AddScaled(hit.point, start, deltas[i], hit.fraction);
    hit.record = fan.record[i];
    hit.entryWord0 = fan.entryWord0[i];
    hit.prim = fan.entryPrim[i];
    hit.triangleIndex = -1;
    for (int j = 0; j < 3; ++j) hit.corners[j] = fan.corners[i][j];
    hit.surface = world.GetSurfaceId(hit.prim);
  }
  return fan.hitBits;
}
#endif

std::uint8_t* ZCollisionMeshes::CopyAccessTriangles(std::uint8_t* block, std::uint32_t first,
                                                    ZPrimTriangleAccess& access, const ZStripEntry& entry,
                                                    const ZCollisionBox& box) {
  const int total = access.GetTriangleCount();
  if (first >= std::uint32_t(std::max(total, 0))) return block;
  const int count = std::min<int>(total - int(first), int(kAccessChunk));
  ZVec3 corners[3 * kAccessChunk];
  const int read = std::min(access.GetTriangles(int(first), count, corners), count);
  ZVec3 extent, lo, hi;
  ZMat3::RotateExtents(extent, box.rotation, box.half);
  ZVec3::Sub(lo, box.centre, extent);
  ZVec3::Add(hi, box.centre, extent);
  std::uint8_t* out = block + gathered::kHeaderSize;
  std::uint32_t kept = 0;
  for (int t = 0; t < read; ++t) {
    const ZVec3* c = corners + 3 * t;
    auto outside = [&](float ZVec3::*axis) {
      return (c[0].*axis < lo.*axis && c[1].*axis < lo.*axis && c[2].*axis < lo.*axis) ||
             (c[0].*axis > hi.*axis && c[1].*axis > hi.*axis && c[2].*axis > hi.*axis);
    };
    if (outside(&ZVec3::x) || outside(&ZVec3::y) || outside(&ZVec3::z)) continue;
    for (int k = 0; k < 3; ++k) {
      ZVec3 v;
      ToBox(v, c[k], box);
      gathered::WriteVertex(out, v);
      out += gathered::kVertexSize;
    }
    ++kept;
  }
  if (kept == 0) return block;
  FinishHeader(block, kept | gathered::kListBit, entry);
  return out;
}

namespace {
// What a mesh's segment walk carries beside its octree query record.
struct MeshWalk {
  // Made member by member: a walk is made for every mesh a line test meets, and a brace list
  // would clear the whole record first. The prim is described into it by the caller.
  MeshWalk(ZCollisionMeshes* meshes, const ZCollisionWintel* world, ZCollisionHit* hit, const ZVec3& start,
           const ZVec3& delta, const ZSegmentTriangleLanes& lanes, std::uint32_t flags,
           std::uint32_t primHandle)
      : meshes(meshes),
        world(world),
        hit(hit),
        start(&start),
        delta(&delta),
        lanes(&lanes),
        flags(flags),
        described(true),
        primHandle(primHandle) {}

  ZCollisionMeshes* meshes;
  const ZCollisionWintel* world;
  ZCollisionHit* hit;
  const ZVec3* start;
  const ZVec3* delta;
  const ZSegmentTriangleLanes* lanes;
  std::uint32_t flags;
  // Whether the prepared runs are those of the world's strip table as it is (they stay so
  // for the walk): only then are they looked up by an item's offset alone.
  bool runsKnown = false;
  // The prim of the last entry tested: a mesh's entries nearly all name the same one, and a
  // prim's description does not change during a walk; a type-8 prim's triangle access is made
  // at its first entry and kept while the entries name it.
  bool described = false;  // whether prim describes primHandle yet
  std::uint32_t primHandle = 0;
  bool primKnown = false;
  ZCollisionPrim prim;
  bool accessMade = false;
  std::unique_ptr<ZPrimTriangleAccess> access;
};
}  // namespace

const ZSegmentTriangleLanes& ZCollisionMeshes::SegmentLanes(const ZVec3& start, const ZVec3& delta,
                                                            bool twoSided) {
  // Compared bit for bit: a value that compares equal but is not the same (0 and -0) makes
  // other lanes.
  if (!m_LanesMade || m_LanesTwoSided != twoSided || std::memcmp(&m_LanesStart, &start, sizeof start) != 0 ||
      std::memcmp(&m_LanesDelta, &delta, sizeof delta) != 0) {
    m_Lanes = ZSegmentTriangleLanes(start, delta, twoSided);
    m_LanesStart = start;
    m_LanesDelta = delta;
    m_LanesTwoSided = twoSided;
    m_LanesMade = true;
  }
  return m_Lanes;
}

bool ZCollisionMeshes::LineTestMesh(ZCollisionHit& hit, ZBaseGeom* record, std::uint32_t prim, const ZVec3& start,
                                    const ZVec3& delta, bool twoSided, std::uint32_t flags) {
  if (!m_pPrims) return false;
  // MeshOctreeOf, keeping the prim's description in the walk: the mesh's entries nearly all
  // name it.
  MeshWalk walk(this, &m_World, &hit, start, delta, SegmentLanes(start, delta, twoSided), flags, prim);
  ZCollisionPrim& described = walk.prim;
  walk.primKnown = m_pPrims->Describe(prim, described);
  if (!walk.primKnown || !described.octree) return false;
  if (described.type != kTypeStripMesh && described.type != kTypeStripMeshVariant && described.type != kTypeList)
    return false;
  const ZOctreeCompiled* octree = m_pPrims->GetMeshOctree(described.octree);
  if (!octree || !octree->IsAttached()) return false;
  walk.runsKnown = m_RunSlots.size() == m_World.GetStripCount() && m_RunTable == m_World.GetStripTable();
  ZOctreeQuery query;
  query.m_fFraction = hit.fraction;
  query.m_pContext = &walk;
  // Each hit lowers the walk's fraction, so farther cells and items are left out.
  query.m_pfnCallback = [](std::int32_t item, ZOctreeQuery* q) -> std::uint8_t {
    MeshWalk& w = *static_cast<MeshWalk*>(q->m_pContext);
    ZStripEntry entry;
    const PreparedRun* run = w.runsKnown ? w.meshes->KnownRun(std::uint32_t(item)) : nullptr;
    if (run) {
      entry = {run->word0, run->word1};
    } else if (!w.world->GetStripEntryAt(std::uint32_t(item), entry)) {
      return 0;
    }
    if (!w.described || entry.word1 != w.primHandle) {
      w.described = true;
      w.primHandle = entry.word1;
      w.primKnown = w.meshes->Describe(entry.word1, w.prim);
      w.access.reset();
      w.accessMade = false;
    }
    if (!w.primKnown) return 0;
    if (run && w.prim.type == kTypeStripMesh && run->vertices == w.prim.vertices &&
        run->stripList == w.prim.stripList) {
      // The run read before from this prim's arrays: tested as it is, without looking it up
      // again.
      if (!(w.prim.collisionFlags & w.flags) ||
          !TestPreparedRun(*w.hit, *run, entry, *w.lanes, *w.start, *w.delta))
        return 0;
      q->m_fFraction = w.hit->fraction;
      return 1;
    }
    if (w.prim.type == kTypeAccessMesh && (w.prim.collisionFlags & w.flags)) {
      if (!w.accessMade) {
        w.accessMade = true;
        w.access = w.meshes->GetPrims()->CreateAccess(entry.word1);
      }
      if (!w.access) return 0;
    }
    if (!w.meshes->LineTestStripEntryOf(*w.hit, entry, w.prim, *w.lanes, *w.start, *w.delta, w.flags,
                                        w.access.get(),
                                        std::uint32_t(item) / ZCollisionWintel::kStripEntrySize))
      return 0;
    q->m_fFraction = w.hit->fraction;
    return 1;
  };
  ZVec3 end;
  ZVec3::Add(end, start, delta);
  if (!octree->QuerySegment(query, start, end)) return false;
  hit.record = record;
  return true;
}

bool ZCollisionMeshes::LineTestStripEntry(ZCollisionHit& hit, const ZStripEntry& entry, const ZVec3& start,
                                          const ZVec3& delta, bool twoSided, std::uint32_t flags) {
  ZCollisionPrim prim;
  return Describe(entry.word1, prim) &&
         LineTestStripEntryOf(hit, entry, prim, ZSegmentTriangleLanes(start, delta, twoSided), start, delta, flags,
                              nullptr);
}

bool ZCollisionMeshes::LineTestStripEntryOf(ZCollisionHit& hit, const ZStripEntry& entry, const ZCollisionPrim& prim,
                                            const ZSegmentTriangleLanes& lanes, const ZVec3& start,
                                            const ZVec3& delta, std::uint32_t flags, ZPrimTriangleAccess* access,
                                            std::uint32_t entryIndex) {
  if (!(prim.collisionFlags & flags)) return false;
  std::int32_t taken = -1;
  if (prim.type == kTypeStripMesh) {
    const std::uint32_t count = std::min(entry.VertexCount(), kMaxRunVertices);
    if (entryIndex == kNoEntry) {
      LineTestRun(hit, lanes, prim, entry.FirstIndex(), count, entry.Flipped(), taken);
    } else if (const PreparedRun* run = PreparedRunOf(entryIndex, entry, prim)) {
      return TestPreparedRun(hit, *run, entry, lanes, start, delta);
    }
  } else if (prim.type == kTypeAccessMesh) {
    std::unique_ptr<ZPrimTriangleAccess> made;
    if (!access) {
      made = m_pPrims->CreateAccess(entry.word1);
      access = made.get();
    }
    if (!access) return false;
    const int total = access->GetTriangleCount();
    if (entry.word0 >= std::uint32_t(std::max(total, 0))) return false;
    const int count = std::min<int>(total - int(entry.word0), int(kAccessChunk));
    ZVec3 corners[3 * kAccessChunk];
    const int read = std::min(access->GetTriangles(int(entry.word0), count, corners), count);
    taken = LineTestCorners(hit, lanes, corners, read);
  }
  return FinishRunHit(hit, taken, entry, start, delta);
}

[[gnu::always_inline]] inline bool ZCollisionMeshes::TestPreparedRun(ZCollisionHit& hit,
                                                                     const PreparedRun& run,
                                                                     const ZStripEntry& entry,
                                                                     const ZSegmentTriangleLanes& lanes,
                                                                     const ZVec3& start, const ZVec3& delta) {
  // LineTestRunRows on the batches whose bounds the segment reaches before the hit's fraction:
  // the others hold no nearer hit.
  std::int32_t taken = -1;
  const bool flip = entry.Flipped();
  const float* const rows[3] = {run.rows[0], run.rows[1], run.rows[2]};
  for (unsigned batches = unsigned(lanes.TouchBoxes(run.batchMin, run.batchMax, hit.fraction)); batches;
       batches &= batches - 1) {
    const std::uint32_t k = 4u * std::uint32_t(std::countr_zero(batches));
    float t[4];
    const unsigned hits = unsigned(lanes.TestStrip(rows, k, flip, t)) & (run.triangleBits >> k) & 15u;
    if (!hits) continue;
    const int lane = TakeLanes(hit, hits, t, [&](int j, ZVec3& a, ZVec3& b, ZVec3& c) {
      const std::uint32_t i = k + std::uint32_t(j);
      const bool alternate = ((i & 1) != 0) != flip;
      const auto vertex = [&](std::uint32_t v) { return ZVec3{rows[0][v], rows[1][v], rows[2][v]}; };
      a = vertex(i);
      b = vertex(alternate ? i + 2 : i + 1);
      c = vertex(alternate ? i + 1 : i + 2);
    });
    if (lane >= 0) taken = std::int32_t(entry.FirstIndex() + k) + lane;
  }
  return FinishRunHit(hit, taken, entry, start, delta);
}

const ZCollisionMeshes::PreparedRun* ZCollisionMeshes::PreparedRunOf(std::uint32_t entryIndex,
                                                                     const ZStripEntry& entry,
                                                                     const ZCollisionPrim& prim) {
  if (m_RunSlots.size() != m_World.GetStripCount() || m_RunTable != m_World.GetStripTable()) {
    m_RunSlots.assign(m_World.GetStripCount(), 0);
    m_Runs.clear();
    m_RunTable = m_World.GetStripTable();
  }
  VQ_ASSERT(entryIndex < m_RunSlots.size());
  std::uint32_t& slot = m_RunSlots[entryIndex];
  if (slot) {
    const PreparedRun& run = m_Runs[slot - 1];
    if (run.word0 == entry.word0 && run.word1 == entry.word1 && run.vertices == prim.vertices &&
        run.stripList == prim.stripList)
      return &run;
  }
  static_assert(kRunRowLength <= PreparedRun::kRowLength && sizeof(PreparedRun) == 6 * 64);
  PreparedRun read{};
  float* const rows[3] = {read.rows[0], read.rows[1], read.rows[2]};
  const std::uint32_t count = std::min(entry.VertexCount(), kMaxRunVertices);
  if (!ReadRunRows(prim, entry.FirstIndex(), count, rows)) return nullptr;
  const float* const in[3] = {read.rows[0], read.rows[1], read.rows[2]};
  RunBatchBounds(in, count, read.batchMin, read.batchMax);
  read.triangleBits = count >= 3 ? (1u << (count - 2)) - 1u : 0u;
  read.word0 = entry.word0;
  read.word1 = entry.word1;
  read.vertices = prim.vertices;
  read.stripList = prim.stripList;
  if (!slot) {
    m_Runs.push_back(read);
    slot = std::uint32_t(m_Runs.size());
  } else {
    m_Runs[slot - 1] = read;
  }
  return &m_Runs[slot - 1];
}

[[gnu::always_inline]] inline const ZCollisionMeshes::PreparedRun* ZCollisionMeshes::KnownRun(
    std::uint32_t byteOffset) const {
  const std::uint32_t index = byteOffset / ZCollisionWintel::kStripEntrySize;
  if (byteOffset % ZCollisionWintel::kStripEntrySize != 0 || index >= m_RunSlots.size() || !m_RunSlots[index])
    return nullptr;
  const PreparedRun* run = &m_Runs[m_RunSlots[index] - 1];
  const char* line = reinterpret_cast<const char*>(run);
  for (int k = 1; k < int(sizeof(PreparedRun) / 64); ++k) __builtin_prefetch(line + 64 * k);
  return run;
}

void ZCollisionMeshes::SetPrims(ZCollisionPrims* prims) {
  m_pPrims = prims;
  m_RunSlots.clear();
  m_Runs.clear();
  m_MostBytes.clear();
}

// Every triangle of every strip of a strip mesh, whole strips read as runs of at most
// kMaxRunVertices vertices overlapping by two with the winding carried on: f(position within
// the strip, a, b, c) until it returns false.
template <class F>
static void ForEachWholeStripTriangle(const ZCollisionPrim& prim, F&& f) {
  bool go = true;
  ForEachStrip(prim, [&](std::uint32_t stripFirst, std::uint32_t count) {
    for (std::uint32_t k = 0; go && k + 2 < count; k += kMaxRunVertices - 2) {
      const std::uint32_t run = std::min(count - k, kMaxRunVertices);
      if (!ForEachStripTriangle(prim, stripFirst + k, run, (k & 1) != 0,
                                [&](std::uint32_t position, const ZVec3& a, const ZVec3& b, const ZVec3& c) {
                                  return go = f(position - stripFirst, a, b, c);
                                }))
        break;
    }
    return go;
  });
}

template <class F>
bool ZCollisionMeshes::ForEachListChunk(const ZCollisionPrim& list, std::uint32_t flags, F&& f, bool all) {
  ZVec3 corners[3 * kAccessChunk];
  for (std::uint32_t s = 0; s < list.subPrimCount; ++s) {
    ZCollisionPrim sub;
    const std::uint32_t handle = list.subPrims[s];
    if (!Describe(handle, sub) || sub.type != kTypeAccessMesh || !(all || (sub.collisionFlags & flags))) continue;
    std::unique_ptr<ZPrimTriangleAccess> access = m_pPrims->CreateAccess(handle);
    if (!access) continue;
    for (int from = 0, total = access->GetTriangleCount(); from < total; from += int(kAccessChunk)) {
      const int count = std::min<int>(total - from, int(kAccessChunk));
      const int read = std::min(access->GetTriangles(from, count, corners), count);
      if (!f(from, corners, read)) return false;
    }
  }
  return true;
}

bool ZCollisionMeshes::LineTestPrimChain(ZCollisionHit& hit, std::uint32_t first, const ZVec3& start,
                                         const ZVec3& delta, bool twoSided, std::uint32_t flags) {
  const ZSegmentTriangleLanes lanes(start, delta, twoSided);
  bool any = false;
  std::uint32_t at = first;
  for (int steps = 0; at && steps < kMaxChainLength; ++steps) {
    ZCollisionPrim prim;
    if (!Describe(at, prim)) break;
    if (prim.type == kTypeStripMesh && (prim.collisionFlags & flags)) {
      // Whole strips as runs of at most kMaxRunVertices vertices overlapping by two, the
      // winding carried on (ForEachWholeStripTriangle's order).
      ForEachStrip(prim, [&](std::uint32_t stripFirst, std::uint32_t count) {
        for (std::uint32_t k = 0; k + 2 < count; k += kMaxRunVertices - 2) {
          std::int32_t taken;
          if (!LineTestRun(hit, lanes, prim, stripFirst + k, std::min(count - k, kMaxRunVertices), (k & 1) != 0,
                           taken))
            break;
          if (taken >= 0) {
            any = true;
            hit.triangleIndex = taken - std::int32_t(stripFirst);
            hit.entryWord0 = 0;
            hit.prim = 0;
          }
        }
        return true;
      });
    } else if (prim.type == kTypeList) {
      // The first chunk with a hit ends the walk.
      const bool walked = ForEachListChunk(prim, flags, [&](int from, const ZVec3* corners, int read) {
        const int taken = LineTestCorners(hit, lanes, corners, read);
        if (taken < 0) return true;
        hit.triangleIndex = from + taken;
        hit.entryWord0 = 0;
        hit.prim = 0;
        return false;
      });
      if (!walked) {
        ZVec3::AddScaled(hit.point, start, delta, hit.fraction);
        return true;
      }
    }
    at = prim.next;
  }
  if (any) ZVec3::AddScaled(hit.point, start, delta, hit.fraction);
  return any;
}

bool ZCollisionMeshes::SegmentHitsStripEntry(const ZStripEntry& entry, const ZVec3& start, const ZVec3& delta,
                                             bool twoSided, std::uint32_t flags) {
  ZCollisionPrim prim;
  if (!Describe(entry.word1, prim) || prim.type != kTypeStripMesh || !(prim.collisionFlags & flags))
    return false;
  bool hit = false;
  ForEachStripTriangle(prim, entry.FirstIndex(), std::min(entry.VertexCount(), kMaxRunVertices), entry.Flipped(),
                       [&](std::uint32_t, const ZVec3& a, const ZVec3& b, const ZVec3& c) {
                         float t;
                         hit = IntersectSegmentTriangle(start, delta, a, b, c, &t, twoSided);
                         return !hit;
                       });
  return hit;
}

template <class F>
bool ZCollisionMeshes::ForEachChainTriangle(std::uint32_t first, std::uint32_t flags, bool all, F&& f) {
  std::uint32_t at = first;
  for (int steps = 0; at && steps < kMaxChainLength; ++steps) {
    ZCollisionPrim prim;
    if (!Describe(at, prim)) break;
    bool go = true;
    if (prim.type == kTypeStripMesh && (all || (prim.collisionFlags & flags))) {
      ForEachWholeStripTriangle(prim, [&](std::uint32_t, const ZVec3& a, const ZVec3& b, const ZVec3& c) {
        return go = f(a, b, c);
      });
    } else if (prim.type == kTypeList) {
      ForEachListChunk(
          prim, flags,
          [&](int, const ZVec3* corners, int read) {
            for (int t = 0; t < read && go; ++t) go = f(corners[3 * t], corners[3 * t + 1], corners[3 * t + 2]);
            return go;
          },
          all);
    }
    if (!go) return false;
    at = prim.next;
  }
  return true;
}

bool ZCollisionMeshes::BoxTouchesPrims(std::uint32_t first, std::uint8_t flags, const ZVec3& centre,
                                       const ZMat3& rotation, const ZVec3& half) {
  const ZTriangleBoxProbe probe(rotation, centre, half);
  return !ForEachChainTriangle(first, flags, false,
                               [&](const ZVec3& a, const ZVec3& b, const ZVec3& c) { return !probe.Touches(a, b, c); });
}

bool ZCollisionMeshes::PrimsHoldPoint(std::uint32_t first, const ZVec3& point) {
  // A long ray off the axes, so that it seldom runs through an edge of a mesh built on them.
  const ZVec3 ray{1.0e6f, 1.37e4f, 2.91e4f};
  int crossings = 0;
  float t = 0.0f;
  ForEachChainTriangle(first, 0, true, [&](const ZVec3& a, const ZVec3& b, const ZVec3& c) {
    if (IntersectSegmentTriangle(point, ray, a, b, c, &t, true) && t >= 0.0f && t <= 1.0f) ++crossings;
    return true;
  });
  return (crossings & 1) != 0;
}

bool ZCollisionMeshes::BoxTouchesPrimVolume(std::uint32_t first, const ZVec3& centre, const ZMat3& rotation,
                                            const ZVec3& half) {
  const ZTriangleBoxProbe probe(rotation, centre, half);
  const bool surface = !ForEachChainTriangle(first, 0, true, [&](const ZVec3& a, const ZVec3& b, const ZVec3& c) {
    return !probe.Touches(a, b, c);
  });
  return surface || PrimsHoldPoint(first, centre);
}

std::unique_ptr<ZStripList> ZCollisionMeshes::BuildStripLists(std::uint32_t first) {
  std::unique_ptr<ZStripList> last;
  std::uint32_t at = first;
  for (int steps = 0; at && steps < kMaxChainLength; ++steps) {
    ZCollisionPrim prim;
    if (!Describe(at, prim) || prim.type != kTypeStripMesh) break;
    auto list = std::make_unique<ZStripList>();
    ForEachStrip(prim, [&](std::uint32_t stripFirst, std::uint32_t count) {
      if (stripFirst + count > 0x8000u) return false;
      for (std::uint32_t i = 0; i < count; ++i)
        if (Word(prim, stripFirst + i) >= prim.vertexCount) return false;
      for (std::uint32_t i = 0; i < count; ++i) {
        list->positions.push_back(Position(prim, Word(prim, stripFirst + i)));
        list->entryWords.push_back(((stripFirst + i) << 16) | ((i & 1u) << 31));
        list->entryWords.push_back(at);
      }
      list->stripCounts.push_back(count);
      list->vertexCount += count;
      ++list->stripCount;
      return true;
    });
    list->previous = std::move(last);
    last = std::move(list);
    at = prim.next;
  }
  return last;
}

std::int32_t ZCollisionMeshes::GetSurfaceId(std::uint32_t handle) {
  ZCollisionPrim prim;
  if (!handle || !Describe(handle, prim)) return 1;
  if (prim.type == kTypeAccessMesh) return m_pPrims->GetMaterialSurface(prim.materialId);
  if (prim.type == kTypeList) {
    for (std::uint32_t s = 0; s < prim.subPrimCount; ++s) {
      ZCollisionPrim sub;
      if (Describe(prim.subPrims[s], sub) && sub.type == kTypeAccessMesh)
        return m_pPrims->GetMaterialSurface(sub.materialId);
    }
  }
  return 1;
}

}  // namespace vq
