// Collision world stand-ins for triangle caches (ZFastBoxColi), installed as the box-triangle
// provider while they live. ScopedLevelTriangles serves one list of triangles (corners in
// threes, with one surface word) whatever box is asked; ScopedFloorTriangles is a flat floor of
// two triangles facing up at a given height, 2000 units square around the origin.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/zstdlib/math/ZFastBoxColi.h"

namespace vq::test {

class ScopedLevelTriangles : public ZBoxTriangleProvider {
 public:
  explicit ScopedLevelTriangles(std::vector<ZVec3> corners = {}, std::uint32_t surface = 7)
      : m_Corners(std::move(corners)), m_nSurface(surface) {
    m_pPrevious = SetBoxTriangleProvider(this);
  }
  ~ScopedLevelTriangles() override { SetBoxTriangleProvider(m_pPrevious); }
  ScopedLevelTriangles(const ScopedLevelTriangles&) = delete;
  ScopedLevelTriangles& operator=(const ScopedLevelTriangles&) = delete;

  // A triangle faces the side (p2 - p0) x (p1 - p0) points to.
  void Add(ZVec3 p0, ZVec3 p1, ZVec3 p2) { m_Corners.insert(m_Corners.end(), {p0, p1, p2}); }

  std::uint32_t CollectTrianglesInBox(std::uint32_t* buffer, std::uint32_t, const ZMat3& rotation,
                                      const ZVec3& centre, const ZVec3&, std::uint32_t) override {
    const std::uint32_t header[6] = {0x80000000u | std::uint32_t(m_Corners.size() / 3), 0, 0, 0, m_nSurface, 0};
    std::memcpy(buffer, header, sizeof header);
    for (std::size_t i = 0; i < m_Corners.size(); ++i) {
      ZVec3 local;
      ZVec3::Sub(local, m_Corners[i], centre);
      ZMat3::InvRotateVec(local, local, rotation);
      std::memcpy(buffer + 6 + 3 * i, &local, sizeof local);
    }
    return 1;
  }
  Owner DescribeOwner(std::uint32_t word) override { return Owner{word, true, false}; }

 private:
  std::vector<ZVec3> m_Corners;
  std::uint32_t m_nSurface;
  ZBoxTriangleProvider* m_pPrevious;
};

class ScopedFloorTriangles final : public ScopedLevelTriangles {
 public:
  explicit ScopedFloorTriangles(float height = 0.0f)
      : ScopedLevelTriangles({{-1000, height, -1000},
                              {1000, height, -1000},
                              {-1000, height, 1000},
                              {1000, height, -1000},
                              {1000, height, 1000},
                              {-1000, height, 1000}}) {}
};

}  // namespace vq::test
