// Cached set of level triangles around a moving box.
//
// A moving object asks the collision world once for the triangles inside its box grown by
// a margin, then reuses them while its box stays inside the grown box. Each kept triangle
// is a 31-word record: owner geom, unit normal, the inverse of the matrix with rows
// (e1, e2, normal) that turns an offset from p0 into edge coordinates and height, p0 and,
// with edge data, p1, p2, the outward bisector at p0 and the two in-plane edge normals.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZMat.h"

namespace vq {

struct ZFastBoxTriangle {
  std::uint32_t owner;  // geom reference of the owning standard object
  ZVec3 normal;
  ZMat3 inverseEdges;   // inverse of rows (p1 - p0, p2 - p0, normal), row-major
  ZVec3 p0;
  // Edge data only; without it these words carry no meaning.
  ZVec3 p1, p2;
  ZVec3 bisector;       // -norm(norm(n x e1) + norm(e2 x n))
  ZVec3 edgeNormal1;    // norm(n x e1)
  ZVec3 edgeNormal2;    // norm(e2 x n)
};
static_assert(sizeof(ZFastBoxTriangle) == 31 * 4);

// What the fast box collision needs of the collision world.
//
// CollectTrianglesInBox fills buffer (bufferSize bytes) with triangle groups and returns
// their number: each group is six 32-bit header words followed by its vertices (three
// floats each, in the box's own frame). Header word 0 is the count (top bit set: a list of
// count triangles of three vertices; clear: a strip of count vertices); header word 4 names
// the owner, which DescribeOwner resolves.
class ZBoxTriangleProvider {
 public:
  struct Owner {
    std::uint32_t geomRef = 0;
    bool isStandardObject = false;
    bool isMarked = false;  // event-list header flag bit 1
  };
  virtual ~ZBoxTriangleProvider() = default;
  virtual std::uint32_t CollectTrianglesInBox(std::uint32_t* buffer, std::uint32_t bufferSize, const ZMat3& rotation,
                                              const ZVec3& centre, const ZVec3& halfExtents,
                                              std::uint32_t queryFlags) = 0;
  virtual Owner DescribeOwner(std::uint32_t ownerWord) = 0;
};

// The collision world installs itself here; returns the previous provider.
ZBoxTriangleProvider* SetBoxTriangleProvider(ZBoxTriangleProvider* provider);
// Whether a provider is installed (a cache can collect only then).
bool HasBoxTriangleProvider();

class ZFastBoxColi {
 public:
  static constexpr std::uint32_t kCollectBufferBytes = 204800;

  ZFastBoxColi(float margin, std::uint32_t queryFlags);
  ~ZFastBoxColi();
  ZFastBoxColi(const ZFastBoxColi&) = delete;
  ZFastBoxColi& operator=(const ZFastBoxColi&) = delete;

  // Keeps the cached triangles while the new box fits inside the cached grown box (unless
  // forced); otherwise caches the box grown by the margin and collects again.
  void Update(const ZVec3& centre, const ZMat3& rotation, const ZVec3& halfExtents, bool force);

  void SetEdgeData(bool on) { m_bEdgeData = on ? 1 : 0; }
  void SetSkipMarkedOwners(bool on) { m_bSkipMarked = on ? 1 : 0; }

  std::uint32_t GetTriangleCount() const { return m_lTriangleCount; }
  const ZFastBoxTriangle& GetTriangle(std::uint32_t i) const;
  bool HasBox() const { return m_bHasBox != 0; }
  const ZVec3& GetBoxCentre() const { return m_vCentre; }
  const ZMat3& GetBoxRotation() const { return m_mRotation; }
  const ZVec3& GetBoxHalfExtents() const { return m_vHalfExtents; }

 private:
  void Collect();
  void AddTriangle(const ZVec3& p0, const ZVec3& p1, const ZVec3& p2, std::uint32_t owner);
  ZFastBoxTriangle* Append();

  ZFastBoxTriangle* m_pTriangles = nullptr;  // engine-allocated, m_lCapacity records
  std::uint32_t m_lCapacity = 0;
  std::uint8_t m_bHasBox = 0;
  ZVec3 m_vCentre = {0.0f, 0.0f, 0.0f};
  ZMat3 m_mRotation;
  ZVec3 m_vHalfExtents = {-1.0f, -1.0f, -1.0f};  // grown by the margin; -1 forces the first collection
  float m_fMargin;
  std::uint32_t m_lQueryFlags;
  std::uint8_t m_bEdgeData = 0;
  std::uint8_t m_bSkipMarked = 0;
  std::uint32_t m_lTriangleCount = 0;
};

}  // namespace vq
