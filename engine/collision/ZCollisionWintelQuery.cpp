// ZCollisionWintel: lending the gathering query and gathering triangles into its buffer. The
// geoms of the node type inside the query box are collected (rooms' static geoms and dynamic
// geoms, each once), and each geom's mesh copies the triangles its octree finds in the box,
// taken into the box's frame, as long as a whole block still fits.
#include "engine/collision/ZCollisionWintel.h"

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"

namespace vq {

ZCollisionQuery* ZCollisionWintel::BeginQuery(std::uint8_t* buffer, std::int32_t size) {
  VQ_ASSERT_MSG(!m_Query.IsBusy(), "the collision query is already lent out");
  m_Query.Begin(buffer, size);
  return &m_Query;
}

ZCollisionQuery* ZCollisionWintel::BeginQuery(std::size_t bufferBytes) {
  VQ_ASSERT_MSG(bufferBytes <= 0x7FFFFFFFu, "a query buffer of more than 2 GB");
  m_QueryBuffer.resize(bufferBytes);
  return BeginQuery(bufferBytes ? m_QueryBuffer.data() : nullptr, std::int32_t(bufferBytes));
}

void ZCollisionWintel::EndQuery(ZCollisionQuery* query) {
  VQ_ASSERT_MSG(query == &m_Query && m_Query.IsBusy(), "a collision query given back that is not out");
  m_Query.End();
}

bool ZCollisionWintel::GatherTriangles(std::int32_t& blocks, std::uint8_t* buffer, std::int32_t size,
                                       const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents,
                                       std::uint32_t flags, bool searchRooms, bool searchDynamic, int nodeType) {
  blocks = 0;
  if (!buffer || size < std::int32_t(gathered::kMaxBlockSize)) return false;
  m_Gathered.resize(kCandidateCount);
  const int count = CollectGeoms(m_Gathered.data(), m_Gathered.data() + kCandidateCount, nodeType, rotation, centre,
                                 halfExtents, flags, searchRooms, searchDynamic, true);
  std::uint8_t* write = buffer;
  const std::uint8_t* end = buffer + size;
  for (int i = 0; i < count; ++i) {
    ZBaseGeom* record = m_Gathered[std::size_t(i)];
    // The query box in the geom's own frame; the mesh writes in the box's frame.
    ZCollisionBox box{rotation, centre, halfExtents};
    record->RotateToLocal(box.rotation);
    record->WorldToLocalPoint(box.centre);
    write = m_Meshes.GatherRecord(write, end, blocks, record, record->m_RenderPrim, box, flags);
  }
  return end - write >= std::ptrdiff_t(gathered::kMaxBlockSize);
}

}  // namespace vq
