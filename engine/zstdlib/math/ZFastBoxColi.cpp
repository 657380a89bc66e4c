// Cached set of level triangles around a moving box.
#include "engine/zstdlib/math/ZFastBoxColi.h"

#include <cstring>
#include <initializer_list>
#include <memory>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/zstdlib/math/ZGeomQuery.h"

namespace vq {

namespace {
// Gathers world triangles near a box and keeps them until the box leaves the region they were
// gathered for. Update makes that decision; on a miss it stores the grown box, empties the list
// and runs Collect, which asks the provider for groups and moves their vertices to world space.
// AddTriangle filters each triangle and precomputes its record, and Append supplies the storage.
// The provider pointer is shared by all caches and must be installed before an Update that has to
// collect.
ZBoxTriangleProvider* g_provider = nullptr;
constexpr std::uint32_t kGroupHeaderWords = 6;
constexpr std::uint32_t kListBit = 0x80000000u;
constexpr std::uint32_t kRecordBlock = 64;
}  // namespace

ZBoxTriangleProvider* SetBoxTriangleProvider(ZBoxTriangleProvider* provider) {
  ZBoxTriangleProvider* previous = g_provider;
  g_provider = provider;
  return previous;
}

bool HasBoxTriangleProvider() { return g_provider != nullptr; }

// The rotation needs a valid start value because the first unforced Update already measures the
// new box in the cached frame, before anything has been collected.
ZFastBoxColi::ZFastBoxColi(float margin, std::uint32_t queryFlags) : m_fMargin(margin), m_lQueryFlags(queryFlags) {
  ZMat3::SetIdentity(m_mRotation);
}

ZFastBoxColi::~ZFastBoxColi() { SysFree(m_pTriangles); }

const ZFastBoxTriangle& ZFastBoxColi::GetTriangle(std::uint32_t i) const {
  VQ_ASSERT(i < m_lTriangleCount);
  return m_pTriangles[i];
}

void ZFastBoxColi::Update(const ZVec3& centre, const ZMat3& rotation, const ZVec3& halfExtents, bool force) {
  m_bHasBox = 1;
  if (!force) {
    ZMat3 local;
    // The new box is measured in the cached box's frame: h bounds its rotated extents along the
    // cached axes and o is its centre offset there.
    ZMat3::MulInvRotateVec(local, rotation, m_mRotation);
    ZVec3 h, o;
    ZMat3::RotateExtents(h, local, halfExtents);
    ZVec3::Sub(o, centre, m_vCentre);
    ZMat3::InvRotateVec(o, o, m_mRotation);
    const ZVec3& big = m_vHalfExtents;
    // With a cached half extent of 6 (5 plus margin 1) and h.x 5, an offset of 0.8 reaches 5.8 and
    // keeps the cache, while 1.5 reaches 6.5 and collects again.
    if (-big.x <= o.x - h.x && o.x + h.x <= big.x && -big.y <= o.y - h.y && o.y + h.y <= big.y &&
        -big.z <= o.z - h.z && o.z + h.z <= big.z) {
      return;
    }
  }
  m_vCentre = centre;
  m_mRotation = rotation;
  m_vHalfExtents = {halfExtents.x + m_fMargin, halfExtents.y + m_fMargin, halfExtents.z + m_fMargin};
  // Must precede Collect, which appends at the current count. The allocated capacity is kept for
  // reuse.
  m_lTriangleCount = 0;
  Collect();
}

void ZFastBoxColi::Collect() {
  VQ_ASSERT_MSG(g_provider != nullptr, "no collision world to collect triangles from");
  constexpr std::uint32_t kWords = kCollectBufferBytes / 4;
  struct BufferFree {
    void operator()(std::uint32_t* p) const { SysFree(p); }
  };
  const std::unique_ptr<std::uint32_t, BufferFree> holder(
      static_cast<std::uint32_t*>(DebugNew(kCollectBufferBytes, __FILE__, __LINE__)));
  std::uint32_t* buffer = holder.get();
  const std::uint32_t groups =
      g_provider->CollectTrianglesInBox(buffer, kCollectBufferBytes, m_mRotation, m_vCentre, m_vHalfExtents,
                                        m_lQueryFlags);
  std::uint32_t pos = 0;
  for (std::uint32_t g = 0; g < groups; ++g) {
    // The group counts come from the collision world: never read past the buffer.
    if (kWords - pos < kGroupHeaderWords) {
      Log("ZFastBoxColi: triangle group %u runs past the collection buffer", g);
      break;
    }
    const std::uint32_t countWord = buffer[pos];
    const std::uint32_t ownerWord = buffer[pos + 4];
    const bool isList = (countWord & kListBit) != 0;
    const std::uint64_t count = countWord & ~kListBit;
    const std::uint64_t vertexCount = isList ? count * 3 : count;
    const std::uint32_t first = pos + kGroupHeaderWords;
    // The sizes are 64-bit because a count near 2^31 times nine words would wrap in 32 bits. This
    // check also keeps pos within the buffer, so the unsigned kWords - pos above cannot wrap.
    if (vertexCount * 3 > kWords - first) {
      Log("ZFastBoxColi: triangle group %u runs past the collection buffer", g);
      break;
    }
    // Advanced before the owner is examined, so skipping a marked owner still lands on the next
    // group. A list of two triangles takes 6 + 18 = 24 words.
    pos = first + static_cast<std::uint32_t>(vertexCount * 3);

    const ZBoxTriangleProvider::Owner owner = g_provider->DescribeOwner(ownerWord);
    VQ_ASSERT_MSG(owner.isStandardObject, "triangle group owner is not a standard object");
    if (m_bSkipMarked && owner.isMarked) continue;

    auto vertex = [&](std::uint64_t i) {
      ZVec3 local;
      std::memcpy(&local, buffer + first + i * 3, sizeof local);
      ZVec3 world;
      ZMat3::RotateVec(world, local, m_mRotation);
      ZVec3::AddTo(world, m_vCentre);
      return world;
    };
    if (isList) {
      for (std::uint64_t t = 0; t < count; ++t) AddTriangle(vertex(3 * t), vertex(3 * t + 1), vertex(3 * t + 2), owner.geomRef);
    } else {
      for (std::uint64_t i = 0; i + 2 < count; ++i) {
        // Every second strip triangle has its corners reversed to keep one winding: vertices 0 to
        // 3 give (0,1,2) and (3,2,1).
        if (i & 1) {
          AddTriangle(vertex(i + 2), vertex(i + 1), vertex(i), owner.geomRef);
        } else {
          AddTriangle(vertex(i), vertex(i + 1), vertex(i + 2), owner.geomRef);
        }
      }
    }
  }
}

void ZFastBoxColi::AddTriangle(const ZVec3& p0, const ZVec3& p1, const ZVec3& p2, std::uint32_t owner) {
  // Strips can repeat vertices to join separate runs; such triangles have no area and are dropped
  // before the costlier box test.
  if (ZVec3::Equals(p0, p1) || ZVec3::Equals(p1, p2) || ZVec3::Equals(p0, p2)) return;
  if (!TriangleBoxTest(m_vCentre, m_vHalfExtents, m_mRotation, p0, p1, p2)) return;
  ZFastBoxTriangle rec;
  rec.owner = owner;
  TriangleNormal(rec.normal, p0, p1, p2);
  ZMat3 edges;
  ZVec3::Sub(edges.row0, p1, p0);
  ZVec3::Sub(edges.row1, p2, p0);
  edges.row2 = rec.normal;
  // A singular matrix means the corners span no usable plane, so the triangle is dropped.
  // Otherwise the offset p1 - p0 maps to (1,0,0) and p2 - p0 to (0,1,0).
  if (!ZMat3::InvertGeneral(rec.inverseEdges, edges)) return;
  rec.p0 = p0;
  rec.p1 = p1;
  rec.p2 = p2;
  rec.bisector = rec.edgeNormal1 = rec.edgeNormal2 = {0.0f, 0.0f, 0.0f};
  if (m_bEdgeData) {
    bool usable = true;
    // Both edge normals point into the triangle, so their negated sum points away from it at p0.
    // For e1 (1,0,0), e2 (0,1,0) and normal (0,0,1) they are (0,1,0) and (1,0,0), and the bisector
    // is about (-0.707,-0.707,0).
    ZVec3::Cross(rec.edgeNormal1, rec.normal, edges.row0);
    ZVec3::Cross(rec.edgeNormal2, edges.row1, rec.normal);
    for (ZVec3* n : {&rec.edgeNormal1, &rec.edgeNormal2}) {
      if (ZVec3::LengthSq(*n) > 1e-9f) {
        ZVec3::Normalize(*n);
      } else {
        usable = false;
      }
    }
    ZVec3::Add(rec.bisector, rec.edgeNormal1, rec.edgeNormal2);
    ZVec3::Negate(rec.bisector);
    // The two unit normals nearly cancel when the corner at p0 is a very thin needle, which leaves
    // no direction to normalise.
    if (ZVec3::LengthSq(rec.bisector) > 1e-9f) {
      ZVec3::Normalize(rec.bisector);
    } else {
      usable = false;
    }
    if (!usable) return;
  }
  *Append() = rec;
  ++m_lTriangleCount;
}

ZFastBoxTriangle* ZFastBoxColi::Append() {
  // Capacity goes 64, 128, 256 and so on. Growing moves the records, so references obtained from
  // GetTriangle do not survive it. The count is raised by the caller once the slot is filled.
  if (m_lTriangleCount == m_lCapacity) {
    const std::uint32_t capacity = m_lCapacity ? m_lCapacity * 2 : kRecordBlock;
    auto* grown = static_cast<ZFastBoxTriangle*>(DebugNew(capacity * sizeof(ZFastBoxTriangle), __FILE__, __LINE__));
    if (m_lTriangleCount) std::memcpy(grown, m_pTriangles, m_lTriangleCount * sizeof(ZFastBoxTriangle));
    SysFree(m_pTriangles);
    m_pTriangles = grown;
    m_lCapacity = capacity;
  }
  return &m_pTriangles[m_lTriangleCount];
}

}  // namespace vq
