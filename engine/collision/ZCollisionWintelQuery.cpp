// ZCollisionWintel: lending the gathering query and gathering triangles into its buffer. The
// geoms of the node type inside the query box are collected (rooms' static geoms and dynamic
// geoms, each once), and each geom's mesh copies the triangles its octree finds in the box,
// taken into the box's frame, as long as a whole block still fits. The triangle caches'
// collection is the same gathering, its blocks rewritten with the caches' shorter header.
#include "engine/collision/ZCollisionWintel.h"

#include <cstring>

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"

namespace vq {

// The query is a single member object, so only one can be out at a time. The pointer returned is
// to that member: the caller hands it back through EndQuery and does not own it. The gathering
// buffer stays the caller's in this overload.
ZCollisionQuery* ZCollisionWintel::BeginQuery(std::uint8_t* buffer, std::int32_t size) {
  VQ_ASSERT_MSG(!m_Query.IsBusy(), "the collision query is already lent out");
  m_Query.Begin(buffer, size);
  return &m_Query;
}

// Lends the query with m_QueryBuffer as its storage. Resizing may move that storage, so pointers
// into it from an earlier query do not outlast the next call. The limit comes from the size being
// carried on as a signed 32-bit number.
ZCollisionQuery* ZCollisionWintel::BeginQuery(std::size_t bufferBytes) {
  VQ_ASSERT_MSG(bufferBytes <= 0x7FFFFFFFu, "a query buffer of more than 2 GB");
  m_QueryBuffer.resize(bufferBytes);
  // Zero bytes gives a null buffer of size zero, which the gathering methods turn away before they
  // collect anything.
  return BeginQuery(bufferBytes ? m_QueryBuffer.data() : nullptr, std::int32_t(bufferBytes));
}

void ZCollisionWintel::EndQuery(ZCollisionQuery* query) {
  VQ_ASSERT_MSG(query == &m_Query && m_Query.IsBusy(), "a collision query given back that is not out");
  m_Query.End();
}

// The result tells whether room is left, not whether triangles were found; that is in blocks.
// False means the gathering may have been cut short, and the blocks already written still count.
bool ZCollisionWintel::GatherTriangles(std::int32_t& blocks, std::uint8_t* buffer, std::int32_t size,
                                       const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents,
                                       std::uint32_t flags, bool searchRooms, bool searchDynamic, int nodeType) {
  blocks = 0;
  if (!buffer || size < std::int32_t(gathered::kMaxBlockSize)) return false;
  // m_Gathered is scratch shared with GatherTrianglesAlong and CastFanAlong. Each call overwrites
  // it, so none of them may run inside another's loop.
  m_Gathered.resize(kCandidateCount);
  const int count = CollectGeoms(m_Gathered.data(), m_Gathered.data() + kCandidateCount, nodeType, rotation, centre,
                                 halfExtents, flags, searchRooms, searchDynamic, true);
  std::uint8_t* write = buffer;
  const std::uint8_t* end = buffer + size;
  for (int i = 0; i < count; ++i) {
    ZBaseGeom* record = m_Gathered[std::size_t(i)];
    // The query box in the geom's own frame; the mesh writes in the box's frame.
    ZCollisionBox box{rotation, centre, halfExtents};
    // The conversion works in place, hence a new copy of the box for each geom. The half extents
    // are measured along the box's own axes and stay as they are.
    record->RotateToLocal(box.rotation);
    record->WorldToLocalPoint(box.centre);
    write = m_Meshes.GatherRecord(write, end, blocks, record, record->m_RenderPrim, box, flags);
  }
  // Exactly kMaxBlockSize bytes left gives true, one byte less gives false, even if the last geom
  // had just been gathered in full.
  return end - write >= std::ptrdiff_t(gathered::kMaxBlockSize);
}

namespace {

// A fan query's box, start and segments in a gathered geom's own frame.
struct GeomFrameFan {
  // The start is a point and takes the geom's position into account; the deltas are directions and
  // are only turned. Treating a delta as a point would shift the segment's end. The count must not
  // exceed kMaxFanSegments, which the callers assert.
  GeomFrameFan(const ZBaseGeom& record, const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents,
               const ZVec3& worldStart, const ZVec3* worldDeltas, int count)
      : box{rotation, centre, halfExtents}, start(worldStart) {
    record.RotateToLocal(box.rotation);
    record.WorldToLocalPoint(box.centre);
    record.WorldToLocalPoint(start);
    for (int k = 0; k < count; ++k) {
      deltas[k] = worldDeltas[k];
      record.WorldToLocalDirection(deltas[k]);
    }
  }
  ZCollisionBox box;
  ZVec3 start;
  // Only the first count entries are filled.
  ZVec3 deltas[ZCollisionQuery::kMaxFanSegments];
};

}  // namespace

// Works as GatherTriangles does, with rooms and dynamic geoms both searched, but hands the mesh
// the fan's segments along with the box. The blocks and the result have the same meaning.
bool ZCollisionWintel::GatherTrianglesAlong(std::int32_t& blocks, std::uint8_t* buffer, std::int32_t size,
                                            const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents,
                                            std::uint32_t flags, const ZVec3& start, const ZVec3* deltas, int count,
                                            int nodeType) {
  blocks = 0;
  if (!buffer || size < std::int32_t(gathered::kMaxBlockSize)) return false;
  VQ_ASSERT(count >= 0 && count <= ZCollisionQuery::kMaxFanSegments);
  m_Gathered.resize(kCandidateCount);
  const int found = CollectGeoms(m_Gathered.data(), m_Gathered.data() + kCandidateCount, nodeType, rotation, centre,
                                 halfExtents, flags, true, true, true);
  std::uint8_t* write = buffer;
  const std::uint8_t* end = buffer + size;
  for (int i = 0; i < found; ++i) {
    ZBaseGeom* record = m_Gathered[std::size_t(i)];
    // The mesh writes in the box's frame.
    const GeomFrameFan local(*record, rotation, centre, halfExtents, start, deltas, count);
    write = m_Meshes.GatherRecordAlong(write, end, blocks, record, record->m_RenderPrim, local.box, flags,
                                       local.start, local.deltas, count);
  }
  return end - write >= std::ptrdiff_t(gathered::kMaxBlockSize);
}

// The result tells whether the fan was answered here, not whether it hit; hits are reported in
// hitBits. On false, hitBits and hits are left untouched. No triangle buffer is passed: size
// stands for the one a gathering would have had.
bool ZCollisionWintel::CastFanAlong(std::uint32_t& hitBits, ZCollisionHit* hits, std::int32_t size,
                                    const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents,
                                    std::uint32_t flags, const ZVec3& start, const ZVec3* deltas, int count,
                                    bool twoSided, int nodeType) {
#if defined(__SSE2__)
  VQ_ASSERT(count >= 0 && count <= ZCollisionQuery::kMaxFanSegments);
  hitBits = 0;
  if (size < std::int32_t(gathered::kMaxBlockSize)) return true;  // nothing would be gathered
  // GatherTrianglesAlong's geoms, in its order.
  m_Gathered.resize(kCandidateCount);
  const int found = CollectGeoms(m_Gathered.data(), m_Gathered.data() + kCandidateCount, nodeType, rotation, centre,
                                 halfExtents, flags, true, true, true);
  hitBits = ZCollisionMeshes::CastFan(
      hits, ZCollisionBox{rotation, centre, halfExtents}, start, deltas, count, twoSided, size, *this,
      [&](ZCollisionMeshes::Fan& fan) {
        // The walk stops at the first geom after redo is set. The lambda keeps no position of its
        // own, so each call starts again from the first collected geom.
        for (int i = 0; i < found && !fan.redo; ++i) {
          ZBaseGeom* record = m_Gathered[std::size_t(i)];
          const GeomFrameFan local(*record, rotation, centre, halfExtents, start, deltas, count);
          m_Meshes.CastFanAlong(fan, record, record->m_RenderPrim, local.box, flags, local.start, local.deltas,
                                count);
        }
      });
  return true;
#else
  (void)hitBits, (void)hits, (void)size, (void)rotation, (void)centre, (void)halfExtents, (void)flags, (void)start,
      (void)deltas, (void)count, (void)twoSided, (void)nodeType;
  return false;
#endif
}

// Returns the number of groups, not of triangles, and takes bufferSize in bytes although the
// buffer is addressed as words. Whether the gathering ran out of room is not reported.
std::uint32_t ZCollisionWintel::CollectTrianglesInBox(std::uint32_t* buffer, std::uint32_t bufferSize,
                                                     const ZMat3& rotation, const ZVec3& centre,
                                                     const ZVec3& halfExtents, std::uint32_t queryFlags) {
  constexpr std::uint32_t kGroupHeaderBytes = 6 * 4;
  static_assert(kGroupHeaderBytes <= gathered::kHeaderSize, "groups are rewritten in place, front to back");
  if (!buffer) return 0;
  auto* const bytes = reinterpret_cast<std::uint8_t*>(buffer);
  // Without the clamp, a size such as 0x80000000 would turn negative and be refused as too small.
  const auto size = std::int32_t(bufferSize > 0x7FFFFFFFu ? 0x7FFFFFFFu : bufferSize);
  std::int32_t blocks = 0;
  GatherTriangles(blocks, bytes, size, rotation, centre, halfExtents, queryFlags, true, true, 0);
  // Each group is no longer than the block it comes from, so the write never overtakes the read.
  const std::uint8_t* read = bytes;
  std::uint8_t* write = bytes;
  for (std::int32_t i = 0; i < blocks; ++i) {
    const gathered::ZGatheredBlock block(read);
    const ZBaseGeom* owner = block.Record();
    // The header is built in a local array because the write may land on the block being read: for
    // the first block both start at the same byte. The fifth word is the owner's ref, or 0 without
    // an owner.
    const std::uint32_t header[6] = {gathered::ReadU32(read + gathered::kCount), 0, block.EntryWord0(),
                                     block.EntryPrim(), owner ? std::uint32_t(owner->GetRef()) : 0u, 0};
    const std::uint32_t vertexBytes = block.VertexCount() * gathered::kVertexSize;
    // Taken before the copies below, which may overwrite the header of this block.
    const std::uint8_t* next = block.Next();
    std::memcpy(write, header, kGroupHeaderBytes);
    // Source and target can overlap, so memcpy would not do. In the first block the vertices move
    // down from kHeaderSize to byte 24.
    std::memmove(write + kGroupHeaderBytes, read + gathered::kHeaderSize, vertexBytes);
    write += kGroupHeaderBytes + vertexBytes;
    read = next;
  }
  return std::uint32_t(blocks);
}

// The word is kept in geomRef even when it resolves to no geom; the two flags then keep their
// defaults.
ZBoxTriangleProvider::Owner ZCollisionWintel::DescribeOwner(std::uint32_t ownerWord) {
  Owner owner;
  owner.geomRef = ownerWord;
  if (const ZBaseGeom* record = GetBaseGeomFromRef(ZGEOMREF(ownerWord))) {
    owner.isStandardObject = record->IsKindOf(&ZSTDOBJ::StaticClassEntry());
    owner.isMarked = record->HasEventListBit1();
  }
  return owner;
}

}  // namespace vq
