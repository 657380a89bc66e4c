// ZCollisionMeshes: the collision world's work on single meshes, below the room and geom walks:
// copying a mesh's triangles inside a box into gathered blocks (ZGatheredTriangles.h), testing
// a segment against a mesh, a strip entry or a prim chain, testing a box against a prim chain,
// and a prim's surface id. It reads the prims through ZCollisionPrims and the strip entries
// through the world's strip table.
//
// Everything read from the scene data is checked where it is used: a strip entry outside the
// table, a run that leaves its prim's strip index list, an index beyond the vertex array or a
// mesh access that answers fewer triangles adds nothing (or tests nothing); a run holds at most
// kMaxRunVertices vertices whatever its entry says, so a block never outgrows the room that
// gathering keeps for it.
//
// Segments are start + t × delta, t from 0 to 1; a test takes a triangle with 0 <= t < the hit's
// fraction and t <= 1, and fills the hit as ZCollisionHit says (corners in the mesh's frame).
// Mesh walks read each strip entry's run once and keep its positions (PreparedRun): a prim's
// vertex and index arrays must not be rewritten in place while its meshes are tested (arrays
// that move, other prims or another strip table are noticed and read again).
// Main thread only.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/collision/ZCollisionPrims.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZSegmentFanLanes.h"
#include "engine/zstdlib/math/ZSegmentTriangleLanes.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBaseGeom;
class ZCollisionBase;
class ZCollisionWintel;
struct ZStripEntry;

// The strips of one strip-mesh prim of a chain, every vertex with a strip entry of its own
// (BuildStripLists); the records of a chain are linked back to front.
struct ZStripList {
  std::uint32_t vertexCount = 0;
  std::uint32_t stripCount = 0;
  std::vector<ZVec3> positions;            // every strip's vertices, strip after strip
  std::vector<std::uint32_t> stripCounts;  // vertices of each strip
  // Per vertex: word 0 = its index-list position × 65536, bit 31 its parity within its strip;
  // word 1 the prim.
  std::vector<std::uint32_t> entryWords;   // two words a vertex
  std::unique_ptr<ZStripList> previous;    // the previous prim's record, null for the first
};

// An oriented box in some frame: rows of `rotation` are its axes, `half` its half extents.
struct ZCollisionBox {
  ZMat3 rotation;
  ZVec3 centre;
  ZVec3 half;
};

class ZCollisionMeshes {
 public:
  static constexpr std::uint32_t kMaxRunVertices = 17;  // vertices of a run a block takes

  // The world whose strip table the mesh octrees index (borrowed).
  explicit ZCollisionMeshes(const ZCollisionWintel& world) : m_World(world) {}
  // The mesh prims (borrowed; null: no prim is known, so every test misses and nothing is
  // gathered).
  // Prepared runs (below) read through other prims are dropped.
  void SetPrims(ZCollisionPrims* prims);
  ZCollisionPrims* GetPrims() const { return m_pPrims; }

  // The collision octree of a prim (types 0 and 6, or 7); null for none.
  const ZOctreeCompiled* MeshOctreeOf(std::uint32_t prim);

  // --- Gathering. `box` is the query box in the mesh's own frame; vertices are written in the
  // box's frame. Blocks are begun only while gathered::kMaxBlockSize bytes remain before `end`.
  // The record's mesh triangles inside the box, through its mesh octree; returns the new write
  // pointer and adds the blocks written to `blocks`.
  std::uint8_t* GatherRecord(std::uint8_t* write, const std::uint8_t* end, std::int32_t& blocks, ZBaseGeom* record,
                             std::uint32_t prim, const ZCollisionBox& box, std::uint32_t flags);
  // GatherRecord restricted to the strip entries the mesh octree finds along the segments from
  // `start` along each of `deltas` (`count` of them, at most kMaxAlongSegments, in the mesh's
  // frame), each entry once, in strip-table order: every triangle of the box that a segment can
  // hit is among them. Each block's segment bits name the segments that found its entry.
  static constexpr std::uint32_t kMaxAlongSegments = 8;
  std::uint8_t* GatherRecordAlong(std::uint8_t* write, const std::uint8_t* end, std::int32_t& blocks,
                                  ZBaseGeom* record, std::uint32_t prim, const ZCollisionBox& box,
                                  std::uint32_t flags, const ZVec3& start, const ZVec3* deltas, int count);
#if defined(__SSE2__)
  // A fan of segments cast through meshes where they lie instead of through gathered blocks
  // (CastFanAlong): the segments in the query box's frame, each one's nearest hit so far and
  // where it came from, and the room the gathered buffer would still have (blocks stop where
  // GatherRecordAlong's would).
  struct Fan {
    // Segments from `start` along each of `deltas` (world, at most kMaxAlongSegments) for the
    // query box `box` (world), with a buffer of `bufferRoom` bytes.
    Fan(const ZCollisionBox& box, const ZVec3& start, const ZVec3* deltas, int count, bool twoSided,
        std::int64_t bufferRoom);
    ZSegmentFanLanes lanes;
    std::int64_t room;                                   // bytes
    // Runs are left out untested where no segment can hit them nearer than its nearest hit so
    // far (their batches' bounds tell), while `cull` is set. The bytes such a run would have
    // taken are not known: `room` counts the most a run takes, `slack` what that may have
    // overstated, so the room gathering has left lies between room and room + slack. Where
    // that decides whether a block is begun, `redo` is set and the walk stops: the caller
    // casts again with a fan that culls nothing.
    std::int64_t slack = 0;                              // bytes
    bool cull = true;
    bool redo = false;
    // Blocks may be tested out of gathering's order (a mesh walked nearest first): a hit at
    // the same fraction as a segment's nearest is then taken when its block comes earlier in
    // that order, so the segment ends with the hit gathering's order gives it.
    bool outOfOrder = false;
    std::uint32_t serial = 0;                            // meshes cast so far
    // Where each hit's block comes in gathering's order: the mesh's serial × 2^32 + the
    // block's strip table offset.
    std::uint64_t rank[ZSegmentFanLanes::kMaxSegments] = {};
    // The segments of `segments` that may take a hit at their nearest fraction from a block of
    // rank `blockRank`.
    std::uint32_t TiesFor(std::uint32_t segments, std::uint64_t blockRank) const {
      if (!outOfOrder) return 0;
      std::uint32_t ties = 0;
      for (std::uint32_t s = segments & hitBits; s; s &= s - 1)
        if (rank[std::countr_zero(s)] > blockRank) ties |= 1u << std::countr_zero(s);
      return ties;
    }
    std::uint32_t hitBits = 0;                           // bit i: segment i has a hit
    ZBaseGeom* record[ZSegmentFanLanes::kMaxSegments];  // the hit's block header words
    std::uint32_t entryWord0[ZSegmentFanLanes::kMaxSegments];
    std::uint32_t entryPrim[ZSegmentFanLanes::kMaxSegments];
    ZVec3 corners[ZSegmentFanLanes::kMaxSegments][3];   // box frame, tested order
  };
  // GatherRecordAlong's blocks, in its order, each tested by the fan (as RayCastFan tests
  // them, against the segments that found it) instead of written; the prepared runs of type-0
  // entries are read in place. Stops at once when the fan is to be cast again (Fan::redo).
  void CastFanAlong(Fan& fan, ZBaseGeom* record, std::uint32_t prim, const ZCollisionBox& box, std::uint32_t flags,
                    const ZVec3& start, const ZVec3* deltas, int count);
  // The fan's answers as RayCastFan gives them (start and deltas world space, the surface from
  // `world`); bit i of the result for each segment hit.
  static std::uint32_t AnswerFan(const Fan& fan, ZCollisionHit* hits, const ZVec3& start, const ZVec3* deltas,
                                 ZCollisionBase& world);
  // A whole cast: a fan made as Fan's constructor makes it, castRecords(fan) calling
  // CastFanAlong for each record in order, and the same again with a fan that culls nothing
  // where the first is to be cast again; AnswerFan's result.
  template <class CastRecords>
  static std::uint32_t CastFan(ZCollisionHit* hits, const ZCollisionBox& box, const ZVec3& start, const ZVec3* deltas,
                               int count, bool twoSided, std::int64_t bufferRoom, ZCollisionBase& world,
                               CastRecords&& castRecords) {
    for (const bool cull : {true, false}) {
      Fan fan(box, start, deltas, count, twoSided, bufferRoom);
      fan.cull = cull;
      castRecords(fan);
      if (!fan.redo) return AnswerFan(fan, hits, start, deltas, world);
    }
    return 0;  // a fan that culls nothing is never cast again
  }
#endif
  // One strip entry as one block (record stored in its header); the write pointer unchanged
  // when it adds nothing.
  std::uint8_t* AppendStripEntryTriangles(std::uint8_t* write, const std::uint8_t* end,
                                          const ZStripEntry& entry, std::uint32_t flags,
                                          const ZCollisionBox& box, ZBaseGeom* record);
  // A type-0 run trimmed to the triangles that may touch the box: the write pointer after the
  // block, or `block` when no triangle may touch.
  std::uint8_t* CopyTrimmedStrip(std::uint8_t* block, const ZCollisionPrim& prim,
                                 const ZStripEntry& entry, const ZCollisionBox& box);
  // At most 32 triangles of a type-8 mesh from `first` on that overlap the box's bounds: the
  // write pointer after the block, or `block` when none does.
  std::uint8_t* CopyAccessTriangles(std::uint8_t* block, std::uint32_t first, ZPrimTriangleAccess& access,
                                    const ZStripEntry& entry, const ZCollisionBox& box);

  // --- Segment tests in the mesh's frame.
  // The record's mesh through its octree; on a hit the hit's record becomes `record`.
  bool LineTestMesh(ZCollisionHit& hit, ZBaseGeom* record, std::uint32_t prim, const ZVec3& start,
                    const ZVec3& delta, bool twoSided, std::uint32_t flags);
  bool LineTestStripEntry(ZCollisionHit& hit, const ZStripEntry& entry, const ZVec3& start,
                          const ZVec3& delta, bool twoSided, std::uint32_t flags);
  // Every prim of a chain (next-prim links, 0 ends): strip meshes whole, the type-8 sub-prims of
  // lists through their access; the first list chunk with a hit ends the walk.
  bool LineTestPrimChain(ZCollisionHit& hit, std::uint32_t prim, const ZVec3& start, const ZVec3& delta,
                         bool twoSided, std::uint32_t flags);
  // Whether the line through start along delta crosses a triangle of the run (no fraction
  // range); type-0 prims only.
  bool SegmentHitsStripEntry(const ZStripEntry& entry, const ZVec3& start, const ZVec3& delta,
                             bool twoSided, std::uint32_t flags);

  // Whether the oriented box (centre, rotation, half extents in the chain's frame) overlaps a
  // triangle of the chain's prims whose collision flags' low byte shares a bit with `flags`.
  bool BoxTouchesPrims(std::uint32_t prim, std::uint8_t flags, const ZVec3& centre, const ZMat3& rotation,
                       const ZVec3& half);

  // The volume a chain's prims close off (every triangle of them, whatever its collision
  // flags), as a room's shape geom bounds the room: whether it holds the point (a ray from the
  // point crosses the surface an odd number of times), and whether the oriented box touches it
  // (overlaps a triangle or has its centre inside). Point and box in the chain's frame.
  bool PrimsHoldPoint(std::uint32_t prim, const ZVec3& point);
  bool BoxTouchesPrimVolume(std::uint32_t prim, const ZVec3& centre, const ZMat3& rotation, const ZVec3& half);

  // The records of a chain of strip-mesh prims (the walk ends at the first prim of another
  // type), the last prim's returned; null when the first prim is not a strip mesh. Positions in
  // an index list beyond 32,767 cannot be named by a strip entry: a strip reaching them ends
  // the prim's record there.
  std::unique_ptr<ZStripList> BuildStripLists(std::uint32_t prim);

  // The surface id of a prim's material: 1 for a null handle, a missing material or a prim
  // that has none (a list takes its first type-8 sub-prim's).
  std::int32_t GetSurfaceId(std::uint32_t prim);

 private:
  bool Describe(std::uint32_t prim, ZCollisionPrim& out) const { return m_pPrims && m_pPrims->Describe(prim, out); }
  // A type-0 strip entry's run read once for the segment tests of mesh walks: the bounds of its
  // four-triangle batches, what it was read from (the entry's words and the prim's arrays: a
  // run whose entry or prim arrays differ at its next use is read again), which triangles it
  // has, then its vertex positions as rows of x, y and z in index-list order, as the
  // four-triangle test reads them. A batch's bounds hold its triangles' corners widened by a
  // margin (RunBatchBounds), so a segment that misses them misses the batch: it is not tested.
  // Six cache lines.
  struct alignas(64) PreparedRun {
    static constexpr std::uint32_t kRowLength = 18;  // kMaxRunVertices and the last batch's lane
    // [axis][batch]; min above max for a batch past the run
    alignas(16) float batchMin[3][4], batchMax[3][4];
    std::uint32_t word0, word1;
    const std::uint8_t* vertices;
    const std::uint8_t* stripList;
    std::uint32_t triangleBits;  // bit i: the run has triangle i
    float rows[3][kRowLength];
  };
  static constexpr std::uint32_t kNoEntry = 0xFFFFFFFFu;

  // LineTestStripEntry with the entry's prim already described and the segment prepared
  // (lanes: start, delta and sides); a type-8 prim is read through `access` (its triangle
  // access, kept by a walk over many of its entries) or, when null, an access made for the call.
  // A type-0 entry given by its index in the strip table is tested on its prepared run.
  bool LineTestStripEntryOf(ZCollisionHit& hit, const ZStripEntry& entry, const ZCollisionPrim& prim,
                            const ZSegmentTriangleLanes& lanes, const ZVec3& start, const ZVec3& delta,
                            std::uint32_t flags, ZPrimTriangleAccess* access, std::uint32_t entryIndex = kNoEntry);
  // A prepared run of a type-0 entry (read from the prim's arrays as they are) against the
  // segment, the hit filled as LineTestStripEntry fills it; the entry's prim's flags are the
  // caller's to check.
  static bool TestPreparedRun(ZCollisionHit& hit, const PreparedRun& run, const ZStripEntry& entry,
                              const ZSegmentTriangleLanes& lanes, const ZVec3& start, const ZVec3& delta);
  // The prepared run of strip entry `entryIndex` (below the table's entry count) of the type-0
  // prim `prim`, read on its first use; null when the run leaves the prim's arrays.
  const PreparedRun* PreparedRunOf(std::uint32_t entryIndex, const ZStripEntry& entry, const ZCollisionPrim& prim);
#if defined(__SSE2__)
  // CastFanAlong's work on one type-0 entry (its index in the strip table) and on one block
  // written for any other entry.
  // `triangles[i]`: bit j when segment i tests the run's triangle j (of the block it makes);
  // null: every segment tests every triangle.
  // `rank`: the block's place in gathering's order (Fan::rank).
  void CastFanRun(Fan& fan, ZBaseGeom* record, const ZStripEntry& entry, const PreparedRun& run,
                  const ZCollisionPrim& prim, const ZCollisionBox& box, std::uint32_t segments,
                  const std::uint32_t* triangles, std::uint64_t rank);
  static void CastFanBlock(Fan& fan, const std::uint8_t* block, std::uint32_t segments, std::uint64_t rank);
  // The most bytes GatherRecordAlong can write for a mesh octree's entries, whatever segments
  // find them; kept per tree while the prims and the strip table stay.
  std::int64_t MostGatheredBytes(const ZOctreeCompiled& tree);
#endif
  // The run read before for the entry at `byteOffset` of the world's strip table, its lines on
  // their way to the cache; null when none was. The prepared runs must be the table's as it is
  // (m_RunSlots sized to it, m_RunTable the same). It holds the entry's words: the table itself
  // need not be read.
  const PreparedRun* KnownRun(std::uint32_t byteOffset) const;
  // The segment's triangle lanes, made again only when the segment differs from the last one's
  // (bit for bit): the meshes of a line test that share a frame share them. Valid until the
  // next call.
  const ZSegmentTriangleLanes& SegmentLanes(const ZVec3& start, const ZVec3& delta, bool twoSided);
  // f(first triangle, corners, count) for each chunk of at most 32 triangles of the list's
  // type-8 sub-prims whose flags share a bit with `flags` (every one with `all`); false as soon
  // as f returns false.
  template <class F>
  bool ForEachListChunk(const ZCollisionPrim& list, std::uint32_t flags, F&& f, bool all = false);
  // f(a, b, c) for every triangle of a chain's strip meshes and lists (prims whose flags share a
  // bit with `flags`, or all with `all`), strips whole; false as soon as f returns false.
  template <class F>
  bool ForEachChainTriangle(std::uint32_t first, std::uint32_t flags, bool all, F&& f);

  const ZCollisionWintel& m_World;
  ZCollisionPrims* m_pPrims = nullptr;
  // SegmentLanes' last segment and its lanes (none before the first call).
  ZSegmentTriangleLanes m_Lanes{ZVec3{0.0f, 0.0f, 0.0f}, ZVec3{0.0f, 0.0f, 0.0f}, false};
  ZVec3 m_LanesStart{0.0f, 0.0f, 0.0f}, m_LanesDelta{0.0f, 0.0f, 0.0f};
  bool m_LanesTwoSided = false;
  bool m_LanesMade = false;
  // Per strip table entry: 0 while it has no prepared run, else its index in m_Runs + 1. Sized
  // to the table on first use; another table (m_RunTable differs, or its size) starts both
  // afresh.
  std::vector<std::uint32_t> m_RunSlots;
  std::vector<PreparedRun> m_Runs;
  const std::uint8_t* m_RunTable = nullptr;
  // GatherRecordAlong's entries (strip table offset × 256 | the finding segment's bit), kept
  // for their room.
  std::vector<std::uint64_t> m_AlongItems;
  // MostGatheredBytes' answers per tree (the block it was worked out for), for the strip table
  // m_MostTable of m_MostTableCount entries; emptied with the prepared runs.
  struct MostBytes {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    std::int64_t most = 0;
  };
  std::unordered_map<const ZOctreeCompiled*, MostBytes> m_MostBytes;
  const std::uint8_t* m_MostTable = nullptr;
  std::uint32_t m_MostTableCount = 0;
};

}  // namespace vq
